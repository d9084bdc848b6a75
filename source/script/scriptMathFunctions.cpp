// The namespace "Math" of the scripts: the math library's functions, the
// engine generator's draws and two constants.

#include "math/mathlib.h"
#include "math/random.h"
#include "math/vector.h"
#include "script/scriptMathTypes.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// The engine keeps the address of a global property, not a copy of its value, so the constant
// needs storage that outlasts the registration.
const float s_pi = qelMath::PI;

}  // namespace

// Needs qVec3 to be registered already, because vecZero is declared with that type.
void Script_RegisterMathNamespace(qelScriptRegistrar& reg) {
    // Stays in force for the registrations that follow, so scripts write Math::Sin(x).
    reg.Namespace("Math");
    // The engine calls the bare address by what the declaration string says. The C++ compiler does
    // not compare the two, so a changed parameter or return type in the math library must be
    // changed in the string as well, or arguments arrive garbled.
    reg.Function("float Sin(float)", asFUNCTION(qelMath::Sin));
    reg.Function("float Cos(float)", asFUNCTION(qelMath::Cos));
    reg.Function("float Tan(float)", asFUNCTION(qelMath::Tan));
    reg.Function("float ATan2(float, float)", asFUNCTION(qelMath::ATan2));
    reg.Function("float Fabs(float)", asFUNCTION(qelMath::Fabs));
    reg.Function("float ACos(float)", asFUNCTION(qelMath::ACos));
    reg.Function("float Sqrt(float)", asFUNCTION(qelMath::Sqrt));
    reg.Function("int Abs(int)", asFUNCTION(qelMath::Abs));
    reg.Function("float Ceil(float)", asFUNCTION(qelMath::Ceil));
    reg.Function("float Floor(float)", asFUNCTION(qelMath::Floor));
    reg.Function("float Log(float)", asFUNCTION(qelMath::Log));
    reg.Function("float Pow(float, float)", asFUNCTION(qelMath::Pow));
    reg.Function("float Deg2Rad(float)", asFUNCTION(qelMath::Deg2Rad));
    reg.Function("float Rad2Deg(float)", asFUNCTION(qelMath::Rad2Deg));
    reg.Function("float InvSqrt(float)", asFUNCTION(qelMath::InvSqrt));
    reg.Function("float IncMax(const float, const float, const float)", asFUNCTION(qelMath::IncMax));
    reg.Function("int SysRand(void)", asFUNCTION(qelMath::SysRand));
    reg.Function("int Rand(void)", asFUNCTION(qelMath::Rand));
    reg.Function("uint8 RandByte(void)", asFUNCTION(qelMath::RandByte));
    reg.Function("int RandMax(const int)", asFUNCTION(qelMath::RandMax));
    reg.Function("float NLerp(const float, const float, const float)", asFUNCTION(qelMath::NLerp));
    reg.Function("float Accelerate(const float, const float, const float)", asFUNCTION(qelMath::Accelerate));
    reg.Function("float RandFloat(void)", asFUNCTION(qelMath::RandFloat));
    reg.Function("float RandCFloat(void)", asFUNCTION(qelMath::RandCFloat));
    reg.Function("float RandRange(const float, const float)", asFUNCTION(qelMath::RandRange));
    reg.Function("void Clamp(float &out, const float, const float)", asFUNCTION(qelMath::Clamp));
    reg.Function("float Lerp(float, const float, const float)", asFUNCTION(qelMath::Lerp));
    reg.Function("float CosTween(const float)", asFUNCTION(qelMath::CosTween));
    reg.Function("float CosArc(const float)", asFUNCTION(qelMath::CosArc));
    reg.Function("float SmoothStep(const float, const float, const float)", asFUNCTION(qelMath::SmoothStep));
    reg.Function("float HermiteBlend(const float, const float, const float)", asFUNCTION(qelMath::HermiteBlend));
    reg.Function("float Min(const float, const float)", asFUNCTION(qelMath::Min));
    reg.Function("float Max(const float, const float)", asFUNCTION(qelMath::Max));
    // Both are constants: the zero vector lives in read-only memory.
    reg.GlobalProperty("const float pi", const_cast<float*>(&s_pi));
    // The cast is there because the engine takes a plain void pointer. What holds scripts back
    // from writing is the "const" inside the declaration: without it an assignment to
    // Math::vecZero would compile and write to the shared vector.
    reg.GlobalProperty("const qVec3 vecZero", const_cast<qelVec3*>(&qelVec3::vecZero));
    // Back to the global namespace. The same registrar goes on to register qQuat, qAngle and
    // qPlane, which would otherwise end up inside Math.
    reg.Namespace("");
}
