// Waking an enemy from outside and its optional abilities: alerts by noise,
// trigger messages and touch, activation, the cloak and teleport cycles and
// the changes of medium.

#include <cmath>

#include "ai/enemyAITestSupport.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "support/actorSoundLog.h"
#include "support/writtenMaps.h"

using namespace aitest;

namespace enemyAIAlertTest {

constexpr float TICK = 1.0f / 60.0f;

void AITicks(qelEnemyAIComponent* ai, int32 count) {
    for (int32 i = 0; i < count; i++) ai->Tick();
}

qelMovementComponent* Movement(qelActor* actor) { return static_cast<qelMovementComponent*>(actor->m_pMovementComponent); }

// Strength 3, 7, 10 for the kinds 1..3, fading to nothing at 3072 units.
TEST_F(EnemyAITest, AlertsRaiseTheTimeByDistanceAndSendAFreshPatrollerToMode12) {
    StartWithAnims({1, 201});
    qelActor* enemy = MakeEnemy({{"alertAnimFlags", "2"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    const qelVec3 near(1536.0f, 0.0f, 0.0f);
    const auto reset = [&](uint8 action) {
        ai->m_fAlertTime = 0.0f;
        ai->m_vAlertPoint = qelVec3();
        ai->m_eAction = action;
        Modes(enemy)->SetMode(EAIM_MOVE);
    };

    reset(EAIA_PATROL);
    ai->AlertToPoint(near, 2);
    EXPECT_FLOAT_EQ(ai->m_fAlertTime, 3.5f);
    EXPECT_EQ(ai->m_vAlertPoint, near);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_ALERT);
    EXPECT_EQ(ai->m_vInvestigatePoint, near);
    // 3 x (3072 - 100) / 3072 = 2.90234375 < 3.5: neither time nor point.
    Modes(enemy)->SetMode(EAIM_MOVE);
    ai->AlertToPoint(qelVec3(100.0f, 0.0f, 0.0f), 1);
    EXPECT_FLOAT_EQ(ai->m_fAlertTime, 3.5f);
    EXPECT_EQ(ai->m_vAlertPoint, near);
    // Already alert: a stronger noise raises the time but no new mode 12.
    ai->AlertToPoint(qelVec3(10.0f, 0.0f, 0.0f), 3);
    EXPECT_GT(ai->m_fAlertTime, 9.9f);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE);

    reset(EAIA_PATROL);
    ai->AlertToPoint(qelVec3(3072.0f, 0.0f, 0.0f), 3);
    ai->AlertToPoint(near, 4);
    EXPECT_EQ(ai->m_fAlertTime, 0.0f) << "at the reach, or of an unknown kind";

    reset(EAIA_ATTACK);
    ai->AlertToPoint(near, 2);
    EXPECT_FLOAT_EQ(ai->m_fAlertTime, 3.5f);
    EXPECT_EQ(ai->m_vAlertPoint, near);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE) << "an attacker never enters mode 12";

    reset(EAIA_PATROL);
    ai->m_wAlertAnimFlags = 0;
    ai->AlertToPoint(near, 2);
    EXPECT_FLOAT_EQ(ai->m_fAlertTime, 3.5f);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE) << "no alert animation for its medium";
}

