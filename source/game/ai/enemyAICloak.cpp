// The enemy's optional abilities started from its tick (cloaking for a
// while, teleporting near its path target) and its changes of medium when
// it dives into water, leaves it or takes to the air.

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/collision/clipInfo.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "math/random.h"

namespace {

// Both of CheckCloak's timers draw from this one range: how long the cloak lasts and how long the
// pause after it is.
constexpr float CLOAK_MIN_TIME = 10.0f;
constexpr float CLOAK_MAX_TIME = 20.0f;
constexpr float TELEPORT_MIN_TIME = 5.0f;
constexpr float TELEPORT_MAX_TIME = 10.0f;
constexpr float CHASE_MIN_TIME = 2.0f;
constexpr float CHASE_MAX_TIME = 4.0f;
// A fraction of the remaining distance, so the approach slows as it closes: with a still target
// and no obstacle, about 13 percent of the way is left after 60 ticks.
constexpr float CHASE_STEP = 0.033333335f;  // of the way left, a tick
constexpr int32 DIVE_SOUND = 2000;

// The ordinary modes from which a cloak or a teleport may start.
bool AbilityMayStart(int32 mode) {
    switch (mode) {
    case EAIM_MOVE:
    case EAIM_IDLE:
    case EAIM_ATTACK_COMBAT:
    case EAIM_ATTACK_LEAP:
    case EAIM_ATTACK_DART:
    case EAIM_ATTACK_WEAPON:
    case EAIM_ATTACK_PROJECTILE: return true;
    default: return false;
    }
}

// Stops at exactly zero, which the callers' "> 0.0f" tests read as expired: 0.01 less a tick of
// about 0.0167 gives 0, not a negative rest.
float CountDown(float timer) { return timer - qelEnemyAIComponent::TICK_SECONDS > 0.0f ? timer - qelEnemyAIComponent::TICK_SECONDS : 0.0f; }

}  // namespace

// Runs the delay down and, once it has expired in one of the ordinary modes, enters
// EAIM_TELEPORT_OUT. From there the mode handlers carry the teleport through chase and arrival
// back to idle.
bool qelEnemyAIComponent::CheckTeleport() {
    if ((m_aiFlags & EAIGF_STUN_LOCKED) || !(m_dwCommonFlags & EAICF_TELEPORT)) return false;
    const int32 mode = CurrentMode();
    // Returns ahead of the countdown, so the time spent chasing does not use up the delay before
    // the next teleport.
    if (mode == EAIM_TELEPORT_CHASE) return false;
    // Counted in other modes as well; an expired timer rests at zero until the mode allows a
    // teleport.
    m_fTeleportTime = CountDown(m_fTeleportTime);
    const qelActor* owner = Owner();
    if ((owner->Flags & AF_DEAD) || owner->Health <= 0.0f || m_fTeleportTime > 0.0f || !AbilityMayStart(mode)) {
        return false;
    }
    m_fTeleportTime = qelMath::RandRange(TELEPORT_MIN_TIME, TELEPORT_MAX_TIME);
    ModeState()->SetMode(EAIM_TELEPORT_OUT);
    return true;
}

// Two timers run one after the other. While m_fCloakTime lasts, nothing else happens; after it the
// cloak comes off, and only then does m_fCloakOffTime count toward the next cloak.
bool qelEnemyAIComponent::CheckCloak() {
    if ((m_aiFlags & EAIGF_STUN_LOCKED) || !(m_dwCommonFlags & EAICF_CAN_CLOAK)) return false;
    m_fCloakTime -= TICK_SECONDS;
    // In the uncloaked state the timer rests at 0, so each call takes it to about -0.0167 and
    // passes this test. With "> 0.0f" here, the result would be the same except for a tick landing
    // exactly on zero.
    if (m_fCloakTime >= 0.0f) return false;
    m_fCloakTime = 0.0f;
    // Done before the health and mode tests, so a cloak that has run out comes off whatever state
    // the owner is in.
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->Flags() &= ~RMCF_CLOAKED;
    m_fCloakOffTime = CountDown(m_fCloakOffTime);
    const qelActor* owner = Owner();
    if ((owner->Flags & AF_DEAD) || owner->Health <= 0.0f || m_fCloakOffTime > 0.0f || !AbilityMayStart(CurrentMode())) {
        return false;
    }
    ModeState()->SetMode(EAIM_CLOAK);
    return true;
}

// Both times are drawn together, but the pause does not shrink while the cloak lasts, because
// CheckCloak returns before it reaches m_fCloakOffTime.
void qelEnemyAIComponent::MODE_SetupCloak() {
    m_fCloakTime = qelMath::RandRange(CLOAK_MIN_TIME, CLOAK_MAX_TIME);
    m_fCloakOffTime = qelMath::RandRange(CLOAK_MIN_TIME, CLOAK_MAX_TIME);
}

