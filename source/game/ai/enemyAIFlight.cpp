// The movement thinks of the patrol and of the flyers: a patrol walks the
// points of its path slowly until something alerts it; the insect flits
// about its path target, rolling into its turns; the hover keeps the height
// of its leash; and the flight steering they share.

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "math/angle.h"
#include "math/mathlib.h"

namespace {

constexpr float PATROL_ARRIVAL = 102.4f;
constexpr float ALERTED_PATROL_MISC_TIME = 2.0f;
constexpr float INSECT_TURN_LIMIT = 0.13962634f;  // 8 degrees
constexpr float INSECT_MAX_CLIMB = 8.0f;
// About two thirds of a degree for each think, so a full 25-degree bank builds up over some 38
// thinks.
constexpr float INSECT_ROLL_STEP = 0.011635529f;
constexpr float MAX_BANK = 0.43633232f;  // 25 degrees
constexpr float BANK_SCALE = 0.75f;
constexpr float HOVER_ATTACK_ANGLE = 1.5707964f;  // 90 degrees
constexpr float HOVER_SPEED_FACTOR = 2.0f;
constexpr float HOVER_TURN_FACTOR = 0.5f;
constexpr float FLIGHT_TURN_STEP = 0.13962634f;  // 8 degrees, by the turn factor
constexpr float FLIGHT_CLIMB_RATE = 8.0f / 15.0f;
constexpr float FALLING_CLIMB_BOOST = 1.5f;
constexpr float FLIGHT_MAX_CLIMB = 10.0f;
constexpr float PITCH_PER_CLIMB = 0.034906585f;  // 2 degrees per unit of vertical speed
constexpr float TARGET_AIM_HEIGHT = 0.8f;
constexpr float TILT_FRACTION = 1.0f / 8.0f;

float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// Toward the goal by at most step, never past it.
float Approach(float value, float goal, float step) {
    // The step must not be negative, or the value would move away from the goal. From 0 toward 5
    // by 2 it gives 2, then 4, then 5.
    if (value < goal) return value + step < goal ? value + step : goal;
    return value - step > goal ? value - step : goal;
}

float GameSpeed() { return qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f; }

// The class is tested before the cast, so a null or an object that is no actor gives null.
qelActor* AsActor(qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

}  // namespace

void qelEnemyAIComponent::ThinkPatrol() {
    if (m_fAlertTime > 0.0f || m_pathTID < 0) {
        // The tick puts the medium's action back, so this runs every tick
        // the condition holds.
        m_fMiscTime = ALERTED_PATROL_MISC_TIME;
        m_eAction = EAIA_ATTACK;
        // ThinkAttack runs in this same tick, so the switch costs no think.
        ThinkAttack();
        return;
    }
    // GetTargetInfo sends an enemy without a target to its leash while the path state is
    // PATHSTATE_NONE, so the walk has to be started before that call.
    if (m_pathFinder.m_pathState.state == PATHSTATE_NONE) m_pathFinder.m_pathState.state = PATHSTATE_FORWARD_ON;
    qelModeStateComponent* modes = ModeState();
    // Taken before GetTargetInfo, whose sight test may change the mode; TurnOnGround gets the mode
    // the think began with.
    const int32 entryMode = modes->Mode();
    GetTargetInfo(true, true);
    // AcceptSightCandidate sets this mode when it notices a pawn outside the view; going on would
    // overwrite it with idle or the slow walk.
    if (modes->Mode() == EAIM_ALERT) return;
    GetMovementInfo();
    if (!(modes->ModeFlags() & MF_IDLE) && !(m_aiFlags & EAIGF_NO_AUTO_TURN)) TurnOnGround(entryMode);
    // The distance was measured before the advance, so the new point first counts in the next
    // think, which starts the slow walk again if the point lies farther off than 102.4.
    if (m_targetInfo.cPath.m_fDist <= PATROL_ARRIVAL) {
        modes->SetMode(EAIM_IDLE);
        m_pathFinder.AdvancePathPoint();
    } else {
        modes->SetMode(EAIM_MOVE_SLOW);
    }
}

void qelEnemyAIComponent::ThinkInsect() {
    // Set before the target calls, because SetPathGoal plans with CF_WALKWALLS only when the
    // medium is air.
    m_eBehavior = EAIB_AIR;
    GetTargetInfo(true, true);
    GetMovementInfo();
    const qelAITargetInfo& path = m_targetInfo.cPath;
    Turn(INSECT_TURN_LIMIT, path.m_fDeltaAngle);
    qelMovementComponent* movement = Movement();
    qelAssert(movement);
    if (!movement) return;
    // The height still to go serves as the wanted vertical speed. With m_fDirLength 1, a target 50
    // above and no speed yet, the climb goes 2, 4, 6, 8 and stays there; close to the height the
    // wanted speed shrinks with the gap.
    const float climb = Approach(movement->velocity.z, path.m_vDeltaTargetPos.z, 2.0f * m_movementInfo.m_fDirLength);
    movement->velocity.z = Clamp(climb, -INSECT_MAX_CLIMB, INSECT_MAX_CLIMB);
    qelActor* owner = Owner();
    // Three quarters of the turn angle: 20 degrees to turn gives a bank of 15, while 40 would give
    // 30 and is held at 25.
    const float bank = Clamp(BANK_SCALE * path.m_fDeltaAngle, -MAX_BANK, MAX_BANK);
    owner->roll = qelAngle::Wrap(Approach(owner->roll, bank, INSECT_ROLL_STEP));
    // A positive result is the mode to attack with; anything else means no attack now.
    const int32 attack = ChooseAttack();
    if (attack > 0) {
        SwitchToAttack(attack);
    } else if (CurrentMode() != EAIM_MOVE) {
        ModeState()->SetMode(EAIM_MOVE);
    }
}

void qelEnemyAIComponent::ThinkHover() {
    GetTargetInfo(true, true);
    GetMovementInfo();
    const float rise = m_vLeashOrigin.z - Owner()->vOrigin.z;
    // GetTargetInfo has just filled both records, so this has to come after it. Whoever reads the
    // vertical delta from here on gets the way back to the leash height, however high the target
    // is.
    m_targetInfo.cSight.m_vDeltaTargetPos.z = rise;
    m_targetInfo.cPath.m_vDeltaTargetPos.z = rise;
    SteerFlight(HOVER_SPEED_FACTOR, HOVER_TURN_FACTOR);
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    // A target more than 90 degrees to either side starts no attack and leaves the mode as it is;
    // the steering has been done by then.
    if (!sight.Target() || qelMath::Fabs(sight.m_fDeltaAngle) > HOVER_ATTACK_ANGLE) return;
    const int32 attack = ChooseAttack();
    if (attack > 0) {
        SwitchToAttack(attack);
    } else if (sight.m_fDistXY <= SLOW_DOWN_DISTANCE && CurrentMode() != EAIM_MOVE) {
        ModeState()->SetMode(EAIM_MOVE_SLOW);
    }
}

// Turns toward the path target and, in the air, also sets the vertical speed and eases pitch and
// roll. It works from the path record and m_movementInfo, so GetTargetInfo and GetMovementInfo
// have to run first.
void qelEnemyAIComponent::SteerFlight(float speedFactor, float turnFactor) {
    const float speed = GameSpeed();
    Turn(turnFactor * FLIGHT_TURN_STEP, m_targetInfo.cPath.m_fDeltaAngle);
    if (m_eBehavior != EAIB_AIR) return;
    qelActor* owner = Owner();
    float goal = m_vLeashOrigin.z;
    if (CurrentMode() == EAIM_ATTACK_COMBAT) {
        // In combat the flyer leaves the leash height for that of its target; the path target goes
        // first and the owner's own target is the fallback.
        qelActor* target = AsActor(m_pPathTarget.Get());
        if (!target) target = AsActor(owner->target.Get());
        goal = 0.0f;
        if (target) {
            const qelWorldComponent* world = static_cast<const qelWorldComponent*>(target->m_pWorldComponent);
            // A target at height 100 with a body 80 tall is met at 164.
            goal = target->vOrigin.z + (world ? TARGET_AIM_HEIGHT * world->height : 0.0f);
        }
    }
    qelMovementComponent* movement = Movement();
    if (!movement) return;
    float climb = movement->velocity.z;
    const float step = m_movementInfo.m_fDirLength * FLIGHT_CLIMB_RATE * speedFactor * speed;
    // A falling flyer gets half as much again: with m_fDirLength 3, factor 2 and normal game speed
    // the step is 3.2, or 4.8 while it falls.
    const float boosted = (climb < 0.0f && step > 0.0f) ? step * FALLING_CLIMB_BOOST : step;
    const float rise = goal - owner->vOrigin.z;
    // The remaining height caps the speed, so a climb does not overshoot. Above the goal the rise
    // is negative and is taken at once: 50 too high gives -50, which the clamp below cuts to -20
    // at factor 2 and normal game speed.
    climb = climb + boosted < rise ? climb + boosted : rise;
    // A negative speed factor turns the bounds round.
    const float bound = FLIGHT_MAX_CLIMB * speedFactor * speed;
    climb = Clamp(climb, bound < 0.0f ? bound : -bound, bound < 0.0f ? -bound : bound);
    movement->velocity.z = climb;
    // Climbing gives a negative pitch, 10 degrees for a speed of 5, and the 25-degree limit is
    // reached at 12.5.
    const float pitchGoal = -Clamp(PITCH_PER_CLIMB * climb, -MAX_BANK, MAX_BANK);
    owner->pitch = qelAngle::Wrap(qelAngle(owner->pitch).Interpolate(pitchGoal, speed * TILT_FRACTION));
    const float rollGoal = -Clamp(BANK_SCALE * m_targetInfo.cPath.m_fDeltaAngle, -MAX_BANK, MAX_BANK);
    owner->roll = qelAngle::Wrap(qelAngle(owner->roll).Interpolate(rollGoal, speed * TILT_FRACTION));
}
