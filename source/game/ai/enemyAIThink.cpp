// The movement think of the enemy AI: the tick handler of the movement
// modes hands over to the think of the current action, which turns the
// enemy toward its targets, picks the movement mode by how far it still has
// to go and hands over to an attack when one is offered; and the steering
// operations the thinks share.

#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "math/angle.h"
#include "math/mathlib.h"

namespace {

constexpr float AIR_NEAR_TURN_LIMIT = 1.0471976f;         // 60 degrees
constexpr float UNDERWATER_NEAR_TURN_LIMIT = 0.5235988f;  // 30 degrees
constexpr float FLIGHT_CLIMB_SCALE = 0.8f;
constexpr float APPROACH_SCALE = 1.5f;
constexpr float COVER_APPROACH_SCALE = 0.75f;

// Into [-pi, pi] however far outside it lies (a script may pass any float).
float WrapAngle(float angle) {
    // One fmod brings any finite angle inside one full turn with its sign kept, so a single
    // correction below is enough: 10.0 becomes 3.717, which is past pi, and then -2.566.
    if (angle > qelMath::PI || angle < -qelMath::PI) angle = std::fmod(angle, qelMath::TWO_PI);
    if (angle > qelMath::PI) angle -= qelMath::TWO_PI;
    if (angle < -qelMath::PI) angle += qelMath::TWO_PI;
    return angle;
}

float CollisionRadius(const qelGameObject* object) {
    // The kind check must come before the cast. A null object, one that is not an actor and an
    // actor without a world component all count as radius 0, so callers need no test of their own.
    if (!object || !object->IsKindOf(qelActor::s_runtimeClass)) return 0.0f;
    const qelComponent* world = static_cast<const qelActor*>(object)->m_pWorldComponent;
    return world ? static_cast<const qelWorldComponent*>(world)->radius : 0.0f;
}

// The actions whose thinks exist; the others only evade.
bool HasThink(uint8 action) {
    // Keep this list in step with the switch in MODE_Movement: an action with a case there but not
    // listed here falls through to the default and never thinks.
    return action == EAIA_PATROL || action == EAIA_ATTACK || action == EAIA_SNIPE || action == EAIA_INSECT ||
           action == EAIA_HOVER;
}

}  // namespace

// ---------------------------------------------------------------------------
// Steering

void qelEnemyAIComponent::Turn(float limit, float delta) {
    // A NaN or infinity let through here would end up in the owner's yaw, and every later turn
    // would build on it.
    if (!std::isfinite(limit) || !std::isfinite(delta)) return;
    // Each call covers a quarter of the clamped difference, so the turn eases out as the enemy
    // comes to face its target. With a limit of 60 degrees, a difference of 90 gives a step of 15
    // and a difference of 20 gives 5.
    float step = (delta < -limit ? -limit : (delta > limit ? limit : delta)) * 0.25f;
    // With a limit of zero or more the quarter step can't exceed the difference. This catches a
    // negative limit, where the clamp would turn an enemy that already faces its target.
    if (qelMath::Fabs(step) > qelMath::Fabs(delta)) step = delta;
    const float speed = qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f;
    step = WrapAngle(step * speed);
    qelActor* owner = Owner();
    owner->yaw = WrapAngle(owner->yaw + step);
}

