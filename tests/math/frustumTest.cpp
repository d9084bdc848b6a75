/*
 * Checks qelFrustum, a volume with eight corners and six outward faces, built here from boxes and
 * then moved, turned or expanded. Most queries run on a cube of side 10 with one corner at the
 * origin, so distances can be read off the coordinates, and TestBox is also compared with a plain
 * corner test on random boxes. The queries treat the surface differently: a point on a face fails
 * PointBehindFace and a zero-radius TestSphere but passes ContainsPoint.
 */
#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "math/frustum.h"
#include "mathExpect.h"

namespace frustumTest {

const qelBBox UNIT_BOX(qelVec3(0, 0, 0), qelVec3(10, 10, 10));

TEST(Frustum, FaceNormalsOfABoxPointOutward) {
    const qelFrustum volume(qelBBox(qelVec3(-1, -2, -3), qelVec3(4, 5, 6)));
    struct Face {
        qelVec3 normal;
        float d;
    };
    // A face satisfies normal dot p = d, so lower limits change sign: min z of -3 gives d = 3 for
    // the normal (0, 0, -1).
    const Face faces[6] = {{{0, 0, 1}, 6}, {{0, 0, -1}, 3}, {{0, -1, 0}, 2},
                           {{0, 1, 0}, 5}, {{1, 0, 0}, 4},  {{-1, 0, 0}, 1}};
    for (int f = 0; f < 6; f++) {
        const qelPlane plane = volume.GetPlane(f);
        EXPECT_VEC3_NEAR(plane.normal, faces[f].normal, 1e-6f) << f;
        EXPECT_FLOAT_EQ(plane.d, faces[f].d) << f;
    }
}

TEST(Frustum, CopiesKeepAWorkingFaceTable) {
    auto original = std::make_unique<qelFrustum>(UNIT_BOX);
    const qelFrustum copy = *original;
    // The source is gone before the copy is used. A copy whose faces still referred to the
    // original's data would be reading freed memory from here on.
    original.reset();
    EXPECT_VEC3_NEAR(copy.GetPlane(4).normal, qelVec3(1, 0, 0), 1e-6f);
    EXPECT_TRUE(copy.TestSphere(qelVec3(5, 5, 5), 0.0f));
}

TEST(Frustum, TestSphere) {
    const qelFrustum volume(UNIT_BOX);
    EXPECT_TRUE(volume.TestSphere(qelVec3(5, 5, 5), 0.0f));
    EXPECT_FALSE(volume.TestSphere(qelVec3(5, 5, 10), 0.0f));  // on a face: not strictly inside
    // The centre is 2 above the top face. The radius has to exceed that distance, so 3 passes,
    // while 2, which just reaches the face, does not.
    EXPECT_TRUE(volume.TestSphere(qelVec3(5, 5, 12), 3.0f));
    EXPECT_FALSE(volume.TestSphere(qelVec3(5, 5, 12), 2.0f));
    EXPECT_FALSE(volume.TestSphere(qelVec3(-4, 5, 5), 3.0f));
    // The side-only variant ignores the top and bottom.
    EXPECT_TRUE(volume.TestSphereSides(qelVec3(5, 5, 50), 0.0f));
    EXPECT_FALSE(volume.TestSphereSides(qelVec3(50, 5, 5), 0.0f));
}

TEST(Frustum, TestPointProjectsOntoTheTopFace) {
    const qelFrustum volume(UNIT_BOX);
    EXPECT_TRUE(volume.TestPoint(qelVec3(3, 7, 100)));
    EXPECT_TRUE(volume.TestPoint(qelVec3(3, 7, -100)));
    EXPECT_TRUE(volume.TestPoint(qelVec3(10, 10, 0)));  // corner: edges inclusive
    EXPECT_FALSE(volume.TestPoint(qelVec3(11, 7, 5)));
    EXPECT_FALSE(volume.TestPoint(qelVec3(3, -0.5f, 5)));
}

TEST(Frustum, PointBehindAndSegmentAcrossAFace) {
    const qelFrustum volume(UNIT_BOX);
    EXPECT_TRUE(volume.PointBehindFace(0, qelVec3(5, 5, 9)));
    EXPECT_FALSE(volume.PointBehindFace(0, qelVec3(5, 5, 11)));
    EXPECT_FALSE(volume.PointBehindFace(0, qelVec3(5, 5, 10)));
    // The segment meets z = 10 at (27.5, 27.5), well outside the 10 by 10 face, and still counts.
    // Only the sides of the plane on which the ends lie matter, not the outline of the face.
    EXPECT_TRUE(volume.SegmentCrossesFace(0, qelVec3(5, 5, 9), qelVec3(50, 50, 11)));
    EXPECT_FALSE(volume.SegmentCrossesFace(0, qelVec3(5, 5, 9), qelVec3(50, 50, 1)));
}

TEST(Frustum, ClipSegmentAgainstOneFace) {
    const qelFrustum volume(UNIT_BOX);
    struct Case {
        qelVec3 start, end;
        float radius;
        bool hit;
        float fraction;
    };
    // With radius 2 the top acts at z = 12, reached after 8 of 20 units, hence 0.4. The row at x =
    // 11 passes 1 beyond the edge, within the radius, while (13, 13) is 3 beyond two edges. Rows
    // without a hit leave the fraction at 1.
    const Case cases[] = {
        {{5, 5, 20}, {5, 5, 0}, 0, true, 0.5f},     // straight down through the top
        {{5, 5, 0}, {5, 5, 20}, 0, false, 1.0f},    // moving with the normal
        {{15, 5, 20}, {15, 5, 0}, 0, false, 1.0f},  // beside the face
        {{5, 5, 20}, {5, 5, 14}, 0, false, 1.0f},   // stops short
        {{5, 5, 20}, {5, 5, 0}, 2, true, 0.4f},     // plane moved out by the radius
        {{11, 5, 20}, {11, 5, 0}, 2, true, 0.4f},   // a sphere beside the edge still touches
        {{13, 13, 20}, {13, 13, 0}, 2, false, 1.0f},  // beyond a corner
    };
    for (const Case& c : cases) {
        float best = 1.0f;
        qelVec3 normal(9, 9, 9);
        EXPECT_EQ(volume.ClipSegment(0, c.start, c.end, best, &normal, c.radius), c.hit) << c.start.x;
        EXPECT_FLOAT_EQ(best, c.fraction) << c.start.x;
        if (c.hit) {
            EXPECT_VEC3_NEAR(normal, qelVec3(0, 0, 1), 1e-6f);
        }
    }
}

TEST(Frustum, ClipSegmentKeepsTheNearestHit) {
    const qelFrustum volume(UNIT_BOX);
    // The fraction is input as well as output. The top would be met at 0.5, later than the 0.3
    // already held, so the call reports no hit. One variable can thus be passed through several
    // calls to find the nearest hit.
    float best = 0.3f;
    EXPECT_FALSE(volume.ClipSegment(0, qelVec3(5, 5, 20), qelVec3(5, 5, 0), best, nullptr, 0.0f));
    EXPECT_EQ(best, 0.3f);

    // Over all faces: entering through +x at 0.25.
    best = 1.0f;
    qelVec3 normal;
    EXPECT_TRUE(volume.ClipSegment(qelVec3(20, 5, 5), qelVec3(-20, 5, 5), best, &normal, 0.0f));
    EXPECT_FLOAT_EQ(best, 0.25f);
    EXPECT_VEC3_NEAR(normal, qelVec3(1, 0, 0), 1e-6f);
}

TEST(Frustum, ExpandMovesEveryFaceOutward) {
    qelFrustum volume(UNIT_BOX);
    volume.Expand(1.0f);
    // For each face to move out by 1, a corner has to move 1 along all three axes, sqrt(3) in
    // total. Pushing the corners out by a distance of 1 would fall short of this box.
    const qelFrustum expected(UNIT_BOX + 1.0f);
    for (int i = 0; i < 8; i++) EXPECT_VEC3_NEAR(volume.corners[i], expected.corners[i], 1e-5f) << i;
}

TEST(Frustum, TranslateAndTransform) {
    const qelFrustum volume(UNIT_BOX);
    const qelVec3 offset(100, 0, -5);
    const qelFrustum moved = volume + offset;
    EXPECT_FLOAT_EQ(moved.GetPlane(4).d, 110.0f);
    EXPECT_EQ((moved - offset).corners[5], volume.corners[5]);

    qelMatrix M(qelMath::PI / 2, 2);
    M.SetTranslation(offset);
    const qelFrustum turned = volume.TransformCopy(M);
    for (int i = 0; i < 8; i++) EXPECT_VEC3_NEAR(turned.corners[i], M.TransformPoint(volume.corners[i]), 1e-6f);
    // A rotation keeps the face normals outward.
    EXPECT_TRUE(turned.TestSphere(M.TransformPoint(qelVec3(5, 5, 5)), 0.0f));
    EXPECT_FALSE(turned.TestSphere(M.TransformPoint(qelVec3(5, 5, 11)), 0.0f));
    // Faces keep their numbers through a transform: face 4 had the normal +x, and the quarter turn
    // about z makes it +y.
    EXPECT_VEC3_NEAR(turned.GetPlane(4).normal, qelVec3(0, 1, 0), 1e-6f);

    qelFrustum inPlace = volume;
    inPlace.Translate(offset);
    EXPECT_EQ(inPlace.corners[0], moved.corners[0]);
}

// A box is outside when all eight corners lie on or in front of one face.
bool CornerReference(const qelFrustum& volume, const qelBBox& box) {
    qelVec3 corners[8];
    box.GetCorners(corners);
    for (int f = 0; f < 6; f++) {
        const qelPlane plane = volume.GetPlane(f);
        bool allOutside = true;
        // A corner exactly on the plane counts as outside, so a box that only touches a face from
        // outside is rejected.
        for (const qelVec3& c : corners) allOutside = allOutside && plane.Distance(c) >= 0.0f;
        if (allOutside) return false;
    }
    // No single face has the whole box in front of it. The box may still miss the volume, for
    // instance diagonally past an edge, so true means not rejected rather than surely touching.
    return true;
}

TEST(Frustum, TestBoxAgreesWithTheCornerTest) {
    qelMatrix M(0.5f, qelVec3(0.6f, 0.0f, 0.8f));
    M.SetTranslation(qelVec3(3, -2, 1));
    const qelFrustum volume = qelFrustum(qelBBox(qelVec3(-10, 0, -5), qelVec3(10, 40, 5))).TransformCopy(M);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> position(-40.0f, 60.0f);
    std::uniform_real_distribution<float> size(0.1f, 8.0f);
    int inside = 0, outside = 0;
    for (int i = 0; i < 2000; i++) {
        const qelVec3 p(position(rng), position(rng), position(rng) * 0.3f);
        const qelBBox box(p, p + qelVec3(size(rng), size(rng), size(rng)));
        const bool expected = CornerReference(volume, box);
        EXPECT_EQ(volume.TestBox(box), expected) << i;
        (expected ? inside : outside)++;
    }
    // Both answers must occur often, otherwise the agreement above would say little about one of
    // them.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
}

TEST(Frustum, ContainsPointIncludesTheSurface) {
    const qelFrustum box(UNIT_BOX);
    EXPECT_TRUE(box.ContainsPoint(qelVec3(5, 5, 5)));
    EXPECT_TRUE(box.ContainsPoint(qelVec3(10, 5, 5))) << "on a face";
    EXPECT_TRUE(box.ContainsPoint(qelVec3(10, 10, 10))) << "on a corner";
    EXPECT_FALSE(box.ContainsPoint(qelVec3(10.01f, 5, 5)));
    EXPECT_FALSE(box.ContainsPoint(qelVec3(5, -0.01f, 5)));
    EXPECT_FALSE(box.ContainsPoint(qelVec3(5, 5, NAN)));

    // A 2 x 2 x 2 box turned 45 degrees about z and moved to (10, 0, 0):
    // its corners reach sqrt(2) along x, its faces only 1 along (1, 1).
    const float c = std::sqrt(0.5f);
    qelMatrix turn;
    turn.SetRow(0, qelVec3(c, c, 0));
    turn.SetRow(1, qelVec3(-c, c, 0));
    turn.SetTranslation(qelVec3(10, 0, 0));
    const qelFrustum turned = qelFrustum(qelBBox(qelVec3(-1, -1, -1), qelVec3(1, 1, 1))).TransformCopy(turn);
    // The corner on the x axis lies at 10 + sqrt(2), about 11.414, so 11.4 is just inside and
    // 11.45 just outside.
    EXPECT_TRUE(turned.ContainsPoint(qelVec3(11.4f, 0, 0)));
    EXPECT_FALSE(turned.ContainsPoint(qelVec3(11.45f, 0, 0)));
    // Along the face normal (c, c, 0) this point is 1.6 * 0.7071 = 1.13 from the centre, past the
    // face at 1, although it is within the axis-aligned bounds of the turned box. The next point
    // is at 1.2 * 0.7071 = 0.85, inside.
    EXPECT_FALSE(turned.ContainsPoint(qelVec3(10.8f, 0.8f, 0))) << "beyond the face at distance 1";
    EXPECT_TRUE(turned.ContainsPoint(qelVec3(10.6f, 0.6f, 0.99f)));

    qelFrustum broken(UNIT_BOX);
    // One NaN corner is enough to refuse even the centre of the cube, so bad geometry never counts
    // as containing a point here.
    broken.corners[5].x = NAN;
    EXPECT_FALSE(broken.ContainsPoint(qelVec3(5, 5, 5)));
}

}  // namespace frustumTest
