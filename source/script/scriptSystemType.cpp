// The script system object "qSys": a placeholder value whose methods reach
// the engine's system object, input and cvars.

#include "core/cvar.h"
#include "framework/kstring.h"
#include "script/scriptRegistration.h"
#include "system/input.h"
#include "system/system.h"

using namespace AngelScript;

namespace {

// Every method ignores the object.
struct qelScriptSystem {};

// Gives the script global an address to point at; being static, it outlasts any script call.
qelScriptSystem s_scriptSystem;

// Script texts are printed as they are, never as formats.
void Print(qelScriptSystem*, const qelStr& text) { g_pSystem->Printf("%s\n", text.c_str()); }
void Warning(qelScriptSystem*, const qelStr& text) { g_pSystem->Warning("%s", text.c_str()); }
int32 VideoWidth(qelScriptSystem*) { return g_pSystem->VideoWidth(); }
int32 VideoHeight(qelScriptSystem*) { return g_pSystem->VideoHeight(); }
// Without an input object the position reads 0, which a script cannot tell from a mouse really at
// 0. The video size has no such fallback and needs g_pSystem to exist.
int32 MouseX(qelScriptSystem*) { return g_pInput ? g_pInput->m_mouseX : 0; }
int32 MouseY(qelScriptSystem*) { return g_pInput ? g_pInput->m_mouseY : 0; }

// An unknown cvar leaves `value` unwritten and returns false. Scripts should go by that result,
// because an empty text may also be a cvar's real value.
bool GetCvarValue(qelScriptSystem*, const qelStr& name, qelStr& value) {
    qelCvar* cvar = qelCvar::Find(name.c_str());
    if (!cvar) return false;
    value = cvar->GetValue();
    return true;
}

}  // namespace

// Needs "qStr" registered first, as Print, Warning and GetCvarValue take it.
int32 Script_RegisterSystemType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    // An empty struct still has a size of at least one byte, and asOBJ_POD lets the script engine
    // handle it without constructor or destructor behaviours.
    reg.Type("qSys", sizeof(qelScriptSystem), ScriptValueFlags<qelScriptSystem>(asOBJ_POD));
    reg.Method("void Print(const qStr &in)", asFUNCTION(Print), asCALL_CDECL_OBJFIRST);
    reg.Method("void Warning(const qStr &in)", asFUNCTION(Warning), asCALL_CDECL_OBJFIRST);
    reg.Method("int VideoWidth(void)", asFUNCTION(VideoWidth), asCALL_CDECL_OBJFIRST);
    reg.Method("int VideoHeight(void)", asFUNCTION(VideoHeight), asCALL_CDECL_OBJFIRST);
    reg.Method("int Mouse_X(void)", asFUNCTION(MouseX), asCALL_CDECL_OBJFIRST);
    reg.Method("int Mouse_Y(void)", asFUNCTION(MouseY), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool GetCvarValue(const qStr &in, qStr &out)", asFUNCTION(GetCvarValue), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qSys Sys", &s_scriptSystem);
    return reg.Result();
}
