/*
 * Tests points, spheres, boxes and moving spheres against a volume stored as eight corners. Planes
 * are not cached: GetPlane derives one from the corners through the index table on each call, so
 * moving the corners is enough to move the volume. The culling tests reject on the first
 * separating face, while ClipSegment goes through the faces and narrows one shared best fraction.
 * The tests rely on outward normals, which come from the corner order in the table.
 */
#include "math/frustum.h"

#include <cmath>

namespace {

// Each row lists a face as a strip, c0 to c3, split into triangles (0, 2, 1) and (1, 2, 3). The
// order sets the normal's direction: for 6, 5, 2, 1 the product (c2 - c0) x (c1 - c2) points to
// +z, and swapping c1 and c2 would flip it inward.
constexpr uint8 FACE_TABLE[qelFrustum::NUM_FACES * 4] = {
    6, 5, 2, 1,  // +z
    3, 0, 7, 4,  // -z
    2, 1, 3, 0,  // -y
    5, 6, 4, 7,  // +y
    1, 5, 0, 4,  // +x
    6, 2, 7, 3,  // -x
};

// The edge test of a point against a triangle's edge A -> B: the point lies
// on the inner side when ((A - p) x (B - p)) . normal >= 0.
bool EdgePasses(const qelVec3& a, const qelVec3& b, const qelVec3& p, const qelVec3& normal) {
    // Zero passes, so a point on the diagonal shared by a face's two triangles is not lost between
    // them.
    return (a - p).Cross(b - p).Dot(normal) >= 0.0f;
}

}  // namespace

qelFrustum::qelFrustum() { SetupFaces(); }

qelFrustum::qelFrustum(const qelBBox& box) { SetFromBBox(box); }

void qelFrustum::SetFromBBox(const qelBBox& box) {
    box.GetCorners(corners);
    SetupFaces();
}

void qelFrustum::SetupFaces() {
    for (int i = 0; i < NUM_FACES * 4; i++) m_faceCorners[i] = FACE_TABLE[i];
}

// The fourth corner has no part in the plane, so a face is taken to be flat. A collapsed face has
// a zero normal and d = 0.
qelPlane qelFrustum::GetPlane(int face) const {
    const qelVec3& c0 = FaceCorner(face, 0);
    const qelVec3& c1 = FaceCorner(face, 1);
    const qelVec3& c2 = FaceCorner(face, 2);
    qelVec3 normal = (c2 - c0).Cross(c1 - c2);
    normal.NormalizeExact();
    return qelPlane(normal, normal.Dot(c0));
}

bool qelFrustum::PointInFaceTriangle(int face, int triangle, const qelVec3& p, const qelVec3& normal) const {
    const int* t = TRIANGLES[triangle];
    for (int edge = 0; edge < 3; edge++) {
        const qelVec3& a = FaceCorner(face, t[edge]);
        const qelVec3& b = FaceCorner(face, t[(edge + 1) % 3]);
        if (!EdgePasses(a, b, p, normal)) return false;
    }
    return true;
}

bool qelFrustum::TestPoint(const qelVec3& p) const {
    const qelPlane plane = GetPlane(0);
    // Removing the distance along the normal puts p on the plane, where the two triangles together
    // cover the face. How far p was from the face plays no part.
    const qelVec3 projected = p - plane.normal * plane.Distance(p);
    return PointInFaceTriangle(0, 0, projected, plane.normal) || PointInFaceTriangle(0, 1, projected, plane.normal);
}

bool qelFrustum::TestSphere(const qelVec3& center, float radius) const {
    for (int face = 0; face < NUM_FACES; face++) {
        // A sphere that just touches the plane from outside is rejected. With radius 0 this also
        // rejects a point on the face, which ContainsPoint accepts.
        if ((center - FaceCorner(face, 0)).Dot(GetPlane(face).normal) >= radius) return false;
    }
    return true;
}

bool qelFrustum::TestSphereSides(const qelVec3& center, float radius) const {
    for (int face = 2; face < NUM_FACES; face++) {
        if ((center - FaceCorner(face, 0)).Dot(GetPlane(face).normal) >= radius) return false;
    }
    return true;
}

bool qelFrustum::TestBox(const qelBBox& box) const {
    // Only signs are compared, so the face normals need no normalising: the
    // box's centre distance m and its reach r along the normal scale alike.
    const qelVec3 center = box.Center();
    const qelVec3 half = box.Extents();
    for (int face = 0; face < NUM_FACES; face++) {
        const qelVec3& c0 = FaceCorner(face, 0);
        const qelVec3& c1 = FaceCorner(face, 1);
        const qelVec3& c2 = FaceCorner(face, 2);
        const qelVec3 n = (c2 - c0).Cross(c1 - c2);
        // Without this skip, m and r would both be 0 and m >= r would reject every box.
        if (n.UnitSq() == 0.0f) continue;  // a collapsed face separates nothing
        const float m = (center - c0).Dot(n);
        const float r = std::fabs(half.x * n.x) + std::fabs(half.y * n.y) + std::fabs(half.z * n.z);
        // With a unit normal, a box centred 3 in front of the face with reach 2 is rejected; at a
        // distance of 1 it straddles the plane and the next face is tried.
        if (m >= r) return false;
    }
    return true;
}

bool qelFrustum::ContainsPoint(const qelVec3& p) const {
    for (int face = 0; face < NUM_FACES; face++) {
        // Written as a negated <= so that a NaN distance fails instead of passing.
        if (!((p - FaceCorner(face, 0)).Dot(GetPlane(face).normal) <= 0.0f)) return false;
    }
    return true;
}

