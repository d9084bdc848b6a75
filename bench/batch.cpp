// The vertex batch: 10,000 small quads queued and flushed through the batch
// against the same geometry, prebuilt once, handed straight to DrawElements;
// and the queueing alone. Text: 30 console-length lines drawn with a bitmap
// font against the same number of bare AddQuad calls and flushes, and the
// lines measured. Real OpenGL in a hidden window: run under xvfb-run
// when there is no display. Both draws wait for the GPU, so the difference
// is the batch's own work.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cvar.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/render.h"
#include "renderer/renderFont.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "support/glContext.h"

namespace {

// Measures the global batch g_batchedVertices and the text drawing against bare calls with
// matching geometry. The drawing benchmarks share one window, projection and bound texture, set up
// by the first call to BatchBench::Get, and skip with the window's error when that failed. The
// queueing and measuring benchmarks don't call it and so need no window. The global batch is
// shared by them all, so each loop that queues into it must also empty it, by a draw or by Reset.
constexpr int QUADS = 10000;
constexpr qelColor4b COLOR = {255, 128, 0, 255};
// Describes qelBatchedVertex to the bare DrawElements call, which is also given the element count
// 3 by hand. A change to that struct has to be carried over to both.
constexpr qelRHIVertexLayoutElement LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};

// Lays the quads out 300 to a row, one unit apart, so 1 x 1 quads touch without overlapping. Quad
// 301 lies at (1, 1), and 10,000 quads fill 33 rows and 100 places of the next.
float QuadX(int i) { return static_cast<float>(i % 300); }
float QuadY(int i) { return static_cast<float>(i / 300); }

class BatchBench {
public:
    static BatchBench& Get() {
        static BatchBench bench;
        return bench;
    }

    bool ready = false;
    std::vector<qelBatchedVertex> vertices;
    // 16-bit indices can address 65,536 vertices; at four vertices a quad, 10,000 quads take
    // 40,000. Raising QUADS much further would pass that limit.
    std::vector<uint16> indices;

private:
    BatchBench() {
        // Leaves ready false when no window opens. The object is static, so the setup is not tried
        // again for later benchmarks.
        if (!OpenBenchGLContext(m_dir)) return;
        qelRender::InitUniformBlocks();
        qelRender::Init();
        // The projection spans the whole test window, so the quads' sizes are in window units.
        Draw_SetOrtho2D(0.0f, 0.0f, TestGLWindow::WIDTH, TestGLWindow::HEIGHT);
        const uint8 white[4] = {255, 255, 255, 255};
        qelRHITexture* texture =
            qelRHI::cState->Create2DTexture(white, RTW_REPEAT, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, 0, 1, 1, 1);
        // Takes a reference of its own before binding, so the texture's life doesn't depend on the
        // binding alone.
        texture->AddRef();
        qelRHI::cState->BindTexture(texture);

        // A separate batch, so the global one stays empty. It gets the same AddQuad calls as the
        // timed loop, and its contents are copied out because it ends with this constructor.
        qelBatchedVertices prebuilt;
        for (int i = 0; i < QUADS; i++) prebuilt.AddQuad(QuadX(i), QuadY(i), 0, 1, 1, 0, 0, 1, 1, COLOR);
        vertices.assign(prebuilt.m_drawVertices.Begin(), prebuilt.m_drawVertices.End());
        indices.assign(prebuilt.m_indices.Begin(), prebuilt.m_indices.End());
        ready = true;
    }

    GLTestSystem m_system;
    TempDir m_dir;
};

