// The campaign's level warps over a stand-in game with written maps: the
// redirect away from finished boss levels, finding the map by id or by a
// tagged actor, the arrival (teleport, warp screen, hub intro), level-warp
// regions and checkpoints, the save hub's warp points, "listwarps" and
// "warp", and map files that the checking reader refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/pakFile.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameModes/gameMode.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "social/socialManager.h"
#include "support/gameRecorders.h"
#include "support/hudStandIn.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "support/writtenMaps.h"
#include "script/scriptManager.h"
#include "script/scriptTestSupport.h"

namespace levelWarpsTest {

using strings_t = std::vector<std::string>;

// The actor type that counts as a place to arrive. Teleporting and "listwarps" look for this type,
// while the search for a map by tag also takes other types, such as the 1002 used below.
constexpr int32 WARP_DESTINATION = 20001;

// Puts itself in g_pHud for as long as it lives and hands the earlier HUD back on destruction, so
// such objects must be destroyed in the reverse order of their creation.
class MessageHud : public HudStandIn {
public:
    // std::exchange saves the old pointer and installs this object in one step; the destructor
    // needs that saved value.
    MessageHud() : m_pSaved(std::exchange(g_pHud, this)) {}
    ~MessageHud() override { g_pHud = m_pSaved; }
    // Text and duration are joined by a space, so one string comparison checks both: "$str_246"
    // shown for 240 ticks becomes "$str_246 240".
    void MessageToAll(const char* text, int32 ticks) override {
        messages.push_back(std::string(text) + " " + std::to_string(ticks));
    }
    strings_t messages;

private:
    qelHud* m_pSaved;
};

// A level-warp region of its own set.
struct WarpRegion {
    // The arguments are stored as int16, so a map, warp or checkpoint number has to fit that
    // range. Tests that need another kind of region overwrite set.flags1 or add more arguments
    // after construction.
    WarpRegion(int32 targetMap, int32 targetWarp, int32 checkpoint, uint16 warpFlags = 0) {
        set.flags1 = RSF_TELEPORT;
        set.flags3 = warpFlags;
        set.args[qelRegionSet::TARGET_WARP_ARG] = static_cast<int16>(targetWarp);
        set.args[qelRegionSet::CHECKPOINT_ARG] = static_cast<int16>(checkpoint);
        set.args[qelRegionSet::TARGET_MAP_ARG] = static_cast<int16>(targetMap);
        // The region points at the set inside this same object. Copying a WarpRegion would leave
        // the copy's region pointing at the original's set, so pass it by reference or pointer.
        region.m_pRegionSet = &set;
    }
    qelRegionSet set;
    qelRegion region;
};

// The fixture has local player 0 in a single-player campaign with no hubs. A test adds hubs and
// maps, says where the player stands with StandIn, warps, and then reads the outcome from the map
// name, the pending game state and the mode's own fields.
class LevelWarpsTest : public testing::Test {
protected:
    LevelWarpsTest() {
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->CreateSinglePlayerMode();
        m_mode = m_game->SinglePlayerMode();
        // These files lack the mode's game-over picture; its notice is not the test's.
        m_system.developerLines.clear();
        // The play state is the starting point because the "warp" command treats it differently:
        // from the title state it also marks a new game as pending.
        m_game->m_gameState = GAMESTATE_PLAY;
        // The flag sits in a global object that outlives the fixture, so it is cleared here and
        // again in the destructor to keep one test's cheats out of the next.
        g_pSocialManager->m_flags &= ~static_cast<uint32>(SOCIALF_CHEATSUSED);
    }
    ~LevelWarpsTest() override {
        // The current hub and map point into the game's hub list, and the player holds the puppet.
        // These links are dropped before the game's objects are removed, so that none is left
        // pointing at something already gone.
        m_game->m_pCurrentHub = nullptr;
        m_game->m_pCurrentMap = nullptr;
        Player()->AttachPuppet(nullptr, 0);
        m_game->RemoveAllGameObjects();
        g_pSocialManager->m_flags &= ~static_cast<uint32>(SOCIALF_CHEATSUSED);
    }

