#pragma once
// The one path through which script rows reach engine objects. Scripts keep
// plain handles to actors and components in globals, members and arrays, and
// the game frees those objects on its own schedule; a handle is only used
// once the object is known to exist and to be of the class the row binds.
// Otherwise the running script ends with a "stale or mismatched handle"
// exception naming the script type, and nothing runs.

#include <type_traits>

#include "core/object.h"
#include "script/scriptFiniteWrites.h"
#include "script/scriptRegistration.h"

// Whether the object exists now and is of the class.
bool Script_IsLiveObject(const qelObject* object, const qelRuntimeClass& record);

// True for a live object of the class and for null when null is allowed;
// otherwise raises the exception naming the script type (null: the type of
// the row being called, looked up only then) and answers false.
bool Script_CheckObject(const qelObject* object, const qelRuntimeClass& record, const char* scriptType,
                        bool allowNull = false);

// A handle a script passes in: null passes, a gone or mismatched object raises.
template <typename C>
bool Script_CheckArgument(const C* object, const char* scriptType) {
    return Script_CheckObject(object, C::s_runtimeClass, scriptType, true);
}

namespace scriptChecked {

// What a refused call answers: the script ends with its exception, so the
// value is never seen; a reference names a dummy of its own.
template <typename R>
R RefusedResult() {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_reference_v<R>) {
        static std::remove_cvref_t<R> dummy{};
        return dummy;
    } else {
        return R{};
    }
}

// The script type of the row being called, for the exception's text.
const char* CalledScriptType();

// A setter row (`Setter`) refuses arguments that are not finite numbers and
// has the number field it hands out noted (scriptFiniteWrites.h). Every row
// first ends the script when a write since the last look was refused.
template <auto Function, bool Setter = false>
struct Row;

template <bool Setter, typename R, typename C, typename Call, typename... A>
R CallChecked(C* self, Call call, const A&... args) {
    if (!scriptFinite::AdmitCall()) return RefusedResult<R>();
    if (!Script_CheckObject(self, std::remove_const_t<C>::s_runtimeClass, nullptr)) return RefusedResult<R>();
    if constexpr (Setter) {
        if (!scriptFinite::AdmitArguments(args...)) return RefusedResult<R>();
        if constexpr (std::is_reference_v<R>) return scriptFinite::Noted(self, call());
    }
    return call();
}

template <typename C, typename R, typename... A, R (C::*Method)(A...), bool Setter>
struct Row<Method, Setter> {
    static R Call(C* self, A... args) {
        return CallChecked<Setter, R>(self, [&]() -> R { return (self->*Method)(args...); }, args...);
    }
};

template <typename C, typename R, typename... A, R (C::*Method)(A...) const, bool Setter>
struct Row<Method, Setter> {
    static R Call(const C* self, A... args) {
        return CallChecked<Setter, R>(self, [&]() -> R { return (self->*Method)(args...); }, args...);
    }
};

// A free function taking the object first.
template <typename C, typename R, typename... A, R (*Function)(C*, A...), bool Setter>
struct Row<Function, Setter> {
    static R Call(C* self, A... args) {
        return CallChecked<Setter, R>(self, [&]() -> R { return Function(self, args...); }, args...);
    }
};

}  // namespace scriptChecked

// A method row whose object is checked before the bound member or function
// runs (register with asCALL_CDECL_OBJFIRST).
#define SCRIPT_CHECKED(function) asFUNCTION((scriptChecked::Row<&function>::Call))
// The same for a row that sets a position, an angle, a size or a speed.
#define SCRIPT_SETTER(function) asFUNCTION((scriptChecked::Row<&function, true>::Call))

