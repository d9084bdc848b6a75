// The puppet's climbing, swimming, antigravity and jump-pad states on the
// tile level, tick by tick, and what it does on entering regions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/dict.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/movementComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "support/actorSoundLog.h"
#include "support/idleCinemaPlayer.h"
#include "support/scopedCvar.h"
#include "tools/map/mapBuilder.h"
#include "world/puppetTestSupport.h"

using namespace worldtest;

// Defined elsewhere. The ledge tests turn it off to show that single player obeys it and
// multiplayer does not.
extern qelCvar g_ledgeGrabbing;

namespace puppetStatesTest {

constexpr float DEG = 3.14159265358979f / 180.0f;
// Taken from the game's own table of default voices, so the pull tests follow if the number there
// changes.
constexpr int32 CLIMB_VOICE = playerVoice_t::DEFAULTS[playerVoice_t::CLIMB];

// Replaces the global cinema player while it lives and claims the music, without being set to
// playing. EnteringRegionsSetsMusicMountsSecretsAndWarps uses it in a scope of its own.
class MusicOverride : public IdleCinemaPlayer {
public:
    MusicOverride() : m_pSaved(std::exchange(g_pCinemaPlayer, this)) {}
    ~MusicOverride() override { g_pCinemaPlayer = m_pSaved; }
    bool HasMusicOverride() const override { return true; }

private:
    qelCinemaPlayer* m_pSaved;
};

// Adds a swimming posture, a climber on the steep wall and a weapon to the basic puppet level.
// Many tests here call one state's tick directly, which leaves out the rest of the puppet's tick
// and makes the expected numbers exact.
class PuppetStates : public PuppetTest {
protected:
    void SetUp() override {
        PuppetTest::SetUp();
        m_swimming.Set("frontspeed", "1.0");
        m_swimming.Set("backspeed", "1.0");
        m_swimming.Set("sidespeed", "1.0");
        m_swimming.Set("bAllowThrust", "1");
    }
    // The weapon is taken from the player before the base class tears the level down.
    void TearDown() override {
        m_player.SetWeaponActor(nullptr);
        PuppetTest::TearDown();
    }
    qelPuppet* SpawnSwimmer(int32 tile, float z, float yaw = 0.0f) {
        qelPuppet* puppet = Spawn(tile, z, yaw);
        // Spawn leaves the swimming posture at all zeros, so it is parsed here; a swimmer without
        // it would have no speed.
        puppet->swimmingDef.Parse(m_swimming);
        puppet->SetSwimmingPosture();
        return puppet;
    }
    // On the steep wall tile (rising 400 over 200 units of x), on its plane,
    // facing into it (+x), the climb begun.
    qelPuppet* SpawnClimber(float height) {
        qelPuppet* puppet = qelObject::ConstructObject<qelPuppet>();
        // The wall rises 2 for 1, so a point at a given height lies half that far into the tile:
        // height 100 puts the body 50 units in, exactly on the plane.
        const float x = TileX(T_STEEP) + height / 2.0f;
        puppet->vOrigin = qelVec3(x, 10.0f, height);
        puppet->yaw = qelMath::HALF_PI;
        puppet->Health = 100.0f;
        m_player.AttachPuppet(puppet, 0);
        puppet->Spawn();
        puppet->standingDef.Parse(m_standing);
        puppet->SetStandingPosture();
        // With true, as the region event tests pass it, the puppet reacts to the entry. False just
        // places the body in the region.
        WorldOf(*puppet)->SetRegionIndex(Lower(T_STEEP), false);
        puppet->SpawnComponents();
        // Comes last because beginning a climb changes the movement component's velocity and
        // flags, so the components have to be there.
        puppet->BeginClimb(Region(Lower(T_STEEP)));
        return puppet;
    }
    qelPlayerWeapon* GiveWeapon() {
        auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        weapon->Spawn();
        m_player.SetWeaponActor(weapon);
        return weapon;
    }
    qelRegionSet& SetOf(int32 tile) { return *Region(Lower(tile))->m_pRegionSet; }

