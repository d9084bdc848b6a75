// Target tracking: the current weapon aims along its puppet's view and, when
// it may track, bends the aim toward the actor nearest that direction inside
// its cone that the eye can see.

#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "game/ai/enemyAIComponent.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderWorld.h"
#include "rhi/rhiResources.h"

extern qelCvar g_weaponHightlightTrackedTargets;

namespace {

constexpr float EYE_HEIGHT_SHARE = 0.75f;
// The square of 4096, compared with squared distances so that no root is needed.
constexpr float MAX_RANGE_SQUARED = 16777216.0f;
// Projectiles that track only what the AI lets them.
constexpr int16 GUIDED_PROJECTILE_A = 11;
constexpr int16 GUIDED_PROJECTILE_B = 297;
constexpr uint32 AI_TRACKABLE_BY_GUIDED = 0x400;

bool Multiplayer() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

// 1/sqrt(x) by the bit trick and one Newton step.
float FastInverseSqrt(float x) {
    // Needs a positive x and is slightly low: for 4 it returns about 0.4992 instead of 0.5. The
    // copies through memcpy read the float's bits without breaking the aliasing rules.
    const float half = 0.5f * x;
    int32 bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5f3759df - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - half * y * y);
}

bool TeamMate(const qelActor& actor, const qelPlayer& owner) {
    // Without a game mode, or in one without teams, nobody is a team mate. The same goes for
    // actors that are not puppets with a player.
    if (!qelGame::cLocal || !qelGame::cLocal->m_pGameModeObject.Get()) return false;
    if (!qelGame::cLocal->m_pGameModeObject->IsTeamGame()) return false;
    if (!actor.IsKindOf(qelPuppet::s_runtimeClass)) return false;
    const auto* puppet = static_cast<const qelPuppet*>(&actor);
    return puppet->m_pPlayer && puppet->m_pPlayer->m_team == owner.m_team;
}

}  // namespace

// The filters of the search that need no geometry: hidden, dead, untrackable,
// unseen by the owner's view, or refused by the AI to guided projectiles.
bool qelPlayerWeapon::IsTrackable(qelActor* actor, bool multiplayer) const {
    // UpdateTracking uses the world component of each actor that passes without testing it again,
    // so this check must stay.
    if (!actor->m_pWorldComponent || actor == OwnerPuppet()) return false;
    if (actor->Flags & (AF_HIDDEN | AF_DEAD)) return false;
    if (!(actor->Flags & AF_ALLOWTRACKING)) return false;
    // In multiplayer the mesh, view and AI filters are skipped; the cone and the line of sight
    // still apply.
    if (multiplayer) return true;
    // An actor with no mesh component skips the visibility tests, but a component that has no mesh
    // is refused.
    if (auto* mesh = static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent)) {
        if (!mesh->Mesh()) return false;
        const qelRHIOcclusionQuery* query = mesh->OcclusionQuery();
        if (query && query->m_bLastOccluded) return false;
        const qelRenderView* view = m_pOwner ? m_pOwner->m_pView : nullptr;
        if (view && !qelRenderWorld_BoxInView(*view, mesh->RenderSet().bounds)) return false;
    }
    if (projectileParticle == GUIDED_PROJECTILE_A || projectileParticle == GUIDED_PROJECTILE_B) {
        const auto* ai = static_cast<const qelEnemyAIComponent*>(
            actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
        // Only an AI component without the flag refuses; actors that have no such component stay
        // trackable.
        if (ai && !(ai->m_aiFlags & AI_TRACKABLE_BY_GUIDED)) return false;
    }
    return true;
}

void qelPlayerWeapon::UpdateTracking() {
    qelPuppet* puppet = OwnerPuppet();
    if (!puppet) return;
    // Set before the permission test, so a weapon that may not track still aims along the view.
    // Without a puppet the last direction stays.
    qelMath::AnglesToVectors(&aimDirection, nullptr, puppet->yaw, puppet->pitch, 0.0f);
    const bool multiplayer = Multiplayer();
    if (!(m_weaponFlags & (multiplayer ? WEAPON_ALLOWTRACKINGMULTI : WEAPON_ALLOWTRACKING))) return;
    auto* ownWorld = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    if (!ownWorld) return;

    qelVec3 eye = puppet->vOrigin;
    // Three quarters of the body height: 42 above the origin for a height of 56.
    eye.z += EYE_HEIGHT_SHARE * ownWorld->height;
    // A larger dot product means a smaller angle, so the cosine of half the cone is the first
    // value to beat. A 60 degree cone starts at about 0.866, and each accepted actor raises the
    // bar for the next.
    float best = std::cos(maxTrackingAngle * 0.5f);
    qelActor* candidate = nullptr;
    qelVec3 candidateDirection;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        if (!IsTrackable(actor, multiplayer)) continue;
        const auto* world = static_cast<const qelWorldComponent*>(actor->m_pWorldComponent);
        qelVec3 centre = actor->vOrigin;
        centre.z += world->heightOffset + 0.5f * world->height;
        qelVec3 toCentre = centre - eye;
        const float distanceSquared = toCentre.x * toCentre.x + toCentre.y * toCentre.y + toCentre.z * toCentre.z;
        // Range and cone are tested before the scan, which keeps the costlier trace for actors
        // that could still win.
        if (distanceSquared >= MAX_RANGE_SQUARED) continue;
        toCentre *= FastInverseSqrt(distanceSquared);
        const float dot = toCentre.x * aimDirection.x + toCentre.y * aimDirection.y + toCentre.z * aimDirection.z;
        // Equal values do not replace the earlier actor, and a NaN is refused because the
        // comparison is false.
        if (!(dot > best)) continue;
        qelClipInfo clip;
        ownWorld->HitScan(clip, eye, centre, CF_POLYCOLLISION | CF_NOBACKFACECULLING);
        // The scan must hit the actor itself; a wall or another actor in between, or no hit at
        // all, rules it out.
        if (!clip.pContactCollider || clip.pContactCollider->GetOwner() != actor) continue;
        if (m_pOwner && TeamMate(*actor, *m_pOwner)) continue;
        best = dot;
        candidate = actor;
        candidateDirection = toCentre;
    }
    // With nobody found the aim stays on the view, and the current target is left alone for Tick
    // to release.
    if (!candidate) return;
    aimDirection = candidateDirection;
    SetTarget(candidate);
    if (g_weaponHightlightTrackedTargets.GetBool() && !multiplayer) candidate->RunFxEvent("_eventHightlightTrackTarget");
}