// The mesh stays uncloaked until the animation has played through.
void qelEnemyAIComponent::MODE_Cloak() {
    if (!AnimCycleCompleted()) return;
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->Flags() |= RMCF_CLOAKED;
    ModeState()->SetMode(EAIM_IDLE);
}

void qelEnemyAIComponent::MODE_TeleportOut() {
    if (!AnimCycleCompleted()) return;
    Owner()->Flags |= AF_HIDDEN;
    // Limits the chase to 2 to 4 seconds; MODE_TeleportChase counts this down.
    m_fMiscTime = qelMath::RandRange(CHASE_MIN_TIME, CHASE_MAX_TIME);
    ModeState()->SetMode(EAIM_TELEPORT_CHASE);
}

// Slides the hidden owner toward its path target, with collision, until the time is up or it
// touches the target.
void qelEnemyAIComponent::MODE_TeleportChase() {
    qelWorldComponent* world = World();
    qelAssert(world);
    if (!world) return;
    GetTargetInfo(true, true);
    qelActor* owner = Owner();
    // The height comes from the floor under the owner's world component, not from the target, so a
    // target overhead does not lift the owner.
    const qelVec3 goal(m_targetInfo.cPath.m_vTargetPos.x, m_targetInfo.cPath.m_vTargetPos.y, world->floorHeight);
    const modeInfo_t* record = ModeState()->CurrentMode();
    qelClipInfo clip;
    world->MoveAndCollide(clip, (goal - owner->vOrigin) * CHASE_STEP, record ? record->clipFlags : 1u);
    // The spawn origin moves along with the owner.
    m_vSpawnOrigin = owner->vOrigin;
    m_fMiscTime = CountDown(m_fMiscTime);
    const qelGameObject* pathTarget = m_pPathTarget.Get();
    // Contact with the path target itself ends the chase on this tick; touching anything else does
    // not.
    if (pathTarget && clip.pContactCollider && clip.pContactCollider->GetOwner() == pathTarget) m_fMiscTime = 0.0f;
    if (m_fMiscTime > 0.0f) return;
    // Shown before the arrival mode starts, so that its animation can be seen.
    owner->Flags &= ~AF_HIDDEN;
    ModeState()->SetMode(EAIM_TELEPORT_IN);
}

void qelEnemyAIComponent::MODE_TeleportIn() {
    if (!AnimCycleCompleted()) return;
    Owner()->Flags &= ~AF_HIDDEN;
    ModeState()->SetMode(EAIM_IDLE);
}

void qelEnemyAIComponent::MODE_GroundToAir() { ChangeMedium(EAIB_AIR); }
void qelEnemyAIComponent::MODE_GroundToUnderwater() { ChangeMedium(EAIB_UNDERWATER); }
void qelEnemyAIComponent::MODE_AirToGround() { ChangeMedium(EAIB_NORMAL); }

// The table and movement flags follow on the next tick's UpdateBehavior.
void qelEnemyAIComponent::ChangeMedium(int32 behavior) {
    // Set on each tick of the transition, not at its end; EAIM_MOVE has to wait for the animation.
    m_eBehavior = behavior;
    if (AnimCycleCompleted()) ModeState()->SetMode(EAIM_MOVE);
}

void qelEnemyAIComponent::OnWaterDive() {
    qelActor* owner = Owner();
    if (!owner || owner->Health <= 0.0f) return;
    // The sound plays only on a real change of medium, while the dive mode is entered again on
    // each call.
    if (m_eBehavior != EAIB_UNDERWATER) {
        m_eBehavior = EAIB_UNDERWATER;
        owner->PlaySound(DIVE_SOUND);
    }
    EnterMediumChange(EAIM_GROUND_TO_UNDERWATER);
}

void qelEnemyAIComponent::OnWaterExit() {
    qelActor* owner = Owner();
    if (!owner || owner->Health <= 0.0f) return;
    m_eBehavior = EAIB_NORMAL;
    EnterMediumChange(EAIM_UNDERWATER_TO_GROUND);
}

// Changes the medium at once, for events that arrive outside the transition modes.
void qelEnemyAIComponent::EnterMediumChange(int32 mode) {
    // Has to precede SetMode, so that the mode is looked up with the new medium's table in place.
    UpdateBehavior();
    qelModeStateComponent* modes = ModeState();
    modes->ForgetAnimState();
    modes->PrevMode() = -1;
    modes->SetMode(mode);
}

// Without an animation track this is false, so the modes that wait on it stay where they are.
bool qelEnemyAIComponent::AnimCycleCompleted() const {
    const qelAnimTrackComponent* track = AnimTrack();
    return track && track->CycleCompleted();
}
