#pragma once
// The namespace "Math" of the scripts, registered between the vector and
// the quaternion (its properties use the vector).

class qelScriptRegistrar;

void Script_RegisterMathNamespace(qelScriptRegistrar& reg);
