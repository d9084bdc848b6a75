// Walking, strafing, crouching, jumping, falling and landing.

#include <cmath>

#include "core/cvar.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "math/mathlib.h"
#include "math/quaternion.h"

extern qelCvar g_straferoll;

namespace {

// Next to AIR_CLIP this adds only CF_ALLOWCRAWL and CF_TRACKGROUND, the two things that matter to
// a body on its feet.
constexpr uint32 GROUND_CLIP = CF_CLIPEDGES | CF_DROPOFF | CF_ALLOWCLIMB | CF_ALLOWCRAWL | CF_GREASESLIDEOBJECTS |
                               CF_ALLOWRESTRICTEDAREAS | CF_CHECKLINKEDBRIDGES | CF_TRACKGROUND |
                               CF_COLLIDECEILING | CF_CANLANDONOBJECTS;
constexpr uint32 AIR_CLIP = CF_CLIPEDGES | CF_DROPOFF | CF_ALLOWCLIMB | CF_GREASESLIDEOBJECTS |
                            CF_ALLOWRESTRICTEDAREAS | CF_CHECKLINKEDBRIDGES | CF_COLLIDECEILING |
                            CF_CANLANDONOBJECTS;
// Pins the combined masks, so a flag renumbered elsewhere fails the build here. The two values
// differ by 0x20100, the bits of the two flags that only the ground mask has.
static_assert(GROUND_CLIP == 0x92E185 && AIR_CLIP == 0x90E085);

// While either is set the walking acceleration does nothing.
constexpr uint32 NO_WALK_CONTROL = MCF_SLIDING | MCF_DISABLE_AIR_FRICTION_UNTIL_LAND;
// An analog axis strictly inside this distance of 0 counts as centred, and the buttons are read
// for that axis instead.
constexpr float ANALOG_DEAD_ZONE = 1e-5f;
constexpr float STRAFE_ROLL = 0.0835f;
// The share of the remaining difference closed in a tick. From 0 toward 0.0835 the roll goes to
// 0.004175, then to about 0.00814, and so on ever more slowly.
constexpr float STRAFE_ROLL_RATE = 0.05f;
constexpr float STRAFE_ROLL_DECAY = 0.1f;
// A walker that just left a ledge may still jump while falling slower.
constexpr float LATE_JUMP_FALL_SPEED = -12.8f;
// AirTick closes an eighth of the gap to the target jump speed in each tick of the rise.
constexpr float JUMP_RISE_RATE = 0.125f;
constexpr float WATER_SURFACE_DEPTH = 5.12f;
// Landing depths handed to OnLandedGround are negative for a fall, so a harder landing is a
// smaller number.
constexpr float HARD_LANDING = -14.0f;
constexpr float CROUCH_LANDING = -4.0f;
constexpr float LANDING_PITCH_KICK = 0.05235988f;  // 3 degrees
constexpr float LANDING_SWAY_KICK = 0.06981317f;   // 4 degrees
// Serves both as the threshold and as the amount added: a component's landing depth of 8 becomes
// 16, one of 9 becomes 17, and 7.9 stays.
constexpr float DEEP_LANDING = 8.0f;
// The collider stops a walker at a wall's foot, on its plane; the plane's
// distance is rounded in single precision, so a point on it may read as a
// hair behind (a few 1e-5 at 600 units from the origin). Within this much it
// counts as on the plane, as the collider's own steep-floor test allows.
constexpr float WALL_PLANE_SLACK = 0.01f;

bool Zero(float value) { return value > -ANALOG_DEAD_ZONE && value < ANALOG_DEAD_ZONE; }

// Toward 0 by the amount, never past it.
float Lower(float speed, float amount) {
    // Lowering 0.3 by 0.5 gives 0, not -0.2, and -0.3 gives 0 as well. The amount must not be
    // negative, or the speed would grow away from 0.
    if (speed > 0.0f) return std::max(0.0f, speed - amount);
    return std::min(0.0f, speed + amount);
}

bool BehindWall(const qelRegion& wall, const qelVec3& point) {
    // A point 0.005 behind the plane still counts as on it, one 0.02 behind does not.
    return wall.m_floorPlane.Distance(point) < -WALL_PLANE_SLACK;
}

// Faces a wall whose normal points back against the yaw.
bool Faces(float yaw, const qelRegion& wall) {
    const qelVec3& normal = wall.m_floorPlane.Normal();
    // The sum is the dot product of the normal with the forward direction (sin yaw, cos yaw). At
    // yaw 0 a normal of (0, -1) gives 1 and is faced. A wall exactly side-on gives 0 and still
    // counts, so the test accepts up to 90 degrees to either side.
    return -(std::cos(yaw) * normal.y + std::sin(yaw) * normal.x) >= 0.0f;
}

}  // namespace