// Takes a snapshot of the velocity for the rest of the think. It has to run before the climb in
// ThinkAttack, which reads m_fDirLength from it.
void qelEnemyAIComponent::GetMovementInfo() {
    qelMovementComponent* movement = Movement();
    qelAssert(movement);
    if (!movement) return;
    qelAIMovementInfo& info = m_movementInfo;
    info.m_vVelocity = movement->velocity;
    const float lengthSq = info.m_vVelocity.UnitSq();
    info.m_vDirection = info.m_vVelocity * qelMath::InvSqrt(lengthSq);
    const float directionSq = info.m_vDirection.UnitSq();
    // A squared length times its inverse square root is the length itself; the XY length below is
    // worked out the same way.
    info.m_fDirLength = directionSq * qelMath::InvSqrt(directionSq);
    info.m_vVelocityXY[0] = info.m_vVelocity.x;
    info.m_vVelocityXY[1] = info.m_vVelocity.y;
    const float scaleXY = qelMath::InvSqrt(info.m_vVelocity.x * info.m_vVelocity.x + info.m_vVelocity.y * info.m_vVelocity.y);
    info.m_vDirectionXY[0] = info.m_vVelocity.x * scaleXY;
    info.m_vDirectionXY[1] = info.m_vVelocity.y * scaleXY;
    const float directionXYSq = info.m_vDirectionXY[0] * info.m_vDirectionXY[0] + info.m_vDirectionXY[1] * info.m_vDirectionXY[1];
    info.m_fDirLengthXY = directionXYSq * qelMath::InvSqrt(directionXYSq);
    info.m_fSpawnYawDelta = static_cast<float>(qelAngle(m_fSpawnYaw).Diff(Owner()->yaw));
}

// The angle to steer by toward the point: straight at it when the way is
// clear, else the first clear side probe, alternating sides by serial.
float qelEnemyAIComponent::GetAvoidanceAngle(const qelVec3& point, float distance) {
    qelWorldComponent* world = World();
    qelAssert(world);
    qelActor* owner = Owner();
    // This angle is relative to the owner's yaw, as are the angles returned below, so yaw is added
    // only for the trace itself.
    const float direct = owner->GetDeltaFromPoint(point);
    if (!world) return direct;
    // The probes are test moves: nothing changes between them.
    const qelCModelActorBurst probes(owner, world->ProbeReach(point, distance));
    qelClipInfo clip;
    if (!world->TracePoint(point, m_clipFlags, &clip)) return direct;
    // Being blocked by the target itself is no reason to go around it. The last test keeps an
    // ownerless collider from matching an empty target, since both would compare as null.
    if (clip.pContactCollider && clip.pContactCollider->GetOwner() == owner->target.Get() && owner->target) return direct;
    // An even objID tries the minus side first and an odd one the plus side, so enemies with
    // neighbouring numbers part around the same obstacle. The probes widen in pairs: one step to
    // either side, then two, up to five, ten traces at most.
    const int32 side = owner->objID % 2;
    for (int32 i = 1; i <= 5; i++) {
        for (int32 j = 0; j < 2; j++) {
            const float offset = static_cast<float>(i) * AVOIDANCE_STEP;
            const bool left = j == side;
            const float candidate = left ? direct - offset : direct + offset;
            const float bias = left ? -AVOIDANCE_BIAS : AVOIDANCE_BIAS;
            if (!world->TraceAtAngle(WrapAngle(owner->yaw + candidate), distance, m_clipFlags)) {
                // The angle returned is the clear one plus a bias with the sign of its side, so it
                // differs from the angle that was traced.
                return WrapAngle(candidate + bias);
            }
        }
    }
    // With all ten probes blocked the enemy keeps heading straight for the point.
    return direct;
}

// ---------------------------------------------------------------------------
// The movement think

void qelEnemyAIComponent::MODE_Movement() {
    qelActor* owner = Owner();
    // These returns, like the one for a playing cinema below, also skip TryEvade, so the enemy
    // neither thinks nor evades.
    if (!owner || (owner->Flags & AF_HIDDEN) || CurrentMode() == EAIM_NUKED) return;
    qelModeStateComponent* modes = ModeState();
    qelAnimTrackComponent* track = AnimTrack();
    if (!(modes->ModeFlags() & MF_IDLE) && track) track->Flags() &= ~ANF_NOACCUMULATION;
    if (g_pCinemaPlayer && g_pCinemaPlayer->Playing()) return;
    // An action type read from level data past the last one runs no think.
    switch (HasThink(m_eAction) ? m_eAction : NUMENEMYAIACTIONTYPES) {
    case EAIA_PATROL: ThinkPatrol(); break;
    case EAIA_ATTACK: ThinkAttack(); break;
    case EAIA_SNIPE: ThinkSnipe(); break;
    case EAIA_INSECT: ThinkInsect(); break;
    case EAIA_HOVER: ThinkHover(); break;
    default: break;
    }
    // Runs after the think, even when the think has just chosen a mode, and also for actions that
    // have no think.
    TryEvade();
}

