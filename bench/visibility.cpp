// The visibility builder on the built demo level: the read-back's lookup
// of every candidate among the picture's sorted distinct colours against a
// plain scan of all 16,384 pixels per candidate (the same picture, the
// level-view from the first sample of region 0), and the whole build's time
// per region at the default spacing. Real OpenGL in the tests' hidden
// window: run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "game/levelData/mapReader.h"
#include "gamePackageBench.h"
#include "renderer/matrixStack.h"
#include "renderer/render.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "tools/visibility/visibility.h"

namespace {

// Regions the whole-build figure renders; the time is reported per region.
constexpr int32 BUILD_REGIONS = 2;

class VisibilityBench : public GamePackageBench {
public:
    static VisibilityBench& Get() {
        static VisibilityBench bench;
        return bench;
    }

    qelMapData map;
    qelArray<visSection_t> sections;
    qelArray<visMesh_t*> candidates;
    std::vector<uint32> picture;
    bool ready = false;

private:
    VisibilityBench() {
        if (!opened) return;
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile("levels/demo.map", &data, g_tagFile);
        mapReadReport_t report;
        if (size <= 0 || !MapFile_Read(data, size, map, report)) return;
        qelRender::InitUniformBlocks();
        g_pMatrixStack->Init();
        visRender_t render;
        Vis_SetupView(render.view);
        render.program = qelRHI::cShaderManager->FindShader(VIS_PROGRAM);
        if (!render.program || !render.program->HasOwnSource()) return;
        std::vector<uint32> scratch(VIS_PIXEL_COUNT);
        render.pixels = scratch.data();
        Vis_LoadSections(map, sections);
        visRegion_t region;
        if (!Vis_ReadRegion(map, 0, region)) return;
        qelVec3 centre;
        qelBBox bounds;
        Vis_RegionBounds(region, centre, bounds);
        render.view.m_zFar = region.zFar + VIS_FAR_EXTRA;
        Vis_FindCandidates(sections, bounds, render.view.m_zFar, candidates);
        Vis_SetRenderState(render);
        qelBitMask row(MapData_PlacementCount(map));
        Vis_RenderViewsFromPoint(render, 0.0f, 1, region.floor[0], region, candidates, row);
        // The last render's picture, still in the frame buffer.
        picture.resize(VIS_PIXEL_COUNT);
        void* destination = picture.data();
        qelRHI::cState->ReadPixels(&destination, true);
        ready = candidates.Length() > 0;
    }
};

// Each iteration copies the picture, prepares it (the count of values to
// look in) and looks every candidate's colour up in it.
template <typename Prepare, typename Contains>
void TimeReadBack(benchmark::State& state, Prepare prepare, Contains contains) {
    VisibilityBench& bench = VisibilityBench::Get();
    if (!bench.ready) return state.SkipWithError("no demo level or no program");
    std::vector<uint32> pixels(VIS_PIXEL_COUNT);
    int32 found = 0;
    for (auto _ : state) {
        std::memcpy(pixels.data(), bench.picture.data(), VIS_READBACK_BYTES);
        const int32 count = prepare(pixels.data());
        found = 0;
        for (const visMesh_t* candidate : bench.candidates) {
            if (candidate->pixel != VIS_BACKGROUND && contains(pixels.data(), count, candidate->pixel)) found++;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["candidates"] = static_cast<double>(bench.candidates.Length());
    state.counters["found"] = found;
}

void BM_ReadBackSortedDistinct(benchmark::State& state) {
    TimeReadBack(
        state, [](uint32* pixels) { return Vis_DistinctPixels(pixels, VIS_PIXEL_COUNT); },
        [](const uint32* pixels, int32 count, uint32 value) { return std::binary_search(pixels, pixels + count, value); });
}
BENCHMARK(BM_ReadBackSortedDistinct)->Unit(benchmark::kMicrosecond);

void BM_ReadBackPlainScan(benchmark::State& state) {
    TimeReadBack(
        state, [](uint32*) { return VIS_PIXEL_COUNT; },
        [](const uint32* pixels, int32 count, uint32 value) { return std::find(pixels, pixels + count, value) != pixels + count; });
}
BENCHMARK(BM_ReadBackPlainScan)->Unit(benchmark::kMicrosecond);

// The build over the demo's first regions, one run: its time per region.
void BM_BuildPerRegion(benchmark::State& state) {
    VisibilityBench& bench = VisibilityBench::Get();
    if (!bench.ready) return state.SkipWithError("no demo level or no program");
    qelMapData map = bench.map;
    while (map.regions.Length() > static_cast<uint32>(BUILD_REGIONS)) map.regions.Remove(map.regions.Length() - 1);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        visBuildResult_t result;
        Vis_Build(map, VIS_DEFAULT_SPACING, result);
        benchmark::DoNotOptimize(result.rows);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["regions"] = BUILD_REGIONS;
    state.counters["ms_per_region"] = 1000.0 * seconds / BUILD_REGIONS;
}
BENCHMARK(BM_BuildPerRegion)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
