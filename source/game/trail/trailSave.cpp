// Trails and edges in a save game. The objects themselves travel with every
// other game object; the lists that join them (the live trails, a trail's
// edges, a particle's trails) are saved as id lists and rebuilt once the
// whole save is read, through the manager's id maps.

#include "core/blockArchive.h"
#include "game/particles/particle.h"
#include "game/saves/saveManager.h"
#include "game/trail/trail.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailManager.h"
#include "system/system.h"

namespace {

// Writes the ids in list order as one nested archive. An empty list still writes its archive, so
// the fields that a reader expects after it stay in place.
void WriteIDs(qelBlockArchive& archive, const qelGameObjectNode& list) {
    qelBlockArchive ids(qelBlockArchive::NEW);
    for (const qelGameObjectNode* node = list.next; node != &list; node = node->next) ids.Write(node->owner->objID);
    archive.AddArchive(ids);
}

}  // namespace

// ---------------------------------------------------------------------------
// The records

void qelTrail::Serialize(qelBlockArchive& archive) {
    // The order of these writes is the record's format: Deserialize must read the same fields in
    // the same order, so a change to one needs the same change in the other.
    qelGameObject::Serialize(archive);
    // The definition is saved by its file name, because the pointer means nothing in another run;
    // loading looks it up again through LoadTrail.
    archive.WriteString(m_pInfo ? m_pInfo->name.c_str() : "");
    for (float value : {m_remaining, m_emission}) archive.Write(value);
    archive.Write(m_flags);
    for (float value : {m_totalLength, m_textureAccumulator, m_age}) archive.Write(value);
    qelSaveManager::WriteObjectLink(archive, m_pOwner.Get());
    WriteIDs(archive, m_edges);
}

void qelTrail::Deserialize(qelBlockArchive& archive) {
    qelGameObject::Deserialize(archive);
    qelStr name;
    archive.ReadNextString(name);
    for (float* value : {&m_remaining, &m_emission}) archive.ReadNext(*value);
    archive.ReadNext(m_flags);
    for (float* value : {&m_totalLength, &m_textureAccumulator, &m_age}) archive.ReadNext(*value);
    // Only a particle may own a trail: the link is resolved against that class.
    uint64 ownerID = 0;
    archive.ReadNext(ownerID);
    qelBlockArchive edges;
    archive.ReadNextArchive(edges);
    // Nothing is handed to the managers until the whole record has been read, so a failed read
    // leaves no owner link, restored object or edge list behind.
    if (archive.HasFailed()) return;
    // The owner may not have been read yet. The save manager therefore gets the address of
    // m_pOwner and the id to resolve it with.
    if (ownerID != 0) g_pSaveManager->AddObjectLink(LINK_PARTICLE, &m_pOwner, ownerID);
    m_pInfo = qelGame::cTrailManager->LoadTrail(name);
    qelGame::cTrailManager->NoteRestored(this);
    // Only the ids are kept for now, since the edges may come later in the save. The manager's
    // Deserialize links them, and a trail without edges makes no entry.
    if (edges.GetBlockCount() > 0) qelGame::cTrailManager->StoreTrailEdgeIds(this, edges);
}

// The edge does not record which trail it belongs to: that is held by the trail's own id list. The
// matrix goes out as one raw block, so its size and layout are part of the save format.
void qelTrailEdge::Serialize(qelBlockArchive& archive) {
    qelGameObject::Serialize(archive);
    archive.Write(m_life);
    archive.Write(m_reserved);
    archive.AddBlock(m_matrix.m, static_cast<int32>(sizeof(m_matrix.m)));
    archive.Write(m_textureCoord);
    archive.Write(m_segmentLength);
}

void qelTrailEdge::Deserialize(qelBlockArchive& archive) {
    qelGameObject::Deserialize(archive);
    archive.ReadNext(m_life);
    archive.ReadNext(m_reserved);
    archive.ReadNext(m_matrix.m);
    archive.ReadNext(m_textureCoord);
    archive.ReadNext(m_segmentLength);
    if (!archive.HasFailed()) qelGame::cTrailManager->NoteRestored(this);
}

// ---------------------------------------------------------------------------
// The manager's block and maps

void qelTrailManager::Serialize(qelBlockArchive& archive) const {
    qelBlockArchive ids(qelBlockArchive::NEW);
    for (const qelTrail* trail = FirstLive(); trail; trail = NextLive(trail)) ids.Write(trail->objID);
    archive.AddArchive(ids);
}

