/*
 * Compares the scalar helpers of qelMath with exact constants, with the standard library or with
 * hand-worked tables. Exact equality is used where a result must match to the bit, and a tolerance
 * where a helper approximates. The table-driven tests hold inputs and expected results in a local
 * struct and print the inputs when a row fails. No test leaves state behind for another, so they
 * can run in any order.
 */
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "math/mathlib.h"

namespace mathlibTest {

constexpr float PI = qelMath::PI;

TEST(MathLib, ConstantsAreTheEngineFloats) {
    // Comparing the bit patterns catches a change in the last digit of the literal, which a
    // tolerance would let through.
    EXPECT_EQ(std::bit_cast<uint32>(qelMath::PI), 0x40490FDBu);
    EXPECT_EQ(std::bit_cast<uint32>(qelMath::TWO_PI), 0x40C90FDBu);
    EXPECT_EQ(qelMath::HALF_PI, 1.5707964f);
}

TEST(MathLib, FastACosEndPointsAndAccuracy) {
    EXPECT_EQ(qelMath::FastACos(1.0f), 0.0f);
    EXPECT_EQ(qelMath::FastACos(-1.0f), PI);
    EXPECT_NEAR(qelMath::FastACos(0.0f), PI / 2, 1e-6f);
    // Past the table and NaN take the end values by sign.
    EXPECT_EQ(qelMath::FastACos(1.5f), 0.0f);
    EXPECT_EQ(qelMath::FastACos(-7.0f), PI);
    // 1e30 does not fit an int, so the range must be checked before the argument is turned into a
    // table index.
    EXPECT_EQ(qelMath::FastACos(1e30f), 0.0f);
    EXPECT_EQ(qelMath::FastACos(NAN), PI);

    // Linear interpolation of the table: tight in the middle, looser where
    // acos turns steep near +-1.
    for (float x = -0.95f; x <= 0.95f; x += 0.0137f) {
        EXPECT_NEAR(qelMath::FastACos(x), std::acos(x), 1e-5f) << x;
        // acos(x) + acos(-x) is pi for every x in range, so the two halves of the table must
        // mirror each other.
        EXPECT_NEAR(qelMath::FastACos(x) + qelMath::FastACos(-x), PI, 1e-6f) << x;
    }
    EXPECT_NEAR(qelMath::FastACos(0.99995f), std::acos(0.99995f), 1.2e-2f);
}

TEST(MathLib, FastATanAndFastSinPolynomials) {
    for (float y = 0.0f; y <= 1.0f; y += 0.05f) {
        for (float x : {0.0f, 0.1f, 0.5f, 1.0f, 2.0f}) {
            // The origin has no direction, so that pair is left out. The other pairs with x = 0
            // expect pi/2, which a plain y / x could not deliver.
            if (x == 0.0f && y == 0.0f) continue;
            EXPECT_NEAR(qelMath::FastATan(y, x), std::atan2(y, x), 1e-6f) << y << " " << x;
        }
    }
    for (float x = -PI / 2; x <= PI / 2; x += 0.01f) {
        EXPECT_NEAR(qelMath::FastSin(x), std::sin(x), 1e-6f) << x;
    }
}

TEST(MathLib, IncMaxAndNLerpStopAtTheTarget) {
    struct Case {
        float value, amount, target, incMax, nlerp;
    };
    // IncMax moves by a fixed amount, NLerp by a fraction of the distance left. From 10 towards 0
    // with 0.5 they give 9.5 and 5. An amount above 1 would overshoot in NLerp: 0 + 5 * 2 = 10 is
    // held at 5.
    const Case cases[] = {
        {0, 2, 5, 2, 5},      {4, 2, 5, 5, 5},      {10, 0.5f, 0, 9.5f, 5},
        {0, 0.5f, 10, 0.5f, 5}, {3, 1, 7, 4, 7},   {3, 3, 3, 3, 3},
        {-2, 1.5f, -5, -3.5f, -5},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(qelMath::IncMax(c.value, c.amount, c.target), c.incMax) << c.value << " " << c.target;
        EXPECT_FLOAT_EQ(qelMath::NLerp(c.value, c.amount, c.target), c.nlerp) << c.value << " " << c.target;
    }
}

TEST(MathLib, Accelerate) {
    struct Case {
        float current, accel, limit, result;
    };
    // The limit bounds the size of the result in both directions. For the braking row, 5 - 1 * 1.5
    // = 3.5. A value already beyond the limit, such as 12, is brought back to 10.
    const Case cases[] = {
        {-10, -1, 10, -10},  // already at the negative limit
        {5, -1, 10, 3.5f},   // braking against the motion is 1.5 times stronger
        {-5, 1, 10, -3.5f},
        {9.5f, 1, 10, 10},   // capped at the limit
        {12, 1, 10, 10},
        {-9.5f, -1, 10, -10},
        {2, 1, 10, 3},
        {0, 0, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(qelMath::Accelerate(c.current, c.accel, c.limit), c.result) << c.current << " " << c.accel;
    }
}

TEST(MathLib, RoundToStep) {
    struct Case {
        float value, step, result;
    };
    // Steps count from the whole number below, so 7.6 with step 5 gives 7, not 5 or 10. A tie goes
    // up: 0.375 / 0.25 = 1.5 becomes 2 steps, hence 2.5. A zero or negative step leaves just the
    // whole number.
    const Case cases[] = {
        {2.3f, 0.25f, 2.25f}, {2.375f, 0.25f, 2.5f}, {2.0f, 0.25f, 2.0f}, {2.9f, 0.25f, 3.0f},
        {-1.3f, 0.5f, -1.5f}, {2.3f, 0.0f, 2.0f},    {2.3f, -1.0f, 2.0f}, {2.3f, 5.0f, 2.0f},
        {7.6f, 5.0f, 7.0f},   {0.3f, 0.1f, 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(qelMath::RoundToStep(c.value, c.step), c.result) << c.value << " " << c.step;
    }
}

TEST(MathLib, RoundToStepWithATinyStepEnds) {
    // Adding 1e-12 to a float near 0.3 changes nothing, so a loop that walked up step by step
    // would never finish.
    EXPECT_NEAR(qelMath::RoundToStep(100.3f, 1e-12f), 100.3f, 1e-5f);
    EXPECT_NEAR(qelMath::RoundToStep(0.7f, 1e-30f), 0.7f, 1e-6f);
    EXPECT_EQ(qelMath::RoundToStep(INFINITY, 0.5f), INFINITY);
}

TEST(MathLib, EasingCurves) {
    EXPECT_EQ(qelMath::SmoothStep(0, 10, -5), 0.0f);
    EXPECT_EQ(qelMath::SmoothStep(0, 10, 15), 1.0f);
    EXPECT_FLOAT_EQ(qelMath::SmoothStep(0, 10, 5), 0.5f);
    // A quarter of the way: 0.25 * 0.25 * (3 - 2 * 0.25) = 0.15625.
    EXPECT_FLOAT_EQ(qelMath::SmoothStep(0, 10, 2.5f), 0.15625f);

    EXPECT_FLOAT_EQ(qelMath::HermiteBlend(0, 0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(qelMath::HermiteBlend(0, 0, 1.0f), 1.0f);
    // In the cubic Hermite form equal end slopes cancel at the middle, 0.125 - 0.125, so the blend
    // stays at 0.5.
    EXPECT_FLOAT_EQ(qelMath::HermiteBlend(1, 1, 0.5f), 0.5f);

    EXPECT_NEAR(qelMath::CosTween(0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(qelMath::CosTween(0.5f), 0.5f, 1e-7f);
    EXPECT_NEAR(qelMath::CosTween(1.0f), 1.0f, 1e-7f);
    // Unlike CosTween, which ends at 1, CosArc peaks halfway and is back at 0 at the end.
    EXPECT_NEAR(qelMath::CosArc(0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(qelMath::CosArc(1.0f), 0.0f, 1e-6f);

    EXPECT_EQ(qelMath::Deg2Rad(180.0f), 180.0f * 0.017453292f);
    EXPECT_EQ(qelMath::Rad2Deg(1.0f), 57.295776f);
    EXPECT_EQ(qelMath::Lerp(2, 6, 0.25f), 3.0f);
    float v = 12.0f;
    // Clamp changes its first argument in place, so the result is read from v.
    qelMath::Clamp(v, 0.0f, 10.0f);
    EXPECT_EQ(v, 10.0f);
}

TEST(MathLib, NextPowerOfTwo) {
    // Zero gives 1, and an exact power is kept. Values above 2^29 come back unchanged, so the
    // result cannot wrap to 0.
    const uint32 cases[][2] = {{0, 1},        {1, 1},          {2, 2},          {3, 4},
                               {1000, 1024},  {1024, 1024},    {1u << 29, 1u << 29},
                               {(1u << 29) + 1, (1u << 29) + 1}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(qelMath::NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(MathLib, ScriptHelpers) {
    EXPECT_EQ(qelMath::Min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(qelMath::Max(1.0f, 2.0f), 2.0f);
    // Ties go to the second argument: visible with signed zeros.
    EXPECT_TRUE(std::signbit(qelMath::Min(0.0f, -0.0f)));
    EXPECT_TRUE(std::signbit(qelMath::Max(0.0f, -0.0f)));
    EXPECT_NEAR(qelMath::Sqrt(16.0f), 4.0f, 4.0f * 0.002f);
    EXPECT_EQ(qelMath::Abs(-3), 3);
    // The most negative int has no positive twin: its magnitude saturates
    // rather than overflowing back to a negative number.
    EXPECT_EQ(qelMath::Abs(INT32_MIN), INT32_MAX);
    EXPECT_EQ(qelMath::Abs(INT32_MIN + 1), INT32_MAX);
    // The result is a floating-point class to compare with the FP_ constants, not a yes or no.
    EXPECT_EQ(qelMath::IsFiniteClass(1.0f), FP_NORMAL);
    EXPECT_EQ(qelMath::IsFiniteClass(INFINITY), FP_INFINITE);
}

}  // namespace mathlibTest
