#pragma once
// An ambient sound source: every tick while a local player is within reach
// it asks the level's play-sound action to play its sound shader at the
// owner. Whether and what sounds is the shader's choice (its entries' play
// chances, a loop holding its place), so a shader with low chances gives
// occasional ambience and a looping one a steady hum.

#include "game/components/component.h"
#include "math/vector.h"

class qelSoundEmitterComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelSoundEmitterComponent)
public:
    // A listener this far away or farther hears nothing of it.
    static constexpr float REACH = 2048.0f;

    qelSoundEmitterComponent();
    ~qelSoundEmitterComponent() override;

    void Tick() override;
    void Spawn() override;
    // Its sounds, looping ones included, end with the owner.
    void OnRemove() override;
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void RegisterProperties(qelPropertyList& list) override;

    // The sound shader reference index played.
    int32 soundID = -1;
    // Kept and saved with the properties; the play itself always starts at
    // the owner's origin and leaves the odds to the shader.
    qelVec3 offset;
    float probabilityFactor = 1.0f;
};
