#pragma once
// The first-person eye of the player's puppet: it follows the body through
// a damped spring instead of rigidly, so landings sink the view and let it
// spring back and steps and lifts are smoothed, and it stays between the
// floor and the ceiling. The puppet sets the rest height and the impulse
// every tick and reads the view height for its camera.

#include "game/components/component.h"

class qelPlayerSpringBobComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelPlayerSpringBobComponent)
public:
    static constexpr float DEFAULT_DECAY = 0.35f;
    static constexpr float DEFAULT_STRONG_DAMP = 0.8f;
    static constexpr float DEFAULT_WEAK_DAMP = 0.08f;
    // How close the eye may come to the floor and to a ceiling.
    static constexpr float FLOOR_CLEARANCE = 4.096f;
    static constexpr float CEILING_CLEARANCE = 8.192f;

    qelPlayerSpringBobComponent();
    ~qelPlayerSpringBobComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Each block is size-checked: a short one fails the load with its name.
    void Deserialize(qelBlockArchive& archive) override;
    // Only a puppet has an eye: any other owner has the component switched
    // off, with one warning naming it.
    void Tick() override;
    void Spawn() override;

    // Puts the eye at rest: the owner's z plus the rest height.
    void ResetViewHeight();

    float velocity = 0.0f;
    float viewHeight = 0.0f;
    float destViewHeight = 0.0f;
    float decay = DEFAULT_DECAY;
    float strongDamp = DEFAULT_STRONG_DAMP;
    float weakDamp = DEFAULT_WEAK_DAMP;
    float impulse = 0.0f;

private:
    // Holds the eye above the world component's floor and under a blocking
    // ceiling.
    void ClampToRegion();
};
