// The lightmap builder's whole bake (sections prepared, every texel traced,
// stored), with every job thread receiving work against
// jobs_concurrentThreads 0, where the caller runs each list alone. Two
// levels: the built demo level, and a generated floor of about 1 or 4
// million texels (the demo's floor mesh scaled up in one grid cell under the
// demo's lights and sun), whose two sizes show whether the time grows in
// step with the texels. One run each: a bake takes seconds. The counters
// are the texels and the texels per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapReader.h"
#include "system/parallelJobManager.h"
#include "tools/lightmap/lightmap.h"

namespace {

constexpr const char* FLOOR_MESH = "models/world/floor.staticmesh";
// The floor mesh: 6 x 6 tiles of 128 units, two triangles each, lit at the
// default 16 units a texel: a triangle of side 128 s takes (8 s + 1)^2 texels.
constexpr double FLOOR_TRIANGLES = 72.0;
constexpr double TEXELS_PER_TILE_UNIT = 128.0 / qelLightmapBuilder::DEFAULT_TEXEL_SIZE;
constexpr float CELL_HALF = 65536.0f;

bool ReadDemo(qelMapData& map) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile("levels/demo.map", &data, g_tagFile);
    mapReadReport_t report;
    const bool read = size > 0 && MapFile_Read(data, size, map, report);
    if (data) QEL_FREE(data);
    return read;
}

// The demo level's lights and sun over one cell holding only the floor,
// scaled so that its triangles take about `texels` in all.
void MakeFloor(qelMapData& map, double texels) {
    const double side = std::sqrt(texels / FLOOR_TRIANGLES);
    const float scale = static_cast<float>((side - 1.0) / TEXELS_PER_TILE_UNIT);
    map.cellMins.Clear();
    map.cellMaxs.Clear();
    for (int32 axis = 0; axis < 2; axis++) {
        map.cellMins.Push(-CELL_HALF);
        map.cellMaxs.Push(CELL_HALF);
    }
    map.sections.Clear();
    mapPlacementEntry_t* floor = map.sections.PushNew()->placements.PushNew();
    floor->record = mapStaticMesh_t();
    floor->record.scale = qelVec3(scale, scale, 1.0f);
    floor->record.boundsMax = qelVec3(768.0f * scale, 768.0f * scale, 1.0f);
    floor->meshName = FLOOR_MESH;
}

void Bake(benchmark::State& state, const char* concurrentThreads, double floorTexels) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelMapData map;
    if (!ReadDemo(map)) {
        state.SkipWithError("the built package has no readable levels/demo.map");
        g_pPakFile->Shutdown();
        return;
    }
    if (floorTexels > 0.0) MakeFloor(map, floorTexels);
    Cvar_Set(jobs_concurrentThreads.name, concurrentThreads);
    g_pParallelJobManager->Init();
    int64 texels = 0;
    for (auto _ : state) {
        qelLightmapBuilder builder;
        builder.LoadLights(map);
        Lightmap_RunJobs(&builder, [](int32, int32, int32 count, void* total) { *static_cast<int64*>(total) += count; },
                         &texels);
        benchmark::DoNotOptimize(builder.Textures().Length());
    }
    state.counters["texels"] = static_cast<double>(texels) / static_cast<double>(state.iterations());
    state.counters["texels_per_second"] = benchmark::Counter(static_cast<double>(texels), benchmark::Counter::kIsRate);
    state.counters["threads"] = g_pParallelJobManager->GetNumThreads();
    g_pParallelJobManager->Shutdown();
    g_pPakFile->Shutdown();
}

void BM_BakeDemoEveryJobThread(benchmark::State& state) { Bake(state, "32", 0.0); }
void BM_BakeDemoCallerOnly(benchmark::State& state) { Bake(state, "0", 0.0); }
// The argument: millions of texels.
void BM_BakeFloorEveryJobThread(benchmark::State& state) { Bake(state, "32", 1e6 * double(state.range(0))); }
void BM_BakeFloorCallerOnly(benchmark::State& state) { Bake(state, "0", 1e6 * double(state.range(0))); }

BENCHMARK(BM_BakeDemoEveryJobThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BakeDemoCallerOnly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BakeFloorEveryJobThread)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BakeFloorCallerOnly)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
