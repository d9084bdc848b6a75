// How an enemy dies: the death event records the kill, triggers the actor,
// classifies the blow and picks a death mode; the death modes play the fall
// (or swap in the damaged body and throw blood), drop the items, and in the
// end remove the body, fade it out or leave it lying.

#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/decals/bloodDecals.h"
#include "game/extras/gallery.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "math/random.h"
#include "renderer/skinnedMesh.h"
#include "social/socialAchievements.h"

namespace {

constexpr uint32 MESH_STATE_DYING = 0x8;
constexpr float CORPSE_MIN_SECONDS = 4.0f;
constexpr float CORPSE_MAX_SECONDS = 8.0f;
constexpr float NUKE_BURN_SECONDS = 9.0f;
// One second longer than the burning time, so the body is still there when the fire time is used
// up.
constexpr float NUKE_CORPSE_SECONDS = 10.0f;
constexpr int32 NUKE_PARTICLE = 23;
constexpr float EXTREME_CHANCE = 0.4f;
constexpr float VIOLENT_CHANCE = 0.4f;
constexpr float SPECIAL_DEATH_CHANCE = 0.35f;
constexpr float FAST_PARTICLE_SPEED = 20480.0f;
constexpr uint32 DAMAGE_GORE = 0x40;
constexpr int32 PARTICLE_FIRE = 20;
constexpr int32 EXPLODE_PARTICLES[] = {12, 34, 87};
constexpr int32 ACH_PYRO = 10;
constexpr int32 ACH_PYRO_GOAL = 50;

constexpr int32 NODE_BODY = 0;
constexpr int32 NODE_HEAD = 1;
constexpr int32 NODE_ARM = 2;
constexpr uint8 SURFACE_BLEEDS = 4;
constexpr uint8 SURFACE_BLEEDS_SHADED = 5;

constexpr uint32 REGION_DEATH_FLAG = 0x400000;
// Compared with bits 8 to 15 of the region set's flags, so flags of 0x4000 give exactly 64 and
// pass.
constexpr uint32 REGION_DEATH_SECOND_BYTE = 64;

// MODE_DeathAnim adds ten ids per medium to the normal, violent, explosive and moving bases, so a
// medium value of 2 turns 7000 into 7020. The region and explode bases are used as they stand.
constexpr int32 NORMAL_DEATH_BASE = 7000;
constexpr int32 VIOLENT_DEATH_BASE = 7100;
constexpr int32 EXPLOSIVE_DEATH_BASE = 7200;
constexpr int32 EXPLODE_DEATH_BASE = 7325;
constexpr int32 REGION_DEATH_BASE = 7400;
constexpr int32 MOVING_DEATH_BASE = 7500;
constexpr int32 WALK_FIRST = 2000;
constexpr int32 WALK_LAST = 2020;
constexpr int32 MEDIUM_STEP = 10;
constexpr int32 WALK_MEDIUM_STEP = 100;
// These ids have the medium offset already built in, and MODE_DeathThink compares them directly
// with the playing animation. If NORMAL_DEATH_BASE moves, they have to move with it.
constexpr int32 UNDERWATER_DYING_FIRST = 7020;
constexpr int32 UNDERWATER_SINKING_FIRST = 7030;
constexpr int32 UNDERWATER_LYING = 7040;
constexpr float UNDERWATER_BLEND_TICKS = 32.0f;
constexpr int32 UNDERWATER_BLEND_FLAGS = 18;

constexpr float HEAD_SPLAT_DISTANCE = 512.0f;
constexpr float HEAD_SPLAT_SPREAD = 2.0943952f;  // 120 degrees
constexpr float BODY_SPLAT_DISTANCE = 1024.0f;
constexpr float BODY_SPLAT_SPREAD = 3.14159265f;

// The chances are tested with "at most", so 0.4 passes the draws 0 to 13107 out of 32768.
float ChanceDraw() { return static_cast<float>(qelMath::Rand()) / 32768.0f; }

// A block is five ids wide: 7020 covers 7020 to 7024.
bool InBlock(int32 id, int32 first) { return id >= first && id <= first + 4; }

void AdvanceAchievement(int32 index, int32 goal) {
    // The sign is tested before the cast, since a negative index would turn into a huge one. An
    // index outside the list, or no list at all, does nothing.
    if (!g_pAchievements || index < 0 || static_cast<uint32>(index) >= g_pAchievements->Length()) return;
    g_pAchievements->SetProgress(index, g_pAchievements->GetProgress(index) + 1, goal);
}

}  // namespace

