// Client-side prediction on the tile level: the pending commands, their
// replay on the own puppet, what counts as a replay, the movement snapshot
// that undoes it, and the client-movement flag that turns it all off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/components/playerSpringBobComponent.h"
#include "game/player/puppetMoveSnapshot.h"
#include "world/puppetSupport.h"

using namespace worldtest;

namespace predictionTest {

// Notes each command its tick runs with and whether it counts as a replay.
class ReplayLog : public qelPuppet {
public:
    // The command and the replay answer are noted before the base tick runs, so they show what
    // that tick was given. A tick without a player notes -1, which no id in these tests uses.
    void Tick() override {
        commands.push_back(m_pPlayer ? m_pPlayer->m_cmd.yawDelta : -1.0f);
        replaying.push_back(PlayerPrediction_IsReplaying(this));
        qelPuppet::Tick();
    }
    std::vector<float> commands;
    std::vector<bool> replaying;
};

// The yaw delta doubles as the command's id. It can be read back both from the pending list and
// from the player's record during a tick, so a test can tell which command ran where.
qelPlayerInput Command(float id) {
    qelPlayerInput command;
    command.yawDelta = id;
    return command;
}

class PredictionTest : public PuppetLevel {
protected:
    void SetUp() override {
        PuppetLevel::SetUp();
        m_network.SetRole(NETROLE_CLIENT);
        m_puppet = Spawn<ReplayLog>(T_FLOOR);
        // The prediction state is reached through free functions and not held by the fixture, so
        // each test starts by resetting it.
        PlayerPrediction_Reset();
    }
    std::vector<float> Pending() const {
        std::vector<float> ids;
        for (int32 i = 0; i < PlayerPrediction_PendingCount(); i++) ids.push_back(PlayerPrediction_PendingCommand(i).yawDelta);
        return ids;
    }
    // Sends commands as the input sender does, the host having run none.
    void Send(std::initializer_list<float> ids) {
        // The second argument is how many of the newest commands stay, the added one included.
        // With three pending, passing 4 keeps them all.
        for (float id : ids) PlayerPrediction_AddCommand(Command(id), PlayerPrediction_PendingCount() + 1);
    }

