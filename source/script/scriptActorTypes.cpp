#include "script/scriptRegistration.h"

using namespace AngelScript;

// Map scripts take the actor that triggered them, so the type exists before
// any of its methods do.
int32 Script_RegisterActorTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qActor", 0, SCRIPT_ENGINE_OBJECT);
    return reg.Result();
}
