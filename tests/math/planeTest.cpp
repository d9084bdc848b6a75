/*
 * Checks how a plane is built, which side a point lies on, and where a segment crosses. A plane
 * keeps a normal and d, and the distance of a point is normal . p - d, positive in front. The
 * side, facing and intersection tests all follow from that sign.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "math/frustum.h"
#include "math/plane.h"
#include "mathExpect.h"

namespace planeTest {

TEST(Plane, ThroughThreePoints) {
    // The edges from the first point are (4, 0, 0) and (4, 3, 0). Their cross product is (0, 0,
    // 12), so the order of the points decides which way the normal looks.
    const qelPlane plane(qelVec3(0, 0, 2), qelVec3(4, 0, 2), qelVec3(4, 3, 2));
    EXPECT_VEC3_NEAR(plane.normal, qelVec3(0, 0, 1), 1e-6f);
    EXPECT_FLOAT_EQ(plane.d, 2.0f);
    EXPECT_FLOAT_EQ(plane.Distance(qelVec3(7, -1, 5)), 3.0f);

    // Collinear points leave the zero normal unnormalised.
    const qelPlane flat(qelVec3(0, 0, 0), qelVec3(1, 1, 1), qelVec3(2, 2, 2));
    EXPECT_EQ(flat.normal, qelVec3(0, 0, 0));
}

TEST(Plane, ThreePointsAreOppositeToAFrustumFacePlane) {
    qelFrustum box(qelBBox(qelVec3(-1, -1, -1), qelVec3(1, 1, 1)));
    const qelPlane face = box.GetPlane(0);
    const qelPlane plane(box.FaceCorner(0, 0), box.FaceCorner(0, 1), box.FaceCorner(0, 2));
    EXPECT_VEC3_NEAR(plane.normal, -face.normal, 1e-6f);
    // Turning the normal round must flip d too, or the plane would move to the other side of the
    // origin.
    EXPECT_FLOAT_EQ(plane.d, -face.d);
}

TEST(Plane, PointOnSide) {
    const qelPlane plane(qelVec3(0, 1, 0), qelVec3(0, 5, 0));
    EXPECT_EQ(plane.PointOnSide(qelVec3(3, 6, 0)), PSIDE_FRONT);
    EXPECT_EQ(plane.PointOnSide(qelVec3(3, 4, 9)), PSIDE_BACK);
    EXPECT_EQ(plane.PointOnSide(qelVec3(-3, 5, 9)), PSIDE_ON);
    // Dot ignores d, for a vector as for another plane. Counting d would give 3 - 5 = -2 here.
    EXPECT_EQ(plane.Dot(qelVec3(2, 3, 4)), 3.0f);
    EXPECT_EQ(plane.Dot(qelPlane(0, 0.5f, 0, 1)), 0.5f);
}

TEST(Plane, IsFacingAndToYaw) {
    const qelPlane facingSouth(0, -1, 0, 0);
    // A plane is facing when its normal points against the view direction.
    EXPECT_TRUE(facingSouth.IsFacing(0.0f));  // looking along +y at it
    EXPECT_FALSE(facingSouth.IsFacing(qelMath::PI));
    const qelPlane facingEast(1, 0, 0, 0);
    EXPECT_FALSE(facingEast.IsFacing(qelMath::PI / 2));
    EXPECT_TRUE(facingEast.IsFacing(-qelMath::PI / 2));
    EXPECT_NEAR(facingEast.ToYaw(), qelMath::PI / 2, 1e-6f);
}

TEST(Plane, LineIntersect) {
    const qelPlane floor(0, 0, 1, 0);
    struct Case {
        qelVec3 start, end;
        float offset;
        bool behindCounts;
        bool hit;
        float fraction;
    };
    // The fraction is startDistance / (startDistance - endDistance), with the offset taken off
    // both. For the row with offset 2 that is 8 / (8 + 32) = 0.2.
    const Case cases[] = {
        {{0, 0, 10}, {0, 0, -10}, 0, false, true, 0.5f},   // front to back
        {{0, 0, -10}, {0, 0, 10}, 0, false, false, 1.0f},  // back to front
        {{0, 0, 10}, {0, 0, 10}, 0, false, false, 1.0f},   // stays in front
        {{0, 0, 10}, {5, 0, -30}, 2, false, true, 0.2f},   // plane moved out by 2
        {{0, 0, -1}, {0, 0, -5}, 0, true, true, 0.0f},     // wholly behind counts
        {{0, 0, -1}, {0, 0, -5}, 0, false, false, 1.0f},
        {{0, 0, 0}, {0, 0, 0}, 0, true, true, 0.0f},       // on the plane counts as behind
    };
    for (const Case& c : cases) {
        // The odd starting value shows that a miss writes the fraction as well, setting it to 1.
        float fraction = -7.0f;
        EXPECT_EQ(floor.LineIntersect(c.start, c.end, fraction, c.offset, c.behindCounts), c.hit)
            << c.start.z << " -> " << c.end.z;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.start.z << " -> " << c.end.z;
    }
}

}  // namespace planeTest