    qelDict m_swimming;
};

// ---------------------------------------------------------------------------
// Climbing

TEST_F(PuppetStates, AClimbBeginsWithAPullRunning) {
    qelPuppet* puppet = Spawn(T_STEEP, 0.0f, qelMath::HALF_PI);
    qelPlayerWeapon* weapon = GiveWeapon();
    Body(*puppet).velocity = qelVec3(3.0f, 4.0f, -1.0f);
    Body(*puppet).flags |= MCF_ALLOW_SLIDING;
    // The springs are filled alike so the test can tell which ones the climb clears: the first
    // two, while spring 2 keeps its 0.5.
    for (qelViewSpring& spring : puppet->viewSprings) spring.velocity = spring.position = spring.output = 0.5f;
    puppet->forwardSpeed = 2.0f;
    puppet->BeginClimb(Region(Lower(T_STEEP)));
    EXPECT_EQ(puppet->state, PS_CLIMB);
    EXPECT_EQ(puppet->Mode(), 18);
    EXPECT_EQ(puppet->forwardSpeed, 0.0f);
    // The first pull starts at 6, partway through, and is therefore shorter than the ones that
    // follow.
    EXPECT_EQ(puppet->climbPullTime, 6.0f);
    EXPECT_TRUE(puppet->PlayerFlags & PF_CLIMBTHRUST);
    // The wall rises 2 for 1: its normal's z is 1 / sqrt(5).
    EXPECT_NEAR(puppet->climbSpeed, 1.024f / std::sqrt(5.0f), 1e-6f);
    for (int32 s = 0; s < 2; s++) {
        EXPECT_EQ(puppet->viewSprings[s].velocity, 0.0f) << s;
        EXPECT_EQ(puppet->viewSprings[s].output, 0.0f) << s;
    }
    EXPECT_EQ(puppet->viewSprings[2].velocity, 0.5f);
    EXPECT_EQ(Body(*puppet).velocity.x, 0.0f);
    EXPECT_EQ(Body(*puppet).velocity.y, 0.0f);
    // Sideways motion is stopped, but the vertical speed survives the grab.
    EXPECT_EQ(Body(*puppet).velocity.z, -1.0f);
    EXPECT_FALSE(Body(*puppet).flags & MCF_ALLOW_SLIDING);
    EXPECT_EQ(weapon->state, WEAPONSTATE_HOLSTERING);

    qelPuppet* ghost = Spawn(T_STEEP, 0.0f, qelMath::HALF_PI);
    ghost->PlayerFlags = PF_NOCLIP;
    ghost->BeginClimb(Region(Lower(T_STEEP)));
    EXPECT_EQ(ghost->state, PS_GROUND) << "no-clip never holds a wall";
}

// The first pull (from 6) drives 7 ticks and ends on its 20th; with forward
// held the next starts only then, drives 31 ticks and ends on its 44th.
TEST_F(PuppetStates, PullsDriveAndEndOnTheirTicks) {
    const struct {
        bool ladder;
        // The speeds that a driving tick must show: 3.584 on a plain wall and 2.88 on a ladder.
        float speed;
    } walls[] = {{false, 4.096f * 7.0f / 8.0f}, {true, 3.072f * 15.0f / 16.0f}};
    for (const auto& wall : walls) {
        // The flag is not taken off again, which works because the ladder is the last of the two
        // walls.
        if (wall.ladder) SetOf(T_STEEP).flags1 |= RSF_LADDER;
        recorders::ActorSoundLog sounds;
        qelPuppet* puppet = SpawnClimber(100.0f);
        std::vector<int32> driving;
        int32 firstEnd = -1;
        for (int32 tick = 1; tick <= 19 + 1; tick++) {
            Run(*puppet, 0);
            // A pull drives while its time is below 8 and the flag is set; after that the flag
            // stays on while the pull runs out without driving.
            if (puppet->climbPullTime < 8.0f && (puppet->PlayerFlags & PF_CLIMBTHRUST)) driving.push_back(tick);
            // Keeps the first tick on which the flag is gone. No button is held, so no new pull
            // can start and hide the end.
            if (firstEnd < 0 && !(puppet->PlayerFlags & PF_CLIMBTHRUST)) firstEnd = tick;
            if (tick == 1) {
                EXPECT_NEAR(puppet->climbSpeed, wall.speed, 1e-5f) << wall.ladder;
            }
        }
        EXPECT_EQ(driving.size(), 7u) << wall.ladder;
        EXPECT_EQ(firstEnd, 20) << wall.ladder;
        EXPECT_TRUE(sounds.played.empty()) << "the first pull is silent";

        // Forward held through a whole second pull.
        const bool hand = puppet->climbHand;
        int32 pullTicks = 0;
        int32 drivingTicks = 0;
        // This tick starts the second pull: it sounds the voice and changes hands. It is not
        // counted in pullTicks, which begins with the next one.
        Run(*puppet, BC_FORWARD);
        EXPECT_EQ(sounds.played, std::vector<int32>{CLIMB_VOICE});
        EXPECT_NE(puppet->climbHand, hand) << "the hand flips";
        do {
            Run(*puppet, BC_FORWARD);
            pullTicks++;
            // The lower bound leaves out the tick on which the time is back at 0 because a new
            // pull has started.
            if (puppet->climbPullTime > 0.0f && puppet->climbPullTime < 8.0f) {
                drivingTicks++;
                EXPECT_NEAR(puppet->climbSpeed, wall.speed, 1e-5f) << wall.ladder;
            }
            if (puppet->climbPullTime == 8.0f) {
                // The sway, after the tick's spring step: 3 degrees on
                // spring 0, 2 degrees against the hand on spring 1.
                EXPECT_FLOAT_EQ(puppet->viewSprings[0].velocity, 0.05235988f * 6.0f / 7.0f);
                const float roll = puppet->climbHand ? -0.034906585f : 0.034906585f;
                EXPECT_FLOAT_EQ(puppet->viewSprings[1].velocity, roll * 15.0f / 16.0f);
            }
        } while ((puppet->PlayerFlags & PF_CLIMBTHRUST) && pullTicks < 100 && puppet->climbPullTime != 0.0f);
        EXPECT_EQ(drivingTicks, 31) << wall.ladder;
        EXPECT_EQ(pullTicks, 44) << wall.ladder;
        EXPECT_EQ(sounds.played.size(), 2u) << "forward still held starts the next pull at once";
    }
}

// The look tilts up near the bottom of the wall and down near its top,
// 5 % of the way a tick.
TEST_F(PuppetStates, TheLookFollowsTheHeightOnTheWall) {
    const struct {
        float z;
        float degrees;
    } cases[] = {
        {30.72f, 45.0f},           // h 30.72 of 61.44
        {400.0f - 92.16f, 20.0f},  // d 92.16: 45 - 25
        {400.0f, -50.0f},          // at the top
        {200.0f, 90.0f},           // between
    };
    for (const auto& c : cases) {
        qelPuppet* puppet = SpawnClimber(c.z);
        puppet->vOrigin.z = c.z;
        puppet->ClimbTick(qelPlayerInput());
        // One tick goes a twentieth of the way from a level look: for 45 degrees that is 2.25. The
        // sign is minus because a positive pitch looks down.
        EXPECT_NEAR(puppet->lookPitch, -c.degrees * DEG * 0.05f, 1e-5f) << c.z;
    }
}

TEST_F(PuppetStates, TurnsAwayFromTheWallArePulledBack) {
    qelPuppet* puppet = SpawnClimber(100.0f);
    qelPlayerInput turn;
    turn.yawDelta = 1.0f;
    puppet->ClimbTick(turn);
    // The wall lies at a yaw of pi/2, and the look may stray 0.7 from it. A turn of 1 is brought
    // back to 0.7; from there a turn of -1.5 would reach -0.8 and is brought back to -0.7.
    EXPECT_NEAR(puppet->yaw, qelMath::HALF_PI + 0.7f, 1e-5f);
    turn.yawDelta = -1.5f;
    puppet->ClimbTick(turn);
    EXPECT_NEAR(puppet->yaw, qelMath::HALF_PI - 0.7f, 1e-5f);
}

TEST_F(PuppetStates, AJumpAfterAPullLetsGo) {
    qelPuppet* puppet = SpawnClimber(100.0f);
    qelPlayerWeapon* weapon = GiveWeapon();
    Run(*puppet, BC_JUMP);
    EXPECT_EQ(puppet->state, PS_CLIMB) << "not while a pull runs";
    // Ends the first pull by hand instead of waiting out its twenty ticks. The cast keeps the
    // complement in the unsigned type of the flags.
    puppet->PlayerFlags &= ~static_cast<uint32>(PF_CLIMBTHRUST);
    m_player.m_cmd.buttons = BC_JUMP;
    puppet->ClimbTick(m_player.m_cmd);
    EXPECT_EQ(puppet->state, PS_AIR);
    EXPECT_EQ(puppet->Mode(), 5);
    // Compared with the mask itself, since a plain truth test would pass with just one of its bits
    // set.
    EXPECT_EQ(puppet->PlayerFlags & 0x130u, 0x130u);
    EXPECT_TRUE(Body(*puppet).flags & MCF_DISABLE_AIR_FRICTION_UNTIL_LAND);
    // Facing +x, pushed back along -x.
    EXPECT_NEAR(Body(*puppet).velocity.x, -2.944f, 1e-4f);
    EXPECT_NEAR(Body(*puppet).velocity.y, 0.0f, 1e-4f);
    EXPECT_EQ(weapon->state, WEAPONSTATE_RAISING);
}

TEST_F(PuppetStates, TheTopOrNoRegionEndsTheClimb) {
    qelPuppet* puppet = SpawnClimber(100.0f);
    qelPlayerWeapon* weapon = GiveWeapon();
    // Taking the climb flag from the region under the body is the same to the puppet as passing
    // the top of the wall.
    Region(Lower(T_STEEP))->m_flags &= ~static_cast<uint16>(RSF_CLIMB);
    puppet->ClimbTick(qelPlayerInput());
    EXPECT_EQ(puppet->state, PS_GROUND);
    EXPECT_FALSE(puppet->PlayerFlags & PF_CLIMBTHRUST);
    EXPECT_EQ(puppet->climbSpeed, 0.0f);
    EXPECT_EQ(weapon->state, WEAPONSTATE_RAISING);
    // The region belongs to the level and the second climber needs it, so the flag is put back.
    Region(Lower(T_STEEP))->m_flags |= RSF_CLIMB;

    // A teleport or a restored save can leave the climber without a region.
    qelPuppet* lost = SpawnClimber(100.0f);
    // The climb has to cope with a null region and let go instead of reading the wall's plane
    // through it.
    WorldOf(*lost)->m_pRegion = nullptr;
    lost->ClimbTick(qelPlayerInput());
    EXPECT_EQ(lost->state, PS_GROUND);
}

// ---------------------------------------------------------------------------
// Swimming

TEST_F(PuppetStates, FallingIntoThePoolSwimsAtTheSurface) {
    qelPuppet* puppet = SpawnSwimmer(T_DEEP, 30.0f);
    puppet->state = PS_AIR;
    // Stops as soon as the state is no longer PS_AIR. The limit of 120 ticks only keeps a body
    // that misses the water from looping on.
    for (int32 tick = 0; tick < 120 && puppet->state == PS_AIR; tick++) Run(*puppet, 0);
    EXPECT_EQ(puppet->state, PS_SWIMSURFACE);
    EXPECT_EQ(puppet->activeDef.frontspeed, 1.0f) << "the swimming posture";
}

TEST_F(PuppetStates, ADiveResetsTheSwimAndSurfacingGasps) {
    recorders::ActorSoundLog sounds;
    qelPuppet* puppet = SpawnSwimmer(T_DEEP, -100.0f);
    puppet->state = PS_SWIMSURFACE;
    // A mixture of flags with PF_GOD among them. The dive must clear the others and keep that one,
    // which is why the check below is for equality.
    puppet->PlayerFlags = 0x6130 | PF_GOD;
    puppet->airUsed = 12.0f;
    puppet->swimKick = 2.0f;
    puppet->OnWaterDive();
    EXPECT_EQ(sounds.played, std::vector<int32>{2000});
    EXPECT_EQ(puppet->state, PS_UNDERWATER);
    EXPECT_EQ(puppet->PlayerFlags, static_cast<uint32>(PF_GOD));
    EXPECT_EQ(puppet->waterPhaseRate, 50.0f);
    EXPECT_EQ(puppet->airUsed, 0.0f);
    EXPECT_EQ(puppet->swimKick, 0.0f);
    EXPECT_EQ(puppet->activeDef.frontspeed, 1.0f);

    // The wobble runs fast after the dive and settles toward 1.
    puppet->UnderwaterTick(qelPlayerInput());
    // One tick closes a twentieth of the gap to 1: 50 - 49 * 0.05 = 47.55.
    EXPECT_FLOAT_EQ(puppet->waterPhaseRate, 50.0f + (1.0f - 50.0f) * 0.05f);

    const struct {
        // The two gasps are divided at 40 / 1.2, about 33.3, and the rows lie a hundredth to
        // either side of it.
        float airUsed;
        int32 voice;
    } surfacings[] = {
        {40.0f / 1.2f + 0.01f, playerVoice_t::DEFAULTS[playerVoice_t::GASP_EXTREME]},
        {40.0f / 1.2f - 0.01f, playerVoice_t::DEFAULTS[playerVoice_t::GASP_NORMAL]},
    };
    for (const auto& s : surfacings) {
        sounds.played.clear();
        puppet->state = PS_UNDERWATER;
        puppet->airUsed = s.airUsed;
        // Reaching the surface is the same event as entering the water; the state PS_UNDERWATER,
        // set just before, is what makes it a surfacing with a gasp.
        puppet->OnWaterEnter();
        EXPECT_EQ(sounds.played, std::vector<int32>{s.voice}) << s.airUsed;
        EXPECT_EQ(puppet->state, PS_SWIMSURFACE);
        EXPECT_TRUE(puppet->PlayerFlags & PF_WATERSURFACE);
    }
    puppet->OnWaterExit();
    EXPECT_EQ(puppet->state, PS_GROUND);
    EXPECT_FALSE(puppet->PlayerFlags & PF_WATERSURFACE);
    EXPECT_EQ(puppet->activeDef.viewHeight, 51.2f) << "standing again";
    puppet->OnWaterExit();
    EXPECT_EQ(puppet->state, PS_GROUND) << "only a swimmer leaves the water";
}

// A kick needs a fresh press or the analog stick past 0.9, and the last
// kick spent: 3 x 0.8^n falls below 0.001 only on the 36th tick.
TEST_F(PuppetStates, KicksWaitForAFreshPressAndTheLastKickSpent) {
    recorders::ActorSoundLog sounds;
    qelPuppet* puppet = SpawnSwimmer(T_DEEP, -60.0f);
    puppet->state = PS_SWIMSURFACE;
    qelPlayerInput cmd;
    cmd.buttons = BC_FORWARD;
    // Index 2 belongs to the forward button. A held time of 1 is a fresh press, and 2 means the
    // button was already down the tick before.
    cmd.buttonHeldTime[2] = 2;
    puppet->ApplySwimAcceleration(cmd);
    EXPECT_EQ(puppet->swimKick, 0.0f) << "held, not pressed";
    cmd.buttonHeldTime[2] = 1;
    puppet->ApplySwimAcceleration(cmd);
    EXPECT_EQ(puppet->swimKick, 3.0f);
    EXPECT_EQ(sounds.played, std::vector<int32>{2001});

    int32 expectedTicks = 0;
    // Repeats the decay in the same float steps as the game and not with a formula, so rounding
    // cannot move the result by a tick. 3 * 0.8^35 is still about 0.0012, and one more step falls
    // below 0.001.
    for (float kick = 3.0f; !(kick < 0.001f); expectedTicks++) kick -= kick * 0.2f;
    qelPlayerInput analog;
    // Past the 0.9 the stick needs. Unlike a held button, a stick that is held over may kick again
    // as soon as the last kick is spent.
    analog.forwardMove = 0.95f;
    int32 ticks = 0;
    sounds.played.clear();
    while (sounds.played.empty() && ticks < 100) {
        ticks++;
        // Set on each pass so that the puppet counts as under water even if the tick before
        // brought it to the surface; the sound would otherwise be 2001.
        puppet->state = PS_UNDERWATER;
        puppet->UnderwaterTick(analog);
    }
    EXPECT_EQ(ticks, expectedTicks);
    EXPECT_EQ(expectedTicks, 36);
    EXPECT_EQ(sounds.played, std::vector<int32>{2002}) << "under water";
}

TEST_F(PuppetStates, TheSurfaceFloatsJumpsAndRolls) {
    qelPuppet* puppet = SpawnSwimmer(T_DEEP, -100.0f);
    puppet->state = PS_SWIMSURFACE;
    puppet->PlayerFlags = PF_WATERSURFACE;
    puppet->SwimSurfaceTick(qelPlayerInput());
    // A quarter of the remaining way a tick: 59.04 * 0.25 = 14.76, which takes the body from -100
    // to -85.24.
    EXPECT_NEAR(puppet->vOrigin.z, -100.0f + (-40.96f + 100.0f) * 0.25f, 1e-3f) << "toward 40.96 under the surface";
    const float z = puppet->vOrigin.z;
    puppet->pitch = 40.0f * DEG;
    puppet->SwimSurfaceTick(qelPlayerInput());
    EXPECT_NEAR(puppet->vOrigin.z, z, 1e-3f) << "looking down 40 degrees stops the float";

    qelPlayerInput strafe;
    strafe.buttons = BC_STRAFERIGHT;
    puppet->strafeRoll = 0.0f;
    puppet->ApplySwimAcceleration(strafe);
    EXPECT_FLOAT_EQ(puppet->strafeRoll, 0.125f * 0.0125f);

    qelPlayerInput jump;
    jump.buttons = BC_JUMP;
    puppet->pitch = 0.0f;
    // Clears what the earlier steps left in the velocity, so the value checked below is the jump
    // alone: 2.56 + 1.024 = 3.584.
    Body(*puppet).velocity = qelVec3();
    puppet->SwimSurfaceTick(jump);
    EXPECT_EQ(puppet->state, PS_AIR);
    EXPECT_FALSE(puppet->PlayerFlags & PF_WATERSURFACE);
    EXPECT_EQ(puppet->Mode(), 5);
    // The air step's first rise (20.48 / 8), then the lift out of the water.
    EXPECT_FLOAT_EQ(Body(*puppet).velocity.z, 2.56f + 1.024f);
}

// The deadly liquid kills on the actor's next 16th tick, unless the player
// holds the charm against it.
TEST_F(PuppetStates, TheRiverOfSoulsDrowns) {
    SetOf(T_DEEP).flags2 |= RSF2_RIVEROFSOULS;
    for (const bool charm : {false, true}) {
        qelPuppet* puppet = SpawnSwimmer(T_DEEP, -100.0f);
        EventLog log;
        log.ListenForDamage(*puppet);
        // The count is written in both passes, so the puppet without the charm does not depend on
        // what the inventory held before.
        m_player.m_inventory.SetCount(4380, charm ? 1 : 0);
        puppet->state = PS_UNDERWATER;
        puppet->gameTicks = 1;
        for (log.tick = 1; log.tick <= 16; log.tick++) {
            // UnderwaterTick is called on its own, so the tick counter is set by hand. Of the
            // values 1 to 16 only 16 may do damage.
            puppet->gameTicks = log.tick;
            puppet->UnderwaterTick(qelPlayerInput());
        }
        if (charm) {
            EXPECT_TRUE(log.damageTicks.empty());
            continue;
        }
        // Exactly one entry: the damage comes once on tick 16, not on the ticks leading up to it.
        ASSERT_EQ(log.damageTicks, std::vector<int32>{16});
        EXPECT_EQ(log.damage[0].hits, 99999.0f);
        EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_DROWN));
        EXPECT_EQ(log.damage[0].target, puppet);
        EXPECT_EQ(log.damage[0].boneID, -1);
    }
}

