#include "script/scriptRegistration.h"

using namespace AngelScript;

// Map scripts take the actor that triggered them, so the type exists before
// any of its methods do.
void Script_RegisterActorTypes(asIScriptEngine* engine) {
    engine->RegisterObjectType("qActor", 0, SCRIPT_ENGINE_OBJECT);
}
