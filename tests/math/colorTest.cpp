/*
 * Checks the conversions between byte RGB and HSV, whose three parts run from 0 to 1, and from
 * float colours to bytes. One table of known colours serves both the forward conversion and the
 * round trip, and a second one covers sector edges and inputs that are out of range or NaN. Going
 * to bytes clamps and then drops the fraction, which is why a half becomes 127.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/color.h"

namespace colorTest {

struct HSVCase {
    uint8 r, g, b;
    float h, s, v;
};

// For {200, 100, 50} the saturation is (200 - 50) / 200 = 0.75, and the hue is (100 - 50) / 150 of
// a 60 degree sector, so 20 degrees. Greys have no hue and must report 0.
const HSVCase HSV_CASES[] = {
    {255, 0, 0, 0.0f, 1.0f, 1.0f},           {0, 255, 0, 1.0f / 3.0f, 1.0f, 1.0f},
    {0, 0, 255, 2.0f / 3.0f, 1.0f, 1.0f},    {255, 255, 0, 1.0f / 6.0f, 1.0f, 1.0f},
    {255, 0, 255, 5.0f / 6.0f, 1.0f, 1.0f},  {128, 128, 128, 0.0f, 0.0f, 128.0f / 255.0f},
    {0, 0, 0, 0.0f, 0.0f, 0.0f},             {255, 255, 255, 0.0f, 0.0f, 1.0f},
    {200, 100, 50, 20.0f / 360.0f, 0.75f, 200.0f / 255.0f},
};

TEST(Color, RGBToHSV) {
    for (const HSVCase& c : HSV_CASES) {
        float h = -1, s = -1, v = -1;
        qelMath::RGBToHSV(c.r, c.g, c.b, h, s, v);
        // The int casts make a failure print numbers; a stream would write a byte as a character.
        EXPECT_NEAR(h, c.h, 1e-6f) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_NEAR(s, c.s, 1e-6f) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_NEAR(v, c.v, 1e-6f) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}

TEST(Color, HSVRoundTrips) {
    for (const HSVCase& c : HSV_CASES) {
        float h, s, v;
        qelMath::RGBToHSV(c.r, c.g, c.b, h, s, v);
        uint8 r, g, b;
        qelMath::HSVToRGB(h, s, v, r, g, b);
        // Channels are truncated on the way back, so they may lose one step.
        EXPECT_NEAR(r, c.r, 1) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_NEAR(g, c.g, 1) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_NEAR(b, c.b, 1) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
    uint8 r, g, b;
    qelMath::HSVToRGB(0.0f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

TEST(Color, HSVToRGBSectorsAndEdges) {
    struct Case {
        float h, s, v;
        uint8 r, g, b;
    };
    // For the sector 1 row, 0.25 * 6 = 1.5, so the hue is halfway through the sector. Red is 1 -
    // 0.5 * 0.5 = 0.75, or 191.25, and blue is 1 - 0.5, or 127.5; both are cut down.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 255, 0, 0},       // a whole turn is red again
        {0.5f, 1.0f, 1.0f, 0, 255, 255},     // cyan
        {0.25f, 0.5f, 1.0f, 191, 255, 127},  // sector 1
        {0.7f, 0.0f, 0.5f, 127, 127, 127},   // no saturation: grey
        {-0.25f, 1.0f, 1.0f, 0, 0, 0},       // outside every sector: black
        {NAN, 1.0f, 1.0f, 0, 0, 0},          // no hue at all: black
        {0.0f, 0.0f, NAN, 0, 0, 0},          // grey of no value
        {0.0f, 0.0f, 1e30f, 255, 255, 255},  // values past 1 hold at full
        {0.0f, 0.0f, -3.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8 r, g, b;
        qelMath::HSVToRGB(c.h, c.s, c.v, r, g, b);
        EXPECT_EQ(r, c.r) << c.h;
        EXPECT_EQ(g, c.g) << c.h;
        EXPECT_EQ(b, c.b) << c.h;
    }
}

TEST(Color, FloatColourToBytesTruncates) {
    const qelColor4b bytes = qelColor(1.0f, 0.5f, 0.0f, 0.999f).ToBytes();
    EXPECT_EQ(bytes.r, 255);
    EXPECT_EQ(bytes.g, 127);
    EXPECT_EQ(bytes.b, 0);
    EXPECT_EQ(bytes.a, 254);

    // Channels outside 0..1 hold at the nearest end instead of wrapping.
    const qelColor4b held = qelColor(1.5f, -0.5f, 1e30f, NAN).ToBytes();
    EXPECT_EQ(held.r, 255);
    EXPECT_EQ(held.g, 0);
    EXPECT_EQ(held.b, 255);
    EXPECT_EQ(held.a, 0);
}

}  // namespace colorTest