// ---------------------------------------------------------------------------
// Jump pads and antigravity

TEST_F(PuppetStates, APadFliesAParabolaForItsTime) {
    qelRegionSet& pad = SetOf(T_FLOOR);
    pad.flags2 |= RSF2_JUMPPAD;
    // The time is in seconds of 60 ticks, so this flight lasts 60 ticks and its middle is tick 30.
    pad.jumpPadTime = 1;
    pad.jumpPadHeight = 100.0f;
    const qelVec3 start = InLower(T_FLOOR, 0.0f);
    pad.jumpPadPosition = InUpper(T_FLOOR, 0.0f);

    qelPuppet* high = Spawn(T_FLOOR, 1.5f);
    high->CheckJumpPad(Region(Lower(T_FLOOR)));
    EXPECT_EQ(high->state, PS_GROUND) << "more than 1.024 over the pad";

    // One unit over the pad is within the 1.024 allowed; the puppet above was at 1.5. This height
    // is also where the flight starts, which matters for the arc's top below.
    qelPuppet* puppet = Spawn(T_FLOOR, 1.0f);
    qelPlayerWeapon* weapon = GiveWeapon();
    puppet->CheckJumpPad(Region(Lower(T_FLOOR)));
    ASSERT_EQ(puppet->state, PS_JUMPPAD);
    EXPECT_TRUE(Body(*puppet).flags & MCF_NO_GRAVITY);
    EXPECT_EQ(weapon->state, WEAPONSTATE_HOLSTERING);
    // The target lies 100 units toward -x and 100 toward +y, which gives a yaw of -pi/4.
    EXPECT_NEAR(puppet->jumpPad.targetYaw, std::atan2(-100.0f, 100.0f), 1e-5f);
    for (int32 tick = 1; tick <= 30; tick++) puppet->JumpPadTick(qelPlayerInput());
    const qelVec3 halfway = (start + pad.jumpPadPosition) * 0.5f;
    EXPECT_NEAR(puppet->vOrigin.x, halfway.x, 0.01f);
    EXPECT_NEAR(puppet->vOrigin.y, halfway.y, 0.01f);
    // The straight line runs from z 1 to z 0 and is at 0.5 halfway; the full pad height of 100
    // comes on top.
    EXPECT_NEAR(puppet->vOrigin.z, 0.5f + 100.0f, 0.01f) << "the arc's top over the line";
    for (int32 tick = 31; tick < 60; tick++) puppet->JumpPadTick(qelPlayerInput());
    EXPECT_EQ(puppet->state, PS_JUMPPAD) << "59 ticks of flight";
    puppet->JumpPadTick(qelPlayerInput());
    EXPECT_EQ(puppet->state, PS_GROUND) << "over on the 60th";
    EXPECT_FALSE(Body(*puppet).flags & MCF_NO_GRAVITY);
    EXPECT_EQ(weapon->state, WEAPONSTATE_RAISING) << "raised again on landing";

    // A pad with no flight time still takes hold of the puppet, and the first tick must finish the
    // flight without dividing the way by zero.
    pad.jumpPadTime = 0;
    // Back to the pad's own height, since the landing may have left the body too high to be taken
    // again.
    puppet->vOrigin.z = 0.0f;
    puppet->CheckJumpPad(Region(Lower(T_FLOOR)));
    ASSERT_EQ(puppet->state, PS_JUMPPAD);
    puppet->JumpPadTick(qelPlayerInput());
    EXPECT_EQ(puppet->state, PS_GROUND) << "time 0 ends at once";
}

