#pragma once
// Colours: a float RGBA colour, and the HSV conversions of byte colours
// (hue, saturation and value as floats in 0..1).

#include "core/types.h"

class qelColor {
public:
    float r, g, b, a;

    constexpr qelColor() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    constexpr qelColor(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}

    // Each channel times 255, truncated.
    qelColor4b ToBytes() const;
};

namespace qelMath {

void RGBToHSV(uint8 r, uint8 g, uint8 b, float& hue, float& saturation, float& value);
void HSVToRGB(float hue, float saturation, float value, uint8& r, uint8& g, uint8& b);

}  // namespace qelMath
