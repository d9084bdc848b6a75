// A noise among 1,000 enemies on the demo level: the walk down the world's
// actor tree against testing every enemy's box in a plain loop. The tree
// offers every enemy of the nodes it reaches; the loop only those whose
// box meets the noise's ("heard" counts them).

#include <benchmark/benchmark.h>

#include <vector>

#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/ai/noiseWalk.h"
#include "game/world/world.h"
#include "enemyField.h"
#include "gamePackageBench.h"

namespace {

constexpr int32 ENEMIES = 1000;
constexpr int32 COLUMNS = 40;
constexpr float NOISE_RADIUS = 256.0f;

class CountingWalk : public qelNoiseWalk {
public:
    void Hear(qelActor&, qelEnemyAIComponent&) override { heard++; }
    int32 heard = 0;
};

struct NoisyLevel {
    NoisyLevel() {
        if (!bench.opened || !g_pWorld->LoadMap("levels/demo.map")) return;
        bench.game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
        enemies = SpreadEnemies(ENEMIES, COLUMNS, 16.0f);
        const qelBBox& area = g_pWorld->m_actorNodes.m_bounds;
        const qelVec3 size = area.max - area.min;
        // Inside one quarter of the level, away from the middle where its
        // first two splits cross (the tree's leaves are up to 1024 units
        // from their middle to a corner, so the demo level has four).
        noise = area.min + size * 0.25f;
        ready = true;
    }

    GamePackageBench bench;
    std::vector<qelActor*> enemies;
    qelVec3 noise;
    bool ready = false;
};

NoisyLevel& Level() {
    static NoisyLevel level;
    return level;
}

qelBBox NoiseBox() {
    const qelVec3 reach(NOISE_RADIUS, NOISE_RADIUS, NOISE_RADIUS);
    return qelBBox(Level().noise - reach, Level().noise + reach);
}

void BM_NoiseThroughActorTree(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    CountingWalk walk;
    for (auto _ : state) {
        walk.heard = 0;
        benchmark::DoNotOptimize(walk.Walk(NoiseBox()));
    }
    state.counters["heard"] = walk.heard;
}
BENCHMARK(BM_NoiseThroughActorTree);

void BM_NoiseThroughPlainLoop(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    int32 heard = 0;
    for (auto _ : state) {
        heard = 0;
        const qelBBox box = NoiseBox();
        for (qelActor* actor : Level().enemies) {
            if (actor->IsStale() || (actor->Flags & (AF_HIDDEN | AF_DEAD))) continue;
            // The cylinder's box, as the actor tree links it.
            const auto* world = static_cast<const qelWorldComponent*>(actor->m_pWorldComponent);
            const qelVec3& at = actor->vOrigin;
            const float r = world->radius;
            if (at.x - r > box.max.x || at.x + r < box.min.x || at.y - r > box.max.y || at.y + r < box.min.y) continue;
            if (actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass)) heard++;
        }
        benchmark::DoNotOptimize(heard);
    }
    state.counters["heard"] = heard;
}
BENCHMARK(BM_NoiseThroughPlainLoop);

// The mode's own call, alerts included.
void BM_EmitNoise(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    auto* mode = static_cast<qelGameModeSP*>(Level().bench.game->m_pGameModeObject.Get());
    for (auto _ : state) mode->EmitNoise(1, Level().noise, NOISE_RADIUS);
}
BENCHMARK(BM_EmitNoise);

}  // namespace