// Region sets come from map files: a pad that aims at no number launches
// nothing; a pad for the charm holders needs the charm in single player.
TEST_F(PuppetStates, PadsRefuseBadTargetsAndMissingCharms) {
    qelRegionSet& pad = SetOf(T_FLOOR);
    pad.flags2 |= RSF2_JUMPPAD;
    pad.jumpPadTime = 1;
    const float NaN = std::nanf("");
    // The two kinds of charm pad are tried with and without their item, and the whispers pad also
    // with the other pad's item, which must not open it.
    const struct {
        const char* name;
        qelVec3 target;
        float height;
        uint32 flags1;
        int32 item;
        bool launches;
    } cases[] = {
        {"plain", {100, 100, 0}, 50, 0, 0, true},
        {"target not a number", {NaN, 100, 0}, 50, 0, 0, false},
        {"height not a number", {100, 100, 0}, NaN, 0, 0, false},
        {"leap of faith without 4382", {100, 100, 0}, 50, RSF_LEAPOFFAITH, 0, false},
        {"leap of faith with 4382", {100, 100, 0}, 50, RSF_LEAPOFFAITH, 4382, true},
        {"whispers without 4383", {100, 100, 0}, 50, RSF_WHISPERS, 4382, false},
        {"whispers with 4383", {100, 100, 0}, 50, RSF_WHISPERS, 4383, true},
    };
    for (const auto& c : cases) {
        pad.jumpPadPosition = c.target;
        pad.jumpPadHeight = c.height;
        pad.flags1 = c.flags1;
        // Both counts go back to 0 first, so a case holds its own item and nothing left over from
        // the one before.
        m_player.m_inventory.SetCount(4382, 0);
        m_player.m_inventory.SetCount(4383, 0);
        if (c.item) m_player.m_inventory.SetCount(c.item, 1);
        qelPuppet* puppet = Spawn(T_FLOOR);
        puppet->CheckJumpPad(Region(Lower(T_FLOOR)));
        EXPECT_EQ(puppet->state == PS_JUMPPAD, c.launches) << c.name;
    }
}

