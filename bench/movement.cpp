// Falling bodies: 1,000 crates with their own movement dropped 32 units
// onto the demo level's floor and left to rest, ticked as the game ticks
// its objects, against the same moves (each crate's start, region and the
// displacement its tick made) handed to the collider directly. Real OpenGL
// in a hidden window (the level's meshes): run under xvfb-run when there is
// no display.

#include <benchmark/benchmark.h>

#include <vector>

#include "gamePackageBench.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_collider.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/worldLocal.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 CRATE = 1002;
constexpr int32 CRATES = 1000;
constexpr int32 TICKS = 40;
constexpr float DROP_HEIGHT = 32.0f;

struct drop_t {
    qelActor* crate;
    qelVec3 origin;
    qelRegion* region;
};

struct move_t {
    qelWorldComponent* world;
    qelRegion* region;
    qelVec3 start;
    qelVec3 displacement;
};

class MovementBench {
public:
    static MovementBench& Get() {
        static MovementBench bench;
        return bench;
    }

    // Every crate back at its drop point, at rest, falling.
    void Reset() {
        for (const drop_t& drop : drops) {
            drop.crate->vOrigin = drop.origin;
            auto* world = static_cast<qelWorldComponent*>(drop.crate->m_pWorldComponent);
            world->SetRegion(drop.region, false);
            auto* body = static_cast<qelMovementComponent*>(drop.crate->m_pMovementComponent);
            body->velocity = qelVec3();
            body->flags = MCF_FALLING | MCF_PROCESS_MOVEMENT;
        }
    }

    bool ready = false;
    std::vector<drop_t> drops;
    std::vector<move_t> moves;  // tick by tick, crate by crate

private:
    MovementBench() {
        if (!m_package.opened) return;
        if (!g_pWorld->LoadMap(DEMO)) return;
        m_package.game->RemoveAllGameObjects();
        // Over the floors of the regions in turn, spread inside each by the
        // golden angle around its centroid.
        const uint32 regions = g_pWorld->m_regions.Length();
        for (int32 i = 0; i < CRATES; i++) {
            qelRegion& region = g_pWorld->m_regions[static_cast<uint32>(i) % regions];
            qelVec3 at = region.Centroid();
            at.z = region.GetFloorHeight(at) + DROP_HEIGHT;
            qelActor* crate = g_pActorFactory->Spawn(CRATE, at, 0, 0, 0, true,
                                                     static_cast<int16>(g_pWorld->RegionIndex(&region)));
            if (!crate || !crate->m_pMovementComponent) return;
            drops.push_back({crate, at, &region});
        }
        Reset();
        Record();
        ready = true;
    }
    void Record() {
        for (int32 tick = 0; tick < TICKS; tick++) {
            const size_t first = moves.size();
            for (const drop_t& drop : drops) {
                auto* world = static_cast<qelWorldComponent*>(drop.crate->m_pWorldComponent);
                moves.push_back({world, world->Region(), drop.crate->vOrigin, qelVec3()});
            }
            m_package.game->TickGameObjects();
            for (size_t i = 0; i < drops.size(); i++) {
                move_t& move = moves[first + i];
                move.displacement = drops[i].crate->vOrigin - move.start;
            }
        }
    }

    GamePackageBench m_package;
};

void BM_CratesTicked(benchmark::State& state) {
    MovementBench& bench = MovementBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the crates did not load");
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset();
        state.ResumeTiming();
        for (int32 tick = 0; tick < TICKS; tick++) qelGame::cLocal->TickGameObjects();
    }
    state.SetItemsProcessed(state.iterations() * CRATES * TICKS);
}
BENCHMARK(BM_CratesTicked)->Unit(benchmark::kMillisecond);

// The recorded moves from their recorded starts: the collider alone.
void BM_CratesMovedDirectly(benchmark::State& state) {
    MovementBench& bench = MovementBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the crates did not load");
    qelClipInfo clip;
    for (auto _ : state) {
        for (const move_t& move : bench.moves) {
            move.world->GetOwner()->vOrigin = move.start;
            move.world->SetRegion(move.region, false);
            qelCModelCollider::Move(move.world->m_cmodel, clip, move.world, move.region, move.displacement,
                                    CF_SIMPLE_OBJECT);
        }
        benchmark::DoNotOptimize(clip.fraction);
    }
    state.SetItemsProcessed(state.iterations() * CRATES * TICKS);
}
BENCHMARK(BM_CratesMovedDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
