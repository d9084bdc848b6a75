/*
 * Builds, combines, inverts and takes apart the transforms that act on row vectors. The rotation
 * constructors, MultiplyAffine and the RotateX, RotateY and RotateZ methods share one sign
 * convention, in which a positive angle turns x toward y, y toward z and z toward x; the
 * quaternion constructor and ToQuat form a pair with the opposite sign. Angles are in radians
 * except the field of view of SetPerspective, which is in degrees. Affine matrices can go through
 * MultiplyAffine and Inverse, which take column 3 as (0, 0, 0, 1), while a perspective matrix
 * needs the full product and GeneralInverse.
 */
#include "math/matrix.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

qelMatrix::qelMatrix() { Identity(); }

void qelMatrix::Identity() {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The quaternion must have unit length, since each 3x3 element is quadratic in it: length 2 would
// scale the result by 4. The off-diagonal signs must stay matched to ToQuat. With z = sin(a / 2)
// and w = cos(a / 2), m[1] comes out as -sin(a), so the result equals qelMatrix(-a, 2), not
// qelMatrix(a, 2).
qelMatrix::qelMatrix(const qelQuat& q) {
    const float ww = q.w * q.w, xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    m[0] = ww + xx - yy - zz;
    m[1] = 2.0f * q.x * q.y - 2.0f * q.w * q.z;
    m[2] = 2.0f * q.w * q.y + 2.0f * q.x * q.z;
    m[3] = 0.0f;
    m[4] = 2.0f * q.w * q.z + 2.0f * q.x * q.y;
    m[5] = ww - xx + yy - zz;
    m[6] = 2.0f * q.y * q.z - 2.0f * q.w * q.x;
    m[7] = 0.0f;
    m[8] = 2.0f * q.x * q.z - 2.0f * q.w * q.y;
    m[9] = 2.0f * q.w * q.x + 2.0f * q.y * q.z;
    m[10] = ww - xx - yy + zz;
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// A quarter turn about axis 2 makes row 0 (0, 1, 0), so the x axis lands on y.
qelMatrix::qelMatrix(float angle, int axis) {
    Identity();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    switch (axis) {
        case 0:
            m[5] = m[10] = c;
            m[6] = s;
            m[9] = -s;
            break;
        case 1:
            m[0] = m[10] = c;
            m[8] = s;
            m[2] = -s;
            break;
        case 2:
            m[0] = m[5] = c;
            m[1] = s;
            m[4] = -s;
            break;
        default:
            break;
    }
}

// Rodrigues' formula, transposed for row vectors. The axis is not normalised here, and the
// diagonal holds only for unit length; the axis (0, 0, 1) reproduces the result of axis index 2.
qelMatrix::qelMatrix(float angle, const qelVec3& axis) {
    Identity();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float x = axis.x, y = axis.y, z = axis.z;
    m[0] = (1.0f - x * x) * c + x * x;
    m[5] = (1.0f - y * y) * c + y * y;
    m[10] = (1.0f - z * z) * c + z * z;
    m[1] = x * y * (1.0f - c) + z * s;
    m[4] = x * y * (1.0f - c) - z * s;
    m[2] = x * z * (1.0f - c) - y * s;
    m[8] = x * z * (1.0f - c) + y * s;
    m[6] = y * z * (1.0f - c) + x * s;
    m[9] = y * z * (1.0f - c) - x * s;
}

qelMatrix::qelMatrix(const qelVec3& direction) {
    Identity();
    // The direction must not be parallel to vecUp, or this cross product vanishes and leaves
    // neither a side nor an up axis. The lengths of the inputs don't matter, as each row is
    // normalised before it is stored.
    qelVec3 side = direction.Cross(qelVec3::vecUp);
    side.NormalizeExact();
    qelVec3 forward = direction;
    forward.NormalizeExact();
    qelVec3 up = side.Cross(direction);
    up.NormalizeExact();
    SetRow(0, side);
    SetRow(1, forward);
    SetRow(2, up);
}

// The expanded product of the single-axis rotations: x is applied first, then y, then z, the same
// as qelMatrix(angleX, 0) * qelMatrix(angleY, 1) * qelMatrix(angleZ, 2). ToAngles relies on this
// order and on the elements it leaves simple: m[0], m[1], m[2], m[6] and m[10].
qelMatrix::qelMatrix(float angleX, float angleY, float angleZ) {
    Identity();
    const float sx = std::sin(angleX), cx = std::cos(angleX);
    const float sy = std::sin(angleY), cy = std::cos(angleY);
    const float sz = std::sin(angleZ), cz = std::cos(angleZ);
    m[0] = cz * cy;
    m[1] = sz * cy;
    m[2] = -sy;
    m[4] = sy * sx * cz - sz * cx;
    m[5] = sy * sx * sz + cz * cx;
    m[6] = cy * sx;
    m[8] = sy * cx * cz + sz * sx;
    m[9] = sy * cx * sz - cz * sx;
    m[10] = cy * cx;
}

// Every element is a[i][0]*b[0][j] + a[i][1]*b[1][j] + a[i][2]*b[2][j] +
// a[i][3]*b[3][j], summed left to right; the vector form computes a whole
// row with the same operations in the same order, so both give the same bits.
qelMatrix::qelMatrix(const qelMatrix& a, const qelMatrix& b) {
#if defined(__SSE2__)
    // Unaligned loads and stores, because a plain float array promises no 16-byte alignment.
    const __m128 b0 = _mm_loadu_ps(&b.m[0]);
    const __m128 b1 = _mm_loadu_ps(&b.m[4]);
    const __m128 b2 = _mm_loadu_ps(&b.m[8]);
    const __m128 b3 = _mm_loadu_ps(&b.m[12]);
    float result[16];
    for (int i = 0; i < 4; i++) {
        const float* row = &a.m[i * 4];
        // Multiply and add stay separate: a fused multiply-add rounds once instead of twice and
        // could change the last bit against the scalar form.
        __m128 sum = _mm_mul_ps(_mm_set1_ps(row[0]), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[1]), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[2]), b2));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[3]), b3));
        _mm_storeu_ps(&result[i * 4], sum);
    }
    std::memcpy(m, result, sizeof(m));