    qelPlayer* Player() { return m_game->GetLocalPlayer(0); }
    // The id is the hub's index in the list: the first call gives 0, the second 1. Some tests go
    // on using a returned reference after adding another hub or map, so they depend on the lists
    // leaving existing elements where they are.
    hubInfo_t& Hub(const char* title = "no name") {
        hubInfo_t* hub = m_game->m_hubInfoList.PushNew();
        hub->title = title;
        hub->id = static_cast<int16>(m_game->m_hubInfoList.Length() - 1);
        return *hub;
    }
    // A returnWarp of -1 means that the level has no return warp, which keeps a finished boss
    // level from being redirected.
    static mapInfo_t& Map(hubInfo_t& hub, const char* file, uint16 id, bool boss = false, int32 returnWarp = -1) {
        mapInfo_t* map = hub.maps.PushNew();
        map->levelFile = file;
        map->id = id;
        map->bBossLevel = boss;
        map->returnWarpID = returnWarp;
        return *map;
    }
    // A map file whose extra actors have these types and tags.
    void WriteMap(const char* file, std::initializer_list<std::pair<int32, int32>> actors) {
        // The written map provides the template: each added actor starts as a copy of its first
        // actor and then gets its own type and tag. The template therefore has to contain at least
        // one actor.
        qelMapData map = WrittenMaps::MapWith(1, 2);
        for (const auto& [type, tag] : actors) {
            mapActorEntry_t* actor = map.actors.PushNew();
            *actor = map.actors[0];
            actor->header.type = type;
            actor->header.tid = tag;
        }
        m_maps.WriteMap(file, map);
    }
    // Hub, map and map id together say where the player is, so they are set in one place and
    // cannot disagree. The id is narrowed to int16.
    void StandIn(hubInfo_t& hub, mapInfo_t& map) {
        m_game->m_pCurrentHub = &hub;
        m_game->m_pCurrentMap = &map;
        m_game->m_currentMapID = static_cast<int16>(map.id);
    }
    std::string LoadedMap() { return m_game->m_mapName.c_str(); }
    // Clears both traces of a load, so that an empty name or GAMESTATE_NONE afterwards proves that
    // the next call loaded nothing.
    void ForgetLoad() {
        m_game->m_mapName = "";
        m_game->m_pendingGameState = GAMESTATE_NONE;
    }
    void Run(const char* line) { Cmd_ExecuteString(line, 0); }

