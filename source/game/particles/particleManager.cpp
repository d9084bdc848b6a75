#include "game/particles/particleManager.h"

#include "framework/recordTrail.h"

namespace {
int32 s_numParticleFiles = 0;

qelRecordTrail<particleSpawnRecord_t>& Trail() {
    static qelRecordTrail<particleSpawnRecord_t> trail;
    return trail;
}
}  // namespace

int32 qelParticleManager::NumParticleFiles() { return s_numParticleFiles; }

void qelParticleManager::SetNumParticleFiles(int32 count) { s_numParticleFiles = count < 0 ? 0 : count; }

qelParticle* qelParticleManager::SpawnParticles(int32 file, qelActor* owner, const qelVec3& velocity,
                                                const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                                                qelGameObject* target, int32 impactIndex, uint32 flags,
                                                int32 netKind) {
    Trail().Add({file, owner, velocity, position, rotation, region, target, impactIndex, flags, netKind});
    return nullptr;
}

qelArray<particleSpawnRecord_t>& qelParticleManager::Recorded() { return Trail().Records(); }

void qelParticleManager::SetRecording(bool on) { Trail().SetRecording(on); }
