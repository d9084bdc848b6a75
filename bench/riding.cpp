// A mounted rider among 1,000 enemies on the demo level: the riding
// component's tick, which walks the world's actor tree around the rider,
// against testing every enemy by the same distance in a plain loop. The
// rider stands between the enemies, out of reach of all of them, so that
// nothing dies and every run sees the same field ("reached" counts the
// enemies within reach: none).

#include <benchmark/benchmark.h>

#include <vector>

#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/ridingComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "enemyField.h"
#include "gamePackageBench.h"

namespace {

constexpr int32 ENEMIES = 1000;
constexpr int32 COLUMNS = 40;
constexpr float ENEMY_RADIUS = 16.0f;
constexpr float MOUNT_RADIUS = 24.0f;

struct RidingLevel {
    RidingLevel() {
        if (!bench.opened || !g_pWorld->LoadMap("levels/demo.map")) return;
        enemies = SpreadEnemies(ENEMIES, COLUMNS, ENEMY_RADIUS);
        const qelBBox& area = g_pWorld->m_actorNodes.m_bounds;
        const qelVec3 size = area.max - area.min;
        const int32 rows = ENEMIES / COLUMNS;
        auto* mount = qelObject::ConstructObject<qelActor>();
        riding = static_cast<qelRidingComponent*>(mount->AddComponent(&qelRidingComponent::s_runtimeClass));
        riding->Spawn();
        static_cast<qelWorldComponent*>(mount->m_pWorldComponent)->radius = MOUNT_RADIUS;
        rider = new qelPuppet;
        rider->AddComponent(&qelWorldComponent::s_runtimeClass);
        // In one quarter of the level, on the corner shared by four enemies.
        const int32 column = COLUMNS / 4;
        const int32 row = rows / 4;
        rider->vOrigin = qelVec3(area.min.x + size.x * float(column) / COLUMNS,
                                 area.min.y + size.y * float(row) / rows, area.min.z);
        rider->PlayerFlags |= PF_MOUNTED;
        riding->m_pRider = rider;
        ready = true;
    }

    GamePackageBench bench;
    std::vector<qelActor*> enemies;
    qelRidingComponent* riding = nullptr;
    qelPuppet* rider = nullptr;
    bool ready = false;
};

RidingLevel& Level() {
    static RidingLevel level;
    return level;
}

void BM_RideTickThroughActorTree(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    for (auto _ : state) Level().riding->RideTick();
    int32 dead = 0;
    for (qelActor* actor : Level().enemies) dead += (actor->Flags & AF_DEAD) ? 1 : 0;
    state.counters["reached"] = dead;
}
BENCHMARK(BM_RideTickThroughActorTree);

void BM_RideScanOfEveryActor(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    const qelActor& rider = *Level().rider;
    int32 reached = 0;
    for (auto _ : state) {
        reached = 0;
        for (qelActor* actor : Level().enemies) {
            if (actor->IsStale() || (actor->Flags & (AF_HIDDEN | AF_DEAD))) continue;
            if (!actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass)) continue;
            const auto* world = static_cast<const qelWorldComponent*>(actor->m_pWorldComponent);
            const float reach = (world->radius + MOUNT_RADIUS) * 0.5f;
            const qelVec3 d = actor->vOrigin - rider.vOrigin;
            if (d.x * d.x + d.y * d.y + d.z * d.z <= reach * reach) reached++;
        }
        benchmark::DoNotOptimize(reached);
    }
    state.counters["reached"] = reached;
}
BENCHMARK(BM_RideScanOfEveryActor);

}  // namespace
