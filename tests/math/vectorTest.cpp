/*
 * Checks the vector types and the direction helpers that build on them: normalising, angles,
 * curves, random directions, and rotations that carry one axis onto another. ExactUnit supplies
 * double-precision directions to hold against results that go through the fast inverse square
 * root. The axes are x to the side, y forward and z up, with yaw 0 along +y and growing towards
 * +x. DIRECTIONS feeds the same awkward cases, such as exact opposites, to the quaternion and
 * matrix builders so that these can be compared with each other.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "math/matrix.h"
#include "math/random.h"
#include "mathExpect.h"

namespace vectorTest {

constexpr float PI = qelMath::PI;

// The relative accuracy the fast inverse square root promises.
constexpr float FAST_TOLERANCE = 0.002f;

// Works in double so that its own rounding is negligible beside the tolerances. The vector must
// not be zero, since the length is a divisor.
qelVec3 ExactUnit(const qelVec3& v) {
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return qelVec3(float(v.x / length), float(v.y / length), float(v.z / length));
}

TEST(Vec3, NormalizeWithinFastTolerance) {
    // The lengths run from thousandths to over a million, because the fast root must hold its
    // accuracy at any scale.
    const qelVec3 cases[] = {{3, 4, 0}, {0, 0, -7}, {1e-3f, 2e-3f, -1e-3f}, {1e6f, -1e6f, 5}, {-0.3f, 0.2f, 0.9f}};
    for (const qelVec3& v : cases) {
        qelVec3 n = v;
        n.Normalize();
        EXPECT_VEC3_NEAR(n, ExactUnit(v), FAST_TOLERANCE);
    }
}

TEST(Vec3, NormalizeOfZeroStaysZero) {
    qelVec3 v(0, 0, 0);
    // Dividing by a length of zero would give NaN, which would fail this comparison and spread
    // through later sums.
    EXPECT_EQ(v.Normalize(), qelVec3(0, 0, 0));
    EXPECT_EQ(v.Unit(), 0.0f);
}

TEST(Vec3, FastInverseSquareRootUsesTheEngineConstant) {
    // Bit patterns of 0x5F375A86 with one Newton step (the classic 0x5F3759DF
    // gives different bits); these values cross the network.
    EXPECT_EQ(qelMath::InvSqrt(1.0f), 0x1.ff223ep-1f);
    // Hexadecimal literals spell out every bit. For an argument of 1 the result is about 0.9983,
    // an error of 0.17 percent, just inside FAST_TOLERANCE.
    EXPECT_EQ(qelMath::InvSqrt(2.0f), 0x1.69f2aep-1f);
    EXPECT_EQ(qelMath::InvSqrt(25.0f), 0x1.98f6d2p-3f);
    // The factor 3.7 is not a power of two, so the mantissa changes along with the exponent from
    // one step to the next.
    for (float x = 1e-30f; x < 1e30f; x *= 3.7f) {
        EXPECT_NEAR(qelMath::InvSqrt(x) * std::sqrt(x), 1.0f, FAST_TOLERANCE) << x;
    }
}

TEST(Vec3, YawAndPitchOfDirections) {
    struct Case {
        qelVec3 v;
        float yaw;
        float pitch;
    };
    // A vertical vector has no yaw and reports 0. Its pitch depends on z alone: up for a positive
    // z, down otherwise, which is why the zero vector gives -pi/2.
    const Case cases[] = {
        {{0, 1, 0}, 0.0f, 0.0f},          {{1, 0, 0}, PI / 2, 0.0f},      {{0, -1, 0}, PI, 0.0f},
        {{-1, 0, 0}, -PI / 2, 0.0f},      {{0, 0, -5}, 0.0f, -PI / 2},    {{0, 0, 0}, 0.0f, -PI / 2},
        {{0, 0, 3}, 0.0f, PI / 2},        {{1, 1, std::sqrt(2.0f)}, PI / 4, PI / 4},
        {{0, 2, -2}, 0.0f, -PI / 4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.v.ToYaw(), c.yaw, 1e-6f) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_NEAR(c.v.ToPitch(), c.pitch, 2e-3f) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
    // Straight down is compared exactly, as no approximation may enter there.
    EXPECT_EQ(qelVec3(0, 0, -5).ToPitch(), -1.5707964f);
    EXPECT_EQ(qelVec3(0, 0, 0).ToPitch(), -1.5707964f);
}

TEST(Vec3, CrossIsRightHanded) {
    EXPECT_EQ(qelVec3(1, 0, 0).Cross(qelVec3(0, 1, 0)), qelVec3(0, 0, 1));
    EXPECT_EQ(qelVec3(0, 1, 0).Cross(qelVec3(0, 0, 1)), qelVec3(1, 0, 0));
    // x = 3 * 7 - 4 * 6 = -3, y = 4 * 5 - 2 * 7 = 6, z = 2 * 6 - 3 * 5 = -3.
    EXPECT_EQ(qelVec3(2, 3, 4).Cross(qelVec3(5, 6, 7)), qelVec3(-3, 6, -3));
}

TEST(Vec3, ProjectAndReflect) {
    const qelVec3 up(0, 1, 0);
    EXPECT_EQ(qelVec3(1, -1, 0).Project(up, 1.0f), qelVec3(1, 0, 0));
    // Scale 1 mirrors, 0 only removes the motion into the surface, and
    // values between damp the bounce.
    EXPECT_EQ(qelVec3(1, -1, 0).Reflect(up, 1.0f), qelVec3(1, 1, 0));
    EXPECT_EQ(qelVec3(1, -1, 0).Reflect(up, 0.0f), qelVec3(1, 0, 0));
    // The part along the normal is -2. Taking it out 1 + 0.5 times gives -2 + 3 = 1, half the
    // speed in the other direction.
    EXPECT_VEC3_NEAR(qelVec3(1, -2, 0).Reflect(up, 0.5f), qelVec3(1, 1, 0), 1e-6f);
}

TEST(Vec3, ClampLength) {
    qelVec3 v(3, 4, 0);
    // The length 5 is halved to 2.5, and the result tells the caller that the vector was changed.
    EXPECT_TRUE(v.ClampLength(2.5f));
    EXPECT_VEC3_NEAR(v, qelVec3(1.5f, 2.0f, 0), 1e-6f);

    qelVec3 shortVector(3, 4, 0);
    EXPECT_FALSE(shortVector.ClampLength(10.0f));
    EXPECT_EQ(shortVector, qelVec3(3, 4, 0));

    qelVec3 zero;
    // A zero vector is not longer than the limit 0, so it must be left alone and never divided by
    // its length.
    EXPECT_FALSE(zero.ClampLength(0.0f));
    EXPECT_EQ(zero, qelVec3());
}

TEST(Vec3, BezierCurves) {
    const qelVec3 p0(0, 0, 0), c1(1, 2, 0), c2(3, 2, 0), end(4, 0, 8);
    qelVec3 a = p0;
    // The vector is the start point and is overwritten with the result. With one control point the
    // weights at 0.5 are 1/4, 1/2, 1/4.
    a.CubicCurve(end, 0.5f, c1);
    EXPECT_VEC3_NEAR(a, p0 * 0.25f + c1 * 0.5f + end * 0.25f, 1e-6f);

    qelVec3 b = p0;
    // This one takes two control points, hence the weights 1/8, 3/8, 3/8, 1/8.
    b.QuadraticCurve(end, 0.5f, c1, c2);
    EXPECT_VEC3_NEAR(b, p0 * 0.125f + c1 * 0.375f + c2 * 0.375f + end * 0.125f, 1e-6f);

    // A fresh start point is needed because the earlier calls replaced theirs.
    qelVec3 atEnd = p0;
    EXPECT_VEC3_NEAR(atEnd.QuadraticCurve(end, 1.0f, c1, c2), end, 1e-6f);
}

TEST(Vec3, LerpInPlaceAndCopy) {
    qelVec3 a(0, 10, -4);
    const qelVec3 b(10, 20, 4);
    EXPECT_EQ(qelVec3::Lerp(a, b, 0.25f), qelVec3(2.5f, 12.5f, -2));
    // The static form returns a new vector and must leave a as it was. The member form below
    // overwrites it.
    EXPECT_EQ(a, qelVec3(0, 10, -4));
    a.Lerp(b, 0.25f);
    EXPECT_EQ(a, qelVec3(2.5f, 12.5f, -2));
}

TEST(Vec3, RandomizeDrawsThreeEngineNumbersZFirst) {
    const uint64 saved = qelMath::GetRandomSeed();
    qelMath::RestoreRandomSeed(12345);
    // Three separate statements fix the order of the draws. As arguments of one call they could be
    // evaluated in any order.
    const float rz = qelMath::RandCFloat();
    const float ry = qelMath::RandCFloat();
    const float rx = qelMath::RandCFloat();
    const uint64 afterThree = qelMath::GetRandomSeed();

    qelMath::RestoreRandomSeed(12345);
    qelVec3 v(5, 5, 5);
    v.Randomize(1.0f);
    EXPECT_VEC3_NEAR(v, ExactUnit(qelVec3(rx, ry, rz)), FAST_TOLERANCE);
    // The seed must match as well, since an extra or missing draw would shift all later random
    // numbers.
    EXPECT_EQ(qelMath::GetRandomSeed(), afterThree);

    // With 0 the vector stays but the generator still moves three steps.
    qelMath::RestoreRandomSeed(12345);
    qelVec3 still(5, 5, 5);
    still.Randomize(0.0f);
    EXPECT_EQ(still, qelVec3(5, 5, 5));
    EXPECT_EQ(qelMath::GetRandomSeed(), afterThree);
    qelMath::RestoreRandomSeed(saved);
}

TEST(Vec3, RotationByQuaternionOfQuarterTurnAboutZ) {
    // Half of 90 degrees is 45, and its sine and cosine are both 0.7071.
    const qelQuat q(0, 0, 0.70710677f, 0.70710677f);
    const qelVec3 v(1, 0, 0);
    const qelVec3 rotated = v * q;
    EXPECT_VEC3_NEAR(rotated, qelVec3(0, -1, 0), 1e-6f);

    qelVec3 inPlace = v;
    inPlace *= q;
    EXPECT_EQ(inPlace, rotated);
    EXPECT_VEC3_NEAR(qelMatrix(q).TransformPoint(v), rotated, 1e-6f);
    EXPECT_NEAR(rotated.ToYaw(), PI, 1e-6f);
}

// Directions for the orientation builders, opposite ones among them.
const qelVec3 DIRECTIONS[] = {
    {0, 1, 0},  {1, 0, 0},  {0, 0, 1},   {0, 0, -1}, {0, -1, 0},        {0, -5, 0},     {0, 0, -3},
    {1, 1, 0},  {1, 0, 1},  {-1, 2, -3}, {0.3f, -0.9f, 0.1f}, {0, -1, 1e-3f}, {2, -7, -4},
};

TEST(Vec3, ToQuatTurnsForwardOntoTheDirection) {
    // Some directions are not of unit length, so ToQuat has to accept any length. The tests for
    // the up axis normalise first.
    for (const qelVec3& d : DIRECTIONS) {
        const qelQuat q = d.ToQuat();
        EXPECT_NEAR(q.UnitSq(), 1.0f, 1e-5f);
        EXPECT_VEC3_NEAR(qelVec3::vecForward * q, ExactUnit(d), 2e-3f) << d.x << " " << d.y << " " << d.z;
        EXPECT_EQ(d.ToQuaternion(), q);
    }
    // The zero vector has no direction and yields the identity.
    EXPECT_EQ(qelVec3().ToQuat(), qelQuat());
}

// For opposite vectors the cross product is zero and gives no axis, so one has to be chosen.
TEST(Vec3, ToQuatOfTheOppositeDirectionIsAHalfTurn) {
    const qelQuat q = qelVec3(0, -1, 0).ToQuat();
    // About up, so a vector along up stays where it is.
    EXPECT_NEAR(std::fabs(q.z), 1.0f, 1e-6f);
    EXPECT_VEC3_NEAR(qelVec3::vecUp * q, qelVec3::vecUp, 1e-6f);
}

TEST(Vec3, ToQuatFromUpTurnsUpOntoTheDirection) {
    for (const qelVec3& d : DIRECTIONS) {
        const qelVec3 n = ExactUnit(d);
        const qelQuat q = n.ToQuatFromUp();
        // The squared length doubles the relative error of the fast root, from about 0.0017 to
        // 0.0034, hence the wider tolerance.
        EXPECT_NEAR(q.UnitSq(), 1.0f, 5e-3f);
        EXPECT_VEC3_NEAR(qelVec3::vecUp * q, n, 4e-3f) << d.x << " " << d.y << " " << d.z;
    }
}

TEST(Vec3, ToMatrixFromUpIsARotationAgreeingWithTheQuaternion) {
    for (const qelVec3& d : DIRECTIONS) {
        const qelVec3 n = ExactUnit(d);
        const qelMatrix M = n.ToMatrixFromUp();
        EXPECT_VEC3_NEAR(M.TransformPoint(qelVec3::vecUp), n, 2e-3f) << d.x << " " << d.y << " " << d.z;
        // Orthonormal with determinant +1: no scale, no reflection.
        const qelVec3 r0 = M.GetRow(0), r1 = M.GetRow(1), r2 = M.GetRow(2);
        EXPECT_NEAR(r0.Cross(r1).Dot(r2), 1.0f, 1e-5f);
        EXPECT_NEAR(r0.UnitSq(), 1.0f, 1e-5f);
        EXPECT_NEAR(r0.Dot(r1), 0.0f, 1e-5f);
        // The up axis alone cannot reveal a twist about the target direction. A vector off that
        // axis can, and it must land where the quaternion puts it.
        const qelVec3 probe(0.2f, -0.5f, 0.7f);
        EXPECT_VEC3_NEAR(M.TransformPoint(probe), probe * n.ToQuatFromUp(), 6e-3f) << d.x << " " << d.y << " " << d.z;
    }
}

TEST(Vec3, ToStringFormatsEachComponent) {
    char text[128];
    qelVec3(1.0f, 2.5f, -3.0f).ToString(text, sizeof(text));
    EXPECT_STREQ(text, "1.000000 2.500000 -3.000000");
    qelVec2(0.25f, -1.0f).ToString(text, sizeof(text));
    EXPECT_STREQ(text, "0.250000 -1.000000");
}

TEST(Vec3, IndexingAndOperators) {
    qelVec3 v(1, 2, 3);
    // Indexing returns a reference, so the write reaches z, and the sum becomes 1 + 2 + 9.
    v[2] = 9;
    EXPECT_EQ(v[0] + v[1] + v[2], 12.0f);
    EXPECT_EQ(-v, qelVec3(-1, -2, -9));
    EXPECT_EQ(v * qelVec3(2, 0.5f, 1), qelVec3(2, 1, 9));
    EXPECT_EQ(v / 2.0f, qelVec3(0.5f, 1, 4.5f));
    EXPECT_EQ(qelVec3(qelVec2(4, 5), 6), qelVec3(4, 5, 6));
    EXPECT_EQ(qelVec4::FromVec3(v, 1.0f)[3], 1.0f);
    // Negation flips the sign bits, zeros included.
    EXPECT_TRUE(std::signbit((-qelVec3(0, 1, 1)).x));
}

TEST(Vec2, AngleBetweenRunsCounterClockwise) {
    struct Case {
        qelVec2 pivot, a, b;
        float angle;
    };
    // Angles run from a to b over the full circle, so (1, 0) to (0, -1) is three quarters of a
    // turn, not one quarter. The distance from the pivot does not count: (5, 9) and (5, 6) are 0
    // apart as seen from (5, 5).
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, PI / 2},      {{0, 0}, {1, 0}, {0, -1}, 3 * PI / 2},
        {{0, 0}, {1, 0}, {-1, 1}, 3 * PI / 4}, {{0, 0}, {1, 0}, {2, 0}, 0.0f},
        {{5, 5}, {5, 9}, {5, 6}, 0.0f},        {{1, 1}, {2, 2}, {0, 2}, PI / 2},
        {{0, 0}, {0, 1}, {1, 0}, 3 * PI / 2},
    };
    // The directions are normalised by the fast inverse square root, which
    // costs accuracy where acos turns steep (directions nearly opposite).
    for (const Case& c : cases) {
        EXPECT_NEAR(qelVec2::AngleBetween(c.pivot, c.a, c.b), c.angle, 6e-3f)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
}

TEST(MathHelpers, DominantAxisAndAnglesToVectors) {
    EXPECT_EQ(qelMath::DominantAxis(qelVec3(-3, 2, 1)), 0);
    // Components compare by size without sign, and a tie goes to the lower index: y and z are both
    // 2, so the answer is 1.
    EXPECT_EQ(qelMath::DominantAxis(qelVec3(1, -2, 2)), 1);
    EXPECT_EQ(qelMath::DominantAxis(qelVec3(1, 2, -3)), 2);
    EXPECT_EQ(qelMath::DominantAxis(qelVec3(0, 0, 0)), 0);

    qelVec3 forward, side;
    // The angles follow in the order yaw, pitch, roll, and either output may be null.
    qelMath::AnglesToVectors(&forward, &side, 0.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(forward, qelVec3(0, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR(side, qelVec3(1, 0, 0), 1e-6f);
    // Yaw turns toward +x (the sense of ToYaw); pitch looks down.
    qelMath::AnglesToVectors(&forward, nullptr, PI / 2, PI / 4, 0.0f);
    // Yaw turns forward to +x, then a pitch of 45 degrees tips it down, so x and -z are both
    // 0.7071.
    EXPECT_VEC3_NEAR(forward, qelVec3(0.70710677f, 0, -0.70710677f), 1e-6f);
    EXPECT_NEAR(forward.ToYaw(), PI / 2, 1e-6f);
    qelMath::AnglesToVectors(nullptr, &side, 0.0f, 0.0f, PI / 2);
    // A quarter roll lifts the side axis from +x to straight up.
    EXPECT_VEC3_NEAR(side, qelVec3(0, 0, 1), 1e-6f);
}

}  // namespace vectorTest
