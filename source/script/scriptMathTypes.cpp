// The script math value types: vectors, quaternions, angles and planes over
// the engine's math records, and the plane-side enumeration. They are plain
// data of floats, constructed by plain functions that take the object last.

#include <new>

#include "framework/kstring.h"
#include "math/angle.h"
#include "math/plane.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "script/scriptMathTypes.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// asOBJ_POD lets the engine copy values byte by byte and skip a destructor.
// asOBJ_APP_CLASS_ALLFLOATS describes the members to the native calling code, which on some
// platforms decides the registers a value is passed or returned in. A member of another type, or
// one that owns memory, would break these promises for the type that gets it.
constexpr asDWORD MATH_TYPE_FLAGS = asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS;

// ---------------------------------------------------------------------------
// qVec3

void Vec_Construct(qelVec3* self) { new (self) qelVec3(); }
// The engine has set the memory aside already, so placement new builds the object there and
// nothing is allocated. The object pointer comes last to agree with asCALL_CDECL_OBJLAST in the
// registration.
void Vec_ConstructXYZ(float x, float y, float z, qelVec3* self) { new (self) qelVec3(x, y, z); }
void Vec_Copy(const qelVec3& other, qelVec3* self) { new (self) qelVec3(other); }

// The text is formatted into a local buffer and copied into the returned string before the buffer
// goes away.
qelStr Vec_ToString(const qelVec3& self) {
    char text[128];
    self.ToString(text, sizeof(text));
    return qelStr(text);
}

// The Lerp of qelVec3 changes the vector it is called on, so it works on a temporary copy here and
// the script's vector keeps its value.
qelVec3 Vec_LerpTo(const qelVec3& self, const qelVec3& other, float t) { return qelVec3(self).Lerp(other, t); }

// A bad index ends the script instead of reaching past the vector.
bool Vec_IndexIsBad(uint32 index) {
    // The index is unsigned, so one comparison covers both ends: a script's -1 arrives as
    // 4294967295 and is refused like 3. Raising the exception does not leave the C++ function,
    // which is why both callers still have to return something.
    if (index < 3) return false;
    Script_RaiseException("index >= 0 && index < 3");
    return true;
}

// Serves reads of constant vectors. The 0 for a bad index is a mere filler, as the script ends
// with the exception.
float Vec_IndexValue(const qelVec3& self, uint32 index) {
    return Vec_IndexIsBad(index) ? 0.0f : self[static_cast<int>(index)];
}

// Serves element access on vectors that may be written, as in v[1] = 2.0f, so it has to return a
// reference even for a bad index. The scratch value is static because that reference outlives the
// call.
float& Vec_IndexReference(qelVec3& self, uint32 index) {
    static float s_scratch;
    // Cleared at each call, so a value written through an earlier bad index does not show up
    // again.
    s_scratch = 0.0f;
    return Vec_IndexIsBad(index) ? s_scratch : self[static_cast<int>(index)];
}

