/*
 * Runs positional camera shakes. SpawnShake takes an emitter from the pool and sets its starting
 * strength. Each Tick then runs DecayAxis on x, y and z, and if local player 0's view lies inside
 * the radius, ShakeView adds the offset scaled by Falloff. Once all three axes have settled the
 * emitter removes itself, and CanDelete hands it to the pool instead of letting it be freed.
 * Restored emitters pass through SanitizeRestored, which holds them to the limits SpawnShake
 * applies.
 */
#include "game/screenShake/screenShake.h"

#include <algorithm>
#include <cmath>

#include "core/blockArchive.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "renderer/renderView.h"

QEL_DEFINE_CLASS(qelScreenShakeEmitter, qelGameObject);

namespace {

constexpr float PI = 3.14159265358979323846f;
constexpr float DEGREES_TO_RADIANS = PI / 180.0f;

qelStack<qelScreenShakeEmitter*>& Pool() {
    static qelStack<qelScreenShakeEmitter*> pool(qelScreenShakeEmitter::POOL_STEP);
    return pool;
}

// Axis 0, 1, 2 means x, y, z. This relies on the three floats lying next to each other in qelVec3,
// and the index is not checked.
float& Axis(qelVec3& v, int32 axis) { return (&v.x)[axis]; }

// Toward 0 by the step, never past it.
float Toward0(float value, float step) {
    if (value > 0.0f) return std::max(value - step, 0.0f);
    return std::min(value + step, 0.0f);
}

bool IsFinite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A NaN fails the comparisons and would come out unchanged, so both callers test IsFinite first.
qelVec3 Clamped(const qelVec3& v, float limit) {
    return qelVec3(std::clamp(v.x, -limit, limit), std::clamp(v.y, -limit, limit), std::clamp(v.z, -limit, limit));
}

}  // namespace

qelScreenShakeEmitter::qelScreenShakeEmitter() = default;

qelScreenShakeEmitter* qelScreenShakeEmitter::SpawnShake(const qelVec3& shake, const qelVec3& origin, float radius,
                                                          bool sine) {
    // Tested before the pool is touched, so a refused shake takes no emitter out of it.
    if (!IsFinite(shake) || !IsFinite(origin) || !std::isfinite(radius)) return nullptr;
    qelScreenShakeEmitter* emitter = PopPooled();
    emitter->vOrigin = origin;
    // Limited first, then scaled: 5000 becomes 1000, then 100. SanitizeRestored uses the same
    // bound.
    emitter->m_amplitude = Clamped(shake, SHAKE_LIMIT) / 10.0f;
    emitter->m_radius = radius;
    emitter->m_bSine = sine;
    // A pooled emitter still holds the values of its last shake. The zero magnitude also makes the
    // first DecayAxis start the phase at 90.
    emitter->m_peak = emitter->m_magnitude = emitter->m_phase = qelVec3(0.0f, 0.0f, 0.0f);
    emitter->Spawn();
    return emitter;
}

// A cosine ease: 1 at distance 0, about 0.85 at a quarter of the radius, 0.5 at half. The radius
// must not be 0; Tick's range test ensures that.
float qelScreenShakeEmitter::Falloff(float distance, float radius) {
    return 0.5f - 0.5f * std::cos(PI * (1.0f - distance / radius));
}

// A shake of 100 gives amplitude 10. The first tick lifts the magnitude to 20 and leaves it at
// 18.5; the second lifts it to 2 * 9.8125 = 19.625 and leaves 18.125. The falling peak thus sets
// the pace, and the axis settles on tick 51, when 2 * 0.625 is less than MAGNITUDE_DECAY. A
// negative component never raises the peak, so its axis settles at once.
bool qelScreenShakeEmitter::DecayAxis(int32 axis) {
    float& amplitude = Axis(m_amplitude, axis);
    float& peak = Axis(m_peak, axis);
    float& magnitude = Axis(m_magnitude, axis);
    float& phase = Axis(m_phase, axis);
    if (amplitude > peak) peak = amplitude;
    if (magnitude == 0.0f) phase = 90.0f;
    if (2.0f * peak > magnitude) magnitude = 2.0f * peak;
    amplitude = Toward0(amplitude, DECAY);
    peak = Toward0(peak, DECAY);
    if (magnitude > 0.0f) {
        if (m_bSine) phase += magnitude * PHASE_RATE;
        magnitude = Toward0(magnitude, MAGNITUDE_DECAY);
    }
    return magnitude > -SETTLED && magnitude < SETTLED;
}

void qelScreenShakeEmitter::Tick() {
    if (bStale) return;
    bool settled = true;
    // DecayAxis stands first in the && so that an axis still moving does not stop the later ones
    // from decaying.
    for (int32 axis = 0; axis < 3; axis++) settled = DecayAxis(axis) && settled;
    if (settled) {
        Remove();
        return;
    }
    qelPlayer* player = qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr;
    if (!player || !player->m_pView) return;
    const float distance = std::sqrt((player->m_pView->m_origin - vOrigin).UnitSq());
    // Also turns away a zero or negative radius, which would otherwise reach the division in
    // Falloff.
    if (!(m_radius > distance)) return;
    ShakeView(*player, Falloff(distance, m_radius));
}

