/*
 * Formats printf-style text into fixed buffers and passes it on, either to the statistics overlay
 * as a title and value or to the font as text standing in the world. Each call overwrites its
 * buffer, and vsnprintf cuts longer text at 1023 characters.
 */
#include "renderer/debugText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "math/mathlib.h"
#include "renderer/renderFont.h"
#include "renderer/matrixStack.h"
#include "renderer/statsLine.h"

namespace {

constexpr float VALUE_X = 192.0f;
constexpr float VALUE_STEP = 160.0f;
constexpr int32 SHORT_TITLE = 15;
constexpr int32 TEXT_SIZE = 1024;

char s_text[TEXT_SIZE];
char s_text3D[TEXT_SIZE];

}  // namespace

// Long titles push the value right in whole steps.
float DebugText_ValueX(const char* title) {
    // 15 characters or fewer stay at 192. A title of 20 needs 10 * 20 = 200, so one step moves the
    // value to 352.
    float x = VALUE_X;
    const int32 length = title ? static_cast<int32>(std::strlen(title)) : 0;
    if (length > SHORT_TITLE) {
        while (x < 10.0f * static_cast<float>(length)) x += VALUE_STEP;
    }
    return x;
}

void Draw_DebugText(const char* title, const char* format, ...) {
    qelStatsLine line{title, qelStr()};
    // Without a format the value stays empty and the title is drawn alone.
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(s_text, sizeof(s_text), format, args);
        va_end(args);
        line.value = s_text;
    }
    g_pStatsOverlay->DrawLine(line);
}

void Draw_DebugText3D(const qelMatrix& rotation, float scale, const qelVec3& position, const qelColor4b& color,
                      const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_text3D, sizeof(s_text3D), format, args);
    va_end(args);
    Draw_DebugTextLine3D(rotation, scale, position, 0.0f, color, s_text3D);
}

void Draw_DebugTextLine3D(const qelMatrix& rotation, float scale, const qelVec3& position, float lineY,
                          const qelColor4b& color, const char* text) {
    g_pMatrixStack->PushIdentity(MM_MODELVIEW);
    qelMatrix turn;  // rows (cos pi, sin pi), (-sin pi, cos pi)
    turn.m[0] = turn.m[5] = -1.0f;
    qelMatrix m = turn * (qelMatrix(qelMath::HALF_PI, 0) * rotation);
    // Set after the product, so the rotation does not move the position.
    m.SetTranslation(position);
    g_pMatrixStack->LoadRelative(m);
    qelFont::DrawString(qelFont::Get("confont"), text, 0.0f, lineY, scale, false, color, color);
    // Balances the push above, giving the caller its model-view back.
    g_pMatrixStack->Pop();
}
