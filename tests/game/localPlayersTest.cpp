// The local player slots and the player records: split-screen set-up, the
// look-ups by slot, id, actor and view, putting a player into the level, the
// nearest local player and the "bugit" position line.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cvar.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/sorvanGame.h"
#include "renderer/renderView.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

extern qelCvar g_desiredlocalplayers;

namespace localPlayersTest {

using PlayersGame = LoopFreeGame;

class LocalPlayersTest : public testing::Test {
protected:
    void TearDown() override {
        // Puppets first let go by the players, then freed with the list.
        Game().RemoveAllGameObjects();
        g_desiredlocalplayers.Set("1");
    }

    PlayersGame& Game() { return m_game.Game(); }

    // A puppet for the player at the given position, seen from a view there.
    qelPuppet* GivePuppet(int32 id, const qelVec3& at, bool withView = true) {
        auto* puppet = new qelPuppet;
        puppet->vOrigin = at;
        qelPlayer* player = Game().GetPlayer(id);
        player->m_puppet = puppet;
        m_views[id].m_origin = at;
        player->m_pView = withView ? &m_views[id] : nullptr;
        return puppet;
    }

    void Setup(const char* count) {
        g_desiredlocalplayers.Set(count);
        Game().SetupLocalPlayers();
    }

    ScopedGame<PlayersGame> m_game;
    qelRenderView m_views[MAX_PLAYERS];
};

struct SetupCase {
    const char* desired;
    int32 slots;
    const char* written;
};

TEST_F(LocalPlayersTest, SetupClampsTheCountAndBindsSlotNToPlayerN) {
    // The first case also finds slots 1 to 3 still naming player 0, whom slot 0 plays.
    const SetupCase cases[] = {{"0", 1, "1"}, {"-3", 1, "1"}, {"7", 4, "4"}, {"2", 2, "2"}};
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.desired);
        Setup(c.desired);
        EXPECT_STREQ(g_desiredlocalplayers.GetValue(), c.written);
        for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
            const bool active = slot < c.slots;
            EXPECT_EQ(Game().IsLocalPlayerActive(slot), active) << "slot " << slot;
            EXPECT_EQ(Game().GetPlayer(slot)->m_state, active ? PLAYER_PRESENT : PLAYER_FREE) << "player " << slot;
            if (active) EXPECT_EQ(Game().GetLocalPlayerID(slot), slot);
        }
    }
}

TEST_F(LocalPlayersTest, InactiveSlotsAreBoundToTheirNumberButCountForNothing) {
    Game().SetLocalPlayer(2, 9);
    Game().SetLocalPlayerActive(2, true);
    qelPuppet* puppet = GivePuppet(9, qelVec3(0, 0, 0));
    ASSERT_TRUE(Game().IsLocalPlayerID(9));
    ASSERT_TRUE(Game().IsLocalPlayerActor(puppet));

    Setup("2");
    qelPlayer* nine = Game().GetPlayer(9);
    // The session's own node binds every slot, active or not, to the player
    // of its number.
    EXPECT_EQ(Game().GetLocalPlayer(2), Game().GetPlayer(2)) << "the session binds slot 2 to player 2";
    EXPECT_EQ(nine->m_state, PLAYER_FREE);
    EXPECT_EQ(Game().GetLocalIndex(Game().GetPlayer(2)), -1);
    EXPECT_EQ(Game().GetLocalIndex(nine), -1);
    EXPECT_FALSE(Game().IsLocalPlayer(nine));
    EXPECT_FALSE(Game().IsLocalPlayerActor(puppet));
    EXPECT_FALSE(Game().IsLocalPlayerID(9));
    EXPECT_EQ(Game().GetLocalIndex(Game().GetPlayer(1)), 1);
    EXPECT_TRUE(Game().IsLocalPlayerID(1));
}

TEST_F(LocalPlayersTest, OnlyActiveSlotsWithAPuppetAreCounted) {
    Setup("3");
    EXPECT_EQ(Game().CountActiveLocalPlayers(), 0);
    GivePuppet(0, qelVec3(0, 0, 0));
    GivePuppet(2, qelVec3(0, 0, 0));
    GivePuppet(3, qelVec3(0, 0, 0));  // slot 3 is inactive
    EXPECT_EQ(Game().CountActiveLocalPlayers(), 2);
    EXPECT_TRUE(Game().IsLocalPlayerActor(Game().GetLocalPuppet(2)));
    EXPECT_EQ(Game().GetLocalPuppet(1), nullptr);
}

