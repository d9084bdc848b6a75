// The player's puppet on the tile level, driven by its player's command
// through its own tick: set-up, walking, jumping, landing, crouching, free
// flight, teleports and the animation modes its handlers choose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/dict.h"
#include "system/sound.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "support/hudStandIn.h"
#include "game/levelData/regionFlags.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "support/actorSoundLog.h"
#include "support/idleCinemaPlayer.h"
#include "support/scopedCvar.h"
#include "world/puppetTestSupport.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

// Defined elsewhere. StrafingRollsTheView sets it to 0 and expects a strafing puppet to gain side
// speed but no roll.
extern qelCvar g_straferoll;

namespace puppetMovementTest {

// Degrees to radians. Spring velocities are in radians while the tremor limits below are written
// in degrees, so half a degree becomes about 0.0087.
constexpr float DEG = 3.14159265358979f / 180.0f;

// Takes the place of the global cinema player for as long as the object lives and reports itself
// as playing. A test declares it as a local, so the scope decides how long the puppet sees a
// running cinema.
class PlayingCinema : public IdleCinemaPlayer {
public:
    // std::exchange puts this object into the global and hands back the pointer that was there, so
    // the old player is remembered before the body marks this one as playing.
    PlayingCinema() : m_pSaved(std::exchange(g_pCinemaPlayer, this)) { SetPlaying(true); }
    // Puts the previous player back. Without this the global would point at a dead local once the
    // test returns.
    ~PlayingCinema() override { g_pCinemaPlayer = m_pSaved; }

private:
    // Borrowed, not owned: the destructor hands it back to the global and does not delete it.
    qelCinemaPlayer* m_pSaved;
};

// The puppet's own named events, in firing order.
class CrouchLog : public qelBindable {
public:
    // Binds the private handler under the event's name, so invoking OnCrouch on the given table
    // raises the count by one. The tests pass the puppet's m_events.
    void Listen(qelDelegateMap& table) { table.Add(qelMakeDelegate("OnCrouch", this, &CrouchLog::OnCrouch)); }
    int32 crouches = 0;

private:
    void OnCrouch() { crouches++; }
};

// ---------------------------------------------------------------------------
// Set-up and postures

TEST_F(PuppetTest, PosturesReadTheirKeysWithDefaults) {
    playerMoveDef_t standard;
    // An empty dictionary holds no key, so each value compared below comes from the parser's
    // defaults.
    standard.Parse(qelDict());
    // The order is that of the fields in the struct, because the loop reads them through one
    // pointer that starts at frontspeed. A float inserted or moved among these fourteen shifts the
    // values after it, and this list has to follow.
    const float expected[] = {1.5f, 1.5f, 1.5f, 14.0f, 44.0f, -90.0f, 90.0f, 1.0f, 1, 1, 1, 1, 1, 1};
    const float* read = &standard.frontspeed;
    for (int32 i = 0; i < 14; i++) EXPECT_EQ(read[i], expected[i]) << i;
    EXPECT_FALSE(standard.bAllowThrust);
    EXPECT_TRUE(standard.bAllowCrouch && standard.bAllowJump && standard.bAllowClimb);

    // A value that is no finite number reads as its default.
    qelDict broken;
    // "nan" parses to no number and "1e999" overflows to infinity. Both have to end up at the
    // defaults from the list above, 1.5 and 44.
    broken.Set("frontspeed", "nan");
    broken.Set("viewHeight", "1e999");
    // A good key beside the two bad ones: it must still be read, so one broken value does not
    // throw the whole definition back to its defaults.
    broken.Set("bAllowJump", "0");
    playerMoveDef_t repaired;
    repaired.Parse(broken);
    EXPECT_EQ(repaired.frontspeed, 1.5f);
    EXPECT_EQ(repaired.viewHeight, 44.0f);
    EXPECT_FALSE(repaired.bAllowJump);
}

TEST_F(PuppetTest, SpeedScaleDoublesTheFourSpeedsOnly) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    // The scale takes effect when a posture is set, so it is assigned first and the result is read
    // from activeDef. The three move speeds go from 1.5 to 3 and the bob rate from 14 to 28, while
    // acceleration, view height and turn factor stay as they were.
    puppet->speedScale = 2.0f;
    puppet->SetStandingPosture();
    EXPECT_EQ(puppet->activeDef.frontspeed, 3.0f);
    EXPECT_EQ(puppet->activeDef.backspeed, 3.0f);
    EXPECT_EQ(puppet->activeDef.sidespeed, 3.0f);
    EXPECT_EQ(puppet->activeDef.bobspeed, 28.0f);
    EXPECT_EQ(puppet->activeDef.frontaccel, 1.0f);
    EXPECT_FLOAT_EQ(puppet->activeDef.viewHeight, 51.2f);
    EXPECT_EQ(puppet->activeDef.turnFactor, 1.0f);
    // A posture that was not parsed differs from one parsed from an empty dictionary: its speed is
    // 0, not the default 1.5, and its permissions are off.
    EXPECT_EQ(puppet->swimmingDef.frontspeed, 0.0f) << "no definition names a posture: all zero";
    EXPECT_FALSE(puppet->swimmingDef.bAllowJump);
}