// ---------------------------------------------------------------------------
// The death event

void qelEnemyAIComponent::OnDeath(void* pointer) {
    auto* info = static_cast<qelDamageInfo*>(pointer);
    qelAssert(info);
    qelActor* owner = Owner();
    if (!info || !owner) return;
    qelAssert(owner->m_pModeStateComponent);
    qelAssert(owner->m_pRenderMeshComponent);
    qelAssert(owner->m_pMovementComponent);
    qelRenderMeshComponent* mesh = RenderMesh();
    qelModeStateComponent* modes = ModeState();
    qelMovementComponent* movement = Movement();
    if (!mesh || !modes || !movement) return;

    // Wipes leftover effect states such as the bored bit. The dying bit is added further down and
    // would be lost if this came later.
    mesh->FxFlags() = 0;
    owner->StopSound();
    owner->StopLoopingSounds();
    // It stays dead when the level is loaded again.
    if (!(m_dwCommonFlags & EAICF_RESPAWN)) owner->Mark(true);
    // The body has to be able to fall, so movement is switched on and gravity restored, whatever
    // state the enemy died in.
    if (!movement->m_bActive) movement->Toggle(true);
    movement->flags &= ~MCF_NO_GRAVITY;

    qelPlayer* first = qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr;
    // Only blows whose source is the first local player's puppet are recorded, so a death through
    // KillSelf, where the enemy is its own source, does not count.
    if (first && info->source && first->m_puppet.Get() == info->source && g_pGallery && mesh->Mesh()) {
        g_pGallery->AddKill(qelStr(mesh->Mesh()->GetName()));
    }
    mesh->FxFlags() |= MESH_STATE_DYING;
    // The timer that measured the stuns now measures the corpse, and MODE_DeathThink counts it
    // down. Code that wants another length must write it after this event, as MODE_SetupNuke does.
    m_fMiscTime = qelMath::RandRange(CORPSE_MIN_SECONDS, CORPSE_MAX_SECONDS);
    owner->TriggerMessageID = 1;
    owner->Trigger(info->inflictor);

    // The nuked mode is an end state of its own. The records and triggers above still apply to it,
    // but its mode and damage flags are not replaced.
    if (modes->Mode() == EAIM_NUKED) return;
    m_dwLastDamageFlags = info->flags;
    // A lucky draw replaces the whole set of flags, not just one bit, about four times in ten.
    // Only the member changes: info->flags keeps the original bits, and ChooseDeathMode reads the
    // gore bit from there.
    if ((m_dwLastDamageFlags & DF_EXPLOSIVE) && ChanceDraw() <= EXTREME_CHANCE) m_dwLastDamageFlags = DF_EXTREME;
    if ((m_dwLastDamageFlags & DF_NORMAL) && ChanceDraw() <= VIOLENT_CHANCE) m_dwLastDamageFlags = DF_VIOLENT;
    // Both must hold: the enemy was already burning, and the killing particle is fire.
    if (m_fOnFireTime > 0.0f && info->particle && info->particle->ParticleType() == PARTICLE_FIRE) {
        AdvanceAchievement(ACH_PYRO, ACH_PYRO_GOAL);
    }
    modes->SetMode(ChooseDeathMode(info));
}

