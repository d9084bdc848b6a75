/*
 * Paints one line of text over a cleared window and presents it at once, setting up projection,
 * shader and blending itself on each draw, since it runs in the middle of a long job. The input is
 * pumped on the same path.
 */
#include "tools/obj/objProgress.h"

#include <cstdarg>

#include "framework/kstring.h"

#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "system/input.h"
#include "system/system.h"

void qelObjProgress::Show(bool always, const char* format, ...) {
    if (!qelRHI::cState) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call gets through whatever the clock says. A skipped call leaves m_lastShown
    // alone, so with 33 ms to wait, calls 20 and 40 ms after a drawn line skip and draw.
    if (!always && m_bShown && now - m_lastShown < std::chrono::milliseconds(FRAME_MS)) return;
    m_lastShown = now;
    m_bShown = true;
    va_list args;
    va_start(args, format);
    const char* text = qelStr::VFormat(format, args);
    va_end(args);

    qelRHI::cState->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    if (g_pInput) g_pInput->PollInput();
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    // The glyphs' shapes are in their alpha, as the console draws them.
    qelRHI::cState->SetDepthTest(false);
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    const qelColor4b yellow{0xff, 0xff, 0x00, 0xff};
    qelFont::DrawString(qelFont::Get("confont"), text, 8.0f, 8.0f, 1.0f, false, yellow, yellow);
    qelRHI::cState->PipelineSync();
    if (g_pSystem->GetWindow()) qelRHI::cState->SwapBuffers();
}
