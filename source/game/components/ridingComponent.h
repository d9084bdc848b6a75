#pragma once
// Makes an actor a mount for the player. The player's puppet that touches
// it becomes its rider: the mount hides and lets things pass, the rider
// takes the mount's weapon, and every living enemy the rider runs into is
// crushed or, at speed, knocked away, and killed. Once the player code
// clears the rider's mounted flag, the mount reappears where the rider is,
// the rider jumps back off it and gets its own weapon back.

#include "game/components/component.h"
#include "math/vector.h"

class qelPuppet;
class qelWorldComponent;

class qelRidingComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelRidingComponent)
public:
    static constexpr float DEFAULT_MIN_KNOCKBACK_VELOCITY = 1.0f;
    // The enemy AI general flag the mount's own enemy AI gets.
    static constexpr uint32 MOUNT_AI_FLAG = 0x80000;
    // The mode a crushed enemy is put in.
    static constexpr int32 CRUSHED_MODE = 46;
    // The weapon actor's animation while the rider mounts and leaves.
    static constexpr int32 WEAPON_MOUNT_ANIM = 20010;

    // A knockback throws the enemy the rider's way and up, and shakes the view.
    static constexpr float KNOCKBACK_SPEED = 10.0f;
    static constexpr float KNOCKBACK_LIFT = 20.0f;
    static constexpr float KNOCKBACK_AIR_FRICTION = 0.5f;
    static constexpr float KNOCKBACK_SHAKE_RADIUS = 2560.0f;

    // The dismount's jump: back beyond both bodies and up, then falling
    // back and up again.
    static constexpr float DISMOUNT_CLEARANCE = 20.48f;
    static constexpr float DISMOUNT_RISE = 163.84f;
    static constexpr float DISMOUNT_BACK_SPEED = -3.584f;
    static constexpr float DISMOUNT_UP_SPEED = 4.48f;
    static constexpr int32 DISMOUNT_MODE = 5;
    static constexpr int32 DISMOUNT_WEAPON_DELAY = 10;

    qelRidingComponent();
    ~qelRidingComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Eight blocks, each size-checked; a rider id that names no puppet
    // restores as no rider.
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void SetupCallbacks() override;

    void OnCollide(void* other);
    void RideTick();
    void Dismount();

    // The rider, null when nobody rides.
    qelPuppet* Rider() const;

    int32 overrideWeapon = -1;
    int32 previousWeapon = -1;
    qelRef m_pRider;
    int32 knockbackSfx = -1;
    int32 crushSfx = -1;
    float minKnockbackVelocity = DEFAULT_MIN_KNOCKBACK_VELOCITY;
    qelVec3 homePosition;
    int32 homeRegion = -1;

private:
    qelWorldComponent* OwnerWorld() const;
    // The components the ride needs on both sides; without one the ride
    // ends (or never starts) with a warning naming the actor.
    bool HasRideComponents(const qelPuppet& rider);
    void EndRide(qelPuppet& rider);
    void Crush(qelActor& enemy, qelPuppet& rider);
    void SetWeaponMountAnim(qelPuppet& rider) const;
    void ReturnHome(qelWorldComponent& world);

    bool m_bWarnedMissing = false;
};