int32 qelEnemyAIComponent::MovingMode() const {
    // A fleeing enemy without flee animation flags runs away in the ordinary move mode.
    return (m_targetInfo.cPath.m_eType == EAITT_FLEE && m_wFleeAnimFlags != 0) ? EAIM_FLEE : EAIM_MOVE;
}

void qelEnemyAIComponent::SwitchToAttack(int32 mode) { RestartMode(mode); }

void qelEnemyAIComponent::TurnOnGround(int32 entryMode) {
    if (m_aiFlags & EAIGF_NO_AUTO_TURN) return;
    // A standing enemy faces what it sees, while a moving one faces where its path leads.
    if (ModeState()->ModeFlags() & MF_IDLE) {
        Turn(TURN_LIMIT, m_targetInfo.cSight.m_fDeltaAngle);
        return;
    }
    float limit = m_targetInfo.cPath.m_fDist < GROUND_TURN_DISTANCE ? NEAR_TURN_LIMIT : TURN_LIMIT;
    // The slow-down applies to the mode the think began with, since the caller may have changed
    // the mode by now.
    if (entryMode == EAIM_MOVE_SLOW) limit *= 0.5f;
    Turn(limit, m_targetInfo.cPath.m_fDeltaAngle);
}

float qelEnemyAIComponent::ArrivalDistance(int32 entryMode) const {
    const qelAITargetInfo& path = m_targetInfo.cPath;
    float arrival = ARRIVAL_DISTANCE;
    if (path.m_eType == EAITT_PATH) {
        arrival = entryMode == EAIM_MOVE_SLOW ? SLOW_PATH_ARRIVAL_DISTANCE : PATH_ARRIVAL_DISTANCE;
    } else if (path.m_eType == EAITT_COVER) {
        arrival = PATH_ARRIVAL_DISTANCE;
    }
    // Doubling the distance for an idle enemy keeps it from setting off again at the first small
    // move of its goal. It comes before the radii are added, so only the base distance is doubled.
    if (ModeState()->ModeFlags() & MF_IDLE) arrival *= 2.0f;
    if (path.m_ppTarget && path.m_ppTarget->Get()) {
        const float targetRadius = CollisionRadius(path.m_ppTarget->Get());
        const qelWorldComponent* world = World();
        if (path.m_eType == EAITT_COVER) {
            arrival += (targetRadius + (world ? world->wallRadius : 0.0f)) * COVER_APPROACH_SCALE;
        } else {
            // The radii keep large actors from having to overlap to count as arrived. Radii of 30
            // and 20 add 75 here; for cover, a target radius of 30 and a wall radius of 20 add
            // 37.5.
            arrival += (targetRadius + (world ? world->radius : 0.0f)) * APPROACH_SCALE;
        }
    }
    return arrival;
}