// Picks the most specific death the enemy has data for: first an explosion caused by certain
// particles, then the struck node, then the extreme death, and the ordinary one last. A model
// index of -1 rules a case out, so an enemy without damaged bodies always gets EAIM_DEATH.
int32 qelEnemyAIComponent::ChooseDeathMode(const qelDamageInfo* info) {
    qelAssert(info);
    if (!info) return EAIM_DEATH;
    const qelParticle* particle = info->particle;
    if (particle && m_explodeDeathModel >= 0) {
        for (int32 type : EXPLODE_PARTICLES) {
            if (particle->ParticleType() == type) return EAIM_DEATH_EXPLODE;
        }
    }
    // Squared speed is compared with the squared limit, which spares a square root. A missing
    // particle counts as slow.
    const bool fast = particle && particle->m_velocity.UnitSq() > FAST_PARTICLE_SPEED * FAST_PARTICLE_SPEED;
    // The draw stands on the left, so a random number is used up even when the particle is slow or
    // missing.
    const bool special = ChanceDraw() <= SPECIAL_DEATH_CHANCE && fast;
    const bool gore = special || (info->flags & DAMAGE_GORE);
    const qelRenderMeshComponent* mesh = RenderMesh();
    // Bone 0 and the -1 of damage without a bone both skip the node cases.
    if (info->boneID > 0 && mesh) {
        const int32 type = mesh->GetNodeType(info->boneID);
        if (type == NODE_HEAD && gore && m_headBlownOffDeathModel != -1) return EAIM_DEATH_HEAD_BLOWN_OFF;
        // An arm without a damaged model for its side falls through to the cases below.
        if (type == NODE_ARM && gore) {
            const bool right = mesh->IsNodeFlagged(info->boneID) != 0;
            if (right && m_rightArmBlownOffDeathModel != -1) return EAIM_DEATH_RIGHT_ARM_BLOWN_OFF;
            if (!right && m_leftArmBlownOffDeathModel != -1) return EAIM_DEATH_LEFT_ARM_BLOWN_OFF;
        }
        // The body hole needs a fast particle and a lucky draw; the gore bit alone is not enough,
        // unlike for the head and arms.
        if (type == NODE_BODY && special && m_bodyHoleDeathModel != -1) return EAIM_DEATH_BODY_HOLE;
    }
    const int32 extreme = m_extremeDeathAnim;
    const qelAnimTrackComponent* track = AnimTrack();
    if ((m_dwLastDamageFlags & DF_EXTREME) && m_extremeDeathModel != -1 && extreme > 0 && track) {
        // The extreme death may come in two parts, with ids that follow each other. If the second
        // part exists, the first is played in its own mode and MODE_DeathThink moves on to the
        // second; otherwise the single animation goes straight to EAIM_DEATH_EXTREME.
        if (track->CheckAnimID(extreme + 1)) return EAIM_DEATH_EXTREME_FIRST;
        if (track->CheckAnimID(extreme)) return EAIM_DEATH_EXTREME;
    }
    return EAIM_DEATH;
}

// ---------------------------------------------------------------------------
// Set-ups and the think

void qelEnemyAIComponent::MODE_SetupDeath() {
    if (qelAnimTrackComponent* track = AnimTrack()) track->Flags() &= ~ANF_NOACCUMULATION;
    if (qelModeStateComponent* modes = ModeState()) modes->ForgetAnimState();
    // With health at zero, MODE_DeathThink cannot take the way back up that it offers a feigned
    // death.
    Owner()->Health = 0.0f;
}

void qelEnemyAIComponent::MODE_SetupNuke() {
    qelActor* owner = Owner();
    // The kill comes first because OnDeath writes its own random corpse time, which would
    // otherwise replace the ten seconds set below.
    KillSelf();
    if (qelAnimTrackComponent* track = AnimTrack()) {
        track->Flags() &= ~ANF_NOACCUMULATION;
        // The pose is frozen, which is why MODE_DeathThink skips the animation part for a nuked
        // enemy and goes by the timer alone.
        track->Flags() |= ANF_PAUSED;
    }
    if (qelModeStateComponent* modes = ModeState()) {
        modes->PrevMode() = -1;
        modes->ForgetAnimState();
    }
    m_fOnFireTime = NUKE_BURN_SECONDS;
    m_fMiscTime = NUKE_CORPSE_SECONDS;
    if (!owner->fxState.running) owner->RunFxEvent("_eventSpawnAINuked");
}