TEST_F(EnemyAITest, TheAlertThinkTurnsAtMostAQuarterOfFifteenDegreesATick) {
    StartWithAnims({1, 201});
    qelActor* enemy = MakeEnemy({{"alertAnimFlags", "2"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    enemy->yaw = 0.0f;
    // A point off to the side, far more than 15 degrees away.
    ai->m_vInvestigatePoint = enemy->vOrigin + qelVec3(500.0f, 0.0f, 0.0f);
    const float before = enemy->GetDeltaFromPoint(ai->m_vInvestigatePoint);
    ASSERT_GT(std::fabs(before), 0.5f);
    ai->MODE_AlertThink();
    EXPECT_NEAR(std::fabs(enemy->yaw), 3.75f * static_cast<float>(M_PI) / 180.0f, 1e-6f);
    EXPECT_LT(std::fabs(enemy->GetDeltaFromPoint(ai->m_vInvestigatePoint)), std::fabs(before));
    ai->m_aiFlags |= EAIGF_NO_AUTO_TURN;
    const float held = enemy->yaw;
    ai->MODE_AlertThink();
    EXPECT_EQ(enemy->yaw, held);
}

TEST_F(EnemyAITest, TriggerMessagesWakeAndActivate) {
    StartWithAnims({1, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "4096"}});
    enemy->TID = 17;
    enemy->m_events.Invoke("OnPostBeginLevel");
    qelEnemyAIComponent* ai = AI(enemy);
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_WAIT_FOR_TRIGGER);
    ASSERT_TRUE((enemy->Flags & AF_HIDDEN) && !ai->m_bActive);

    m_system.developerLines.clear();
    enemy->TriggerMessageID = 1;
    enemy->Trigger(nullptr);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_START);
    EXPECT_TRUE(ai->m_bActive);
    EXPECT_FALSE(enemy->Flags & AF_HIDDEN);
    ASSERT_EQ(m_system.developerLines.size(), 1u);
    EXPECT_EQ(m_system.developerLines[0], "EnemyAI TID: 17 recieved trigger msg 1\n");
    EXPECT_GT(ai->m_fTeleportTime, 5.0f);
    EXPECT_LE(ai->m_fTeleportTime, 10.0f);

    // Active and moving: message 1 does nothing, message 2 activates anyway.
    Modes(enemy)->SetMode(EAIM_MOVE);
    ai->m_fTeleportTime = 0.0f;
    enemy->Trigger(nullptr);
    EXPECT_EQ(ai->m_fTeleportTime, 0.0f);
    ai->Toggle(false);
    enemy->TriggerMessageID = 2;
    enemy->Trigger(nullptr);
    EXPECT_TRUE(ai->m_bActive);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE);
    EXPECT_GT(ai->m_fTeleportTime, 5.0f);

    // A hidden inactive AI is woken by message 1 in any mode.
    ai->Toggle(false);
    enemy->Flags |= AF_HIDDEN;
    enemy->TriggerMessageID = 1;
    enemy->Trigger(nullptr);
    EXPECT_TRUE(ai->m_bActive);
    EXPECT_FALSE(enemy->Flags & AF_HIDDEN);
}

// An enemy its level has marked (killed in an earlier visit) answers no
// trigger message: it stays hidden, inactive and waiting.
TEST_F(EnemyAITest, AMarkedOwnerIgnoresTriggerMessages) {
    StartWithAnims({1, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "4096"}});
    enemy->m_events.Invoke("OnPostBeginLevel");
    qelEnemyAIComponent* ai = AI(enemy);
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_WAIT_FOR_TRIGGER);

    constexpr uint16 MAP_ID = 21;
    WrittenMaps maps;
    g_pSaveManager->ClearMarks();
    maps.AddMap("levels/marked.map", MAP_ID, 4, 1);
    m_game->m_currentMapID = MAP_ID;
    enemy->actorID = 3;
    g_pSaveManager->MarkActor(MAP_ID, 3, true);
    ASSERT_TRUE(enemy->IsMarked());

    for (int32 message : {1, 2}) {
        enemy->TriggerMessageID = message;
        enemy->Trigger(nullptr);
        EXPECT_EQ(Modes(enemy)->Mode(), EAIM_WAIT_FOR_TRIGGER) << message;
        EXPECT_FALSE(ai->m_bActive) << message;
        EXPECT_TRUE(enemy->Flags & AF_HIDDEN) << message;
    }
    g_pSaveManager->ClearMarks();
    enemy->TriggerMessageID = 1;
    enemy->Trigger(nullptr);
    EXPECT_TRUE(ai->m_bActive) << "unmarked, the same message wakes it";
    m_game->m_currentMapID = 0;
}

