// Multiplayer starts: the rotation bag over files written to disk, the match
// settings taken from the server cvars, the mode checks and what a host
// tells the other nodes; the multiplayer map lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "math/random.h"
#include "network/netProtocol.h"
#include "support/gameRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/writtenMaps.h"

extern qelCvar sv_fraglimit;
extern qelCvar sv_timelimit;
extern qelCvar sv_pointlimit;
extern qelCvar sv_gamemode;
extern qelCvar sv_map;
extern qelCvar sv_maprotation;

namespace multiplayerTest {

using recorders::Log;

// The engine generator's 15-bit draw as the rotation's rules give it.
class ExpectedDraws {
public:
    explicit ExpectedDraws(uint64 seed) : m_seed(seed) {}
    int32 Next() {
        m_seed = m_seed * 1664525ull + 221297ull;
        // Adds three slices of the new state, then folds what lies above 15 bits back in and masks
        // the result to 0 to 32767. From seed 0 the state becomes 221297: the slices are 6, 0 and
        // 24689, so the draw is 24695.
        const uint64 t = ((m_seed >> 15) & 0x7fff) + (m_seed >> 31) + (m_seed & 0x7fff);
        return static_cast<int32>(((t >> 15) + t) & 0x7fff);
    }

private:
    uint64 m_seed;
};

// The bag the rules give for these entries, the current sv_map and the seed.
std::vector<std::string> ExpectedBag(std::vector<std::string> bag, const std::string& current, ExpectedDraws& draws) {
    const int32 count = static_cast<int32>(bag.size());
    // Returns before any draw: with a single entry that is also the current map, the last step
    // would otherwise take a remainder by zero.
    if (count <= 1) return bag;
    // Walks down from the last place, swapping it with a drawn place at or below it. With three
    // entries the draws are taken modulo 3 and then modulo 2; their order matters because each
    // draw advances the seed.
    for (int32 e = count; e >= 2; e--) std::swap(bag[static_cast<size_t>(e - 1)], bag[static_cast<size_t>(draws.Next() % e)]);
    // The last entry is picked first, so the current map is moved off it to one of the places
    // before it. The extra draw is taken in this case alone; taking it every time would shift the
    // draws that follow.
    if (bag.back() == current) std::swap(bag.back(), bag[static_cast<size_t>(draws.Next() % (count - 1))]);
    return bag;
}

constexpr uint64 SEED = 0x1234567890ull;

class MultiplayerTest : public testing::Test {
protected:
    // Members are built in declaration order, so m_savedSeed holds the old seed before the body
    // sets the fixed one, and m_log exists before the recorders that write to it.
    MultiplayerTest()
        : m_cinema(m_log),
          m_network(m_log),
          m_savedSeed(qelMath::GetRandomSeed()),
          m_rotation(sv_maprotation, ""),
          m_map(sv_map, "levels/mp/start.map"),
          m_mode(sv_gamemode, "1"),
          m_frags(sv_fraglimit, "20"),
          m_points(sv_pointlimit, "3"),
          m_time(sv_timelimit, "600") {
        Game().MapRotationBag().Empty();
        qelMath::RestoreRandomSeed(SEED);
    }
    // The body runs before the members are destroyed, so the game is still there to have its bag
    // emptied.
    ~MultiplayerTest() override {
        Game().MapRotationBag().Empty();
        qelMath::RestoreRandomSeed(m_savedSeed);
    }

    StandInGame& Game() { return m_game.Game(); }
    // A multiplayer hub (or not) with these files.
    void AddHub(bool multiplayer, std::vector<std::pair<const char*, const char*>> maps) {
        hubInfo_t* hub = Game().m_hubInfoList.PushNew();
        hub->multiplayer = multiplayer;
        for (const auto& [file, name] : maps) {
            mapInfo_t* map = hub->maps.PushNew();
            map->levelFile = file;
            map->levelName = name;
        }
    }
    std::vector<std::string> Bag() {
        std::vector<std::string> bag;
        for (const qelStr& entry : Game().MapRotationBag()) bag.push_back(entry.c_str());
        return bag;
    }