// The type comes first, as the behaviours, methods and properties below attach to the type the
// registrar is on. Member functions are bound directly; free functions have to name the convention
// that says where the object goes.
void RegisterVector(qelScriptRegistrar& reg) {
    reg.Type("qVec3", sizeof(qelVec3), ScriptValueFlags<qelVec3>(MATH_TYPE_FLAGS));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Vec_Construct), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(float, float, float)", asFUNCTION(Vec_ConstructXYZ),
                  asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qVec3 &in)", asFUNCTION(Vec_Copy), asCALL_CDECL_OBJLAST);
    // asMETHODPR spells out parameters, constness and return type to pick one C++ overload. If
    // that signature changes, this stops compiling, but the script declaration beside it is
    // unchecked text and has to be kept in step by hand.
    reg.Method("qVec3 &Normalize(void)", asMETHODPR(qelVec3, Normalize, (), qelVec3&));
    reg.Method("qVec3 Cross(const qVec3 &in) const", asMETHODPR(qelVec3, Cross, (const qelVec3&) const, qelVec3));
    reg.Method("float Dot(const qVec3 &in) const", asMETHODPR(qelVec3, Dot, (const qelVec3&) const, float));
    reg.Method("float Unit(void) const", asMETHODPR(qelVec3, Unit, () const, float));
    reg.Method("float UnitSq(void) const", asMETHODPR(qelVec3, UnitSq, () const, float));
    reg.Method("float Distance(const qVec3 &in) const", asMETHODPR(qelVec3, Distance, (const qelVec3&) const, float));
    reg.Method("float DistanceSq(const qVec3 &in) const",
               asMETHODPR(qelVec3, DistanceSq, (const qelVec3&) const, float));
    // The object is the first parameter of this wrapper, unlike the constructors, hence OBJFIRST.
    // Mixing up the two conventions would swap the object with an argument.
    reg.Method("qStr ToString(void)", asFUNCTION(Vec_ToString), asCALL_CDECL_OBJFIRST);
    reg.Method("float ToYaw(void)", asMETHODPR(qelVec3, ToYaw, () const, float));
    reg.Method("float ToPitch(void)", asMETHODPR(qelVec3, ToPitch, () const, float));
    reg.Method("void Clear(void)", asMETHODPR(qelVec3, Clear, (), void));
    reg.Method("void Set(const float, const float, const float)", asMETHODPR(qelVec3, Set, (float, float, float), void));
    // Two script methods share the name Lerp. This one is for constant vectors and returns a new
    // value; the next changes the vector itself and returns a reference to it. On a vector that is
    // not constant the script compiler picks the changing one.
    reg.Method("qVec3 Lerp(const qVec3 &in, const float) const", asFUNCTION(Vec_LerpTo), asCALL_CDECL_OBJFIRST);
    reg.Method("qVec3 &Lerp(const qVec3 &in, const float)",
               asMETHODPR(qelVec3, Lerp, (const qelVec3&, float), qelVec3&));
    reg.Method("qVec3 &Project(const qVec3 &in, const float)",
               asMETHODPR(qelVec3, Project, (const qelVec3&, float), qelVec3&));
    reg.Method("qVec3 &Reflect(const qVec3 &in, const float)",
               asMETHODPR(qelVec3, Reflect, (const qelVec3&, float), qelVec3&));
    reg.Method("qVec3 &Randomize(const float)", asMETHODPR(qelVec3, Randomize, (float), qelVec3&));
    reg.Method("qVec3 &CubicCurve(const qVec3 &in, const float, const qVec3 &in)",
               asMETHODPR(qelVec3, CubicCurve, (const qelVec3&, float, const qelVec3&), qelVec3&));
    reg.Method("qVec3 &QuadraticCurve(const qVec3 &in, const float, const qVec3 &in, const qVec3 &in)",
               asMETHODPR(qelVec3, QuadraticCurve, (const qelVec3&, float, const qelVec3&, const qelVec3&), qelVec3&));
    // Scripts reach operators by these fixed method names: a + b becomes a.opAdd(b), and a += b
    // becomes a.opAddAssign(b).
    reg.Method("qVec3 opAdd(const qVec3 &in)", asMETHODPR(qelVec3, operator+, (const qelVec3&) const, qelVec3));
    reg.Method("qVec3 &opAddAssign(const qVec3 &in)", asMETHODPR(qelVec3, operator+=, (const qelVec3&), qelVec3&));
    // The C++ operator- is both negation and subtraction; the empty parameter list picks negation
    // here.
    reg.Method("qVec3 opNeg(void)", asMETHODPR(qelVec3, operator-, () const, qelVec3));
    reg.Method("qVec3 opSub(const qVec3 &in)", asMETHODPR(qelVec3, operator-, (const qelVec3&) const, qelVec3));
    reg.Method("qVec3 &opSubAssign(const qVec3 &in)", asMETHODPR(qelVec3, operator-=, (const qelVec3&), qelVec3&));
    reg.Method("qVec3 opMul(const qVec3 &in)", asMETHODPR(qelVec3, operator*, (const qelVec3&) const, qelVec3));
    // The number stands on the right, as in v * 2.0f. The reversed order would need an opMul_r
    // method, which is not among these.
    reg.Method("qVec3 opMul(const float val)", asMETHODPR(qelVec3, operator*, (float) const, qelVec3));
    reg.Method("qVec3 &opMulAssign(const qVec3 &in)", asMETHODPR(qelVec3, operator*=, (const qelVec3&), qelVec3&));
    reg.Method("qVec3 &opMulAssign(const float)", asMETHODPR(qelVec3, operator*=, (float), qelVec3&));
    reg.Method("qVec3 opDiv(const qVec3 &in)", asMETHODPR(qelVec3, operator/, (const qelVec3&) const, qelVec3));
    reg.Method("qVec3 opDiv(const float val)", asMETHODPR(qelVec3, operator/, (float) const, qelVec3));
    reg.Method("qVec3 &opDivAssign(const qVec3 &in)", asMETHODPR(qelVec3, operator/=, (const qelVec3&), qelVec3&));
    reg.Method("qVec3 &opAssign(const qVec3 &in)", asMETHODPR(qelVec3, operator=, (const qelVec3&), qelVec3&));
    reg.Method("float opIndex(uint)const", asFUNCTION(Vec_IndexValue), asCALL_CDECL_OBJFIRST);
    reg.Method("float &opIndex(uint)", asFUNCTION(Vec_IndexReference), asCALL_CDECL_OBJFIRST);
    // Properties are read and written straight at their offset in the object, with no C++ function
    // in between. The declared script type therefore has to match the member's real type.
    reg.Property("float x", asOFFSET(qelVec3, x));
    reg.Property("float y", asOFFSET(qelVec3, y));
    reg.Property("float z", asOFFSET(qelVec3, z));
}