// Sound 2000 marks a dive from another medium; diving on while under water,
// or dead, is silent.
TEST_F(EnemyAITest, DivingIntoWaterPlaysItsSoundOnce) {
    StartWithAnims({1, 1000, 1010, 1200, 2000, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"underwaterBehavior", "1"}}, true);
    auto* world = static_cast<qelWorldComponent*>(enemy->m_pWorldComponent);
    recorders::ActorSoundLog sounds;
    Modes(enemy)->SetMode(EAIM_MOVE);
    world->m_delegates.Invoke("OnWaterDive");
    EXPECT_EQ(sounds.played, std::vector<int32>{2000});
    world->m_delegates.Invoke("OnWaterDive");
    EXPECT_EQ(sounds.played, std::vector<int32>{2000}) << "already under water";
    world->m_delegates.Invoke("OnWaterExit");
    enemy->Health = 0.0f;
    world->m_delegates.Invoke("OnWaterDive");
    EXPECT_EQ(sounds.played, std::vector<int32>{2000}) << "dead";
}

TEST_F(EnemyAITest, APuppetsTouchTriggersOnceAndOtherActorsNothing) {
    StartWithAnims({1, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "2101248"}});  // touch + invisible
    enemy->m_events.Invoke("OnPostBeginLevel");
    auto* world = static_cast<qelWorldComponent*>(enemy->m_pWorldComponent);
    world->touchRadius = 40.0f;
    auto* other = new qelActor;
    enemy->m_events.InvokePointer("OnTouch", other);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_WAIT_FOR_TRIGGER);
    EXPECT_EQ(world->touchRadius, 40.0f);

    auto* puppet = new qelPuppet;
    enemy->m_events.InvokePointer("OnTouch", puppet);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_START);
    EXPECT_EQ(enemy->TriggerMessageID, 1);
    EXPECT_EQ(world->touchRadius, 0.0f);
    EXPECT_TRUE(AI(enemy)->m_bActive);

    // Without the flag the event is not bound at all.
    qelActor* plain = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "4096"}});
    plain->m_events.Invoke("OnPostBeginLevel");
    plain->m_events.InvokePointer("OnTouch", puppet);
    EXPECT_EQ(Modes(plain)->Mode(), EAIM_WAIT_FOR_TRIGGER);
}

// Visible for 10 seconds, then cloaked for RandRange(10, 20) and visible
// again for another RandRange(10, 20).
TEST_F(EnemyAITest, TheCloakCycleStartsOnlyInAnEligibleMode) {
    StartWithAnims({1, 11230});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "1048576"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_IDLE);
    AITicks(ai, 599);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);
    ai->Tick();
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_CLOAK) << "on the 600th tick";
    EXPECT_GT(ai->m_fCloakTime, 10.0f);
    EXPECT_LE(ai->m_fCloakTime, 20.0f);
    EXPECT_GT(ai->m_fCloakOffTime, 10.0f);
    EXPECT_LE(ai->m_fCloakOffTime, 20.0f);

    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    ai->MODE_Cloak();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);

    // An ineligible mode does not end the cloak; its time does. (Alert: the
    // stun reactions hold the cloak clock still.)
    Modes(enemy)->SetMode(EAIM_ALERT);
    const float cloaked = ai->m_fCloakTime;
    const float offTime = ai->m_fCloakOffTime;
    const int32 cloakedTicks = static_cast<int32>(std::floor(cloaked / TICK));
    AITicks(ai, cloakedTicks - 1);
    EXPECT_GT(ai->m_fCloakTime, 0.0f);
    EXPECT_EQ(ai->m_fCloakOffTime, offTime) << "the off time waits while cloaked";
    AITicks(ai, 3);
    EXPECT_EQ(ai->m_fCloakTime, 0.0f);
    EXPECT_LT(ai->m_fCloakOffTime, offTime);

    // Off time out but in another mode: it waits for an eligible one.
    ai->m_fCloakOffTime = 0.0f;
    ai->Tick();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_ALERT);
    Modes(enemy)->SetMode(EAIM_MOVE);
    ai->m_aiFlags |= EAIGF_STUN_LOCKED;
    ai->Tick();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE) << "none while stun-locked";
    ai->m_aiFlags &= ~EAIGF_STUN_LOCKED;
    ai->Tick();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_CLOAK);
}