    RecordingSystem m_system;
    Log m_log;
    recorders::CinemaRecorder m_cinema;
    SessionInRole m_network;
    uint64 m_savedSeed;
    ScopedCvar m_rotation, m_map, m_mode, m_frags, m_points, m_time;
    ScopedGame<> m_game;
    WrittenMaps m_files;
};

TEST_F(MultiplayerTest, TheRotationKeepsExistingNonEmptyItemsInOrder) {
    m_files.WriteFile("levels/b.map", "x");
    // The first item has no file and the second is empty, so one entry is left. The file holds
    // just "x": an entry needs to exist, not to be a readable map.
    sv_maprotation.Set("levels/a.map;;levels/b.map");
    EXPECT_STREQ(Game().GetRandomMPMap().c_str(), "levels/b.map");
    EXPECT_EQ(Bag(), std::vector<std::string>{"levels/b.map"});
    for (int i = 0; i < 3; i++) EXPECT_STREQ(Game().GetRandomMPMap().c_str(), "levels/b.map") << "one map repeats";
    EXPECT_TRUE(m_system.messages.empty()) << m_system.All();
}

TEST_F(MultiplayerTest, ARotationIsShuffledByTheEngineGeneratorAndPlayedThrough) {
    const std::vector<std::string> files = {"levels/r1.map", "levels/r2.map", "levels/r3.map", "levels/r4.map",
                                            "levels/r5.map"};
    std::string rotation;
    for (const std::string& file : files) {
        m_files.WriteFile(file, "x");
        // The trailing separator leaves an empty last item, which must not become an entry.
        rotation += file + ";";
    }
    sv_maprotation.Set(rotation.c_str());
    ExpectedDraws draws(SEED);
    // The fixture's sv_map is not among the five files, so the expected bag is the plain shuffle
    // with no extra draw.
    std::vector<std::string> expected = ExpectedBag(files, sv_map.GetValue(), draws);
    std::vector<std::string> picks;
    for (size_t i = 0; i < files.size(); i++) picks.push_back(Game().GetRandomMPMap().c_str());
    std::vector<std::string> expectedPicks(expected.rbegin(), expected.rend());
    EXPECT_EQ(picks, expectedPicks) << "last entry first, then each drop";
    std::vector<std::string> sorted = picks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, files) << "every map once before any repeats";
}

TEST_F(MultiplayerTest, ThePickDiffersFromTheCurrentMap) {
    const std::vector<std::string> files = {"levels/r1.map", "levels/r2.map", "levels/r3.map"};
    for (const std::string& file : files) m_files.WriteFile(file, "x");
    sv_maprotation.Set("levels/r1.map;levels/r2.map;levels/r3.map");
    // Seeds whose plain shuffle ends on the current map, found by the rules.
    int found = 0;
    for (uint64 seed = 1; seed < 200 && found < 5; seed++) {
        ExpectedDraws plain(seed);
        std::vector<std::string> shuffled = files;
        for (int32 e = 3; e >= 2; e--) std::swap(shuffled[static_cast<size_t>(e - 1)], shuffled[static_cast<size_t>(plain.Next() % e)]);
        // Making the shuffle's last entry the current map forces the extra swap for each seed
        // tried. With seed 1 the draws are 18103 and 25671: 18103 % 3 = 1 swaps r3 with r2, and
        // 25671 % 2 = 1 leaves r3 in place, so r2 ends last and becomes sv_map.
        sv_map.Set(shuffled.back().c_str());
        Game().MapRotationBag().Empty();
        qelMath::RestoreRandomSeed(seed);
        const std::string pick = Game().GetRandomMPMap().c_str();
        EXPECT_NE(pick, shuffled.back()) << seed;
        // A fresh generator from the same seed, since plain has already used up the two shuffle
        // draws.
        ExpectedDraws draws(seed);
        EXPECT_EQ(Bag(), ExpectedBag(files, shuffled.back(), draws)) << seed;
        found++;
    }
    EXPECT_EQ(found, 5);
}

