// The start-game step over maps written to disk: which hub and map entry
// become current, the mode's PreNewMap before the world loads, the request
// that follows the load and the save hub's cinematic.

#include <gtest/gtest.h>

#include <string>

#include "level/levelTestSupport.h"
#include "map/mapFixtures.h"
#include "support/gameRecorders.h"

using namespace leveltest;

namespace startMapTest {

using recorders::Log;

// The using lines make the two steps public here, so that tests can call them directly without
// running the game's loop.
class StartingGame : public LevelGame {
public:
    using qelSorvanGame::CreateGameModeObject;
    using qelSorvanGame::StartMap;
};

// Logs PreNewMap with the number of regions the world holds at that moment.
class RegionCountingMode : public recorders::LoggingSPMode {
public:
    explicit RegionCountingMode(Log& log) : LoggingSPMode(log), m_log(log) {}
    // The number tells the state of the world at the call: 0 when nothing is loaded, 2 when the
    // map of an earlier start is still there.
    void PreNewMap() override { m_log.push_back("PreNewMap regions=" + std::to_string(World().m_regions.Length())); }

private:
    Log& m_log;
};

hubInfo_t Hub(int16 id, std::initializer_list<std::pair<const char*, uint16>> maps) {
    hubInfo_t hub;
    hub.id = id;
    for (const auto& [file, mapID] : maps) {
        // Each new entry is filled through its pointer before the next one is pushed, so the
        // pointer is not used after the list may have grown.
        mapInfo_t* map = hub.maps.PushNew();
        map->levelFile = file;
        map->id = mapID;
    }
    return hub;
}

class StartMapTest : public LevelTest {
protected:
    StartMapTest() : m_cinema(m_log) {}

    void SetUp() override {
        LevelTest::SetUp();
        Game().m_gameState = GS_LEVEL;
        // The list sets up three cases. start.map is in hubs 1 and 3, in different case; third.map
        // is listed but has no file on disk; unlisted.map is written to disk but stands in no hub.
        Game().m_hubInfoList.Push(Hub(0, {{"levels/other.map", 1}}));
        Game().m_hubInfoList.Push(Hub(1, {{"levels/other.map", 2}, {"LEVELS/Start.MAP", 3}}));
        Game().m_hubInfoList.Push(Hub(2, {{"levels/third.map", 4}}));
        Game().m_hubInfoList.Push(Hub(3, {{"levels/start.map", 5}}));
        Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(new RegionCountingMode(m_log));
        WriteMap("levels/start.map", mapfixture::TinyMap());
        WriteMap("levels/unlisted.map", mapfixture::TinyMap());
    }
    void TearDown() override {
        // The world and its objects go while the scoped game still exists; m_starting is destroyed
        // only after TearDown has returned.
        World().Unload();
        Game().RemoveAllGameObjects();
        LevelTest::TearDown();
    }

    StartingGame& Game() { return m_starting.Game(); }

    // What the step leaves: request, hub id, map id, whether a map entry is held.
    std::string Start(const char* mapFile) {
        // Log and request are cleared on each call, so both describe this start only. The hub, the
        // map entry and the world carry over from the previous one.
        m_log.clear();
        Game().m_mapName = mapFile;
        Game().m_pendingGameState = GAMESTATE_NONE;
        Game().StartMap();
        // The leading number is the request: 2 after a load that worked, 1 after one that failed.
        // "2 hub=3 map=5 entry" is start.map loaded through hub 3.
        return std::to_string(Game().m_pendingGameState) + " hub=" +
               (Game().m_pCurrentHub ? std::to_string(Game().m_pCurrentHub->id) : "null") +
               " map=" + std::to_string(Game().m_currentMapID) + (Game().m_pCurrentMap ? " entry" : " none");
    }

    Log m_log;
    recorders::CinemaRecorder m_cinema;
    ScopedGame<StartingGame> m_starting;
};

TEST_F(StartMapTest, TheLastHubListingTheFileInAnyCaseBecomesCurrent) {
    EXPECT_EQ(Start("levels/start.map"), "2 hub=3 map=5 entry");
    // Compares addresses: the current map points into the hub list itself and is not a copy of the
    // entry.
    EXPECT_EQ(Game().m_pCurrentMap, &Game().m_hubInfoList[3].maps[0]);
    EXPECT_EQ(m_log, Log{"PreNewMap regions=0"}) << "the mode hears of the map before the world loads it";
    EXPECT_EQ(World().m_regions.Length(), 2u);
}

TEST_F(StartMapTest, AnUnlistedFileKeepsNoEntryAndStillLoads) {
    // Leftovers of an earlier map, so that the null hub and the -1 can only come from the step
    // itself.
    Game().m_pCurrentHub = &Game().m_hubInfoList[0];
    Game().m_currentMapID = 1;
    EXPECT_EQ(Start("levels/unlisted.map"), "2 hub=null map=-1 none");
    EXPECT_EQ(World().m_regions.Length(), 2u);
}

TEST_F(StartMapTest, AFailedLoadRequestsTheTitleScreen) {
    // Hub 2 and map 4 stay current although the file is missing: the failure changes the request
    // and does not undo the choice of map.
    EXPECT_EQ(Start("levels/third.map"), "1 hub=2 map=4 entry");
    EXPECT_EQ(m_log, Log{"PreNewMap regions=0"});
}

TEST_F(StartMapTest, TheSaveHubMapStartsItsCinematic) {
    // The id 5 is that of start.map in hub 3, the entry the step settles on; the 3 from hub 1
    // would not match.
    Game().m_gameInfo.saveHubMap = 5;
    Game().m_gameInfo.saveHubCinematic = "cinemas/save-hub.txt";
    EXPECT_EQ(Start("levels/start.map"), "2 hub=3 map=5 entry");
    EXPECT_EQ(m_log, (Log{"PreNewMap regions=0", "StartCinema cinemas/save-hub.txt"}));

    Game().m_gameInfo.saveHubCinematic = "";
    Start("levels/start.map");
    EXPECT_EQ(m_log, Log{"PreNewMap regions=2"}) << "an empty cinematic starts nothing";

    Game().m_gameInfo.saveHubCinematic = "cinemas/save-hub.txt";
    // This first failed start leaves no regions behind, which is why the next one logs 0 and not
    // 2. Only then does map 4 become the save hub, so the second start tests the failure alone.
    Start("levels/third.map");
    Game().m_gameInfo.saveHubMap = 4;
    Start("levels/third.map");
    EXPECT_EQ(m_log, Log{"PreNewMap regions=0"}) << "nor does a failed load";
}

TEST_F(StartMapTest, ASinglePlayerModeTakesThePendingDifficultyOnlyForANewGame) {
    Game().m_gameMode = GM_SINGLEPLAYER;
    // The logging mode from SetUp is let go first, so that the game builds its own mode for single
    // player, the type the cast below relies on.
    Game().m_pGameModeObject.Release();
    Game().CreateGameModeObject();
    auto* sp = static_cast<qelGameModeSP*>(Game().m_pGameModeObject.Get());
    sp->m_pendingDifficulty = 3;
    // The pending 3 is set in both starts and only this flag differs: at 0 the difficulty stays 1,
    // at 1 it becomes 3.
    Game().m_bNewGamePending = 0;
    Start("levels/start.map");
    EXPECT_EQ(Game().GetDifficulty(), 1);
    Game().m_bNewGamePending = 1;
    Start("levels/start.map");
    EXPECT_EQ(Game().GetDifficulty(), 3);
}

}  // namespace startMapTest
