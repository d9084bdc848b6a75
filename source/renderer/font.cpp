/*
 * Callers get a null font and a width of 0 whatever they pass, and must accept both.
 */
#include "renderer/font.h"

qelFont* qelFont::Get(const char* name) { return nullptr; }

void qelFont::DrawString(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                         const qelColor4b& top, const qelColor4b& bottom) {}

float qelFont::StringWidth(qelFont* font, const char* text, float scale, int32 limit) { return 0.0f; }