// Every emitter adds to the offset; the sum stays within half the eye's
// height above the floor while the player has a puppet to measure it by.
void qelScreenShakeEmitter::ShakeView(qelPlayer& player, float weight) {
    const qelPuppet* puppet = player.Puppet();
    const qelPlayerSpringBobComponent* bob = puppet ? puppet->springBob : nullptr;
    for (int32 axis = 0; axis < 3; axis++) {
        const float magnitude = Axis(m_magnitude, axis);
        float s;
        if (m_bSine) {
            s = std::sin(Axis(m_phase, axis) * DEGREES_TO_RADIANS) * magnitude;
        } else {
            const float r = static_cast<float>(qelMath::Rand() % 10000) / 10000.0f;
            // r = 0 gives the full magnitude, 0.25 half of it, 0.5 nothing, and larger values push
            // the other way.
            s = magnitude * (1.0f - 2.0f * r);
        }
        float offset = s * weight + Axis(player.m_viewOffset, axis);
        if (bob) {
            // The absolute value keeps the lower bound below the upper one, as std::clamp
            // requires. A height of 40 allows -20 to 20.
            const float limit = 0.5f * std::fabs(bob->viewHeight);
            offset = std::clamp(offset, -limit, limit);
        }
        Axis(player.m_viewOffset, axis) = offset;
    }
}

bool qelScreenShakeEmitter::CanDelete() {
    PushPooled(this);
    return false;
}

// ---------------------------------------------------------------------------
// The pool

qelScreenShakeEmitter* qelScreenShakeEmitter::PopPooled() {
    qelStack<qelScreenShakeEmitter*>& pool = Pool();
    if (pool.Count() == 0) return qelObject::ConstructObject<qelScreenShakeEmitter>();
    qelScreenShakeEmitter* emitter = pool.Top();
    pool.Pop();
    emitter->m_node.LinkBefore(qelGameObject::List());
    return emitter;
}

void qelScreenShakeEmitter::PushPooled(qelScreenShakeEmitter* emitter) { Pool().Push(emitter); }

int32 qelScreenShakeEmitter::PooledCount() { return static_cast<int32>(Pool().Count()); }

// Only waiting emitters are deleted; those still shaking are not in the pool. Free then drops the
// dangling pointers.
void qelScreenShakeEmitter::EmptyPool() {
    qelStack<qelScreenShakeEmitter*>& pool = Pool();
    for (qelScreenShakeEmitter** emitter = pool.Begin(); emitter != pool.End(); ++emitter) delete *emitter;
    pool.Free();
}

// ---------------------------------------------------------------------------
// Saving

void qelScreenShakeEmitter::Serialize(qelBlockArchive& archive) {
    qelGameObject::Serialize(archive);
    // Deserialize reads these fields in the same order and types, so a change here needs the same
    // change there.
    archive.Write(m_amplitude);
    archive.Write(m_radius);
    archive.Write(static_cast<int32>(m_bSine ? 1 : 0));
    archive.Write(m_peak);
    archive.Write(m_magnitude);
    archive.Write(m_phase);
}

void qelScreenShakeEmitter::Deserialize(qelBlockArchive& archive) {
    qelGameObject::Deserialize(archive);
    archive.ReadNext(m_amplitude);
    archive.ReadNext(m_radius);
    int32 sine = 0;
    archive.ReadNext(sine);
    m_bSine = sine == 1;
    archive.ReadNext(m_peak);
    archive.ReadNext(m_magnitude);
    archive.ReadNext(m_phase);
    if (!archive.HasFailed() && !SanitizeRestored()) Remove();
}

// A record that is not a number shakes nothing; one beyond the strongest
// shake is brought back within it.
bool qelScreenShakeEmitter::SanitizeRestored() {
    if (!IsFinite(m_amplitude) || !IsFinite(m_peak) || !IsFinite(m_magnitude) || !IsFinite(m_phase) ||
        !IsFinite(vOrigin) || !std::isfinite(m_radius)) {
        return false;
    }
    const float amplitudeLimit = SHAKE_LIMIT / 10.0f;
    m_amplitude = Clamped(m_amplitude, amplitudeLimit);
    m_peak = Clamped(m_peak, amplitudeLimit);
    // DecayAxis lifts the magnitude to twice the peak, hence twice the amplitude's limit.
    m_magnitude = Clamped(m_magnitude, 2.0f * amplitudeLimit);
    // Whole turns do not change the sine: 725 degrees becomes 5.
    m_phase = qelVec3(std::fmod(m_phase.x, 360.0f), std::fmod(m_phase.y, 360.0f), std::fmod(m_phase.z, 360.0f));
    return true;
}
