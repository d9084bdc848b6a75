#pragma once
// A plane {normal, d} holding the points p with normal . p = d.

#include "math/vector.h"

enum qelPlaneSide {
    PSIDE_FRONT = 0,  // normal . p - d > 0
    PSIDE_BACK = 1,   // normal . p - d < 0
    PSIDE_ON = 2      // exactly on the plane
};

class qelPlane {
public:
    qelVec3 normal;
    float d;

    constexpr qelPlane() : normal(), d(0.0f) {}
    constexpr qelPlane(float a, float b, float c, float dist) : normal(a, b, c), d(dist) {}
    constexpr qelPlane(const qelVec3& n, float dist) : normal(n), d(dist) {}
    // Through three points: normal = (p1 - p0) x (p2 - p1), unit unless zero.
    qelPlane(const qelVec3& p0, const qelVec3& p1, const qelVec3& p2);
    // From a normal and a point on the plane.
    qelPlane(const qelVec3& n, const qelVec3& point) : normal(n), d(n.Dot(point)) {}

    const qelVec3& Normal() const { return normal; }
    qelVec3& Normal() { return normal; }

    float Dot(const qelVec3& v) const { return normal.Dot(v); }
    float Dot(const qelPlane& other) const { return normal.Dot(other.normal); }
    // Signed distance of a point (for a unit normal).
    float Distance(const qelVec3& p) const { return normal.Dot(p) - d; }
    int32 PointOnSide(const qelVec3& p) const;
    // Whether a view turned by the yaw angle looks against the plane's normal.
    bool IsFacing(float angle) const;
    float ToYaw() const { return normal.ToYaw(); }

    // Where the segment crosses the plane moved out by offset, going from
    // front to back; with behindCounts a segment wholly behind hits at 0.
    // The fraction is set to 1 first and holds the hit on success.
    bool LineIntersect(const qelVec3& start, const qelVec3& end, float& fraction, float offset, bool behindCounts) const;
};