#else
    float result[16];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            result[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] + a.m[i * 4 + 2] * b.m[8 + j] +
                                a.m[i * 4 + 3] * b.m[12 + j];
        }
    }
    std::memcpy(m, result, sizeof(m));
#endif
}

bool qelMatrix::IsFinite() const {
    for (int i = 0; i < 16; i++) {
        if (!std::isfinite(m[i])) return false;
    }
    return true;
}

// Exact comparison without tolerance: 0 equals -0, and a matrix holding a NaN is not equal even to
// itself.
bool qelMatrix::operator==(const qelMatrix& other) const {
    for (int i = 0; i < 16; i++) {
        if (m[i] != other.m[i]) return false;
    }
    return true;
}

qelMatrix qelMatrix::MultiplyAffine(const qelMatrix& other) const {
    const float* b = other.m;
    qelMatrix result;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            result.m[i * 4 + j] = m[i * 4] * b[j] + m[i * 4 + 1] * b[4 + j] + m[i * 4 + 2] * b[8 + j];
        }
    }
    // Row 3 has an implied fourth element of 1, so only it picks up the other matrix's
    // translation; moves by (1, 0, 0) and (0, 2, 0) combine to (1, 2, 0).
    for (int j = 0; j < 3; j++) result.m[12 + j] += b[12 + j];
    result.m[3] = result.m[7] = result.m[11] = 0.0f;
    result.m[15] = 1.0f;
    return result;
}

// Gives *this * qelMatrix(angle, 0) while touching only columns 1 and 2. The loop includes row 3,
// so the translation turns about the origin too. Both old values are saved first because each new
// one needs both.
void qelMatrix::RotateX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (int row = 0; row < 4; row++) {
        float* r = &m[row * 4];
        const float c1 = r[1], c2 = r[2];
        r[1] = c1 * c - c2 * s;
        r[2] = c2 * c + c1 * s;
    }
}

void qelMatrix::RotateY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (int row = 0; row < 4; row++) {
        float* r = &m[row * 4];
        const float c0 = r[0], c2 = r[2];
        r[0] = c2 * s + c0 * c;
        r[2] = c2 * c - c0 * s;
    }
}

void qelMatrix::RotateZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (int row = 0; row < 4; row++) {
        float* r = &m[row * 4];
        const float c0 = r[0], c1 = r[1];
        r[0] = c0 * c - c1 * s;
        r[1] = c1 * c + c0 * s;
    }
}

qelMatrix qelMatrix::Inverse() const {
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];

    const float c00 = e * i - f * h;
    const float c01 = f * g - d * i;
    const float c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    // Only an exact zero counts as singular. The caller gets no signal apart from the unchanged
    // copy, and a tiny determinant still goes through and gives very large elements.
    if (det == 0.0f) return *this;
    const float invDet = 1.0f / det;

    qelMatrix result;
    result.m[0] = c00 * invDet;
    result.m[1] = (c * h - b * i) * invDet;
    result.m[2] = (b * f - c * e) * invDet;
    result.m[4] = c01 * invDet;
    result.m[5] = (a * i - c * g) * invDet;
    result.m[6] = (c * d - a * f) * invDet;
    result.m[8] = c02 * invDet;
    result.m[9] = (b * g - a * h) * invDet;
    result.m[10] = (a * e - b * d) * invDet;

    // From p' = p * R + t follows p = p' * R^-1 - t * R^-1, so the inverted 3x3 block must be
    // complete before this step. A scale of 2 with a translation of 4 in x inverts to a scale of
    // 0.5 and a translation of -2.
    const float tx = m[12], ty = m[13], tz = m[14];
    for (int j = 0; j < 3; j++) {
        result.m[12 + j] = -(tx * result.m[j] + ty * result.m[4 + j] + tz * result.m[8 + j]);
    }
    result.m[3] = result.m[7] = result.m[11] = 0.0f;
    result.m[15] = 1.0f;
    return result;
}