// A shared event calls its delegates in the order they were added: the
// puppet switches its state before the body reacts to the water.
TEST_F(PuppetTest, ThePuppetHearsTheWaterBeforeItsBody) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    // Find returns the head of a linked chain, and next leads to the delegate added after it. The
    // test walks the links instead of firing the event, so it sees the order itself and not just
    // its effects.
    const qelDelegateCallbackBase* chain = WorldOf(*puppet)->m_delegates.Find("OnWaterEnter");
    ASSERT_NE(chain, nullptr);
    // The callback type is a template over the class of the bound object, so the cast yields null
    // when the delegate belongs to another class. The object pointer is compared as well, since
    // the type alone would also fit another puppet.
    const auto* first = dynamic_cast<const qelDelegateCallback<qelPuppet>*>(chain);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_pObject, puppet);
    ASSERT_TRUE(chain->next.IsValid());
    const auto* second = dynamic_cast<const qelDelegateCallback<qelMovementComponent>*>(chain->next.Get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_pObject, &Body(*puppet));
    EXPECT_EQ(puppet->Mode(), 0);
    // A held jump closes an eighth of the gap to this speed each tick and is cut off at
    // jumpMinSpeed, as AHeldJumpRisesToItsCapOnTheFifthTick steps through.
    EXPECT_EQ(puppet->jumpMaxSpeed, 20.48f);
    EXPECT_EQ(puppet->jumpMinSpeed, 8.7552f);
}

TEST_F(PuppetTest, ARestoredPuppetKeepsItsMode) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    puppet->SetMode(5);
    // Marks the puppet as restored by hand, without a save. With the flag set, SetupModeStates
    // must leave the mode at 5; once it is cleared, the same call starts over at mode 0.
    puppet->Flags |= AF_DESERIALIZED;
    puppet->SetupModeStates();
    EXPECT_EQ(puppet->Mode(), 5);
    puppet->Flags &= ~AF_DESERIALIZED;
    puppet->SetupModeStates();
    EXPECT_EQ(puppet->Mode(), 0) << "a fresh set-up starts idle";
}

// ---------------------------------------------------------------------------
// The tick

TEST_F(PuppetTest, APlayingCinemaLeavesOnlyTheActorsTick) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    const qelVec3 start = puppet->vOrigin;
    // A velocity left in a spring would shrink on the first step of the view effects, so finding
    // exactly 0.5 after three ticks proves that they did not run.
    puppet->viewSprings[3].velocity = 0.5f;
    PlayingCinema cinema;
    // At yaw 0 forward is +y, which is why comparing y alone is enough to show that the held key
    // moved nothing.
    Run(*puppet, BC_FORWARD, 3);
    EXPECT_EQ(puppet->vOrigin.y, start.y);
    EXPECT_EQ(puppet->forwardSpeed, 0.0f);
    EXPECT_EQ(puppet->viewSprings[3].velocity, 0.5f) << "the view effects stand still";
    EXPECT_EQ(puppet->gameTicks, 3) << "the actor's own tick still runs";
}

TEST_F(PuppetTest, GameOverClearsTheCommand) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    m_game->m_gameOver = true;
    // A button and a turn are both set, so the test shows the whole command being cleared and not
    // just its buttons. Tick is called directly so that it meets exactly this command.
    m_player.m_cmd.buttons = BC_FORWARD;
    m_player.m_cmd.yawDelta = 0.5f;
    puppet->Tick();
    EXPECT_EQ(m_player.m_cmd.buttons, 0);
    EXPECT_EQ(m_player.m_cmd.yawDelta, 0.0f);
    // The turn of 0.5 was dropped before it could be applied, so the clearing comes ahead of the
    // turning within the tick.
    EXPECT_EQ(puppet->yaw, 0.0f);
}

