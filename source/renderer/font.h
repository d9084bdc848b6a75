#pragma once
// Fonts as the engine core sees them: a named font and its string drawing.
// Until font files load, Get finds no font and drawing with none draws nothing.

#include "core/types.h"

class qelFont {
public:
    // The font registered under the name, loading "fonts/<name>.qfont" on the
    // first request; null when it cannot be had.
    static qelFont* Get(const char* name);

    static void DrawString(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                           const qelColor4b& top, const qelColor4b& bottom);

    // Width in pixels at the scale; at most `limit` characters when positive.
    static float StringWidth(qelFont* font, const char* text, float scale, int32 limit);
};
