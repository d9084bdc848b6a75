/*
 * Implements the vector operations that need trigonometry, random draws or quaternions: angles,
 * curves, length limits and conversions from a direction to a rotation. The conversions take the
 * axis from a cross product and the angle from a dot product, with a separate path for opposite
 * directions, where the cross product gives no axis. Their negative angles match the
 * vector-by-quaternion product, which turns against the right-hand rule.
 */
#include "math/vector.h"

#include <cmath>
#include <cstdio>

#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/random.h"

// ---------------------------------------------------------------------------
// qelVec2

void qelVec2::ToString(char* pBuffer, std::size_t size) const {
    if (size > 0) std::snprintf(pBuffer, size, "%f %f", x, y);
}

float qelVec2::AngleBetween(const qelVec2& pivot, const qelVec2& a, const qelVec2& b) {
    qelVec2 toA = a - pivot;
    toA = toA * qelMath::InvSqrt(toA.UnitSq());
    qelVec2 toB = b - pivot;
    toB = toB * qelMath::InvSqrt(toB.UnitSq());

    const float d = toA.Dot(toB);
    // When all three points share an x or a y and both directions agree, the angle is exactly 0,
    // without depending on the precision of FastACos.
    if (d >= 0.99f) {
        const bool sameX = pivot.x == a.x && pivot.x == b.x;
        const bool sameY = pivot.y == a.y && pivot.y == b.y;
        if (sameX || sameY) return 0.0f;
    }
    const float angle = qelMath::FastACos(d);
    // A negative cross product puts b clockwise of a, so the long way round is returned: from (0,
    // 1) to (1, 0) gives 3/2 pi.
    return toA.Cross(toB) < 0.0f ? qelMath::TWO_PI - angle : angle;
}

// ---------------------------------------------------------------------------
// qelVec3

bool qelVec3::NormalizeExact() {
    const float length = std::sqrt(UnitSq());
    if (length == 0.0f) return false;
    *this /= length;
    return true;
}

qelVec3& qelVec3::Randomize(float amount) {
    qelVec3 r;
    // The draw order z, y, x decides which component gets which number, so changing it changes
    // replays from a saved seed.
    r.z = qelMath::RandCFloat();
    r.y = qelMath::RandCFloat();
    r.x = qelMath::RandCFloat();
    r.Normalize();
    return Lerp(r, amount);
}

qelVec3& qelVec3::CubicCurve(const qelVec3& end, float t, const qelVec3& control) {
    // This vector is the start point and is overwritten by the result, so each new t needs the
    // original start again. At t = 0.5 the weights are 0.25, 0.5 and 0.25.
    const float s = 1.0f - t;
    *this = *this * std::pow(s, 2.0f) + control * (2.0f * s * t) + end * std::pow(t, 2.0f);
    return *this;
}

qelVec3& qelVec3::QuadraticCurve(const qelVec3& end, float t, const qelVec3& control1, const qelVec3& control2) {
    const float s = 1.0f - t;
    *this = *this * std::pow(s, 3.0f) + control1 * (3.0f * std::pow(s, 2.0f) * t) +
            control2 * (3.0f * s * std::pow(t, 2.0f)) + end * std::pow(t, 3.0f);
    return *this;
}

float qelVec3::ToYaw() const {
    // Yaw is 0 along +y and grows toward +x; a vertical vector has no heading and gets 0.
    if (x == 0.0f && y == 0.0f) return 0.0f;
    return std::atan2(x, y);
}

float qelVec3::ToPitch() const {
    const float horizontal = qelMath::Sqrt(x * x + y * y);
    // A zero vector also lands here and gives -HALF_PI.
    if (horizontal == 0.0f) return z > 0.0f ? qelMath::HALF_PI : -qelMath::HALF_PI;
    return std::atan2(z, horizontal);
}

bool qelVec3::ClampLength(float max) {
    const float lengthSq = UnitSq();
    if (!(lengthSq > max * max)) return false;
    const float length = std::sqrt(lengthSq);
    if (length == 0.0f) return false;
    *this *= max / length;
    return true;
}

namespace {

// The rotation quaternion of half-angle h about a unit axis.
qelQuat HalfAngleQuat(const qelVec3& axis, float h) {
    const float s = std::sin(h);
    return qelQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(h));
}