TEST_F(MultiplayerTest, WithoutValidEntriesTheMultiplayerHubsAreUsed) {
    AddHub(false, {{"levels/sp.map", ""}});
    AddHub(true, {{"levels/mp/one.map", "One"}});
    sv_maprotation.Set("levels/missing.map");
    // The hub's map has no file written for it and is still picked, so the file check applies to
    // the entries of sv_maprotation and not to the hubs.
    EXPECT_STREQ(Game().GetRandomMPMap().c_str(), "levels/mp/one.map");
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"qelSorvanGame::GetRandomMPMap: sv_maprotation has no valid maps"});
}

TEST_F(MultiplayerTest, WithoutAnyMultiplayerMapTheNameIsEmpty) {
    AddHub(false, {{"levels/sp.map", ""}});
    EXPECT_STREQ(Game().GetRandomMPMap().c_str(), "");
    EXPECT_EQ(m_system.Warnings(), (std::vector<std::string>{"qelSorvanGame::GetMPMapNames: No multiplayer maps defined",
                                                             "qelSorvanGame::GetRandomMPMap: No multiplayer maps defined"}));

    // A random start then has no map: it only leaves the network game.
    m_system.Forget();
    // Cleared so that a start that went through would show up as GAMESTATE_STARTGAME.
    Game().m_pendingGameState = GAMESTATE_NONE;
    Game().NewMultiplayerGame(true);
    EXPECT_STREQ(sv_map.GetValue(), "");
    EXPECT_EQ(m_log, Log{"net:Shutdown"});
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
}

TEST_F(MultiplayerTest, TheMapNamesListsGiveDisplayOrFileNames) {
    AddHub(true, {{"levels/mp/a.map", "Arena"}, {"levels/mp/b.map", ""}});
    AddHub(false, {{"levels/sp.map", "Story"}});
    AddHub(true, {{"levels/mp/c.map", "$city"}});
    qelArray<qelStr> names(8);
    names.Push(qelStr("kept"));
    // The names are appended and the return value is the array's new length, so "kept" is counted:
    // 1 + 3 = 4.
    EXPECT_EQ(Game().GetMPMapNames(names), 4);
    EXPECT_STREQ(names[1].c_str(), "Arena");
    EXPECT_STREQ(names[2].c_str(), "levels/mp/b.map");
    EXPECT_STREQ(names[3].c_str(), "$city");
    qelArray<qelStr> files(8);
    EXPECT_EQ(Game().GetMPMapFileNames(files), 3);
    EXPECT_STREQ(files[0].c_str(), "levels/mp/a.map");
    EXPECT_STREQ(files[2].c_str(), "levels/mp/c.map");
    EXPECT_TRUE(m_system.messages.empty());
}

TEST_F(MultiplayerTest, ANewMatchTakesItsSettingsFromTheCvars) {
    Game().m_cheatFlags = 0xffff;
    Game().m_pendingGameState = GAMESTATE_NONE;
    sv_gamemode.Set("4");
    sv_fraglimit.Set("15");
    sv_pointlimit.Set("5");
    sv_timelimit.Set("90.5");
    Game().NewMultiplayerGame(false);
    const qelMPGameSettings& settings = g_pNetwork->CurrentSettings();
    EXPECT_EQ(settings.gameMode, 4);
    EXPECT_EQ(settings.fragLimit, 15);
    EXPECT_EQ(settings.pointLimit, 5);
    EXPECT_EQ(settings.timeLimit, 90.5f);
    EXPECT_EQ(settings.nextMap, 1);
    EXPECT_STREQ(settings.mapName.c_str(), "levels/mp/start.map");
    EXPECT_EQ(Game().m_gameMode, 4);
    EXPECT_EQ(Game().m_cheatFlags, 0u);
    EXPECT_EQ(Game().m_bNewGamePending, 1);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME);
    EXPECT_STREQ(Game().m_mapName.c_str(), "levels/mp/start.map");
    EXPECT_EQ(m_log, Log{"StopCinema"}) << "a local match tells no node";
}

