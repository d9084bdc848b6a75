/*
 * Checks 2D lines, with their side, crossing, circle and box-footprint queries, and the 3D
 * intersection of a segment with an upright cylinder. Expected values are worked by hand, mostly
 * on lines along an axis. A line from (0, 0) to (4, 0) has its front below it, where PointOnSide
 * gives 1, and the one-sided circle test relies on the same front. Several outputs are preset so
 * that a miss can be seen to leave them alone.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "math/bounds.h"
#include "math/line.h"
#include "mathExpect.h"

namespace lineTest {

TEST(Line, RecordAndSides) {
    const qelLine line(0, 0, 4, 0);
    EXPECT_EQ(line.delta, qelVec2(4, 0));
    EXPECT_EQ(line.perpendicular, qelVec2(0, -4));
    EXPECT_NEAR(line.normal.y, -1.0f, 0.002f);
    // The perpendicular is (delta.y, -delta.x). From the start, (2, -1) dot (0, -4) = 4 is
    // positive, which gives side 1.
    EXPECT_EQ(line.PointOnSide(qelVec2(2, -1)), 1);
    EXPECT_EQ(line.PointOnSide(qelVec2(2, 1)), -1);
    EXPECT_EQ(line.PointOnSide(qelVec2(9, 0)), 0);
}

TEST(Line, CrossesWithinTheOtherSegment) {
    // The two lines play different parts: the argument's ends must lie on different sides of this
    // line, which itself counts as endless. With the last pair swapped, (0, 0) and (10, 0) would
    // both lie on one side of x = 50.
    const qelLine line(qelVec2(0, 0), qelVec2(10, 0));
    EXPECT_TRUE(line.Crosses(qelLine(5, -5, 5, 5)));
    EXPECT_TRUE(line.Crosses(qelLine(5, 0, 5, 5)));      // ends on the line
    EXPECT_FALSE(line.Crosses(qelLine(5, 1, 5, 5)));     // stays above it
    EXPECT_FALSE(line.Crosses(qelLine(0, 1, 10, 1)));    // parallel
    EXPECT_TRUE(line.Crosses(qelLine(50, -5, 50, 5)));   // beyond this segment's end: only the other's extent counts
}

TEST(Line, IntersectSegments) {
    struct Case {
        qelLine a, b;
        bool hit;
        qelVec2 point;
    };
    // An end lying on the other segment belongs to one fixed side. A path split at the touching
    // point is therefore counted once: the piece from y = -5 to 0 hits, and the piece from 0 to 5
    // does not.
    const Case cases[] = {
        {{0, -5, 0, 5}, {-5, 0, 5, 0}, true, {0, 0}},
        {{1, 1, 3, 3}, {0, 3, 3, 0}, true, {1.5f, 1.5f}},
        {{0, -5, 0, 0}, {-5, 0, 5, 0}, true, {0, 0}},    // an end on the other segment: side 0 counts as positive
        {{0, 0, 0, 5}, {-5, 0, 5, 0}, false, {}},        // so does this one, leaving both ends on one side
        {{0, 1, 0, 5}, {-5, 0, 5, 0}, false, {}},        // both ends on one side
        {{8, -5, 8, 5}, {-5, 0, 5, 0}, false, {}},       // crosses the line beyond the segment
        {{-5, 1, 5, 1}, {-5, 0, 5, 0}, false, {}},       // parallel
        {{2, 2, 2, 2}, {-5, 0, 5, 0}, false, {}},        // degenerate
        {{0, -5, 0, 5}, {1, 1, 1, 1}, false, {}},
    };
    for (const Case& c : cases) {
        // No case has its hit here, so finding this value after a miss shows that the output was
        // not written.
        qelVec2 point(99, 99);
        EXPECT_EQ(c.a.IntersectSegments(c.b, &point), c.hit) << c.a.start.x << "," << c.a.start.y;
        if (c.hit) {
            EXPECT_NEAR(point.x, c.point.x, 1e-5f);
            EXPECT_NEAR(point.y, c.point.y, 1e-5f);
        } else {
            EXPECT_EQ(point, qelVec2(99, 99));
        }
    }
    EXPECT_TRUE(qelLine(0, -5, 0, 5).IntersectSegments(qelLine(-5, 0, 5, 0), nullptr));
}

TEST(Line, CircleAgainstSegment) {
    const qelLine line(0, 0, 10, 0);
    struct Case {
        qelVec2 center;
        float radius;
        bool twoSided;
        bool touches;
        float distanceSq;
    };
    // The squared distance is reported on misses too. Behind a one-sided line it turns negative:
    // (5, 3) lies 3 behind, which gives -9, below any squared radius, so the circle touches
    // however small it is.
    const Case cases[] = {
        {{-3, 4}, 5, true, true, 25},    // before the start: distance to the start
        {{-3, 4}, 4.9f, true, false, 25},
        {{13, -4}, 5, true, true, 25},   // after the end
        {{5, -2}, 2, true, true, 4},     // beside the segment, in front
        {{5, -3}, 2, true, false, 9},
        {{5, 3}, 2, true, false, 9},     // behind, two-sided
        {{5, 3}, 2, false, true, -9},    // behind a one-sided line always touches
    };
    for (const Case& c : cases) {
        float distanceSq = 0.0f;
        EXPECT_EQ(line.CircleIntersect(c.center, c.radius, distanceSq, c.twoSided), c.touches)
            << c.center.x << "," << c.center.y;
        EXPECT_FLOAT_EQ(distanceSq, c.distanceSq) << c.center.x << "," << c.center.y;
    }
}

TEST(Line, CircleAgainstADegenerateSegmentIsAPointTest) {
    const qelLine point(3, 3, 3, 3);
    float distanceSq = -1.0f;
    // A segment of zero length has no direction to project on, so the distance is to the point
    // itself: offsets 3 and 4 give 25. A distance equal to the radius counts as touching.
    EXPECT_TRUE(point.CircleIntersect(qelVec2(6, 7), 5.0f, distanceSq, false));
    EXPECT_FLOAT_EQ(distanceSq, 25.0f);
    EXPECT_FALSE(point.CircleIntersect(qelVec2(6, 7), 4.0f, distanceSq, true));
}

TEST(Line, QuickRejectionAgainstABoxFootprint) {
    // A line is turned away when both ends lie beyond the same side, and an end on the top edge
    // already counts as beyond. A true result still needs an exact test.
    const qelBBox box(qelVec3(0, 0, -100), qelVec3(10, 10, 100));
    EXPECT_FALSE(qelLine(-5, -5, -1, 20).MayTouchBox(box));  // both left
    EXPECT_FALSE(qelLine(0, 20, 30, 10).MayTouchBox(box));   // both on or above the top
    EXPECT_TRUE(qelLine(-5, 5, 15, 5).MayTouchBox(box));
    // Not exact: this one passes by the box's corner without touching it.
    EXPECT_TRUE(qelLine(-5, 4, 4, -5).MayTouchBox(box));
    EXPECT_TRUE(qelLine(-5, 20, 20, -5).MayTouchBox(box));
}

TEST(Line, CylinderCapsAndSide) {
    // The radius is 5 and the height 20, measured up from the base, so the caps lie at z = 0 and z
    // = 20.
    const qelCylinder cylinder{5.0f, 20.0f};
    const qelVec3 base(0, 0, 0);
    struct Case {
        const char* what;
        qelVec3 start, end;
        bool hit;
        float fraction;
        qelVec3 normal;
    };
    // In the side row, x runs from -15 to 5 and reaches -5 halfway, hence 0.5. In the last row the
    // segment starts inside and moves straight down, so it never comes nearer to the side, and
    // leaving through the bottom is not a hit.
    const Case cases[] = {
        {"bottom cap", {1, 1, -10}, {1, 1, 10}, true, 0.5f, {0, 0, -1}},
        {"top cap", {1, 1, 30}, {1, 1, 10}, true, 0.5f, {0, 0, 1}},
        {"side", {-15, 0, 10}, {5, 0, 10}, true, 0.5f, {-1, 0, 0}},
        {"side at an angle", {0, -10, 5}, {0, 0, 15}, true, 0.5f, {0, -1, 0}},
        {"beside", {-15, 6, 10}, {15, 6, 10}, false, 1.0f, {}},
        {"moving away", {-10, 0, 10}, {-20, 0, 10}, false, 1.0f, {}},
        {"above", {-15, 0, 25}, {15, 0, 25}, false, 1.0f, {}},
        {"cap outside the radius", {6, 0, -10}, {6, 0, 10}, false, 1.0f, {}},
        {"straight down the axis", {0, 0, 5}, {0, 0, 0}, false, 1.0f, {}},
    };
    for (const Case& c : cases) {
        float fraction = 1.0f;
        qelVec3 normal(9, 9, 9);
        EXPECT_EQ(qelMath::LineCylinderIntersect(cylinder, base, c.start, c.end, fraction, &normal), c.hit) << c.what;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.what;
        if (c.hit) {
            EXPECT_VEC3_NEAR(normal, c.normal, 0.002f) << c.what;
        }
    }
}

TEST(Line, CylinderKeepsACloserFraction) {
    const qelCylinder cylinder{5.0f, 20.0f};
    // The side would be hit at 0.5, later than the 0.25 already held, so there is no hit. A first
    // query therefore has to start with the fraction at 1.
    float fraction = 0.25f;
    EXPECT_FALSE(qelMath::LineCylinderIntersect(cylinder, qelVec3(), qelVec3(-15, 0, 10), qelVec3(5, 0, 10),
                                                fraction, nullptr));
    EXPECT_EQ(fraction, 0.25f);
}

}  // namespace lineTest
