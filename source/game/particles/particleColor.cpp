/*
 * Varies a colour in 64-bit whole-number arithmetic, one function for each kind of change. The
 * functions share no state, return the colour untouched for an amount of 0, and clamp what they
 * compute to 0..255.
 */
#include "game/particles/particleColor.h"

#include <algorithm>

namespace {

int32 Clamp(int64 v) { return static_cast<int32>(std::clamp<int64>(v, 0, 255)); }

particleRGB_t Clamped(int64 r, int64 g, int64 b) { return {Clamp(r), Clamp(g), Clamp(b)}; }

}  // namespace

// Blends the components with percentage weights, then rescales so the largest stays at its old
// value. With a = 85 only w3 is left, at 100, so (255, 0, 0) becomes (0, 0, 255).
particleRGB_t qelParticleColor::ShiftHue(particleRGB_t c, int32 a) {
    if (a == 0) return c;
    const int64 top = std::max({c.r, c.g, c.b});
    const int64 w1 = (a < 0 ? (a < -85 ? 0 : a + 85) : (a > 85 ? 0 : 85 - a)) * 100 / 85;
    const int64 w2 = (a < -85 ? a * 100 + 17000 : (a <= 0 ? -a : 0) * 100) / 85;
    const int64 w3 = (a >= 86 ? 170 - a : (a < 0 ? 0 : a)) * 100 / 85;
    const int64 p = w1 * c.b + w2 * c.g + w3 * c.r;
    const int64 q = w2 * c.b + w1 * c.r + w3 * c.g;
    const int64 t = w1 * c.g + w2 * c.r + w3 * c.b;
    const int64 m = std::max({p, q, t});
    // Black has no largest component to scale by; this return avoids dividing by zero.
    if (m == 0) return c;
    return Clamped(top * q / m, top * t / m, top * p / m);
}

particleRGB_t qelParticleColor::Saturate(particleRGB_t c, int32 a) {
    if (a == 0) return c;
    const int64 top = std::max({c.r, c.g, c.b});
    const auto apply = [&](int64 v) { return (v * (100 - a) + top * a * a) / 100; };
    return Clamped(apply(c.r), apply(c.g), apply(c.b));
}

particleRGB_t qelParticleColor::Darken(particleRGB_t c, int32 a) {
    if (a == 0) return c;
    const auto apply = [&](int64 v) { return v * (100 - a) / 100; };
    return Clamped(apply(c.r), apply(c.g), apply(c.b));
}