TEST_F(PuppetTest, FlightMovesSixteenATickAndNoClipPassesWalls) {
    // Fifty units over the floor, facing +x. The state still reads PS_GROUND after the first move,
    // so flight carries the body without switching it to PS_AIR.
    qelPuppet* puppet = Spawn(T_FLOOR, 50.0f, qelMath::HALF_PI);
    m_game->m_cheatFlags = PUPPET_CHEAT_FLY;
    const float x = puppet->vOrigin.x;
    Run(*puppet, BC_FORWARD);
    EXPECT_NEAR(puppet->vOrigin.x, x + 16.0f, 1e-3f);
    EXPECT_EQ(puppet->state, PS_GROUND);

    // The tile ends at x + 200; beyond it lies nothing to stand in.
    Run(*puppet, BC_FORWARD, 10);
    EXPECT_LE(puppet->vOrigin.x, TileX(T_FLOOR) + TILE_SIZE) << "flight collides";
    // The fly cheat is withdrawn in the next line, so the following ten moves of 16 come from the
    // no-clip flag alone. They add up to the full 160, with nothing lost to the edge that stopped
    // the flight.
    puppet->PlayerFlags = PF_NOCLIP;
    m_game->m_cheatFlags = 0;
    const float before = puppet->vOrigin.x;
    Run(*puppet, BC_FORWARD, 10);
    EXPECT_NEAR(puppet->vOrigin.x, before + 160.0f, 1e-2f) << "no-clip passes through";
}

TEST_F(PuppetTest, TheSlowMotionCheatFollowsTheSpeed) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    m_game->m_cheatFlags = PUPPET_CHEAT_SLOWMOTION;
    // The speed is 5, the length of (3, 4, 0), and the expected target for it is 0.5.
    Body(*puppet).velocity = qelVec3(3.0f, 4.0f, 0.0f);
    puppet->state = PS_NONE;
    puppet->Tick();
    EXPECT_FLOAT_EQ(m_game->m_gameSpeedTarget, 0.5f);
    // The velocity is written again because the tick before may have changed it. Both ticks then
    // start at speed 5, and the attack button, which asks for full speed, is the only difference.
    Body(*puppet).velocity = qelVec3(3.0f, 4.0f, 0.0f);
    Run(*puppet, BC_ATTACK);
    EXPECT_FLOAT_EQ(m_game->m_gameSpeedTarget, 1.0f);
}

// The ground shakes the view on the odd ticks only; between kicks the
// springs just relax (a third of the velocity a tick).
TEST_F(PuppetTest, ATremorKicksThePitchAndRollSpringsOnOddTicks) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    // The flag sits on the region set, not on the region, so it applies wherever a region shares
    // that set.
    Region(Lower(T_FLOOR))->m_pRegionSet->flags1 |= RSF_TREMOR;
    constexpr float RELAX = 2.0f / 3.0f;
    float widest[2] = {0.0f, 0.0f};
    float lowest[2] = {0.0f, 0.0f};
    for (int32 tick = 0; tick < 200; tick++) {
        // The parity is read before the tick runs, because gameTicks advances during it.
        const bool odd = (puppet->gameTicks & 1) != 0;
        const float before[2] = {puppet->viewSprings[5].velocity, puppet->viewSprings[6].velocity};
        Run(*puppet, 0);
        for (int32 s = 0; s < 2; s++) {
            const float velocity = puppet->viewSprings[5 + s].velocity;
            if (!odd) {
                EXPECT_FLOAT_EQ(velocity, before[s] * RELAX) << "tick " << tick;
                continue;
            }
            // The springs step after the kick within the same tick, so a third is already gone;
            // dividing by 2/3 gives back the kick. The old velocity is not subtracted, which means
            // a kick is taken to replace the velocity, not to add to it.
            const float kick = velocity / RELAX;
            // Index 0 is spring 5 with a limit of half a degree, and index 1 is spring 6 with a
            // quarter.
            const float limit = (s == 0 ? 0.5f : 0.25f) * DEG;
            EXPECT_LE(std::fabs(kick), limit * 1.0001f) << "tick " << tick;
            widest[s] = std::max(widest[s], kick);
            lowest[s] = std::min(lowest[s], kick);
        }
    }
    // Two hundred ticks hold a hundred kicks. Reaching four fifths of the limit on both sides
    // shows that the kicks spread over the range and change sign; a constant or one-sided kick
    // would pass the limit check alone.
    EXPECT_GT(widest[0], 0.4f * DEG);
    EXPECT_LT(lowest[0], -0.4f * DEG);
    EXPECT_GT(widest[1], 0.2f * DEG);
    EXPECT_LT(lowest[1], -0.2f * DEG);
}

