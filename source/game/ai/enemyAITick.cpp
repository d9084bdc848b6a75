// The enemy AI's own tick: around the mode-state component's run of the
// current mode it sends a dying AI into its death, drops dead targets,
// rebuilds the clip flags, counts the timers down, applies the enemy
// cheats, pins snipers, aims the head and keeps the mode table and the
// movement flags in step with the medium.

#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/cheats/cheatFlags.h"
#include "game/collision/clipFlags.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "math/angle.h"
#include "math/quaternion.h"
#include "math/random.h"

namespace {

// How the general flags change the clip flags of the mode, in order.
struct clipRule_t {
    uint32 generalFlag;
    uint32 clipFlag;
    // True adds clipFlag and false removes it, so one table serves both the flags that permit
    // something and those that forbid it.
    bool set;
};
constexpr clipRule_t CLIP_RULES[] = {
    {EAIGF_CLIMBUP, CF_WALKWALLS, true},
    {EAIGF_DROPOFF, CF_DROPOFF, true},
    {EAIGF_ENTERWATER, CF_NOENTERWATER, false},
    {EAIGF_EXITWATER, CF_NOEXITWATER, false},
    {EAIGF_ENTERLAVA, CF_NOENTERLAVA, false},
    {EAIGF_EXITLAVA, CF_NOEXITLAVA, false},
    {EAIGF_ENTERRESTRICTED, CF_ALLOWRESTRICTEDAREAS, true},
    {EAIGF_EXITRESTRICTED, CF_NOEXITRESTRICTEDAREAS, false},
    {EAIGF_ENTERSWAMP, CF_NOENTERSWAMP, false},
    {EAIGF_EXITSWAMP, CF_NOEXITSWAMP, false},
    {EAIGF_ENTERCROUCH, CF_ALLOWCRAWL, true},
};

constexpr uint32 RENDER_MESH_ON_FIRE = 0x2;  // of the render mesh's effect flags
constexpr float HEAD_TRACK_HEIGHT = 0.9f;
constexpr float HOVER_LEVEL_STEP = 0.17453292f;  // 10 degrees a tick
constexpr float MIN_SWITCH_DELAY = 2.0f;
constexpr float MAX_SWITCH_DELAY = 5.0f;

// Relies on the death modes being numbered in one unbroken run that ends with EAIM_NUKED.
bool IsDeathMode(int32 mode) { return mode >= EAIM_DEATH_FIRST && mode <= EAIM_NUKED; }

bool IsDeadActor(const qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) &&
           (static_cast<const qelActor*>(object)->Flags & AF_DEAD);
}

// Stops at zero instead of swinging past it: with a step of 0.17, 0.30 becomes 0.13 and then 0.
// The step must not be negative.
float TowardZero(float angle, float step) {
    if (angle > 0.0f) return angle > step ? angle - step : 0.0f;
    return angle < -step ? angle + step : 0.0f;
}

}  // namespace

void qelEnemyAIComponent::Tick() {
    if (InEditorState()) return;
    qelActor* owner = Owner();
    qelModeStateComponent* modes = ModeState();
    qelAssert(modes);
    if (!owner || !modes) return;
    // The mode test keeps a death already under way from being started again on every tick.
    if ((owner->Health <= 0.0f || (owner->Flags & AF_DEAD)) && !IsDeathMode(modes->Mode())) {
        modes->SetMode(EAIM_DEATH);
        return;
    }
    DropDeadTargets();
    qelRenderMeshComponent* mesh = RenderMesh();
    // The shocked look lasts only as long as the shocked mode, whichever way that mode was left.
    if (mesh && (mesh->Flags() & RMCF_SHOCKED) && modes->Mode() != EAIM_SHOCKED) mesh->Flags() &= ~RMCF_SHOCKED;
    // Goes before BuildClipFlags because it may change the mode, and the clip flags start from the
    // record of the current mode.
    CheckWater();
    BuildClipFlags();
    CountDownTimers();
    ApplyCheats();
    qelAnimTrackComponent* track = AnimTrack();
    if (owner->Health > 0.0f && m_eAction == EAIA_SNIPE) {
        // Only x and y are pinned, so a sniper can still move vertically. MODE_Movement clears the
        // no-accumulation flag outside idle modes, which is why it is set again on each tick.
        owner->vOrigin.x = m_vSpawnOrigin.x;
        owner->vOrigin.y = m_vSpawnOrigin.y;
        if (track) track->Flags() |= ANF_NOACCUMULATION;
    }
    TrackHead();
    if (m_eAction == EAIA_HOVER) TiltHover();
    // A dead enemy still gets its clip flags, timers and head tracking above, but no teleport,
    // cloak or change of behavior.
    if (owner->Flags & AF_DEAD) return;
    CheckTeleport();
    CheckCloak();
    UpdateBehavior();
}

