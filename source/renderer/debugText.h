#pragma once
// The statistics line printer shared by every overlay: a green label at x 32
// and the formatted value beside it, on the current statistics line, which it
// then advances by one line.

#include "system/system.h"

// Either text may be null.
void Draw_DebugText(const char* label, const char* format, ...) QEL_PRINTF(2, 3);
