/*
 * Builds rotation quaternions from an axis or three angles, restores their unit length and blends
 * between two of them. The constructors store half-angle sines and cosines; Slerp weights its ends
 * spherically, or for close rotations blends linearly and lets NormalizeExact restore the length.
 */
#include "math/quaternion.h"

#include <cmath>
#include <cstdio>

qelQuat::qelQuat(float angle, const qelVec3& axis) {
    const float s = std::sin(angle * 0.5f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(angle * 0.5f);
}

qelQuat::qelQuat(float angleX, float angleY, float angleZ) {
    const qelQuat qx(std::sin(angleX * 0.5f), 0.0f, 0.0f, std::cos(angleX * 0.5f));
    const qelQuat qy(0.0f, std::sin(angleY * 0.5f), 0.0f, std::cos(angleY * 0.5f));
    const qelQuat qz(0.0f, 0.0f, std::sin(angleZ * 0.5f), std::cos(angleZ * 0.5f));
    *this = (qz * qy) * qx;
    // Removes the rounding error that the two products leave in the length.
    NormalizeExact();
}

qelQuat& qelQuat::NormalizeExact() {
    const float length = std::sqrt(UnitSq());
    if (length != 0.0f) *this *= 1.0f / length;
    return *this;
}

qelQuat qelQuat::Slerp(const qelQuat& a, const qelQuat& b, float t) {
    // Take the shorter of the two arcs between the rotations.
    float d = a.Dot(b);
    const float dNegated = a.Dot(-b);
    qelQuat target = b;
    if (dNegated > d) {
        target = -b;
        d = dNegated;
    }

    // d is not negative by now, so in this branch 1 - d * d is at least 0.5 and invSin stays
    // finite. For d = 0.5 the angle is 60 degrees, and t = 0.5 weights both ends by about 0.577.
    if (d <= 0.70710677f) {
        const float invSin = qelMath::InvSqrt(1.0f - d * d);
        const float sinAngle = (1.0f - d * d) * invSin;
        const float angle = qelMath::FastATan(sinAngle, d);
        const float k0 = qelMath::FastSin((1.0f - t) * angle) * invSin;
        const float k1 = qelMath::FastSin(t * angle) * invSin;
        // Extrapolating past the end: the weight turns negative and is
        // applied to the negation of b as passed in.
        const qelQuat& second = k1 < 0.0f ? -b : target;
        return a * k0 + second * k1;
    }

    qelQuat result = a + (target - a) * t;
    return result.NormalizeExact();
}

void qelQuat::ToString(char* pBuffer, std::size_t size) const {
    if (size > 0) std::snprintf(pBuffer, size, "%f %f %f %f", x, y, z, w);
}
