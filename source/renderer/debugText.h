#pragma once
// On-screen debug text: the statistics line printer shared by every overlay
// (a green title at x 32 and the formatted value in yellow beside it, on the
// current statistics line, which it then advances by one line), and text
// placed in the world.

#include "math/matrix.h"
#include "system/system.h"

// Either text may be null; the title is drawn as text, never as a format.
void Draw_DebugText(const char* title, const char* format, ...) QEL_PRINTF(2, 3);
void Draw_DebugText3D(const qelMatrix& rotation, float scale, const qelVec3& position, const qelColor4b& color,
                      const char* format, ...) QEL_PRINTF(5, 6);
// The text as a line of the same frame, lineY text units below its top.
void Draw_DebugTextLine3D(const qelMatrix& rotation, float scale, const qelVec3& position, float lineY,
                          const qelColor4b& color, const char* text);

// Where the formatted value of a line starts for a title of that length.
float DebugText_ValueX(const char* title);