    // The cinema and cheat recorders below are constructed with this log, so it has to be declared
    // before them; members are built in declaration order and destroyed in reverse.
    recorders::Log m_log;
    ScopedGame<> m_game;
    WrittenMaps m_maps;
    RecordingSystem m_system;
    MessageHud m_hud;
    recorders::CinemaRecorder m_cinemas{m_log};
    recorders::CheatRecorder m_cheats{m_log};
    RecordingMenuManager m_menus;
    qelGameModeSP* m_mode = nullptr;
};

// ---------------------------------------------------------------------------
// The boss-level redirect

TEST_F(LevelWarpsTest, AFinishedBossLevelWithAReturnWarpSendsThePlayerToTheHubLevel) {
    hubInfo_t& hub = Hub();
    mapInfo_t& start = Map(hub, "levels/start.map", 4);
    Map(hub, "levels/hub.map", 10);
    Map(hub, "levels/boss.map", 20, true, 7);
    Map(hub, "levels/bossNoReturn.map", 21, true);
    struct row_t {
        const char* name;
        int32 target;
        bool finished;
        int32 hubLevel;
        bool setCheckpoint;
        const char* loaded;
        int32 warpID;
        int32 checkpoint;
    };
    // In the first row, warp 3 into finished level 20 becomes warp 7 into hub level 10. The next
    // three rows each break one condition: not finished, no return warp, or the target being the
    // hub level. The last row stores checkpoint 3, the warp that was asked for, although the
    // player arrives at warp 7.
    const row_t rows[] = {
        {"finished, with return warp", 20, true, 10, false, "levels/hub.map", 7, -1},
        {"not finished", 20, false, 10, false, "levels/boss.map", 3, -1},
        {"finished, no return warp", 21, true, 10, false, "levels/bossNoReturn.map", 3, -1},
        {"the hub level itself", 20, true, 20, false, "levels/boss.map", 3, -1},
        {"checkpoint kept through the redirect", 20, true, 10, true, "levels/hub.map", 7, 3},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        StandIn(hub, start);
        ForgetLoad();
        // All rows share one mode, so the checkpoint and the finished levels of the previous row
        // have to be cleared first.
        m_mode->m_checkpointID = -1;
        m_mode->m_finishedBossLevels.Clear();
        // The value 1 means finished. An unfinished row starts with an empty table, so finding its
        // key at the end shows that the warp itself made the entry.
        if (row.finished) m_mode->m_finishedBossLevels.Add(row.target, 1);
        m_game->m_gameInfo.hubLevel = row.hubLevel;
        m_mode->DoPlayerWarp(0, 3, row.target, true, row.setCheckpoint);
        EXPECT_EQ(LoadedMap(), row.loaded);
        EXPECT_EQ(m_mode->m_warpID, row.warpID);
        EXPECT_EQ(m_mode->m_checkpointID, row.checkpoint);
        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
        ASSERT_NE(m_mode->m_finishedBossLevels.Find(row.target), nullptr) << "looked up, added when missing";
    }
}

TEST_F(LevelWarpsTest, LeavingBossMapOneMarksItFinishedAndUnlocksItsCheatsOnce) {
    hubInfo_t& hub = Hub();
    mapInfo_t& boss = Map(hub, "levels/boss1.map", 1, true, 2);
    Map(hub, "levels/next.map", 5);
    // The player is put back on the boss map for a second departure, which must neither change the
    // mark nor announce the cheats again.
    for (int32 pass = 0; pass < 2; pass++) {
        StandIn(hub, boss);
        m_mode->DoPlayerWarp(0, -1, 5, false, false);
        EXPECT_EQ(LoadedMap(), "levels/next.map");
    }
    ASSERT_NE(m_mode->m_finishedBossLevels.Find(1), nullptr);
    EXPECT_EQ(m_mode->m_finishedBossLevels.Find(1)->value, 1);
    EXPECT_TRUE(g_pCheatManager->IsCheatUnlocked(5));
    EXPECT_TRUE(g_pCheatManager->IsCheatUnlocked(8));
    // Each cheat has the bit of its number: 1 << 5 is 0x20 and 1 << 8 is 0x100, together 0x120.
    // The exact comparison also shows that no other cheat was unlocked.
    EXPECT_EQ(g_pCheatManager->UnlockedMask(), 0x120u);
    EXPECT_EQ(m_hud.messages.size(), 1u) << "the announcement comes with the first unlock only";
}

// ---------------------------------------------------------------------------
// Finding the map

TEST_F(LevelWarpsTest, TheMapIsTheFirstOfTheHubsByIdOrByATaggedActor) {
    // For tag 9 the search passes a.map, which has only the added tag 8, and stops at b.map,
    // although the 9 there belongs to type 1002 and c.map has a real destination of that tag. Hub
    // order decides, not actor type.
    WriteMap("levels/a.map", {{1002, 8}});
    WriteMap("levels/b.map", {{1002, 9}});
    WriteMap("levels/c.map", {{WARP_DESTINATION, 9}});
    hubInfo_t& first = Hub();
    // No file is written under this name. It comes first in the list, so a search by tag has to
    // get past a map it cannot open.
    Map(first, "levels/missing.map", 30);
    Map(first, "levels/a.map", 31);
    hubInfo_t& second = Hub();
    Map(second, "levels/b.map", 31);
    Map(second, "levels/c.map", 32);

    m_mode->DoPlayerWarp(0, 2, 31, true, false);
    EXPECT_EQ(LoadedMap(), "levels/a.map") << "the first hub's map of that id";
    ForgetLoad();
    m_mode->DoPlayerWarp(0, 9, -1, true, false);
    EXPECT_EQ(LoadedMap(), "levels/b.map") << "any actor type carries the tag";
    EXPECT_EQ(m_mode->m_warpID, 9);
    EXPECT_TRUE(m_system.Warnings().empty()) << "a file that does not open is passed over quietly";

    ForgetLoad();
    m_mode->m_checkpointID = -1;
    // Three ways to find nothing: neither a warp nor a map given, a tag that no map holds, and an
    // unknown map id. The last call alone asks for a checkpoint, and it is stored even though the
    // warp then fails.
    m_mode->DoPlayerWarp(0, -1, -1, true, false);
    m_mode->DoPlayerWarp(0, 77, -1, true, false);
    m_mode->DoPlayerWarp(0, 1, 99, true, true);
    EXPECT_EQ(LoadedMap(), "");
    EXPECT_EQ(m_system.Warnings(), (strings_t{"qelGameModeSP::DoPlayerWarp: Could not warp to -1 in level -1\n",
                                              "qelGameModeSP::DoPlayerWarp: Could not warp to 77 in level -1\n",
                                              "qelGameModeSP::DoPlayerWarp: Could not warp to 1 in level 99\n"}));
    EXPECT_EQ(m_mode->m_checkpointID, 1) << "the checkpoint of phase 1 stays";
}

// ---------------------------------------------------------------------------
// Arriving

TEST_F(LevelWarpsTest, AWarpInsideTheLevelTeleportsAndAFailedOneLoadsTheMap) {
    hubInfo_t& hub = Hub();
    mapInfo_t& here = Map(hub, "levels/here.map", 6);
    // The player already stands on map 6, the target of every warp below, which is what makes a
    // teleport without loading possible.
    StandIn(hub, here);
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
    Player()->AttachPuppet(puppet, 0);
    auto* destination = new qelActor;
    destination->Type = WARP_DESTINATION;
    destination->TID = 4;
    // The yaw is the evidence of the teleport: the puppet has to take over the destination's
    // value.
    destination->yaw = 1.5f;
    destination->AddComponent(&qelWorldComponent::s_runtimeClass);

    m_mode->DoPlayerWarp(0, 4, 6, false, false);
    EXPECT_EQ(puppet->yaw, 1.5f);
    EXPECT_EQ(m_mode->m_warpID, 4);
    EXPECT_EQ(LoadedMap(), "") << "nothing else happens";
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);

