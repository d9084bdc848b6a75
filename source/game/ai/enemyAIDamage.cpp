// How an enemy takes a hit: before it lands (same-kind immunity, the
// explosion's push, a feigned death), once it lands (alert, aggression,
// revenge targets, arm wounds, blood), the particle kinds that stun, shock,
// blind or burn it, the drill that lodges in it, and the reaction modes
// those start.

#include <algorithm>
#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/decals/bloodDecals.h"
#include "game/events/event.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "math/random.h"
#include "renderer/skinnedMesh.h"
#include "social/socialAchievements.h"
#include "system/system.h"

namespace {

constexpr int32 PUPPET_TYPE = 20000;
constexpr float OVERRIDE_TARGET_SECONDS = 20.0f;
constexpr int32 ALERT_KIND_DAMAGE = 3;
constexpr uint32 MAX_AGGRESSION = 255;
// Turns blast force into sideways speed in PushFromExplosion; LIFT_SCALE and MAX_LIFT do the same
// for the upward part.
constexpr float PUSH_SCALE = 0.41667f;
constexpr float LIFT_SCALE = 0.125f;
constexpr float MAX_LIFT = 8.0f;

constexpr int32 PARTICLE_TRANQUILIZER = 3;
constexpr int32 PARTICLE_SHOCK = 4;
constexpr int32 PARTICLE_SHOCK_FIRST = 460;
constexpr int32 PARTICLE_SHOCK_LAST = 466;
constexpr int32 PARTICLE_BLINDING = 10;
constexpr int32 PARTICLE_FIRE = 20;

constexpr float FALL_DOWN_STEP = 8.0f;
constexpr float FALL_DOWN_CAP = 16.0f;
constexpr float SHOCK_STEP = 1.0f;
constexpr float SHOCK_CAP = 20.0f;
constexpr float BLIND_STEP = 4.0f;
constexpr float BLIND_CAP = 7.0f;
constexpr float BLIND_MIN = 4.0f;
constexpr float BORE_CAP = 5.0f;
constexpr float SUNFIRE_BURN_SECONDS = 4.0f;
constexpr float SUNFIRE_HITS = 30.0f;
constexpr float SUNFIRE_RADIUS = 500.0f;
constexpr float FIRE_STEP = 2.0f;
constexpr float FIRE_CAP = 8.0f;

// The tick counter is ANDed with this mask, so shock damage goes out when the low five bits are
// zero, one tick in 32. A replacement must also be a power of two less one, or the spacing becomes
// uneven.
constexpr int32 SHOCK_DAMAGE_TICK_MASK = 31;
constexpr float SHOCK_DAMAGE_RADIUS = 8.533334f;
constexpr float SHOCK_DAMAGE_HITS = 51.2f;
constexpr int32 SHOCK_SOUND = 551;

constexpr int32 WOUND_CHECK_TICK_MASK = 15;
constexpr float WOUND_MIN_TRACK_TIME = 0.25f;
constexpr float WOUND_RECOVER_CHANCE = 0.5f;

constexpr int32 NODE_TYPE_ARM = 2;
constexpr uint8 SURFACE_BLEEDS = 4;
constexpr uint8 SURFACE_BLEEDS_SHADED = 5;
constexpr float SPRAY_SPREAD = 1.3962634f;  // 80 degrees
constexpr float SPRAY_SPEED_SCALE = 1.0f / 15.0f;
constexpr float SPRAY_DISTANCE_SCALE = 0.25f;

constexpr uint32 MESH_STATE_BORED = 0x40;
constexpr int32 ACH_BORE = 0;
constexpr int32 ACH_BORE_GOAL = 20;


// Both ends count as inside. The upper end is a bare number, so renumbering the modes changes what
// this range covers without any compile error.
bool InMediumChange(int32 mode) { return mode >= EAIM_GROUND_TO_AIR && mode <= 44; }

// Dividing by 32768 maps draws of 0 to 32767 onto the range from 0 to just under 1.
float ChanceDraw() { return static_cast<float>(qelMath::Rand()) / 32768.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Before and after the damage

void qelEnemyAIComponent::OnPreDamage(void* pointer) {
    // The no-damage flag goes up only for another actor of the same type. A hit the enemy deals
    // itself, such as the sunfire burn in OnParticleImpact, does not raise it. The method carries
    // on after raising it, so the push and the feigned death are still worked out.
    auto* info = static_cast<qelDamageInfo*>(pointer);
    qelAssert(info);
    qelActor* owner = Owner();
    if (!info || !owner) return;
    if (info->source && info->source != owner && info->source->Type == owner->Type) owner->Flags |= AF_NOINFLICTDAMAGE;
    PushFromExplosion(*info);
    qelModeStateComponent* modes = ModeState();
    if (!modes) return;
    // An enemy that is already feigning can start over only once its animation cycle is done, and
    // its animation state is forgotten before the same mode is set again. The low bit of gameTicks
    // serves as the coin toss.
    const bool inFeign = modes->Mode() == EAIM_FEIGN_DEATH;
    if ((!inFeign || AnimCycleCompleted()) && (info->flags & (DF_EXPLOSIVE | DF_EXTREME)) &&
        (m_dwCommonFlags & EAICF_FEIGN_DEATH) && (owner->gameTicks & 1) == 0) {
        if (inFeign) modes->ForgetAnimState();
        modes->SetMode(EAIM_FEIGN_DEATH);
    }
}

// The particle's position is the centre of the blast, so a hit without a particle cannot push.
// Force falls in a straight line from the full hits at the centre to nothing at the radius, which
// must be positive because it is the divisor.
void qelEnemyAIComponent::PushFromExplosion(const qelDamageInfo& info) {
    qelMovementComponent* movement = Movement();
    if (!(info.flags & DF_EXPLOSIVE) || info.radius <= 0.0f || !info.particle || !movement ||
        m_eBehavior != EAIB_NORMAL) {
        return;
    }
    const qelActor* owner = Owner();
    const qelVec3 delta = owner->vOrigin - info.particle->vOrigin;
    const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    if (distance >= info.radius) return;
    // With a radius of 512, a distance of 128 and 40 hits, the force is 384 / 512 * 40 = 30, which
    // gives about 12.5 sideways and 3.75 upwards.
    const float force = (info.radius - distance) / info.radius * info.hits;
    // The angle is measured from the y axis, which is why sine goes with x and cosine with y.
    // Straight above or below the blast there is no sideways direction, so the angle is fixed at
    // zero and the push goes along positive y.
    const float angle = (delta.x == 0.0f && delta.y == 0.0f) ? 0.0f : std::atan2(delta.x, delta.y);
    movement->velocity.x += std::sin(angle) * force * PUSH_SCALE;
    movement->velocity.y += std::cos(angle) * force * PUSH_SCALE;
    // Sideways speed is added to what the enemy already has, but upward speed is replaced, so
    // repeated blasts do not stack their lift. The cap of 8 is reached at a force of 64.
    movement->velocity.z = std::min(force * LIFT_SCALE, MAX_LIFT);
}

void qelEnemyAIComponent::OnDamage(void* pointer) {
    auto* info = static_cast<qelDamageInfo*>(pointer);
    qelAssert(info);
    qelActor* owner = Owner();
    if (!info || !owner) return;
    qelAssert(owner->m_pRenderMeshComponent);
    const int32 mode = CurrentMode();
    // A bored enemy is already counting down to its death in MODE_ReactionBore, and a reaction
    // mode set further down would break into that or into a death mode.
    if ((owner->Flags & AF_DEAD) || mode == EAIM_BORED || (mode >= EAIM_DEATH_FIRST && mode <= EAIM_NUKED)) return;

    qelActor* source = info->source;
    // The attacker is taken on only when the enemy has no target and its sight is not already on
    // an attacker, so this step does not pull it out of a fight. CheckInfighting, called last,
    // assigns its target without this condition.
    if (!owner->target.Get() && m_targetInfo.cSight.m_eType != EAITT_ATTACKER && source &&
        source->Type == PUPPET_TYPE) {
        m_pOverrideTarget.Assign(source);
        m_fTargetOverrideTime = OVERRIDE_TARGET_SECONDS;
    }
    qelVec3 alertPoint;
    if (source) {
        alertPoint = source->vOrigin;
    } else if (info->particle && info->particle->Owner()) {
        alertPoint = info->particle->Owner()->vOrigin;
    }
    AlertToPoint(alertPoint, ALERT_KIND_DAMAGE);

    // Held to the byte before the conversion: a negative or huge hit from a
    // script would otherwise wrap the unsigned sum.
    const double raised = static_cast<double>(m_aggression) + std::trunc(static_cast<double>(info->hits));
    // The fraction of the hit is dropped: 250 plus a hit of 10.9 makes 260, held to 255. A hit
    // that is not a finite number sets aggression to zero.
    m_aggression = static_cast<uint32>(std::clamp(std::isfinite(raised) ? raised : 0.0, 0.0, double(MAX_AGGRESSION)));
    m_dwLastDamageFlags = info->flags;
    m_fProjectileTime = std::max(m_fProjectileTime * 0.5f, 0.0f);

    // For an enemy that this kind can blind or burn, the impact handler takes over and the hit
    // ends here, with no arm wound, blood or infighting. With neither flag set, the particle
    // counts as an ordinary hit.
    if (info->particle && info->particle->ParticleType() == PARTICLE_BLINDING &&
        (m_dwCommonFlags & (EAICF_CAN_BE_BLINDED | EAICF_HURT_BY_SUNFIRE))) {
        OnParticleImpact(info->particle);
        return;
    }
    SetWoundedArm(*info);
    // The mode is read again because SetWoundedArm may just have changed it. With the value from
    // the top, a finished attack could replace the new wound mode with movement.
    const int32 now = CurrentMode();
    if (AnimCycleCompleted() && (now == EAIM_ATTACK_WEAPON || now == EAIM_ATTACK_PROJECTILE)) {
        ModeState()->SetMode(EAIM_MOVE);
    }
    SprayBlood(*info);
    CheckInfighting(source);
}

// A random byte above the threshold drops the wound, so a higher difficulty number makes arm
// wounds rarer: of the 256 byte values, 177 pass at 1, 129 at 2 and 17 at 3. Other difficulties,
// or no running game, keep 255, which no byte exceeds.
void qelEnemyAIComponent::SetWoundedArm(const qelDamageInfo& info) {
    const int32 difficulty = qelGame::cLocal ? qelGame::cLocal->GetDifficulty() : -1;
    uint32 threshold = 255;
    if (difficulty == 1) threshold = 176;
    if (difficulty == 2) threshold = 128;
    if (difficulty == 3) threshold = 16;
    const qelRenderMeshComponent* mesh = RenderMesh();
    if (qelMath::RandByte() > threshold || !mesh || mesh->GetNodeType(info.boneID) != NODE_TYPE_ARM) return;
    const bool right = mesh->IsNodeFlagged(info.boneID) != 0;
    const uint16 flags = right ? m_wRightArmWoundAnimFlags : m_wLeftArmWoundAnimFlags;
    // The arm's own flags must pass HasMediumAnimFlag first; otherwise the mode stays as it is.
    if (HasMediumAnimFlag(flags)) ModeState()->SetMode(right ? EAIM_WOUNDED_RIGHT_ARM : EAIM_WOUNDED_LEFT_ARM);
}

void qelEnemyAIComponent::SprayBlood(const qelDamageInfo& info) {
    qelRenderMeshComponent* mesh = RenderMesh();
    qelWorldComponent* world = World();
    const qelSkinnedMesh* model = mesh ? mesh->Mesh() : nullptr;
    // The sign is tested before the cast, since -1 as an unsigned number would be a huge index.
    // Damage without a particle, such as the sunfire burn, draws no blood.
    if (!info.particle || !model || !world || info.boneID < 0 ||
        static_cast<uint32>(info.boneID) >= model->m_nodes.Length()) {
        return;
    }
    const uint8 kind = model->m_nodes[static_cast<uint32>(info.boneID)].kind;
    if (kind != SURFACE_BLEEDS && kind != SURFACE_BLEEDS_SHADED) return;
    const qelVec3 velocity = info.particle->m_velocity;
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // A particle at rest has no direction to spray along.
    if (!(speed > 0.0f) || !std::isfinite(speed)) return;
    const qelVec3 direction = velocity * (1.0f / speed);
    const renderMeshPose_t& pose = mesh->RenderSet();
    // The pose keeps its own array, so an index that fitted the model's nodes is checked again
    // before it is used here.
    if (static_cast<uint32>(info.boneID) >= pose.transforms.Length()) return;
    const qelVec3 position = pose.model.TransformPoint(pose.transforms[static_cast<uint32>(info.boneID)].position);
    const float gameSpeed = qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f;
    // At a game speed of 1, a particle moving at 300 gives 2 * 20 * 0.25 = 10.
    const float distance = 2.0f * speed * SPRAY_SPEED_SCALE * gameSpeed * SPRAY_DISTANCE_SCALE;
    Decals_SpawnBloodSpray(world->m_cmodel, position, direction, distance, SPRAY_SPREAD, 0.0f,
                           kind == SURFACE_BLEEDS_SHADED);
}

void qelEnemyAIComponent::CheckInfighting(qelActor* source) {
    qelActor* owner = Owner();
    if (!source || source == owner || source->Type == owner->Type) return;
    const auto* other =
        static_cast<const qelEnemyAIComponent*>(source->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    // An attacker without an active enemy component ends the hold on the current targets. Against
    // an active one the grudge starts on even ticks only; on odd ticks the flags and the override
    // target stay as they were.
    if (!other || !other->m_bActive) {
        m_aiFlags &= ~(EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET);
    } else if ((owner->gameTicks & 1) == 0) {
        m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET;
        m_pOverrideTarget.Assign(source);
    }
}

// ---------------------------------------------------------------------------
// Particle impacts

void qelEnemyAIComponent::RaiseAggression(uint32 amount) {
    m_aggression = std::min(m_aggression + amount, MAX_AGGRESSION);
}

// Lengthens a stun through the timer that the reaction modes share. With step 8 and cap 16, a
// timer of 0 becomes 16. The modes hold the timer to the same cap on each tick, so a changed cap
// applies in both places.
void qelEnemyAIComponent::GrowMiscTime(float step, float cap) {
    const float grown = m_fMiscTime + step;
    m_fMiscTime = grown < cap ? grown + step : cap;
    RaiseAggression(10);
}

void qelEnemyAIComponent::OnParticleImpact(void* pointer) {
    auto* particle = static_cast<qelParticle*>(pointer);
    qelActor* owner = Owner();
    qelModeStateComponent* modes = ModeState();
    if (!particle || !owner || !modes) return;
    if ((owner->Flags & AF_DEAD) || owner->Health <= 0.0f || modes->Mode() == EAIM_BORED) return;
    const int32 type = particle->ParticleType();
    const int32 mode = modes->Mode();
    if (type == PARTICLE_TRANQUILIZER) {
        if (!(m_dwCommonFlags & EAICF_CAN_BE_TRANQUILIZED)) return;
        // The counter drops by one per impact, and the effect comes when it reaches zero. It is
        // refilled by adding m_tranqHealth, so a value of 3 asks for three more impacts. The
        // refill happens even if the fall has no animation.
        m_tranqCount = static_cast<int16>(m_tranqCount - 1);
        if (m_tranqCount > 0) return;
        m_tranqCount = static_cast<int16>(m_tranqCount + m_tranqHealth);
        if (mode == EAIM_FALL_DOWN) {
            GrowMiscTime(FALL_DOWN_STEP, FALL_DOWN_CAP);
        } else if (modes->CheckModeAnim(EAIM_FALL_DOWN)) {
            // No time is set here because MODE_SetupFallDown grows the timer itself; the shock and
            // blinding branches set theirs before changing the mode.
            modes->SetMode(EAIM_FALL_DOWN);
        }
    } else if (type == PARTICLE_SHOCK || (type >= PARTICLE_SHOCK_FIRST && type <= PARTICLE_SHOCK_LAST)) {
        if (!(m_dwCommonFlags & EAICF_CAN_BE_SHOCKED)) return;
        if (mode == EAIM_SHOCKED) {
            GrowMiscTime(SHOCK_STEP, SHOCK_CAP);
        } else if (modes->CheckModeAnim(EAIM_SHOCKED)) {
            // For the kinds 460 to 466 the stun grows with the number: 460 gives 1 / 6 * 20 + 1 =
            // 4.33 seconds, 463 gives 14.33, and 466 gives 24.33, which MODE_ReactionShock holds
            // to 20.
            m_fMiscTime = static_cast<float>(type - PARTICLE_SHOCK_FIRST + 1) / 6.0f * 20.0f + 1.0f;
            modes->SetMode(EAIM_SHOCKED);
        }
    } else if (type == PARTICLE_BLINDING) {
        if (m_dwCommonFlags & EAICF_CAN_BE_BLINDED) {
            if (mode == EAIM_BLINDED) {
                GrowMiscTime(BLIND_STEP, BLIND_CAP);
            } else if (modes->CheckModeAnim(EAIM_BLINDED)) {
                m_fMiscTime = qelMath::RandRange(BLIND_MIN, BLIND_CAP);
                modes->SetMode(EAIM_BLINDED);
            }
        }
        // Tested separately from blinding, because an enemy may carry both flags and then suffers
        // both effects.
        if (m_dwCommonFlags & EAICF_HURT_BY_SUNFIRE) {
            m_fOnFireTime += SUNFIRE_BURN_SECONDS;
            // The burn carries no particle, so OnDamage does not send it back into this handler,
            // and a bone of -1 names no node.
            qelDamageInfo burn = {};
            burn.inflictor = owner;
            burn.source = owner;
            burn.target = owner;
            burn.hits = SUNFIRE_HITS;
            burn.radius = SUNFIRE_RADIUS;
            burn.flags = DF_LAVA;
            burn.boneID = -1;
            burn.extra = -1;
            owner->InflictDamage(burn);
        }
    } else if (type == PARTICLE_FIRE) {
        m_fOnFireTime += std::min(m_fOnFireTime + FIRE_STEP, FIRE_CAP);
    }
}

void qelEnemyAIComponent::OnBored(void* pointer) {
    auto* particle = static_cast<qelParticle*>(pointer);
    qelActor* owner = Owner();
    qelModeStateComponent* modes = ModeState();
    if (!particle || !owner || !modes) return;
    const bool canBeBored = (m_dwCommonFlags & EAICF_CAN_BE_BORED) != 0;
    // A second drill that meets an already bored enemy changes nothing, and its own stick flag is
    // left alone too.
    if (canBeBored && modes->Mode() == EAIM_BORED) return;
    qelRenderMeshComponent* mesh = RenderMesh();
    if (canBeBored && mesh && modes->CheckModeAnim(EAIM_BORED) && !InMediumChange(modes->Mode())) {
        owner->Flags &= ~AF_ALLOWTRACKING;
        mesh->FxFlags() |= MESH_STATE_BORED;
        mesh->Flags() |= RMCF_WAGGLE;
        mesh->BoreStickPoint() = particle->m_stickOffset;
        modes->SetMode(EAIM_BORED);
        return;
    }
    // Reached when the enemy cannot be bored at all, or not now, for instance while it changes
    // medium or lacks the animation. The particle then loses its stick flag.
    if (particle->IsSticking()) particle->m_flags &= static_cast<uint16>(~FXF_STICK_CHAR);
}

// ---------------------------------------------------------------------------
// Reaction modes

void qelEnemyAIComponent::MODE_SetupReactionBore() {
    m_aiFlags |= EAIGF_STUN_LOCKED;
    RaiseAggression(20);
    // Aggression is at most 255, so the drill takes between 4 and 5 seconds, and less aggression
    // means a quicker death: 51 gives 0.2 + 4 = 4.2.
    m_fMiscTime = static_cast<float>(m_aggression) / 255.0f + 4.0f;
}

void qelEnemyAIComponent::MODE_ReactionBore() {
    m_fMiscTime = std::min(m_fMiscTime, BORE_CAP) - TICK_SECONDS;
    if (m_fMiscTime > 0.0f) return;
    m_aiFlags &= ~EAIGF_STUN_LOCKED;
    // The kill comes before the mode change at the end, because OnDeath picks a death mode of its
    // own and the one chosen here has to win. Afterwards only single bits are masked off the mesh
    // flags, since OnDeath puts the dying bit among them.
    KillSelf();
    if (qelRenderMeshComponent* mesh = RenderMesh()) {
        mesh->FxFlags() &= ~MESH_STATE_BORED;
        mesh->Flags() &= ~RMCF_WAGGLE;
    }
    int32 deathMode = EAIM_DEATH;
    // A model of -1 means there is no headless body. Such an enemy dies the ordinary way and does
    // not advance the achievement.
    if (m_headBlownOffDeathModel != -1) {
        deathMode = EAIM_DEATH_HEAD_BLOWN_OFF;
        if (g_pAchievements && static_cast<uint32>(ACH_BORE) < g_pAchievements->Length()) {
            g_pAchievements->SetProgress(ACH_BORE, g_pAchievements->GetProgress(ACH_BORE) + 1, ACH_BORE_GOAL);
        }
    }
    ModeState()->SetMode(deathMode);
}

// The owner dies by its own hand: no attacker to credit, no classification.
void qelEnemyAIComponent::KillSelf() {
    qelActor* owner = Owner();
    owner->Health = 0.0f;
    qelDamageInfo info = {};
    info.inflictor = owner;
    info.source = owner;
    info.target = owner;
    info.hits = 1.0f;
    info.radius = 1.0f;
    info.flags = DF_NORMAL;
    // With no bone and no particle, ChooseDeathMode cannot pick a limb, body hole or explosion
    // death for this blow.
    info.boneID = -1;
    info.extra = -1;
    owner->OnDeath(info);
}

void qelEnemyAIComponent::MODE_SetupReactionShock() {
    m_aiFlags |= EAIGF_STUN_LOCKED;
    RaiseAggression(10);
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->Flags() |= RMCF_SHOCKED;
}

void qelEnemyAIComponent::MODE_ReactionShock() {
    qelActor* owner = Owner();
    m_fMiscTime = std::min(m_fMiscTime, SHOCK_CAP);
    // While it lasts, the shock also makes the enemy a source of radial damage, sent from its own
    // position in the pulses set by the tick mask. The editor state leaves the damage out but
    // keeps the sound and the countdown.
    if ((owner->gameTicks & SHOCK_DAMAGE_TICK_MASK) == 0 && !InEditorState()) {
        actionArgs_t args;
        args.v[0] = SHOCK_DAMAGE_RADIUS;
        args.v[1] = SHOCK_DAMAGE_HITS;
        qelActionEvent::Action_RadialDamage(owner->target.Get(), owner, qelVec3(), args);
    }
    owner->PlaySound(SHOCK_SOUND);
    m_fMiscTime -= TICK_SECONDS;
    if (m_fMiscTime > 0.0f) return;
    m_aiFlags &= ~EAIGF_STUN_LOCKED;
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->Flags() &= ~RMCF_SHOCKED;
    ModeState()->SetMode(EAIM_IDLE);
}

void qelEnemyAIComponent::MODE_SetupReactionBlinded() {
    m_aiFlags |= EAIGF_STUN_LOCKED;
    RaiseAggression(10);
}

void qelEnemyAIComponent::MODE_ReactionBlinded() {
    m_fMiscTime = std::min(m_fMiscTime, BLIND_CAP) - TICK_SECONDS;
    if (m_fMiscTime > 0.0f) return;
    m_aiFlags &= ~EAIGF_STUN_LOCKED;
    ModeState()->SetMode(EAIM_IDLE);
}

// Entering the mode uses the same growth as a repeated impact, so a timer at zero starts at 16
// seconds and aggression rises by 10.
void qelEnemyAIComponent::MODE_SetupFallDown() { GrowMiscTime(FALL_DOWN_STEP, FALL_DOWN_CAP); }

void qelEnemyAIComponent::MODE_FallDown() {
    m_fMiscTime = std::min(m_fMiscTime, FALL_DOWN_CAP) - TICK_SECONDS;
    if (m_fMiscTime <= 0.0f) ModeState()->SetMode(EAIM_GET_UP);
}

void qelEnemyAIComponent::MODE_Wounded() {
    qelActor* owner = Owner();
    qelModeStateComponent* modes = ModeState();
    qelAnimTrackComponent* track = AnimTrack();
    if (!modes || !track) return;
    // Lets the enemy shake off the wound early. On one tick in 16, once the track has run long
    // enough, about half the draws mark the cycle as complete, which opens the way out below.
    if ((owner->gameTicks & WOUND_CHECK_TICK_MASK) == 0 && track->TrackTime() >= WOUND_MIN_TRACK_TIME &&
        ChanceDraw() <= WOUND_RECOVER_CHANCE) {
        modes->ForgetAnimState();
        m_fProjectileTime = 0.0f;
        track->Flags() |= ANF_CYCLECOMPLETED;
    }
    if (!track->CycleCompleted()) return;
    // MODE_Movement gets the first chance to pick a new mode. If the mode is the same afterwards,
    // idle is forced, since the enemy would otherwise stay wounded.
    const int32 mode = modes->Mode();
    MODE_Movement();
    if (modes->Mode() != mode) return;
    modes->SetMode(EAIM_IDLE);
    g_pSystem->Warning("qelEnemyAIComponent::MODE_Wounded: Enemy AI stuck in wounded mode; attemping to bail out\n");
}