void qelEnemyAIComponent::DropDeadTargets() {
    if (IsDeadActor(m_pOverrideTarget.Get())) {
        // Both keep flags go together, so that neither the sight nor the path stays locked on a
        // dead actor.
        m_aiFlags &= ~(EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET);
        m_pOverrideTarget.Release();
    }
    if ((m_aiFlags & EAIGF_KEEP_SIGHT_TARGET) && IsDeadActor(Owner()->target.Get())) {
        m_aiFlags &= ~(EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET);
    }
}

// A walker that walks into water, or a swimmer that leaves it, changes its
// medium through the medium-change modes.
void qelEnemyAIComponent::CheckWater() {
    qelActor* owner = Owner();
    qelWorldComponent* world = World();
    const int32 mode = CurrentMode();
    if (!world || (owner->Flags & AF_DEAD) || owner->Health <= 0.0f) return;
    // Only the two plain movement modes may be interrupted; an attack or a medium change already
    // running is left to finish.
    if (mode != EAIM_MOVE_SLOW && mode != EAIM_MOVE) return;
    const bool underWater = (world->m_flags & WCF_UNDER_WATER) != 0;
    int32 next = -1;
    if (m_eBehavior == EAIB_UNDERWATER && !underWater) next = EAIM_UNDERWATER_TO_GROUND;
    // Any behavior other than underwater counts here, so a flier that goes under takes this way as
    // well.
    if (m_eBehavior != EAIB_UNDERWATER && underWater) next = EAIM_GROUND_TO_UNDERWATER;
    if (next < 0) return;
    qelModeStateComponent* modes = ModeState();
    modes->ForgetAnimState();
    modes->PrevMode() = -1;
    modes->SetMode(next);
}

void qelEnemyAIComponent::BuildClipFlags() {
    const modeInfo_t* record = ModeState()->CurrentMode();
    uint32 flags = record ? record->clipFlags : 1u;
    if (m_eBehavior == EAIB_AIR) flags |= CF_DROPOFF;
    for (const clipRule_t& rule : CLIP_RULES) {
        // The rules look at the spawn flags, not at m_aiFlags, so changing the latter during play
        // doesn't alter where the enemy may go.
        if (!(m_dwSpawnFlags & rule.generalFlag)) continue;
        flags = rule.set ? (flags | rule.clipFlag) : (flags & ~rule.clipFlag);
    }
    // The flags are rebuilt from scratch on each tick, so a bit set by hand lasts only until the
    // next one. The animation track gets the same value that the steering probes trace with.
    m_clipFlags = flags;
    if (qelAnimTrackComponent* track = AnimTrack()) {
        track->Flags() |= ANF_ROOTMOTION;
        track->MovementClipFlags() = m_clipFlags;
    }
}

void qelEnemyAIComponent::CountDownTimers() {
    const int32 mode = CurrentMode();
    const auto countDown = [](float& timer) { timer = timer - TICK_SECONDS > 0.0f ? timer - TICK_SECONDS : 0.0f; };
    // The projectile timer stands still during the weapon and projectile attacks and resumes once
    // the mode changes.
    if (mode != EAIM_ATTACK_WEAPON && mode != EAIM_ATTACK_PROJECTILE) countDown(m_fProjectileTime);
    countDown(m_fAlertTime);
    countDown(m_fOnFireTime);
    if (qelRenderMeshComponent* mesh = RenderMesh()) {
        // The fire effect follows the timer alone: setting the bit elsewhere without the timer is
        // undone here on the next tick.
        if (m_fOnFireTime > 0.0f) {
            mesh->FxFlags() |= RENDER_MESH_ON_FIRE;
        } else {
            mesh->FxFlags() &= ~RENDER_MESH_ON_FIRE;
        }
    }
}

void qelEnemyAIComponent::ApplyCheats() {
    qelRenderMeshComponent* mesh = RenderMesh();
    if (!mesh || !qelGame::cLocal) return;
    const uint32 cheats = qelGame::cLocal->m_cheatFlags;
    const auto follow = [mesh](bool on, uint8 bit) {
        // The bit is cleared as well as set, so switching a cheat off takes effect on the next
        // tick. The casts are needed because the bit operations widen to int.
        mesh->Flags() = on ? static_cast<uint8>(mesh->Flags() | bit) : static_cast<uint8>(mesh->Flags() & ~bit);
    };
    follow((cheats & CHEAT_TINYENEMIES) != 0, RMCF_TINYMODE);
    follow((cheats & CHEAT_STICKMODE) != 0, RMCF_STICKMODE);
}

void qelEnemyAIComponent::TrackHead() {
    qelRenderMeshComponent* mesh = RenderMesh();
    if (!mesh || !(mesh->Flags() & RMCF_HEADTRACK)) return;
    // An alerted enemy looks at the point it investigates, whether it has a target or not.
    if (CurrentMode() == EAIM_ALERT) {
        mesh->HeadTrackPos() = m_vInvestigatePoint;
        return;
    }
    qelGameObject* target = Owner()->target.Get();
    if (!target) {
        // Without a target the flag is dropped, and head tracking stays off until the flag is set
        // again.
        mesh->Flags() &= ~RMCF_HEADTRACK;
        return;
    }
    qelVec3 point = target->vOrigin;
    if (target->IsKindOf(qelActor::s_runtimeClass)) {
        if (const qelComponent* found = static_cast<qelActor*>(target)->m_pWorldComponent) {
            const qelWorldComponent* world = static_cast<const qelWorldComponent*>(found);
            // Aims near the top of the actor: a height of 80 with an offset of -40 gives 0.9 * 80
            // - 40 = 32 above its origin. Targets that are not actors are looked at by their
            // origin.
            point.z += HEAD_TRACK_HEIGHT * world->height + world->heightOffset;
        }
    }
    mesh->HeadTrackPos() = point;
}

