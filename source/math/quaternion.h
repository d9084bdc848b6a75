#pragma once
// Rotation quaternions (x, y, z, w). The product a * b rotates a vector by b
// first, then by a (it is the Hamilton product b·a).

#include <cstddef>

#include "math/vector.h"

class qelQuat {
public:
    float x, y, z, w;

    constexpr qelQuat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr qelQuat(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    // Rotation by angle about the axis, which is used as given (not normalised).
    qelQuat(float angle, const qelVec3& axis);
    // Turns a vector about x by the first angle, then about y, then about z.
    qelQuat(float angleX, float angleY, float angleZ);

    static qelQuat FromAngleAxis(float angle, float axisX, float axisY, float axisZ) {
        return qelQuat(angle, qelVec3(axisX, axisY, axisZ));
    }

    qelQuat operator+(const qelQuat& q) const { return qelQuat(x + q.x, y + q.y, z + q.z, w + q.w); }
    qelQuat operator-(const qelQuat& q) const { return qelQuat(x - q.x, y - q.y, z - q.z, w - q.w); }
    qelQuat operator-() const { return qelQuat(-x, -y, -z, -w); }
    qelQuat operator*(float f) const { return qelQuat(x * f, y * f, z * f, w * f); }
    qelQuat& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    qelQuat operator*(const qelQuat& q) const {
        return qelQuat(x * q.w - y * q.z + z * q.y + q.x * w,
                       q.z * x + y * q.w - q.x * z + w * q.y,
                       q.x * y - q.y * x + z * q.w + w * q.z,
                       w * q.w - (q.y * y + q.x * x + z * q.z));
    }
    qelQuat& operator*=(const qelQuat& q) {
        *this = *this * q;
        return *this;
    }
    bool operator==(const qelQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const qelQuat& q) const { return !(*this == q); }

    float Dot(const qelQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    float UnitSq() const { return Dot(*this); }

    // All four components times the fast inverse square root of their squared sum.
    qelQuat& Normalize() {
        *this *= qelMath::InvSqrt(UnitSq());
        return *this;
    }
    // Unit length through the exact square root; unchanged for a zero length.
    qelQuat& NormalizeExact();

    // Interpolation along the shorter arc; spherical from 45 degrees apart,
    // normalised linear below that.
    static qelQuat Slerp(const qelQuat& a, const qelQuat& b, float t);

    // "%f %f %f %f" into the buffer (always terminated when size > 0).
    void ToString(char* pBuffer, std::size_t size) const;
};
