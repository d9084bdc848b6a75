#pragma once
// The trail manager: trail definitions cached by file name, the list of live
// trails, the free pools of trail and edge objects, and the pool statistics
// that "stattrail" toggles. One instance, reached as qelGame::cTrailManager.
//
// Trails and edges never return to the heap while the game runs: their
// CanDelete hands them back here, and new ones come from these pools first.

#include "framework/hashList.h"
#include "framework/kstring.h"
#include "framework/stack.h"
#include "game/gameObject.h"
#include "game/trail/trailInfo.h"

class qelParticle;
class qelTrail;
class qelTrailEdge;

class qelTrailManager {
public:
    static constexpr uint32 POOL_STEP = 128;

    qelTrailManager();
    // The definitions stay: they belong to the "static" tag's purge.
    virtual ~qelTrailManager() = default;
    qelTrailManager(const qelTrailManager&) = delete;
    qelTrailManager& operator=(const qelTrailManager&) = delete;

    // The definition of that file, read on first use; never null. A file the
    // parser cannot produce gives an empty, unloaded definition that is not
    // tried again.
    trailInfo_s* LoadTrail(const qelStr& fileName);
    // A trail carrying an edge at the particle: a new one, or with
    // bForwardPropSwoosh the recent trail of the same definition and owner
    // actor. Null for a stale owner.
    qelTrail* SpawnTrail(const qelStr& fileName, qelParticle* owner);
    // Frees every definition's cross-section and marks it unread; materials
    // and entries stay.
    virtual void FreeDefinitions();
    void DrawPoolStats() const;
    // Deletes every definition (a manager that is not the game's).
    void ForgetDefinitions() { m_definitions.Clear(); }

    qelTrail* PopTrail();
    qelTrailEdge* PopEdge();
    void PushTrail(qelTrail* trail);
    void PushEdge(qelTrailEdge* edge);
    // Deletes every pooled object (before a saved game is restored).
    void EmptyPools();

    qelGameObjectNode& LiveList() { return m_liveTrails; }
    // The live trails from the oldest: First, then Next until null.
    qelTrail* FirstLive() const;
    qelTrail* NextLive(const qelTrail* trail) const;
    const qelStack<qelTrail*>& TrailPool() const { return m_trailPool; }
    const qelStack<qelTrailEdge*>& EdgePool() const { return m_edgePool; }

    static bool s_bShowStats;

private:
    qelTrail* FindForwardPropTrail(const trailInfo_s* info, const qelParticle& owner) const;
    static void SetUpNew(qelTrail& trail, trailInfo_s* info, qelParticle& owner);

    qelGameObjectNode m_liveTrails;
    qelHashList<trailInfo_s> m_definitions;
    qelStack<qelTrail*> m_trailPool{POOL_STEP};
    qelStack<qelTrailEdge*> m_edgePool{POOL_STEP};
};

namespace qelGame {
extern qelTrailManager* cTrailManager;
}
