// The vertex batch: 10,000 small quads queued and flushed through the batch
// against the same geometry, prebuilt once, handed straight to DrawElements;
// and the queueing alone. Real OpenGL in a hidden window: run under xvfb-run
// when there is no display. Both draws wait for the GPU, so the difference
// is the batch's own work.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/cvar.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/render.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "support/glContext.h"

namespace {

constexpr int QUADS = 10000;
constexpr qelColor4b COLOR = {255, 128, 0, 255};
constexpr qelRHIVertexLayoutElement LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};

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
    std::vector<uint16> indices;

private:
    BatchBench() {
        if (!TestGLWindow::Open()) return;
        qf_basepath.Set(m_dir.Path().c_str());
        developer.Set("1");
        for (const char* program : {"progs/default.shader", "progs/uniformBlocks.inc"}) {
            m_dir.Write(program, ReadGameDataFile(program));
        }
        qelRHI::Init();
        qelRender::InitUniformBlocks();
        qelRender::Init();
        Draw_SetOrtho2D(0.0f, 0.0f, TestGLWindow::WIDTH, TestGLWindow::HEIGHT);
        const uint8 white[4] = {255, 255, 255, 255};
        qelRHITexture* texture =
            qelRHI::cState->Create2DTexture(white, RTW_REPEAT, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, 0, 1, 1, 1);
        texture->AddRef();
        qelRHI::cState->BindTexture(texture);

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
        g_batchedVertices.Reset();
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_BatchQueueOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
