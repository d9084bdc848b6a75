#pragma once
// Read access to cvars by name for code below the cvar system.

// The value text of the named cvar, or "" when there is none.
const char* Cvar_VariableString(const char* name);
