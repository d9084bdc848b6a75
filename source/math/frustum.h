#pragma once
// A convex volume of eight corners and six quadrilateral faces: view volumes
// and collision volumes. Face normals point outward.

#include "math/bounds.h"

class qelFrustum {
public:
    static constexpr int NUM_CORNERS = 8;
    static constexpr int NUM_FACES = 6;

    // Corner order of a volume built from a box {(x0, y0, z0), (x1, y1, z1)}:
    // 0 (x1, y0, z0), 1 (x1, y0, z1), 2 (x0, y0, z1), 3 (x0, y0, z0),
    // 4 (x1, y1, z0), 5 (x1, y1, z1), 6 (x0, y1, z1), 7 (x0, y1, z0).
    // Faces: 0 +z, 1 -z, 2 -y, 3 +y, 4 +x, 5 -x.
    qelVec3 corners[NUM_CORNERS];

    // All corners at the origin.
    qelFrustum();
    explicit qelFrustum(const qelBBox& box);

    void SetFromBBox(const qelBBox& box);
    // Fills the face table: four corner indices per face. The table holds
    // indices rather than addresses, so copies of a volume stay valid.
    void SetupFaces();

    const qelVec3& FaceCorner(int face, int index) const { return corners[m_faceCorners[face * 4 + index]]; }

    // The face's plane from its first three corners c0, c1, c2: normal =
    // (c2 - c0) x (c1 - c2), unit unless zero, d = normal . c0.
    qelPlane GetPlane(int face) const;

    // Whether p, projected onto face 0's plane, lies inside face 0.
    bool TestPoint(const qelVec3& p) const;
    // False as soon as the centre lies at least radius in front of a face.
    bool TestSphere(const qelVec3& center, float radius) const;
    // The same against the four side faces 2..5 only.
    bool TestSphereSides(const qelVec3& center, float radius) const;
    // False when the box lies wholly on or in front of one face's plane (a
    // conservative culling test, like TestSphere).
    bool TestBox(const qelBBox& box) const;

    // Whether p lies on or behind every face's plane: inside the volume,
    // its surface included. False for a point or volume that is not finite.
    bool ContainsPoint(const qelVec3& p) const;

    bool PointBehindFace(int face, const qelVec3& p) const;
    // True when exactly one of p and q lies behind the face.
    bool SegmentCrossesFace(int face, const qelVec3& p, const qelVec3& q) const;

    // Moves every face outward by amount, one face after the other.
    void Expand(float amount);

    void Translate(const qelVec3& v);
    qelFrustum operator+(const qelVec3& v) const;
    qelFrustum operator-(const qelVec3& v) const;
    void Transform(const qelMatrix& M);
    qelFrustum TransformCopy(const qelMatrix& M) const;

    // Where the segment, moving against the face's normal, enters the face
    // plane moved out by radius within the face. Only a fraction below the
    // best one so far is taken: it becomes the best and the face's unit
    // normal is written when asked for.
    bool ClipSegment(int face, const qelVec3& start, const qelVec3& end, float& bestFraction, qelVec3* pNormal,
                     float radius) const;
    // The same over faces 0..5; the best fraction then holds the nearest hit.
    bool ClipSegment(const qelVec3& start, const qelVec3& end, float& bestFraction, qelVec3* pNormal,
                     float radius) const;

private:
    // Corner indices of each face's two triangles.
    static constexpr int TRIANGLES[2][3] = {{0, 2, 1}, {1, 2, 3}};

    bool PointInFaceTriangle(int face, int triangle, const qelVec3& p, const qelVec3& normal) const;
    bool TriangleAcceptsHit(int face, int triangle, const qelVec3& p, const qelVec3& normal, float radius) const;

    uint8 m_faceCorners[NUM_FACES * 4];
};