// Adds the four walking speeds to the velocity along the yaw, after moving them toward their
// limits. They are contributions on top of the velocity already there, not a replacement for it.
// Both the ground and the air tick call this before they move the body.
void qelPuppet::ApplyWalkAcceleration(const qelPlayerInput& cmd) {
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    float frontLimit = activeDef.frontspeed;
    float backLimit = activeDef.backspeed;
    float sideLimit = activeDef.sidespeed;
    const qelRegion* region = world->m_pRegion;
    // The region set scales only the limits, not the accelerations: at 0.5 the body ramps up as
    // quickly as before but stops at half the speed. In the air and on platforms the posture's own
    // limits hold.
    if (region && region->m_pRegionSet && world->OnGround() && !(world->m_flags & WCF_ON_PLATFORM)) {
        const float scale = region->m_pRegionSet->cameraMoveScalar;
        frontLimit *= scale;
        backLimit *= scale;
        sideLimit *= scale;
    }
    // Yaw 0 looks along +y with +x to the right; a quarter turn looks along +x with -y to the
    // right. StartJumpPad's atan2 and Faces rely on the same convention.
    const qelVec3 forward(std::sin(yaw), std::cos(yaw), 0.0f);
    const qelVec3 right(std::cos(yaw), -std::sin(yaw), 0.0f);
    const bool strafing = (cmd.buttons & (BC_STRAFELEFT | BC_STRAFERIGHT)) != 0;
    // Done before the early return below, so the roll settles even while walking control is off.
    // With no strafe input it loses a tenth a tick: 0.08 becomes 0.072.
    if (!strafing && Zero(cmd.sideMove)) strafeRoll -= strafeRoll * STRAFE_ROLL_DECAY;
    // The four speeds are frozen here, neither raised nor lowered, and count again from the same
    // values once the flags are gone.
    if (movement->flags & NO_WALK_CONTROL) return;
    UpdateWalkSpeeds(cmd, frontLimit, backLimit, sideLimit, STRAFE_ROLL, STRAFE_ROLL_RATE);
    qelVec3& velocity = movement->velocity;
    // Opposite directions have separate speeds and cancel in the sum: 0.4 forward and 0.4 backward
    // add nothing.
    velocity += forward * forwardSpeed;
    velocity -= forward * backwardSpeed;
    velocity += right * rightSpeed;
    velocity -= right * leftSpeed;
}