// The sound layer's reverb follows the local player's region only.
TEST_F(PuppetTest, TheCaveReverbIsForALocalPuppetInACave) {
    // Stands in for the sound system while it lives and keeps the pointers passed to SetReverb in
    // call order. A null entry is a call too: it is how a plain region asks for no reverb.
    class ReverbLog : public qelSound {
    public:
        ReverbLog() : m_pSaved(std::exchange(g_pSound, this)) {}
        ~ReverbLog() override { g_pSound = m_pSaved; }
        void SetReverb(const qelReverbParams* reverb) override { set.push_back(reverb); }
        std::vector<const qelReverbParams*> set;

    private:
        qelSound* m_pSaved;
    } reverbs;
    // A reference to the set under both puppets, so changing flags2 here alters the ground they
    // stand on without moving them.
    qelRegionSet& floor = *Region(Lower(T_FLOOR))->m_pRegionSet;
    qelPuppet* stranger = Spawn(T_FLOOR);
    floor.flags2 |= RSF2_CAVE;
    stranger->Tick();
    EXPECT_TRUE(reverbs.set.empty()) << "not a local player's puppet";

    qelPuppet* puppet = Spawn(T_FLOOR);
    // Being attached is not enough: player 0 also has to be named as the local player before the
    // puppet's region counts for the reverb.
    m_game->m_players[0].AttachPuppet(puppet, 0);
    m_game->SetLocalPlayer(0, 0);
    const struct {
        uint32 flags2;
        bool cave;
    } cases[] = {{RSF2_CAVE, true}, {RSF2_CAVERN, true}, {0, false}, {RSF2_RIVEROFSOULS, false}};
    for (const auto& c : cases) {
        floor.flags2 = c.flags2;
        // Emptied for each case so that the size check counts this tick alone: one call per tick,
        // with parameters or with null. The last row shows that a flag other than the two cave
        // flags does not bring the reverb.
        reverbs.set.clear();
        puppet->Tick();
        ASSERT_EQ(reverbs.set.size(), 1u) << c.flags2;
        if (!c.cave) {
            EXPECT_EQ(reverbs.set[0], nullptr) << c.flags2;
            continue;
        }
        ASSERT_NE(reverbs.set[0], nullptr) << c.flags2;
        // The log kept the pointer and not a copy, so these reads happen after the tick has
        // returned and rely on the parameters still being there.
        EXPECT_EQ(reverbs.set[0]->decayTime, 2.25f);
        EXPECT_EQ(reverbs.set[0]->gain, 0.25f);
    }
    // Player 0 belongs to the game and not to this test, so the link made above is undone by hand.
    m_game->m_players[0].m_puppet.Release();
}

// ---------------------------------------------------------------------------
// Ground and air

TEST_F(PuppetTest, AHeldJumpRisesToItsCapOnTheFifthTick) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    // Each tick adds an eighth of what is left to 20.48. From 0 that is 2.56, then (20.48 - 2.56)
    // / 8 = 2.24 makes 4.8, then 6.76 and 8.475. The fifth step would give about 9.98 and is cut
    // to the cap of 8.7552, which also ends PF_JUMPING.
    const float rise[] = {2.56f, 4.8f, 6.76f, 8.475f, 8.7552f};
    for (float expected : rise) {
        Run(*puppet, BC_JUMP);
        EXPECT_FLOAT_EQ(puppet->jumpSpeed, expected);
        EXPECT_EQ(puppet->state, PS_AIR);
    }
    EXPECT_FALSE(puppet->PlayerFlags & PF_JUMPING);

    // Held through the landing it does not jump again until released.
    int32 ticks = 0;
    while (puppet->state != PS_GROUND && ticks++ < 200) Run(*puppet, BC_JUMP);
    // Tells a landing from a loop that merely ran into its limit of 200 ticks.
    ASSERT_EQ(puppet->state, PS_GROUND);
    Run(*puppet, BC_JUMP, 5);
    EXPECT_EQ(puppet->state, PS_GROUND);
    // One tick without the button is the release; the press after it counts as a new jump.
    Run(*puppet, 0);
    Run(*puppet, BC_JUMP);
    EXPECT_EQ(puppet->state, PS_AIR);
}

TEST_F(PuppetTest, AJumpOffALedgeWhileTheFallIsSlow) {
    const struct {
        const char* name;
        float vz;
        uint32 bodyFlags;
        bool jumps;
    } cases[] = {
        {"falling slowly", -12.0f, 0, true},
        {"falling fast", -13.0f, 0, false},
        {"falling fast, still allowed to slide", -13.0f, MCF_ALLOW_SLIDING, true},
    };
    for (const auto& c : cases) {
        qelPuppet* puppet = Spawn(T_FLOOR, 100.0f);
        Body(*puppet).velocity.z = c.vz;
        // Assigned, not added, so the body carries just the flag of its case. The fall speed limit
        // lies between 12 and 13, and the last row shows MCF_ALLOW_SLIDING overriding it.
        Body(*puppet).flags = c.bodyFlags;
        m_player.m_cmd.buttons = BC_JUMP;
        // Called directly and not through a tick, so gravity cannot change the fall speed before
        // the decision is made.
        EXPECT_EQ(puppet->TryJump(m_player.m_cmd), c.jumps) << c.name;
    }
}

