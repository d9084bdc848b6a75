#pragma once
// The session's messages through the game object (its console lines, which
// an Error also turns into a drop to the title screen); through the system
// object when no game is running.

#include "core/types.h"
#include "system/system.h"

void NetGame_Printf(const char* format, ...) QEL_PRINTF(1, 2);
void NetGame_Warning(const char* format, ...) QEL_PRINTF(1, 2);
void NetGame_Error(const char* format, ...) QEL_PRINTF(1, 2);