// The four speeds toward their limits; strafing rolls the view toward the
// roll at that rate of the difference a tick.
void qelPuppet::UpdateWalkSpeeds(const qelPlayerInput& cmd, float frontLimit, float backLimit, float sideLimit,
                                 float strafeRollTarget, float strafeRollRate) {
    const float f = cmd.forwardMove;
    // With the axis centred, each of the two buttons drives its own speed toward the full limit,
    // and a speed whose button is up is lowered. Outside the dead zone the buttons of this axis
    // are not read at all.
    if (Zero(f)) {
        forwardSpeed = (cmd.buttons & BC_FORWARD) ? qelMath::Accelerate(forwardSpeed, activeDef.frontaccel, frontLimit)
                                                  : Lower(forwardSpeed, activeDef.frontdeaccel);
        backwardSpeed = (cmd.buttons & BC_BACKWARD) ? qelMath::Accelerate(backwardSpeed, activeDef.backaccel, backLimit)
                                                    : Lower(backwardSpeed, activeDef.backdeaccel);
    } else if (f >= 0.0f) {
        // The deflection scales the limit, not the acceleration: at 0.5 the speed heads for half
        // of frontLimit. The opposite speed is lowered in the same tick, so a reversal overlaps
        // the two for a while.
        forwardSpeed = qelMath::Accelerate(forwardSpeed, activeDef.frontaccel, f * frontLimit);
        backwardSpeed = Lower(backwardSpeed, activeDef.backdeaccel);
    } else {
        backwardSpeed = qelMath::Accelerate(backwardSpeed, activeDef.backaccel, -f * backLimit);
        forwardSpeed = Lower(forwardSpeed, activeDef.frontdeaccel);
    }

    // The cvar gates only the tilt of the view. The side speeds change the same way with it off.
    const bool roll = g_straferoll.GetBool();
    const float g = cmd.sideMove;
    if (Zero(g)) {
        if (cmd.buttons & BC_STRAFERIGHT) {
            rightSpeed = qelMath::Accelerate(rightSpeed, activeDef.sideaccel, sideLimit);
            if (roll) strafeRoll += (strafeRollTarget - strafeRoll) * strafeRollRate;
        } else {
            rightSpeed = Lower(rightSpeed, activeDef.sidedeaccel);
        }
        if (cmd.buttons & BC_STRAFELEFT) {
            leftSpeed = qelMath::Accelerate(leftSpeed, activeDef.sideaccel, sideLimit);
            // This is the mirror image of the right-hand case and converges on minus the target:
            // from 0 the first step is -0.004175. With both buttons held the two steps nearly
            // cancel.
            if (roll) strafeRoll -= (strafeRoll + strafeRollTarget) * strafeRollRate;
        } else {
            leftSpeed = Lower(leftSpeed, activeDef.sidedeaccel);
        }
    } else if (g >= 0.0f) {
        // A partly deflected axis also leans less: 0.5 aims at half the target roll.
        if (roll) strafeRoll += (std::fabs(g) * strafeRollTarget - strafeRoll) * strafeRollRate;
        rightSpeed = qelMath::Accelerate(rightSpeed, activeDef.sideaccel, g * sideLimit);
        leftSpeed = Lower(leftSpeed, activeDef.sidedeaccel);
    } else {
        if (roll) strafeRoll -= (strafeRoll + std::fabs(g) * strafeRollTarget) * strafeRollRate;
        leftSpeed = qelMath::Accelerate(leftSpeed, activeDef.sideaccel, -g * sideLimit);
        rightSpeed = Lower(rightSpeed, activeDef.sidedeaccel);
    }
}

// Starts a jump if the button, the posture and the footing allow it. True means the jump has begun
// and AirTick has already moved the body for this tick.
bool qelPuppet::TryJump(const qelPlayerInput& cmd) {
    if (!activeDef.bAllowJump) return false;
    const bool held = (cmd.buttons & BC_JUMP) != 0;
    // PF_HASJUMPED is the latch against repeated jumps from one long press. It is dropped when the
    // button is up, here or just below, and by AirTick on landing. A crawling body can drop the
    // latch but cannot jump.
    if (PlayerFlags & (PF_HASJUMPED | PF_CRAWLING)) {
        if (!held) PlayerFlags &= ~static_cast<uint32>(PF_HASJUMPED);
        return false;
    }
    if (!held) {
        PlayerFlags &= ~static_cast<uint32>(PF_HASJUMPED);
        return false;
    }
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    // One of the three is enough, and the last needs no ground at all: a vertical speed of -5
    // passes, exactly -12.8 does not.
    const bool canLeave = OnGround() || (movement->flags & MCF_ALLOW_SLIDING) ||
                          movement->velocity.z > LATE_JUMP_FALL_SPEED;
    if (!canLeave) return false;
    // A replay runs the same inputs again, so the voice would be heard again with each pass. A
    // negative index means no sound is set.
    if (!PlayerPrediction_IsReplaying(this) && m_pPlayer) {
        const int32 voice = m_pPlayer->m_voice.sounds[playerVoice_t::JUMP];
        if (voice >= 0) PlaySound(voice);
    }
    PlayerFlags |= PF_JUMPING | PF_HASJUMPED;
    // The rise in AirTick starts from 0, whatever speed an earlier jump left behind.
    jumpSpeed = 0.0f;
    state = PS_AIR;
    SetMode(5);
    // Sliding down a slope the jump leaves along its normal, without control.
    const qelRegion* region = Region();
    if ((movement->flags & MCF_SLIDING) && region) {
        movement->velocity = region->m_floorPlane.Normal() * (movement->velocity.Unit() * 0.5f);
        // This flag is part of NO_WALK_CONTROL, so the AirTick below already adds no walking
        // speed. That tick also sets the vertical speed from jumpSpeed, so the horizontal part is
        // what remains of the launch set above. PF_NOAIRFRICTION stays until OnLandedGround clears
        // it.
        movement->flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND;
        PlayerFlags |= PF_NOAIRFRICTION;
    }
    AirTick(cmd);
    return true;
}

