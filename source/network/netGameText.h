#pragma once
// The session's messages through the game object (its console lines, which
// an Error also turns into a drop to the title screen); through the system
// object when no game is running.

#include "core/types.h"
#include "system/system.h"

class qelStr;

void NetGame_Printf(const char* format, ...) QEL_PRINTF(1, 2);
void NetGame_Warning(const char* format, ...) QEL_PRINTF(1, 2);
void NetGame_Error(const char* format, ...) QEL_PRINTF(1, 2);

// A chat line as every machine shows it: "name: text" in the chat colour
// on the HUD's message log, with the chat sound.
void NetGame_ShowChat(const qelStr& name, const qelStr& text);
