#pragma once
// Message boxes that never wait for a person who is not there.

#include "system/system.h"

struct SDL_Window;

// Shows the box and returns the pressed button's id, or -1 when it was closed
// otherwise or could not be shown. The environment variable
// QEL_MESSAGEBOX_ANSWER names the button to press without showing anything
// ("none" dismisses the box); with no display, or under CI without an answer,
// nothing is shown and the result is -1.
int32 Sys_RunMessageBox(const qelMessageBoxDesc& desc, SDL_Window* parent);