bool qelFrustum::PointBehindFace(int face, const qelVec3& p) const {
    // A point exactly on the plane is not behind it, so a segment from inside that ends on the
    // face counts as crossing in SegmentCrossesFace.
    return (p - FaceCorner(face, 0)).Dot(GetPlane(face).normal) < 0.0f;
}

bool qelFrustum::SegmentCrossesFace(int face, const qelVec3& p, const qelVec3& q) const {
    return PointBehindFace(face, p) != PointBehindFace(face, q);
}

void qelFrustum::Expand(float amount) {
    for (int face = 0; face < NUM_FACES; face++) {
        // The plane is derived again after earlier faces have moved their corners. On a box each
        // corner belongs to three faces and gets three independent offsets, so 0..1 expanded by 1
        // becomes -1..2. On slanted volumes a moved corner can tilt neighbouring faces, so the
        // result depends on the face order.
        const qelVec3 offset = GetPlane(face).normal * amount;
        for (int k = 0; k < 4; k++) corners[m_faceCorners[face * 4 + k]] += offset;
    }
}

void qelFrustum::Translate(const qelVec3& v) {
    for (qelVec3& corner : corners) corner += v;
    SetupFaces();
}

qelFrustum qelFrustum::operator+(const qelVec3& v) const {
    qelFrustum result(*this);
    result.Translate(v);
    return result;
}

qelFrustum qelFrustum::operator-(const qelVec3& v) const {
    qelFrustum result(*this);
    for (qelVec3& corner : result.corners) corner -= v;
    result.SetupFaces();
    return result;
}

// M must not mirror: a reflection reverses the corner order, and GetPlane's normals would then
// point inward.
void qelFrustum::Transform(const qelMatrix& M) {
    for (qelVec3& corner : corners) corner = M.TransformPoint(corner);
    SetupFaces();
}

qelFrustum qelFrustum::TransformCopy(const qelMatrix& M) const {
    qelFrustum result(*this);
    result.Transform(M);
    return result;
}

bool qelFrustum::TriangleAcceptsHit(int face, int triangle, const qelVec3& p, const qelVec3& normal,
                                    float radius) const {
    const int* t = TRIANGLES[triangle];
    for (int edge = 0; edge < 3; edge++) {
        const qelVec3& a = FaceCorner(face, t[edge]);
        const qelVec3& b = FaceCorner(face, t[(edge + 1) % 3]);
        const qelVec3 u = a - p;
        const qelVec3 w = b - p;
        const qelVec3 uw = u.Cross(w);
        if (uw.Dot(normal) >= 0.0f) continue;
        if (radius == 0.0f) return false;

        // Outside this edge: a swept sphere may still touch the face near the
        // edge or near one of its ends.
        const qelVec3 ab = a - b;
        const float abSq = ab.UnitSq();
        if (uw.UnitSq() > abSq * abSq) return false;
        const qelVec3& g = FaceCorner(face, t[(edge + 2) % 3]);
        // Position of the hit along the edge, scaled by its length: below 0 it lies past a, above
        // abSq past b. With a at 0, b at 4 and p at 5 this is 20 against an abSq of 16, so past b.
        const float along = ab.Dot(u);
        const float radiusSq = radius * radius;
        if (along < 0.0f) {
            if ((a - g).Dot(u) < 0.0f && u.UnitSq() > radiusSq) return false;
        } else if (along > abSq) {
            if ((b - g).Dot(w) < 0.0f && w.UnitSq() > radiusSq) return false;
        }
    }
    return true;
}

bool qelFrustum::ClipSegment(int face, const qelVec3& start, const qelVec3& end, float& bestFraction,
                             qelVec3* pNormal, float radius) const {
    const qelPlane plane = GetPlane(face);
    const qelVec3& n = plane.normal;
    // Motion along or out of the face cannot enter it. Segments of no length and collapsed faces
    // give 0 and leave here too.
    if (n.Dot(end - start) >= 0.0f) return false;

    const float offset = plane.d + radius;
    const float a = n.Dot(start) - offset;
    const float b = n.Dot(end) - offset;
    // The start must be on or in front of the moved-out plane and the end on or behind it; b < a
    // keeps the division below from being by zero. For d = 10, radius 1 and a move from 15 to 5, a
    // = 4, b = -6 and t = 0.4.
    if (!(a >= 0.0f && b <= 0.0f && b < a)) return false;
    const float t = a / (a - b);
    if (!(t >= 0.0f && t <= 1.0f)) return false;

    // This is the sphere's centre at contact, still radius in front of the face. That offset runs
    // along the normal, so it does not change the sign of the edge tests.
    const qelVec3 hit = start + (end - start) * t;
    const bool accepted = TriangleAcceptsHit(face, 0, hit, n, radius) || TriangleAcceptsHit(face, 1, hit, n, radius);
    if (!accepted || !(t < bestFraction)) return false;

    bestFraction = t;
    if (pNormal) *pNormal = n;
    return true;
}

// bestFraction must be set before the call, usually to 1, and carries over from face to face.
// Later faces must beat it strictly, so on a tie the lower-numbered face keeps its normal.
bool qelFrustum::ClipSegment(const qelVec3& start, const qelVec3& end, float& bestFraction, qelVec3* pNormal,
                             float radius) const {
    bool hit = false;
    for (int face = 0; face < NUM_FACES; face++) {
        if (ClipSegment(face, start, end, bestFraction, pNormal, radius)) hit = true;
    }
    return hit;
}
