// The session's pool of networked objects. NETIDs arrive in the host's
// messages, so every one is checked against the pool before it is used.

#include "game/actors/actor.h"
#include "game/particles/particle.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

// Calling this again for a bound object answers the NETID it already has. Otherwise the id freed
// last is reused before the pool grows: with 5 entries and 2 on top of freeIds the object gets 2,
// with freeIds empty it gets 5.
int32 qelNetwork::NetObjAssignID(qelGameObject* object) {
    if (watcher) watcher->OnObjectStep("NetObjAssignID", object);
    if (!object) return -1;
    if (object->NetID >= 0) return object->NetID;
    int32 id = static_cast<int32>(NetObjPool.Length());
    if (freeIds.Count() > 0) {
        id = freeIds.Top();
        freeIds.Pop();
    }
    if (id >= NETOBJ_MAX_IDS) {
        g_pSystem->Warning("qelNetwork::NetObjAssignID: all %d NETIDs are in use, the object is not networked\n",
                           NETOBJ_MAX_IDS);
        return -1;
    }
    NetObjAssignIDForce(object, id);
    // Read back from the object, not from id: it is still -1 when the binding failed.
    return object->NetID;
}

int32 qelNetwork::NetObjAssignIDForce(qelGameObject* object, int32 id) {
    if (!object || id < 0) return -1;
    if (id >= NETOBJ_MAX_IDS) {
        drops++;
        NetGame_Error("qelNetwork::NetObjAssignIDForce: NETID %d out of range", id);
        return -1;
    }
    // Entries are indexed by NETID, so the gap is filled too: with 3 entries, id 5 appends 3, 4
    // and 5, each with its own frame set.
    while (NetObjPool.Length() <= static_cast<uint32>(id)) {
        NetObjPool.PushNew()->delta = qelSharedPtr<qelDeltaFrame>(new qelDeltaFrame);
    }
    qelNetObjEntry& entry = NetObjPool[static_cast<uint32>(id)];
    if (entry.pGameObj) {
        NetGame_Error("qelNetwork::NetObjAssignIDForce: NETID %d ALREADY ASSIGNED", id);
        return -1;
    }
    entry.pGameObj = object;
    object->AddRef();
    // Setup of an unknown class is a game error, which ends a network game
    // and empties the pool: the frame set is held until Setup returns.
    const qelSharedPtr<qelDeltaFrame> frame = entry.delta;
    frame->Setup(object);
    // Looked up afresh, as entry may no longer exist. If the pool was emptied, ClearObjectPool has
    // already released the reference taken above, so nothing is undone here.
    if (NetObjGet(id) != object) return -1;
    object->NetID = static_cast<int16>(id);
    return id;
}

// Unbinds the object but leaves the entry and its frame set in the pool for the next object given
// that id. Only a host puts the id back on freeIds.
void qelNetwork::NetObjReleaseID(qelGameObject* object) {
    if (!object || object->NetID < 0) return;
    const uint32 id = static_cast<uint32>(object->NetID);
    // An entry that holds another object is not this object's to free.
    if (id < NetObjPool.Length() && NetObjPool[id].pGameObj == object) {
        if (IsServer()) freeIds.Push(object->NetID);
        NetObjPool[id].pGameObj = nullptr;
        object->ReleaseRef();
    }
    object->NetID = -1;
}

// False means a client role, where the object stays bound; true means it has no NETID any more.
bool qelNetwork::NetObjRemove(qelGameObject* object) {
    if (!object || object->NetID < 0) return true;
    if (role == NETROLE_LOBBY || role == NETROLE_CONNECTING || role == NETROLE_CLIENT) return false;
    // Built before the release, which sets the object's NetID to -1.
    PushCommand(qelNetProtocol::Send::RemoveObject(object->NetID));
    NetObjReleaseID(object);
    return true;
}

qelGameObject* qelNetwork::NetObjGet(int32 id) const {
    // The sign is tested first, since -1 cast to uint32 would be a huge index.
    if (id < 0 || static_cast<uint32>(id) >= NetObjPool.Length()) return nullptr;
    return NetObjPool[static_cast<uint32>(id)].pGameObj;
}

qelActor* qelNetwork::GetNetActor(int16 id) const {
    qelGameObject* object = NetObjGet(id);
    // The class is checked because an id may name another kind of object, for which the cast would
    // be invalid.
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

qelParticle* qelNetwork::GetNetParticle(int16 id) const {
    qelGameObject* object = NetObjGet(id);
    return object && object->IsKindOf(qelParticle::s_runtimeClass) ? static_cast<qelParticle*>(object) : nullptr;
}

void qelNetwork::NetObjApplyLatestDelta(qelGameObject* object) {
    if (watcher) watcher->OnObjectStep("NetObjApplyLatestDelta", object);
    // An object whose entry now holds something else is left alone.
    if (!object || NetObjGet(object->NetID) != object) return;
    // Applying may end the session and empty the pool.
    const qelSharedPtr<qelDeltaFrame> frame = NetObjPool[static_cast<uint32>(object->NetID)].delta;
    frame->ApplyAll();
}

void qelNetwork::NetObjClearPool() {
    Watch("NetObjClearPool");
    ClearObjectPool();
}

void qelNetwork::ClearObjectPool() {
    for (qelNetObjEntry& entry : NetObjPool) {
        if (!entry.pGameObj) continue;
        // Unbound before its reference goes, as that may be the last one.
        entry.pGameObj->NetID = -1;
        entry.pGameObj->ReleaseRef();
        entry.pGameObj = nullptr;
    }
    NetObjPool.Empty();
    // Ids start again from 0 with the empty pool, so old free ids must not outlive it.
    freeIds.Free();
    genericDeltas.Empty();
    // What was queued names the objects just unbound.
    ClearQueuedDeltas();
}

void qelNetwork::AddGenericDelta(qelDeltaFrame* frame) { genericDeltas.Push(frame); }

void qelNetwork::InitDeltaFrames(int32 node) {
    // Entries without an object are included: their frame sets exist from the moment they are
    // appended.
    for (qelNetObjEntry& entry : NetObjPool) entry.delta->InitNode(node);
    for (qelDeltaFrame* frame : genericDeltas) frame->InitNode(node);
}