    // With no destination tagged 9 in the level, the call goes on to load the map. The fourth
    // argument is false, so the pending state is GAMESTATE_STARTGAME; with true, as in the last
    // call, it is GAMESTATE_WARP.
    m_mode->DoPlayerWarp(0, 9, 6, false, false);
    EXPECT_EQ(LoadedMap(), "levels/here.map") << "no destination 9: the level loads";
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME);
    ForgetLoad();
    m_mode->DoPlayerWarp(0, 4, 6, true, false);
    EXPECT_EQ(LoadedMap(), "levels/here.map") << "the warp screen always loads";
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
}

// The flash's first definition (the glow) has no spread: it shows where the
// particles were spawned.
TEST_F(LevelWarpsTest, TheTeleportFlashesAtThePuppetsMiddleOwnedByIt) {
    // The flash's particle file comes from the game package, so the package has to be open before
    // the warp asks for it. The end of the test closes it again.
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    // Earlier tests may have asked for the file without the package.
    qelGame::cParticleManager->FreeFiles();
    qelGame::cParticleManager->Init();
    hubInfo_t& hub = Hub();
    mapInfo_t& here = Map(hub, "levels/here.map", 6);
    StandIn(hub, here);
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
    // Half of this height, 30, is how far above the puppet's origin the flash is expected.
    world->height = 60.0f;
    Player()->AttachPuppet(puppet, 0);
    auto* destination = new qelActor;
    destination->Type = WARP_DESTINATION;
    destination->TID = 4;
    destination->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
    destination->AddComponent(&qelWorldComponent::s_runtimeClass);

    m_mode->DoPlayerWarp(0, 4, 6, false, false);
    // Loading the file again has to return the entry that the warp used, because the loop below
    // recognises the glow by the address of its definition.
    prtFile_s* flash = qelGame::cParticleManager->Load("particles/generic_teleport.particle");
    ASSERT_TRUE(flash->loaded);
    const qelParticle* glow = nullptr;
    for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
        if (p->m_pInfo == &flash->particle[0]) glow = p;
    }
    ASSERT_NE(glow, nullptr) << m_system.All();
    EXPECT_EQ(glow->vOrigin, qelVec3(puppet->vOrigin.x, puppet->vOrigin.y, puppet->vOrigin.z + 30.0f));
    EXPECT_EQ(glow->Owner(), puppet);
    EXPECT_EQ(glow->m_pRegion, world->Region());
    while (qelParticle* particle = qelParticle::FirstLive()) delete particle;
    // The live particles are deleted before this, since their m_pInfo points into the definitions
    // that are freed here.
    qelGame::cParticleManager->FreeFiles();
    g_pPakFile->Shutdown();
}

TEST_F(LevelWarpsTest, TheHubsIntroWarpPlaysItsIntroOnce) {
    hubInfo_t& hub = Hub();
    hub.introCinema = "hubIntro.txt";
    // The intro depends on three things: arriving at this warp, with the warp screen, and for the
    // first time. The test sets no current hub, so the hub is found through target map 8.
    hub.introWarpID = 3;
    Map(hub, "levels/hubmap.map", 8);

    // This first arrival must not use up the intro: the next call, with the warp screen, still
    // plays it.
    m_mode->DoPlayerWarp(0, 3, 8, false, false);
    EXPECT_EQ(LoadedMap(), "levels/hubmap.map") << "without the warp screen no intro";
    ForgetLoad();
    m_mode->DoPlayerWarp(0, 3, 8, true, false);
    EXPECT_EQ(m_log, (recorders::Log{"StartCinema cinemas/hubIntro.txt"}));
    EXPECT_EQ(LoadedMap(), "") << "the cinematic takes over";
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
    EXPECT_TRUE(m_mode->HubIntroPlayed(hub.id));
    ForgetLoad();
    m_mode->DoPlayerWarp(0, 3, 8, true, false);
    EXPECT_EQ(LoadedMap(), "levels/hubmap.map");
    EXPECT_EQ(m_log.size(), 1u);
}

