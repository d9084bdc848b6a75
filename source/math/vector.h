#pragma once
// Vectors of 32-bit floats. World axes: z is up and y is forward.

#include <cstddef>

#include "core/assert.h"
#include "math/mathlib.h"

class qelQuat;
class qelMatrix;

class qelVec2 {
public:
    float x, y;

    constexpr qelVec2() : x(0.0f), y(0.0f) {}
    constexpr qelVec2(float fx, float fy) : x(fx), y(fy) {}

    float& operator[](int index) {
        qelAssert(index >= 0 && index < 2);
        return index == 0 ? x : y;
    }
    float operator[](int index) const {
        qelAssert(index >= 0 && index < 2);
        return index == 0 ? x : y;
    }

    qelVec2 operator+(const qelVec2& v) const { return qelVec2(x + v.x, y + v.y); }
    qelVec2 operator-(const qelVec2& v) const { return qelVec2(x - v.x, y - v.y); }
    qelVec2 operator-() const { return qelVec2(-x, -y); }
    qelVec2 operator*(float f) const { return qelVec2(x * f, y * f); }
    qelVec2 operator/(float f) const { return qelVec2(x / f, y / f); }
    qelVec2& operator-=(const qelVec2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    bool operator==(const qelVec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const qelVec2& v) const { return !(*this == v); }

    float Dot(const qelVec2& v) const { return x * v.x + y * v.y; }
    // The z component of the 3D cross product of (x, y, 0) and (v.x, v.y, 0).
    float Cross(const qelVec2& v) const { return x * v.y - y * v.x; }
    float UnitSq() const { return x * x + y * y; }

    qelVec2& Lerp(const qelVec2& other, float t) {
        x += (other.x - x) * t;
        y += (other.y - y) * t;
        return *this;
    }
    void Scale(float f, qelVec2& out) const {
        out.x = x * f;
        out.y = y * f;
    }

    // "%f %f" into the buffer (always terminated when size > 0).
    void ToString(char* pBuffer, std::size_t size) const;

    // The angle at the pivot from the direction to a counter-clockwise to the
    // direction to b, in 0..2pi.
    static float AngleBetween(const qelVec2& pivot, const qelVec2& a, const qelVec2& b);
};

class qelVec3 {
public:
    float x, y, z;

    static const qelVec3 vecZero;
    static const qelVec3 vecUp;       // (0, 0, 1)
    static const qelVec3 vecForward;  // (0, 1, 0)

    constexpr qelVec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr qelVec3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
    constexpr qelVec3(const qelVec2& v, float fz) : x(v.x), y(v.y), z(fz) {}

    void Clear() { x = y = z = 0.0f; }
    void Set(float fx, float fy, float fz) {
        x = fx;
        y = fy;
        z = fz;
    }

    float& operator[](int index) {
        qelAssert(index >= 0 && index < 3);
        return this->*Component(index);
    }
    float operator[](int index) const {
        qelAssert(index >= 0 && index < 3);
        return this->*Component(index);
    }

    qelVec3 operator+(const qelVec3& v) const { return qelVec3(x + v.x, y + v.y, z + v.z); }
    qelVec3 operator-(const qelVec3& v) const { return qelVec3(x - v.x, y - v.y, z - v.z); }
    qelVec3 operator-() const { return qelVec3(-x, -y, -z); }
    qelVec3 operator*(const qelVec3& v) const { return qelVec3(x * v.x, y * v.y, z * v.z); }
    qelVec3 operator/(const qelVec3& v) const { return qelVec3(x / v.x, y / v.y, z / v.z); }
    qelVec3 operator*(float f) const { return qelVec3(x * f, y * f, z * f); }
    qelVec3 operator/(float f) const { return qelVec3(x / f, y / f, z / f); }

