// The scene's lighting on the built demo level: loading its lightmap pages
// (inflate and texture upload) against zlib's inflate of the same streams
// alone; and the lighting step (lightmaps, then the deferred lights) with
// 16 lights in view against the same step with none. Real OpenGL in the
// tests' hidden window: run under xvfb-run when there is no display. Every
// iteration waits for the GPU.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "core/blockArchive.h"
#include "gamePackageBench.h"
#include "game/levelData/mapRecords.h"
#include "renderer/matrixStack.h"
#include "renderer/render.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/opengl/glFunctions.h"
#include "renderer/sceneTestView.h"

namespace {

constexpr int SCENE_SIZE = 512;
constexpr int LIGHTS = 16;

class LightmapBench : public GamePackageBench {
public:
    static LightmapBench& Get() {
        static LightmapBench bench;
        return bench;
    }

    qelBlockArchive pages;
    qelRenderView view;
    bool ready = false;

private:
    LightmapBench() {
        if (!opened) return;
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile("levels/demo.map", &data, g_tagFile);
        if (size <= 0) return;
        qelBlockArchive level(data, size);
        qelBlockArchive lightmaps;
        if (!level.GetArchive(mapFile::BLOCK_LIGHTMAPS, lightmaps) || !lightmaps.GetArchive(1, pages)) return;
        qelRender::InitUniformBlocks();
        g_pMatrixStack->Init();
        SceneTest_SetUpView(view, SCENE_SIZE);
        view.UploadViewBlock();
        g_pRenderScene->CreateTargets(SCENE_SIZE, SCENE_SIZE);
        qelRHIRenderTarget* gBuffer =
            qelRenderTargetCache::GetRenderTarget(SCENE_SIZE, SCENE_SIZE, RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
        for (int32 i = 0; i < 4; i++) {
            const bool depth = i == GBUFFER_DEPTH;
            gBuffer->AttachColor(i, qelRenderTargetCache::GetTexture(gBuffer, depth ? RTPF_R32F : RTPF_RGBA8,
                                                                     depth ? RTDF_RED : RTDF_RGBA, RTF_LINEAR),
                                 depth ? RTPF_R32F : RTPF_RGBA8, 0);
        }
        g_renderSceneLocal.m_gBuffer = gBuffer;
        ready = pages.GetBlockCount() > 0;
    }
};

void BM_LoadDemoLightmapPages(benchmark::State& state) {
    LightmapBench& bench = LightmapBench::Get();
    if (!bench.ready) return state.SkipWithError("no demo level lightmaps");
    for (auto _ : state) {
        g_renderSceneLocal.LoadLightmaps(bench.pages);
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * bench.pages.GetBlockCount());
}
BENCHMARK(BM_LoadDemoLightmapPages)->Unit(benchmark::kMillisecond);

// The same streams inflated into one page buffer, nothing else.
void BM_InflateDemoPagesAlone(benchmark::State& state) {
    LightmapBench& bench = LightmapBench::Get();
    if (!bench.ready) return state.SkipWithError("no demo level lightmaps");
    std::vector<uint8> page(mapFile::LIGHTMAP_PAGE_BYTES);
    for (auto _ : state) {
        for (int32 i = 0; i < bench.pages.GetBlockCount(); i++) {
            int32 size = 0;
            uint8* bytes = bench.pages.GetBlock(i, &size);
            z_stream stream{};
            inflateInit2(&stream, -15);
            stream.next_in = bytes;
            stream.avail_in = static_cast<uInt>(size);
            stream.next_out = page.data();
            stream.avail_out = static_cast<uInt>(page.size());
            benchmark::DoNotOptimize(inflate(&stream, Z_SYNC_FLUSH));
            inflateEnd(&stream);
        }
    }
    state.SetItemsProcessed(state.iterations() * bench.pages.GetBlockCount());
}
BENCHMARK(BM_InflateDemoPagesAlone)->Unit(benchmark::kMillisecond);

// Lights 300 units ahead in a row, each 200 across: all in view, none
// around the eye, so each is cut to its rectangle.
void LightingStep(benchmark::State& state, int lights) {
    LightmapBench& bench = LightmapBench::Get();
    if (!bench.ready) return state.SkipWithError("no demo level lightmaps");
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    for (auto _ : state) {
        scene.m_lights.Clear();
        for (int i = 0; i < lights; i++) {
            sceneLight_t* light = scene.m_lights.PushNew();
            *light = sceneLight_t{};
            light->vOrigin = qelVec3(static_cast<float>(i - LIGHTS / 2) * 30.0f, -300.0f, 0.0f);
            light->vExtents = qelVec3(100.0f, 100.0f, 100.0f);
            light->vColor = qelVec3(0.5f, 0.4f, 0.3f);
            light->ambience = 0.2f;
            light->falloff = 0.5f;
            light->bounds = qelBBox(light->vOrigin - light->vExtents, light->vOrigin + light->vExtents);
        }
        scene.DrawLightmaps(bench.view);
        scene.DrawLights(bench.view);
        qglFinish();
    }
}

void BM_LightingStepSixteenLights(benchmark::State& state) { LightingStep(state, LIGHTS); }
BENCHMARK(BM_LightingStepSixteenLights)->Unit(benchmark::kMillisecond);

void BM_LightingStepNoLights(benchmark::State& state) { LightingStep(state, 0); }
BENCHMARK(BM_LightingStepNoLights)->Unit(benchmark::kMillisecond);

}  // namespace