// ---------------------------------------------------------------------------
// Level-warp regions and warp points

TEST_F(LevelWarpsTest, EnteringALevelWarpRecordsTheCheckpointOutsideTheSaveHub) {
    hubInfo_t& hub = Hub();
    mapInfo_t& start = Map(hub, "levels/start.map", 4);
    Map(hub, "levels/saveHub.map", 50);
    Map(hub, "levels/next.map", 5);
    m_game->m_gameInfo.saveHubMap = 50;
    StandIn(hub, start);
    // The mode takes the level being left from this field: it becomes the checkpoint's level, and
    // the field then moves on to the target, 50.
    m_mode->m_levelID = 4;
    WarpRegion toSaveHub(50, 2, 11);
    // The checkpoint recorded is the region's own checkpoint argument, 11, not the arrival warp,
    // 2.
    m_mode->PlayerEnteredLevelWarp(0, &toSaveHub.region);
    EXPECT_EQ(m_mode->m_checkpointID, 11);
    EXPECT_EQ(m_mode->m_checkpointLevelID, 4);
    EXPECT_EQ(m_mode->m_levelID, 50);
    EXPECT_EQ(m_system.developerLines, (strings_t{"qelGameModeSP::PlayerEnteredLevelWarp: Current checkpointID: 11\n"}));
    EXPECT_EQ(LoadedMap(), "levels/saveHub.map");
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);

    ForgetLoad();
    // The first warp left m_levelID at 50, so this counts as leaving the save hub: checkpoint 12
    // is dropped, and 11 with its level 4 remains to return to.
    WarpRegion quick(5, 1, 12, RSF3_QUICKWARP);
    m_mode->PlayerEnteredLevelWarp(0, &quick.region);
    EXPECT_EQ(m_mode->m_checkpointID, 11) << "leaving the save hub keeps the checkpoint";
    EXPECT_EQ(m_mode->m_checkpointLevelID, 4);
    EXPECT_EQ(m_mode->m_levelID, 5);
    EXPECT_EQ(LoadedMap(), "levels/next.map");
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME) << "0x1: no warp screen";

    // Three calls that must be ignored: a player other than 0, no region, and a region that was
    // given no set. The count of developer lines staying at 1 shows that none recorded a
    // checkpoint.
    m_mode->PlayerEnteredLevelWarp(1, &quick.region);
    m_mode->PlayerEnteredLevelWarp(0, nullptr);
    qelRegion bare;
    m_mode->PlayerEnteredLevelWarp(0, &bare);
    EXPECT_EQ(m_system.developerLines.size(), 1u);
}

TEST_F(LevelWarpsTest, AMissionExitWithAnObjectiveLeftTakesTheFailureWay) {
    m_maps.WriteFile("defs/missionDefs.txt", "objective 2 { title \"Two\" count 1 }\n");
    hubInfo_t& hub = Hub();
    hub.objectives.Push(2);
    mapInfo_t& start = Map(hub, "levels/start.map", 4);
    Map(hub, "levels/win.map", 5);
    Map(hub, "levels/lose.map", 6);
    StandIn(hub, start);
    m_mode->m_levelID = 4;
    // The exit holds two ways out: map 5 at warp 1 for success, and the failure arguments below,
    // map 6 at warp 8, for an objective still open.
    WarpRegion exit(5, 1, 3, RSF3_MISSIONTELEPORT);
    exit.set.args[qelRegionSet::FAILURE_WARP_ARG] = 8;
    exit.set.args[qelRegionSet::FAILURE_MAP_ARG] = 6;

    m_mode->PlayerEnteredLevelWarp(0, &exit.region);
    EXPECT_EQ(LoadedMap(), "levels/lose.map");
    EXPECT_EQ(m_mode->m_warpID, 8);
    EXPECT_EQ(m_mode->m_levelID, 6);
    EXPECT_STREQ(m_menus.m_current.c_str(), "qelUIMissionFailedInstance");

    ForgetLoad();
    m_menus.m_current = "";
    // The objective's definition has a count of 1, so advancing it once completes it and the same
    // region now takes the success way.
    m_mode->AdvanceObjective((*m_mode->GetMissionObjectives())[0]);
    m_mode->PlayerEnteredLevelWarp(0, &exit.region);
    EXPECT_EQ(LoadedMap(), "levels/win.map");
    EXPECT_EQ(m_mode->m_warpID, 1);
    EXPECT_STREQ(m_menus.m_current.c_str(), "");
}

