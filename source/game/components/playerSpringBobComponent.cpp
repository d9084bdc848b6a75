/*
 * Moves an eye height after its owner with a damped spring, one step a tick. Spawn reads the
 * tuning and puts the eye at rest; Tick then builds up the velocity from the impulse and the
 * distance to rest, adds it to the height and clamps the result to floor and ceiling. The heights
 * are world values, so the spring notices when the owner's origin moves. Velocity and height carry
 * over between ticks and are saved with the tuning.
 */
#include "game/components/playerSpringBobComponent.h"

#include "system/system.h"
#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/world/region.h"

QEL_DEFINE_CLASS(qelPlayerSpringBobComponent, qelComponent);

// Objects come zero-filled: the members' own initialisers set the rest.
qelPlayerSpringBobComponent::qelPlayerSpringBobComponent() = default;
qelPlayerSpringBobComponent::~qelPlayerSpringBobComponent() = default;

void qelPlayerSpringBobComponent::Spawn() {
    if (m_pDefinition) {
        m_pDefinition->GetFloat("destViewHeight", destViewHeight, 0.0f);
        m_pDefinition->GetFloat("decay", decay, DEFAULT_DECAY);
        m_pDefinition->GetFloat("strongDamp", strongDamp, DEFAULT_STRONG_DAMP);
        m_pDefinition->GetFloat("weakDamp", weakDamp, DEFAULT_WEAK_DAMP);
    }
    // Has to follow the reading of destViewHeight, which it adds to the owner's z.
    ResetViewHeight();
}

void qelPlayerSpringBobComponent::ResetViewHeight() {
    qelAssert(m_pOwner.Get());
    viewHeight = GetOwner()->vOrigin.z + destViewHeight;
}

void qelPlayerSpringBobComponent::Tick() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    if (!owner->IsKindOf(qelPuppet::s_runtimeClass)) {
        // A definition put the eye on an actor that has none.
        g_pSystem->Warning("qelPlayerSpringBobComponent: actor type %i is no puppet; the spring bob is off\n",
                           owner->Type);
        Toggle(false);
        return;
    }
    const qelPuppet* puppet = static_cast<const qelPuppet*>(owner);
    const float rest = owner->vOrigin.z + destViewHeight;
    if (puppet->PlayerFlags & PF_NOCLIP) {
        // Without the spring the eye is fixed to the body, and no old speed is left for when it
        // comes back.
        velocity = 0.0f;
        viewHeight = rest;
        return;
    }
    // Draws the velocity toward the impulse: with impulse 0 and decay 0.35, a velocity of 10
    // becomes 6.5.
    velocity += (impulse - velocity) * decay;
    const float gap = (rest - impulse) - viewHeight;
    // An eye below rest is pulled up weakly, one above it down strongly. With the defaults a gap
    // of 10 adds 0.4, a gap of -10 takes off 4.
    velocity += (gap > 0.0f ? weakDamp : strongDamp) * gap * 0.5f;
    viewHeight += velocity;
    ClampToRegion();
}

void qelPlayerSpringBobComponent::ClampToRegion() {
    const auto* world = static_cast<const qelWorldComponent*>(GetOwner()->m_pWorldComponent);
    if (!world) return;
    const qelRegion* region = world->Region();
    const bool overPit = region && (region->m_pRegionSet->flags1 & RSF_DEATHPIT);
    // Over a death pit the eye may sink below the floor height with the body, unless a platform
    // carries the owner.
    if (overPit && !(world->m_flags & WCF_ON_PLATFORM)) return;
    // The floor is tested first and returns, so it wins where the space is too low for both
    // clearances.
    if (viewHeight - world->floorHeight < FLOOR_CLEARANCE) {
        viewHeight = world->floorHeight + FLOOR_CLEARANCE;
        velocity = 0.0f;
        return;
    }
    const bool ceilingBlocks = region && (region->m_flags & RSF_CEILING);
    if (ceilingBlocks && viewHeight > world->ceilingHeight - CEILING_CLEARANCE) {
        viewHeight = world->ceilingHeight - CEILING_CLEARANCE;
        velocity = 0.0f;
    }
}

void qelPlayerSpringBobComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    // Deserialize reads these seven in the same order.
    for (float value : {velocity, viewHeight, destViewHeight, decay, strongDamp, weakDamp, impulse}) {
        archive.Write(value);
    }
}

void qelPlayerSpringBobComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    // The chain stops at the first block that fails, and the members after it keep their values.
    ReadSavedBlock(archive, velocity, "velocity") && ReadSavedBlock(archive, viewHeight, "view height") &&
        ReadSavedBlock(archive, destViewHeight, "rest height") && ReadSavedBlock(archive, decay, "decay") &&
        ReadSavedBlock(archive, strongDamp, "strong damp") && ReadSavedBlock(archive, weakDamp, "weak damp") &&
        ReadSavedBlock(archive, impulse, "impulse");
}
