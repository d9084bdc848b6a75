#include "math/angle.h"

#include <cmath>

namespace {

// Beyond this magnitude the whole turns are removed by a remainder instead of
// one at a time: the loop would take too long, and for huge values adding a
// turn no longer changes the float at all.
constexpr float LARGE_ANGLE = 1024.0f * qelMath::PI;

}  // namespace

float qelAngle::Wrap(float radians) {
    if (!(std::fabs(radians) <= LARGE_ANGLE)) {
        // An infinite value has no direction: the remainder gives NaN.
        radians = static_cast<float>(std::remainder(static_cast<double>(radians), static_cast<double>(qelMath::TWO_PI)));
    }
    while (radians < -qelMath::PI) radians += qelMath::TWO_PI;
    while (radians > qelMath::PI) radians -= qelMath::TWO_PI;
    return radians;
}

float qelAngle::ToDegrees() const {
    const float a = Wrap(m_fValue);
    return (a > 0.0f ? a : a + qelMath::TWO_PI) * 360.0f / qelMath::TWO_PI;
}

qelAngle qelAngle::Diff(float target) const { return qelAngle(m_fValue - Wrap(target)); }

qelAngle qelAngle::Interpolate(float target, float fraction) const {
    target = Wrap(target);
    const float current = m_fValue;
    const float direct = std::fabs(current - target);
    const float around = current > target ? target + qelMath::TWO_PI - current : current - target + qelMath::TWO_PI;
    if (direct > around) {
        target = current > target ? target + qelMath::TWO_PI : target - qelMath::TWO_PI;
    }
    return qelAngle(current + (target - current) * fraction);
}
