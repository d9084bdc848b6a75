#pragma once
// A permanent particle source: every tick while active it asks the particle
// manager to spawn its particle file at a point fixed in the owner's space.
// How much appears per call is the file's own matter (its definitions'
// chances and counts); the emitter gives place, turn and region.

#include "framework/kstring.h"
#include "game/components/component.h"
#include "math/vector.h"

class qelRegion;

class qelParticleEmitterComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelParticleEmitterComponent)
public:
    // FXF_PERMANENT | FXF_BLOOD: the spawn flags every emission carries.
    static constexpr uint16 SPAWN_FLAGS = 0x404;

    qelParticleEmitterComponent();
    ~qelParticleEmitterComponent() override;

    void Tick() override;
    void Spawn() override;
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void RegisterProperties(qelPropertyList& list) override;

    // Where the particles start: the offset turned and moved with the owner.
    qelVec3 EmissionPoint() const;
    // The region the particles start in, or null: through the owner's world
    // component, the region where a trace from the owner toward the point
    // stops; without one, the region holding the point.
    qelRegion* EmissionRegion(const qelVec3& point) const;

    qelStr particle;
    qelVec3 offset;
};
