/*
 * Decides whether a script's pointer to an engine object may be used, by looking it up among the
 * live objects, testing its class, and raising a script exception on failure.
 */
#include "script/scriptCheckedObject.h"

#include "framework/kstring.h"
#include "game/liveObjects.h"

bool Script_IsLiveObject(const qelObject* object, const qelRuntimeClass& record) {
    // Contains has to come first: IsKindOf goes through the pointer, which may belong to a freed
    // object.
    return qelLiveObjects::Contains(object) && object->IsKindOf(record);
}

bool Script_CheckObject(const qelObject* object, const qelRuntimeClass& record, const char* scriptType,
                        bool allowNull) {
    if (!object && allowNull) return true;
    if (object && Script_IsLiveObject(object, record)) return true;
    Script_RaiseException(
        qelStr::Format("stale or mismatched handle: %s", scriptType ? scriptType : scriptChecked::CalledScriptType()));
    return false;
}

const char* scriptChecked::CalledScriptType() {
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    const AngelScript::asIScriptFunction* function = context ? context->GetSystemFunction() : nullptr;
    // With no active context or no system function being called, each step passes null on and the
    // name becomes "object".
    const AngelScript::asITypeInfo* type = function ? function->GetObjectType() : nullptr;
    return type ? type->GetName() : "object";
}
