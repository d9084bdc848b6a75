// Client prediction's cost: the own puppet on the demo level replaying 120
// pending commands (two seconds of walking, turning and a jump) from its
// movement snapshot and put back, against the same 120 commands run as
// plain puppet ticks. Real OpenGL in a hidden window (the level's meshes):
// run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include "gamePackageBench.h"
#include "game/actors/actorFactory.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/worldLocal.h"
#include "network/network.h"

namespace {

// Both benchmarks share one PredictionBench, built on the first call of Get, which loads the
// level, spawns the puppet and queues the commands once. Reset runs with the clock paused and
// gives each round the same place, region, yaw and velocity. BM_PredictionReplay then works on the
// queued commands, while BM_PlainPuppetTicks hands the player the same ones made afresh by
// Command. If the setup stops early, ready stays false and both report an error instead of a time.
constexpr const char* DEMO = "levels/demo.map";
constexpr int32 PUPPET_TYPE = 20000;
constexpr int32 COMMANDS = PREDICTION_MAX_PENDING;

// Works in rounds of 60 ticks: phases 30 to 44 turn by 0.05 each, 0.75 a round, and phases 45 to
// 49 add the jump. Tick 107 has phase 47 and so jumps. The result depends on the tick alone, which
// keeps the two benchmarks on equal commands.
qelPlayerInput Command(int32 tick) {
    qelPlayerInput cmd;
    const int32 phase = tick % 60;
    cmd.buttons = BC_FORWARD;
    if (phase >= 30 && phase < 45) cmd.yawDelta = 0.05f;
    if (phase >= 45 && phase < 50) cmd.buttons |= BC_JUMP;
    return cmd;
}

class PredictionBench {
public:
    static PredictionBench& Get() {
        static PredictionBench bench;
        return bench;
    }

    void Reset() {
        puppet->vOrigin = start;
        puppet->yaw = 0.0f;
        static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->SetRegion(region, false);
        static_cast<qelMovementComponent*>(puppet->m_pMovementComponent)->velocity = qelVec3();
        puppet->ResetMovement();
    }

    bool ready = false;
    qelPuppet* puppet = nullptr;
    qelPlayer* player = nullptr;

private:
    // A client whose host has run none of the commands.
    PredictionBench() : m_pSaved(std::exchange(g_pNetwork, &m_network)) {
        // g_pNetwork already points at m_network here: members are built in the order of their
        // declaration, so the swap came after m_package and m_network were ready.
        m_network.role = NETROLE_CLIENT;
        if (!m_package.opened || !g_pWorld->LoadMap(DEMO)) return;
        m_package.game->RemoveAllGameObjects();
        region = &g_pWorld->m_regions[0];
        start = region->Centroid();
        start.z = region->GetFloorHeight(start);
        qelActor* actor = g_pActorFactory->Spawn(PUPPET_TYPE, start, 0, 0, 0, true, 0);
        if (!actor || !actor->IsKindOf(qelPuppet::s_runtimeClass)) return;
        m_package.game->SetLocalPlayer(0, 0);
        m_package.game->SetLocalPlayerActive(0, true);
        player = m_package.game->GetPlayer(0);
        player->AttachPuppet(actor, 0);
        puppet = static_cast<qelPuppet*>(actor);
        PlayerPrediction_Reset();
        // Numbers start at 1: Command(0) goes in as 1, Command(119) as 120. The benchmark loop
        // never refills the list.
        for (int32 i = 0; i < COMMANDS; i++) PlayerPrediction_AddCommand(Command(i), i + 1);
        ready = PlayerPrediction_PendingCount() == COMMANDS;
    }
    // The body runs before the members are destroyed, so g_pNetwork lets go of m_network while it
    // still exists.
    ~PredictionBench() { g_pNetwork = m_pSaved; }

    GamePackageBench m_package;
    qelNetwork m_network;
    qelNetwork* m_pSaved;
    qelRegion* region = nullptr;
    qelVec3 start;
};

void BM_PredictionReplay(benchmark::State& state) {
    PredictionBench& bench = PredictionBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the puppet did not load");
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset();
        state.ResumeTiming();
        PlayerPrediction_Predict();
        PlayerPrediction_Restore();
    }
    state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_PredictionReplay)->Unit(benchmark::kMicrosecond);

void BM_PlainPuppetTicks(benchmark::State& state) {
    PredictionBench& bench = PredictionBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the puppet did not load");
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset();
        state.ResumeTiming();
        for (int32 i = 0; i < COMMANDS; i++) {
            bench.player->m_cmd = Command(i);
            bench.puppet->Tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_PlainPuppetTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