// An entry already there for this id is reused with its object replaced and its list cleared, so
// storing twice keeps the later ids instead of joining both lists.
void qelTrailManager::StoreIDs(idMap_t& map, qelGameObject* object, qelBlockArchive& ids) {
    const uint32 key = static_cast<uint32>(object->objID);
    idMap_t::node_t* entry = map.Find(key);
    if (!entry) entry = map.Add(key, idList_t{});
    entry->value.object = object;
    entry->value.ids.Clear();
    const int32 count = ids.GetBlockCount();
    for (int32 i = 0; i < count; i++) {
        uint32 id = 0;
        // A failed read ends the list but keeps the ids read so far.
        if (!ids.ReadNext(id)) break;
        entry->value.ids.Push(id);
    }
}

void qelTrailManager::StoreTrailEdgeIds(qelTrail* trail, qelBlockArchive& ids) { StoreIDs(m_edgeMap, trail, ids); }

void qelTrailManager::StoreOwnerTrailIds(qelParticle* particle, qelBlockArchive& ids) {
    StoreIDs(m_ownerMap, particle, ids);
}

void qelTrailManager::NoteRestored(qelGameObject* object) {
    const uint32 key = static_cast<uint32>(object->objID);
    if (idToObject_t::node_t* found = m_restored.Find(key)) {
        // When an id is noted twice, the later object wins.
        found->value = object;
        return;
    }
    m_restored.Add(key, object);
}

// An object this load restored, of that class, still in the game; null otherwise.
qelGameObject* qelTrailManager::Restored(uint32 id, const qelRuntimeClass& kind) const {
    const idToObject_t::node_t* found = m_restored.Find(id);
    qelGameObject* object = found ? found->value : nullptr;
    // The ids come from the save and may name an object of another class or one since removed. The
    // class test is what makes the callers' static_cast valid.
    return object && object->IsLinked() && object->IsKindOf(kind) ? object : nullptr;
}

// Needs the trail and edge records to have been read already: it finds the objects through
// m_restored and each trail's edges through m_edgeMap. Saved order is kept, because LinkBefore on
// a list's own node appends at the end.
bool qelTrailManager::Deserialize(qelBlockArchive& archive) {
    qelBlockArchive ids;
    // Read before the live list is emptied, so a missing block leaves that list as it was. A bad
    // id further on also returns false, but the trails linked up to then stay linked.
    if (!archive.ReadNextArchive(ids)) return false;
    while (m_liveTrails.IsLinked()) m_liveTrails.next->Unlink();
    const int32 count = ids.GetBlockCount();
    for (int32 i = 0; i < count; i++) {
        uint32 id = 0;
        if (!ids.ReadNext(id)) return false;
        auto* trail = static_cast<qelTrail*>(Restored(id, qelTrail::s_runtimeClass));
        // A trail listed twice keeps its first place.
        if (!trail || trail->m_liveNode.IsLinked()) continue;
        trail->m_liveNode.LinkBefore(m_liveTrails);
        idMap_t::node_t* entry = m_edgeMap.Find(id);
        // A trail saved without edges has no entry; the empty one added here gives the loop
        // nothing to do.
        if (!entry) entry = m_edgeMap.Add(id, idList_t{});
        for (uint32 edgeID : entry->value.ids) {
            auto* edge = static_cast<qelTrailEdge*>(Restored(edgeID, qelTrailEdge::s_runtimeClass));
            if (!edge) continue;
            // Unlinking first lets the last mention win: ids 3, 5, 3 give the order 5, 3, and an
            // edge listed by two trails ends up in the later one.
            edge->m_trailNode.Unlink();
            edge->m_trailNode.LinkBefore(trail->m_edges);
        }
    }
    return true;
}

void qelTrailManager::RelinkOwnerTrails(qelParticle* particle) {
    const idMap_t::node_t* entry = m_ownerMap.Find(static_cast<uint32>(particle->objID));
    if (!entry) return;
    // The entry was stored for one particular particle. Another that carries the same id must not
    // take over its trails.
    if (entry->value.object != particle) {
        g_pSystem->Warning("qelTrailManager::RelinkOwnerTrails: the trails of id %d belong to another particle\n",
                           particle->objID);
        return;
    }
    for (uint32 id : entry->value.ids) {
        auto* trail = static_cast<qelTrail*>(Restored(id, qelTrail::s_runtimeClass));
        if (!trail) continue;
        // The trail leaves any owner list it was in before joining this one, as its node can be in
        // only one list at a time.
        trail->m_ownerNode.Unlink();
        trail->m_ownerNode.LinkBefore(particle->TrailList());
    }
}

void qelTrailManager::ClearOwnerMap() { m_ownerMap.Clear(); }

// Once the restored objects are cleared, Restored finds nothing, so both Deserialize and
// RelinkOwnerTrails must have finished before this runs.
void qelTrailManager::ClearEdgeMap() {
    m_edgeMap.Clear();
    m_restored.Clear();
}

// These are plain pointers that do not keep their objects alive, so they must not outlast the
// load. The two id maps are left as they are.
void qelTrailManager::ForgetRestored() { m_restored.Clear(); }
