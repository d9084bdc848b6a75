// Saving and restoring effects: 2,000 live particles, 500 of them carrying a
// trail of 30 edges, written with the game's objects and the trail block and
// read back in the load's order (pools emptied, maps cleared, objects read,
// the live trails, the relink), against the same object block of as many
// plain game objects. Each round writes the scene and replaces it with what
// it read; the removal of the old scene is left out of the timing.

#include <benchmark/benchmark.h>

#include <string>

#include "core/blockArchive.h"
#include "core/cvar.h"
#include "game/particles/effectSaves.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/saves/saveManager.h"
#include "game/trail/trail.h"
#include "game/trail/trailManager.h"
#include "support/effectSaveBytes.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

// The plainest object a save can hold.
class qelBenchPlainObject : public qelGameObject {
    QEL_DECLARE_CLASS(qelBenchPlainObject)
public:
    void Tick() override {}
};
QEL_DEFINE_CLASS(qelBenchPlainObject, qelGameObject);

namespace {

constexpr int32 PARTICLES = 2000;
constexpr int32 TRAILS = 500;
constexpr int32 EDGES = 30;
constexpr int32 OBJECTS = PARTICLES + TRAILS + TRAILS * EDGES;

struct EffectScene {
    EffectScene() : developer(::developer, "1"), basePath(qf_basepath, (dir.Path().string() + "/").c_str()) {
        dir.Write("trails/bench.trail", "trail { totalTime = 100000 edgeTime = 100000 edges [2] = { {} {} } }\n");
        dir.Write("particles/bench.particle",
                  "fx [2] = { typeID = -1 { probability = 100 instances = 1 frames = 100000 } "
                  "{ probability = 100 instances = 1 frames = 100000 trail = \"trails/bench.trail\" } }\n");
        file = qelGame::cParticleManager->Load("particles/bench.particle");
    }
    ~EffectScene() {
        Clear();
        qelGame::cParticleManager->FreeFiles();
        qelGame::cTrailManager->ForgetDefinitions();
    }

    void BuildEffects() {
        for (int32 i = 0; i < PARTICLES; i++) {
            qelParticle* particle = qelGame::cParticleManager->AllocParticle();
            particle->m_pFile = file;
            particle->m_pInfo = &file->particle[i < TRAILS ? 1 : 0];
            particle->vOrigin = qelVec3(static_cast<float>(i % 50) * 10.0f, static_cast<float>(i / 50) * 10.0f, 0.0f);
            particle->Spawn();
            if (!particle->TrailList().IsLinked()) continue;
            auto* trail = static_cast<qelTrail*>(particle->TrailList().next->owner);
            for (int32 e = 1; e < EDGES; e++) {
                particle->vOrigin.z += 1.0f;
                trail->AddEdge(trail->GetOwnerMatrix());
            }
        }
    }
    void BuildPlain() {
        for (int32 i = 0; i < OBJECTS; i++) qelObject::ConstructObject<qelBenchPlainObject>();
    }

    static std::string Save() { return SaveEffectBytes(); }
    static void Load(std::string& bytes) {
        g_pEffectSaves->EmptyPools();
        g_pEffectSaves->ClearTrailMaps();
        qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
        g_pSaveManager->ReadGameObjects(archive);
        g_pEffectSaves->DeserializeTrails(archive);
        g_pEffectSaves->RelinkLoadedParticles();
    }
    void Clear() {
        game->RemoveAllGameObjects();
        g_pEffectSaves->EmptyPools();
    }

    ScopedGame<StandInGame> game;
    TempDir dir;
    ScopedCvar developer;
    ScopedCvar basePath;
    prtFile_s* file = nullptr;
};

void RunRounds(benchmark::State& state, EffectScene& scene) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::string save = EffectScene::Save();
        bytes = save.size();
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
        EffectScene::Load(save);
    }
    state.counters["objects"] = static_cast<double>(OBJECTS);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}

void BM_EffectsSaveAndRestore(benchmark::State& state) {
    EffectScene scene;
    scene.BuildEffects();
    state.counters["live"] = static_cast<double>(qelParticle::LiveCount());
    RunRounds(state, scene);
    if (qelParticle::LiveCount() != PARTICLES) state.SkipWithError("the particles did not all come back");
}
BENCHMARK(BM_EffectsSaveAndRestore)->Unit(benchmark::kMillisecond);

void BM_PlainObjectsSaveAndRestore(benchmark::State& state) {
    EffectScene scene;
    scene.BuildPlain();
    RunRounds(state, scene);
}
BENCHMARK(BM_PlainObjectsSaveAndRestore)->Unit(benchmark::kMillisecond);

}  // namespace
