// The console's canvas: the renderer's 2D batch for its quads and its fonts
// for the text.

#include "core/consoleCanvas.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"

namespace {

class qelConsoleCanvasLocal : public qelConsoleCanvas {
public:
    qelConsoleCanvasLocal() { g_pConsoleCanvas = this; }

    void Begin(float width, float height) override;
    void Quad(float x, float y, float width, float height, const qelColor4b& color) override;
    void Flush() override;
    void Text(qelFont* font, const char* text, float x, float y, const qelColor4b& color) override;
    float TextWidth(qelFont* font, const char* text, int32 limit) override;
    qelFont* FindFont(const char* name) override { return qelFont::Get(name); }
};

qelConsoleCanvasLocal s_consoleCanvas;

void qelConsoleCanvasLocal::Begin(float width, float height) {
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
    if (!qelRHI::cState) return;
    qelRHI::cState->SetDepthTest(false);
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
}

// The quads are plain colour: the default program multiplies by white. The
// texture is bound here, not once at Begin, because text drawn between
// (the fps counter) leaves its font's glyph sheet bound.
void qelConsoleCanvasLocal::Flush() {
    if (qelRHI::cState) {
        qelRHI::cState->SetActiveTextureUnit(0);
        qelRHI::cState->BindTexture(
            g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST)->m_pTexture.Get());
    }
    g_batchedVertices.DrawTriangles();
}

void qelConsoleCanvasLocal::Quad(float x, float y, float width, float height, const qelColor4b& color) {
    g_batchedVertices.AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
}

void qelConsoleCanvasLocal::Text(qelFont* font, const char* text, float x, float y, const qelColor4b& color) {
    qelFont::DrawString(font, text, x, y, 1.0f, false, color, color);
}

float qelConsoleCanvasLocal::TextWidth(qelFont* font, const char* text, int32 limit) {
    return qelFont::StringWidth(font, text, 1.0f, limit);
}

}  // namespace
