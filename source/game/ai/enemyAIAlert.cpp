// How an enemy is woken from outside: the alert think that turns it toward
// a noise, the trigger messages of level logic and touching players, and
// the activation of a hidden enemy with its appear effect.

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "renderer/renderView.h"
#include "system/system.h"

namespace {

constexpr int32 TRIGGER_WAKE = 1;
constexpr int32 TRIGGER_ACTIVATE = 2;
constexpr int32 APPEAR_EFFECT_TYPE = 602;
constexpr int32 LOCAL_PLAYER_SLOTS = 4;
constexpr uint32 SEEN_TRACE_FLAGS = CF_POLYCOLLISION | CF_NOBACKFACECULLING;
constexpr float ALERT_LOOK_TIME = 1.0f;
constexpr float TELEPORT_MIN_TIME = 5.0f;
constexpr float TELEPORT_MAX_TIME = 10.0f;

bool CinemaPlaying() { return g_pCinemaPlayer && g_pCinemaPlayer->Playing(); }

}  // namespace

// One step of the alert: turn toward the investigate point unless the no-auto-turn flag is set,
// refresh the target data, then hand over to movement once the enemy has looked long enough or
// already faces its target.
void qelEnemyAIComponent::MODE_AlertThink() {
    qelActor* owner = Owner();
    if (!(m_aiFlags & EAIGF_NO_AUTO_TURN)) {
        Turn(TURN_LIMIT, owner->GetDeltaFromPoint(m_vInvestigatePoint));
    }
    GetTargetInfo(false, true);
    const qelAnimTrackComponent* track = AnimTrack();
    // With no animation track the time test cannot pass, so only facing a target ends the alert.
    const bool looked = track && track->PlayTime() >= ALERT_LOOK_TIME;
    const bool facing = owner->target && qelMath::Fabs(m_targetInfo.cSight.m_fDeltaAngle) <= TURN_LIMIT;
    if (looked || facing) MODE_Movement();
}

// The message comes from the owner's TriggerMessageID, not from the instigator, so it has to be
// set before the trigger, as OnTouch does. A marked actor is not activated by either message.
void qelEnemyAIComponent::OnTrigger(void* /*instigator*/) {
    qelActor* owner = Owner();
    if (!owner) return;
    if (g_pSystem) g_pSystem->DPrintf("EnemyAI TID: %i recieved trigger msg %i\n", owner->TID, owner->TriggerMessageID);
    // This message activates in any mode, even while a cinema plays or when the enemy is already
    // active.
    if (owner->TriggerMessageID == TRIGGER_ACTIVATE) {
        if (!owner->IsMarked()) Activate();
        return;
    }
    if (owner->TriggerMessageID != TRIGGER_WAKE || owner->IsMarked()) return;
    // A wake message depends on the mode. A waiting enemy is first moved to the start mode, one in
    // the start mode is activated as it is, and one in any other mode only if it is hidden or
    // inactive and no cinema is playing.
    const int32 mode = CurrentMode();
    if (mode == EAIM_WAIT_FOR_TRIGGER) {
        ModeState()->SetMode(EAIM_START);
        Activate();
    } else if (mode == EAIM_START) {
        Activate();
    } else if (!CinemaPlaying() && ((owner->Flags & AF_HIDDEN) || !m_bActive)) {
        Activate();
    }
}

void qelEnemyAIComponent::OnTouch(void* toucher) {
    if (!toucher) return;
    qelWorldComponent* world = World();
    qelAssert(world);
    if (!world) return;
    // The cast from void* checks nothing, so the caller must pass a qelGameObject pointer; the
    // class test after it relies on that.
    qelGameObject* object = static_cast<qelGameObject*>(toucher);
    if (!object->IsKindOf(qelPuppet::s_runtimeClass)) return;
    // Cleared on the first puppet touch, before the trigger decides whether the enemy wakes at
    // all.
    world->touchRadius = 0.0f;
    qelActor* owner = Owner();
    owner->TriggerMessageID = TRIGGER_WAKE;
    owner->Trigger(object);
}

void qelEnemyAIComponent::Activate() {
    Toggle(true);
    qelActor* owner = Owner();
    // Taken before the flag is cleared below, because the appear effect is only for an enemy that
    // was hidden.
    const bool wasHidden = (owner->Flags & AF_HIDDEN) != 0;
    owner->Flags &= ~AF_HIDDEN;
    if (qelMovementComponent* movement = Movement()) movement->Toggle(true);
    // The two cheap tests come first, so the sight traces run only for a hidden enemy without a
    // start animation.
    if (m_dwStartAnim == 0 && wasHidden && IsSeenByLocalPlayer(owner)) SpawnAppearEffect();
    if (qelRenderMeshComponent* mesh = RenderMesh()) {
        // Show the current pose at once instead of blending from an old one.
        mesh->UpdateSkeleton();
        mesh->UpdateTransform();
        mesh->SavePreviousPose();
    }
    m_fTeleportTime = qelMath::RandRange(TELEPORT_MIN_TIME, TELEPORT_MAX_TIME);
}

void qelEnemyAIComponent::SpawnAppearEffect() {
    qelWorldComponent* world = World();
    qelParticleManager* particles = qelGame::cParticleManager;
    // The type is checked here because its number indexes the name table below.
    if (!particles || !world || !particles->IsTypeID(APPEAR_EFFECT_TYPE)) return;
    qelActor* owner = Owner();
    qelVec3 position = owner->vOrigin;
    position.z += world->height;
    particles->SpawnParticles(particles->TypeNames()[APPEAR_EFFECT_TYPE], owner, qelVec3(), position,
                                     world->GetRotation(), world->Region(), nullptr, -1, 0, 0);
}

// Traces from the eye of each active local player to a point above the actor's origin, and stops
// at the first player whose trace ends on the actor. While a game state change is pending nobody
// counts as seeing it.
bool qelEnemyAIComponent::IsSeenByLocalPlayer(qelActor* actor) {
    qelGameLocal* game = qelGame::cLocal;
    if (!game || !actor || game->m_pendingGameState != GAMESTATE_NONE) return false;
    for (int32 slot = 0; slot < LOCAL_PLAYER_SLOTS; slot++) {
        if (!game->IsLocalPlayerActive(slot)) continue;
        qelPlayer* player = game->GetLocalPlayer(slot);
        qelPuppet* pawn = player ? player->Puppet() : nullptr;
        if (!pawn) continue;
        qelWorldComponent* pawnWorld = static_cast<qelWorldComponent*>(pawn->m_pWorldComponent);
        qelAssert(pawnWorld != nullptr);
        if (!pawnWorld) continue;
        // A player without a view looks from the puppet's origin instead.
        const qelVec3 eye = player->m_pView ? player->m_pView->m_origin : pawn->vOrigin;
        qelVec3 aim = actor->vOrigin;
        aim.z += pawnWorld->height * 0.5f;
        qelClipInfo clip;
        m_trace.Trace(clip, pawnWorld->Region(), eye, aim, SEEN_TRACE_FLAGS, pawn, 0.0f);
        // Hitting some object is not enough: a collider with another owner blocks the view, and
        // the next slot is tried.
        if (clip.clipResult == CR_OBJECT && clip.pContactCollider && clip.pContactCollider->GetOwner() == actor) {
            return true;
        }
    }
    return false;
}
