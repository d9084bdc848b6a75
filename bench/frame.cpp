// One view of the demo level from its player start drawn whole by the
// render world (grid walk, G-buffer, deferred lighting, fog and the
// post-processing chain), against the level's placements' sections drawn
// straight into the window with one program and no passes. Each frame waits
// for the GPU; 60 frames settle the caches before the 300 that are timed.
// Real OpenGL in the tests' hidden window: run under xvfb-run when there is
// no display.

#include <benchmark/benchmark.h>

#include <string>

#include "gamePackageBench.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "game/levelData/mapReader.h"
#include "game/player/player.h"
#include "game/world/worldLocal.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/render.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/staticMesh.h"
#include "renderer/uniformBlocks.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "support/packedMap.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 PLAYER_START = 100;
// The eye over the puppet's feet until its postures say otherwise.
constexpr float EYE_HEIGHT = 51.2f;
constexpr int32 SETTLING_FRAMES = 60;
constexpr int32 TIMED_FRAMES = 300;

class FrameBench {
public:
    static FrameBench& Get() {
        static FrameBench bench;
        return bench;
    }

    // Sets the eye up as the puppet would before each frame.
    void SetUpEye() {
        view.m_origin = m_start;
        view.m_yaw = m_yaw;
        view.m_pitch = view.m_roll = 0.0f;
        view.m_orientation = qelQuat(0.0f, 0.0f, qelAngle::Wrap(m_yaw + qelMath::PI));
        view.SetViewSize();
        view.m_zNear = 1.0f;
        view.SetFov(90.0f);
        view.Setup();
        view.BuildFrustum();
    }

    // One view of the render world from the start, as the game draws it.
    void DrawFrame() {
        SetUpEye();
        renderWorld->Draw(*player);
    }

    bool ready = false;
    qelRenderView view;
    qelPlayer* player = nullptr;
    qelRenderWorld* renderWorld = nullptr;

private:
    FrameBench() {
        if (!m_package.opened || !ReadStart()) return;
        // What the renderer's start adds to the package's resources.
        qelRender::InitUniformBlocks();
        g_pMatrixStack->Init();
        g_pRenderPostProcess->Init();
        g_renderSceneLocal.Init(view);
        if (!g_pWorld->LoadMap(DEMO)) return;
        renderWorld = new qelRenderWorld;
        m_package.game->m_localPlayers = 1;
        player = m_package.game->GetPlayer(0);
        player->m_pView = &view;
        player->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
        SetUpEye();
        view.m_previous = view.m_current;
        ready = true;
    }

    bool ReadStart() {
        qelMapData map;
        if (!ReadPackedMap(DEMO, map)) return false;
        const mapActorEntry_t* start = FindMapActorOfType(map, PLAYER_START);
        if (!start) return false;
        const float* o = start->header.origin;
        m_start = qelVec3(o[0], o[1], o[2] + EYE_HEIGHT);
        m_yaw = start->header.yaw;
        return true;
    }

    GamePackageBench m_package;
    qelVec3 m_start;
    float m_yaw = 0.0f;
};

template <typename Frame>
void TimeFrames(benchmark::State& state, Frame&& frame) {
    for (int32 i = 0; i < SETTLING_FRAMES; i++) frame();
    qglFinish();
    for (auto _ : state) {
        frame();
        qglFinish();
    }
}

void BM_DemoLevelFrameFromTheStart(benchmark::State& state) {
    FrameBench& bench = FrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    TimeFrames(state, [&bench] { bench.DrawFrame(); });
}
BENCHMARK(BM_DemoLevelFrameFromTheStart)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// The same frame with the hardware occlusion queries off (0) and on (1).
void BM_DemoLevelFrameOcclusionQueries(benchmark::State& state) {
    FrameBench& bench = FrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    const qelStr kept(r_useocclusionquery.GetValue());
    r_useocclusionquery.Set(state.range(0) ? "1" : "0");
    TimeFrames(state, [&bench] { bench.DrawFrame(); });
    r_useocclusionquery.Set(kept.c_str());
}
BENCHMARK(BM_DemoLevelFrameOcclusionQueries)->Arg(0)->Arg(1)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// Every placement's sections with the forward world program, depth-tested,
// in the window: what drawing the level costs without the frame around it.
void BM_DemoLevelSectionsOneProgram(benchmark::State& state) {
    FrameBench& bench = FrameBench::Get();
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
    });
}
BENCHMARK(BM_DemoLevelSectionsOneProgram)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace

