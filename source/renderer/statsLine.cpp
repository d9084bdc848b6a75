#include "renderer/statsLine.h"

#include "core/cmd.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"

namespace {

constexpr float LABEL_X = 32.0f;

qelStatsOverlayLocal s_statsOverlay;

// A request waits for the end of the frame under way, so that the printed
// rows are one whole frame's.
bool s_bPrintRequested = false;
bool s_bPrinting = false;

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
        qelFont::DrawString(font, text.c_str(), x, g_statsLineY, 1.0f, false, line.color, line.color);
        part = *end ? end + 1 : end;
    }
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
    }
    qelFont* font = qelFont::Get("confont");
    if (line.label) {
        qelFont::DrawString(font, line.label, LABEL_X, g_statsLineY, 1.0f, false, STATS_LABEL_COLOR,
                            STATS_LABEL_COLOR);
    }
    DrawValue(font, line);
    if (qelRHI::cState) Draw_End2D();
    if (s_bPrinting) PrintLine(line);
    g_statsLineY += STATS_LINE_STEP;
}

void qelStatsOverlayLocal::Skip() { g_statsLineY += STATS_LINE_STEP; }

void qelStatsOverlayLocal::Reset() {
    g_statsLineY = STATS_LINE_TOP;
    if (s_bPrinting) g_pSystem->Printf("stat: end of frame\n");
    s_bPrinting = s_bPrintRequested;
    s_bPrintRequested = false;
}

void qelStatsOverlayLocal::RequestPrint() { s_bPrintRequested = true; }
