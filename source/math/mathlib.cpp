/*
 * Computes approximate trigonometry, easing curves, bounded steps and rounding on plain floats.
 * FastACos reads a table that ACosTable builds once, on the first call; the other functions depend
 * on nothing but their arguments. The stepping functions change no caller state: they return the
 * new value for the caller to store.
 */
#include "math/mathlib.h"

namespace qelMath {

namespace {

constexpr int32 ACOS_TABLE_SIZE = 1024;

struct qelACosTable {
    float m_fValues[ACOS_TABLE_SIZE];

    qelACosTable() {
        for (int32 i = 0; i < ACOS_TABLE_SIZE; i++) {
            m_fValues[i] = static_cast<float>(std::acos(static_cast<double>(i) / (ACOS_TABLE_SIZE - 1)));
        }
    }
};

// Built on first use so that static initialisers elsewhere may already call FastACos.
const qelACosTable& ACosTable() {
    static const qelACosTable table;
    return table;
}

}  // namespace

float FastACos(float x) {
    const float* table = ACosTable().m_fValues;
    const float a = std::fabs(x) * (ACOS_TABLE_SIZE - 1);
    // Past the last interval (|x| >= 1, and NaN) the end values answer.
    if (!(a < ACOS_TABLE_SIZE - 1)) {
        return x >= 0.0f ? 0.0f : PI;
    }
    const int32 i = static_cast<int32>(a);
    // Here a is below 1023, so i + 1 stays inside the table; x = 0.5 gives a = 511.5, the midpoint
    // of entries 511 and 512.
    const float v = table[i] + (table[i + 1] - table[i]) * (a - static_cast<float>(i));
    return x < 0.0f ? PI - v : v;
}

float FastATan(float y, float x) {
    float r;
    float offset;
    if (y > x) {
        // atan(y / x) = HALF_PI - atan(x / y): the swap keeps the ratio within 1 for positive
        // inputs, and the odd polynomial carries the minus sign through.
        r = -(x / y);
        offset = HALF_PI;
    } else {
        r = y / x;
        offset = 0.0f;
    }
    const float p = r * r;
    return r * (1.0f + p * (-0.33333147f + p * (0.19993551f + p * (-0.142089f + p * (0.10656264f + p * (-0.07528964f + p * (0.042909615f + p * (-0.016165737f + p * 0.0028662258f)))))))) +
           offset;
}

float SmoothStep(float a, float b, float x) {
    float t = (x - a) / (b - a);
    Clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A cubic from 0 at t = 0 to 1 at t = 1, with slope a at the start and b at the end; a = b = 1
// gives t itself.
float HermiteBlend(float a, float b, float t) {
    return (3.0f - b - 2.0f * a) * t * t + (b - 2.0f + a) * t * t * t + a * t;
}

float CosTween(float x) { return 0.5f - std::cos(x * PI) * 0.5f; }

float CosArc(float x) { return (1.0f - std::cos(x * 360.0f * 0.017453292f)) * 0.5f; }

float IncMax(float value, float step, float target) {
    if (value < target) return Min(value + step, target);
    if (value > target) return Max(value - step, target);
    return value;
}

float NLerp(float value, float fraction, float target) {
    if (fraction == 1.0f) return target;
    const float step = std::fabs((target - value) * fraction);
    if (value < target) return Min(value + step, target);
    if (value > target) return Max(value - step, target);
    return value;
}

float Accelerate(float current, float accel, float limit) {
    if (accel < 0.0f && current <= -limit) return -limit;
    if (accel > 0.0f && current >= limit) return limit;
    const bool opposesMotion = (current < 0.0f && 0.0f < accel) || (accel < 0.0f && 0.0f < current);
    // Braking from 10 with accel -4 and limit 20 gives 10 - 6 = 4.
    if (opposesMotion) accel *= 1.5f;
    const float result = current + accel;
    if (accel < 0.0f) return Max(result, -limit);
    return Min(result, limit);
}

float RoundToStep(float value, float step) {
    const float base = std::floor(value);
    if (step <= 0.0f || !std::isfinite(value)) return base;

    // The first multiple s of step with base + s >= value, counted rather than
    // walked so that a tiny step cannot stall; the checks settle the rounding
    // of the division.
    float count = std::ceil((value - base) / step);
    if (count > 0.0f && base + (count - 1.0f) * step >= value) count -= 1.0f;
    if (base + count * step < value) count += 1.0f;

    // For 2.6 in steps of 0.25 count is 3, so 2.75 and 2.5 compete and 2.5 wins; a tie goes to the
    // upper one.
    const float above = base + count * step;
    const float below = count > 0.0f ? base + (count - 1.0f) * step : base;
    return (value - below < above - value) ? below : above;
}

uint32 NextPowerOfTwo(uint32 a) {
    constexpr uint32 LARGEST = 1u << 29;
    // Without this bound an a above 2^31 would shift p out to 0 and the loop would never end.
    if (a > LARGEST) return a;
    uint32 p = 1;
    while (p < a) p <<= 1;
    return p;
}

}  // namespace qelMath