TEST_F(PuppetTest, ForwardAndBackCancelAndALoweredLimitIsReachedAtOnce) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    Run(*puppet, BC_FORWARD | BC_BACKWARD, 3);
    // Both directions build up their speeds although the body stands still: the cancelling happens
    // when the two are combined, not in the key handling.
    EXPECT_GT(puppet->forwardSpeed, 0.0f);
    EXPECT_EQ(puppet->forwardSpeed, puppet->backwardSpeed);
    EXPECT_NEAR(Body(*puppet).velocity.y, 0.0f, 1e-6f);

    Run(*puppet, BC_FORWARD, 3);
    EXPECT_EQ(puppet->forwardSpeed, 1.5f);
    // Crawling halves the limit from 1.5 to 0.75, and the speed has to be there after a single
    // tick instead of easing down. The crouch button stays held in the next ticks so that the
    // puppet does not stand up again.
    puppet->PlayerFlags |= PF_CRAWLING;
    Run(*puppet, BC_FORWARD | BC_CROUCH);
    EXPECT_EQ(puppet->forwardSpeed, 0.75f);
    // A second halving on top of the crawl: 0.75 * 0.5 = 0.375, again within one tick.
    Region(Lower(T_FLOOR))->m_pRegionSet->cameraMoveScalar = 0.5f;
    Run(*puppet, BC_FORWARD | BC_CROUCH);
    EXPECT_EQ(puppet->forwardSpeed, 0.375f) << "the region set scales the limits";
}

TEST_F(PuppetTest, StrafingRollsTheView) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    Run(*puppet, BC_STRAFERIGHT);
    EXPECT_FLOAT_EQ(puppet->strafeRoll, 0.004175f);
    ScopedCvar off(g_straferoll, "0");
    // A new puppet, so no roll from the first half of the test is left to fade.
    qelPuppet* level = Spawn(T_FLOOR);
    Run(*level, BC_STRAFERIGHT);
    EXPECT_EQ(level->strafeRoll, 0.0f);
    // Shows that the strafe itself took place, so the zero roll comes from the setting and not
    // from an ignored key.
    EXPECT_GT(level->rightSpeed, 0.0f);
}

// Walking bobs the head; a posture whose speeds or bob rate are not positive
// has no bob to step, and the values only fade.
TEST_F(PuppetTest, TheHeadBobNeedsPositiveRates) {
    const struct {
        const char* key;
        const char* value;
        bool bobs;
    } cases[] = {{"bobspeed", "14", true}, {"bobspeed", "0", false}, {"bobspeed", "-2", false},
                 {"frontspeed", "0", false}};
    for (const auto& c : cases) {
        qelPuppet* puppet = Spawn(T_FLOOR);
        // The dictionary belongs to the fixture and is shared by the cases, so the loop's last
        // line puts the good value back; otherwise the zero bob rate would still be there when
        // frontspeed is tried.
        m_standing.Set(c.key, c.value);
        puppet->standingDef.Parse(m_standing);
        puppet->SetStandingPosture();
        // The world component finds the ground in its own tick. The puppet has to be known to
        // stand on it before walking can bob the head.
        WorldOf(*puppet)->Tick();
        ASSERT_TRUE(WorldOf(*puppet)->OnGround());
        // Walking at 1.5 a tick along the yaw.
        for (int32 tick = 0; tick < 8; tick++) {
            // UpdateViewEffects runs here without the rest of the tick, so the walking speed is
            // written by hand before each call.
            Body(*puppet).velocity = qelVec3(0.0f, 1.5f, 0.0f);
            puppet->UpdateViewEffects();
        }
        // A zero rate must not turn into an infinity or a NaN, which would then stay in the view
        // from tick to tick.
        EXPECT_TRUE(std::isfinite(puppet->bobPitch) && std::isfinite(puppet->bobRoll)) << c.key << " " << c.value;
        EXPECT_EQ(puppet->bobWeight > 0.0f, c.bobs) << c.key << " " << c.value;
        // The std::string makes this a comparison of the text; two character pointers would be
        // compared by address.
        m_standing.Set(c.key, c.key == std::string("bobspeed") ? "14" : "1.5");
    }
}

TEST_F(PuppetTest, WalkingDownhillFollowsTheSlope) {
    // The slope rises along +x; walking toward -x goes downhill.
    qelPuppet* puppet = Spawn(T_SLOPE, 75.0f, -qelMath::HALF_PI);
    // Sets the body on the slope's plane at its own x, since the spawn height of 75 is not taken
    // from the plane.
    puppet->vOrigin.z = Region(Lower(T_SLOPE))->GetFloorHeight(puppet->vOrigin);
    WorldOf(*puppet)->Tick();
    ASSERT_TRUE(WorldOf(*puppet)->OnGround());
    const qelVec3 normal = Region(Lower(T_SLOPE))->m_floorPlane.Normal();
    Body(*puppet).velocity = qelVec3(-1.0f, 0.0f, 0.0f);
    puppet->GroundTick(m_player.m_cmd);
    // Turned onto the slope: along its plane and downhill, (-n.z, 0, n.x) for
    // a slope that rises along x.
    const qelVec3& v = Body(*puppet).velocity;
    // The direction is compared, not the speed, so the velocity is divided by its length; the
    // assertion after this keeps the division away from zero. The expected vector is at right
    // angles to the normal: -n.x * n.z + n.z * n.x = 0.
    const float length = std::sqrt(v.UnitSq());
    ASSERT_GT(length, 0.5f);
    EXPECT_NEAR(v.x / length, -normal.z, 1e-5f);
    EXPECT_NEAR(v.y / length, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z / length, normal.x, 1e-5f);
}

