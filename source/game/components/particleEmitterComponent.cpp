/*
 * Asks the particle manager once per tick to spawn a particle file at a point fixed to an actor.
 * Tick turns the offset into a world point, finds the region the particles start in, and passes
 * both on with the owner's yaw and pitch. A tick that finds no region spawns nothing, and neither
 * does the editor.
 */
#include "game/components/particleEmitterComponent.h"

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/components/renderSpriteComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/quaternion.h"

QEL_DEFINE_CLASS(qelParticleEmitterComponent, qelComponent);

// Ties the header's plain number to the two flag names: renumbering either flag stops the build
// here instead of silently changing what emissions carry.
static_assert(qelParticleEmitterComponent::SPAWN_FLAGS == (FXF_PERMANENT | FXF_BLOOD));

qelParticleEmitterComponent::qelParticleEmitterComponent() = default;
qelParticleEmitterComponent::~qelParticleEmitterComponent() = default;

void qelParticleEmitterComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &particle, "particle", qelStr(), PF_PARSE_ONCE);
    AddProperty(list, &offset, "offset", qelVec3(0.0f, 0.0f, 0.0f), PF_PARSE_ONCE);
}

void qelParticleEmitterComponent::Spawn() {
    qelAssert(m_pOwner.Get());
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    qelRenderSpriteComponent::AddEditorIcon(GetOwner(), "materials/editor/mat_editor_icons/editor_icon_emitter");
}

qelVec3 qelParticleEmitterComponent::EmissionPoint() const {
    const qelActor* owner = GetOwner();
    return owner->LocalVectorToWorldSpace(offset);
}

qelRegion* qelParticleEmitterComponent::EmissionRegion(const qelVec3& point) const {
    qelActor* owner = GetOwner();
    auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    if (world && world->m_pRegion) {
        // The place the trace reached is dropped. Only the region is used, and Tick still spawns
        // at the full offset point even when the trace ended short of it.
        qelVec3 reached;
        return world->GetNearPositionAndRegion(point, reached, CF_NEARREGIONTEST);
    }
    // The world's lookup falls back on the nearest region: a point outside
    // every region has none to start in.
    qelRegion* region = g_pWorld ? g_pWorld->FindRegionAtPoint(nullptr, point) : nullptr;
    return region && region->PointInside(point) ? region : nullptr;
}

void qelParticleEmitterComponent::Tick() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    const qelVec3 point = EmissionPoint();
    if (qelRenderSpriteComponent::InEditor()) return;
    qelRegion* region = EmissionRegion(point);
    // Nothing is remembered about a skipped tick, so an emitter carried back into a region resumes
    // by itself.
    if (!region || !qelGame::cParticleManager) return;
    qelQuat rotation = qelGameObject::RotationFromAngles(owner->yaw, owner->pitch, 0.0f);
    rotation.NormalizeExact();
    qelGame::cParticleManager->SpawnParticles(particle, owner, qelVec3(0.0f, 0.0f, 0.0f), point, rotation, region,
                                              nullptr, -1, SPAWN_FLAGS, qelParticleManager::NET_BY_DEFINITION);
}
