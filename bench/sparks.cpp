// Bouncing sparks: our sparks thrown over the demo level's start floor, as
// many as a definition may have alive (200), and ticked for a second as the
// game ticks its objects, colliding with the floor and walls, against the
// same sparks with FXF_NOCOLLISION.
// A tick's share of the time (the counter "seconds_per_tick") compares with the
// 16.67 ms a tick may take at 60 ticks a second. Real OpenGL in a hidden
// window: run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include "gamePackageBench.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/world/world.h"
#include "math/random.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 SPARKS = qelParticleManager::MAX_ALIVE_PER_DEFINITION;
constexpr int32 TICKS = 60;
const qelVec3 START(400.0f, 400.0f, 40.0f);

class SparksBench {
public:
    static SparksBench& Get() {
        static SparksBench bench;
        return bench;
    }
    bool ready = false;

private:
    SparksBench() {
        if (!m_package.opened || !g_pWorld->LoadMap(DEMO)) return;
        m_package.game->RemoveAllGameObjects();
        qelGame::cParticleManager->Init();
        ready = true;
    }
    GamePackageBench m_package;
};

// Spawns sparks at the start until the definition has all it may.
void Throw(uint16 flags) {
    qelRegion* region = g_pWorld->FindRegionAtPoint(nullptr, START);
    const qelStr sparks("particles/sparks.particle");
    while (qelParticle::LiveCount() < SPARKS) {
        qelGame::cParticleManager->SpawnParticles(sparks, nullptr, qelVec3(0, 0, 0), START, qelQuat(0, 0, 0, 1),
                                                  region, nullptr, -1, flags, qelParticleManager::NET_NEVER);
    }
}

void Clear() {
    qelGame::cParticleManager->RemoveAll();
    qelGame::cLocal->TickGameObjects();
}

void Run(benchmark::State& state, uint16 flags) {
    SparksBench& bench = SparksBench::Get();
    if (!bench.ready) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    qelMath::RestoreRandomSeed(500);
    for (auto _ : state) {
        state.PauseTiming();
        Throw(flags);
        state.ResumeTiming();
        for (int32 t = 0; t < TICKS; t++) qelGame::cLocal->TickGameObjects();
        state.PauseTiming();
        Clear();
        state.ResumeTiming();
    }
    state.counters["seconds_per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * TICKS, benchmark::Counter::kIsRate |
                                                                                benchmark::Counter::kInvert);
}

void BM_SparksBouncing(benchmark::State& state) { Run(state, 0); }
void BM_SparksWithoutCollision(benchmark::State& state) { Run(state, FXF_NOCOLLISION); }

BENCHMARK(BM_SparksBouncing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparksWithoutCollision)->Unit(benchmark::kMillisecond);

}  // namespace