TEST_F(PuppetTest, LandingsKickTheViewAndCrouch) {
    // The depth is negative for a fall. At -14 the view spring gets 3 degrees and the weapon 4
    // degrees in radians, and the puppet crouches; at -10 it only crouches; at -3 nothing happens.
    const struct {
        float depth;
        float springKick;
        float swayKick;
        int32 crouches;
    } cases[] = {{-14.0f, 0.05235988f, 0.06981317f, 1}, {-10.0f, 0.0f, 0.0f, 1}, {-3.0f, 0.0f, 0.0f, 0}};
    for (const auto& c : cases) {
        qelPuppet* puppet = Spawn(T_FLOOR);
        auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        m_player.SetWeaponActor(weapon);
        CrouchLog log;
        log.Listen(puppet->m_events);
        puppet->state = PS_AIR;
        // The landing is called directly, so the kicks are read before a spring step can shrink
        // them and can be compared exactly.
        puppet->OnLandedGround(c.depth);
        EXPECT_EQ(puppet->state, PS_GROUND) << c.depth;
        EXPECT_EQ(puppet->viewSprings[0].velocity, c.springKick) << c.depth;
        EXPECT_EQ(weapon->swaySpring2.velocity, c.swayKick) << c.depth;
        EXPECT_EQ(log.crouches, c.crouches) << c.depth;
        // Takes the weapon back from the fixture's player, so each case starts with a player that
        // holds none.
        m_player.SetWeaponActor(nullptr);
    }
}

TEST_F(PuppetTest, CrawlRegionsHoldTheCrouch) {
    qelPuppet* entering = Spawn(T_CRAWL_ENTRANCE);
    CrouchLog log;
    log.Listen(entering->m_events);
    // No button is held, so the three crouches come from the region alone.
    Run(*entering, 0, 3);
    EXPECT_EQ(log.crouches, 3) << "an entrance crouches on every tick";
    EXPECT_TRUE(entering->PlayerFlags & PF_CRAWLING);
    // Half of the standing view height of 51.2.
    EXPECT_FLOAT_EQ(entering->activeDef.viewHeight, 25.6f);

    qelPuppet* crawling = Spawn(T_CRAWL);
    Run(*crawling, BC_CROUCH);
    ASSERT_TRUE(crawling->PlayerFlags & PF_CRAWLING);
    Run(*crawling, 0, 2);
    EXPECT_TRUE(crawling->PlayerFlags & PF_CRAWLING) << "a crawl region keeps the crouch";

    qelPuppet* standing = Spawn(T_FLOOR);
    Run(*standing, BC_CROUCH);
    // The body's height halves along with the view, and the next tick without the button brings
    // back the base height. Nothing on this tile holds the puppet down as the crawl regions do.
    EXPECT_FLOAT_EQ(WorldOf(*standing)->height, WorldOf(*standing)->baseHeight * 0.5f);
    Run(*standing, 0);
    EXPECT_FALSE(standing->PlayerFlags & PF_CRAWLING);
    EXPECT_FLOAT_EQ(WorldOf(*standing)->height, WorldOf(*standing)->baseHeight);
}

// ---------------------------------------------------------------------------
// Teleport and resets

TEST_F(PuppetTest, ATeleportOutsideTheTriangleLandsOnItsCentroid) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    const qelVec3 outside(TileX(T_UPPER) + 50.0f, 150.0f, 0.0f);  // in the upper triangle
    // The point and the region disagree on purpose. The region wins: the puppet goes to the middle
    // of the named triangle instead of standing outside it.
    puppet->Teleport(outside, 4.0f, Lower(T_FLOOR), false);
    const qelVec3 centroid = Region(Lower(T_FLOOR))->Centroid();
    EXPECT_EQ(puppet->vOrigin.x, centroid.x);
    EXPECT_EQ(puppet->vOrigin.y, centroid.y);
    // A yaw of 4 lies past pi and is wrapped by a full turn to about -2.28.
    EXPECT_FLOAT_EQ(puppet->yaw, 4.0f - 2.0f * qelMath::PI);
}

