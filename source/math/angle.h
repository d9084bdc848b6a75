#pragma once
// An angle in radians kept in [-pi, pi]: every operation wraps its result.
// Copying an angle copies its value unchanged.

#include "math/mathlib.h"

class qelAngle {
public:
    constexpr qelAngle() : m_fValue(0.0f) {}
    qelAngle(float radians) : m_fValue(Wrap(radians)) {}

    // Brings a value into [-pi, pi] by whole turns.
    static float Wrap(float radians);

    operator float() const { return m_fValue; }
    float Radians() const { return m_fValue; }
    // In degrees, in (0, 360]: 0 radians gives 360.
    float ToDegrees() const;

    qelAngle& operator=(float radians) {
        m_fValue = Wrap(radians);
        return *this;
    }

    qelAngle operator+(const qelAngle& other) const { return qelAngle(m_fValue + other.m_fValue); }
    qelAngle operator-(const qelAngle& other) const { return qelAngle(m_fValue - other.m_fValue); }
    qelAngle operator+(float radians) const { return qelAngle(m_fValue + Wrap(radians)); }
    qelAngle operator-(float radians) const { return qelAngle(m_fValue - Wrap(radians)); }
    qelAngle operator-() const { return qelAngle(-m_fValue); }

    qelAngle& operator+=(const qelAngle& other) { return *this = m_fValue + other.m_fValue; }
    qelAngle& operator-=(const qelAngle& other) { return *this = m_fValue - other.m_fValue; }
    qelAngle& operator+=(float radians) { return *this = m_fValue + Wrap(radians); }
    qelAngle& operator-=(float radians) { return *this = m_fValue - Wrap(radians); }

    // The signed shortest difference this - target.
    qelAngle Diff(float target) const;
    qelAngle Diff(const qelAngle& target) const { return Diff(target.m_fValue); }

    // This angle moved toward the target by the fraction along the shorter way round.
    qelAngle Interpolate(float target, float fraction) const;

private:
    float m_fValue;
};