// The hovering action levels its pitch and roll out again after a move.
void qelEnemyAIComponent::TiltHover() {
    qelActor* owner = Owner();
    // Holds the leash point at spawn height, whatever moved it.
    m_vLeashOrigin.z = m_vSpawnOrigin.z;
    const int32 mode = CurrentMode();
    if (mode != EAIM_MOVE && mode != EAIM_ATTACK_COMBAT) {
        // A pitch of 25 degrees levels out in three ticks: 15, 5, 0.
        owner->pitch = qelAngle::Wrap(TowardZero(owner->pitch, HOVER_LEVEL_STEP));
        owner->roll = qelAngle::Wrap(TowardZero(owner->roll, HOVER_LEVEL_STEP));
    }
    // The mesh shows the tilt through its root node.
    qelRenderMeshComponent* mesh = RenderMesh();
    if (!mesh || mesh->NodeOverrides().Length() == 0) return;
    const float halfPitch = owner->pitch * 0.5f;
    const float halfRoll = owner->roll * 0.5f;
    // A quaternion takes half of each angle. The order of the product matters as soon as pitch and
    // roll are both tilted.
    qelQuat tilt = qelQuat(std::sin(halfPitch), 0.0f, 0.0f, std::cos(halfPitch)) *
                   qelQuat(0.0f, std::sin(halfRoll), 0.0f, std::cos(halfRoll));
    mesh->SetNodeRotation(0, tilt.NormalizeExact());
}

void qelEnemyAIComponent::UpdateBehavior() {
    // While stun locked, the movement flags, mode table and action all stay as they were.
    if (m_aiFlags & EAIGF_STUN_LOCKED) return;
    qelModeStateComponent* modes = ModeState();
    qelMovementComponent* movement = Movement();
    qelAssert(modes);
    qelAssert(movement);
    if (!modes || !movement) return;
    // Each case settles both medium flags, so nothing is left over from the previous behavior. An
    // unknown behavior returns before it can index the tables below.
    switch (m_eBehavior) {
    case EAIB_NORMAL: movement->flags &= ~(MCF_NO_GRAVITY | MCF_UNDERWATER); break;
    case EAIB_AIR: movement->flags = (movement->flags | MCF_NO_GRAVITY) & ~MCF_UNDERWATER; break;
    case EAIB_UNDERWATER: movement->flags = (movement->flags & ~MCF_NO_GRAVITY) | MCF_UNDERWATER; break;
    default: qelAssert(0); return;
    }
    // The table and action are matched to the behavior before any mode is set below. An action
    // written elsewhere lasts only until this line runs again.
    modes->SetModeTable(EnemyAIModeTable(m_eBehavior), ENEMYAI_MODE_COUNT);
    m_eAction = m_eBehaviorTypes[m_eBehavior];
    qelAnimTrackComponent* track = AnimTrack();
    if (modes->Mode() != EAIM_MOVE || !track || track->Blending()) return;
    // A goal far above or below sends a walker that can fly into the air at once. A flier stays
    // up, with its delay held at the minimum.
    if (qelMath::Fabs(m_targetInfo.cPath.m_vDeltaTargetPos.z) > BEHAVIOR_SWITCH_HEIGHT) {
        m_fDelayedBehaviorTime = MIN_SWITCH_DELAY;
        if (m_eBehavior == EAIB_NORMAL && HasActionType(EAIB_AIR)) modes->SetMode(EAIM_GROUND_TO_AIR);
        return;
    }
    // The delay runs down by two ticks' worth a tick.
    m_fDelayedBehaviorTime -= TICK_SECONDS;
    m_fDelayedBehaviorTime = m_fDelayedBehaviorTime > 0.0f ? m_fDelayedBehaviorTime - TICK_SECONDS : 0.0f;
    if (m_fDelayedBehaviorTime > 0.0f || Owner()->Health <= 0.0f) return;
    // As the delay runs down at double rate, a draw between 2 and 5 lasts about 1 to 2.5 seconds.
    // An enemy with both ground and air actions thus alternates between them while it moves.
    m_fDelayedBehaviorTime = qelMath::RandRange(MIN_SWITCH_DELAY, MAX_SWITCH_DELAY);
    if (m_eBehavior == EAIB_NORMAL && HasActionType(EAIB_AIR)) {
        modes->SetMode(EAIM_GROUND_TO_AIR);
    } else if (m_eBehavior == EAIB_AIR && HasActionType(EAIB_NORMAL)) {
        modes->SetMode(EAIM_AIR_TO_GROUND);
    }
}
