#pragma once
// The actor factory as actors and components see it: definitions by type
// id, spawning, and the flag sets that GenerateActors draws from.

#include "core/types.h"
#include "framework/array.h"
#include "framework/dict.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "math/vector.h"

class qelActor;

// One actor definition: its own keys and one dictionary per component block.
class qelActorDefinition {
public:
    qelStr name;
    int32 typeID = 0;
    qelSharedPtr<qelDict> dictionary;
    qelHashMap<qelStr, qelSharedPtr<qelDict>> components;
    qelArray<qelStr> componentNames{64};  // in file order

    // The block of a component class, or null.
    const qelDict* ComponentBlock(const char* className) const {
        const auto* node = components.Find(className);
        return node ? node->value.Get() : nullptr;
    }
};

class qelActorFactory {
public:
    virtual ~qelActorFactory() = default;

    virtual void LoadDefinitions() = 0;
    virtual qelActor* Spawn(int32 typeID, const qelVec3& origin, float yaw, float pitch, float roll, bool duringPlay,
                            int16 region) = 0;
    virtual void AddComponents(qelActor* actor, int32 typeID) = 0;
    virtual qelSharedPtr<qelActorDefinition> FindDefinition(int32 typeID) = 0;
    virtual void SpawnFromList(uint32 mask, int32 listIndex, const qelVec3& origin, float yaw, float pitch, float roll,
                               int16 region) = 0;
};

extern qelActorFactory* g_pActorFactory;
