#pragma once
// A simple physical body: a velocity in world units per tick that gravity,
// friction, water, region currents and knockback change every tick, and that
// the owner's world component then moves it by, sliding along what stops it.

#include "game/components/component.h"
#include "math/vector.h"

struct qelDamageInfo;
class qelParticle;
class qelWorldComponent;

enum movementComponentFlags_t : uint32 {
    MCF_NO_GRAVITY = 0x1,
    MCF_FALLING = 0x2,
    MCF_ALLOW_SLIDING = 0x4,
    MCF_SLIDING = 0x8,
    MCF_UNDERWATER = 0x10,
    MCF_DISABLE_AIR_FRICTION_UNTIL_LAND = 0x20,
    MCF_PROCESS_MOVEMENT = 0x40,
};

class qelMovementComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelMovementComponent)
public:
    static constexpr float DEFAULT_MASS = 10.24f;
    static constexpr float DEFAULT_GRAVITY = 0.5f;
    static constexpr float DEFAULT_FRICTION = 0.5f;
    static constexpr float DEFAULT_AIR_FRICTION = 0.0f;
    static constexpr float DEFAULT_WATER_FRICTION = 0.8f;
    static constexpr float DEFAULT_WATER_GRAVITY = 0.2f;
    // The owner on the ground is lifted this far by a knockback so that its
    // next move leaves the ground.
    static constexpr float KNOCKBACK_LIFT = 12.288f;

    qelMovementComponent();
    ~qelMovementComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Each block is size-checked: a short one fails the load with its name.
    // A velocity or sink speed that is not finite reads as 0.
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void SetupCallbacks() override;
    void RegisterProperties(qelPropertyList& list) override;

    // The knockback of a damage record (a qelDamageInfo).
    void OnDamage(void* damageInfo);
    void OnRespawn();
    // Bound by the player's puppet to its own water events.
    void OnWaterEnter();
    void OnWaterDive();
    void OnWaterExit();

    float mass = DEFAULT_MASS;
    float gravity = DEFAULT_GRAVITY;
    float friction = 0.8f;  // the constructed value; the property's default is 0.5
    float airFriction = DEFAULT_AIR_FRICTION;
    float waterFriction = DEFAULT_WATER_FRICTION;
    float waterGravity = DEFAULT_WATER_GRAVITY;
    float sinkSpeed = 0.0f;
    qelVec3 velocity;
    qelVec3 current;
    uint32 flags = MCF_FALLING | MCF_ALLOW_SLIDING;
    uint32 clipFlags;

private:
    qelWorldComponent* World() const;
    void UpdateFlagsFromWorld(qelWorldComponent* world);
    void Damp(qelWorldComponent* world);
    void Sink(qelWorldComponent* world);
    void UpdateCurrent(qelWorldComponent* world);
    void TurnWithCurrent(uint16 special, uint8 speed, const qelVec3& target);
    void Move(qelWorldComponent* world);
    // The direction a knockback pushes along, scaling the impulse by a
    // particle's fall-off.
    qelVec3 KnockbackDirection(const qelDamageInfo& info, qelVec3& impulse) const;
};