// The flash (a fade for the local player, sound 31000 and the teleport
// particle where the puppet lands) only when asked, and not while the
// puppet waits to respawn.
TEST_F(PuppetTest, ATeleportFlashesOnlyWhenAsked) {
    // Records each fade as one row of integers: the player's id, the four colour bytes, then fade
    // in, hold and fade out. The expected row further down uses the same order.
    class FadeLog : public HudStandIn {
    public:
        FadeLog() : m_pSaved(std::exchange(g_pHud, this)) {}
        ~FadeLog() override { g_pHud = m_pSaved; }
        void Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) override {
            fades.push_back({player->m_id, color.r, color.g, color.b, color.a, fadeIn, hold, fadeOut});
        }
        std::vector<std::vector<int32>> fades;

    private:
        qelHud* m_pSaved;
    } hud;
    recorders::ActorSoundLog sounds;
    // The test writes its own effect file with a probability of 100 and three instances, so the
    // number of particles is known in advance.
    m_baseDir.Write("particles/generic_teleport.particle",
                    "fx [1] = {\n typeID = 6\n {\n probability = 100\n instances = 3\n frames = 12\n }\n}\n");
    const auto liveParticles = [] {
        std::vector<qelParticle*> live;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) live.push_back(p);
        return live;
    };
    qelPuppet* puppet = Spawn(T_FLOOR);
    m_game->m_players[0].AttachPuppet(puppet, 0);
    m_game->SetLocalPlayer(0, 0);
    const qelVec3 target = InLower(T_SLOPE, 0.0f);

    // First a teleport that does not ask for the flash, then one that asks while the puppet waits
    // to respawn. Neither may leave a fade, a sound or a particle.
    puppet->Teleport(target, 0.0f, Lower(T_SLOPE), false);
    puppet->PlayerFlags = PF_RESPAWNWAIT;
    puppet->Teleport(target, 0.0f, Lower(T_SLOPE), true);
    EXPECT_TRUE(hud.fades.empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(liveParticles().empty());

    puppet->PlayerFlags = 0;
    puppet->Teleport(target, 0.0f, Lower(T_SLOPE), true);
    const std::vector<int32> fade = {0, 0x60, 0xff, 0xff, 0xff, 0, 0, 4};
    ASSERT_EQ(hud.fades.size(), 1u);
    EXPECT_EQ(hud.fades[0], fade);
    EXPECT_EQ(sounds.played, std::vector<int32>{31000});
    const std::vector<qelParticle*> live = liveParticles();
    ASSERT_EQ(live.size(), 3u) << "the file's three instances";
    EXPECT_EQ(live[0]->m_pRegion, Region(Lower(T_SLOPE)));

    // Someone else's puppet hears and shows the flash but takes no fade.
    m_game->m_players[0].m_puppet.Release();
    puppet->Teleport(target, 0.0f, Lower(T_SLOPE), true);
    EXPECT_EQ(hud.fades.size(), 1u);
    EXPECT_EQ(sounds.played.size(), 2u);
    // The particle manager is global, so the live particles are removed here and do not turn up in
    // a later test's list.
    qelGame::cParticleManager->RemoveAll();
}

TEST_F(PuppetTest, ResetMovementKeepsTheFirstTwoSprings) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    // Each spring gets a velocity, so the ones that the reset clears stand out from the two it
    // keeps.
    for (qelViewSpring& spring : puppet->viewSprings) spring.velocity = 1.0f;
    puppet->state = PS_AIR;
    puppet->jumpSpeed = 3.0f;
    puppet->ResetMovement();
    EXPECT_EQ(puppet->viewSprings[0].velocity, 1.0f);
    EXPECT_EQ(puppet->viewSprings[1].velocity, 1.0f);
    for (int32 i = 2; i < qelPuppet::NUM_VIEW_SPRINGS; i++) EXPECT_EQ(puppet->viewSprings[i].velocity, 0.0f) << i;
    EXPECT_EQ(puppet->viewSprings[2].damping, 0.2f) << "the parameters stay";
    EXPECT_EQ(puppet->jumpSpeed, 3.0f);
    // Compared for equality, so the reset has to leave exactly these two flags and no others.
    EXPECT_EQ(puppet->Flags, AF_ALLOWTRACKING | AF_CASTSHADOW);
}

// ---------------------------------------------------------------------------
// Animation modes

