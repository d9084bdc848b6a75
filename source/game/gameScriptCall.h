#pragma once
// Script calls that other machines ask for: the network runs a core-module
// function a host names without seeing the script system.

#include "core/types.h"
#include "framework/kstring.h"

enum gameScriptCall_t : int32 {
    GAMESCRIPT_DONE = 0,
    // No function of that declaration, or one that returns something or takes
    // parameters: nothing ran.
    GAMESCRIPT_REFUSED = 1,
    // The function raised an exception or was stopped.
    GAMESCRIPT_FAILED = 2,
};

// Runs the core-module function of the declaration when it returns nothing
// and takes no parameters; failure says why it did not run or failed.
gameScriptCall_t GameScript_CallPlain(const char* declaration, qelStr& failure);
