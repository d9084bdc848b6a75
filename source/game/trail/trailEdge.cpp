/*
 * Runs one edge's life: ticks count it down, following a particle refreshes it, and deletion hands
 * the object to the trail manager's pool.
 */
#include "game/trail/trailEdge.h"

#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/trail/trail.h"
#include "game/trail/trailManager.h"

QEL_DEFINE_CLASS(qelTrailEdge, qelGameObject);

qelTrailEdge::qelTrailEdge() : m_trailNode(this) {}

qelTrailEdge::~qelTrailEdge() { m_trailNode.Unlink(); }

// A shown edge counts down; once dead it lingers until its life passes the
// lingering floor, then removes itself.
void qelTrailEdge::Tick() {
    const float speed = qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f;
    // Taken before the subtraction, so an edge always spends a tick dead before it can go: life
    // 0.5 at speed 10 drops to -9.5 and stays, and the next tick removes it.
    const bool shown = m_life > 0.0f;
    m_life -= speed;
    if (!shown && m_life < qelTrail::EDGE_DEAD_LIFE && !bStale) Remove();
}

void qelTrailEdge::UpdateFromTarget(const qelTrail& trail) {
    qelGameObject* followed = GetTarget();
    if (!followed) return;
    if (bStale || followed->IsStale() || !followed->IsKindOf(qelParticle::s_runtimeClass)) {
        target.Release();
        return;
    }
    const qelMatrix m = qelTrail::OwnerMatrix(*static_cast<qelParticle*>(followed));
    vOrigin = m.GetTranslation();
    // A screen-aligned trail leaves the edge's matrix untouched and takes only position and scale.
    if (trail.m_flags & TRAIL_SCREENALIGN) vScale = m.GetScale();
    else m_matrix = m;
    m_life = trail.m_pInfo->edgeTime;
}

void qelTrailEdge::Unlink() {
    m_trailNode.Unlink();
    qelGameObject::Unlink();
}

bool qelTrailEdge::CanDelete() {
    qelGame::cTrailManager->PushEdge(this);
    return false;
}