// ---------------------------------------------------------------------------
// qQuat and the vector methods that use it

void Quat_Construct(qelQuat* self) { new (self) qelQuat(); }
// The four floats are an angle and an axis, not the components x, y, z and w. The static function
// computes the quaternion, which is then copied into the script's memory.
void Quat_ConstructAngleAxis(float angle, float x, float y, float z, qelQuat* self) {
    new (self) qelQuat(qelQuat::FromAngleAxis(angle, x, y, z));
}
void Quat_ConstructAngleVector(float angle, const qelVec3& axis, qelQuat* self) { new (self) qelQuat(angle, axis); }
void Quat_ConstructAngles(float x, float y, float z, qelQuat* self) { new (self) qelQuat(x, y, z); }
void Quat_Copy(const qelQuat& other, qelQuat* self) { new (self) qelQuat(other); }

// Has to follow RegisterVector: one constructor takes a qVec3, and the last part adds methods to
// that type.
void RegisterQuaternion(qelScriptRegistrar& reg) {
    reg.Type("qQuat", sizeof(qelQuat), ScriptValueFlags<qelQuat>(MATH_TYPE_FLAGS));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Quat_Construct), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(float, float, float, float)", asFUNCTION(Quat_ConstructAngleAxis),
                  asCALL_CDECL_OBJLAST);
    // Without "const" the engine hands over a copy of the argument, so the caller's axis stays as
    // it was.
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(float, qVec3 &in)", asFUNCTION(Quat_ConstructAngleVector),
                  asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(float, float, float)", asFUNCTION(Quat_ConstructAngles),
                  asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qQuat &in)", asFUNCTION(Quat_Copy), asCALL_CDECL_OBJLAST);
    reg.Method("qQuat &Normalize(void)", asMETHODPR(qelQuat, Normalize, (), qelQuat&));
    reg.Method("qQuat opAdd(const qQuat &in)", asMETHODPR(qelQuat, operator+, (const qelQuat&) const, qelQuat));
    reg.Method("qQuat opSub(const qQuat &in)", asMETHODPR(qelQuat, operator-, (const qelQuat&) const, qelQuat));
    reg.Method("qQuat opMul(const qQuat &in)", asMETHODPR(qelQuat, operator*, (const qelQuat&) const, qelQuat));
    reg.Method("qQuat &opAssign(const qQuat &in)", asMETHODPR(qelQuat, operator=, (const qelQuat&), qelQuat&));
    reg.Property("float x", asOFFSET(qelQuat, x));
    reg.Property("float y", asOFFSET(qelQuat, y));
    reg.Property("float z", asOFFSET(qelQuat, z));
    reg.Property("float w", asOFFSET(qelQuat, w));

    // Switches the registrar back to the vector type; otherwise the methods below would be added
    // to qQuat. They could not be registered along with the other vector methods, since their
    // declarations name qQuat, which did not exist then.
    reg.Use("qVec3");
    reg.Method("qVec3 opMul(const qQuat &in)", asMETHODPR(qelVec3, operator*, (const qelQuat&) const, qelVec3));
    reg.Method("qVec3 &opMulAssign(const qQuat &in)", asMETHODPR(qelVec3, operator*=, (const qelQuat&), qelVec3&));
    reg.Method("qQuat ToQuaternion(void) const", asMETHODPR(qelVec3, ToQuaternion, () const, qelQuat));
    // A second script name for the same C++ method as the line above.
    reg.Method("qQuat ToQuat(void) const", asMETHODPR(qelVec3, ToQuaternion, () const, qelQuat));
}