void qelEnemyAIComponent::ThinkAttack() {
    qelAnimTrackComponent* track = AnimTrack();
    // Nothing is turned, targeted or switched until the animation blend is over.
    if (track && track->Blending()) return;
    qelModeStateComponent* modes = ModeState();
    // Kept because the flight branch sets a new mode before the arrival checks, which need to know
    // how this think started.
    const int32 entryMode = modes->Mode();
    GetTargetInfo(true, true);
    GetMovementInfo();
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    const qelAITargetInfo& path = m_targetInfo.cPath;
    if (m_eBehavior == EAIB_AIR || m_eBehavior == EAIB_UNDERWATER) {
        // Closer than this the direction to the goal swings widely with each small move, so a
        // flier holds its heading.
        if (path.m_fDist > FLIGHT_MIN_TURN_DISTANCE) {
            float limit = TURN_LIMIT;
            if (path.m_fDist <= FLIGHT_TURN_DISTANCE) {
                limit = m_eBehavior == EAIB_AIR ? AIR_NEAR_TURN_LIMIT : UNDERWATER_NEAR_TURN_LIMIT;
            }
            Turn(limit, path.m_fDeltaAngle);
        }
        modes->SetMode(MovingMode());
        if (qelMovementComponent* movement = Movement()) {
            // A sight target at the enemy's own point gives no climb.
            const float length = sight.m_vDeltaTargetPos.Unit();
            // The climb is the vertical share of the direction to the sight target. A height of 30
            // over a distance of 50 with a direction length of 1 gives 0.6 * 1 * 0.8 = 0.48.
            movement->velocity.z =
                length > 0.0f ? sight.m_vDeltaTargetPos.z / length * m_movementInfo.m_fDirLength * FLIGHT_CLIMB_SCALE : 0.0f;
        }
    } else {
        TurnOnGround(entryMode);
    }
    // Attacks are considered only when the target lies within the turn limit to either side.
    if (sight.Target() && qelMath::Fabs(sight.m_fDeltaAngle) <= TURN_LIMIT) {
        const int32 attack = ChooseAttack();
        if (attack > 0) {
            SwitchToAttack(attack);
            return;
        }
        if (sight.m_fDistXY <= SLOW_DOWN_DISTANCE) {
            // No attack was offered but the target is near: the enemy closes in slowly, unless it
            // is already in the full move mode, which it keeps. The arrival checks are skipped
            // either way.
            if (modes->Mode() != EAIM_MOVE) modes->SetMode(EAIM_MOVE_SLOW);
            return;
        }
    }
    const float arrival = ArrivalDistance(entryMode);
    // A turn on the spot plays its cycle to the end before a move or an arrival may replace it;
    // the attack and slow-down above can still cut it short.
    if (entryMode == EAIM_MOVE_TURN && !(track && track->CycleCompleted())) return;
    if (path.m_fDist > arrival) {
        // An enemy in cover stays there while its sight is on an attacker, however far away its
        // path goal is.
        if (modes->Mode() == EAIM_COVER && sight.m_eType == EAITT_ATTACKER) return;
        modes->SetMode(MovingMode());
        return;
    }
    OnArrived();
}

void qelEnemyAIComponent::OnArrived() {
    qelModeStateComponent* modes = ModeState();
    const qelAITargetInfo& path = m_targetInfo.cPath;
    switch (path.m_eType) {
    case EAITT_ATTACKER:
        if (modes->Mode() != EAIM_MOVE) modes->SetMode(EAIM_MOVE_SLOW);
        break;
    case EAITT_OBJECT: {
        qelAssert(path.m_ppTarget && path.m_ppTarget->RefType());
        qelActor* object = path.Target();
        const qelWorldComponent* world = object ? static_cast<const qelWorldComponent*>(object->m_pWorldComponent) : nullptr;
        // The mode is left alone here, so the callback is invoked on each think that arrives at
        // this object.
        if (world && (world->m_flags & WCF_INVOKE_COLLIDE_CALLBACK)) object->m_events.InvokePointer("OnCollide", Owner());
        break;
    }
    case EAITT_COVER: modes->SetMode(EAIM_COVER); break;
    default: modes->SetMode(EAIM_IDLE); break;
    }
}

void qelEnemyAIComponent::ThinkSnipe() {
    GetTargetInfo(false, true);
    GetMovementInfo();
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    // A sniper only turns: no path is followed, and Tick puts it back on its spawn point
    // horizontally.
    Turn(TURN_LIMIT, sight.m_fDeltaAngle);
    qelModeStateComponent* modes = ModeState();
    if (sight.Target() && qelMath::Fabs(sight.m_fDeltaAngle) <= TURN_LIMIT) {
        const int32 attack = ChooseAttack();
        if (attack > 0) {
            SwitchToAttack(attack);
        } else {
            modes->SetMode(EAIM_IDLE);
        }
        return;
    }
    const qelAnimTrackComponent* track = AnimTrack();
    // With no target in front of it, a sniper looking back toward its leash finishes the current
    // animation cycle before it goes idle.
    if (sight.m_eType == EAITT_LEASH && track && track->CycleCompleted()) modes->SetMode(EAIM_IDLE);
}
