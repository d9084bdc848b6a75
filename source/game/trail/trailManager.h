#pragma once
// The trail manager: trail definitions cached by file name, the list of live
// trails, the free pools of trail and edge objects, and the pool statistics
// that "stattrail" toggles. One instance, reached as qelGame::cTrailManager.
//
// Trails and edges never return to the heap while the game runs: their
// CanDelete hands them back here, and new ones come from these pools first.

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/stack.h"
#include "game/gameObject.h"
#include "game/trail/trailInfo.h"

class qelBlockArchive;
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

    // Save games: the manager's block lists the live trails by id. While a
    // save is read, trails note their edges' ids and particles their
    // trails' ids; Deserialize rebuilds the live list and every trail's
    // edges, RelinkOwnerTrails a particle's trails.
    void Serialize(qelBlockArchive& archive) const;
    // False when the block is missing or damaged.
    bool Deserialize(qelBlockArchive& archive);
    void StoreTrailEdgeIds(qelTrail* trail, qelBlockArchive& ids);
    void StoreOwnerTrailIds(qelParticle* particle, qelBlockArchive& ids);
    void RelinkOwnerTrails(qelParticle* particle);
    // A trail or edge read from the save, found again by id.
    void NoteRestored(qelGameObject* object);
    void ClearOwnerMap();
    // Empties the edge map and forgets the restored objects.
    void ClearEdgeMap();
    // Once the load is over the restored objects are the game's.
    void ForgetRestored();
    int32 OwnerMapCount() const { return static_cast<int32>(m_ownerMap.Count()); }

    static bool s_bShowStats;

private:
    struct idList_t {
        qelGameObject* object = nullptr;
        qelArray<uint32> ids{64};
    };
    using idMap_t = qelHashMap<uint32, idList_t>;
    using idToObject_t = qelHashMap<uint32, qelGameObject*>;

    static void StoreIDs(idMap_t& map, qelGameObject* object, qelBlockArchive& ids);
    qelGameObject* Restored(uint32 id, const qelRuntimeClass& kind) const;

    qelTrail* FindForwardPropTrail(const trailInfo_s* info, const qelParticle& owner) const;
    static void SetUpNew(qelTrail& trail, trailInfo_s* info, qelParticle& owner);

    qelGameObjectNode m_liveTrails;
    qelHashList<trailInfo_s> m_definitions;
    qelStack<qelTrail*> m_trailPool{POOL_STEP};
    qelStack<qelTrailEdge*> m_edgePool{POOL_STEP};
    idMap_t m_ownerMap;
    idMap_t m_edgeMap;
    idToObject_t m_restored;
};

namespace qelGame {
extern qelTrailManager* cTrailManager;
}
