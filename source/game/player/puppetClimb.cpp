// Climbing walls in pulls, letting go with a jump, and grabbing a ledge to be
// drawn up onto it along an eased path.

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "math/angle.h"
#include "math/mathlib.h"

qelCvar g_ledgeGrabbing("g_ledgeGrabbing", "1",
                        "Allows the ability to grab ledges and climb over it (note: this option is always on for "
                        "multiplayer)",
                        CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

namespace {

constexpr int32 MODE_JUMP = 5;
constexpr int32 MODE_CLIMB = 18;
constexpr float CLIMB_SPEED_PER_NORMAL_Z = 1.024f;
constexpr float FIRST_PULL_TIME = 6.0f;
// Added once a tick. The first pull starts at 6, so it drives for 7 ticks and ends on the 20th; a
// pull started from 0 drives for 31 and ends on the 44th.
constexpr float PULL_STEP = 0.25f;
constexpr float PULL_DRIVE_END = 8.0f;
constexpr float PULL_END = 11.0f;
constexpr float WALL_PULL_SPEED = 4.096f;
constexpr float LADDER_PULL_SPEED = 3.072f;
constexpr float WALL_SPEED_DIVISOR = 8.0f;
constexpr float LADDER_SPEED_DIVISOR = 16.0f;
constexpr float PULL_PITCH_KICK = 0.05235988f;  // 3 degrees
constexpr float PULL_ROLL_KICK = 0.034906585f;  // 2 degrees
// In radians, about 40 degrees to either side.
constexpr float MAX_TURN_FROM_WALL = 0.7f;
constexpr float LOOK_RATE = 0.05f;
// The view tilts up over the lowest stretch of the wall and down near its top.
constexpr float LOOK_UP_REACH = 61.44f;
constexpr float LOOK_DOWN_REACH = 184.32f;
constexpr float LOOK_DOWN_DEGREES = 50.0f;
constexpr float LET_GO_SPEED = 2.944f;
constexpr float ANALOG_DEAD_ZONE = 1e-5f;
constexpr uint32 CLIMB_CLIP = CF_CLIPEDGES | CF_DROPOFF | CF_ALLOWCLIMB | CF_ALLOWCRAWL | CF_ALLOWRESTRICTEDAREAS |
                              CF_TRACKGROUND;
constexpr uint32 LEDGE_PROBE_CLIP = CF_CLIPEDGES | CF_IGNOREBLOCKERS | CF_DROPOFF | CF_NOCLIPSTATICS |
                                    CF_NOCLIPACTORS | CF_ALLOWRESTRICTEDAREAS | CF_CHECKLINKEDBRIDGES |
                                    CF_WALKWALLS | CF_TESTONLY | CF_COLLIDECEILING;
// Pins both masks to their exact bits, so a change to the clip flags' values stops the build
// instead of quietly changing how climbing collides.
static_assert(CLIMB_CLIP == 0x24185 && LEDGE_PROBE_CLIP == 0x1CC067);
constexpr float LEDGE_PROBE_RISE = 10.24f;
constexpr float LEDGE_PROBE_REACH = 40.96f;
constexpr float LEDGE_REACH_SHARE = 0.85f;
constexpr float LEDGE_EDGE_FACING = 0.95f;
constexpr float LEDGE_PITCH_KICK = 0.05235988f;
constexpr float LEDGE_WEAPON_PITCH_KICK = 0.10471976f;
constexpr float LEDGE_WEAPON_SWAY_KICK = -100.0f;
// At this rate the end mark of 0.15 is passed on the 23rd tick, at about 0.153.
constexpr float LEDGE_PULL_RATE = 0.0066666673f;
constexpr float LEDGE_PULL_END = 0.15f;

float Radians(float degrees) { return degrees * (qelMath::PI / 180.0f); }

// The region needs both the climb flag and a steep floor; a flagged but level region ends the
// climb.
bool Climbable(const qelRegion* region) { return region && (region->m_flags & RSF_CLIMB) && region->IsSteep(); }

bool Ladder(const qelRegion& region) { return region.m_pRegionSet && (region.m_pRegionSet->flags1 & RSF_LADDER); }

// The look along the wall in degrees: up near the bottom, down near the top.
float WallLook(const qelRegion& wall, float z) {
    // Heights beyond either end of the wall are clamped to 0, so the angle stays between -50 and
    // 90.
    const float h = std::max(z - wall.MinFloorHeight(), 0.0f);
    const float d = std::max(wall.MaxFloorHeight() - z, 0.0f);
    // The bottom is tested first, so on a wall shorter than both reaches the lower stretch
    // decides. Halfway up it, at 30.72, the look is 45 degrees.
    if (h <= LOOK_UP_REACH) return h / LOOK_UP_REACH * 90.0f;
    // Falls from 90 to -50 over the top stretch: with 92.16 left to climb it is 45 - 25 = 20
    // degrees, and at the very top -50.
    if (d <= LOOK_DOWN_REACH) return d / LOOK_DOWN_REACH * 90.0f - (LOOK_DOWN_REACH - d) * LOOK_DOWN_DEGREES / LOOK_DOWN_REACH;
    return 90.0f;
}

}  // namespace

qelPlayerWeapon* qelPuppet::Weapon() const { return m_pPlayer ? m_pPlayer->WeaponActor() : nullptr; }

void qelPuppet::BeginClimb(qelRegion* region) {
    if ((PlayerFlags & PF_NOCLIP) || !region) return;
    state = PS_CLIMB;
    SetMode(MODE_CLIMB);
    forwardSpeed = backwardSpeed = rightSpeed = leftSpeed = 0.0f;
    // The climb opens with a pull already under way, without any input. Its timer starts late, so
    // it is shorter than a normal pull, and jump cannot let go of the wall until it ends.
    PlayerFlags |= PF_CLIMBTHRUST;
    climbPullTime = FIRST_PULL_TIME;
    climbSpeed = region->m_floorPlane.Normal().z * CLIMB_SPEED_PER_NORMAL_Z;
    viewSprings[0].Rest();
    viewSprings[1].Rest();
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    movement->flags &= ~static_cast<uint32>(MCF_ALLOW_SLIDING);
    movement->velocity.x = movement->velocity.y = 0.0f;
    // Both ways off the wall, LeaveWallAtTop and LetGoOfWall, raise the weapon again.
    if (qelPlayerWeapon* weapon = Weapon()) weapon->Holster();
}

void qelPuppet::ClimbTick(const qelPlayerInput& cmd) {
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    qelRegion* wall = world->m_pRegion;
    // A teleport or a restored save can leave no region to hold on to.
    if (!wall) {
        LeaveWallAtTop();
        return;
    }
    UpdateCrouch(cmd);
    movement->velocity.x = movement->velocity.y = 0.0f;
    if (wall->m_flags & RSF_CLIMB) {
        // Closes a twentieth of the gap each tick, so the view glides when the wall's look angle
        // changes.
        lookPitch += (-Radians(WallLook(*wall, vOrigin.z)) - lookPitch) * LOOK_RATE;
    }
    const qelVec3& normal = wall->m_floorPlane.Normal();
    // Takes out the origin's distance from the wall's plane along its normal, which keeps small
    // errors from drifting the body off the surface.
    vOrigin -= normal * wall->m_floorPlane.Distance(vOrigin);
    yaw = qelAngle::Wrap(yaw + qelAngle::Wrap(cmd.yawDelta));
    // The command's pitch is not read while climbing; the player's own pitch fades to level by a
    // twentieth a tick.
    pitch -= pitch * LOOK_RATE;
    // Tested only during a pull, which is what carries the body off the wall's top. Leaving
    // changes the state, so the turn limit and the jump below are skipped.
    if ((PlayerFlags & PF_CLIMBTHRUST) && !Climbable(wall)) LeaveWallAtTop();
    if (state == PS_CLIMB) {
        // The yaw that faces straight into the wall, half a turn from its normal. For a normal
        // along -y, atan2 gives half a turn, and the sum is a full turn, which is yaw 0 facing +y.
        const float intoWall = std::atan2(normal.x, normal.y) + qelMath::PI;
        const float away = qelAngle(yaw).Diff(intoWall);
        if (away >= MAX_TURN_FROM_WALL) {
            // Only the excess is taken back: 0.9 away from the wall turns by 0.2 and leaves 0.7.
            yaw = qelAngle::Wrap(yaw - (away - MAX_TURN_FROM_WALL));
        } else if (away <= -MAX_TURN_FROM_WALL) {
            yaw = qelAngle::Wrap(yaw - (away + MAX_TURN_FROM_WALL));
        }
        if ((cmd.buttons & BC_JUMP) && !(PlayerFlags & PF_CLIMBTHRUST)) {
            LetGoOfWall();
            // LetGoOfWall has already run the air step for this tick, so going on would move the
            // body twice.
            return;
        }
    }
    TimePull(*wall);
    roll = qelAngle::Wrap(viewSprings[1].output);
    // Comes after TimePull, so a driven pull moves at 4.096 - 0.512 = 3.584 on a wall and 2.88 on
    // a ladder. Once the drive ends, the speed fades by an eighth or a sixteenth a tick.
    climbSpeed -= climbSpeed / (Ladder(*wall) ? LADDER_SPEED_DIVISOR : WALL_SPEED_DIVISOR);
    // A body facing away from the wall does not move.
    if (-(std::cos(yaw) * normal.y + std::sin(yaw) * normal.x) < 0.0f) return;
    const bool forward = (cmd.forwardMove > ANALOG_DEAD_ZONE) || (cmd.buttons & BC_FORWARD);
    if (forward && !(PlayerFlags & PF_CLIMBTHRUST)) StartPull();
    // The scale works on climbing as its cube: at 0.5 the climb runs at an eighth of its speed.
    const float scale = speedScale * speedScale * speedScale;
    const qelVec3 move(std::sin(yaw) * climbSpeed * scale, std::cos(yaw) * climbSpeed * scale, 0.0f);
    movement->velocity = move;
    qelClipInfo clip;
    world->MoveAndCollide(clip, move, CLIMB_CLIP);
}

void qelPuppet::LeaveWallAtTop() {
    state = PS_GROUND;
    SetMode(0);
    PlayerFlags &= ~static_cast<uint32>(PF_CLIMBTHRUST);
    climbSpeed = 0.0f;
    if (qelPlayerWeapon* weapon = Weapon()) weapon->Raise();
}

// A pull drives at its set speed until 8, sways the view once, and ends at 11.
void qelPuppet::TimePull(const qelRegion& wall) {
    if (!(PlayerFlags & PF_CLIMBTHRUST)) return;
    climbPullTime += PULL_STEP;
    if (climbPullTime < PULL_DRIVE_END) {
        // Set again on every driven tick, which undoes the fading from the tick before.
        climbSpeed = Ladder(wall) ? LADDER_PULL_SPEED : WALL_PULL_SPEED;
        return;
    }
    if (PlayerFlags & PF_CLIMBPULLSWAY) {
        PlayerFlags &= ~static_cast<uint32>(PF_CLIMBPULLSWAY);
        viewSprings[0].velocity = PULL_PITCH_KICK;
        // The roll changes side with each pull, because StartPull flips climbHand.
        viewSprings[1].velocity = climbHand ? -PULL_ROLL_KICK : PULL_ROLL_KICK;
    }
    if (climbPullTime >= PULL_END) {
        PlayerFlags &= ~static_cast<uint32>(PF_CLIMBTHRUST);
        // Back to 0, so the next StartPull counts as a fresh pull and may play the voice.
        climbPullTime = 0.0f;
    }
}

void qelPuppet::StartPull() {
    // The body rests for the tick that starts the pull; TimePull sets the driving speed on the
    // next one.
    climbSpeed = 0.0f;
    PlayerFlags |= PF_CLIMBTHRUST | PF_CLIMBPULLSWAY;
    // Replayed commands must not play the voice a second time.
    if (climbPullTime <= 0.0f && !PlayerPrediction_IsReplaying(this) && m_pPlayer) {
        const int32 voice = m_pPlayer->m_voice.sounds[playerVoice_t::CLIMB];
        if (voice >= 0) PlaySound(voice);
    }
    climbHand = !climbHand;
}

void qelPuppet::LetGoOfWall() {
    PlayerFlags |= PF_JUMPING | PF_HASJUMPED | PF_NOAIRFRICTION;
    state = PS_AIR;
    SetMode(MODE_JUMP);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    const float back = yaw + qelMath::PI;
    // Pushes straight back from where the player faces, with no upward speed.
    movement->velocity = qelVec3(std::sin(back) * LET_GO_SPEED, std::cos(back) * LET_GO_SPEED, 0.0f);
    movement->flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND;
    if (qelPlayerWeapon* weapon = Weapon()) weapon->Raise();
    static qelPlayerInput s_none;
    // Runs the air step at once, so the tick in which the player lets go still moves the body.
    AirTick(m_pPlayer ? m_pPlayer->m_cmd : s_none);
}

bool qelPuppet::TryLedgeGrab() {
    if (!InMultiplayerGame() && !g_ledgeGrabbing.GetBool()) return false;
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    const qelVec3 origin = vOrigin;
    // The origin is lifted above the eye only for the probe and is put back before any return, so
    // a refused grab leaves the body where it was.
    vOrigin.z += activeDef.viewHeight + LEDGE_PROBE_RISE;
    float rise = vOrigin.z;
    qelClipInfo clip;
    const qelVec3 reach(std::sin(yaw) * LEDGE_PROBE_REACH, std::cos(yaw) * LEDGE_PROBE_REACH, 0.0f);
    world->TestMove(clip, reach, LEDGE_PROBE_CLIP);
    qelRegion* ledge = clip.pContactRegion;
    // Becomes the probe's height above the ledge floor. With the origin at 0 and a view height of
    // 40 the probe is at 50.24, so a floor at 30 gives 20.24. A body height of 48 allows anything
    // below 40.8, which refuses floors too low to need a pull-up.
    if (ledge) rise -= ledge->GetFloorHeight(vOrigin);
    vOrigin = origin;
    if (clip.clipResult != 0 || !ledge || ledge->IsSteep()) return false;
    if (!(rise >= 0.0f && rise < LEDGE_REACH_SHARE * world->height)) return false;
    if (const regionEdge_t* edge = clip.pExitEdge) {
        const float facing = -(std::cos(yaw) * edge->unitNormal.y + std::sin(yaw) * edge->unitNormal.x);
        // The player must face the edge almost squarely, within about 18 degrees. A probe that
        // reports no edge skips this test.
        if (facing < LEDGE_EDGE_FACING || facing > 1.0f) return false;
    }
    ledgeTarget = clip.vInterceptVector;
    // The ledge becomes the current region before the body gets there; from here on the grab is
    // certain, and LedgePullUpTick moves the origin.
    world->SetRegion(ledge, true);
    state = PS_LEDGEPULLUP;
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    movement->velocity.Clear();
    ledgeProgress = 0.0f;
    viewSprings[0].velocity = LEDGE_PITCH_KICK;
    if (qelPlayerWeapon* weapon = Weapon()) {
        weapon->swaySpring2.velocity = LEDGE_WEAPON_PITCH_KICK;
        weapon->swaySpring1.velocity = LEDGE_WEAPON_SWAY_KICK;
    }
    // Sliding stays off during the pull-up, and LedgePullUpTick allows it again at the end.
    movement->flags &= ~static_cast<uint32>(MCF_ALLOW_SLIDING);
    forwardSpeed = backwardSpeed = rightSpeed = leftSpeed = 0.0f;
    return true;
}

// Eased toward the target; the pull-up ends early and keeps the eased place.
void qelPuppet::LedgePullUpTick() {
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    movement->velocity.Clear();
    ledgeProgress = std::min(ledgeProgress + LEDGE_PULL_RATE, 1.0f);
    const float blend = qelMath::CosArc(1.0f - ledgeProgress);
    // Each tick covers a share of the distance that is left, not of the whole path, so the steps
    // depend on where the body already is.
    vOrigin += (ledgeTarget - vOrigin) * blend;
    if (ledgeProgress < LEDGE_PULL_END) return;
    state = PS_GROUND;
    m_pWorldComponent->Toggle(true);
    movement->flags |= MCF_ALLOW_SLIDING;
}