// The save hub's map lies in hub 0 while the player stands in hub 1. The expected hubIndex of 1
// therefore shows that a warp point remembers where the player was, not where the warp leads.
TEST_F(LevelWarpsTest, OnlyLevelWarpsToTheSaveHubBecomeWarpPointsOncePerCheckpoint) {
    hubInfo_t& other = Hub();
    hubInfo_t& hub = Hub();
    mapInfo_t& first = Map(hub, "levels/first.map", 4);
    mapInfo_t& second = Map(hub, "levels/second.map", 5);
    Map(other, "levels/saveHub.map", 50);
    m_game->m_gameInfo.saveHubMap = 50;
    WarpRegion inAir(50, 1, 21);
    inAir.set.flags1 = RSF_TELEPORTAIR;
    WarpRegion local(50, 1, 22, RSF3_LOCALTELEPORT);
    WarpRegion elsewhere(5, 1, 23);
    WarpRegion notAWarp(50, 1, 24);
    notAWarp.set.flags1 = RSF_CEILING;

    // This region is acceptable in itself; it is refused here just because the player stands in no
    // hub, and the same region is taken after StandIn.
    m_mode->AddWarpPoint(&inAir.region);
    EXPECT_EQ(m_mode->m_warpPoints.Length(), 0u) << "no current hub";
    StandIn(hub, first);
    // Of the four, inAir alone passes: local carries RSF3_LOCALTELEPORT, elsewhere leads to map 5
    // instead of 50, and notAWarp has no teleport flag.
    for (WarpRegion* region : {&inAir, &local, &elsewhere, &notAWarp}) m_mode->AddWarpPoint(&region->region);
    StandIn(hub, second);
    // Checkpoint 21 is already known from map 4, so meeting it again on map 5 adds neither a
    // second point nor a second message.
    m_mode->AddWarpPoint(&inAir.region);
    m_mode->AddWarpPoint(nullptr);
    ASSERT_EQ(m_mode->m_warpPoints.Length(), 1u);
    EXPECT_EQ(m_mode->m_warpPoints[0].hubIndex, 1);
    EXPECT_EQ(m_mode->m_warpPoints[0].mapID, 4);
    EXPECT_EQ(m_mode->m_warpPoints[0].checkpointID, 21);
    EXPECT_EQ(m_hud.messages, (strings_t{"$str_246 240"}));
}

// ---------------------------------------------------------------------------
// The console

TEST_F(LevelWarpsTest, ListWarpsPrintsHubsLevelsAndWarpDestinationsInColour) {
    // The 1002 actor with tag 7 must not be listed. A map without destinations, two.map, still
    // gets its level line, while gone.map, which was never written, gets none.
    WriteMap("levels/one.map", {{WARP_DESTINATION, 5}, {1002, 7}, {WARP_DESTINATION, 6}});
    WriteMap("levels/two.map", {});
    hubInfo_t& first = Hub("First");
    Map(first, "levels/one.map", 1);
    Map(first, "levels/gone.map", 2);
    hubInfo_t& second = Hub("Second");
    Map(second, "levels/two.map", 3);
    Run("listwarps");
    const qelColor4b green{0, 255, 0, 255}, yellow{255, 255, 0, 255}, cyan{0, 255, 255, 255};
    const std::vector<std::pair<std::string, qelColor4b>> expected = {
        {"First:\n", green}, {"Level levels/one.map (1):\n", yellow}, {"5:\n", cyan}, {"6:\n", cyan},
        {"Second:\n", green}, {"Level levels/two.map (3):\n", yellow},
    };
    // Checked with ASSERT because the loop below indexes the messages by the expected count.
    ASSERT_EQ(m_system.messages.size(), expected.size()) << m_system.All();
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(m_system.messages[i].text, expected[i].first);
        EXPECT_EQ(std::memcmp(&m_system.messages[i].color, &expected[i].second, sizeof(qelColor4b)), 0) << i;
    }
}