TEST_F(PuppetStates, AntigravityLiftsWhileJumpIsHeldAndEndsOutside) {
    qelPuppet* puppet = SpawnSwimmer(T_FLOOR, 0.0f);
    // Passing true fires the entry, and the entry itself switches the state; no tick is needed for
    // it.
    WorldOf(*puppet)->SetRegionIndex(Lower(T_ANTIGRAVITY), true);
    EXPECT_EQ(puppet->state, PS_ANTIGRAVITY) << "entering the region";
    qelPlayerInput jump;
    jump.buttons = BC_JUMP;
    Body(*puppet).velocity = qelVec3();
    for (int32 tick = 1; tick <= 3; tick++) {
        puppet->ApplyAntigravityAcceleration(jump);
        // The swimming posture's frontspeed is 1, so the upward speed is 1, 2 and 3 after three
        // ticks. Nothing slows it here, because only the acceleration step is called.
        EXPECT_FLOAT_EQ(Body(*puppet).velocity.z, static_cast<float>(tick)) << "frontspeed a tick";
    }
    EXPECT_TRUE(puppet->PlayerFlags & PF_HASJUMPED);
    EXPECT_EQ(puppet->strafeRoll, 0.0f);

    puppet->vOrigin.z = 80.0f;
    // Moved out without firing an event, so it is the antigravity tick that must notice the new
    // region and end the state, even at 80 units up.
    WorldOf(*puppet)->SetRegionIndex(Lower(T_FLOOR), false);
    puppet->AntigravityTick(qelPlayerInput());
    EXPECT_EQ(puppet->state, PS_GROUND) << "mid-air too";
    EXPECT_EQ(puppet->activeDef.viewHeight, 51.2f);
}

// ---------------------------------------------------------------------------
// Region events

