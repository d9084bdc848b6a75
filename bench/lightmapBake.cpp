// The lightmap builder on the built demo level: the whole bake (sections
// prepared, every texel traced, stored) with every job thread receiving
// work against jobs_concurrentThreads 0, where the caller runs each list
// alone. One run each: a bake takes seconds. The counter is the texels.

#include <benchmark/benchmark.h>

#include <string>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapReader.h"
#include "system/parallelJobManager.h"
#include "tools/lightmap/lightmap.h"

namespace {

bool ReadDemo(qelMapData& map) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile("levels/demo.map", &data, g_tagFile);
    mapReadReport_t report;
    const bool read = size > 0 && MapFile_Read(data, size, map, report);
    if (data) QEL_FREE(data);
    return read;
}

void Bake(benchmark::State& state, const char* concurrentThreads) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelMapData map;
    if (!ReadDemo(map)) {
        state.SkipWithError("the built package has no readable levels/demo.map");
        g_pPakFile->Shutdown();
        return;
    }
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
    state.counters["texels"] = static_cast<double>(texels);
    state.counters["threads"] = g_pParallelJobManager->GetNumThreads();
    g_pParallelJobManager->Shutdown();
    g_pPakFile->Shutdown();
}

void BM_BakeDemoEveryJobThread(benchmark::State& state) { Bake(state, "32"); }
void BM_BakeDemoCallerOnly(benchmark::State& state) { Bake(state, "0"); }

BENCHMARK(BM_BakeDemoEveryJobThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BakeDemoCallerOnly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