// A direction exactly opposite to the reference leaves the cross product
// zero; the rotation is then a half turn about an axis perpendicular to the
// reference (not a degenerate quaternion).
bool IsOpposite(const qelVec3& cross, float dot) { return cross.UnitSq() == 0.0f && dot < 0.0f; }

}  // namespace

qelQuat qelVec3::ToQuat() const {
    qelVec3 n = *this;
    if (!n.NormalizeExact()) return qelQuat();
    const float dot = vecForward.Dot(n);
    qelVec3 axis = vecForward.Cross(n);
    if (IsOpposite(axis, dot)) return HalfAngleQuat(vecUp, -qelMath::HALF_PI);
    axis.NormalizeExact();
    // For the direction (1, 0, 0) the axis is (0, 0, -1) and the half angle -pi/4, giving about
    // (0, 0, 0.707, 0.707), which turns (0, 1, 0) to (1, 0, 0).
    return HalfAngleQuat(axis, -qelMath::FastACos(dot) / 2.0f);
}

qelQuat qelVec3::ToQuaternion() const { return ToQuat(); }

qelQuat qelVec3::ToQuatFromUp() const {
    // The dot product is used as a cosine, so this vector must already have unit length; ToQuat
    // normalises a copy instead.
    const float dot = vecUp.Dot(*this);
    qelVec3 axis = vecUp.Cross(*this);
    if (IsOpposite(axis, dot)) return HalfAngleQuat(vecForward, -qelMath::HALF_PI);
    axis.NormalizeExact();
    qelQuat q = HalfAngleQuat(axis, -qelMath::FastACos(dot) / 2.0f);
    return q.Normalize();
}

qelMatrix qelVec3::ToMatrixFromUp() const {
    const float dot = Dot(vecUp);
    // The operands are swapped compared with ToQuatFromUp, so the axis is opposite. Operand order
    // and angle sign belong together: changing one alone reverses the turn.
    qelVec3 axis = Cross(vecUp);
    if (IsOpposite(axis, dot)) return qelMatrix(-qelMath::PI, vecForward);
    // The axis rotation needs a unit axis; this one has the length of the
    // sine of the angle between the two directions (none when parallel).
    if (!axis.NormalizeExact()) return qelMatrix();
    return qelMatrix(-qelMath::FastACos(dot), axis);
}

qelVec3 qelVec3::operator*(const qelQuat& q) const {
    // A quaternion that is not of unit length also scales the vector, by its UnitSq(). For
    // products, v * (a * b) equals (v * b) * a up to rounding.
    const float ww = q.w * q.w, xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    return qelVec3((ww + xx - yy - zz) * x + (2.0f * q.y * q.x + 2.0f * q.w * q.z) * y + (2.0f * q.z * q.x - 2.0f * q.w * q.y) * z,
                   (2.0f * q.y * q.x - 2.0f * q.w * q.z) * x + (ww - xx + yy - zz) * y + (2.0f * q.w * q.x + 2.0f * q.z * q.y) * z,
                   (2.0f * q.w * q.y + 2.0f * q.z * q.x) * x + (2.0f * q.z * q.y - 2.0f * q.w * q.x) * y + (ww - xx - yy + zz) * z);
}

qelVec3& qelVec3::operator*=(const qelQuat& q) {
    *this = *this * q;
    return *this;
}

void qelVec3::ToString(char* pBuffer, std::size_t size) const {
    if (size > 0) std::snprintf(pBuffer, size, "%f %f %f", x, y, z);
}

// ---------------------------------------------------------------------------
// qelMath helpers on vectors

namespace qelMath {

int32 DominantAxis(const qelVec3& v) {
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az) return 0;
    return ay >= az ? 1 : 2;
}

void AnglesToVectors(qelVec3* pForward, qelVec3* pSide, float yaw, float pitch, float roll) {
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    // All angles at 0 give forward (0, 1, 0) and side (1, 0, 0). Positive pitch points forward
    // down, whereas ToPitch is positive upward, so its result must be negated here.
    if (pForward) pForward->Set(cp * sy, cp * cy, -sp);
    if (pSide) pSide->Set(sr * sp * sy + cr * cy, sr * sp * cy - cr * sy, sr * cp);
}

}  // namespace qelMath
