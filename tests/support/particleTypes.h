#pragma once
// Particle files numbered by type identifier for tests of the game's
// callers by number: each file makes one still particle that lives long,
// written to the test's base folder and read by the game's manager. The
// particles those callers spawned are then read from the live list.

#include <string>
#include <vector>

#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "support/tempDir.h"

// The links between particles go first, so no particle outlives another it counts.
inline void DeleteLiveParticles() {
    for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) p->m_parentParticle.Release();
    while (qelParticle* particle = qelParticle::FirstLive()) delete particle;
}

// Every live particle goes, then every file the manager read: type
// identifiers of earlier tests are forgotten.
inline void ForgetParticleTypes() {
    DeleteLiveParticles();
    qelGame::cParticleManager->FreeFiles();
}

inline void WriteParticleTypes(const TempDir& dir, const std::vector<int32>& typeIDs) {
    for (int32 typeID : typeIDs) {
        const std::string name = "particles/type" + std::to_string(typeID) + ".particle";
        dir.Write(name, "fx [1] = { typeID = " + std::to_string(typeID) +
                            " { probability = 100 instances = 1 frames = 10000 } }\n");
        qelGame::cParticleManager->Load(name.c_str());
    }
}

inline std::vector<qelParticle*> LiveParticles() {
    std::vector<qelParticle*> live;
    for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) live.push_back(p);
    return live;
}
