#pragma once
// 2D line segments in the xy plane, and the segment-against-cylinder test.

#include "math/vector.h"

class qelBBox;

class qelLine {
public:
    qelVec2 start;
    qelVec2 end;
    qelVec2 delta;          // end - start
    qelVec2 perpendicular;  // (delta.y, -delta.x)
    qelVec2 normal;         // perpendicular at unit length (fast inverse square root)

    qelLine() = default;
    qelLine(const qelVec2& a, const qelVec2& b) { Set(a, b); }
    qelLine(float x1, float y1, float x2, float y2) { Set(qelVec2(x1, y1), qelVec2(x2, y2)); }

    void Set(const qelVec2& a, const qelVec2& b);

    // -1 behind the line, 1 in front (the side the perpendicular points to), 0 on it.
    int32 PointOnSide(const qelVec2& p) const;

    // Whether the other segment's line crosses this segment within its extent.
    bool Crosses(const qelLine& other) const;

    // Whether the two segments cross; the crossing point is written when asked for.
    bool IntersectSegments(const qelLine& other, qelVec2* pPoint) const;

    // Whether a circle touches the segment. The squared distance from the
    // centre is stored; one-sided lines store it negated for a centre behind.
    bool CircleIntersect(const qelVec2& center, float radius, float& distanceSq, bool twoSided) const;

    // Quick rejection against a box's xy footprint: false when both ends lie
    // at or beyond the same side; true does not prove an overlap.
    bool MayTouchBox(const qelBBox& box) const;
};

// An upright cylinder standing on a base point.
struct qelCylinder {
    float radius;
    float height;
};

namespace qelMath {

// The segment against the bottom cap, then the top cap, then the side. A hit
// below the fraction so far becomes the fraction and writes the normal.
bool LineCylinderIntersect(const qelCylinder& cylinder, const qelVec3& base, const qelVec3& start, const qelVec3& end,
                           float& fraction, qelVec3* pNormal);

}  // namespace qelMath