// Runs the time after death. It first steers the underwater fall, then waits for the animation to
// finish, drops the items and stops the track, while a separate corpse timer decides when the body
// is removed or faded. The early returns skip that countdown for the tick.
void qelEnemyAIComponent::MODE_DeathThink() {
    qelActor* owner = Owner();
    qelModeStateComponent* modes = ModeState();
    qelAnimTrackComponent* track = AnimTrack();
    if (!modes || !track) return;
    track->Flags() &= ~ANF_NOACCUMULATION;
    if (qelMovementComponent* movement = Movement()) movement->flags &= ~MCF_NO_GRAVITY;

    // Kept from before any blend, so that the check near the end can tell whether the track is
    // still on the same animation.
    const int32 playing = track->PlayingID();
    if (m_eBehavior == EAIB_UNDERWATER && playing >= 0) {
        int32 next = -1;
        // The underwater death runs in three stages: a dying animation to its end, then sinking
        // until the body touches the ground, then lying. PickAnim may find nothing, in which case
        // the current animation stays.
        if (InBlock(playing, UNDERWATER_DYING_FIRST) && track->CycleCompleted()) {
            next = PickAnim(m_wNormalDeathAnimFlags, UNDERWATER_SINKING_FIRST);
        } else if (InBlock(playing, UNDERWATER_SINKING_FIRST) && World() && World()->OnGround()) {
            next = PickAnim(m_wNormalDeathAnimFlags, UNDERWATER_LYING);
        }
        if (next >= 0) track->Blend(next, 0.0f, UNDERWATER_BLEND_TICKS, UNDERWATER_BLEND_FLAGS);
    }

    const int32 mode = modes->Mode();
    if (mode != EAIM_NUKED) {
        if (!track->CycleCompleted()) {
            // Held at zero while the fall is playing, so the mode time counts from the end of the
            // animation.
            modes->ModeTime() = 0.0f;
        } else {
            const int32 extreme = m_extremeDeathAnim;
            // Covers an extreme death that played the first part although a second exists: it
            // jumps to the last frame of the second part and stops there.
            if (mode == EAIM_DEATH_EXTREME && track->PlayingID() == extreme && track->CheckAnimID(extreme + 1)) {
                track->Set(extreme + 1, 0.0f, 0);
                track->SetLastFrame();
                track->Flags() |= ANF_STOPPED;
                return;
            }
            if (mode == EAIM_DEATH_EXTREME_FIRST && extreme > 0) {
                modes->SetMode(EAIM_DEATH_EXTREME);
                return;
            }
            // Only a feigned death with health left gets up again; one that was really killed
            // meanwhile goes on like the other deaths.
            if (mode == EAIM_FEIGN_DEATH && owner->Health > 0.0f && !(owner->Flags & AF_DEAD)) {
                modes->SetMode(EAIM_GET_UP);
                return;
            }
            if (!(owner->Flags & AF_NOGENERATE)) {
                owner->GenerateActors(m_dwDeathFlag2Pickups, 1);
                owner->Flags &= ~AF_NOGENERATE;
                owner->GenerateActors(m_dwDeathFlag1Pickups, 0);
            }
            m_targetInfo.cSight.Reset();
            m_targetInfo.cPath.Reset();
            if (m_dwCommonFlags & EAICF_VANISH_ON_DEATH) {
                owner->Remove();
                return;
            }
            // The track is stopped only if neither the animation nor the mode has changed on this
            // tick. Otherwise a freshly blended underwater stage would freeze at its start.
            if (track->PlayingID() == playing && modes->Mode() == mode) {
                track->Flags() &= ~ANF_LOOP;
                track->Flags() |= ANF_STOPPED;
            }
        }
    }

    m_fMiscTime -= TICK_SECONDS;
    // The timer also runs while the fall is still playing, so a long animation uses up part of the
    // corpse time.
    if (m_fMiscTime > 0.0f) return;
    if (mode == EAIM_NUKED) {
        qelParticleManager* particles = qelGame::cParticleManager;
        // The table needs at least 24 names for index 23 to exist; without it the body is removed
        // with no particle.
        if (particles && particles->TypeNames().Length() > static_cast<uint32>(NUKE_PARTICLE)) {
            particles->SpawnParticleByIndex(NUKE_PARTICLE, owner, qelVec3(), owner->vOrigin, qelQuat(),
                                            World() ? World()->Region() : nullptr, nullptr, 0);
        }
        owner->Remove();
    } else if ((owner->Flags & AF_EVENTSPAWNED) && !owner->fxState.running) {
        owner->RunFxEvent("_eventSpawnAIDeadFade");
    }
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->FxFlags() &= ~MESH_STATE_DYING;
}

// ---------------------------------------------------------------------------
// Death animations

