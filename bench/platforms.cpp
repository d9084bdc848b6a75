// Lifts carrying riders: 50 of the demo level's box lifts on its start
// floor, four riders standing on each, ticked through one whole cycle (wait,
// up, wait, down: 360 ticks), against the same riders moved by SetPosition
// alone through the heights the lifts went through. Real OpenGL in a hidden
// window (the level's meshes): run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <vector>

#include "gamePackageBench.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/worldLocal.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 LIFT = 1300;
constexpr int32 LIFTS = 50;
constexpr int32 RIDERS_PER_LIFT = 4;
constexpr int32 CYCLE_TICKS = 4 * (15 + 30 + 15 + 30);
constexpr float SPACING = 100.0f;
constexpr float RIDER_OFFSET = 24.0f;

class PlatformBench {
public:
    static PlatformBench& Get() {
        static PlatformBench bench;
        return bench;
    }

    bool ready = false;
    std::vector<qelActor*> lifts;
    std::vector<qelWorldComponent*> riders;
    std::vector<float> liftRise;  // the first lift's height change, tick by tick

private:
    PlatformBench() {
        if (!m_package.opened) return;
        if (!g_pWorld->LoadMap(DEMO)) return;
        m_package.game->RemoveAllGameObjects();
        // An 8 x 8 grid over the start floor, 100 units apart.
        for (int32 i = 0; i < LIFTS; i++) {
            const qelVec3 at(50.0f + SPACING * float(i % 8), 50.0f + SPACING * float(i / 8), 0.0f);
            qelRegion* region = g_pWorld->FindRegionAtPoint(nullptr, at);
            qelActor* lift =
                g_pActorFactory->Spawn(LIFT, at, 0, 0, 0, true, static_cast<int16>(g_pWorld->RegionIndex(region)));
            if (!lift || !lift->m_pPlatformComponent) return;
            lifts.push_back(lift);
            auto* platform = static_cast<qelPlatformComponent*>(lift->m_pPlatformComponent);
            for (int32 r = 0; r < RIDERS_PER_LIFT; r++) {
                const float sx = (r & 1) ? RIDER_OFFSET : -RIDER_OFFSET;
                const float sy = (r & 2) ? RIDER_OFFSET : -RIDER_OFFSET;
                riders.push_back(Board(*platform, at + qelVec3(sx, sy, platform->collisionHeight), region));
            }
        }
        // One cycle of the first lift, which the others follow in step.
        float last = lifts[0]->vOrigin.z;
        for (int32 tick = 0; tick < CYCLE_TICKS; tick++) {
            for (qelActor* lift : lifts) lift->Tick();
            liftRise.push_back(lifts[0]->vOrigin.z - last);
            last = lifts[0]->vOrigin.z;
        }
        ready = true;
    }
    static qelWorldComponent* Board(qelPlatformComponent& platform, const qelVec3& at, qelRegion* region) {
        auto* rider = qelObject::ConstructObject<qelActor>();
        rider->vOrigin = at;
        auto* world = static_cast<qelWorldComponent*>(rider->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->SetRegion(region, false);
        world->LinkArea();
        world->m_flags |= WCF_ON_PLATFORM;
        world->m_platformRiderLink.LinkAtTail(platform.m_riders, nullptr);
        platform.flags |= PF_RIDDEN;
        return world;
    }

    GamePackageBench m_package;
};

// The lifts' own ticks: the mode machine, the move and the riders carried.
void BM_LiftsCarryTheirRiders(benchmark::State& state) {
    PlatformBench& bench = PlatformBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the lifts did not load");
    for (auto _ : state) {
        for (int32 tick = 0; tick < CYCLE_TICKS; tick++) {
            for (qelActor* lift : bench.lifts) lift->Tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * LIFTS * RIDERS_PER_LIFT * CYCLE_TICKS);
}
BENCHMARK(BM_LiftsCarryTheirRiders)->Unit(benchmark::kMillisecond);

// The same riders through the same heights, each placed by SetPosition.
void BM_RidersSetPositionAlone(benchmark::State& state) {
    PlatformBench& bench = PlatformBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the lifts did not load");
    for (auto _ : state) {
        for (float rise : bench.liftRise) {
            for (qelWorldComponent* rider : bench.riders) {
                qelVec3 at = rider->GetOwner()->vOrigin;
                at.z += rise;
                rider->SetPosition(at, true);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * LIFTS * RIDERS_PER_LIFT * CYCLE_TICKS);
}
BENCHMARK(BM_RidersSetPositionAlone)->Unit(benchmark::kMillisecond);

}  // namespace