// Runs one tick on foot. The order matters: a jump pad takes the body over first, then the posture
// is set because the jump and the acceleration read activeDef, and the move comes last. Climbing
// can start before the move, from the floor underfoot, or after it, from a wall the move met.
void qelPuppet::GroundTick(const qelPlayerInput& cmd) {
    qelAssert(m_pWorldComponent);
    qelAssert(m_pMovementComponent);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    CheckJumpPad(world->m_pRegion);
    // CheckJumpPad may just have launched the body; from then on JumpPadTick moves it, and walking
    // here would disturb the arc.
    if (state == PS_JUMPPAD) return;
    if (PlayerFlags & PF_CRAWLING) {
        SetCrouchingPosture();
    } else {
        SetStandingPosture();
    }
    // AirTick has already done the look, the acceleration and the move, and going on would do them
    // twice.
    if (TryJump(cmd)) return;
    UpdateLook(cmd);
    ApplyWalkAcceleration(cmd);
    UpdateCrouch(cmd);
    if (world->OnGround()) {
        qelRegion* region = world->m_pRegion;
        if (activeDef.bAllowClimb && region->IsSteepFacing(yaw)) {
            BeginClimb(region);
            return;
        }
        // TryJump accepts this flag in place of ground under the feet.
        movement->flags |= MCF_ALLOW_SLIDING;
        const qelVec3& normal = region->m_floorPlane.Normal();
        qelVec3& velocity = movement->velocity;
        // Downhill only: a positive product means the body moves the way the slope faces. With
        // normal (0.6, 0, 0.8), a velocity of (1, 0, 0) gives 0.6 and is tilted, while (-1, 0, 0)
        // gives -0.6 and is left alone. Level floors, at normal.z of 1, need no tilt, and slopes
        // of 60 degrees or steeper are left out.
        if (normal.z > 0.5f && normal.z < 1.0f && velocity.x * normal.x + velocity.y * normal.y > 0.0f) {
            velocity = velocity * normal.ToQuatFromUp();
        }
    }
    qelClipInfo clip;
    world->MoveAndCollide(clip, movement->velocity, GROUND_CLIP);
    qelRegion* wall = clip.pClimbRegion;
    // The wall must be faced, its top must be above the origin and the origin must not be behind
    // its plane; otherwise the body would start climbing something it has passed or already stands
    // over.
    if (activeDef.bAllowClimb && wall && Faces(yaw, *wall) && vOrigin.z < wall->MaxFloorHeight() &&
        !BehindWall(*wall, vOrigin)) {
        // The origin is put on the point of contact before the region changes and the climb
        // begins, so both start from the wall itself.
        vOrigin = clip.vInterceptVector;
        world->SetRegion(wall, true);
        BeginClimb(wall);
        return;
    }
    // The input is the same as for the first attempt, so this succeeds only when something changed
    // in between, for instance when UpdateCrouch stood the body up or the move ended a fast fall.
    if (world->OnGround()) TryJump(cmd);
}

