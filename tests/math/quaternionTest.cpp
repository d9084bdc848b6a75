/*
 * Checks rotation quaternions by their effect on vectors, against the matrix built from them and
 * against stepwise rotations. A vector is rotated with v * q, and in a * b the right operand acts
 * first, opposite to the matrix product. AxisAngle builds the unit quaternions that the other
 * tests compose, while RotationAngle measures how far a result has turned. Slerp is tested on both
 * sides of its switch between linear and spherical blending.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "math/matrix.h"
#include "mathExpect.h"

namespace quaternionTest {

constexpr float PI = qelMath::PI;

// The constructor does not normalise the axis, so that is done here, on a copy that leaves the
// caller's vector alone.
qelQuat AxisAngle(float angle, qelVec3 axis) {
    axis.NormalizeExact();
    return qelQuat(angle, axis);
}

// The rotation angle of a unit quaternion, 0..pi.
float RotationAngle(const qelQuat& q) { return 2.0f * std::acos(std::fmin(1.0f, std::fabs(q.w))); }

TEST(Quat, DefaultIsIdentityAndAngleAxisUsesTheAxisAsGiven) {
    EXPECT_EQ(qelQuat(), qelQuat(0, 0, 0, 1));
    const qelQuat q(PI, qelVec3(0, 0, 2));
    // z = 2 * sin(pi / 2) = 2 and w = cos(pi / 2) = 0, so an axis of length 2 gives a quaternion
    // that is not of unit length.
    EXPECT_NEAR(q.z, 2.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    EXPECT_EQ(qelQuat::FromAngleAxis(PI, 0, 0, 2), q);
}

TEST(Quat, ProductRotatesByTheRightOperandFirst) {
    const qelQuat a = AxisAngle(PI / 2, qelVec3(0, 0, 1));
    const qelQuat b = AxisAngle(PI / 2, qelVec3(1, 0, 0));
    const qelVec3 v(0.3f, 0.8f, -0.2f);
    EXPECT_VEC3_NEAR(v * (a * b), (v * b) * a, 1e-6f);
    // The two orders differ, so the order is really tested.
    EXPECT_FALSE(Vec3Near(v * (a * b), (v * a) * b, 1e-2f));
}

TEST(Quat, RotationsOfVectorsAgreeWithTheMatrix) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 50; i++) {
        qelQuat q(unit(rng), unit(rng), unit(rng), unit(rng));
        // Both forms of the rotation assume unit length, and four random numbers rarely have it.
        q.NormalizeExact();
        const qelVec3 v(unit(rng) * 10, unit(rng) * 10, unit(rng) * 10);
        EXPECT_VEC3_NEAR(v * q, qelMatrix(q).TransformPoint(v), 2e-5f);
    }
}

TEST(Quat, ThreeAngleConstructorTurnsAboutXThenYThenZ) {
    const float angles[][3] = {{0.3f, -0.7f, 1.9f}, {PI / 2, 0, 0}, {0, PI / 2, 0}, {-2.5f, 0.4f, -0.1f}};
    const qelVec3 v(1, 2, 3);
    for (const auto& a : angles) {
        const qelQuat q(a[0], a[1], a[2]);
        EXPECT_NEAR(q.UnitSq(), 1.0f, 1e-6f);
        // Each step turns about one fixed axis. Because the right factor acts first, the
        // equivalent product reads z * y * x.
        const qelVec3 stepwise = ((v * AxisAngle(a[0], {1, 0, 0})) * AxisAngle(a[1], {0, 1, 0})) * AxisAngle(a[2], {0, 0, 1});
        EXPECT_VEC3_NEAR(v * q, stepwise, 1e-5f);
    }
}

TEST(Quat, MatrixToQuatGivesTheQuaternionBackInEveryBranch) {
    // The three diagonal elements of a rotation sum to 1 + 2 * cos(angle). A half turn gives -1,
    // so the conversion has to divide by the largest component instead of w, which is 0. Without
    // that choice it would divide by zero.
    const qelQuat cases[] = {
        AxisAngle(0.4f, {1, 2, 3}),    // trace > 0
        AxisAngle(PI, {1, 0, 0}),      // largest diagonal m0
        AxisAngle(PI, {0, 1, 0}),      // m5
        AxisAngle(PI, {0, 0, 1}),      // m10
        AxisAngle(3.0f, {1, -2, 0.5f}),
        qelQuat(),
    };
    for (const qelQuat& q : cases) {
        const qelQuat back = qelMatrix(q).ToQuat();
        EXPECT_NEAR(back.UnitSq(), 1.0f, 1e-5f);
        EXPECT_QUAT_ROTATION(back, q, 4e-3f);
    }
}

// degreesApart is the angle between the rotations, twice the angle on the quaternion sphere.
// spherical names the branch the case is expected to take.
struct SlerpCase {
    const char* name;
    float degreesApart;
    bool spherical;
};

class QuatSlerp : public testing::TestWithParam<SlerpCase> {};

TEST_P(QuatSlerp, MovesAlongTheArcWithTheRightBranch) {
    const SlerpCase& c = GetParam();
    const qelVec3 axis(0.2f, -0.4f, 1.0f);
    const qelQuat a = AxisAngle(0.5f, axis);
    // Both turns share one axis, so the rotation at time t is simply a followed by theta * t.
    const qelQuat b = a * AxisAngle(c.degreesApart * PI / 180.0f, axis);
    const float theta = c.degreesApart * PI / 180.0f;

    // The spherical weights carry the fast inverse square root's scale error;
    // compare directions only.
    EXPECT_QUAT_ROTATION(qelQuat::Slerp(a, b, 0.0f).NormalizeExact(), a, 1e-4f);
    EXPECT_QUAT_ROTATION(qelQuat::Slerp(a, b, 1.0f).NormalizeExact(), b, 2e-3f);
    // At 0.5 the normalised straight blend and the arc agree by symmetry, so 0.25 is what tells
    // the branches apart. With 80 degrees the blend reaches about 9.7 degrees on the sphere, the
    // arc 10.
    for (float t : {0.25f, 0.5f}) {
        qelQuat mid = qelQuat::Slerp(a, b, t);
        mid.NormalizeExact();
        const qelQuat expected = a * AxisAngle(theta * t, axis);
        if (c.spherical) {
            // Constant angular speed: a quarter of the time gives a quarter of the turn.
            EXPECT_QUAT_ROTATION(mid, expected, 2e-3f) << t;
        } else {
            const qelQuat lerp = (a + (b - a) * t).NormalizeExact();
            EXPECT_QUAT_ROTATION(mid, lerp, 1e-6f) << t;
        }
    }
}

// The lambda names each case after its first field. Test names must be unique and alphanumeric,
// hence words instead of numbers.
INSTANTIATE_TEST_SUITE_P(Branches, QuatSlerp,
                         // Rotations 30 and 80 degrees apart lie within 45 degrees on the
                         // quaternion sphere; 100 and 170 lie beyond.
                         testing::Values(SlerpCase{"thirty", 30.0f, false}, SlerpCase{"eighty", 80.0f, false},
                                         SlerpCase{"hundred", 100.0f, true}, SlerpCase{"oneSeventy", 170.0f, true}),
                         [](const testing::TestParamInfo<SlerpCase>& info) { return std::string(info.param.name); });

TEST(Quat, SlerpTakesTheShorterArc) {
    const qelQuat a = AxisAngle(0.3f, {0, 0, 1});
    // q and -q are one rotation: no turn at all between them.
    const qelQuat mid = qelQuat::Slerp(a, -a, 0.5f);
    // A blend that missed the sign would pass through (a - a) / 2 = 0, which has no direction at
    // all.
    EXPECT_QUAT_ROTATION(mid, a, 1e-6f);

    // 100 degrees on the quaternion sphere one way is 260 the other way.
    const qelQuat b = -(a * AxisAngle(100.0f * PI / 180.0f, {0, 0, 1}));
    qelQuat half = qelQuat::Slerp(a, b, 0.5f);
    // RotationAngle reads the angle from w alone and is right just for unit quaternions.
    half.NormalizeExact();
    EXPECT_QUAT_ROTATION(half, a * AxisAngle(50.0f * PI / 180.0f, {0, 0, 1}), 2e-3f);
    // Negating x, y and z gives the inverse rotation, so the product is what remains between a and
    // half: 50 degrees, half of the short way.
    EXPECT_NEAR(RotationAngle(a * qelQuat(-half.x, -half.y, -half.z, half.w)), 50.0f * PI / 180.0f, 4e-3f);
}

TEST(Quat, NormalizeAndToString) {
    qelQuat q(0, 3, 0, 4);
    q.Normalize();
    // The length is 5, giving 3 / 5 and 4 / 5. The tolerance is relative, to allow for the fast
    // inverse square root.
    EXPECT_NEAR(q.y, 0.6f, 0.6f * 0.002f);
    EXPECT_NEAR(q.w, 0.8f, 0.8f * 0.002f);
    char text[128];
    qelQuat(0, 0.5f, -1, 1).ToString(text, sizeof(text));
    EXPECT_STREQ(text, "0.000000 0.500000 -1.000000 1.000000");
}

}  // namespace quaternionTest
