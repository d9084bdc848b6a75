// Area damage among 1,000 crates spread over the demo level's regions: the
// level action's search through the actor area tree against a scan of every
// crate's box. The blasts hit for 0, so only the search is measured. Real
// OpenGL in a hidden window (the level's meshes): run under xvfb-run when
// there is no display.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/events/event.h"
#include "game/world/worldLocal.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "support/glContext.h"
#include "support/standInGame.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 CRATE = 1002;
constexpr int32 CRATES = 1000;
// Argument 0 of the blast: a 102.4-unit half-size.
constexpr float BLAST_SIZE = 2560.0f;

class ActionsBench {
public:
    static ActionsBench& Get() {
        static ActionsBench bench;
        return bench;
    }

    bool ready = false;
    std::vector<qelActor*> crates;
    qelActor* instigator = nullptr;

private:
    ActionsBench() {
        if (!OpenBenchGLContext(m_dir)) return;
        g_pRenderResources->Init();
        g_materialManager.Init();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_pActorFactory->LoadDefinitions();
        m_game->m_gameState = GS_LEVEL;
        if (!g_pWorld->LoadMap(DEMO)) return;
        m_game->RemoveAllGameObjects();
        const uint32 regions = g_pWorld->m_regions.Length();
        for (int32 i = 0; i < CRATES; i++) {
            qelRegion& region = g_pWorld->m_regions[static_cast<uint32>(i) % regions];
            qelVec3 at = region.Centroid();
            at.z = region.GetFloorHeight(at);
            qelActor* crate = g_pActorFactory->Spawn(CRATE, at, 0, 0, 0, true,
                                                     static_cast<int16>(g_pWorld->RegionIndex(&region)));
            if (!crate || !crate->m_pWorldComponent) return;
            static_cast<qelWorldComponent*>(crate->m_pWorldComponent)->LinkArea();
            crates.push_back(crate);
        }
        instigator = qelObject::ConstructObject<qelActor>();
        instigator->Spawn();
        ready = true;
    }

    GLTestSystem m_system;
    TempDir m_dir;
    ScopedGame<> m_game;
};

// Blasts at each crate's place in turn.
void BM_AreaDamageThroughTheTree(benchmark::State& state) {
    ActionsBench& bench = ActionsBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the crates did not load");
    const float args[8] = {BLAST_SIZE, 0.0f};
    size_t next = 0;
    for (auto _ : state) {
        bench.instigator->vOrigin = bench.crates[next++ % bench.crates.size()]->vOrigin;
        qelActionEvent::RunAction(bench.instigator, nullptr, 3, args, qelVec3(0.0f, 0.0f, 0.0f));
        qelActionEvent::Recorded().Clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AreaDamageThroughTheTree);

// The same query boxes tested against every crate's box.
void BM_AreaDamageScan(benchmark::State& state) {
    ActionsBench& bench = ActionsBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the crates did not load");
    const float half = BLAST_SIZE * qelActionEvent::RADIUS_UNIT;
    size_t next = 0;
    int32 hits = 0;
    for (auto _ : state) {
        const qelVec3 centre = bench.crates[next++ % bench.crates.size()]->vOrigin;
        const qelBBox query(centre - qelVec3(half, half, half), centre + qelVec3(half, half, half));
        for (qelActor* crate : bench.crates) {
            auto* world = static_cast<qelWorldComponent*>(crate->m_pWorldComponent);
            const qelBBox box = world->GetMoveBounds(qelVec3(), false, false) + 2.0f * world->radius;
            bool overlap = true;
            for (int32 axis = 0; axis < 3; axis++) {
                if (box.min[axis] > query.max[axis] || box.max[axis] < query.min[axis]) overlap = false;
            }
            hits += overlap ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AreaDamageScan);

// One event a tick for an hour of play before the measured ones: the game
// keeps no trail of its events, so an event costs as much late as early.
void BM_AnEventAfterAnHourOfEvents(benchmark::State& state) {
    constexpr int32 HOUR_OF_TICKS = 60 * 60 * 60;
    const float args[8] = {};
    const qelVec3 zero(0.0f, 0.0f, 0.0f);
    for (int32 i = 0; i < HOUR_OF_TICKS; i++) qelActionEvent::RunAction(nullptr, nullptr, 21, args, zero);
    for (auto _ : state) qelActionEvent::RunAction(nullptr, nullptr, 21, args, zero);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnEventAfterAnHourOfEvents);

}  // namespace
