#pragma once
// The rows through which scripts set positions, angles, sizes and speeds.
// Most of them hand the script a reference into the engine object, and a
// write through a reference passes no code of ours. So the row notes the
// field with its value, and the notes are looked at before the next row
// runs, at the script's next statement and when the script returns: a field
// that then holds a value that is not a finite number gets its old value
// back, and the script ends with an exception naming the row. A NaN origin
// or radius would otherwise reach the engine's bounds, its view and its
// assertions. Rows that take the value as an argument refuse it at once.

#include <type_traits>

#include "math/angle.h"
#include "math/quaternion.h"
#include "math/vector.h"

class qelObject;

namespace scriptFinite {

bool IsFinite(float value);
bool IsFinite(const qelVec3& value);
bool IsFinite(const qelAngle& value);
bool IsFinite(const qelQuat& value);
// Numbers of other kinds cannot hold a non-finite value.
template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, float>)
bool IsFinite(const T&) {
    return true;
}

// Notes the field a setter row hands out; the row is the one being called.
void Note(const qelObject* owner, float* field);
void Note(const qelObject* owner, qelVec3* field);
void Note(const qelObject* owner, qelAngle* field);

// Looks at every note: each field of a live object that is no longer finite
// gets its noted value back. Answers the first such row's exception text,
// or null when every field is finite. With `forget`, the notes go too.
const char* RefusedWrite(bool forget);

// Before any row runs: a refused write ends the script with its exception.
// False then.
bool AdmitCall();

// The arguments of the setter row being called: one that is not finite ends
// the script with the exception naming the row. False then.
template <typename... A>
bool AdmitArguments(const A&... args);

// The reference a setter row answers, noted when it is a number field.
template <typename T>
T& Noted(const qelObject* owner, T& field) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, qelVec3> || std::is_same_v<T, qelAngle>) {
        Note(owner, &field);
    }
    return field;
}

// Raises the exception naming the row being called; false.
bool RefuseCalledRow();

template <typename... A>
bool AdmitArguments(const A&... args) {
    if ((IsFinite(args) && ...)) return true;
    return RefuseCalledRow();
}

}  // namespace scriptFinite
