#pragma once
// 4x4 matrices of floats, row-major (element 4 * row + column). Points are row
// vectors multiplied from the left (p' = p * M): rows 0..2 are the images of
// the x, y and z axes, row 3 (m[12], m[13], m[14]) the translation. A product
// A * B applies A first, then B.

#include "math/quaternion.h"

class qelMatrix {
public:
    float m[16];

    // Identity.
    qelMatrix();
    // The rotation of a unit quaternion.
    explicit qelMatrix(const qelQuat& q);
    // Rotation about axis 0 (x), 1 (y) or 2 (z); any other index gives the identity.
    qelMatrix(float angle, int axis);
    // Rotation about a unit axis.
    qelMatrix(float angle, const qelVec3& axis);
    // Orientation looking along a direction: row 1 is the direction.
    explicit qelMatrix(const qelVec3& direction);
    // Rotation about x, y and z by three angles (inverted by ToAngles).
    qelMatrix(float angleX, float angleY, float angleZ);
    // The product a * b.
    qelMatrix(const qelMatrix& a, const qelMatrix& b);

    qelMatrix(const qelMatrix&) = default;
    qelMatrix& operator=(const qelMatrix&) = default;

    void Identity();

    float* operator[](int row) { return &m[row * 4]; }
    const float* operator[](int row) const { return &m[row * 4]; }

    qelVec3 GetRow(int row) const { return qelVec3(m[row * 4], m[row * 4 + 1], m[row * 4 + 2]); }
    void SetRow(int row, const qelVec3& v) {
        m[row * 4] = v.x;
        m[row * 4 + 1] = v.y;
        m[row * 4 + 2] = v.z;
    }
    qelVec3 GetTranslation() const { return GetRow(3); }
    void SetTranslation(const qelVec3& v) { SetRow(3, v); }

    qelMatrix operator*(const qelMatrix& other) const { return qelMatrix(*this, other); }
    qelMatrix& operator*=(const qelMatrix& other) {
        *this = qelMatrix(*this, other);
        return *this;
    }
    bool operator==(const qelMatrix& other) const;
    // Whether all sixteen entries are finite.
    bool IsFinite() const;

    // The product of two affine matrices: the 3x3 blocks multiplied, the
    // translation carried through, column 3 = (0, 0, 0, 1).
    qelMatrix MultiplyAffine(const qelMatrix& other) const;

    // Post-multiply in place by a rotation about one axis.
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);

    // The affine inverse; a singular 3x3 block gives an unchanged copy.
    qelMatrix Inverse() const;
    // The inverse of all sixteen elements, for matrices that are not affine
    // (projections); a singular matrix gives an unchanged copy.
    qelMatrix GeneralInverse() const;

    // Lengths of rows 0, 1 and 2.
    qelVec3 GetScale() const;
    // The rotation of the 3x3 block as a unit quaternion.
    qelQuat ToQuat() const;
    // The angles about z, x and y of a three-angle rotation; any output may be null.
    void ToAngles(float* pAngleZ, float* pAngleX, float* pAngleY) const;

    void SetPerspective(float aspect, float fovY, float zNear, float zFar);
    void SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    qelVec3 TransformPoint(const qelVec3& p) const {
        return qelVec3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                       p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }
    // The 3x3 block only: directions and normals of a rigid transform.
    qelVec3 TransformVector(const qelVec3& v) const {
        return qelVec3(v.x * m[0] + v.y * m[4] + v.z * m[8],
                       v.x * m[1] + v.y * m[5] + v.z * m[9],
                       v.x * m[2] + v.y * m[6] + v.z * m[10]);
    }
};

// The point p transformed by M as a row vector (translation included).
inline qelVec3 operator*(const qelVec3& p, const qelMatrix& M) { return M.TransformPoint(p); }
