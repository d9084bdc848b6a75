/*
 * Checks qelBBox, an axis-aligned box held as a min and a max corner, through growing, moving,
 * rotating and its plane, line, segment and overlap queries. Most tests compare with figures
 * worked by hand for the shared BOX or for a small local box, while one transform test builds its
 * reference from the eight transformed corners. Many cases sit on boundaries, such as touching
 * faces, starts inside, signed zeros and NaN, because the queries do not all treat these alike.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "math/bounds.h"
#include "mathExpect.h"

namespace boundsTest {

// The six limits all differ, so a mixed-up axis or a swapped min and max shows in the results.
const qelBBox BOX(qelVec3(-1, -2, -3), qelVec3(4, 1, 2));

TEST(Bounds, EmptyBoxGrowsToThePointsAdded) {
    // An empty box is inside out, with min far above max. An ordinary point is then below min and
    // above max on every axis, so the first one added becomes both corners.
    qelBBox box;
    EXPECT_EQ(box.min, qelVec3(1e30f, 1e30f, 1e30f));
    EXPECT_EQ(box.max, qelVec3(-1e30f, -1e30f, -1e30f));
    box.AddPoint(qelVec3(1, 2, 3));
    EXPECT_EQ(box.min, qelVec3(1, 2, 3));
    EXPECT_EQ(box.max, qelVec3(1, 2, 3));
    box.AddPoint(qelVec3(-1, 5, 0));
    EXPECT_EQ(box.min, qelVec3(-1, 2, 0));
    EXPECT_EQ(box.max, qelVec3(1, 5, 3));

    qelBBox u;
    u.AddBox(box);
    u.AddBox(BOX);
    EXPECT_EQ(u.min, qelVec3(-1, -2, -3));
    EXPECT_EQ(u.max, qelVec3(4, 5, 3));
}

TEST(Bounds, RadiusGrowTranslateAndMotion) {
    // Radius is measured from the origin, not from the centre of the box. The larger magnitudes
    // per axis are 4, 2 and 3, which gives sqrt(29), about 5.385; the tolerance is 0.2 percent of
    // that.
    EXPECT_NEAR(BOX.Radius(), std::sqrt(16.0f + 4.0f + 9.0f), std::sqrt(29.0f) * 0.002f);

    const qelBBox grown = BOX + 1.0f;
    EXPECT_EQ(grown.min, qelVec3(-2, -3, -4));
    EXPECT_EQ(grown.max, qelVec3(5, 2, 3));
    EXPECT_EQ((grown - 1.0f).min, BOX.min);
    qelBBox moved = BOX;
    moved += qelVec3(1, 1, 1);
    EXPECT_EQ(moved.max, qelVec3(5, 2, 3));
    EXPECT_EQ((moved - qelVec3(1, 1, 1)).min, BOX.min);

    qelBBox swept = BOX;
    // Only the side facing the motion grows, by the motion plus one unit. Max x becomes 4 + 5 + 1
    // = 10 and min y becomes -2 - 3 - 1 = -6. A motion of zero counts as positive, so max z goes
    // from 2 to 3 while min z stays.
    swept.ExtendByMotion(qelVec3(5, -3, 0));
    EXPECT_EQ(swept.min, qelVec3(-1, -6, -3));
    EXPECT_EQ(swept.max, qelVec3(10, 1, 3));
}

TEST(Bounds, QuarterTurnAboutZSwapsTheXAndYExtents) {
    qelMatrix M(qelMath::PI / 2, 2);
    const qelBBox box(qelVec3(0, 0, 0), qelVec3(4, 2, 1));
    for (const qelBBox& r : {box * M, box.TransformExtents(M)}) {
        const qelVec3 size = r.max - r.min;
        EXPECT_VEC3_NEAR(size, qelVec3(2, 4, 1), 1e-5f);
    }
    // The corners go where the matrix takes them: (4, 2, 1) -> (-2, 4, 1).
    EXPECT_VEC3_NEAR((box * M).min, qelVec3(-2, 0, 0), 1e-5f);
    EXPECT_VEC3_NEAR((box * M).max, qelVec3(0, 4, 1), 1e-5f);
}

TEST(Bounds, BothTransformsEncloseTheTransformedCorners) {
    // The axis has unit length (0.2304 + 0.36 + 0.4096 = 1) and follows no coordinate axis, so the
    // rotation mixes x, y and z.
    qelMatrix M(0.7f, qelVec3(0.48f, 0.6f, 0.64f));
    M.SetTranslation(qelVec3(10, -5, 3));
    const qelBBox a = BOX * M;
    qelBBox b = BOX;
    b.TransformExtentsInPlace(M);
    EXPECT_VEC3_NEAR(a.min, b.min, 1e-5f);
    EXPECT_VEC3_NEAR(a.max, b.max, 1e-5f);

    qelVec3 corners[8];
    BOX.GetCorners(corners);
    // This is the smallest axis-aligned box around the turned corners. Both transforms must equal
    // it, not merely contain it.
    qelBBox tight;
    for (const qelVec3& c : corners) tight.AddPoint(M.TransformPoint(c));
    EXPECT_VEC3_NEAR(a.min, tight.min, 1e-5f);
    EXPECT_VEC3_NEAR(a.max, tight.max, 1e-5f);
}

TEST(Bounds, LineIntersectFractions) {
    const qelBBox box(qelVec3(0, 0, 0), qelVec3(10, 10, 10));
    struct Case {
        qelVec3 start, end;
        bool hit;
        float fraction;
    };
    // The fraction is written on a miss too, so it means a hit only when the call returns true. In
    // the last row the near face is 10 units away but the segment is only 5 long, which gives 2.0.
    const Case cases[] = {
        {{5, 5, 5}, {50, 5, 5}, true, 0.0f},      // starts inside
        {{-10, 5, 5}, {10, 5, 5}, true, 0.5f},    // enters through -x
        {{20, 5, 5}, {0, 5, 5}, true, 0.5f},      // enters through +x
        {{5, -10, 5}, {5, 30, 5}, true, 0.25f},   // along y only: x and z never divide
        {{5, 5, 30}, {5, 5, -10}, true, 0.5f},    // along z only
        {{-10, 20, 5}, {10, 20, 5}, false, 0.5f}, // misses above in y; holds the last fraction
        {{-10, 5, 5}, {-5, 5, 5}, false, 2.0f},   // stops short
    };
    for (const Case& c : cases) {
        float fraction = -1.0f;
        EXPECT_EQ(box.LineIntersect(c.start, c.end, fraction), c.hit) << c.start.x << "," << c.start.y;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.start.x << "," << c.start.y;
    }
}

TEST(Bounds, CornersAndPlanesPointOutward) {
    qelVec3 corners[8];
    BOX.GetCorners(corners);
    // These two pin the corner numbering: 0 has max x with min y and min z, and 6 is the
    // diagonally opposite corner.
    EXPECT_EQ(corners[0], qelVec3(4, -2, -3));
    EXPECT_EQ(corners[6], qelVec3(-1, 1, 2));
    qelPlane planes[6];
    BOX.GetPlanes(planes);
    // The order is +z, -z, +y, -y, +x, -x. qelFrustum numbers its two y faces the other way round,
    // so a face index cannot be carried from one class to the other.
    const qelVec3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(planes[i].normal, normals[i]);
        EXPECT_LT(planes[i].Distance(BOX.Center()), 0.0f);
        for (const qelVec3& c : corners) EXPECT_LE(planes[i].Distance(c), 0.0f);
    }
}

TEST(Bounds, PlaneDistances) {
    // Nearest plane in front of a point outside; 0 for a point inside.
    EXPECT_FLOAT_EQ(BOX.NearestPlaneDistance(qelVec3(6, 0, 0)), 2.0f);
    EXPECT_FLOAT_EQ(BOX.NearestPlaneDistance(qelVec3(0, 0, 0)), 0.0f);
    // The point lies 2 beyond +x and 3 beyond +y. The smaller plane distance is returned, not the
    // sqrt(13) to the nearest edge.
    EXPECT_FLOAT_EQ(BOX.NearestPlaneDistance(qelVec3(6, 4, 0)), 2.0f);

    const qelBBox box(qelVec3(2, -1, -1), qelVec3(4, 1, 1));
    // The argument is the normal of a plane through the origin. Along +x the box spans 2 to 4, so
    // its nearest part is at 2; along -x it spans -4 to -2, which gives -2.
    EXPECT_FLOAT_EQ(box.PlaneDistance(qelVec3(1, 0, 0)), 2.0f);
    EXPECT_FLOAT_EQ(box.PlaneDistance(qelVec3(-1, 0, 0)), -2.0f);
    EXPECT_FLOAT_EQ(box.PlaneDistance(qelVec3(0, 1, 0)), 0.0f);  // straddles
}

TEST(Bounds, BehindAPlane) {
    const qelBBox box(qelVec3(-1, -1, -1), qelVec3(1, 1, 1));
    EXPECT_TRUE(box.IsBehindPlane(qelPlane(0, 0, 1, 2)));
    EXPECT_FALSE(box.IsBehindPlane(qelPlane(0, 0, 1, 0)));
    EXPECT_FALSE(box.IsBehindPlane(qelPlane(0, 0, 1, 1)));  // the top face lies on it: +0
    // The sign bit decides: every corner of this flat box lies at -0 from the
    // first plane and at +0 from the second.
    const qelBBox flat(qelVec3(1, 1, 0), qelVec3(2, 2, 0));
    // Every product here is -0, and a sum of -0 terms stays -0. In the second plane the +0
    // products of x and y turn the sum into +0.
    EXPECT_TRUE(flat.IsBehindPlane(qelPlane(-0.0f, -0.0f, -1, 0)));
    EXPECT_FALSE(flat.IsBehindPlane(qelPlane(0, 0, -1, 0)));
}

TEST(Bounds, SegmentOverlap) {
    const qelBBox box(qelVec3(0, 0, 0), qelVec3(10, 10, 10));
    struct Case {
        qelVec3 start, end;
        bool overlaps;
    };
    // The two slanted segments overlap the box's range on every axis, so comparing ranges cannot
    // tell them apart. The first follows x + y = 1 and cuts the corner at the origin; the second
    // follows x + y = -2 and passes outside it.
    const Case cases[] = {
        {{-5, 5, 5}, {15, 5, 5}, true},    {{5, 5, 5}, {6, 6, 6}, true},      {{-5, -5, 5}, {-1, -1, 5}, false},
        {{-5, 12, 5}, {15, 12, 5}, false}, {{-5, 6, 5}, {6, -5, 5}, true},    {{-5, 3, 5}, {3, -5, 5}, false},
        {{20, 20, 20}, {30, 30, 30}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.SegmentOverlap(c.start, c.end), c.overlaps) << c.start.x << "," << c.start.y;
    }
}

// BOX spans x -1..4, y -2..1, z -3..2.
TEST(Bounds, SegmentEntryFraction) {
    const float inf = INFINITY;
    const float nan = NAN;
    // The fraction is compared only where enters is true, so the zeros in the refused rows are
    // fillers. In the -x row, 10 of the 20 units are covered on reaching x = -1, hence 0.5.
    struct entryCase_t {
        const char* what;
        qelVec3 start, end;
        bool enters;
        float fraction;
    } cases[] = {
        {"start inside", qelVec3(0, 0, 0), qelVec3(10, 0, 0), true, 0.0f},
        {"start on a face counts as inside", qelVec3(4, 0, 0), qelVec3(10, 0, 0), true, 0.0f},
        {"start on a corner", qelVec3(-1, -2, -3), qelVec3(-5, -5, -5), true, 0.0f},
        {"enters the -x face", qelVec3(-11, 0, 0), qelVec3(9, 0, 0), true, 0.5f},
        {"enters the +z face going down", qelVec3(0, 0, 12), qelVec3(0, 0, -8), true, 0.5f},
        // Nothing met at the very end can be nearer than a whole segment.
        {"ends on the face", qelVec3(-11, 0, 0), qelVec3(-1, 0, 0), false, 0.0f},
        {"stops short", qelVec3(-11, 0, 0), qelVec3(-2, 0, 0), false, 0.0f},
        {"passes beside", qelVec3(-11, 5, 0), qelVec3(9, 5, 0), false, 0.0f},
        {"points away", qelVec3(10, 0, 0), qelVec3(20, 0, 0), false, 0.0f},
        {"beyond the far side, moving on", qelVec3(6, 0, 0), qelVec3(16, 0, 0), false, 0.0f},
        {"NaN start", qelVec3(nan, 0, 0), qelVec3(0, 0, 0), false, 0.0f},
        {"infinite end", qelVec3(-11, 0, 0), qelVec3(inf, 0, 0), false, 0.0f},
    };
    for (const entryCase_t& c : cases) {
        SCOPED_TRACE(c.what);
        float fraction = -7.0f;
        EXPECT_EQ(BOX.SegmentEntry(c.start, c.end, fraction), c.enters);
        if (c.enters) {
            EXPECT_FLOAT_EQ(fraction, c.fraction);
        }
    }
    // Unlike LineIntersect, which overwrites the fraction on a miss, a refusal here must keep the
    // caller's value. The NaN limit sits in the box this time, and the start is within all its
    // other limits.
    float fraction = 0.25f;
    const qelBBox broken(qelVec3(nan, -1, -1), qelVec3(1, 1, 1));
    EXPECT_FALSE(broken.SegmentEntry(qelVec3(0, 0, 0), qelVec3(1, 0, 0), fraction));
    EXPECT_EQ(fraction, 0.25f) << "a refused segment leaves the fraction alone";
}

TEST(Bounds, OverlapIncludesTouchingAndRefusesNaN) {
    EXPECT_TRUE(BOX.Overlaps(qelBBox(qelVec3(4, 1, 2), qelVec3(5, 5, 5))));
    EXPECT_FALSE(BOX.Overlaps(qelBBox(qelVec3(4.01f, 0, 0), qelVec3(5, 5, 5))));
    EXPECT_FALSE(BOX.Overlaps(qelBBox(qelVec3(0, 0, 2.5f), qelVec3(1, 1, 3))));
    // Ordered comparisons with NaN are false. The overlap conditions therefore have to be required
    // to hold; looking for a gap instead would find none and report an overlap.
    EXPECT_FALSE(BOX.Overlaps(qelBBox(qelVec3(NAN, 0, 0), qelVec3(1, 1, 1))));
}

}  // namespace boundsTest
