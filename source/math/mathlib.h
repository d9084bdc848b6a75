#pragma once
// Scalar helpers of the math library: constants, the fast inverse square root
// and the fast trigonometric approximations, and the small motion and easing
// functions the game and the script interface share.
//
// Several of these results end up in game state that crosses the network and
// save games, so the constants and the order of operations are fixed: the
// library must never be built with -ffast-math.

#include <bit>
#include <cmath>

#include "core/types.h"

namespace qelMath {

// The exact float patterns the engine uses everywhere (0x40490FDB, 0x40C90FDB).
inline constexpr float PI = 3.1415927f;
inline constexpr float TWO_PI = 6.2831855f;
inline constexpr float HALF_PI = 1.5707964f;
inline constexpr float INFINITE_BOUND = 1e30f;

// 1/sqrt(x) from the bit pattern of x and one Newton step; relative error
// below about 0.2 percent. For 0 it returns a huge finite value, so scaling a
// zero vector by it keeps the vector zero.
inline float InvSqrt(float x) {
    const uint32 bits = 0x5F375A86u - (std::bit_cast<uint32>(x) >> 1);
    const float y = std::bit_cast<float>(bits);
    return y * (1.5f - 0.5f * x * y * y);
}

// sqrt(x) as x times its fast inverse square root (0 for 0).
inline float Sqrt(float x) { return x * InvSqrt(x); }

// acos from a 1024-entry table with linear interpolation.
float FastACos(float x);

// atan(y / x) for y >= 0 by a degree-17 odd polynomial.
float FastATan(float y, float x);

// sin(x) by a degree-11 odd polynomial, accurate on [-pi/2, pi/2].
inline float FastSin(float x) {
    const float p = x * x;
    return x * (1.0f + p * (-0.16666667f + p * (0.008333332f + p * (-1.98409e-4f + p * (2.7526e-6f + p * (-2.39e-8f))))));
}

inline float Sin(float x) { return std::sin(x); }
inline float Cos(float x) { return std::cos(x); }
inline float Tan(float x) { return std::tan(x); }
inline float ATan2(float y, float x) { return std::atan2(y, x); }
inline float ACos(float x) { return FastACos(x); }
inline float Pow(float x, float y) { return std::pow(x, y); }
inline float Fabs(float x) { return std::fabs(x); }
inline float Floor(float x) { return std::floor(x); }
inline float Ceil(float x) { return std::ceil(x); }
inline float Log2(float x) { return std::log2(x); }
// The natural logarithm.
inline float Log(float x) { return std::log(x); }
// The most negative int has no positive twin: its magnitude saturates.
inline int32 Abs(int32 x) { return x >= 0 ? x : (x == INT32_MIN ? INT32_MAX : -x); }
inline int32 IsFiniteClass(float x) { return std::fpclassify(x); }

// The second argument wins a tie in both.
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }

inline float Deg2Rad(float x) { return x * 0.017453292f; }
inline float Rad2Deg(float x) { return x * 57.295776f; }

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

inline void Clamp(float& value, float low, float high) {
    if (value < low) value = low;
    if (value > high) value = high;
}

float SmoothStep(float a, float b, float x);
float HermiteBlend(float a, float b, float t);
float CosTween(float x);
float CosArc(float x);

// Moves value toward target by step without passing it.
float IncMax(float value, float step, float target);
// Moves value toward target by the fraction of the remaining distance.
float NLerp(float value, float fraction, float target);
// Adds accel to a speed, braking harder (1.5 times) against the motion and
// holding the result within -limit..limit.
float Accelerate(float current, float accel, float limit);
// The multiple of step above floor(value) that lies nearest to value.
float RoundToStep(float value, float step);

// The smallest power of two >= a, up to 2^29; larger values come back as they are.
uint32 NextPowerOfTwo(uint32 a);

}  // namespace qelMath