TEST_F(LocalPlayersTest, NearestLocalPlayerIsMeasuredFromTheViews) {
    Setup("4");
    const qelVec3 point(10, 0, 0);
    qelVec3 out(-1, -1, -1);
    EXPECT_EQ(Game().FindNearestLocalPlayer(point, out), nullptr);
    EXPECT_EQ(out, point);

    qelPuppet* left = GivePuppet(1, qelVec3(0, 0, 0));
    GivePuppet(2, qelVec3(20, 0, 0));  // as near: the lower slot stays
    GivePuppet(3, qelVec3(10, 0, 1), false);  // nearest, but no view yet
    EXPECT_EQ(Game().FindNearestLocalPlayer(point, out), left);
    EXPECT_EQ(out, qelVec3(0, 0, 0));

    m_views[1].m_origin = qelVec3(0, 5, 0);  // the camera, not the puppet, counts
    qelActor* nearest = Game().FindNearestLocalPlayer(point, out);
    EXPECT_EQ(nearest, Game().GetLocalPuppet(2));
    EXPECT_EQ(out, qelVec3(20, 0, 0));
}

TEST_F(LocalPlayersTest, APlayerGoesIntoTheLevelOnlyWithItsPuppet) {
    RecordingSystem system;
    Game().m_gameState = GS_LEVEL;
    Game().SetPlayerActiveInGame(5);
    EXPECT_EQ(system.All(), "qelSorvanGame::SetPlayerActiveInGame: No player present for (5) in level\n");
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_NE(Game().GetPlayer(5)->m_state, PLAYER_INLEVEL);

    Game().m_pendingGameState = GAMESTATE_NONE;
    GivePuppet(5, qelVec3(0, 0, 0))->AddComponent(&qelWorldComponent::s_runtimeClass);
    Game().SetPlayerActiveInGame(5);
    EXPECT_EQ(Game().GetPlayer(5)->m_state, PLAYER_INLEVEL);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
}

// Shows the assertion's message box on stderr and answers Exit.
class PrintingMessageBoxes : public RecordingSystem {
public:
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        std::fprintf(stderr, "%s", desc.message);
        return -1;
    }
};

TEST_F(LocalPlayersTest, PlayerIdsPastTheRecordsAreAssertionFailures) {
    // The assertions' dumps go to a folder of this case's own.
    ScopedWorkDir work;
    PrintingMessageBoxes system;
    EXPECT_DEATH(Game().GetPlayer(16), "id >= 0 && id < MAX_PLAYERS");
    EXPECT_DEATH(Game().GetLocalPlayer(4), "localnum >= 0 && localnum < MAX_LOCALPLAYERS");
}

// What PrintInfo writes and warns.
struct BugitReport {
    std::string file;
    std::string warnings;
};

BugitReport PrintInfoOf(qelSorvanGame& game) {
    RecordingSystem system;
    FILE* file = std::tmpfile();
    game.PrintInfo(file);
    std::rewind(file);
    BugitReport report;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), file)) report.file += buffer;
    std::fclose(file);
    for (const std::string& warning : system.Warnings()) report.warnings += warning;
    return report;
}

TEST_F(LocalPlayersTest, BugitWritesTheLinesThatPutThePlayerBack) {
    BugitReport report = PrintInfoOf(Game());
    EXPECT_EQ(report.warnings, "qelGameLocal::PrintInfo: No level is loaded!\n");
    EXPECT_EQ(report.file, "");

    Game().m_gameState = GS_LEVEL;
    report = PrintInfoOf(Game());
    EXPECT_EQ(report.warnings, "qelGameLocal::PrintInfo: No local player actor found!\n");
    EXPECT_EQ(report.file, "");

    qelPuppet* puppet = GivePuppet(0, qelVec3(1.5f, -2, 3));
    puppet->yaw = 0.5f;
    puppet->pitch = 0.25f;
    puppet->roll = -0.125f;
    const std::string position = "bugitgo 1.500000 -2.000000 3.000000 -1 0.500000 0.250000 -0.125000\n";
    report = PrintInfoOf(Game());
    EXPECT_EQ(report.warnings, "");
    EXPECT_EQ(report.file, "------------Bugit Debug Command-------------\n" + position);

    mapInfo_t map;
    map.levelFile = "levels/demo.map";
    Game().m_pCurrentMap = &map;
    report = PrintInfoOf(Game());
    EXPECT_EQ(report.file, "------------Bugit Debug Command-------------\nmapfile: levels/demo.map\n" + position);
    Game().m_pCurrentMap = nullptr;
}

}  // namespace localPlayersTest