TEST_F(PuppetStates, EnteringRegionsSetsMusicMountsSecretsAndWarps) {
    qelRegionSet& slope = SetOf(T_SLOPE);
    slope.music = 7;
    slope.ambience = 9;
    qelPuppet* stranger = Spawn(T_FLOOR);
    WorldOf(*stranger)->SetRegionIndex(Lower(T_SLOPE), true);
    EXPECT_TRUE(m_game->music.empty()) << "not a local player";

    qelPuppet* puppet = Spawn(T_FLOOR);
    m_game->m_players[0].AttachPuppet(puppet, 0);
    // From here on the puppet is the local player's, so the same entry that did nothing for the
    // stranger sets both the music and the ambience.
    m_game->SetLocalPlayer(0, 0);
    WorldOf(*puppet)->SetRegionIndex(Lower(T_SLOPE), true);
    EXPECT_EQ(m_game->music, std::vector<int32>{7});
    EXPECT_EQ(leveltest::World().m_ambienceID, 9);
    {
        // Lives only until the end of this block, so the cinema's hold on the music does not reach
        // into the steps after it.
        MusicOverride cinema;
        WorldOf(*puppet)->SetRegionIndex(Lower(T_FLOOR), true);
        EXPECT_EQ(m_game->music.size(), 1u) << "the cinema's music holds";
    }

    // Collects the pointer that comes with the secret event; the test expects the region set
    // itself, not the region.
    struct SecretLog : qelBindable {
        void OnSecret(void* set) { sets.push_back(set); }
        std::vector<void*> sets;
    } secrets;
    puppet->m_events.Add(qelMakeDelegate("UpdateSecret", &secrets, &SecretLog::OnSecret));
    slope.flags3 = RSF3_DISMOUNTAREA | RSF3_SECRET;
    // This is the mounted state as the puppet's flags hold it. The dismount area has to clear it,
    // and the secret in the same set still has to be reported.
    puppet->PlayerFlags = 0x8000;
    WorldOf(*puppet)->SetRegionIndex(Lower(T_SLOPE), true);
    EXPECT_EQ(puppet->PlayerFlags, 0u) << "dismounted";
    EXPECT_EQ(secrets.sets, std::vector<void*>{&slope});

    // Mounted, nothing past the secret: no antigravity.
    puppet->PlayerFlags = 0x8000;
    WorldOf(*puppet)->SetRegionIndex(Lower(T_ANTIGRAVITY), true);
    EXPECT_EQ(puppet->state, PS_GROUND);
    puppet->PlayerFlags = 0;
    m_game->m_players[0].m_puppet.Release();

    // Warp areas: only for a body that has lived more than 7 ticks and was
    // not restored; leaving for a plain region clears the flag.
    SetOf(T_SLOPE).flags1 |= RSF_TELEPORT;
    // The rows sit on both sides of the limit, 8 ticks and 7, and then use a restored body that
    // would be old enough.
    const struct {
        int32 ticks;
        int32 flags;
        bool warp;
    } warps[] = {{8, 0, true}, {7, 0, false}, {8, AF_DESERIALIZED, false}};
    for (const auto& w : warps) {
        qelPuppet* walker = Spawn(T_FLOOR);
        walker->gameTicks = w.ticks;
        walker->Flags |= w.flags;
        WorldOf(*walker)->SetRegionIndex(Lower(T_SLOPE), true);
        EXPECT_EQ((walker->PlayerFlags & PF_INWARPAREA) != 0, w.warp) << w.ticks << " " << w.flags;
        // Set by hand so that leaving is tried in each case, also in those where the entry did not
        // set it.
        walker->PlayerFlags |= PF_INWARPAREA;
        WorldOf(*walker)->SetRegionIndex(Lower(T_FLOOR), true);
        EXPECT_FALSE(walker->PlayerFlags & PF_INWARPAREA);
    }
}

// "bugitgo" into the antigravity field naming the field's own region, from
// outside it and again from inside: the flight it starts ends on the next
// tick, and the body floats and rises on jump as one that walked in does.
TEST_F(PuppetStates, BugItGoIntoTheFieldFloatsAsWalkingInDoes) {
    qelPuppet* puppet = SpawnSwimmer(T_FLOOR, 0.0f);
    qelPlayer& player = m_game->m_players[0];
    player.AttachPuppet(puppet, 0);
    m_game->SetLocalPlayer(0, 0);
    const qelVec3 field = InLower(T_ANTIGRAVITY, 0.0f);
    // The command takes x, y, z and the region index, then the three angles. Height 0 puts the
    // body on the field's floor.
    const std::string line = "bugitgo " + std::to_string(field.x) + " " + std::to_string(field.y) + " 0 " +
                             std::to_string(Lower(T_ANTIGRAVITY)) + " 0 0 0";
    // On the second pass the puppet is already in the region it is sent to, so there is no change
    // of region to rely on, and the state must still come out as antigravity.
    for (const char* from : {"outside", "inside"}) {
        Cmd_ExecuteString(line.c_str(), 0);
        ASSERT_TRUE(puppet->PlayerFlags & PF_FLY) << from;
        puppet->Tick();
        EXPECT_FALSE(puppet->PlayerFlags & PF_FLY) << from;
        EXPECT_EQ(puppet->state, PS_ANTIGRAVITY) << from;
    }
    // A jump on the ground tops out some 66 units up; in the field the body
    // climbs on for as long as jump is held.
    player.m_cmd.buttons = BC_JUMP;
    float z = puppet->vOrigin.z;
    for (int32 tick = 0; tick < 30; tick++) {
        puppet->Tick();
        // Checked on each tick, because a body that rises and sinks again could still pass the
        // final height.
        EXPECT_GT(puppet->vOrigin.z, z) << "tick " << tick;
        z = puppet->vOrigin.z;
    }
    EXPECT_EQ(puppet->state, PS_ANTIGRAVITY);
    EXPECT_GT(z, 100.0f);
    player.m_puppet.Release();
}

// Respawning under water dives, then comes up to swim.
TEST_F(PuppetStates, RespawningUnderWaterDivesThenSurfaces) {
    recorders::ActorSoundLog sounds;
    qelPuppet* puppet = SpawnSwimmer(T_DEEP, -128.0f);
    puppet->state = PS_AIR;
    // A surface flag left over from before the death, together with PS_AIR: the respawn has to
    // find the water from where the body is, not from these.
    puppet->PlayerFlags = PF_WATERSURFACE;
    puppet->m_events.Invoke("OnRespawn");
    // The dive is looked for at the front because surfacing adds a sound after it.
    EXPECT_EQ(sounds.played.front(), 2000) << "the dive";
    EXPECT_EQ(puppet->state, PS_SWIMSURFACE) << "then the surface";

    qelPuppet* dry = Spawn(T_FLOOR);
    dry->state = PS_AIR;
    dry->m_events.Invoke("OnRespawn");
    EXPECT_EQ(dry->state, PS_GROUND);
}

// ---------------------------------------------------------------------------
// Ledges

// A floor (x 0..200, z 0), a wall rising 100 over 10 units of x and a ledge
// beyond it (x 210..400, z 100), 200 wide along y.
constexpr float LEDGE_HEIGHT = 100.0f;