struct ModeCase {
    const char* value;
    const char* warning;
};

TEST_F(MultiplayerTest, ModesOutsideOneToFiveFallBackToDeathmatch) {
    const ModeCase cases[] = {
        {"0",
         "qelSorvanGame::NewMultiplayerGame: GM_SINGLEPLAYER is not configured for multiple players, reverting to "
         "GM_DEATHMATCH.\n"},
        {"6", "qelSorvanGame::NewMultiplayerGame: Gamemode 6 is undefined, reverting to GM_DEATHMATCH.\n"},
        {"-3", "qelSorvanGame::NewMultiplayerGame: Gamemode -3 is undefined, reverting to GM_DEATHMATCH.\n"},
    };
    for (const ModeCase& c : cases) {
        // Set afresh for each case because the start writes the fallback value 1 back into the
        // cvar.
        sv_gamemode.Set(c.value);
        m_system.Forget();
        Game().NewMultiplayerGame(false);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{c.warning});
        EXPECT_STREQ(sv_gamemode.GetValue(), "1");
        EXPECT_EQ(Game().m_gameMode, GM_DEATHMATCH);
        EXPECT_EQ(g_pNetwork->CurrentSettings().gameMode, 1);
    }
}

TEST_F(MultiplayerTest, AHostTellsEveryNodeAndResetsThem) {
    m_network.SetRole(NETROLE_HOST);
    sv_gamemode.Set("2");
    sv_fraglimit.Set("7");
    sv_pointlimit.Set("-1");
    sv_timelimit.Set("300");
    Game().m_pendingGameState = GAMESTATE_WARP;
    Game().NewMultiplayerGame(false);
    // The new-game command is queued before the nodes are reset.
    EXPECT_EQ(m_log, (Log{"StopCinema", "net:PushCommand 12", "net:ResetNodesForNewGame"}));
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_WARP) << "a pending warp keeps its request";
    ASSERT_EQ(m_network.commands.size(), 1u);
    // Mode, the counted name, frag limit, point limit, time limit, big-endian.
    const std::string map = "levels/mp/start.map";
    // The bytes are 2 for the mode, 19 for the name length, the 19 characters without a
    // terminator, then three four-byte values: 33 bytes in all. The point limit of -1 travels as
    // four 0xff bytes.
    std::vector<uint8> expected = {2, static_cast<uint8>(map.size())};
    for (char c : map) expected.push_back(static_cast<uint8>(c));
    for (uint8 b : {0, 0, 0, 7, 0xff, 0xff, 0xff, 0xff}) expected.push_back(b);
    for (uint8 b : {0x43, 0x96, 0x00, 0x00}) expected.push_back(b);  // 300.0f
    const SessionInRole::QueuedMessage& command = m_network.commands[0];
    EXPECT_EQ(command.type, NETCMD_NEWGAME);
    EXPECT_EQ(command.data, expected);

    m_log.clear();
    m_network.SetRole(NETROLE_CLIENT);
    Game().NewMultiplayerGame(false);
    EXPECT_EQ(m_log, Log{"StopCinema"}) << "only a host tells the others";
}

TEST_F(MultiplayerTest, ARefusedMapNameStartsNothing) {
    sv_map.Set("../../etc/passwd");
    Game().m_pendingGameState = GAMESTATE_NONE;
    Game().NewMultiplayerGame(false);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
    // The log lacks even StopCinema, so the name is refused before the cinema or the network is
    // touched.
    EXPECT_TRUE(m_log.empty());
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_NE(m_system.Warnings()[0].find("../../etc/passwd"), std::string::npos);
}

}  // namespace multiplayerTest
