// A client joins a running game on the demo level as the build packed it:
// the real game object runs the host's join slot (GameSettings, two
// ObjectListEntry, StartGame) through DoCommand, then the start that the
// game's loop switch makes of the request loads the level.

#include <gtest/gtest.h>

#include "game/gameModes/gameMode.h"
#include "level/levelTestSupport.h"
#include "network/netProtocol.h"
#include "support/sessionInRole.h"

using namespace leveltest;

namespace protocolJoinTest {

// The game's own start steps, named through a derived class.
struct GameStart : LevelGame {
    static void Run(qelSorvanGame& game) {
        (game.*(&GameStart::StartGameMode))();
        (game.*(&GameStart::StartMap))();
    }
};

using JoiningDemo = PackedDemoLevelTest;

TEST_F(JoiningDemo, AClientRunsTheJoinSlotAndTheDemoLevelLoadsWithItsSettings) {
    SessionInRole net(NETROLE_HOST);
    qelMPGameSettings settings;
    settings.gameMode = 1;
    settings.mapName = DEMO;
    settings.fragLimit = 20;
    settings.pointLimit = 3;
    settings.timeLimit = 600.0f;
    qelPacketBuffer slot;
    slot.AppendBuffer(qelNetProtocol::Send::GameSettings(settings));
    slot.AppendBuffer(qelNetProtocol::Send::ObjectListEntry(4, 11, qelVec3(64.0f, 0.0f, 0.0f)));
    slot.AppendBuffer(qelNetProtocol::Send::ObjectListEntry(5, 12, qelVec3(0.0f, 64.0f, 0.0f)));
    slot.AppendBuffer(qelNetProtocol::Send::StartGame());
    ASSERT_FALSE(slot.Error());
    slot.Rewind();  // a received slot is read from its start

    net.SetRole(NETROLE_CLIENT);
    m_game->m_pendingGameState = GAMESTATE_NONE;
    qelNetProtocol::DoCommand(0, slot);
    EXPECT_EQ(slot.GetPosition(), slot.GetLength());
    ASSERT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME) << Messages();
    EXPECT_EQ(net.session.joinState.pickups.Length(), 2u) << "kept for the mode to spawn once loaded";

    m_game->m_pendingGameState = GAMESTATE_NONE;
    GameStart::Run(m_game.Game());
    EXPECT_EQ(m_game->m_pendingGameState, GS_LEVEL) << Messages();
    EXPECT_GT(World().m_regions.Length(), 0u);
    EXPECT_EQ(m_game->m_gameMode, 1);
    ASSERT_TRUE(m_game->m_pGameModeObject.IsValid());
    EXPECT_TRUE(m_game->m_pGameModeObject->IsKindOf(qelGameModeDM::s_runtimeClass));
    const qelMPGameSettings& current = net.session.CurrentSettings();
    EXPECT_EQ(current.gameMode, 1);
    EXPECT_STREQ(current.mapName.c_str(), DEMO);
    EXPECT_EQ(current.fragLimit, 20);
    EXPECT_EQ(current.pointLimit, 3);
    EXPECT_EQ(current.timeLimit, 600.0f);
}

}  // namespace protocolJoinTest