// Posing 200 demo figures (the enemy of the built game.qpf, walking by root
// motion): one game tick as the game object runs it (wait for the last
// tick's tasks, tick every object, submit), with "jobs_useTasks" on, where
// the poses are computed on the job threads, against off, where each render
// mesh computes its pose at once. Real OpenGL in a hidden window: run under
// xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/animTrackComponent.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"
#include "support/glContext.h"
#include "support/standInGame.h"
#include "system/parallelJobManager.h"

namespace {

constexpr int32 FIGURE = 2000;
constexpr int32 WALK = 1;
constexpr int32 FIGURES = 200;

class SkinnedBench {
public:
    static SkinnedBench& Get() {
        static SkinnedBench bench;
        return bench;
    }

    // Two hundred figures in a grid, each walking.
    void Spawn() {
        qelGame::cLocal->RemoveAllGameObjects();
        for (int32 i = 0; i < FIGURES; i++) {
            const qelVec3 origin(64.0f * static_cast<float>(i % 20), 64.0f * static_cast<float>(i / 20), 0.0f);
            qelActor* figure = g_pActorFactory->Spawn(FIGURE, origin, 0.01f * static_cast<float>(i), 0, 0, true, -1);
            auto* track = figure ? static_cast<qelAnimTrackComponent*>(figure->m_pAnimTrackComponent) : nullptr;
            if (track) track->Set(WALK, 0.0f, ANF_LOOP | ANF_ROOTMOTION);
        }
    }

    bool ready = false;

private:
    SkinnedBench() {
        if (!TestGLWindow::Open()) return;
        qf_basepath.Set(m_dir.Path().c_str());
        // The shader programs are read as loose files.
        developer.Set("1");
        for (const char* program : {"progs/default.shader", "progs/uniformBlocks.inc"}) {
            m_dir.Write(program, ReadGameDataFile(program));
        }
        qelRHI::Init();
        g_pRenderResources->Init();
        g_materialManager.Init();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_pActorFactory->LoadDefinitions();
        g_pParallelJobManager->Init();
        JobTask_Init();
        m_game->m_gameState = GS_LEVEL;
        ready = true;
    }

    GLTestSystem m_system;
    TempDir m_dir;
    ScopedGame<> m_game;
};

void PoseFigures(benchmark::State& state, const char* useTasks) {
    SkinnedBench& bench = SkinnedBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    jobs_useTasks.Set(useTasks);
    JobTask_WaitAndFree();
    bench.Spawn();
    for (auto _ : state) {
        JobTask_WaitAndFree();
        qelGame::cLocal->TickGameObjects();
        JobTask_Submit();
    }
    JobTask_WaitAndFree();
    state.SetItemsProcessed(state.iterations() * FIGURES);
}

void BM_PoseFiguresTasksOn(benchmark::State& state) { PoseFigures(state, "1"); }
BENCHMARK(BM_PoseFiguresTasksOn)->Unit(benchmark::kMicrosecond);
void BM_PoseFiguresTasksOff(benchmark::State& state) { PoseFigures(state, "0"); }
BENCHMARK(BM_PoseFiguresTasksOff)->Unit(benchmark::kMicrosecond);

}  // namespace