void qelEnemyAIComponent::MODE_DeathAnim(void* pointer) {
    // The pointer carries a suggested animation in and the chosen one out. The search goes from
    // region to explosive, violent, then moving or normal, and the first animation the enemy has
    // wins; a PickAnim result of -1 means none was found.
    auto* answer = static_cast<int32*>(pointer);
    qelActor* owner = Owner();
    qelAssert(owner->m_pAnimTrackComponent);
    qelAssert(owner->m_pWorldComponent);
    const qelAnimTrackComponent* track = AnimTrack();
    if (!answer || !track) return;
    // Behaviours other than air and underwater share the normal medium, so they use the base ids
    // if EAIB_NORMAL is zero.
    const int32 medium = (m_eBehavior == EAIB_AIR || m_eBehavior == EAIB_UNDERWATER) ? m_eBehavior : EAIB_NORMAL;
    const int32 step = medium * MEDIUM_STEP;

    const qelRegion* region = World() ? World()->Region() : nullptr;
    const qelRegionSet* set = region ? region->m_pRegionSet : nullptr;
    if (set && ((set->flags1 & REGION_DEATH_FLAG) || ((set->flags1 >> 8) & 0xFF) >= REGION_DEATH_SECOND_BYTE)) {
        const int32 id = PickAnim(m_wNormalDeathAnimFlags, REGION_DEATH_BASE);
        if (id != -1) {
            *answer = id;
            return;
        }
    }
    uint32 flags = m_dwLastDamageFlags;
    if (flags & (DF_EXPLOSIVE | DF_EXTREME)) {
        const int32 id = PickAnim(m_wExplosiveDeathAnimFlags, EXPLOSIVE_DEATH_BASE + step);
        if (id != -1) {
            *answer = id;
            return;
        }
        // With no explosive animation, the blow is treated as a violent one before the ordinary
        // deaths are tried.
        flags = DF_VIOLENT;
    }
    bool settle = false;
    if (flags & DF_VIOLENT) {
        const int32 id = PickAnim(m_wViolentDeathAnimFlags, VIOLENT_DEATH_BASE + step);
        if (id != -1) {
            *answer = id;
            return;
        }
    } else if (*answer >= 0) {
        // A suggestion that the enemy has is kept as it is. One that it lacks skips the moving and
        // normal picks and goes straight to the plain id 7000.
        if (track->CheckAnimID(*answer)) return;
        settle = true;
    }
    if (!settle) {
        const int32 playing = track->PlayingID();
        // The walking range shifts by 100 per medium: a medium value of 1 makes it 2100 to 2120.
        // An enemy caught in that range may die in a moving animation.
        const int32 walkFirst = WALK_FIRST + medium * WALK_MEDIUM_STEP;
        const bool walking = playing >= walkFirst && playing <= WALK_LAST + medium * WALK_MEDIUM_STEP;
        const int32 id = HasMediumAnimFlag(m_wMovingDeathAnimFlags) && walking
                             ? PickAnim(m_wMovingDeathAnimFlags, MOVING_DEATH_BASE + step)
                             : PickAnim(m_wNormalDeathAnimFlags, NORMAL_DEATH_BASE + step);
        if (id != -1) {
            *answer = id;
            return;
        }
    }
    if (track->CheckAnimID(NORMAL_DEATH_BASE)) {
        *answer = NORMAL_DEATH_BASE;
        return;
    }
    *answer = -1;
    // An enemy without even the plain death animation cannot show a fall, so it is removed at
    // once.
    owner->Remove();
}

// The special death's animation and damaged body, or the ordinary death
// when the animation is missing.
int32 qelEnemyAIComponent::SpecialDeathAnim(int32 id, int32 modelIndex, int32 incoming) {
    const qelAnimTrackComponent* track = AnimTrack();
    qelAssert(Owner()->m_pRenderMeshComponent);
    // The mesh is swapped only when the animation exists, so the damaged body does not appear with
    // an ordinary fall.
    if (!track || !track->CheckAnimID(id)) {
        int32 answer = incoming;
        MODE_DeathAnim(&answer);
        return answer;
    }
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->SwapOutMesh(modelIndex);
    return id;
}

void qelEnemyAIComponent::SplatFromNode(int32 node, const qelVec3& direction, float distance, float spread,
                                        uint8 count) {
    qelRenderMeshComponent* mesh = RenderMesh();
    qelWorldComponent* world = World();
    const qelSkinnedMesh* model = mesh ? mesh->Mesh() : nullptr;
    // A node of -1 is turned away here, so callers can pass the result of a node search without
    // testing it.
    if (!model || !world || node < 0 || static_cast<uint32>(node) >= model->m_nodes.Length()) return;
    const uint8 kind = model->m_nodes[static_cast<uint32>(node)].kind;
    if (kind != SURFACE_BLEEDS && kind != SURFACE_BLEEDS_SHADED) return;
    const renderMeshPose_t& pose = mesh->RenderSet();
    // The transforms are a separate array from the model's nodes and need their own length check.
    if (static_cast<uint32>(node) >= pose.transforms.Length()) return;
    const qelVec3 position = pose.model.TransformPoint(pose.transforms[static_cast<uint32>(node)].position);
    Decals_SpawnBloodSplats(world->m_cmodel, position, direction, distance, spread, 0.0f, count, false,
                            kind == SURFACE_BLEEDS_SHADED);
}

