#pragma once
// The parts of the actor group (Script_RegisterActorTypes), registered in
// the order that group calls them.

#include "script/scriptRegistration.h"

// A plain record the scripts copy by value.
constexpr AngelScript::asDWORD SCRIPT_PLAIN_RECORD =
    AngelScript::asOBJ_VALUE | AngelScript::asOBJ_POD | AngelScript::asOBJ_APP_CLASS;

// The component types without their rows, so that rows can name them all.
void Script_RegisterComponentTypes(qelScriptRegistrar& reg);
// The components' rows, "DefineMode" and EnumModeFlags; after qClipInfo.
void Script_RegisterComponentRows(qelScriptRegistrar& reg);
// The flag enumerations of actors, players, animations, damage, clips and
// components.
void Script_RegisterActorEnums(qelScriptRegistrar& reg);
// "qEnemyAIComponent" and "qAITargetInfo" without their rows; then, once
// the actor types have theirs, the rows, the actors' accessor and the
// enemy AI's enumerations.
void Script_RegisterEnemyAITypes(qelScriptRegistrar& reg);
void Script_RegisterEnemyAIRows(qelScriptRegistrar& reg);
