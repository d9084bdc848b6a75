// The GUI driver's frame: a window of 200 filled rectangles and 200 glyphs
// drawn by UI_Draw, one flush for each, against the same 400 quads queued
// into the vertex batch and flushed once. Real OpenGL in the tests' hidden
// window; both wait for the GPU.

#include <benchmark/benchmark.h>

#include "core/cvar.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/render.h"
#include "renderer/renderResources.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "support/glContext.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"

namespace {

// Measures what drawing through the GUI toolkit costs beside queueing quads directly. The first
// call to GuiBench::Get sets up the GL context, the renderer, the UI and one window filled by a
// BusyWidget; both benchmarks share that setup and skip themselves when it is not ready. Each
// timed pass ends by waiting for the GPU, so its work falls inside the measurement.
constexpr int RECTS = 200;
constexpr int GLYPHS = 200;
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A widget that draws the rectangles and glyphs straight through the driver.
struct BusyWidget : qelTkWidget {
    static void Draw(qelTkObject* object) {
        auto* widget = static_cast<BusyWidget*>(object);
        qelTkDriver* driver = widget->GetDriver();
        // Twenty to a row, 14 apart across and 10 down: i = 45 lands in column 5 of row 2, at x
        // 70, y 20. The 200 rectangles end at y 98, above the glyphs that start at 120.
        for (int i = 0; i < RECTS; i++) driver->FillRect({i % 20 * 14, i / 20 * 10, 12, 8}, {200, 90, 40, 255});
        for (int i = 0; i < GLYPHS; i++) {
            qelTkGlyph* glyph = widget->font->Glyph(static_cast<uint8>('A' + i % 26));
            // The letters repeat every 26 glyphs, so the check spares those that already have a
            // texture another update.
            if (!glyph->texture) driver->UpdateGlyph(glyph);
            driver->DrawGlyph(glyph, i % 20 * 14, 120 + i / 20 * 10);
        }
    }
    static inline qelTkClass cls = {"AG_Widget:BenchBusy", sizeof(qelTkWidget), nullptr, nullptr, Draw, nullptr,
                                    nullptr, {}, {}, nullptr};
    qelTkFont* font = nullptr;
};

class GuiBench {
public:
    static GuiBench& Get() {
        static GuiBench bench;
        return bench;
    }
    bool ready = false;

private:
    // Each early return leaves ready false, which is how a failed step reaches the benchmarks.
    GuiBench() {
        if (!OpenBenchGLContext(m_dir)) return;
        qelRender::InitUniformBlocks();
        qelRender::Init();
        g_pRenderResources->Init();
        if (!UI_Init()) return;
        qelTkRegisterClass(&BusyWidget::cls);
        FILE* file = fopen(DEJAVU, "rb");
        if (!file) return;
        // Static because a megabyte is too much for the stack; it also keeps the font's bytes
        // valid after the constructor returns. The font file has to fit in it.
        static uint8 bytes[1 << 20];
        const size_t size = fread(bytes, 1, sizeof(bytes), file);
        fclose(file);
        qelTkFont* font = qelTkFont::NewFromMemory("bench", bytes, size, 12);
        qelTkWindow* window = qelTkWindow::New(UI_GetDriver(), QEL_TK_WINDOW_NO_TITLE);
        window->SetGeometry(0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT);
        BusyWidget* widget = QEL_TK_NEW(BusyWidget)();
        widget->InitClass(BusyWidget::cls);
        // Set before the window is shown, since Draw reads the font without checking it.
        widget->font = font;
        widget->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
        window->Attach(widget);
        window->ShowWindow();
        // A font that failed to load still leaves a window behind, but the benchmarks then skip
        // and never call UI_Draw.
        ready = font != nullptr;
    }
    GLTestSystem m_system;
    TempDir m_dir;
};

void BM_GuiDrawOneFlushEach(benchmark::State& state) {
    if (!GuiBench::Get().ready) return state.SkipWithError("no GL context or GUI");
    for (auto _ : state) {
        UI_Draw();
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * (RECTS + GLYPHS));
}
BENCHMARK(BM_GuiDrawOneFlushEach)->Unit(benchmark::kMicrosecond);

void BM_SameQuadsInOneBatch(benchmark::State& state) {
    if (!GuiBench::Get().ready) return state.SkipWithError("no GL context or GUI");
    const qelColor4b color = {200, 90, 40, 255};
    for (auto _ : state) {
        Draw_SetOrtho2D(0.0f, 0.0f, TestGLWindow::WIDTH, TestGLWindow::HEIGHT);
        Draw_BindWhite();
        // All 400 quads share one grid and one size, the last at x 266, y 190.
        for (int i = 0; i < RECTS + GLYPHS; i++) {
            g_batchedVertices.AddQuad(static_cast<float>(i % 20 * 14), static_cast<float>(i / 20 * 10), 0, 12, 8, 0, 0,
                                      1, 1, color);
        }
        // Outside the inner loop, so the whole batch goes out in one draw.
        g_batchedVertices.DrawTriangles();
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * (RECTS + GLYPHS));
}
BENCHMARK(BM_SameQuadsInOneBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
