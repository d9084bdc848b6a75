/*
 * Checks qelAngle, a radian angle kept within -PI to PI, through its wrapping, degree conversion,
 * interpolation, difference and operators. Expected values come from std::remainder or from
 * hand-worked multiples of PI. The tests are independent and share only PI and Degrees(), which
 * turns the degree figures in the tables into radians.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "math/angle.h"

namespace angleTest {

constexpr float PI = qelMath::PI;

float Degrees(float d) { return d * PI / 180.0f; }

TEST(Angle, WrapIntoMinusPiToPi) {
    struct Case {
        float in, out, tolerance;
    };
    // Both ends of the range have tolerance 0: PI and -PI must each come back unchanged, not
    // folded into one sign. 7 loses one turn and becomes about 0.717.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},         {PI, PI, 0.0f},        {-PI, -PI, 0.0f},
        {3 * PI, PI, 1e-6f},        {-3 * PI, -PI, 1e-6f}, {7.0f, 7.0f - 2 * PI, 1e-6f},
        {-4.0f, -4.0f + 2 * PI, 1e-6f}, {100.0f, float(std::remainder(100.0, 2 * M_PI)), 1e-4f},
    };
    for (const Case& c : cases) EXPECT_NEAR(qelAngle::Wrap(c.in), c.out, c.tolerance) << c.in;
}

TEST(Angle, WrapOfHugeAndInfiniteValuesEnds) {
    // Taking off one turn at a time would never finish here: near 1e30 neighbouring floats lie
    // much further apart than 2 * PI, so the subtraction would not change the value.
    for (float huge : {1e6f, -3.3e7f, 1e30f, -3e38f}) {
        const float wrapped = qelAngle::Wrap(huge);
        EXPECT_GE(wrapped, -PI) << huge;
        EXPECT_LE(wrapped, PI) << huge;
        // The reference uses the float TWO_PI widened to double. With the true 2 * pi, the tiny
        // difference times the number of turns would give an unrelated angle.
        EXPECT_NEAR(wrapped, float(std::remainder(double(huge), double(qelMath::TWO_PI))), 1e-4f) << huge;
    }
    EXPECT_TRUE(std::isnan(qelAngle::Wrap(INFINITY)));
    EXPECT_TRUE(std::isnan(qelAngle::Wrap(-INFINITY)));
    EXPECT_TRUE(std::isnan(qelAngle::Wrap(NAN)));
}

TEST(Angle, ToDegreesRunsFromAboveZeroTo360) {
    struct Case {
        float radians, degrees;
    };
    const Case cases[] = {{0.0f, 360.0f}, {PI, 180.0f}, {-PI, 180.0f}, {PI / 2, 90.0f}, {-PI / 2, 270.0f},
                          {5 * PI / 2, 90.0f}};
    for (const Case& c : cases) EXPECT_NEAR(qelAngle(c.radians).ToDegrees(), c.degrees, 1e-4f) << c.radians;
}

TEST(Angle, InterpolateTakesTheShorterWayAcrossTheSeam) {
    struct Case {
        float from, to, fraction, result;
    };
    const Case cases[] = {
        {170, -170, 0.5f, 180},  {-170, 170, 0.5f, 180}, {170, -170, 0.25f, 175},
        {10, 30, 0.5f, 20},      {-30, 30, 0.5f, 0},     {90, -90 + 360, 1.0f, -90},
    };
    for (const Case& c : cases) {
        const float r = qelAngle(Degrees(c.from)).Interpolate(Degrees(c.to), c.fraction);
        // 180 and -180 are the same direction.
        const float difference = std::remainder(r - Degrees(c.result), 2 * PI);
        EXPECT_NEAR(difference, 0.0f, 1e-5f) << c.from << " -> " << c.to;
        EXPECT_LE(std::fabs(r), PI);
    }
}

TEST(Angle, DiffIsTheSignedShortestDifference) {
    // The result is this angle minus the argument: 170 - (-170) = 340 degrees, which wraps to -20.
    EXPECT_NEAR(qelAngle(Degrees(170)).Diff(Degrees(-170)), Degrees(-20), 1e-5f);
    EXPECT_NEAR(qelAngle(Degrees(-170)).Diff(qelAngle(Degrees(170))), Degrees(20), 1e-5f);
    EXPECT_NEAR(qelAngle(Degrees(10)).Diff(Degrees(30) + 4 * PI), Degrees(-20), 1e-5f);
}

TEST(Angle, OperatorsWrapTheirResults) {
    qelAngle a(3.0f);
    // The float operand is wrapped before it is added.
    EXPECT_NEAR(a + 7.0f, qelAngle::Wrap(3.0f + qelAngle::Wrap(7.0f)), 1e-6f);
    EXPECT_NEAR(a + qelAngle(1.0f), 4.0f - 2 * PI, 1e-6f);
    EXPECT_NEAR(a - qelAngle(-1.0f), 4.0f - 2 * PI, 1e-6f);
    EXPECT_NEAR(-qelAngle(PI), -PI, 0.0f);
    a += 1.0f;
    EXPECT_NEAR(a, 4.0f - 2 * PI, 1e-6f);
    a -= qelAngle(-3.0f);
    EXPECT_NEAR(a, 7.0f - 2 * PI, 1e-5f);
    a = 10.0f;
    EXPECT_NEAR(a, 10.0f - 4 * PI, 1e-5f);
    EXPECT_NEAR(qelAngle(-7.0f), -7.0f + 2 * PI, 1e-6f);
}

}  // namespace angleTest
