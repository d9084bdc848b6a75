// The particle pool's figures among the game's debug text.

#include "core/statsOverlay.h"
#include "game/particles/particleManager.h"
#include "game/trail/trailManager.h"
#include "game/sorvanGame.h"
#include "renderer/debugText.h"

// Shows the total and free counts of the particle pool as debug lines while its flag is set; the
// trail figures are left to the trail manager.
void qelSorvanGame::DrawParticleStats() {
    if (!qelParticleManager::s_bShowStats) return;
    const qelStack<qelParticle*>& pool = qelParticleManager::Pool();
    Draw_DebugText("Particle Pool Size", "%i", static_cast<int32>(pool.Length()));
    Draw_DebugText("Free Particles In Pool", "%i", static_cast<int32>(pool.CurrentLength()));
    g_pStatsOverlay->Skip();
}

// The manager is reached only with the flag set, so it must exist by then.
void qelSorvanGame::DrawTrailStats() {
    if (qelTrailManager::s_bShowStats) qelGame::cTrailManager->DrawPoolStats();
}
