#pragma once
// The colour variation of a particle at spawn: a hue shift, a saturation and
// a brightness amount, each applied in whole steps to a colour of 0..255
// components.

#include "core/types.h"

struct particleRGB_t {
    int32 r, g, b;
};

namespace qelParticleColor {
// Turns the hue by a (a signed byte); 0 changes nothing.
particleRGB_t ShiftHue(particleRGB_t c, int32 a);
// Pulls the components toward the largest by a; 0 changes nothing.
particleRGB_t Saturate(particleRGB_t c, int32 a);
// Darkens by a percent; 0 changes nothing.
particleRGB_t Darken(particleRGB_t c, int32 a);
}  // namespace qelParticleColor