// ---------------------------------------------------------------------------
// qAngle

void Angle_Construct(qelAngle* self) { new (self) qelAngle(); }
void Angle_ConstructValue(float radians, qelAngle* self) { new (self) qelAngle(radians); }
void Angle_Copy(const qelAngle& other, qelAngle* self) { new (self) qelAngle(other); }
// The Diff and Interpolate wrappers each have one plain signature, so C++ resolves the overload
// and the script receives a float.
float Angle_DiffValue(const qelAngle& self, float target) { return self.Diff(target); }
float Angle_DiffAngle(const qelAngle& self, const qelAngle& target) { return self.Diff(target); }
float Angle_Interpolate(const qelAngle& self, float target, float fraction) {
    return self.Interpolate(target, fraction);
}

void RegisterAngle(qelScriptRegistrar& reg) {
    reg.Type("qAngle", sizeof(qelAngle), ScriptValueFlags<qelAngle>(MATH_TYPE_FLAGS));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Angle_Construct), asCALL_CDECL_OBJLAST);
    // A constructor with one parameter also serves as an implicit conversion, so a script may give
    // a float where a qAngle is expected.
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION(Angle_ConstructValue), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qAngle &in)", asFUNCTION(Angle_Copy), asCALL_CDECL_OBJLAST);
    reg.Method("float Diff(const float) const", asFUNCTION(Angle_DiffValue), asCALL_CDECL_OBJFIRST);
    reg.Method("float Diff(const qAngle &in) const", asFUNCTION(Angle_DiffAngle), asCALL_CDECL_OBJFIRST);
    reg.Method("float Interpolate(const float, const float) const", asFUNCTION(Angle_Interpolate),
               asCALL_CDECL_OBJFIRST);
    // Operators exist for float and for qAngle operands alike. As the two types convert into each
    // other implicitly, an exact match for each spares the script compiler a choice between
    // conversions.
    reg.Method("qAngle opAdd(const float) const", asMETHODPR(qelAngle, operator+, (float) const, qelAngle));
    reg.Method("qAngle &opAddAssign(const float)", asMETHODPR(qelAngle, operator+=, (float), qelAngle&));
    reg.Method("qAngle opSub(const float) const", asMETHODPR(qelAngle, operator-, (float) const, qelAngle));
    reg.Method("qAngle &opSubAssign(const float)", asMETHODPR(qelAngle, operator-=, (float), qelAngle&));
    reg.Method("qAngle opAdd(const qAngle &in) const",
               asMETHODPR(qelAngle, operator+, (const qelAngle&) const, qelAngle));
    reg.Method("qAngle &opAddAssign(const qAngle &in)", asMETHODPR(qelAngle, operator+=, (const qelAngle&), qelAngle&));
    reg.Method("qAngle opSub(const qAngle &in) const",
               asMETHODPR(qelAngle, operator-, (const qelAngle&) const, qelAngle));
    reg.Method("qAngle &opSubAssign(qAngle &in)", asMETHODPR(qelAngle, operator-=, (const qelAngle&), qelAngle&));
    reg.Method("qAngle &opAssign(const float)", asMETHODPR(qelAngle, operator=, (float), qelAngle&));
    reg.Method("qAngle &opAssign(const qAngle &in)", asMETHODPR(qelAngle, operator=, (const qelAngle&), qelAngle&));
    reg.Method("qAngle opNeg(void) const", asMETHODPR(qelAngle, operator-, () const, qelAngle));
    // Lets a qAngle stand where a float is wanted, as in Math::Sin(angle); the value handed on is
    // the one Radians returns.
    reg.Method("float opImplConv(void)", asMETHODPR(qelAngle, Radians, () const, float));
}

