/*
 * Converts colours between floats, bytes and hue, saturation and value. Float results become bytes
 * through ChannelByte, which clamps and truncates, so a round trip through HSV may lose a step.
 * Both HSV directions treat a nearly zero saturation as grey and then ignore the hue.
 */
#include "math/color.h"

#include <cmath>

namespace {

// Far below one byte step (1/255, about 0.0039), so channels that came from different bytes do not
// compare as equal.
constexpr float HSV_EPSILON = 1e-5f;

// The integer part of value * 255, held to the byte's range: values outside
// 0..1 (overbright, negative, NaN) must not reach an integer conversion that
// cannot hold them.
uint8 ChannelByte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8>(scaled);
}

bool NearlyEqual(float a, float b) { return std::fabs(a - b) < HSV_EPSILON; }

}  // namespace

qelColor4b qelColor::ToBytes() const { return qelColor4b{ChannelByte(r), ChannelByte(g), ChannelByte(b), ChannelByte(a)}; }

namespace qelMath {

void RGBToHSV(uint8 r, uint8 g, uint8 b, float& hue, float& saturation, float& value) {
    const float red = r / 255.0f;
    const float green = g / 255.0f;
    const float blue = b / 255.0f;
    const float high = std::fmax(red, std::fmax(green, blue));
    const float low = std::fmin(red, std::fmin(green, blue));

    // Cleared first so that the early returns leave defined results: black is 0, 0, 0 and a grey
    // keeps hue 0 with its value.
    hue = saturation = value = 0.0f;
    if (std::fabs(high) < HSV_EPSILON) return;
    value = high;
    saturation = (high - low) / high;
    if (std::fabs(saturation) < HSV_EPSILON) {
        saturation = 0.0f;
        return;
    }

    const float delta = high - low;
    float h = 0.0f;
    // delta is above zero here, since greys have returned. On a tie the earlier branch wins:
    // yellow takes the red one and gets 1, or 60 degrees.
    if (NearlyEqual(high, red)) {
        h = (green - blue) / delta;
    } else if (NearlyEqual(high, green)) {
        h = 2.0f + (blue - red) / delta;
    } else if (NearlyEqual(high, blue)) {
        h = 4.0f + (red - green) / delta;
    }
    h *= 60.0f;
    // Reds leaning to blue come out negative: (255, 0, 128) gives about -30.1 degrees, which
    // becomes 329.9 and a hue of 0.916.
    if (h < 0.0f) h += 360.0f;
    hue = h / 360.0f;
}

void HSVToRGB(float hue, float saturation, float value, uint8& r, uint8& g, uint8& b) {
    float degrees = hue * 360.0f;
    // Hue 1 means the same as 0, but one turn at most is removed: hue 2.5 leaves 540 degrees,
    // sector 9, and ends as black.
    if (degrees >= 360.0f) degrees -= 360.0f;

    float red = value, green = value, blue = value;
    if (!(std::fabs(saturation) < HSV_EPSILON)) {
        const float sector = degrees / 60.0f;
        // Out-of-range hues (negative, NaN) select no sector and give black.
        const int32 i = (sector >= 0.0f && sector < 6.0f) ? static_cast<int32>(sector) : -1;
        // f is the position within the 60-degree sector. Hue 0.25 with full saturation and value
        // gives sector 1.5, so i = 1, f = 0.5, p = 0, q = 0.5 and the bytes (127, 255, 0).
        const float f = sector - static_cast<float>(i);
        const float p = (1.0f - saturation) * value;
        const float q = (1.0f - f * saturation) * value;
        const float t = (1.0f - (1.0f - f) * saturation) * value;
        switch (i) {
            case 0: red = value; green = t; blue = p; break;
            case 1: red = q; green = value; blue = p; break;
            case 2: red = p; green = value; blue = t; break;
            case 3: red = p; green = q; blue = value; break;
            case 4: red = t; green = p; blue = value; break;
            case 5: red = value; green = p; blue = q; break;
            default: red = green = blue = 0.0f; break;
        }
    }
    r = ChannelByte(red);
    g = ChannelByte(green);
    b = ChannelByte(blue);
}

}  // namespace qelMath
