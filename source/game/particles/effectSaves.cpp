/*
 * Passes the effects' steps of saving and loading on to the shake emitters, the trail manager and
 * the particle manager. It keeps no state itself, and both managers must exist before a call.
 */
#include "game/particles/effectSaves.h"

#include "core/blockArchive.h"
#include "game/particles/particleManager.h"
#include "game/screenShake/screenShake.h"
#include "game/trail/trailManager.h"

namespace {

qelEffectSaves s_effectSaves;

}  // namespace

qelEffectSaves* g_pEffectSaves = &s_effectSaves;

void qelEffectSaves::EmptyPools() {
    qelScreenShakeEmitter::EmptyPool();
    qelGame::cTrailManager->EmptyPools();
    qelGame::cParticleManager->EmptyPool();
}

void qelEffectSaves::ClearTrailMaps() {
    qelGame::cTrailManager->ClearOwnerMap();
    qelGame::cTrailManager->ClearEdgeMap();
}

void qelEffectSaves::SerializeTrails(qelBlockArchive& archive) { qelGame::cTrailManager->Serialize(archive); }

bool qelEffectSaves::DeserializeTrails(qelBlockArchive& archive) { return qelGame::cTrailManager->Deserialize(archive); }

void qelEffectSaves::RelinkLoadedParticles() {
    // The trail manager forgets what it restored last, once the particles are linked with their
    // trails.
    qelGame::cParticleManager->RelinkLoadedParticles();
    qelGame::cTrailManager->ForgetRestored();
}
