#include "renderer/debugText.h"

#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "renderer/draw2D.h"
#include "renderer/font.h"
#include "renderer/statsLine.h"

namespace {

constexpr float LABEL_X = 32.0f;
constexpr float VALUE_X = 192.0f;
constexpr float VALUE_STEP = 160.0f;
constexpr int32 SHORT_LABEL = 15;
constexpr int32 VALUE_SIZE = 1024;

// Long labels push the value right in whole steps.
float ValueColumn(const char* label) {
    float x = VALUE_X;
    const int32 length = label ? static_cast<int32>(std::strlen(label)) : 0;
    if (length > SHORT_LABEL) {
        while (x < 10.0f * static_cast<float>(length)) x += VALUE_STEP;
    }
    return x;
}

}  // namespace

void Draw_DebugText(const char* label, const char* format, ...) {
    int width = 0;
    int height = 0;
    if (SDL_Window* window = g_pSystem->GetWindow()) SDL_GetWindowSize(window, &width, &height);
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    qelFont* font = qelFont::Get("confont");
    if (label) qelFont::DrawString(font, label, LABEL_X, g_statsLineY, 1.0f, false, COLOR_HEADER, COLOR_HEADER);
    if (format) {
        char value[VALUE_SIZE];
        va_list args;
        va_start(args, format);
        std::vsnprintf(value, sizeof(value), format, args);
        va_end(args);
        qelFont::DrawString(font, value, ValueColumn(label), g_statsLineY, 1.0f, false, COLOR_PRINT, COLOR_PRINT);
    }
    g_statsLineY += STATS_LINE_STEP;
}