// A small level of its own with a real edge. Jumper puts a puppet in the air just before the wall,
// and the tests then call the grab and the pull-up directly.
class LedgeLevel : public leveltest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        const std::string text =
            "point f0 0 0 0\npoint f1 200 0 0\npoint f2 200 200 0\npoint f3 0 200 0\n"
            "point l0 210 0 100\npoint l1 400 0 100\npoint l2 400 200 100\npoint l3 210 200 100\n"
            "regionset floor {\n\"Camera Movement Scalar\" 1\n}\n"
            "regionset wall {\nflag \"Wall\"\n}\n"
            "regionset ledge {\n\"Camera Movement Scalar\" 1\n}\n"
            "rectangle floor f0 f1 f2 f3\nrectangle wall f1 l0 l3 f2\nrectangle ledge l0 l1 l2 l3\n";
        qelMapDescription description;
        MapDescription_Parse("ledge.txt", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        // The text goes the whole way through parser, builder and file, so the ledge tests run on
        // a map loaded like others; a failure prints the builder's own message.
        ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
        WriteMap("levels/ledge.map", map);
        ASSERT_TRUE(leveltest::World().LoadMap("levels/ledge.map")) << Messages();
        m_standing.Set("viewHeight", "51.2");
    }
    void TearDown() override {
        m_player.SetWeaponActor(nullptr);
        m_player.m_puppet.Release();
        LevelTest::TearDown();
    }
    // Each rectangle becomes two triangles in the order of the text: 0 and 1 are the floor, 2 and
    // 3 the wall, 4 and 5 the ledge.
    static qelRegion* Region(int32 index) { return &leveltest::World().m_regions[static_cast<uint32>(index)]; }
    // In the air over the floor, 6 units before the wall, facing it (+x).
    qelPuppet* Jumper(float z, float yaw = qelMath::HALF_PI) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        // With y at 150 and x at 194 the point lies in the triangle where y is less than x, which
        // matches the region index set below.
        puppet->vOrigin = qelVec3(194.0f, 150.0f, z);
        puppet->yaw = yaw;
        puppet->Health = 100.0f;
        m_player.AttachPuppet(puppet, 0);
        puppet->Spawn();
        puppet->standingDef.Parse(m_standing);
        puppet->SetStandingPosture();
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->SetRegionIndex(0, false);  // the floor's lower triangle (y < x)
        puppet->SpawnComponents();
        puppet->state = PS_AIR;
        return puppet;
    }
    static float Height(qelPuppet& puppet) {
        return static_cast<qelWorldComponent*>(puppet.m_pWorldComponent)->height;
    }

    qelPlayer m_player;
    qelDict m_standing;
};

// The ledge is taken when it lies from 0 up to (not at) 0.85 of the body's
// height below the probe, which starts 51.2 + 10.24 over the origin.
TEST_F(LedgeLevel, ALedgeWithinReachIsGrabbed) {
    qelPuppet* probe = Jumper(0.0f);
    const float reach = 0.85f * Height(*probe);
    // 100 - 61.44 = 38.56. A lower body has its probe under the ledge and cannot take it.
    const float lowest = LEDGE_HEIGHT - 51.2f - 10.24f;  // the probe level with the ledge
    const struct {
        const char* name;
        float z;
        bool grabs;
    } cases[] = {
        {"probe a little under the ledge", lowest - 0.5f, false},
        {"probe level with it", lowest, true},
        {"just inside the reach", lowest + reach - 0.5f, true},
        {"just past the reach", lowest + reach + 0.5f, false},
    };
    for (const auto& c : cases) {
        // A new body for each height, since a successful grab changes the state and the speeds of
        // the one that made it.
        qelPuppet* puppet = Jumper(c.z);
        EXPECT_EQ(puppet->TryLedgeGrab(), c.grabs) << c.name;
        EXPECT_EQ(puppet->state == PS_LEDGEPULLUP, c.grabs) << c.name;
        if (!c.grabs) {
            EXPECT_EQ(puppet->vOrigin.z, c.z) << c.name << ": the probe leaves the body where it was";
        }
    }
}

TEST_F(LedgeLevel, SteepLedgesTheSettingAndTheFacingRefuse) {
    // One unit above the lowest grabbing height, so the height is right in each refusal and only
    // the thing being tested can cause it.
    const float z = LEDGE_HEIGHT - 51.2f - 10.24f + 1.0f;
    {
        ScopedCvar off(g_ledgeGrabbing, "0");
        EXPECT_FALSE(Jumper(z)->TryLedgeGrab()) << "switched off in single player";
        m_game->m_gameMode = GM_DEATHMATCH;
        EXPECT_TRUE(Jumper(z)->TryLedgeGrab()) << "multiplayer always can";
        // Back to single player for the two refusals that follow.
        m_game->m_gameMode = GM_SINGLEPLAYER;
    }
    EXPECT_FALSE(Jumper(z, qelMath::HALF_PI + 0.4f)->TryLedgeGrab()) << "across the edge, cos 0.4 < 0.95";
    // Regions 4 and 5 are the ledge itself. Marking them as wall turns the landing into one that
    // counts as too steep; it is done last because it changes the level for the rest of the test.
    for (int32 r = 4; r < 6; r++) Region(r)->m_flags |= RSF_WALL;
    EXPECT_FALSE(Jumper(z)->TryLedgeGrab()) << "a steep landing";
}

// The grab kicks the view and the weapon; the pull-up eases toward the
// target and ends on its 23rd tick, short of it.
TEST_F(LedgeLevel, ThePullUpEndsShortOfTheTarget) {
    qelPuppet* puppet = Jumper(LEDGE_HEIGHT - 51.2f - 10.24f + 1.0f);
    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    weapon->Spawn();
    m_player.SetWeaponActor(weapon);
    auto* movement = static_cast<qelMovementComponent*>(puppet->m_pMovementComponent);
    // Set beforehand so that both changes can be seen: the grab takes the flag away and the end of
    // the pull-up brings it back.
    movement->flags |= MCF_ALLOW_SLIDING;
    puppet->forwardSpeed = 3.0f;
    ASSERT_TRUE(puppet->TryLedgeGrab());
    // The view is kicked by 3 degrees and the weapon by 6, both in radians.
    EXPECT_FLOAT_EQ(puppet->viewSprings[0].velocity, 0.05235988f);
    EXPECT_FLOAT_EQ(weapon->swaySpring2.velocity, 0.10471976f);
    EXPECT_EQ(weapon->swaySpring1.velocity, -100.0f);
    EXPECT_FALSE(movement->flags & MCF_ALLOW_SLIDING);
    EXPECT_EQ(puppet->forwardSpeed, 0.0f);
    EXPECT_GE(puppet->ledgeTarget.x, 210.0f) << "on the ledge";

    const qelVec3 start = puppet->vOrigin;
    const qelVec3 target = puppet->ledgeTarget;
    // The share of the way still to go. Each tick covers a fraction of what is left, so the shares
    // multiply and do not add up to the whole.
    double left = 1.0;
    int32 ticks = 0;
    while (puppet->state == PS_LEDGEPULLUP && ticks < 200) {
        puppet->LedgePullUpTick();
        ticks++;
        const double progress = ticks / 150.0;
        // The same ease as in the game, worked out in double: at tick 1 it covers about 0.0004 of
        // the rest, at tick 23 about 0.21. After 23 ticks some 0.14 of the way remains.
        left *= 1.0 - (1.0 - std::cos((1.0 - progress) * 2.0 * 3.14159265358979)) / 2.0;
    }
    EXPECT_EQ(ticks, 23);
    EXPECT_NEAR(puppet->ledgeProgress, 23.0f / 150.0f, 1e-5f);
    const double share = 1.0 - left;
    EXPECT_NEAR(share, 0.857, 0.01);
    EXPECT_NEAR(puppet->vOrigin.x, start.x + (target.x - start.x) * share, 0.01f);
    EXPECT_NEAR(puppet->vOrigin.z, start.z + (target.z - start.z) * share, 0.01f);
    // Guards the end of the pull-up: a version that put the body on its target would pass the
    // state check but show as a jerk in the view.
    EXPECT_NE(puppet->vOrigin.x, target.x) << "never snapped to the target";
    EXPECT_TRUE(movement->flags & MCF_ALLOW_SLIDING);
    EXPECT_EQ(puppet->state, PS_GROUND);
}