    SessionInRole m_network;
    ReplayLog* m_puppet = nullptr;
};

TEST_F(PredictionTest, TheListHoldsWhatTheHostHasNotRun) {
    Send({0.1f, 0.2f, 0.3f, 0.4f});
    // Four are pending and the fifth comes with a count of 3, so 0.1 and 0.2 fall off the front as
    // already run by the host.
    PlayerPrediction_AddCommand(Command(0.5f), 3);
    EXPECT_EQ(Pending(), (std::vector<float>{0.3f, 0.4f, 0.5f})) << "the three newest, the newest last";

    // Everything acknowledged: the list empties and nothing is predicted.
    PlayerPrediction_AddCommand(Command(0.6f), 0);
    // A count of zero drops even the command that came with it. Predicting on an empty list must
    // then neither tick the puppet nor apply a delta.
    EXPECT_EQ(PlayerPrediction_PendingCount(), 0);
    PlayerPrediction_Predict();
    EXPECT_FALSE(PlayerPrediction_IsPredicting());
    EXPECT_TRUE(m_puppet->commands.empty());
    EXPECT_TRUE(m_network.Objects("NetObjApplyLatestDelta").empty());
}

TEST_F(PredictionTest, AHostThatNeverAcknowledgesIsCappedWithOneWarning) {
    // Forgetting what was logged so far lets the warning count below cover the loop alone.
    m_levelSystem.Forget();
    // The count grows with each command, so no acknowledgement ever shortens the list and only the
    // cap does. Of 200 commands the first 80 go, which leaves 81 at the front and 200 at index
    // 119.
    for (int32 i = 1; i <= 200; i++) PlayerPrediction_AddCommand(Command(static_cast<float>(i)), i);
    EXPECT_EQ(PlayerPrediction_PendingCount(), 120);
    EXPECT_EQ(PlayerPrediction_PendingCommand(0).yawDelta, 81.0f) << "the oldest went";
    EXPECT_EQ(PlayerPrediction_PendingCommand(119).yawDelta, 200.0f);
    // Eighty commands overflow the cap, yet the warning comes once and not once per dropped
    // command.
    EXPECT_EQ(m_levelSystem.Warnings().size(), 1u) << m_levelSystem.All();
}

TEST_F(PredictionTest, ReplaysRunInOrderAndCountOnlyCommandsAlreadyRun) {
    Send({0.01f, 0.02f});
    m_game->m_tick = 100;
    PlayerPrediction_Predict();
    EXPECT_TRUE(PlayerPrediction_IsPredicting());
    EXPECT_EQ(m_puppet->commands, (std::vector<float>{0.01f, 0.02f}));
    EXPECT_EQ(m_puppet->replaying, (std::vector<bool>{false, false})) << "first runs play their sounds";
    EXPECT_TRUE(PlayerPrediction_IsReplaying(m_puppet)) << "after the replay";
    // The latest delta is applied once for the whole prediction, not once for each command.
    EXPECT_EQ(m_network.Objects("NetObjApplyLatestDelta"), std::vector<qelGameObject*>{m_puppet});
    // Restoring ends the prediction but keeps the commands pending, which is why the next
    // prediction runs 0.01 and 0.02 again.
    PlayerPrediction_Restore();
    EXPECT_FALSE(PlayerPrediction_IsPredicting());

    m_puppet->commands.clear();
    m_puppet->replaying.clear();
    Send({0.03f});
    PlayerPrediction_Predict();
    EXPECT_EQ(m_puppet->commands, (std::vector<float>{0.01f, 0.02f, 0.03f}));
    // Whether a tick is a replay is decided for each command. The two that ran before are silent,
    // while the new one still gets its first, audible run.
    EXPECT_EQ(m_puppet->replaying, (std::vector<bool>{true, true, false}));
    for (int32 i = 0; i < 3; i++) EXPECT_TRUE(PlayerPrediction_PendingReplayed(i));
}

TEST_F(PredictionTest, RegularTicksStaySilentUntilThePredictedTick) {
    Send({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    m_game->m_tick = 100;
    PlayerPrediction_Predict();
    // Five commands replayed from tick 100 reach tick 105.
    EXPECT_EQ(PlayerPrediction_PredictedTick(), 105u);
    PlayerPrediction_Restore();
    for (int32 tick = 100; tick <= 106; tick++) {
        m_game->m_tick = tick;
        // The bound is inclusive: ticks 100 to 105 were already heard during prediction, and 106
        // is the first new one. The answer follows the game's tick, even after the restore.
        EXPECT_EQ(PlayerPrediction_IsReplaying(m_puppet), tick <= 105) << tick;
    }
}

TEST_F(PredictionTest, OnlyTheOwnPuppetOfAClientReplays) {
    qelPuppet* other = Spawn(T_SLOPE, 0.0f, 1);
    Send({0.0f});
    PlayerPrediction_Predict();
    EXPECT_TRUE(PlayerPrediction_IsReplaying(m_puppet));
    EXPECT_FALSE(PlayerPrediction_IsReplaying(other));
    EXPECT_FALSE(PlayerPrediction_IsReplaying(nullptr));
    // The role is looked at when the question is asked, so a prediction made as a client does not
    // count once the role changes.
    for (netRole_t role : {NETROLE_LOCAL, NETROLE_HOST}) {
        m_network.SetRole(role);
        EXPECT_FALSE(PlayerPrediction_IsReplaying(m_puppet)) << role;
    }
    m_network.SetRole(NETROLE_CLIENT);
    PlayerPrediction_Restore();
    // The command is still pending here, so only the dead flag can keep the puppet from being
    // ticked.
    m_puppet->PlayerFlags |= PF_DEAD;
    m_puppet->commands.clear();
    PlayerPrediction_Predict();
    EXPECT_FALSE(PlayerPrediction_IsPredicting()) << "the dead are not predicted";
    EXPECT_TRUE(m_puppet->commands.empty());
}

TEST_F(PredictionTest, ClientMovementLeavesEveryStateAlone) {
    Send({0.01f, 0.02f});
    PlayerPrediction_Predict();
    ASSERT_TRUE(PlayerPrediction_IsPredicting());
    // The flag is raised in the middle of a prediction, so that both the list and the predicting
    // state have something to lose. Without it, the counts of 1 and 0 below would trim and then
    // empty the list, and the restore would end the prediction.
    m_network.session.SetClientMovement(true);
    m_puppet->commands.clear();
    PlayerPrediction_AddCommand(Command(0.5f), 1);
    PlayerPrediction_AddCommand(Command(0.5f), 0);
    PlayerPrediction_Predict();
    PlayerPrediction_Restore();
    PlayerPrediction_Clear();
    EXPECT_TRUE(PlayerPrediction_ClientMovesItself());
    EXPECT_TRUE(PlayerPrediction_IsPredicting());
    EXPECT_EQ(Pending(), (std::vector<float>{0.01f, 0.02f}));
    EXPECT_TRUE(m_puppet->commands.empty());
    // The prediction still stands, but a client that moves itself has no replays, so its ticks are
    // not silenced.
    EXPECT_FALSE(PlayerPrediction_IsReplaying(m_puppet));
    m_network.session.SetClientMovement(false);
}

TEST_F(PredictionTest, TheSnapshotPutsBackAllButTheOriginAndAngles) {
    qelPuppet& p = *m_puppet;
    auto& body = Body(p);
    // The lookup may find no such component. The cast keeps a null pointer null, and each later
    // use of the component checks for it.
    auto* bob = static_cast<qelPlayerSpringBobComponent*>(p.FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    // Each value set here differs from the one the replay part writes below, so a field the
    // snapshot missed would show up.
    p.gameTicks = 50;
    p.state = PS_AIR;
    p.PlayerFlags = PF_JUMPING;
    p.airUsed = 3.0f;
    p.jumpSpeed = 4.0f;
    p.viewSprings[4].velocity = 0.5f;
    p.burning.seconds = 2.0f;
    p.jumpPad.progress = 0.25f;
    p.deathTick = 9;
    p.forwardSpeed = 1.5f;
    body.velocity = qelVec3(1.0f, 2.0f, 3.0f);
    body.flags = 0x5;
    puppetMoveSnapshot_t snapshot;
    p.SaveMoveSnapshot(snapshot);
    const float viewHeight = bob ? bob->viewHeight : 0.0f;

    // What a replay changes.
    p.gameTicks = 60;
    p.state = PS_GROUND;
    p.PlayerFlags = 0;
    p.airUsed = 0.0f;
    p.jumpSpeed = 0.0f;
    p.viewSprings[4].velocity = 0.0f;
    p.burning.seconds = 1.0f;
    p.jumpPad.progress = 0.0f;
    p.deathTick = 0;
    p.forwardSpeed = 0.0f;
    body.velocity = qelVec3();
    body.flags = 0;
    if (bob) bob->viewHeight += 10.0f;
    p.vOrigin = InUpper(T_SLOPE, 0.0f);
    // The region is moved along with the origin, but only the region is restored. Until the next
    // delta arrives, the puppet's region and its origin disagree.
    WorldOf(p)->SetRegionIndex(Upper(T_SLOPE), false);
    p.yaw = 1.0f;
    p.pitch = 0.5f;
    p.roll = 0.25f;

    p.RestoreMoveSnapshot(snapshot);
    EXPECT_EQ(p.gameTicks, 50);
    EXPECT_EQ(p.state, PS_AIR);
    EXPECT_EQ(p.PlayerFlags, static_cast<uint32>(PF_JUMPING));
    EXPECT_EQ(p.airUsed, 3.0f);
    EXPECT_EQ(p.jumpSpeed, 4.0f);
    EXPECT_EQ(p.viewSprings[4].velocity, 0.5f);
    EXPECT_EQ(p.burning.seconds, 2.0f);
    EXPECT_EQ(p.jumpPad.progress, 0.25f);
    EXPECT_EQ(p.deathTick, 9);
    EXPECT_EQ(p.forwardSpeed, 1.5f);
    EXPECT_EQ(body.velocity, qelVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body.flags, 0x5u);
    if (bob) EXPECT_EQ(bob->viewHeight, viewHeight);
    EXPECT_EQ(WorldOf(p)->m_pRegion, Region(Lower(T_FLOOR)));
    // The next delta frame brings these.
    EXPECT_EQ(p.vOrigin, InUpper(T_SLOPE, 0.0f));
    EXPECT_EQ(p.yaw, 1.0f);
    EXPECT_EQ(p.pitch, 0.5f);
    EXPECT_EQ(p.roll, 0.25f);
}

TEST_F(PredictionTest, RestoreGivesTheRecordItsOwnCommandBack) {
    Player().m_cmd = Command(0.75f);
    Send({0.01f, 0.02f});
    PlayerPrediction_Predict();
    // Predicting leaves the last replayed command in the player's record. The record's own 0.75 is
    // kept aside until the restore.
    EXPECT_EQ(Player().m_cmd.yawDelta, 0.02f) << "drawn with the last replayed command";
    PlayerPrediction_Restore();
    EXPECT_EQ(Player().m_cmd.yawDelta, 0.75f);
    // The kept command is handed back only once, so a restore without a prediction cannot
    // overwrite the record.
    PlayerPrediction_Restore();
    EXPECT_EQ(Player().m_cmd.yawDelta, 0.75f) << "a second restore does nothing";
}

}  // namespace predictionTest