// Runs one tick off the ground. True means a ledge was grabbed; starting a climb or landing still
// returns false. TryJump calls this for the first tick of a jump.
bool qelPuppet::AirTick(const qelPlayerInput& cmd) {
    qelAssert(m_pWorldComponent);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    UpdateLook(cmd);
    if (PlayerFlags & PF_JUMPING) {
        if (cmd.buttons & BC_JUMP) {
            // The speed nears jumpMaxSpeed times jumpScale by eighths: with a target of 16 it goes
            // 2, 3.75, 5.28. Passing jumpMinSpeed caps it there and ends the rise, so despite its
            // name that field is the upper bound.
            jumpSpeed += (jumpMaxSpeed * jumpScale - jumpSpeed) * JUMP_RISE_RATE;
            if (jumpSpeed > jumpMinSpeed) {
                jumpSpeed = jumpMinSpeed;
                PlayerFlags &= ~static_cast<uint32>(PF_JUMPING);
            }
            movement->velocity.z = jumpSpeed;
        } else {
            // Letting go ends the rise for good, since only TryJump sets the flag again. A short
            // press therefore gives a low jump.
            PlayerFlags &= ~static_cast<uint32>(PF_JUMPING);
        }
    }
    ApplyWalkAcceleration(cmd);
    qelClipInfo clip;
    world->MoveAndCollide(clip, movement->velocity, AIR_CLIP);
    if (qelRegion* wall = clip.pClimbRegion; wall && Faces(yaw, *wall)) {
        // Only x and y come from the contact point. The height stays where the jump or fall had
        // brought it, unlike in GroundTick, which takes the whole point.
        vOrigin.x = clip.vInterceptVector.x;
        vOrigin.y = clip.vInterceptVector.y;
        world->SetRegion(wall, true);
        BeginClimb(wall);
    } else if (movement->velocity.z < 0.0f && clip.clipResult != 0 && TryLedgeGrab()) {
        return true;
    }
    // A body still rising is not landed even if the component reports ground, or the first tick of
    // a jump could cancel it. Clearing PF_HASJUMPED here lets a button still held jump again.
    if (world->OnGround() && movement->velocity.z <= 0.0f) {
        PlayerFlags &= ~static_cast<uint32>(PF_JUMPING | PF_HASJUMPED);
        state = PS_GROUND;
    }
    const qelRegion* region = world->m_pRegion;
    const qelRegionSet* set = region ? region->m_pRegionSet : nullptr;
    // The origin must be more than 5.12 below the surface: with water at 100, only below 94.88.
    if (set && set->IsWater() && vOrigin.z < set->waterHeight - WATER_SURFACE_DEPTH) {
        SetSwimmingPosture();
        // The next water check fires the water event again.
        if (movement->velocity.z <= 0.0f) world->m_waterLevel = 0;
        return false;
    }
    SetStandingPosture();
    return false;
}

void qelPuppet::UpdateCrouch(const qelPlayerInput& cmd) {
    if (!activeDef.bAllowCrouch) return;
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    const uint16 regionFlags = world->m_pRegion ? world->m_pRegion->m_flags : 0;
    const bool crouchHeld = (cmd.buttons & BC_CROUCH) != 0;
    const bool crawling = (PlayerFlags & PF_CRAWLING) != 0;
    // The button crouches only a body on the ground, while an RSF_ENTERCRAWL region forces it in
    // any state and without the button.
    if ((state == PS_GROUND && crouchHeld && !crawling) || (regionFlags & RSF_ENTERCRAWL)) {
        PlayerFlags |= PF_CRAWLING;
        SetCrouchingPosture();
        m_events.Invoke("OnCrouch");
        // Taken from baseHeight and not from the current height, so running this again in a
        // forcing region keeps half height instead of halving it once more.
        world->height = world->baseHeight * 0.5f;
    } else if (!crouchHeld && crawling && !(regionFlags & (RSF_ENTERCRAWL | RSF_CRAWL))) {
        PlayerFlags &= ~static_cast<uint32>(PF_CRAWLING);
        SetStandingPosture();
        world->height = world->baseHeight;
    }
}

// Settles the body on the floor and reacts to how hard it came down. The argument is negative for
// a fall and is separate from the component's own landingDepth, which is compared with a positive
// limit.
void qelPuppet::OnLandedGround(float landingDepth) {
    qelAssert(m_pMovementComponent);
    qelAssert(m_pWorldComponent);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    if (!world->m_pRegion) return;
    movement->velocity.z = 0.0f;
    vOrigin.z = world->floorHeight;
    if (world->landingDepth >= DEEP_LANDING) world->landingDepth += DEEP_LANDING;
    if (state == PS_AIR) {
        jumpSpeed = 0.0f;
        state = PS_GROUND;
    }
    PlayerFlags &= ~static_cast<uint32>(PF_NOAIRFRICTION);
    // Swimmers get the settling above but no kick and no event.
    if (state == PS_SWIMSURFACE || state == PS_UNDERWATER) return;
    // At -14 or below both the kick and the event below happen; at -5 only the event; at exactly
    // -4 neither.
    if (landingDepth <= HARD_LANDING) {
        viewSprings[0].velocity = LANDING_PITCH_KICK;
        if (qelPlayerWeapon* weapon = m_pPlayer ? m_pPlayer->WeaponActor() : nullptr) {
            weapon->swaySpring2.velocity = LANDING_SWAY_KICK;
        }
    }
    if (landingDepth < CROUCH_LANDING) m_events.Invoke("OnCrouch");
}
