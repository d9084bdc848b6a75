/*
 * Grows, transforms and queries axis-aligned boxes. Growing starts from an inverted box, min above
 * max, which contains nothing and which the first point collapses to itself. The segment queries
 * build on one another only in part: SegmentEntry adds finiteness and range checks around
 * LineIntersect, while SegmentOverlap works alone and yields no fraction. The plane queries either
 * walk the corners and planes derived here or project the half extents onto a normal.
 */
#include "math/bounds.h"

#include <cmath>

// Both sides are tested without an else, because on an empty box the first point must set min and
// max alike. A NaN coordinate fails both comparisons and changes nothing.
void qelBBox::AddPoint(const qelVec3& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.x > max.x) max.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.y > max.y) max.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.z > max.z) max.z = p.z;
}

bool qelBBox::ContainsPoint(const qelVec3& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

float qelBBox::Radius() const {
    float sum = 0.0f;
    for (int i = 0; i < 3; i++) {
        // The farthest corner has the larger magnitude on each axis: min (-3, 0, 0) and max (1, 4,
        // 0) give 3, 4, 0 and a radius of 5.
        const float extent = qelMath::Max(std::fabs(min[i]), std::fabs(max[i]));
        sum += extent * extent;
    }
    return qelMath::Sqrt(sum);
}

qelBBox qelBBox::operator+(float f) const {
    const qelVec3 grow(f, f, f);
    return qelBBox(min - grow, max + grow);
}

qelBBox qelBBox::operator-(float f) const {
    const qelVec3 shrink(f, f, f);
    return qelBBox(min + shrink, max - shrink);
}

void qelBBox::ExtendByMotion(const qelVec3& motion) {
    for (int i = 0; i < 3; i++) {
        if (motion[i] < 0.0f) {
            min[i] += motion[i] - 1.0f;
        } else {
            // A motion of exactly 0 also lands here and pads the max side: motion (-4, 0, 2) moves
            // min.x by -5, max.y by 1 and max.z by 3.
            max[i] += motion[i] + 1.0f;
        }
    }
}

// Starts as a point at the translation and adds, per output axis j, the smaller and larger product
// of each input axis. This encloses the transformed corners without computing them; sorting the
// products handles negative entries: -2 times the range 1..3 gives -6..-2.
qelBBox qelBBox::operator*(const qelMatrix& M) const {
    const qelVec3 translation = M.GetTranslation();
    qelBBox result(translation, translation);
    for (int j = 0; j < 3; j++) {
        for (int i = 0; i < 3; i++) {
            const float p = M[i][j] * min[i];
            const float q = M[i][j] * max[i];
            result.min[j] += qelMath::Min(p, q);
            result.max[j] += qelMath::Max(p, q);
        }
    }
    return result;
}

qelBBox qelBBox::TransformExtents(const qelMatrix& M) const {
    const qelVec3 center = M.TransformPoint((min + max) * 0.5f);
    const qelVec3 half = (max - min) * 0.5f;
    qelVec3 extents;
    for (int j = 0; j < 3; j++) {
        extents[j] = std::fabs(M[0][j]) * half.x + std::fabs(M[1][j]) * half.y + std::fabs(M[2][j]) * half.z;
    }
    return qelBBox(center - extents, center + extents);
}

bool qelBBox::LineIntersect(const qelVec3& start, const qelVec3& end, float& fraction) const {
    fraction = 1.0f;
    if (ContainsPoint(start)) {
        fraction = 0.0f;
        return true;
    }
    for (int axis = 0; axis < 3; axis++) {
        if (start[axis] == end[axis]) continue;
        // Moving up an axis, the box can only be entered through its min face; moving down,
        // through its max face.
        if (start[axis] < end[axis]) {
            fraction = (min[axis] - start[axis]) / (end[axis] - start[axis]);
        } else {
            fraction = (start[axis] - max[axis]) / (start[axis] - end[axis]);
        }
        if (!(fraction < 1.0f)) continue;
        const qelVec3 hit = start + (end - start) * fraction;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        if (hit[u] >= min[u] && hit[u] <= max[u] && hit[v] >= min[v] && hit[v] <= max[v]) return true;
    }
    return false;
}

bool qelBBox::SegmentEntry(const qelVec3& start, const qelVec3& end, float& fraction) const {
    if (!(start.IsFinite() && end.IsFinite() && min.IsFinite() && max.IsFinite())) return false;
    if (ContainsPoint(start)) {
        fraction = 0.0f;
        return true;
    }
    float entry = 1.0f;
    // LineIntersect can succeed with a negative fraction when the box lies behind the start: box
    // 0..1 and a segment from 5 to 10 on x give -1. The local variable leaves the caller's
    // fraction untouched on failure.
    if (!LineIntersect(start, end, entry) || !(entry >= 0.0f && entry <= 1.0f)) return false;
    fraction = entry;
    return true;
}

// FACE_TABLE in frustum.cpp picks corners by these indices, so the order cannot change on its own.
void qelBBox::GetCorners(qelVec3 corners[8]) const {
    corners[0].Set(max.x, min.y, min.z);
    corners[1].Set(max.x, min.y, max.z);
    corners[2].Set(min.x, min.y, max.z);
    corners[3].Set(min.x, min.y, min.z);
    corners[4].Set(max.x, max.y, min.z);
    corners[5].Set(max.x, max.y, max.z);
    corners[6].Set(min.x, max.y, max.z);
    corners[7].Set(min.x, max.y, min.z);
}

void qelBBox::GetPlanes(qelPlane planes[6]) const {
    planes[0] = qelPlane(0.0f, 0.0f, 1.0f, max.z);
    planes[1] = qelPlane(0.0f, 0.0f, -1.0f, -min.z);
    planes[2] = qelPlane(0.0f, 1.0f, 0.0f, max.y);
    planes[3] = qelPlane(0.0f, -1.0f, 0.0f, -min.y);
    planes[4] = qelPlane(1.0f, 0.0f, 0.0f, max.x);
    planes[5] = qelPlane(-1.0f, 0.0f, 0.0f, -min.x);
}

float qelBBox::NearestPlaneDistance(const qelVec3& p) const {
    qelPlane planes[6];
    GetPlanes(planes);
    float nearest = qelMath::INFINITE_BOUND;
    bool found = false;
    for (const qelPlane& plane : planes) {
        // The planes are unbounded, so this is not the distance to the box itself: a point 3 past
        // +x and 1 past +y gives 1.
        const float distance = plane.Distance(p);
        if (distance >= 0.0f && distance < nearest) {
            nearest = distance;
            found = true;
        }
    }
    return found ? nearest : 0.0f;
}

float qelBBox::PlaneDistance(const qelVec3& normal) const {
    const qelVec3 half = Extents();
    const float m = normal.Dot(Center());
    const float r = std::fabs(half.x * normal.x) + std::fabs(half.y * normal.y) + std::fabs(half.z * normal.z);
    // The box covers m - r to m + r along the normal, and the end nearer the plane is returned: m
    // = -5 with r = 2 gives -3.
    if (m - r > 0.0f) return m - r;
    if (m + r < 0.0f) return m + r;
    return 0.0f;
}

bool qelBBox::IsBehindPlane(const qelPlane& plane) const {
    qelVec3 corners[8];
    GetCorners(corners);
    for (const qelVec3& corner : corners) {
        // The sign bit decides, so a distance of -0 counts as behind.
        if (!std::signbit(plane.Distance(corner))) return false;
    }
    return true;
}

bool qelBBox::SegmentOverlap(const qelVec3& start, const qelVec3& end) const {
    const qelVec3 e = Extents();
    const qelVec3 h = (end - start) * 0.5f;
    const qelVec3 m = (start + end) * 0.5f - Center();
    const qelVec3 ah(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));

    if (std::fabs(m.x) > e.x + ah.x) return false;
    if (std::fabs(m.y) > e.y + ah.y) return false;
    if (std::fabs(m.z) > e.z + ah.z) return false;
    // The cross-product axes catch a diagonal that passes a corner although its bounds overlap the
    // box. For half extents of 1 at the origin and a segment from (3, 0, 0) to (0, 3, 0), the z
    // axis compares 4.5 with 3 and separates them.
    if (std::fabs(m.y * h.z - m.z * h.y) > e.y * ah.z + e.z * ah.y) return false;
    if (std::fabs(m.z * h.x - m.x * h.z) > e.x * ah.z + e.z * ah.x) return false;
    if (std::fabs(m.x * h.y - m.y * h.x) > e.x * ah.y + e.y * ah.x) return false;
    return true;
}