TEST_F(EnemyAITest, TheTeleportVanishesAndItsTimerWaitsDuringTheChase) {
    StartWithAnims({1, 11200, 11210});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "64"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_ATTACK_WEAPON);
    ai->m_fTeleportTime = 2.0f * TICK;
    ai->Tick();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_ATTACK_WEAPON);
    ai->Tick();
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_TELEPORT_OUT);
    EXPECT_GT(ai->m_fTeleportTime, 5.0f);
    EXPECT_LE(ai->m_fTeleportTime, 10.0f);

    ai->MODE_TeleportOut();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_TELEPORT_OUT) << "waits for the vanish animation";
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    ai->MODE_TeleportOut();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_TELEPORT_CHASE);
    EXPECT_TRUE(enemy->Flags & AF_HIDDEN);
    EXPECT_GT(ai->m_fMiscTime, 2.0f);
    EXPECT_LE(ai->m_fMiscTime, 4.0f);

    ai->m_fTeleportTime = 0.0f;
    AITicks(ai, 5);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_TELEPORT_CHASE) << "no new teleport from the chase";
    EXPECT_EQ(ai->m_fTeleportTime, 0.0f);
    ai->m_fTeleportTime = 1.0f;
    AITicks(ai, 5);
    EXPECT_EQ(ai->m_fTeleportTime, 1.0f) << "paused during the chase";

    Modes(enemy)->SetMode(EAIM_TELEPORT_IN);
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    ai->MODE_TeleportIn();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);
    EXPECT_FALSE(enemy->Flags & AF_HIDDEN);
}

TEST_F(EnemyAITest, WaterEventsAndMediumChangeThinks) {
    StartWithAnims({1, 1000, 1010, 1200, 2000, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"underwaterBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    auto* world = static_cast<qelWorldComponent*>(enemy->m_pWorldComponent);
    Modes(enemy)->SetMode(EAIM_MOVE);
    world->m_delegates.Invoke("OnWaterDive");
    EXPECT_EQ(ai->m_eBehavior, EAIB_UNDERWATER);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_GROUND_TO_UNDERWATER);
    EXPECT_TRUE(Movement(enemy)->flags & MCF_UNDERWATER) << "UpdateBehavior ran before the switch";

    Modes(enemy)->SetMode(EAIM_MOVE_SLOW);
    world->m_delegates.Invoke("OnWaterExit");
    EXPECT_EQ(ai->m_eBehavior, EAIB_NORMAL);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_UNDERWATER_TO_GROUND);

    enemy->Health = 0.0f;
    world->m_delegates.Invoke("OnWaterDive");
    EXPECT_EQ(ai->m_eBehavior, EAIB_NORMAL) << "the dead do not change medium";
    enemy->Health = 50.0f;

    // Each think sets its medium at once and goes to mode 4 on a completed
    // cycle; the next tick swaps the table and movement flags.
    const struct {
        const char* name;
        int32 behavior;
        uint32 movementFlag;
    } thinks[] = {
        {"MODE_GroundToAir", EAIB_AIR, MCF_NO_GRAVITY},
        {"MODE_AirToUnderwater", EAIB_UNDERWATER, MCF_UNDERWATER},
        {"MODE_UnderwaterToGround", EAIB_NORMAL, 0},
        {"MODE_UnderwaterToAir", EAIB_AIR, MCF_NO_GRAVITY},
        {"MODE_GroundToUnderwater", EAIB_UNDERWATER, MCF_UNDERWATER},
        {"MODE_AirToGround", EAIB_NORMAL, 0},
    };
    for (const auto& t : thinks) {
        Modes(enemy)->SetMode(EAIM_GROUND_TO_AIR);
        Track(enemy)->Flags() &= ~ANF_CYCLECOMPLETED;
        ASSERT_TRUE(Modes(enemy)->m_delegates.Find(t.name)) << t.name;
        Modes(enemy)->m_delegates.Invoke(t.name);
        EXPECT_EQ(ai->m_eBehavior, t.behavior) << t.name;
        EXPECT_EQ(Modes(enemy)->Mode(), EAIM_GROUND_TO_AIR) << t.name;
        Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
        Modes(enemy)->m_delegates.Invoke(t.name);
        EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE) << t.name;
        ai->Tick();
        EXPECT_EQ(Modes(enemy)->ModeRecord(0), &EnemyAIModeTable(t.behavior)[0]) << t.name;
        EXPECT_EQ(Movement(enemy)->flags & (MCF_NO_GRAVITY | MCF_UNDERWATER), t.movementFlag) << t.name;
    }
}

