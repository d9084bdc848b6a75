#pragma once
// One entry of the session's pool of networked objects: the object bound to
// the entry's NETID (holding one count of its reference count) and the delta
// frame set through which the host replicates the object's values. An entry
// keeps its frame set for the whole session; only the object comes and goes.

#include "framework/sharedPtr.h"
#include "network/deltaFrame.h"

class qelGameObject;

struct qelNetObjEntry {
    qelGameObject* pGameObj = nullptr;
    // Made when the pool appends the entry.
    qelSharedPtr<qelDeltaFrame> delta;
};

// NETIDs are 0 to NETOBJ_MAX_IDS - 1. A client makes every entry up to the
// NETID a host names; the cap keeps one message from making 32,768 of them.
constexpr int32 NETOBJ_MAX_IDS = 4096;
