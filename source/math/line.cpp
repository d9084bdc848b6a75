/*
 * Tests 2D segments against points, other segments, circles and boxes, and 3D segments against
 * upright cylinders. Set derives the direction and perpendicular that most of the 2D tests read,
 * so changing an end point means calling Set again. The cylinder test tries the end cap facing the
 * motion first and then the side, lowering the caller's fraction on a hit.
 */
#include "math/line.h"

#include <cmath>

#include "math/bounds.h"

void qelLine::Set(const qelVec2& a, const qelVec2& b) {
    start = a;
    end = b;
    delta = b - a;
    // Points to the right of the direction with y up, and is as long as delta: (0, 0) to (4, 0)
    // gives (0, -4), so PointOnSide returns 1 for (1, -1).
    perpendicular = qelVec2(delta.y, -delta.x);
    normal = perpendicular * qelMath::InvSqrt(perpendicular.UnitSq());
}

int32 qelLine::PointOnSide(const qelVec2& p) const {
    const float s = (p - start).Dot(perpendicular);
    if (s < 0.0f) return -1;
    if (s > 0.0f) return 1;
    return 0;
}

// Treats this line as endless and the other as a segment; t is the fraction along the other. With
// this line from (0, 0) to (4, 0), a segment from (10, -1) to (10, 3) crosses at t = 0.25 although
// x = 10 is past the end. IntersectSegments respects both lengths.
bool qelLine::Crosses(const qelLine& other) const {
    const float g = other.delta.Dot(perpendicular);
    if (g == 0.0f) return false;
    const float t = -((other.start - start).Dot(perpendicular)) / g;
    return t >= 0.0f && t <= 1.0f;
}

bool qelLine::IntersectSegments(const qelLine& other, qelVec2* pPoint) const {
    // A segment without length has no direction, and the division by length below would be by
    // zero.
    if (start == end || other.start == other.end) return false;

    const qelVec2 s = other.start;
    const float length = std::sqrt(other.delta.UnitSq());
    const qelVec2 u = other.delta / length;

    const qelVec2 toA = start - s;
    const qelVec2 toB = end - s;
    const float sideA = u.Cross(toA);
    const float sideB = u.Cross(toB);
    // A side of exactly 0 counts with the positive ones.
    if ((sideA < 0.0f) == (sideB < 0.0f)) return false;

    const float alongA = u.Dot(toA);
    const float alongB = u.Dot(toB);
    // The signs differ, so the divisor is not zero. Sides -1 and 3 put the crossing a quarter of
    // the way from start to end, so along values 2 and 6 give a distance of 3. Collinear segments
    // have two sides of 0 and were already turned away.
    const float distance = alongA + (alongB - alongA) * (sideA / (sideA - sideB));
    if (!(distance >= 0.0f && distance <= length)) return false;

    if (pPoint) *pPoint = s + u * distance;
    return true;
}

bool qelLine::CircleIntersect(const qelVec2& center, float radius, float& distanceSq, bool twoSided) const {
    const float den = delta.UnitSq();
    if (den == 0.0f) {
        // A segment of no length is a point.
        distanceSq = (center - start).UnitSq();
    } else if ((center - start).Dot(delta) < 0.0f) {
        distanceSq = (center - start).UnitSq();
    } else if ((center - end).Dot(delta) > 0.0f) {
        distanceSq = (center - end).UnitSq();
    } else {
        qelAssert(den > 0);
        const float across = (center - start).Dot(perpendicular);
        // perpendicular has delta's length, so dividing by den yields the true squared distance:
        // for (0, 0) to (4, 0) and centre (1, 3), 144 / 16 = 9.
        distanceSq = across * across / den;
        // In one-sided use a centre on the negative side gets a negative value, which passes the
        // radius test below for every radius. The end-point cases above stay unsigned.
        if (!twoSided && PointOnSide(center) < 0) distanceSq = -distanceSq;
    }
    return radius * radius >= distanceSq;
}

// Compares x and y alone and rejects when both ends lie on or beyond the same side. A diagonal
// that passes outside a corner can still return true.
bool qelLine::MayTouchBox(const qelBBox& box) const {
    if (start.x <= box.min.x && end.x <= box.min.x) return false;
    if (start.x >= box.max.x && end.x >= box.max.x) return false;
    if (start.y <= box.min.y && end.y <= box.min.y) return false;
    if (start.y >= box.max.y && end.y >= box.max.y) return false;
    return true;
}

namespace qelMath {

namespace {

float HorizontalDistanceSq(const qelVec3& a, const qelVec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The segment crossing the horizontal plane at height z, at a fraction below
// the current one and strictly within the radius.
bool CapHit(const qelCylinder& cylinder, const qelVec3& base, const qelVec3& start, const qelVec3& end, float z,
            float& fraction) {
    // Both callers ensure that start.z and end.z differ, so this does not divide by zero.
    const float t = (z - start.z) / (end.z - start.z);
    if (!(t < fraction)) return false;
    const qelVec3 hit = start + (end - start) * t;
    if (!(HorizontalDistanceSq(hit, base) < cylinder.radius * cylinder.radius)) return false;
    fraction = t;
    return true;
}

bool SideHit(const qelCylinder& cylinder, const qelVec3& base, const qelVec3& start, const qelVec3& end,
             float& fraction, qelVec3* pNormal) {
    const qelVec2 H(base.x - start.x, base.y - start.y);
    const qelVec2 M(end.x - start.x, end.y - start.y);
    const float dot = H.Dot(M);
    const float moveLength = std::sqrt(M.UnitSq());
    if (dot < 0.0f || moveLength == 0.0f) return false;

    const float along = dot / moveLength;
    const float offset = H.Cross(M) / moveLength;
    const float g = cylinder.radius * cylinder.radius - offset * offset;
    if (g < 0.0f) return false;

    // Steps back from the closest approach by half the chord: along 10, radius 5, offset 3 and a
    // move of 20 give (10 - 4) / 20 = 0.3. A start already inside the circle gives a negative
    // fraction, accepted down to -1.
    const float t = (along - std::sqrt(g)) / moveLength;
    if (!(t >= -1.0f && t <= 1.0f && t < fraction)) return false;
    const float z = start.z + (end.z - start.z) * t;
    if (!(z >= base.z && z <= base.z + cylinder.height)) return false;

    fraction = t;
    if (pNormal) {
        qelVec3 n(start.x + M.x * t - base.x, start.y + M.y * t - base.y, 0.0f);
        *pNormal = n * InvSqrt(n.UnitSq());
    }
    return true;
}

}  // namespace

bool LineCylinderIntersect(const qelCylinder& cylinder, const qelVec3& base, const qelVec3& start, const qelVec3& end,
                           float& fraction, qelVec3* pNormal) {
    // A cap counts only when the segment passes its height from outside, and a hit there comes
    // before any contact with the side. If the crossing misses the disc, the side is still tried.
    if (start.z <= base.z && base.z < end.z && CapHit(cylinder, base, start, end, base.z, fraction)) {
        if (pNormal) pNormal->Set(0.0f, 0.0f, -1.0f);
        return true;
    }
    const float top = base.z + cylinder.height;
    if (start.z >= top && top > end.z && CapHit(cylinder, base, start, end, top, fraction)) {
        if (pNormal) pNormal->Set(0.0f, 0.0f, 1.0f);
        return true;
    }
    return SideHit(cylinder, base, start, end, fraction, pNormal);
}

}  // namespace qelMath