    qelVec3& operator+=(const qelVec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    qelVec3& operator-=(const qelVec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    qelVec3& operator*=(const qelVec3& v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        return *this;
    }
    qelVec3& operator/=(const qelVec3& v) {
        x /= v.x;
        y /= v.y;
        z /= v.z;
        return *this;
    }
    qelVec3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    qelVec3& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    bool operator==(const qelVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const qelVec3& v) const { return !(*this == v); }

    float Dot(const qelVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    qelVec3 Cross(const qelVec3& v) const {
        return qelVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }

    float UnitSq() const { return x * x + y * y + z * z; }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    float Unit() const { return qelMath::Sqrt(UnitSq()); }
    float DistanceSq(const qelVec3& v) const { return (*this - v).UnitSq(); }
    float Distance(const qelVec3& v) const { return (*this - v).Unit(); }

    // Unit length through the fast inverse square root; a zero vector stays zero.
    qelVec3& Normalize() {
        *this *= qelMath::InvSqrt(UnitSq());
        return *this;
    }
    // Unit length through the exact square root; false (vector unchanged) for a zero length.
    bool NormalizeExact();

    qelVec3& Lerp(const qelVec3& other, float t) {
        x += (other.x - x) * t;
        y += (other.y - y) * t;
        z += (other.z - z) * t;
        return *this;
    }
    static qelVec3 Lerp(const qelVec3& a, const qelVec3& b, float t) { return qelVec3(a).Lerp(b, t); }

    qelVec3& Project(const qelVec3& normal, float scale) {
        *this -= normal * Dot(normal) * scale;
        return *this;
    }
    qelVec3& Reflect(const qelVec3& normal, float scale) {
        *this -= normal * Dot(normal) * (scale + 1.0f);
        return *this;
    }

    // Moves toward a random unit direction (three engine random draws).
    qelVec3& Randomize(float amount);

    // The quadratic Bezier curve through one control point.
    qelVec3& CubicCurve(const qelVec3& end, float t, const qelVec3& control);
    // The cubic Bezier curve through two control points.
    qelVec3& QuadraticCurve(const qelVec3& end, float t, const qelVec3& control1, const qelVec3& control2);

    float ToYaw() const;
    float ToPitch() const;

    // Scales the vector down to max when it is longer; true when it did.
    bool ClampLength(float max);

    // The rotation that turns vecForward toward this direction.
    qelQuat ToQuat() const;
    qelQuat ToQuaternion() const;
    // The rotation that turns vecUp onto this direction.
    qelQuat ToQuatFromUp() const;
    qelMatrix ToMatrixFromUp() const;

    // The vector rotated by a unit quaternion.
    qelVec3 operator*(const qelQuat& q) const;
    qelVec3& operator*=(const qelQuat& q);

    // "%f %f %f" into the buffer (always terminated when size > 0).
    void ToString(char* pBuffer, std::size_t size) const;

private:
    static float qelVec3::*Component(int index) {
        static constexpr float qelVec3::*components[3] = {&qelVec3::x, &qelVec3::y, &qelVec3::z};
        return components[index];
    }
};

inline constexpr qelVec3 qelVec3::vecZero{0.0f, 0.0f, 0.0f};
inline constexpr qelVec3 qelVec3::vecUp{0.0f, 0.0f, 1.0f};
inline constexpr qelVec3 qelVec3::vecForward{0.0f, 1.0f, 0.0f};

inline qelVec3 operator*(float f, const qelVec3& v) { return v * f; }

class qelVec4 {
public:
    float x, y, z, w;

    constexpr qelVec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr qelVec4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    static constexpr qelVec4 FromVec3(const qelVec3& v, float fw) { return qelVec4(v.x, v.y, v.z, fw); }

    float& operator[](int index) {
        qelAssert(index >= 0 && index < 4);
        return this->*Component(index);
    }
    float operator[](int index) const {
        qelAssert(index >= 0 && index < 4);
        return this->*Component(index);
    }

    qelVec3 ToVec3() const { return qelVec3(x, y, z); }
    bool operator==(const qelVec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const qelVec4& v) const { return !(*this == v); }

private:
    static float qelVec4::*Component(int index) {
        static constexpr float qelVec4::*components[4] = {&qelVec4::x, &qelVec4::y, &qelVec4::z, &qelVec4::w};
        return components[index];
    }
};

namespace qelMath {

// 0 when |x| is the largest component, else 1 when |y| >= |z|, else 2.
int32 DominantAxis(const qelVec3& v);

// The forward and side vectors of yaw, pitch and roll; either output may be null.
void AnglesToVectors(qelVec3* pForward, qelVec3* pSide, float yaw, float pitch, float roll);

}  // namespace qelMath
