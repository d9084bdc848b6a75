// Level loading: the demo level from the built game.qpf, a generated map
// of 4,000 regions and one of 10,922 stacked bridges (refused), each loaded
// into the world and unloaded again, against reading the same files through
// the package file system alone; crates
// resting on the demo level ticked, against their region queries alone. Real OpenGL
// in a hidden window (the placements' meshes and lightmap buffers): run under
// xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gamePackageBench.h"
#include "map/mapFixtures.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/levelData/mapWriter.h"
#include "game/world/worldLocal.h"
#include "rhi/rhi.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr const char* LARGE = "levels/large.map";
// 10,922 bridge triangles over one corner: the most points a map holds.
constexpr const char* STACKED = "levels/stacked.map";
// 50 x 40 squares of two triangles each.
constexpr int32 LARGE_COLUMNS = 50;
constexpr int32 LARGE_ROWS = 40;

// A flat floor of 4,000 regions in one set, one cell with a placement.
qelMapData LargeMap() {
    qelMapData map;
    for (int32 y = 0; y <= LARGE_ROWS; y++) {
        for (int32 x = 0; x <= LARGE_COLUMNS; x++) map.points.Push({64.0f * x, 64.0f * y, 0.0f, 128.0f});
    }
    mapRegionSet_t set{};
    set.zFar = set.zFarWater = 1024.0f;
    map.regionSets.Push(set);
    auto point = [](int32 x, int32 y) { return static_cast<int16>(y * (LARGE_COLUMNS + 1) + x); };
    for (int32 y = 0; y < LARGE_ROWS; y++) {
        for (int32 x = 0; x < LARGE_COLUMNS; x++) {
            mapRegion_t a;
            a.points[0] = point(x, y);
            a.points[1] = point(x + 1, y);
            a.points[2] = point(x + 1, y + 1);
            mapRegion_t b;
            b.points[0] = point(x, y);
            b.points[1] = point(x + 1, y + 1);
            b.points[2] = point(x, y + 1);
            map.regions.Push(a);
            map.regions.Push(b);
        }
    }
    map.columns = 1;
    map.rows = 1;
    for (float value : {0.0f, 0.0f}) map.cellMins.Push(value);
    for (float value : {64.0f * LARGE_COLUMNS, 64.0f * LARGE_ROWS}) map.cellMaxs.Push(value);
    mapPlacementEntry_t* placement = map.sections.PushNew()->placements.PushNew();
    placement->record.origin = qelVec3(100.0f, 100.0f, 0.0f);
    placement->record.scale = qelVec3(1.0f, 1.0f, 1.0f);
    placement->meshName = "models/world/box.staticmesh";
    return map;
}

class LevelBench {
public:
    static LevelBench& Get() {
        static LevelBench bench;
        return bench;
    }