void BM_BatchQueueAndFlush(benchmark::State& state) {
    BatchBench& bench = BatchBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    for (auto _ : state) {
        for (int i = 0; i < QUADS; i++) g_batchedVertices.AddQuad(QuadX(i), QuadY(i), 0, 1, 1, 0, 0, 1, 1, COLOR);
        // Called once after all the quads are queued, so the whole set goes through as one flush.
        g_batchedVertices.DrawTriangles();
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_BatchQueueAndFlush)->Unit(benchmark::kMicrosecond);

void BM_PrebuiltDrawElements(benchmark::State& state) {
    BatchBench& bench = BatchBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    for (auto _ : state) {
        qelRHI::cState->DrawElements(RPT_TRIANGLES, bench.vertices.data(), bench.indices.data(),
                                     static_cast<int32>(bench.vertices.size()), static_cast<int32>(bench.indices.size()),
                                     LAYOUT, 3, sizeof(qelBatchedVertex), 2);
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_PrebuiltDrawElements)->Unit(benchmark::kMicrosecond);

void BM_BatchQueueOnly(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < QUADS; i++) g_batchedVertices.AddQuad(QuadX(i), QuadY(i), 0, 1, 1, 0, 0, 1, 1, COLOR);
        benchmark::DoNotOptimize(g_batchedVertices.m_drawVertices.Begin());
        // Throws the quads away undrawn; without it the batch would grow from pass to pass and
        // leave its contents to the next benchmark.
        g_batchedVertices.Reset();
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_BatchQueueOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

constexpr int LINES = 30;
constexpr int LINE_LENGTH = 100;

// A bitmap font whose every glyph is 8 x 16 over no texture.
qelFont& BenchFont() {
    // Built on first use and kept for the rest of the run, so callers may hold the reference.
    static qelFont* s_pFont = [] {
        auto* font = new qelFont();
        for (int c = 0; c < qelFont::NUM_GLYPHS; c++) qelFont::SetGlyph(font, c, 0, 0, 8, 16, 0);
        // Set by hand, as the glyphs are filled in directly and no font file is loaded.
        font->m_bLoaded = true;
        font->m_bNoDistanceField = true;
        return font;
    }();
    return *s_pFont;
}

const std::vector<std::string>& Lines() {
    static std::vector<std::string> lines = [] {
        std::vector<std::string> text;
        for (int i = 0; i < LINES; i++) {
            std::string line;
            for (int c = 0; c < LINE_LENGTH; c++) line += static_cast<char>(' ' + (i * 7 + c) % 95);
            text.push_back(line);
        }
        return text;
    }();
    return lines;
}

void BM_DrawStringLines(benchmark::State& state) {
    BatchBench& bench = BatchBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    qelFont& font = BenchFont();
    for (auto _ : state) {
        for (int i = 0; i < LINES; i++) {
            // Lines are 16 apart, the glyph height, so they stack without overlap; the last starts
            // at 464.
            qelFont::DrawString(&font, Lines()[i].c_str(), 0.0f, static_cast<float>(i * 16), 1.0f, false, COLOR, COLOR);
        }
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * LINES * LINE_LENGTH);
}
BENCHMARK(BM_DrawStringLines)->Unit(benchmark::kMicrosecond);

void BM_BareQuadLines(benchmark::State& state) {
    BatchBench& bench = BatchBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    for (auto _ : state) {
        for (int i = 0; i < LINES; i++) {
            for (int c = 0; c < LINE_LENGTH; c++) {
                // Places quads on the grid of the 8 x 16 glyphs; the last one lies at (792, 464).
                g_batchedVertices.AddQuad(static_cast<float>(c * 8), static_cast<float>(i * 16), 0, 8, 16, 0, 0, 1, 1,
                                          COLOR);
            }
            // Flushes after each line rather than once a pass, which makes 30 draws.
            g_batchedVertices.DrawTriangles();
        }
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * LINES * LINE_LENGTH);
}
BENCHMARK(BM_BareQuadLines)->Unit(benchmark::kMicrosecond);

void BM_StringWidthLines(benchmark::State& state) {
    qelFont& font = BenchFont();
    for (auto _ : state) {
        float total = 0.0f;
        for (const std::string& line : Lines()) total += qelFont::StringWidth(&font, line.c_str(), 1.0f, 0);
        // Using the sum keeps the compiler from dropping the StringWidth calls.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * LINES * LINE_LENGTH);
}
BENCHMARK(BM_StringWidthLines)->Unit(benchmark::kMicrosecond);

}  // namespace
