#pragma once
// Makes an actor an object that enemies pick up and throw. An enemy that
// bumps into it while it lies still takes it; the object follows the
// enemy's hands for a while, is launched toward the enemy's sight target on
// a randomised arc, spins in flight, hurts the first living actor it hits
// and comes to rest again once it has slowed down. Three modes on the
// owner's mode state component: lying, carried, flying.

#include "game/components/component.h"

class qelEnemyAIComponent;
class qelModeStateComponent;
class qelMovementComponent;
class qelWorldComponent;

enum throwableMode_t : int32 {
    THROWABLE_MODE_IDLE = 0,
    THROWABLE_MODE_CARRIED = 1,
    THROWABLE_MODE_FLYING = 2,
    THROWABLE_MODE_COUNT = 3,
};

class qelThrowableComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelThrowableComponent)
public:
    // The thrower's own modes: taking the object and throwing it.
    static constexpr int32 THROWER_MODE_PICKUP = 21;
    static constexpr int32 THROWER_MODE_THROW = 22;

    static constexpr float TICK_SECONDS = 1.0f / 60.0f;
    // The carry: the object stays where it lay until HOLD_START, then
    // blends toward the hands, turning one way until SPIN_TURN and back
    // after it; it is thrown at THROW_TIME.
    static constexpr float HOLD_START = 0.3f;
    static constexpr float SPIN_TURN = 0.7875f;
    static constexpr float THROW_TIME = 1.275f;
    static constexpr float CARRY_SPIN = 0.0058177644f;
    // The hands: the mean of these two skeleton joints.
    static constexpr int32 LEFT_HAND_JOINT = 10;
    static constexpr int32 RIGHT_HAND_JOINT = 19;

    // Below this squared speed the object does not move at all.
    static constexpr float MOVE_SPEED_SQ = 0.0125f;
    // At or below this speed a flying object comes to rest.
    static constexpr float REST_SPEED = 0.05f;
    // A flying object lets go of its thrower this many radius sums away.
    static constexpr float RELEASE_REACH = 4.0f;

    // The blow of a flying object.
    static constexpr float HIT_DAMAGE = 5.0f;
    static constexpr float HIT_RADIUS = 2.5f;

    qelThrowableComponent();
    ~qelThrowableComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Each of the four blocks is size-checked.
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    // World and movement components with the object's body.
    void Spawn() override;
    void SetupCallbacks() override;
    void Release() override;

    void MODE_IdleTick();
    void MODE_SetupPickup();
    void MODE_PickupTick();
    void MODE_SetupFlying();
    void MODE_FlyingTick();
    void OnCollide(void* other);

    // The thrower while it is known and still in play, else null.
    qelActor* Thrower() const;
    // Its enemy AI, looked up afresh: the thrower's components may go.
    qelEnemyAIComponent* ThrowerAI() const;

    // Saved, in this order.
    float yawOffset = 0.0f;  // thrower's yaw minus the object's, while carried
    float spin = 0.0f;
    float blend = 0.0f;  // 0 where the object lay, 1 in the hands
    float time = 0.0f;   // seconds since the pick-up began

private:
    qelWorldComponent* OwnerWorld() const;
    qelMovementComponent* OwnerMovement() const;
    qelModeStateComponent* ModeState() const;
    static int32 ModeOf(const qelActor* actor);
    // Takes the toucher as thrower when it can carry the object.
    void TryPickup(qelActor* other);
    void HitWhileFlying(qelActor* other);
    // The thrower is let go of, and so is the owner's target.
    void ForgetThrower();
    // Drops a thrower that left play or lacks what a throw needs; true
    // while one is still held.
    bool KeepThrower();
    // Whether the actor has every component a throw asks of its thrower; a
    // missing one is named in a warning, once per actor.
    bool ThrowerComplete(qelActor* actor);
    void RefuseThrower(qelActor* actor, const char* reason);
    // Where the thrower's hands are, raised by the object's height; false
    // when its skeleton lacks the hand joints.
    bool HandPoint(qelActor* thrower, qelVec3& out);
    void LaunchToward(qelEnemyAIComponent& ai);

    qelRef m_thrower;
    // The last actor refused as a thrower, by its object id: it is not
    // taken again, so its warning is given once.
    int32 m_refusedID = 0;
};
