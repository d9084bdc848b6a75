#include "renderer/statsLine.h"

#include "core/cmd.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"

namespace {

constexpr float LABEL_X = 32.0f;
// Between the widest row of a column and the labels of the next.
constexpr float COLUMN_GAP = 32.0f;

qelStatsOverlayLocal s_statsOverlay;

// A request waits for the end of the frame under way, so that the printed
// rows are one whole frame's.
bool s_bPrintRequested = false;
bool s_bPrinting = false;

// Rows that would pass the bottom of the viewport go on in a further column:
// how far right of the first the current one stands, and the right end of
// the widest row drawn in the frame so far.
float s_columnX = 0.0f;
float s_rowsRight = 0.0f;

qelCommand s_statPrintCommand("statprint", qelStatsOverlayLocal::RequestPrint);

// "label value", the value's columns parted by single spaces.
void PrintLine(const qelStatsLine& line) {
    qelStr value = line.value;
    for (int32 i = 0; i < value.Length(); i++) {
        if (value[i] == '\t') value[i] = ' ';
    }
    if (line.label) {
        g_pSystem->Printf("stat: %s %s\n", line.label, value.c_str());
    } else {
        g_pSystem->Printf("stat: %s\n", value.c_str());
    }
}

void DrawPart(qelFont* font, const char* text, float x, const qelColor4b& color) {
    x += s_columnX;
    qelFont::DrawString(font, text, x, g_statsLineY, 1.0f, false, color, color);
    const float right = x + (font ? qelFont::StringWidth(font, text, font->m_scale, 0) : 0.0f);
    if (right > s_rowsRight) s_rowsRight = right;
}

// The value's parts, each at its own column; the first column 0 is the one
// beside the label.
void DrawValue(qelFont* font, const qelStatsLine& line) {
    const char* part = line.value.c_str();
    for (int32 column = 0; column < qelStatsColumns::MAX && *part; column++) {
        const char* end = part;
        while (*end && *end != '\t') end++;
        float x = line.columns.x[column];
        if (column == 0 && x == 0.0f) x = DebugText_ValueX(line.label);
        const qelStr text(part, static_cast<int32>(end - part));
        DrawPart(font, text.c_str(), x, line.color);
        part = *end ? end + 1 : end;
    }
}

// Long reports (the network's with several clients) run past the bottom of
// a small window: a row that would not fit under the last one starts a
// column of its own to the right of every row so far.
void FitBelowTheLast(float viewportHeight) {
    if (g_statsLineY + STATS_LINE_STEP <= viewportHeight || g_statsLineY <= STATS_LINE_TOP) return;
    s_columnX = s_rowsRight + COLUMN_GAP - LABEL_X;
    g_statsLineY = STATS_LINE_TOP;
}

}  // namespace

float g_statsLineY = STATS_LINE_TOP;

qelStatsOverlayLocal::qelStatsOverlayLocal() { g_pStatsOverlay = this; }

// Each row sets up its own 2D projection over the viewport, so an overlay
// drawn in the middle of the game's frame lands where one drawn after it does.
void qelStatsOverlayLocal::DrawLine(const qelStatsLine& line) {
    if (qelRHI::cState) {
        const qelRHIViewport viewport = *qelRHI::cState->GetViewport();
        g_pMatrixStack->PushIdentity(MM_PROJECTION);
        g_pMatrixStack->PushIdentity(MM_MODELVIEW);
        Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
        FitBelowTheLast(static_cast<float>(viewport.height));
    }
    qelFont* font = qelFont::Get("confont");
    if (line.label) DrawPart(font, line.label, LABEL_X, STATS_LABEL_COLOR);
    DrawValue(font, line);
    if (qelRHI::cState) Draw_End2D();
    if (s_bPrinting) PrintLine(line);
    g_statsLineY += STATS_LINE_STEP;
}

void qelStatsOverlayLocal::Skip() { g_statsLineY += STATS_LINE_STEP; }

void qelStatsOverlayLocal::Reset() {
    g_statsLineY = STATS_LINE_TOP;
    s_columnX = 0.0f;
    s_rowsRight = 0.0f;
    if (s_bPrinting) g_pSystem->Printf("stat: end of frame\n");
    s_bPrinting = s_bPrintRequested;
    s_bPrintRequested = false;
}

void qelStatsOverlayLocal::RequestPrint() { s_bPrintRequested = true; }
