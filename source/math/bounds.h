#pragma once
// Axis-aligned bounding boxes {min, max}.

#include "math/matrix.h"
#include "math/plane.h"

class qelBBox {
public:
    qelVec3 min;
    qelVec3 max;

    // The empty box, ready to be grown by points.
    constexpr qelBBox()
        : min(qelMath::INFINITE_BOUND, qelMath::INFINITE_BOUND, qelMath::INFINITE_BOUND),
          max(-qelMath::INFINITE_BOUND, -qelMath::INFINITE_BOUND, -qelMath::INFINITE_BOUND) {}
    constexpr qelBBox(const qelVec3& vMin, const qelVec3& vMax) : min(vMin), max(vMax) {}

    void Clear() { *this = qelBBox(); }
    void AddPoint(const qelVec3& p);
    void AddBox(const qelBBox& other) {
        AddPoint(other.min);
        AddPoint(other.max);
    }

    qelVec3 Center() const { return (min + max) * 0.5f; }
    qelVec3 Extents() const { return (max - min) * 0.5f; }
    // Inclusive on every face.
    bool ContainsPoint(const qelVec3& p) const;
    // Whether the box encloses a volume: min below max on every axis (false
    // for an empty box and for any NaN).
    bool IsInclosed() const { return min.x < max.x && min.y < max.y && min.z < max.z; }

    // The radius of the sphere about the origin that holds the box.
    float Radius() const;

    qelBBox operator+(const qelVec3& v) const { return qelBBox(min + v, max + v); }
    qelBBox operator-(const qelVec3& v) const { return qelBBox(min - v, max - v); }
    qelBBox& operator+=(const qelVec3& v) {
        min += v;
        max += v;
        return *this;
    }
    qelBBox& operator-=(const qelVec3& v) {
        min -= v;
        max -= v;
        return *this;
    }

    // Grown (+) or shrunk (-) by f on every side.
    qelBBox operator+(float f) const;
    qelBBox operator-(float f) const;
    qelBBox& operator+=(float f) { return *this = *this + f; }
    qelBBox& operator-=(float f) { return *this = *this - f; }

    // Swept by a motion vector, with one unit of padding on the moving sides.
    void ExtendByMotion(const qelVec3& motion);

    // The box enclosing this box transformed by M (translation included).
    qelBBox operator*(const qelMatrix& M) const;
    qelBBox& operator*=(const qelMatrix& M) { return *this = *this * M; }
    // The same through the transformed centre and the half extents under the
    // absolute 3x3 block (the translation moves the centre only).
    qelBBox TransformExtents(const qelMatrix& M) const;
    void TransformExtentsInPlace(const qelMatrix& M) { *this = TransformExtents(M); }

    // Entry fraction of the segment: 0 when the start is inside; faces tried
    // on x, then y, then z. The fraction is set to 1 first and holds the last
    // value computed.
    bool LineIntersect(const qelVec3& start, const qelVec3& end, float& fraction) const;
    // Where the segment enters the box, as a fraction in [0, 1]: 0 when the
    // start lies inside (bounds included). False when it never enters, and
    // for a box or segment that is not finite.
    bool SegmentEntry(const qelVec3& start, const qelVec3& end, float& fraction) const;
    // Whether the two boxes share a point (touching counts); false for NaN.
    bool Overlaps(const qelBBox& other) const {
        return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y && other.min.y <= max.y &&
               min.z <= other.max.z && other.min.z <= max.z;
    }

    // The eight corners, in the order of a frustum built from the box.
    void GetCorners(qelVec3 corners[8]) const;
    // Outward planes in the order +z, -z, +y, -y, +x, -x.
    void GetPlanes(qelPlane planes[6]) const;

    // The smallest non-negative distance of p in front of one of the six
    // planes; 0 when p is behind them all.
    float NearestPlaneDistance(const qelVec3& p) const;
    // Signed distance of the box from the plane through the origin with the
    // given normal; 0 when the box straddles it.
    float PlaneDistance(const qelVec3& normal) const;
    // True when every corner lies behind the plane.
    bool IsBehindPlane(const qelPlane& plane) const;
    // Separating-axis test of a segment against the box.
    bool SegmentOverlap(const qelVec3& start, const qelVec3& end) const;
};
