// Trails in the game tick: 200 trails of about 60 live edges each, ticked by
// the game's object walk with one UpdateEdges per trail a frame (as the
// drawing asks), against the 16.67 ms budget of a 60 Hz tick.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/cvar.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/trail/trail.h"
#include "game/trail/trailManager.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

namespace {

// Measures one game frame of many trails at once. A scene builds the particles, hangs one trail on
// each and runs frames until the edge count has settled; the timed loop then repeats that same
// frame. Each frame moves the particles first, ticks the game next and updates the trails' edges
// last, so the edges follow the frame's new positions.
constexpr int32 TRAILS = 200;
// Edge life 15 x 4 = 60 ticks.
constexpr const char* TRAIL_TEXT = "trail { totalTime = 100000 edgeTime = 15 edges [2] = { {} {} } }\n";

struct TrailScene {
    TrailScene() : developer(::developer, "1"), basePath(qf_basepath, (dir.Path().string() + "/").c_str()) {
        dir.Write("trails/bench.trail", TRAIL_TEXT);
        info.frames = 1 << 30;
        info.extraScale = 1.0f;
        const qelStr name("trails/bench.trail");
        for (int32 i = 0; i < TRAILS; i++) {
            auto* particle = qelObject::ConstructObject<qelParticle>();
            particle->m_pInfo = &info;
            particle->vOrigin = qelVec3(static_cast<float>(i) * 10.0f, 0.0f, 0.0f);
            particle->vScale = qelVec3(1.0f, 1.0f, 1.0f);
            particle->m_life = 1e9f;
            particle->Spawn();
            particles.push_back(particle);
            trails.push_back(qelGame::cTrailManager->SpawnTrail(name, particle));
        }
        // Edges live 60 ticks, so 70 frames take the trails past their first expiries and the
        // timing starts from a steady count.
        for (int32 frame = 0; frame < 70; frame++) Frame();
    }
    // The objects go first, while info still exists: the particles point at it, and members are
    // destroyed only after this body. The pool is cleared once its particles are deleted, so it
    // keeps no dead pointers.
    ~TrailScene() {
        game->RemoveAllGameObjects();
        qelGame::cTrailManager->EmptyPools();
        qelStack<qelParticle*>& pool = qelParticleManager::Pool();
        for (qelParticle** p = pool.Begin(); p != pool.End(); ++p) delete *p;
        pool.Clear();
    }

    void Frame() {
        for (qelParticle* particle : particles) particle->vOrigin.y += 5.0f;
        game->TickGameObjects();
        for (qelTrail* trail : trails) trail->UpdateEdges();
    }

    ScopedGame<StandInGame> game;
    // Stands before basePath, whose initialiser reads this directory's path.
    TempDir dir;
    ScopedCvar developer;
    ScopedCvar basePath;
    particleInfo_s info;
    std::vector<qelParticle*> particles;
    std::vector<qelTrail*> trails;
};

void BM_TrailFrame(benchmark::State& state) {
    TrailScene scene;
    int64 edges = 0;
    for (qelTrail* trail : scene.trails) edges += trail->EdgeCount();
    for (auto _ : state) scene.Frame();
    state.counters["edges"] = static_cast<double>(edges);
    state.SetItemsProcessed(state.iterations() * TRAILS);
}
BENCHMARK(BM_TrailFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