// ---------------------------------------------------------------------------
// Climbing a wall from the floor before it, through the real collider

// A floor, a Climb wall and a ledge on top, built by the map builder; the
// body walks at the wall with forward held.
class ClimbWallLevel : public leveltest::LevelTest {
protected:
    // The fixture's player lets go of its puppet before the level goes down.
    void TearDown() override {
        m_player.m_puppet.Release();
        LevelTest::TearDown();
    }
    // The points f0..f3 of the floor and l0..l3 of the ledge, and the wall's
    // rectangle between them.
    bool Load(const std::string& name, const std::string& points, const std::string& wall) {
        const std::string text = points +
                                 "regionset floor {\n\"Camera Movement Scalar\" 1\n}\n"
                                 "regionset climb {\nflag \"Climb\"\nflag \"Wall\"\n}\n"
                                 "rectangle floor f0 f1 f2 f3\nrectangle floor l0 l1 l2 l3\n" + wall;
        qelMapDescription description;
        MapDescription_Parse(name.c_str(), text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        // Returns false instead of asserting, so the test can print the messages with the name of
        // the wall that failed.
        if (!builder.Build(description, map)) return false;
        WriteMap("levels/" + name + ".map", map);
        return leveltest::World().LoadMap(("levels/" + name + ".map").c_str());
    }
    // Standing on the floor at the point, facing along the yaw, with the
    // player body's cylinder.
    qelPuppet* Walker(const qelVec3& at, float yaw) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        puppet->vOrigin = at;
        puppet->yaw = yaw;
        puppet->Health = 100.0f;
        m_player.AttachPuppet(puppet, 0);
        puppet->Spawn();
        qelDict standing;
        standing.Set("viewHeight", "51.2");
        puppet->standingDef.Parse(standing);
        puppet->SetStandingPosture();
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        // The cylinder's size matters here, since the wall is met through the collider and not by
        // calling BeginClimb.
        world->radius = 16.0f;
        world->height = 56.0f;
        // The region is looked up from one unit above the floor, with no region given to start
        // from, and the result is set without firing an entry.
        world->SetRegion(leveltest::World().FindRegionAtPoint(nullptr, at + qelVec3(0, 0, 1)), false);
        puppet->SpawnComponents();
        return puppet;
    }

    qelPlayer m_player;
};

// Forward held walks into the wall, takes hold at its foot and pulls the
// body up to the ledge within six seconds. The second wall lies where the
// single-precision plane puts its foot a hair behind the plane.
TEST_F(ClimbWallLevel, ForwardHeldClimbsTheWallFromItsFoot) {
    // The east wall leans 10 units over a rise of 100 and is climbed toward +x; the west wall
    // leans 20 over 256 and is climbed toward -x. Start, yaw and top go with the direction.
    const struct {
        const char* name;
        const char* points;
        const char* wall;
        qelVec3 start;
        float yaw;
        float top;
    } cases[] = {
        {"climbeast",
         "point f0 0 0 0\npoint f1 200 0 0\npoint f2 200 200 0\npoint f3 0 200 0\n"
         "point l0 210 0 100\npoint l1 400 0 100\npoint l2 400 200 100\npoint l3 210 200 100\n",
         "rectangle climb f1 l0 l3 f2\n",
         {150.0f, 100.0f, 0.0f}, qelMath::HALF_PI, 100.0f},
        {"climbwest",
         "point f0 600 2480 0\npoint f1 1000 2480 0\npoint f2 1000 2800 0\npoint f3 600 2800 0\n"
         "point l0 380 2480 256\npoint l1 580 2480 256\npoint l2 580 2800 256\npoint l3 380 2800 256\n",
         "rectangle climb l1 f0 f3 l2\n",
         {640.0f, 2640.0f, 0.0f}, -qelMath::HALF_PI, 256.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(c.name, c.points, c.wall)) << Messages();
        qelPuppet* puppet = Walker(c.start, c.yaw);
        // The walk starts in PS_GROUND, the same state that ends the climb, so the loop may stop
        // on it only after a hold has been seen.
        bool held = false;
        int32 tick = 0;
        // Six seconds at 60 ticks each. The tick count is kept after the loop because reaching 360
        // means the body did not let go at the top.
        for (; tick < 360 && !(held && puppet->state == PS_GROUND); tick++) {
            m_player.m_cmd.buttons = BC_FORWARD;
            puppet->Tick();
            held = held || puppet->state == PS_CLIMB;
        }
        EXPECT_TRUE(held) << "took hold of the wall at " << puppet->vOrigin.x;
        EXPECT_LT(tick, 360) << "let go at the top within six seconds";
        // Half a second without input, so the body can come to rest on the ledge before its height
        // is compared with the top.
        for (int32 settle = 0; settle < 30; settle++) {
            m_player.m_cmd.buttons = 0;
            puppet->Tick();
        }
        EXPECT_FLOAT_EQ(puppet->vOrigin.z, c.top) << "on the ledge, at " << puppet->vOrigin.x;
        // The next case loads another map, so the player gives up this puppet first.
        m_player.m_puppet.Release();
    }
}

}  // namespace puppetStatesTest
