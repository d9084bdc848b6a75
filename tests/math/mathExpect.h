/*
 * Compares vectors, rotations and matrices component by component against an absolute tolerance.
 * Each function returns a gtest result whose failure text carries the values, and the macros hand
 * that result to EXPECT_TRUE, so a failed check does not end the test.
 */
#pragma once
// Tolerance checks for math types in the math tests.

#include <gtest/gtest.h>

#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"

inline testing::AssertionResult Vec3Near(const qelVec3& actual, const qelVec3& expected, float tolerance) {
    const qelVec3 d = actual - expected;
    // A difference equal to the tolerance passes, so a tolerance of 0 asks for equality. A NaN
    // component fails, since its comparison is false.
    if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within "
                                       << tolerance << " of (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

// Equal as rotations: q and -q are the same rotation.
inline testing::AssertionResult QuatSameRotation(const qelQuat& actual, const qelQuat& expected, float tolerance) {
    // Brings both onto the same sign before subtracting. For (0, 0, 0, 1) and (0, 0, 0, -1) the
    // dot product is -1, so actual is negated and the difference is 0 instead of 2.
    const float sign = actual.Dot(expected) < 0.0f ? -1.0f : 1.0f;
    const qelQuat d = actual * sign - expected;
    if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance &&
        std::fabs(d.w) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                       << ") is not the rotation (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ", " << expected.w << ")";
}

inline testing::AssertionResult MatrixNear(const qelMatrix& actual, const qelMatrix& expected, float tolerance) {
    for (int i = 0; i < 16; i++) {
        // The negated <= matters: with a plain > a NaN element would compare false and pass.
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return testing::AssertionFailure() << "element " << i << ": " << actual.m[i] << " vs " << expected.m[i];
        }
    }
    return testing::AssertionSuccess();
}

// The expansion has no closing semicolon, so a caller can append << with a message of its own.
#define EXPECT_VEC3_NEAR(actual, expected, tolerance) EXPECT_TRUE(Vec3Near((actual), (expected), (tolerance)))
#define EXPECT_QUAT_ROTATION(actual, expected, tolerance) \
    EXPECT_TRUE(QuatSameRotation((actual), (expected), (tolerance)))
#define EXPECT_MATRIX_NEAR(actual, expected, tolerance) EXPECT_TRUE(MatrixNear((actual), (expected), (tolerance)))