// The adjugate over the determinant, in double precision: a perspective
// projection with a far plane 10^5 times its near one loses the depth of its
// points to float rounding otherwise.
qelMatrix qelMatrix::GeneralInverse() const {
    double a[16];
    for (int i = 0; i < 16; i++) a[i] = m[i];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The cofactors are stored transposed, so the first column of inv pairs with the first row of
    // a in this expansion.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0) return *this;
    qelMatrix result;
    // Narrowing to float waits until after the division, so only the final result is rounded to
    // single precision.
    for (int i = 0; i < 16; i++) result.m[i] = static_cast<float>(inv[i] / det);
    return result;
}

qelVec3 qelMatrix::GetScale() const { return qelVec3(GetRow(0).Unit(), GetRow(1).Unit(), GetRow(2).Unit()); }

qelQuat qelMatrix::ToQuat() const {
    qelQuat q;
    // For a pure rotation this sum is 4 * w * w, which makes s about 1 / (4 * w) and 0.25 / s
    // about w. Scale is not divided out first, so the rows should have unit length.
    const float trace = m[0] + m[5] + m[10] + 1.0f;
    if (trace > 0.0f) {
        const float s = 0.5f / (trace * qelMath::InvSqrt(trace));
        q.x = (m[9] - m[6]) * s;
        q.y = (m[2] - m[8]) * s;
        q.z = (m[4] - m[1]) * s;
        q.w = 0.25f / s;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        // With w near 0, a half turn, dividing by it would fail, so the largest diagonal element
        // picks the component to solve first and S is four times that component. A half turn about
        // z has the diagonal (-1, -1, 1): the sum is 0, the last branch gets S = 4, and z = 1.
        const float S = 2.0f * std::sqrt(1.0f + m[0] - m[5] - m[10]);
        q.x = S / 4.0f;
        q.y = (m[1] + m[4]) / S;
        q.z = (m[2] + m[8]) / S;
        q.w = (m[9] - m[6]) / S;
    } else if (m[5] > m[10]) {
        const float S = 2.0f * std::sqrt(1.0f + m[5] - m[0] - m[10]);
        q.x = (m[1] + m[4]) / S;
        q.y = S / 4.0f;
        q.z = (m[6] + m[9]) / S;
        q.w = (m[2] - m[8]) / S;
    } else {
        const float S = 2.0f * std::sqrt(1.0f + m[10] - m[0] - m[5]);
        q.x = (m[2] + m[8]) / S;
        q.y = (m[6] + m[9]) / S;
        q.z = S / 4.0f;
        q.w = (m[4] - m[1]) / S;
    }
    return q.NormalizeExact();
}

void qelMatrix::ToAngles(float* pAngleZ, float* pAngleX, float* pAngleY) const {
    // While cos(angleY) is positive it cancels out of both atan2 ratios. At a y angle of a quarter
    // turn either way it is zero, and x and z can no longer be told apart.
    if (pAngleZ) *pAngleZ = std::atan2(m[1], m[0]);
    if (pAngleX) *pAngleX = std::atan2(m[6], m[10]);
    if (pAngleY) {
        float s = m[2];
        // Rounding can push the element slightly past 1, where asin would return NaN.
        qelMath::Clamp(s, -1.0f, 1.0f);
        *pAngleY = -std::asin(s);
    }
}

void qelMatrix::SetPerspective(float aspect, float fovY, float zNear, float zFar) {
    // Dividing by 360 rather than 180 halves the angle as well as converting it, so e is half the
    // height of the near plane. At 90 degrees e equals zNear and m[5] is 1.
    const float e = std::tan(fovY * qelMath::PI / 360.0f) * zNear;
    for (float& element : m) element = 0.0f;
    m[0] = zNear / (e * aspect);
    m[5] = zNear / e;
    m[10] = -(zFar + zNear) / (zFar - zNear);
    // Makes the output w equal to -z, so the view looks down -z and the divide by w maps near to
    // -1 and far to 1. With planes at 1 and 3, z = -3 gives 6 - 3 = 3 over w = 3. TransformPoint
    // neither computes w nor divides by it.
    m[11] = -1.0f;
    m[14] = -2.0f * zFar * zNear / (zFar - zNear);
}

// Maps the box linearly to -1..1 on each axis, with w staying 1. For left 0 and right 640, x = 0
// goes to -1 and x = 640 to 1. Opposite bounds must differ, as each difference is a divisor.
void qelMatrix::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
    for (float& element : m) element = 0.0f;
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (zFar - zNear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    m[15] = 1.0f;
}
