// Walking bodies: 16 player puppets on the demo level, each driven by its
// player record's scripted commands (walk, strafe, turn, jump in turn) for
// 600 ticks as the game ticks its objects, against the same moves (each
// puppet's start, region and the displacement its tick made) handed to the
// world component's MoveAndCollide alone. Real OpenGL in a hidden window
// (the level's meshes): run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <vector>

#include "gamePackageBench.h"
#include "support/demoPuppets.h"
#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/worldLocal.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 PUPPETS = 16;
constexpr int32 TICKS = 600;
constexpr uint32 WALK_CLIP = 0x92E185;

struct start_t {
    qelPuppet* puppet;
    qelVec3 origin;
    qelRegion* region;
};

struct move_t {
    qelWorldComponent* world;
    qelRegion* region;
    qelVec3 start;
    qelVec3 displacement;
};

class PuppetBench {
public:
    static PuppetBench& Get() {
        static PuppetBench bench;
        return bench;
    }

    void Reset() {
        for (const start_t& start : starts) {
            start.puppet->vOrigin = start.origin;
            start.puppet->yaw = 0.0f;
            static_cast<qelWorldComponent*>(start.puppet->m_pWorldComponent)->SetRegion(start.region, false);
            static_cast<qelMovementComponent*>(start.puppet->m_pMovementComponent)->velocity = qelVec3();
            start.puppet->ResetMovement();
        }
    }
    void Tick(int32 tick) {
        for (int32 i = 0; i < PUPPETS; i++) demopuppets::Script(qelGame::cLocal->GetPlayer(i)->m_cmd, i, tick);
        qelGame::cLocal->TickGameObjects();
    }

    bool ready = false;
    std::vector<start_t> starts;
    std::vector<move_t> moves;  // tick by tick, puppet by puppet

private:
    PuppetBench() {
        if (!m_package.opened) return;
        if (!g_pWorld->LoadMap(DEMO)) return;
        m_package.game->RemoveAllGameObjects();
        for (int32 i = 0; i < PUPPETS; i++) {
            qelPuppet* puppet = demopuppets::Spawn(i);
            if (!puppet) return;
            m_package.game->GetPlayer(i)->AttachPuppet(puppet, i);
            starts.push_back({puppet, puppet->vOrigin, static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->Region()});
        }
        Reset();
        Record();
        ready = true;
    }
    void Record() {
        for (int32 tick = 0; tick < TICKS; tick++) {
            const size_t first = moves.size();
            for (const start_t& start : starts) {
                auto* world = static_cast<qelWorldComponent*>(start.puppet->m_pWorldComponent);
                moves.push_back({world, world->Region(), start.puppet->vOrigin, qelVec3()});
            }
            Tick(tick);
            for (size_t i = 0; i < starts.size(); i++) {
                move_t& move = moves[first + i];
                move.displacement = starts[i].puppet->vOrigin - move.start;
            }
        }
    }

    GamePackageBench m_package;
};

void BM_PuppetsTicked(benchmark::State& state) {
    PuppetBench& bench = PuppetBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the puppets did not load");
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset();
        state.ResumeTiming();
        for (int32 tick = 0; tick < TICKS; tick++) bench.Tick(tick);
    }
    state.SetItemsProcessed(state.iterations() * PUPPETS * TICKS);
}
BENCHMARK(BM_PuppetsTicked)->Unit(benchmark::kMillisecond);

// The recorded moves from their recorded starts through the world component.
void BM_PuppetsMovedDirectly(benchmark::State& state) {
    PuppetBench& bench = PuppetBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the puppets did not load");
    qelClipInfo clip;
    for (auto _ : state) {
        for (const move_t& move : bench.moves) {
            move.world->GetOwner()->vOrigin = move.start;
            move.world->SetRegion(move.region, false);
            move.world->MoveAndCollide(clip, move.displacement, WALK_CLIP);
        }
        benchmark::DoNotOptimize(clip.fraction);
    }
    state.SetItemsProcessed(state.iterations() * PUPPETS * TICKS);
}
BENCHMARK(BM_PuppetsMovedDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