TEST_F(LevelWarpsTest, TheWarpCommandStepByStep) {
    hubInfo_t& hub = Hub();
    Map(hub, "levels/boss.map", 20, true, 7);
    mapInfo_t& hubLevel = Map(hub, "levels/hub.map", 10);
    m_game->m_gameInfo.hubLevel = 10;
    // Level 20 is finished and has a return warp, so an ordinary warp would be sent to hub level
    // 10. The command has to reset the mark to 0 first to reach the boss level.
    m_mode->m_finishedBossLevels.Add(20, 1);
    StandIn(hub, hubLevel);

    // Too few or too many arguments print the usage and stop before the cheat notice, which is why
    // the log stays empty.
    for (const char* wrong : {"warp", "warp 20", "warp 20 1 2"}) Run(wrong);
    EXPECT_EQ(m_system.All(), "warp <level id> <warp id>\nwarp <level id> <warp id>\nwarp <level id> <warp id>\n");
    EXPECT_TRUE(m_log.empty());

    m_menus.m_current = "qelUIInGameMenu";
    m_game->m_gameState = GAMESTATE_TITLE;
    // The leading digits count and the rest is dropped: "20x" is level 20 and "2abc" is warp 2. A
    // word without digits, such as "ten" below, becomes 0.
    Run("warp 20x 2abc");
    EXPECT_EQ(m_log, (recorders::Log{"NotifyCheatsEnabled", "StopCinema"}));
    EXPECT_EQ(m_mode->m_finishedBossLevels.Find(20)->value, 0) << "the boss level itself loads";
    EXPECT_EQ(LoadedMap(), "levels/boss.map");
    EXPECT_EQ(m_mode->m_warpID, 2);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
    EXPECT_EQ(m_game->m_bNewGamePending, 1);
    EXPECT_STREQ(m_menus.m_current.c_str(), "") << "menus closed";

    ForgetLoad();
    m_game->m_bNewGamePending = 0;
    m_game->m_gameState = GAMESTATE_PLAY;
    Run("warp ten 10");
    EXPECT_EQ(m_game->m_bNewGamePending, 0) << "in the play loop";
    EXPECT_EQ(m_system.Warnings(), (strings_t{"qelGameModeSP::DoPlayerWarp: Could not warp to 10 in level 0\n"}));
}

TEST_F(LevelWarpsTest, TheWarpCommandDoesNothingInANetworkGame) {
    SessionInRole network(m_log);
    network.SetRole(NETROLE_HOST);
    Hub();
    // Both forms stay silent in a session: the valid one does not warp, and the one without
    // arguments does not even print the usage.
    Run("warp 1 1");
    Run("warp");
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_system.messages.empty());
}

// ---------------------------------------------------------------------------
// Map files the checking reader refuses

