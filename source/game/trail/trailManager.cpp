/*
 * Hands out trails and edges from free pools, caches the definitions they use and keeps the live
 * trails in a list, oldest first. SpawnTrail ties these together: it gets the definition, joins a
 * recent forward-propagated trail or sets up one from the pool, links that to its owner and the
 * live list, and then adds the edge. The lists are circular and run through nodes inside the
 * objects, with the list's own node marking the end.
 */
#include "game/trail/trailManager.h"

#include "core/cmd.h"
#include "core/parser.h"
#include "core/statsOverlay.h"
#include "game/particles/particle.h"
#include "game/trail/trail.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailFileReader.h"
#include "renderer/debugText.h"

namespace {

qelTrailManager s_trailManager;

void Cmd_StatTrail_f() { qelTrailManager::s_bShowStats = !qelTrailManager::s_bShowStats; }

qelCommand s_statTrailCommand("stattrail", Cmd_StatTrail_f);

// Nothing here resets a reused object: its fields still hold what its last use left, and the
// caller must set those it relies on.
template <typename T>
T* PopPooled(qelStack<T*>& pool) {
    if (pool.Count() == 0) return qelObject::ConstructObject<T>();
    T* object = pool.Top();
    pool.Pop();
    object->m_node.LinkBefore(qelGameObject::List());
    return object;
}

template <typename T>
void DeletePooled(qelStack<T*>& pool) {
    // Deletes directly, without asking CanDelete, which would push an edge back onto the pool
    // being walked.
    for (T** object = pool.Begin(); object != pool.End(); ++object) delete *object;
    // The room goes too: a pool grown by one busy stretch starts afresh.
    pool.Free();
}

}  // namespace

qelTrailManager* qelGame::cTrailManager = &s_trailManager;
bool qelTrailManager::s_bShowStats = false;

qelTrailManager::qelTrailManager() = default;

trailInfo_s* qelTrailManager::LoadTrail(const qelStr& fileName) {
    if (trailInfo_s* found = m_definitions.Find(fileName.c_str())) return found;
    trailInfo_s* info = m_definitions.Add(fileName.c_str());
    info->name = fileName;
    info->loaded = false;
    info->edges.Empty();
    qelLexer* lexer = g_parser.Open(fileName.c_str());
    if (!lexer) return info;
    qelTrailFileReader(lexer, *info).Read();
    g_parser.Close();
    return info;
}

qelTrail* qelTrailManager::FirstLive() const {
    return m_liveTrails.next != &m_liveTrails ? static_cast<qelTrail*>(m_liveTrails.next->owner) : nullptr;
}

qelTrail* qelTrailManager::NextLive(const qelTrail* trail) const {
    const qelGameObjectNode* next = trail->m_liveNode.next;
    // A trail that has left the live list also gives null, which ends the walk instead of
    // following a node outside the list.
    return next != &m_liveTrails && trail->m_liveNode.IsLinked() ? static_cast<qelTrail*>(next->owner) : nullptr;
}

// A forward-propagated trail takes in the next particle of the same kind and
// owner actor while it has had an edge lately.
qelTrail* qelTrailManager::FindForwardPropTrail(const trailInfo_s* info, const qelParticle& owner) const {
    for (qelTrail* trail = FirstLive(); trail; trail = NextLive(trail)) {
        const qelParticle* first = trail->Owner();
        // An age of exactly JOIN_AGE, 8 ticks, still joins.
        if (trail->IsStale() || !first || trail->m_age > qelTrail::JOIN_AGE || trail->m_pInfo != info) continue;
        // The two particles are compared by definition and owner serial, not by identity, so a
        // later particle can carry on the trail of an earlier one.
        if (first->m_pInfo == owner.m_pInfo && first->m_ownerSerial == owner.m_ownerSerial) return trail;
    }
    return nullptr;
}

void qelTrailManager::SetUpNew(qelTrail& trail, trailInfo_s* info, qelParticle& owner) {
    trail.vOrigin = owner.vOrigin;
    trail.m_pInfo = info;
    trail.m_remaining = info->totalTime;
    // The trail may come from the pool, so its counters and flags are cleared before the flags are
    // combined and before Spawn runs.
    trail.m_emission = trail.m_totalLength = trail.m_textureAccumulator = trail.m_age = 0.0f;
    trail.m_flags = 0;
    if (owner.m_pInfo && owner.m_pInfo->bForwardPropSwoosh) trail.m_flags |= TRAIL_FORWARDPROP;
    if (owner.m_pInfo && owner.m_pInfo->bScreenAlignSwoosh) trail.m_flags |= TRAIL_SCREENALIGN;
    trail.Spawn();
}

qelTrail* qelTrailManager::SpawnTrail(const qelStr& fileName, qelParticle* owner) {
    if (!owner || owner->IsStale()) return nullptr;
    trailInfo_s* info = LoadTrail(fileName);
    const bool forward = owner->m_pInfo && owner->m_pInfo->bForwardPropSwoosh;
    qelTrail* trail = forward ? FindForwardPropTrail(info, *owner) : nullptr;
    if (!trail) {
        trail = PopTrail();
        if (!trail) return nullptr;
        SetUpNew(*trail, info, *owner);
        trail->m_ownerNode.LinkBefore(owner->TrailList());
        trail->m_liveNode.LinkBefore(m_liveTrails);
        trail->SetOwner(owner);
    }
    // A plain trail gets its edge at the owner's frame. A forward-propagated one gets a default
    // frame and a target instead, and the edge takes its place when UpdateFromTarget reads that
    // particle. If no edge can be had, the trail is returned all the same.
    if (!(trail->m_flags & TRAIL_FORWARDPROP)) {
        trail->AddEdge(trail->GetOwnerMatrix());
    } else if (qelTrailEdge* edge = trail->AddEdge(qelMatrix())) {
        edge->SetTarget(owner);
    }
    return trail;
}

// Trails hold plain pointers to these entries in m_pInfo, so the entries themselves must stay
// where they are.
void qelTrailManager::FreeDefinitions() {
    for (int32 b = 0; b < qelHashList<trailInfo_s>::NUM_BUCKETS; b++) {
        for (auto* key = m_definitions.GetBucket(b); key; key = key->next) {
            key->value.edges.Empty();
            key->value.loaded = false;
        }
    }
}

void qelTrailManager::DrawPoolStats() const {
    // Length is the room a pool has allocated, Count the objects waiting in it.
    Draw_DebugText("Trail Pool Size:", "%i", static_cast<int32>(m_trailPool.Length()));
    Draw_DebugText("Edge Trail Pool Size:", "%i", static_cast<int32>(m_edgePool.Length()));
    Draw_DebugText("Free Trail In Pool:", "%i", static_cast<int32>(m_trailPool.Count()));
    Draw_DebugText("Free Edge Trail In Pool:", "%i", static_cast<int32>(m_edgePool.Count()));
    g_pStatsOverlay->Skip();
}

qelTrail* qelTrailManager::PopTrail() { return PopPooled(m_trailPool); }

qelTrailEdge* qelTrailManager::PopEdge() { return PopPooled(m_edgePool); }

void qelTrailManager::PushTrail(qelTrail* trail) { m_trailPool.Push(trail); }

void qelTrailManager::PushEdge(qelTrailEdge* edge) { m_edgePool.Push(edge); }

void qelTrailManager::EmptyPools() {
    DeletePooled(m_trailPool);
    DeletePooled(m_edgePool);
}
