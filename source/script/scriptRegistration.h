#pragma once
// The groups of the script API that the script manager registers, in order,
// before it builds the core module.

#include <angelscript.h>

// Engine-owned objects are reference types the scripts never count, create
// or free: they hold plain handles.
constexpr AngelScript::asDWORD SCRIPT_ENGINE_OBJECT = AngelScript::asOBJ_REF | AngelScript::asOBJ_NOCOUNT;

// "qActor" and the types around it.
void Script_RegisterActorTypes(AngelScript::asIScriptEngine* engine);