// Little-endian word at a byte offset.
int32 WordAt(const std::string& bytes, size_t at) {
    // memcpy reads from an offset of any alignment. The value matches the file's on a
    // little-endian host, and the caller has to keep at + 4 within the bytes.
    int32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// One way to spoil a map file: the name labels a failing case, and the function changes the bytes
// in place.
struct damage_t {
    const char* name;
    void (*damage)(std::string& bytes);
};

// Where the actors block starts: the top-level archive's offset 5.
size_t ActorsAt(const std::string& bytes) { return static_cast<size_t>(WordAt(bytes, 4 + 4 * 5)); }

const damage_t DAMAGES[] = {
    {"cut short inside the actors", [](std::string& b) { b.resize(ActorsAt(b) + 12); }},
    {"actor count past the bytes",
     [](std::string& b) {
         // The actors block begins with its count, so this replaces the count with the largest
         // int32 and leaves the actors themselves untouched.
         const int32 count = 0x7FFFFFFF;
         std::memcpy(b.data() + ActorsAt(b), &count, 4);
     }},
    {"top-level offsets past the bytes",
     [](std::string& b) {
         // Entry 9 of the table, at byte 40, gets a value 15 below the largest int32, so adding a
         // size of 16 or more to it would overflow that type.
         const int32 offset = 0x7FFFFFF0;
         std::memcpy(b.data() + 4 + 4 * 9, &offset, 4);
     }},
    {"component name without its NUL",
     [](std::string& b) {
         const std::string name = "qelBrokenComponent";
         const size_t at = b.find(name);
         ASSERT_NE(at, std::string::npos);
         b[at + name.size()] = 'x';
         // Overwriting the terminator alone could leave a zero right behind it, and the name would
         // just end one byte later. The whole run of zeros is filled.
         for (size_t i = at + name.size() + 1; i < b.size() && b[i] == 0; i++) b[i] = 'y';
     }},
};

TEST_F(LevelWarpsTest, RefusedMapFilesArePassedOverWithOneWarningEach) {
    qelMapData good = WrittenMaps::MapWith(1, 2);
    mapActorEntry_t* destination = good.actors.PushNew();
    *destination = good.actors[0];
    destination->header.type = WARP_DESTINATION;
    destination->header.tid = 5;
    // The map to be damaged holds the same destination, tag 5, as the good one. If the reader let
    // it through, the warp would stop there, because it comes first in the hub.
    qelMapData broken = good;
    broken.actors[1].hasComponentList = true;
    broken.actors[1].components.PushNew()->className = "qelBrokenComponent";
    m_maps.WriteMap("levels/good.map", good);
    m_maps.WriteMap("levels/intact.map", broken);
    std::string bytes = m_maps.Dir().Read("levels/intact.map");

    hubInfo_t& hub = Hub("Hub");
    Map(hub, "levels/broken.map", 1);
    Map(hub, "levels/good.map", 2);
    for (const damage_t& d : DAMAGES) {
        SCOPED_TRACE(d.name);
        // Each case spoils a fresh copy of the intact bytes, so damages do not add up.
        std::string damaged = bytes;
        d.damage(damaged);
        m_maps.WriteFile("levels/broken.map", damaged);
        m_system.Forget();
        ForgetLoad();
        Run("listwarps");
        m_mode->DoPlayerWarp(0, 5, -1, true, false);
        EXPECT_EQ(LoadedMap(), "levels/good.map");
        const std::string all = m_system.All();
        EXPECT_EQ(all.find("Level levels/broken.map"), std::string::npos) << all;
        EXPECT_NE(all.find("Level levels/good.map (2):\n5:\n"), std::string::npos) << all;
        const strings_t warnings = m_system.Warnings();
        ASSERT_EQ(warnings.size(), 2u) << all;
        // rfind with position 0 matches at the very start alone, so this checks the prefix and
        // leaves the reader's reason after it open.
        EXPECT_EQ(warnings[0].rfind("qelGameModeSP::ListWarps: skipping levels/broken.map: ", 0), 0u) << warnings[0];
        EXPECT_EQ(warnings[1].rfind("qelGameModeSP::DoPlayerWarp: skipping levels/broken.map: ", 0), 0u)
            << warnings[1];
    }
}

// ---------------------------------------------------------------------------
// The script function

class ScriptWarpTest : public ScriptTest {
protected:
    ScriptWarpTest() {
        m_game->CreateSinglePlayerMode();
        hubInfo_t* hub = m_game->m_hubInfoList.PushNew();
        mapInfo_t* map = hub->maps.PushNew();
        map->levelFile = "levels/scripted.map";
        map->id = 8;
    }
    ScopedGame<> m_game;
};

TEST_F(ScriptWarpTest, LevelScriptsWarpOnlyInTheSinglePlayerMode) {
    // The second function leaves out the last two arguments; the map then defaults to -1, which
    // means a search by tag.
    StartWith({{"scripts/main.txt", "void warp(void) { DoPlayerWarp(0, 3, 8, true); }\n"
                                    "void warpDefaults(void) { DoPlayerWarp(0, 3); }\n"}});
    g_pScriptManager->CallDeclaration("void warp(void)");
    EXPECT_STREQ(m_game->m_mapName.c_str(), "levels/scripted.map");
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
    EXPECT_EQ(m_game->SinglePlayerMode()->m_warpID, 3);

    m_game->m_mapName = "";
    g_pScriptManager->CallDeclaration("void warpDefaults(void)");
    EXPECT_STREQ(m_game->m_mapName.c_str(), "") << "map -1: by the tag, which no readable map holds";

    // The value stands for a mode other than single player, in which the script call must change
    // neither the map name nor the pending state. The real mode is put back before the game is
    // torn down.
    m_game->m_gameMode = 1;
    m_game->m_pendingGameState = GAMESTATE_NONE;
    g_pScriptManager->CallDeclaration("void warp(void)");
    EXPECT_STREQ(m_game->m_mapName.c_str(), "");
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    m_game->m_gameMode = GM_SINGLEPLAYER;
}

}  // namespace levelWarpsTest