TEST_F(PuppetTest, TheModeHandlersFollowTheVelocity) {
    // The threshold is on the squared horizontal speed: 1 + 1 = 2 moves, while 0.9801 + 1 = 1.9801
    // still counts as standing. At yaw 0, +y is forward and +x is right.
    const struct {
        const char* name;
        qelVec3 velocity;
        uint32 flags;
        int32 mode;
    } cases[] = {
        {"|v|^2 of 2 moves", {1.0f, 1.0f, 0.0f}, 0, 1},
        {"1.9801 stands", {0.99f, 1.0f, 0.0f}, 0, 0},
        {"backward", {0.0f, -3.0f, 0.0f}, 0, 2},
        {"equal forward and side pick forward", {2.0f, 2.0f, 0.0f}, 0, 1},
        {"strafe right", {3.0f, 0.0f, 0.0f}, 0, 4},
        {"strafe left", {-3.0f, 0.0f, 0.0f}, 0, 3},
        {"crawling still", {0.0f, 0.0f, 0.0f}, PF_CRAWLING, 7},
    };
    for (const auto& c : cases) {
        qelPuppet* puppet = Spawn(T_FLOOR);
        Body(*puppet).velocity = c.velocity;
        puppet->PlayerFlags = c.flags;
        puppet->MODE_MovementTick();
        // The crouch handler has the last word in the crawling row: the movement handler alone
        // would see a speed of 0.
        if (c.flags & PF_CRAWLING) puppet->MODE_GroundCrouchTick();
        EXPECT_EQ(puppet->Mode(), c.mode) << c.name;
    }
    qelPuppet* crawler = Spawn(T_FLOOR);
    crawler->PlayerFlags = PF_CRAWLING;
    // Starts from the crouched stand, mode 7, so that mode 8 can only come from the handler seeing
    // the sideways speed.
    crawler->SetMode(7);
    Body(*crawler).velocity = qelVec3(3.0f, 0.0f, 0.0f);
    crawler->MODE_GroundCrouchTick();
    EXPECT_EQ(crawler->Mode(), 8) << "crouched sideways walks";
}

TEST_F(PuppetTest, TheAnimationHandlersChooseByState) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    int32 id = 0;
    puppet->MODE_IdleAnim(&id);
    EXPECT_EQ(id, 1);
    // The burn is left running for the rest of the test. The swimming choice right after it
    // therefore also shows that being under water goes before burning.
    puppet->burning.seconds = 1.0f;
    puppet->MODE_IdleAnim(&id);
    EXPECT_EQ(id, 9200);
    puppet->state = PS_UNDERWATER;
    puppet->MODE_IdleAnim(&id);
    EXPECT_EQ(id, 20);
    puppet->MODE_SideLeftAnim(&id);
    EXPECT_EQ(id, 2210);
    puppet->MODE_SideRightAnim(&id);
    EXPECT_EQ(id, 2210);
    puppet->PlayerFlags = PF_CRAWLING;
    puppet->MODE_AttackAnim(&id);
    EXPECT_EQ(id, 4405) << "crawling decides before the water";
    // The crawl flag is still set here, so 2630 shows that climbing is decided before crawling,
    // just as crawling was decided before the water.
    puppet->state = PS_CLIMB;
    puppet->MODE_ForwardAnim(&id);
    EXPECT_EQ(id, 2630);
}

// ---------------------------------------------------------------------------
// "bugitgo"

TEST_F(PuppetTest, BugItGoPlacesThePuppetForOneTickOfFlight) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    m_game->m_players[0].AttachPuppet(puppet, 0);
    m_game->SetLocalPlayer(0, 0);
    // Six numbers where seven are needed: the command prints its usage and does not start the
    // flight.
    Cmd_ExecuteString("bugitgo 1 2 3 4 5 6", 0);
    EXPECT_NE(m_levelSystem.All().find("bugitgo <x y z regionidx yaw pitch roll>"), std::string::npos);
    EXPECT_EQ(puppet->PlayerFlags & PF_FLY, 0u);

    // The fourth number is the region index, then come yaw, pitch and roll. The yaw of 4 wraps to
    // about -2.28 and the roll of -4 to about 2.28.
    Cmd_ExecuteString("bugitgo 150 40 0 0 4 0 -4", 0);
    EXPECT_EQ(puppet->vOrigin.x, 150.0f);
    EXPECT_FLOAT_EQ(puppet->yaw, 4.0f - 2.0f * qelMath::PI);
    EXPECT_FLOAT_EQ(puppet->roll, -4.0f + 2.0f * qelMath::PI);
    EXPECT_TRUE(puppet->PlayerFlags & PF_FLY);
    puppet->Tick();
    EXPECT_FALSE(puppet->PlayerFlags & PF_FLY) << "without the fly cheat the next tick lands it";

    // One bad number rejects the whole line, so x stays at 150 from the command before.
    Cmd_ExecuteString("bugitgo nan 40 0 0 0 0 0", 0);
    EXPECT_NE(m_levelSystem.All().find("not a finite number"), std::string::npos);
    EXPECT_EQ(puppet->vOrigin.x, 150.0f);
    m_game->m_players[0].m_puppet.Release();
}

}  // namespace puppetMovementTest
