#include "game/particles/particleManager.h"

namespace {
int32 s_numParticleFiles = 0;
}

int32 qelParticleManager::NumParticleFiles() { return s_numParticleFiles; }

void qelParticleManager::SetNumParticleFiles(int32 count) { s_numParticleFiles = count < 0 ? 0 : count; }

qelParticle* qelParticleManager::SpawnParticles(int32 file, qelActor* owner, const qelVec3& velocity,
                                                const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                                                qelGameObject* target, int32 impactIndex, uint32 flags,
                                                int32 netKind) {
    Recorded().Push({file, owner, velocity, position, rotation, region, target, impactIndex, flags, netKind});
    return nullptr;
}

qelArray<particleSpawnRecord_t>& qelParticleManager::Recorded() {
    static qelArray<particleSpawnRecord_t> records;
    return records;
}
