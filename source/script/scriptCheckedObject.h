#pragma once
// The one path through which script rows reach engine objects. Scripts keep
// plain handles to actors and components in globals, members and arrays, and
// the game frees those objects on its own schedule; a handle is only used
// once the object is known to exist and to be of the class the row binds.
// Otherwise the running script ends with a "stale or mismatched handle"
// exception naming the script type, and nothing runs.

#include <type_traits>

#include "core/object.h"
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

template <auto Function>
struct Row;

template <typename C, typename R, typename... A, R (C::*Method)(A...)>
struct Row<Method> {
    static R Call(C* self, A... args) {
        if (!Script_CheckObject(self, C::s_runtimeClass, nullptr)) return RefusedResult<R>();
        return (self->*Method)(args...);
    }
};

template <typename C, typename R, typename... A, R (C::*Method)(A...) const>
struct Row<Method> {
    static R Call(const C* self, A... args) {
        if (!Script_CheckObject(self, C::s_runtimeClass, nullptr)) return RefusedResult<R>();
        return (self->*Method)(args...);
    }
};

// A free function taking the object first.
template <typename C, typename R, typename... A, R (*Function)(C*, A...)>
struct Row<Function> {
    static R Call(C* self, A... args) {
        if (!Script_CheckObject(self, std::remove_const_t<C>::s_runtimeClass, nullptr)) {
            return RefusedResult<R>();
        }
        return Function(self, args...);
    }
};

}  // namespace scriptChecked

// A method row whose object is checked before the bound member or function
// runs (register with asCALL_CDECL_OBJFIRST).
#define SCRIPT_CHECKED(function) asFUNCTION((scriptChecked::Row<&function>::Call))