// ---------------------------------------------------------------------------
// qPlane

void Plane_Construct(qelPlane* self) { new (self) qelPlane(); }
void Plane_ConstructValues(float a, float b, float c, float d, qelPlane* self) { new (self) qelPlane(a, b, c, d); }
void Plane_ConstructPoints(const qelVec3& p1, const qelVec3& p2, const qelVec3& p3, qelPlane* self) {
    new (self) qelPlane(p1, p2, p3);
}
// Both parameters are vectors, so swapped arguments compile without complaint: the normal comes
// first, then the point.
void Plane_ConstructNormalPoint(const qelVec3& normal, const qelVec3& point, qelPlane* self) {
    new (self) qelPlane(normal, point);
}
void Plane_Copy(const qelPlane& other, qelPlane* self) { new (self) qelPlane(other); }

// Needs qVec3, which constructors and methods here take or return. The constructors differ in how
// many arguments they take, or in type where there is one.
void RegisterPlane(qelScriptRegistrar& reg) {
    reg.Type("qPlane", sizeof(qelPlane), ScriptValueFlags<qelPlane>(MATH_TYPE_FLAGS));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Plane_Construct), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const float, const float, const float, const float)",
                  asFUNCTION(Plane_ConstructValues), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qVec3&in, const qVec3&in, const qVec3&in)",
                  asFUNCTION(Plane_ConstructPoints), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qVec3&in, const qVec3&in)", asFUNCTION(Plane_ConstructNormalPoint),
                  asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qPlane &in)", asFUNCTION(Plane_Copy), asCALL_CDECL_OBJLAST);
    reg.Method("const qVec3 &Normal(void) const", asMETHODPR(qelPlane, Normal, () const, const qelVec3&));
    // Gives the script a writable reference into the plane. A write through it changes the normal
    // in place and runs no plane code that could adjust the rest.
    reg.Method("qVec3 &Normal(void)", asMETHODPR(qelPlane, Normal, (), qelVec3&));
    reg.Method("float Dot(const qVec3&in) const", asMETHODPR(qelPlane, Dot, (const qelVec3&) const, float));
    reg.Method("float Dot(const qPlane&in) const", asMETHODPR(qelPlane, Dot, (const qelPlane&) const, float));
    reg.Method("float Distance(const qVec3&in) const", asMETHODPR(qelPlane, Distance, (const qelVec3&) const, float));
    reg.Method("float ToYaw(void) const", asMETHODPR(qelPlane, ToYaw, () const, float));
    reg.Method("bool IsFacing(const float) const", asMETHODPR(qelPlane, IsFacing, (float) const, bool));
    // Declared as int, like the C++ result. Scripts can still compare it with the PSIDE names,
    // since enumeration values convert to int.
    reg.Method("const int PointOnSide(const qVec3&in) const",
               asMETHODPR(qelPlane, PointOnSide, (const qelVec3&) const, int32));

    // The enumeration goes to the engine directly, so each result code is passed to Check by hand.
    // The name has to be registered before its values, and these are taken from the C++ constants
    // so that both sides agree.
    reg.Check(reg.Engine()->RegisterEnum("EnumPlaneSide"));
    reg.Check(reg.Engine()->RegisterEnumValue("EnumPlaneSide", "PSIDE_FRONT", PSIDE_FRONT));
    reg.Check(reg.Engine()->RegisterEnumValue("EnumPlaneSide", "PSIDE_BACK", PSIDE_BACK));
    reg.Check(reg.Engine()->RegisterEnumValue("EnumPlaneSide", "PSIDE_ON", PSIDE_ON));
}

}  // namespace

// The order follows the dependencies: qVec3 first, because the Math namespace, quaternions and
// planes use it in their declarations. One registrar is passed through all the steps, so the
// result returned at the end speaks for the whole set.
int32 Script_RegisterMathTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    RegisterVector(reg);
    Script_RegisterMathNamespace(reg);
    RegisterQuaternion(reg);
    RegisterAngle(reg);
    RegisterPlane(reg);
    return reg.Result();
}