    bool ready = false;

private:
    LevelBench() {
        if (!m_package.opened) return;
        // Developer mode reads the generated map as a loose file.
        qelBlockArchive large(qelBlockArchive::NEW);
        MapFile_Build(LargeMap(), large);
        void* data = nullptr;
        int32 size = 0;
        large.GetData(&data, &size);
        m_package.dir.Write(LARGE, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
        qelBlockArchive stacked(qelBlockArchive::NEW);
        MapFile_Build(mapfixture::StackedBridgeMap(10922), stacked);
        stacked.GetData(&data, &size);
        m_package.dir.Write(STACKED, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
        ready = true;
    }

    GamePackageBench m_package;
};

void LoadAndUnload(benchmark::State& state, const char* name) {
    if (!LevelBench::Get().ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    for (auto _ : state) {
        if (!g_pWorld->LoadMap(name)) return state.SkipWithError("the map did not load");
        g_pWorld->Unload();
        qelGame::cLocal->RemoveAllGameObjects();
    }
}

void ReadOnly(benchmark::State& state, const char* name) {
    if (!LevelBench::Get().ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    for (auto _ : state) {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(name, &data, g_tagStatic);
        benchmark::DoNotOptimize(size);
        if (data) QEL_FREE(data);
    }
}

void BM_LoadDemoLevel(benchmark::State& state) { LoadAndUnload(state, DEMO); }
BENCHMARK(BM_LoadDemoLevel)->Unit(benchmark::kMicrosecond);
void BM_ReadDemoLevel(benchmark::State& state) { ReadOnly(state, DEMO); }
BENCHMARK(BM_ReadDemoLevel)->Unit(benchmark::kMicrosecond);
void BM_Load4000Regions(benchmark::State& state) { LoadAndUnload(state, LARGE); }
BENCHMARK(BM_Load4000Regions)->Unit(benchmark::kMicrosecond);
void BM_Read4000Regions(benchmark::State& state) { ReadOnly(state, LARGE); }
BENCHMARK(BM_Read4000Regions)->Unit(benchmark::kMicrosecond);

// A map whose bridges would link every pair: refused, whatever it costs to
// find out.
void BM_LoadStackedBridges(benchmark::State& state) {
    if (!LevelBench::Get().ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_pWorld->LoadMap(STACKED));
        g_pWorld->Unload();
        qelGame::cLocal->RemoveAllGameObjects();
    }
}
BENCHMARK(BM_LoadStackedBridges)->Unit(benchmark::kMillisecond);

// 1,000 crates resting on the demo level's start floor, spawned during play
// (so each is in its region and filed in the actor tree), ticked through the
// game's object walk, against the same region queries made directly.
class Crates {
public:
    static constexpr int32 COUNT = 1000;

    explicit Crates(benchmark::State& state) {
        if (!LevelBench::Get().ready) {
            state.SkipWithError(TestGLWindow::LastError().c_str());
            return;
        }
        if (!g_pWorld->LoadMap(DEMO)) {
            state.SkipWithError("the demo level did not load");
            return;
        }
        for (int32 i = 0; i < COUNT; i++) {
            const qelVec3 at(20.0f + 24.0f * static_cast<float>(i % 32), 20.0f + 24.0f * static_cast<float>(i / 32), 0.0f);
            qelActor* crate = g_pActorFactory->Spawn(1002, at, 0.0f, 0.0f, 0.0f, true, -1);
            auto* world = crate ? static_cast<qelWorldComponent*>(crate->m_pWorldComponent) : nullptr;
            if (!world || !world->Region()) {
                state.SkipWithError("a crate found no region");
                return;
            }
            m_crates.push_back(world);
        }
        ready = true;
    }
    ~Crates() {
        g_pWorld->Unload();
        qelGame::cLocal->RemoveAllGameObjects();
    }

    bool ready = false;
    std::vector<qelWorldComponent*> m_crates;
};

void BM_TickRestingCrates(benchmark::State& state) {
    Crates crates(state);
    if (!crates.ready) return;
    for (auto _ : state) qelGame::cLocal->TickGameObjects();
    state.SetItemsProcessed(state.iterations() * Crates::COUNT);
}
BENCHMARK(BM_TickRestingCrates)->Unit(benchmark::kMicrosecond);

void BM_CrateRegionQueries(benchmark::State& state) {
    Crates crates(state);
    if (!crates.ready) return;
    for (auto _ : state) {
        for (qelWorldComponent* world : crates.m_crates) {
            const qelVec3& at = world->GetOwner()->vOrigin;
            benchmark::DoNotOptimize(world->Region()->GetFloorHeight(at));
            benchmark::DoNotOptimize(world->Region()->GetCeilingHeight(at));
            benchmark::DoNotOptimize(world->WaterLevel());
        }
    }
    state.SetItemsProcessed(state.iterations() * Crates::COUNT);
}
BENCHMARK(BM_CrateRegionQueries)->Unit(benchmark::kMicrosecond);

}  // namespace
