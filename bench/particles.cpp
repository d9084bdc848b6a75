// Spawning: SpawnParticles of a five-definition file that makes 500
// particles from a warm pool, against 500 bare AllocParticle and
// LinkParticle calls. Each round hands its particles back to the pool, the
// same way in both.

#include <benchmark/benchmark.h>

#include <string>

#include "core/cvar.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

namespace {

// Times spawning particles from a loaded definition file against allocating and linking the same
// number by hand. ParticleFiles writes the definitions to a temporary folder, points the base path
// there and loads them, all before the timed loop. Both benchmarks end an iteration with Recycle,
// so its cost is in both figures and the next iteration can draw on the pool.
constexpr int32 PER_DEFINITION = 100;
constexpr int32 DEFINITIONS = 5;
constexpr const char* FILE_NAME = "particles/bench.particle";

std::string FiveDefinitions() {
    std::string text = "fx [5] = { typeID = 4000\n";
    for (int32 i = 0; i < DEFINITIONS; i++) {
        text += "{ probability = 100 instances = " + std::to_string(PER_DEFINITION) +
                " frames = 30 framesRandom = 10 velocity = 100 velocityRandom = 50 direction = { 0 0 1 }"
                " directionRandom = { 1 1 0 } scale = { 1 1 1 } scaleRandom = { 1 1 1 } whiteColor1 = { 1 1 1 }"
                " hueRandom = 0.1 brightnessRandom = 0.2 }\n";
    }
    return text + "}\n";
}

struct ParticleFiles {
    ParticleFiles() : developer(::developer, "1"), basePath(qf_basepath, (dir.Path().string() + "/").c_str()) {
        dir.Write(FILE_NAME, FiveDefinitions());
        file = qelGame::cParticleManager->Load(FILE_NAME);
    }
    ~ParticleFiles() {
        // Live particles go back first, so that the sweep below deletes them too. Clearing the
        // pool afterwards leaves no pointers to deleted particles for the next benchmark.
        Recycle();
        qelStack<qelParticle*>& pool = qelParticleManager::Pool();
        for (qelParticle** p = pool.Begin(); p != pool.End(); ++p) delete *p;
        pool.Clear();
    }

    // Every live particle back to the pool.
    static void Recycle() {
        // Asks for the first live particle anew each time, since Unlink has just taken the
        // previous one off the list. CanDelete is called for its effect; its result is not used.
        while (qelParticle* particle = qelParticle::FirstLive()) {
            particle->Unlink();
            particle->CanDelete();
        }
    }

    // Has to stay ahead of basePath: members are initialised in declaration order, and basePath is
    // built from this folder's path.
    TempDir dir;
    ScopedCvar developer;
    ScopedCvar basePath;
    prtFile_s* file = nullptr;
};

void BM_SpawnParticles(benchmark::State& state) {
    ParticleFiles files;
    // Built once out here, so that making the string is not timed.
    const qelStr name(FILE_NAME);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qelGame::cParticleManager->SpawnParticles(
            name, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1), nullptr, nullptr, -1, 0, 0));
        ParticleFiles::Recycle();
    }
    state.SetItemsProcessed(state.iterations() * PER_DEFINITION * DEFINITIONS);
}
BENCHMARK(BM_SpawnParticles);

void BM_AllocAndLink(benchmark::State& state) {
    ParticleFiles files;
    qelParticleManager& manager = *qelGame::cParticleManager;
    for (auto _ : state) {
        for (int32 d = 0; d < DEFINITIONS; d++) {
            for (int32 i = 0; i < PER_DEFINITION; i++) {
                qelParticle* particle = manager.AllocParticle();
                // Points into the loaded file, with d running from 0 to 4 over its five
                // definitions.
                particle->m_pInfo = &files.file->particle[static_cast<uint32>(d)];
                manager.LinkParticle(particle);
            }
        }
        ParticleFiles::Recycle();
    }
    state.SetItemsProcessed(state.iterations() * PER_DEFINITION * DEFINITIONS);
}
BENCHMARK(BM_AllocAndLink);

}  // namespace
