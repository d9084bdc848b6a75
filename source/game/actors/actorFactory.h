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
class qelWorldComponent;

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

class qelLexer;
class qelMovementComponent;

class qelActorFactoryLocal final : public qelActorFactory {
public:
    // Every file under "defs/actors/" whose name contains ".txt" (later
    // definitions of a type id win), then the flag sets.
    void LoadDefinitions() override;
    qelActor* Spawn(int32 typeID, const qelVec3& origin, float yaw, float pitch, float roll, bool duringPlay,
                    int16 region) override;
    void AddComponents(qelActor* actor, int32 typeID) override;
    qelSharedPtr<qelActorDefinition> FindDefinition(int32 typeID) override;
    // Refuses a list index that names no flag set, with a warning.
    void SpawnFromList(uint32 mask, int32 listIndex, const qelVec3& origin, float yaw, float pitch, float roll,
                       int16 region) override;

    void LoadDefinitionFile(const char* path);
    void LoadFlagSets();
    void FreeDefinitions();
    uint32 FlagSetCount() const { return m_flagSets.Length(); }
    // The type ids of flag set index (0 for "FlagSet_1"), or null.
    const qelArray<int32>* FlagSet(int32 index) const;
    // Every loaded definition by type id (the data check walks them).
    const qelHashMap<int32, qelSharedPtr<qelActorDefinition>>& Definitions() const { return m_definitions; }

private:
    void ParseDefinition(qelLexer* lexer, const char* path);
    void ParseComponentBlock(qelLexer* lexer, qelActorDefinition& definition);
    bool CheckClasses(qelActorDefinition& definition, const char* path);
    qelActor* Construct(int32 typeID, const qelActorDefinition* definition);
    void PlaceInRegion(qelActor& actor, bool duringPlay, int16 region);
    static void TakeRegionAtOrigin(qelWorldComponent& world);
    static qelMovementComponent& ListedBody(qelActor& actor);
    static void Toss(qelMovementComponent& body);
    static float TossDraw();
    void AddComponents(qelActor* actor, const qelActorDefinition& definition);

    qelHashMap<int32, qelSharedPtr<qelActorDefinition>> m_definitions;
    qelArray<qelArray<int32>> m_flagSets{64};
};

// Where "spawnactor" puts an actor: ahead of the first local player's pawn,
// where the world's trace toward that point ends. The player and the world
// answer it; until they exist there is no pawn.
class qelSpawnTracer {
public:
    virtual ~qelSpawnTracer() = default;
    virtual qelActor* LocalPawn() = 0;
    // The position and region reached from the pawn toward the point; false
    // when no region is reached.
    virtual bool TraceToward(qelActor* pawn, const qelVec3& point, qelVec3& end, int16& region) = 0;
};

extern qelSpawnTracer* g_pSpawnTracer;
