// The world component's ground contact: sliding down steep ground, holding
// the owner on its floor with the landing, pushing it back under a blocking
// ceiling, and the death pit's floor.

#include "game/components/worldComponent.h"

#include "game/actors/actor.h"
#include "game/components/movementComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/world/region.h"
#include "game/world/world.h"

namespace {

// How far below the ceiling the owner's top is held.
constexpr float CEILING_CLEARANCE = 15.36f;
// How close above the floor counts as on it, and how close a steep slope's
// floor must be to slide on it.
constexpr float FLOOR_CONTACT = 0.5f;
constexpr float SLIDE_REACH = 16.0f;
constexpr float CEILING_BOUNCE = 1.02f;
constexpr float DEATH_PIT_HITS = 999999.0f;
constexpr uint32 DAMAGE_DEATH_PIT = 0x80;
constexpr int32 LANDING_NOISE_KIND = 1;
constexpr float LANDING_NOISE_RADIUS = 1024.0f;
constexpr uint8 SURFACE_SOFT = 1;

int32 LandingSound(uint8 surface) {
    if (surface == 1 || (surface >= 5 && surface <= 8)) return 929;
    if (surface == 2) return 926;
    if (surface == 3) return 925;
    return 927;
}

}  // namespace

void qelWorldComponent::UpdateGroundContact() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    auto* body = static_cast<qelMovementComponent*>(owner->m_pMovementComponent);
    if (!m_pRegion || (m_flags & (WCF_NO_CLAMP_TO_FLOOR | WCF_WALKING_WALLS)) || !body) return;
    qelVec3& v = body->velocity;
    const float z = owner->vOrigin.z;
    const float above = (z + v.z) - floorHeight;
    body->flags &= ~MCF_ALLOW_SLIDING;
    if (SlideOnSteepGround(*body, above)) return;
    if (above < FLOOR_CONTACT) {
        TouchFloor(*body, above);
    } else {
        PushUnderCeiling(v);
    }
    if (above >= 0.0f) landingDepth = 0.0f;
}

// Steep ground the owner is below an edge of counts as off the ground: it
// falls, and slides when close to it, following the slope into the next
// region.
bool qelWorldComponent::SlideOnSteepGround(qelMovementComponent& body, float above) {
    qelActor* owner = GetOwner();
    if (!m_pRegion->IsSteep() || (m_flags & WCF_ON_PLATFORM) || !m_pRegion->BelowAnyVertex(owner->vOrigin.z) ||
        m_pRegion->IsSteepFacing(owner->yaw)) {
        return false;
    }
    body.flags |= MCF_FALLING;
    if (above > SLIDE_REACH) return true;
    body.flags |= MCF_ALLOW_SLIDING;
    if (!m_pRegion->PointInside(owner->vOrigin)) {
        if (qelRegion* next = g_pWorld->FindRegionAtPoint(m_pRegion, owner->vOrigin)) SetRegion(next, true);
    }
    return true;
}

void qelWorldComponent::TouchFloor(qelMovementComponent& body, float above) {
    qelActor* owner = GetOwner();
    const bool pit = (m_pRegion->m_pRegionSet->flags1 & RSF_DEATHPIT) && !(m_flags & WCF_ON_PLATFORM) && !m_pStandingObject;
    if (pit) {
        if (m_flags & WCF_DEADLY_FLOOR) FallIntoPit();
        return;
    }
    owner->vOrigin.z = floorHeight;
    qelVec3& v = body.velocity;
    if (v.z >= 0.0f) return;
    if (above < 0.0f && v.z < -(body.mass * 0.25f)) PlayLandingSound();
    m_delegates.InvokeFloat("OnLandedGround", above);
    landingDepth = -above;
    if (!(body.flags & (MCF_SLIDING | MCF_UNDERWATER))) v.z = 0.0f;
}

void qelWorldComponent::FallIntoPit() {
    qelActor* owner = GetOwner();
    qelDamageInfo info{};
    info.inflictor = owner;
    info.source = owner;
    info.target = owner;
    info.hits = DEATH_PIT_HITS;
    info.radius = 1.0f;
    info.flags = DAMAGE_DEATH_PIT;
    info.boneID = -1;
    info.extra = -1;
    owner->InflictDamage(info);
}

void qelWorldComponent::PushUnderCeiling(qelVec3& v) {
    qelActor* owner = GetOwner();
    const float top = ceilingHeight - (height + CEILING_CLEARANCE);
    const bool blocks = (m_pRegion->m_flags & RSF_CEILING) && !(m_flags & WCF_AT_CLIMBING_SURFACE);
    if (!blocks || top - (owner->vOrigin.z + v.z) >= 0.0f) return;
    owner->vOrigin.z = top;
    const qelVec3& n = m_pRegion->m_ceilingPlane.normal;
    const float d = n.Dot(v);
    if (d <= 0.0f) v -= n * (d * CEILING_BOUNCE);
}

// Soft ground, water and mud sound alike; in the campaign the enemies hear
// the landing.
void qelWorldComponent::PlayLandingSound() {
    if (!m_pRegion || m_pRegion->IsSteep()) return;
    const qelRegionSet& set = *m_pRegion->m_pRegionSet;
    uint8 surface = set.FloorSurface();
    if ((m_flags & WCF_IN_SHALLOW_WATER) || (set.SpecialFlags() & (RSF2_QUICKSAND | RSF2_SWAMP))) surface = SURFACE_SOFT;
    qelActor* owner = GetOwner();
    owner->PlaySound(LandingSound(surface));
    qelGameLocal* game = qelGame::cLocal;
    if (!game || !game->m_pGameModeObject.IsValid()) return;
    qelGameMode* mode = game->m_pGameModeObject.Get();
    if (!mode->IsKindOf(qelGameModeSP::s_runtimeClass)) return;
    static_cast<qelGameModeSP*>(mode)->EmitNoise(LANDING_NOISE_KIND, owner->vOrigin, LANDING_NOISE_RADIUS);
}