void qelEnemyAIComponent::MODE_DeathHeadBlownOffAnim(void* pointer) {
    auto* answer = static_cast<int32*>(pointer);
    if (!answer) return;
    const qelAnimTrackComponent* track = AnimTrack();
    // SpecialDeathAnim makes the same test, but the blood has to be thrown before it, while the
    // head is still found on the undamaged mesh. Testing here keeps blood from an ordinary fall.
    if (track && track->CheckAnimID(m_headBlownOffDeathAnim)) {
        const qelRenderMeshComponent* mesh = RenderMesh();
        if (mesh) SplatFromNode(mesh->FindNodeByType(NODE_HEAD), qelVec3(0.0f, 0.0f, 1.0f), HEAD_SPLAT_DISTANCE,
                                HEAD_SPLAT_SPREAD, 2);
    }
    *answer = SpecialDeathAnim(m_headBlownOffDeathAnim, m_headBlownOffDeathModel, *answer);
}

void qelEnemyAIComponent::MODE_DeathLeftArmBlownOffAnim(void* pointer) {
    auto* answer = static_cast<int32*>(pointer);
    if (answer) *answer = SpecialDeathAnim(m_leftArmBlownOffDeathAnim, m_leftArmBlownOffDeathModel, *answer);
}

void qelEnemyAIComponent::MODE_DeathRightArmBlownOffAnim(void* pointer) {
    auto* answer = static_cast<int32*>(pointer);
    if (answer) *answer = SpecialDeathAnim(m_rightArmBlownOffDeathAnim, m_rightArmBlownOffDeathModel, *answer);
}

void qelEnemyAIComponent::MODE_DeathBodyHoleAnim(void* pointer) {
    auto* answer = static_cast<int32*>(pointer);
    if (answer) *answer = SpecialDeathAnim(m_bodyHoleDeathAnim, m_bodyHoleDeathModel, *answer);
}

void qelEnemyAIComponent::MODE_DeathPFMAnim(void* pointer) {
    auto* answer = static_cast<int32*>(pointer);
    if (!answer) return;
    // Here m_explodeDeathAnim serves as a set of animation flags for PickAnim, not as an id like
    // the other special death members. The damaged body is not swapped in by this method.
    const int32 id = PickAnim(static_cast<uint16>(m_explodeDeathAnim), EXPLODE_DEATH_BASE);
    if (id != -1) {
        *answer = id;
        return;
    }
    MODE_DeathAnim(answer);
}

void qelEnemyAIComponent::MODE_ExtremeDeathAnim(void* pointer) {
    auto* answer = static_cast<int32*>(pointer);
    const qelAnimTrackComponent* track = AnimTrack();
    qelModeStateComponent* modes = ModeState();
    if (!answer || !track || !modes) return;
    // Coming from the first part, the second id is next: with m_extremeDeathAnim at 7300, the
    // first part plays 7300 and this gives 7301.
    const int32 id = modes->PrevMode() == EAIM_DEATH_EXTREME_FIRST ? m_extremeDeathAnim + 1 : m_extremeDeathAnim;
    if (!track->CheckAnimID(id)) {
        MODE_DeathAnim(answer);
        return;
    }
    *answer = id;
    // The first part still shows the whole body. The blood and the damaged mesh wait for the
    // second mode, or come at once when there is only one part.
    if (modes->Mode() == EAIM_DEATH_EXTREME_FIRST) return;
    if (const qelRenderMeshComponent* mesh = RenderMesh()) {
        SplatFromNode(mesh->FindNodeByType(NODE_BODY), qelVec3(0.0f, 0.0f, -1.0f), BODY_SPLAT_DISTANCE,
                      BODY_SPLAT_SPREAD, 4);
    }
    // The swap comes last, because the splat above looks up the body node and its position on the
    // mesh as it was.
    if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->SwapOutMesh(m_extremeDeathModel);
}
