#pragma once
// A screen shake: a short-lived game object at a point in the world that
// every tick adds a decaying offset to local player 0's view, weighted by
// how close that view is, and removes itself once the shake has died down.
// Finished emitters wait in a free pool for the next shake.

#include "framework/stack.h"
#include "game/gameObject.h"
#include "math/vector.h"

class qelPlayer;

class qelScreenShakeEmitter : public qelGameObject {
    QEL_DECLARE_CLASS(qelScreenShakeEmitter)
public:
    // Amplitude and peak fall by this each tick; the magnitude by MAGNITUDE_DECAY.
    static constexpr float DECAY = 0.1875f;
    static constexpr float MAGNITUDE_DECAY = 1.5f;
    // Degrees of phase per unit of magnitude in sine mode.
    static constexpr float PHASE_RATE = 1.5f;
    static constexpr float SETTLED = 0.00001f;
    // A shake component beyond this would take ages to settle.
    static constexpr float SHAKE_LIMIT = 1000.0f;
    static constexpr uint32 POOL_STEP = 128;

    qelScreenShakeEmitter();

    // Starts a shake of that strength per axis at the origin, fading to
    // nothing at the radius; sine mode oscillates smoothly, otherwise the
    // view jitters. Null (no emitter) when a value is not a number.
    static qelScreenShakeEmitter* SpawnShake(const qelVec3& shake, const qelVec3& origin, float radius, bool sine);

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    bool CanDelete() override;

    // The pool: the last emitter pushed comes back, linked at the list's tail.
    static qelScreenShakeEmitter* PopPooled();
    static void PushPooled(qelScreenShakeEmitter* emitter);
    static int32 PooledCount();
    // Deletes every pooled emitter (before a saved game is restored).
    static void EmptyPool();

    // Weight of a view at that distance: 1 at the origin, 0 at the radius.
    static float Falloff(float distance, float radius);

    qelVec3 m_amplitude{0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;
    bool m_bSine = false;
    qelVec3 m_peak{0.0f, 0.0f, 0.0f};
    qelVec3 m_magnitude{0.0f, 0.0f, 0.0f};
    qelVec3 m_phase{0.0f, 0.0f, 0.0f};

private:
    // One axis's decay; true once it has settled.
    bool DecayAxis(int32 axis);
    void ShakeView(qelPlayer& player, float weight);
    // Keeps a restored record within what a shake can hold.
    bool SanitizeRestored();
};