// SteerFlight(a, b): the climb moves toward the height goal by
// s = dirLength x 8a/15 a tick (1.5 s while falling), drops to the goal at
// once, and stays within 10a either way (whatever the sign of a).
TEST_F(EnemyAITest, FlightSteeringClimbsTowardItsGoalWithinItsBounds) {
    StartWithAnims({1, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    const struct {
        float factor;
        float dirLength;
        float climb;
        float goal;
        float expected;
    } cases[] = {
        {2.0f, 1.5f, 0.0f, 100.0f, 1.6f},    // s = 1.5 x 16/15
        {2.0f, 1.5f, -3.0f, 100.0f, -0.6f},  // falling: 1.5 s = 2.4
        {2.0f, 1.5f, 5.0f, -30.0f, -20.0f},  // drops to -30 at once, held at -20
        {2.0f, 1.5f, 19.0f, 100.0f, 20.0f},  // 20.6 held at 20
        {-1.0f, 1.0f, 0.0f, 0.0f, -0.53333336f},  // the bounds of a negative factor
        {-1.0f, 1.0f, 0.0f, -50.0f, -10.0f},
    };
    for (const auto& c : cases) {
        ai->m_eBehavior = EAIB_AIR;
        Modes(enemy)->SetMode(EAIM_MOVE);
        enemy->vOrigin = qelVec3();
        ai->m_vLeashOrigin = qelVec3(0.0f, 0.0f, c.goal);
        ai->m_movementInfo.m_fDirLength = c.dirLength;
        Movement(enemy)->velocity = qelVec3(0.0f, 0.0f, c.climb);
        ai->SteerFlight(c.factor, 0.5f);
        EXPECT_NEAR(Movement(enemy)->velocity.z, c.expected, 1e-5f) << c.factor << " " << c.climb << " " << c.goal;
    }
    ai->m_eBehavior = EAIB_NORMAL;
    Movement(enemy)->velocity = qelVec3(0.0f, 0.0f, 3.0f);
    ai->SteerFlight(2.0f, 0.5f);
    EXPECT_EQ(Movement(enemy)->velocity.z, 3.0f) << "only in the air";
}

// The hover think steers for its leash height and attacks what it sees
// within 90 degrees of its facing, not beyond.
TEST_F(EnemyAITest, TheHoverThinkHoldsItsLeashHeightAndAttacksWithinNinetyDegrees) {
    StartWithAnims({1, 2010, 4010});
    const float deg = 0.017453292f;
    const struct {
        float angle;
        int32 expected;
    } cases[] = {{80.0f * deg, EAIM_ATTACK_COMBAT}, {-89.0f * deg, EAIM_ATTACK_COMBAT}, {100.0f * deg, EAIM_MOVE}};
    for (const auto& c : cases) {
        qelActor* enemy =
            MakeEnemy({{"airBehavior", "7"}, {"combatAnimFlags", "32"}, {"attackCombatRadius", "48"}}, true);
        qelEnemyAIComponent* ai = AI(enemy);
        ai->m_eBehavior = EAIB_AIR;
        ai->m_eAction = EAIA_HOVER;
        enemy->yaw = 0.0f;
        auto* target = new qelActor;
        target->vOrigin = enemy->vOrigin + qelVec3(std::sin(c.angle) * 10.0f, std::cos(c.angle) * 10.0f, 0.0f);
        enemy->target = target;
        ai->m_pPathTarget = target;
        ai->m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET;
        Modes(enemy)->SetMode(EAIM_MOVE);
        ai->ThinkHover();
        EXPECT_EQ(Modes(enemy)->Mode(), c.expected) << c.angle / deg << " degrees";
    }

    // The leash 50 above it: both records' height deltas are the rise, and
    // it climbs toward it.
    qelActor* enemy = MakeEnemy({{"airBehavior", "7"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    ai->m_eBehavior = EAIB_AIR;
    ai->m_eAction = EAIA_HOVER;
    ai->m_vLeashOrigin = enemy->vOrigin + qelVec3(0.0f, 0.0f, 50.0f);
    // Kept targets, so that no failed search moves the leash to where it is.
    auto* behind = new qelActor;
    behind->vOrigin = enemy->vOrigin + qelVec3(0.0f, -500.0f, 0.0f);
    enemy->target = behind;
    ai->m_pPathTarget = behind;
    ai->m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET;
    Movement(enemy)->velocity = qelVec3(0.0f, 60.0f, 0.0f);
    Modes(enemy)->SetMode(EAIM_MOVE);
    ai->ThinkHover();
    EXPECT_EQ(ai->m_targetInfo.cPath.m_vDeltaTargetPos.z, 50.0f);
    EXPECT_EQ(ai->m_targetInfo.cSight.m_vDeltaTargetPos.z, 50.0f);
    EXPECT_GT(Movement(enemy)->velocity.z, 0.0f);
}

// With nothing to chase the insect's path target is its own point: its
// climb moves toward 0 by at most 2 x the direction length, within 8 either
// way, and its roll levels by at most 0.011635529 a tick.
TEST_F(EnemyAITest, TheInsectTakesToTheAirAndRollsAndClimbsByLimits) {
    StartWithAnims({1, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "6"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    ASSERT_EQ(ai->m_eAction, EAIA_INSECT);
    Modes(enemy)->SetMode(EAIM_IDLE);
    enemy->roll = 0.1f;
    Movement(enemy)->velocity = qelVec3(0.0f, 0.0f, 12.0f);
    ai->MODE_Movement();
    EXPECT_EQ(ai->m_eBehavior, EAIB_AIR);
    EXPECT_FLOAT_EQ(Movement(enemy)->velocity.z, 8.0f) << "12 - 2 x 1, held at 8";
    EXPECT_NEAR(enemy->roll, 0.1f - 0.011635529f, 1e-6f);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_MOVE);
}

// A patrol without a path runs the Attack think as an attacker, with the
// misc timer at 2, every tick.
TEST_F(EnemyAITest, APatrolWithoutAPathThinksAsAnAttacker) {
    StartWithAnims({1, 2000, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "0"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    for (int32 tick = 0; tick < 2; tick++) {
        ai->Tick();
        ASSERT_EQ(ai->m_eAction, EAIA_PATROL) << "the tick puts the patrol back";
        Modes(enemy)->SetMode(EAIM_MOVE);
        ai->m_fMiscTime = 0.5f;
        ai->MODE_Movement();
        EXPECT_EQ(ai->m_eAction, EAIA_ATTACK);
        EXPECT_EQ(ai->m_fMiscTime, 2.0f);
    }
    EXPECT_EQ(ai->m_pathFinder.m_pathState.state, PATHSTATE_NONE) << "never reached the path step";
}

// Without a target the alert think hands over to the movement think only
// once the alert animation has played a second; a pathless patrol's think
// shows it by setting the misc timer to 2.
TEST_F(EnemyAITest, TheAlertThinkMovesOnAfterASecondOfItsAnimation) {
    StartWithAnims({1, 201});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "0"}, {"alertAnimFlags", "2"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_ALERT);
    ai->m_eAction = EAIA_PATROL;
    ai->m_fMiscTime = 0.5f;
    for (int32 i = 0; i < 58; i++) Track(enemy)->Tick();
    ASSERT_LT(Track(enemy)->PlayTime(), 1.0f);
    ai->MODE_AlertThink();
    EXPECT_EQ(ai->m_fMiscTime, 0.5f) << "still looking";
    for (int32 i = 0; i < 4; i++) Track(enemy)->Tick();
    ASSERT_GE(Track(enemy)->PlayTime(), 1.0f);
    ai->MODE_AlertThink();
    EXPECT_EQ(ai->m_fMiscTime, 2.0f);
}

}  // namespace enemyAIAlertTest
