// One view of the demo level from its player start drawn whole by the
// render world (grid walk, G-buffer, deferred lighting, fog and the
// post-processing chain), against the level's placements' sections drawn
// straight into the window with one program and no passes. Each frame waits
// for the GPU; 60 frames settle the caches before the 300 that are timed.
// Real OpenGL in the tests' hidden window: run under xvfb-run when there is
// no display.

#include <benchmark/benchmark.h>

#include <string>

#include "demoFrameBench.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

using namespace demoframe;

constexpr int32 SETTLING_FRAMES = 60;
constexpr int32 TIMED_FRAMES = 300;

void BM_DemoLevelFrameFromTheStart(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    TimeFrames(state, [&bench] { bench.DrawFrame(); }, SETTLING_FRAMES);
}
BENCHMARK(BM_DemoLevelFrameFromTheStart)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// The same frame with the hardware occlusion queries off (0) and on (1).
void BM_DemoLevelFrameOcclusionQueries(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    const qelStr kept(r_useocclusionquery.GetValue());
    r_useocclusionquery.Set(state.range(0) ? "1" : "0");
    TimeFrames(state, [&bench] { bench.DrawFrame(); }, SETTLING_FRAMES);
    r_useocclusionquery.Set(kept.c_str());
}
BENCHMARK(BM_DemoLevelFrameOcclusionQueries)->Arg(0)->Arg(1)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// Every placement's sections with the forward world program, depth-tested,
// in the window: what drawing the level costs without the frame around it.
void BM_DemoLevelSectionsOneProgram(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    qelRHIState* rhi = qelRHI::cState;
    qelRHIShader* program = qelRHI::cShaderManager->FindShader("progs/world");
    static constexpr qelRHIVertexLayoutElement LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {3, 3, 20}};
    const float white[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    TimeFrames(state, [&] {
        bench.SetUpEye();
        bench.view.UploadViewBlock();
        rhi->UnbindRenderTarget();
        rhi->SetViewport2();
        rhi->SetScissor(false);
        rhi->SetDepthTest(true);
        rhi->SetDepthMask(1);
        rhi->Clear(RBB_COLOR | RBB_DEPTH);
        program->Bind();
        rhi->SetConstantAttribute(2, white);
        qelArray<qelGridSection>& cells = g_pWorld->m_gridBounds;
        for (uint32 c = 0; c < cells.Length(); c++) {
            qelArray<qelStaticMeshPlacement>& placements = cells[c].placements;
            for (uint32 p = 0; p < placements.Length(); p++) {
                qelStaticMesh* mesh = placements[p].mesh.Get();
                if (!mesh || !mesh->m_pVertexBuffer.IsValid()) continue;
                staticParams_t params = {placements[p].modelMatrix};
                g_staticParamsBlock->Update(&params, 0, sizeof(params));
                for (uint32 s = 0; s < mesh->m_sections.Length(); s++) {
                    const qelStaticMesh::section_t& section = mesh->m_sections[s];
                    rhi->DrawVertexLayout(RPT_TRIANGLES, mesh->m_pVertexBuffer.Get(), mesh->m_pIndexBuffer.Get(),
                                          LAYOUT, 3, section.indexCount, section.firstIndex);
                }
            }
        }
    }, SETTLING_FRAMES);
}
BENCHMARK(BM_DemoLevelSectionsOneProgram)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace

