/*
 * Builds a plane from three points and tests points, view angles and segments against it through
 * dot products with the normal.
 */
#include "math/plane.h"

#include <cmath>

qelPlane::qelPlane(const qelVec3& p0, const qelVec3& p1, const qelVec3& p2) {
    normal = (p1 - p0).Cross(p2 - p1);
    normal.NormalizeExact();
    d = normal.Dot(p0);
}

int32 qelPlane::PointOnSide(const qelVec3& p) const {
    const float s = Distance(p);
    if (s > 0.0f) return PSIDE_FRONT;
    if (s < 0.0f) return PSIDE_BACK;
    return PSIDE_ON;
}

bool qelPlane::IsFacing(float angle) const {
    return -(std::cos(angle) * normal.y + std::sin(angle) * normal.x) >= 0.0f;
}

bool qelPlane::LineIntersect(const qelVec3& start, const qelVec3& end, float& fraction, float offset,
                             bool behindCounts) const {
    fraction = 1.0f;
    const float t = d + offset;
    const float a = normal.Dot(start) - t;
    const float b = normal.Dot(end) - t;
    if (behindCounts && a <= 0.0f && b <= 0.0f) {
        fraction = 0.0f;
        return true;
    }
    // The strict a > b rejects parallel and back-to-front segments and keeps the divisor above
    // zero; distances of 3 and -1 give 3 / 4 = 0.75.
    if (!(a > b && a >= 0.0f && b <= 0.0f)) return false;
    fraction = a / (a - b);
    return fraction >= 0.0f && fraction <= 1.0f;
}
