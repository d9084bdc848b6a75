#pragma once
// The actor: the game object that carries components. Every placed or
// spawned thing of a level is one. It holds health, its definition's type id,
// a flag word, a tag id, the actor-effect state, its components (with cached
// pointers to nine often used ones) and the table on which it fires its
// named events. All damage enters through InflictDamage.

#include <cstdio>

#include "framework/array.h"
#include "framework/delegate.h"
#include "game/actors/actorFx.h"
#include "game/actors/actorHighlight.h"
#include "game/gameObject.h"

class qelComponent;
class qelDict;
class qelParticle;

enum actorFlags_t : int32 {
    AF_NODAMAGE = 0x1,
    AF_HIDDEN = 0x2,
    AF_DEAD = 0x4,
    AF_TRIGGERED = 0x8,
    AF_SPAWNEDINPLAY = 0x10,
    AF_ALLOWTRACKING = 0x20,
    AF_NOINFLICTDAMAGE = 0x40,
    AF_EDITORSELECTED = 0x80,
    AF_CASTSHADOW = 0x100,
    AF_NOGENERATE = 0x200,
    AF_MAPFLAG1 = 0x400,
    AF_MAPFLAG2 = 0x800,
    AF_MAPFLAG4 = 0x1000,
    AF_MAPFLAG8 = 0x2000,
    AF_IMPORTANT = 0x4000,
    AF_DESERIALIZED = 0x8000,
    AF_FULLSHADOWRESOLUTION = 0x10000,
    AF_HIDEINCINEMATICS = 0x20000,
    AF_EVENTSPAWNED = 0x40000,
    AF_HASTRIGGERLISTENER = 0x80000,
    AF_HASRESETRLISTENER = 0x100000,
    AF_HASSHOTLISTENER = 0x200000,
    AF_HASDEATHLISTENER = 0x400000,
    AF_HASCOLLIDELISTENER = 0x800000,
};

enum damageFlags_t : uint32 {
    DF_NORMAL = 1,
    DF_VIOLENT = 2,
    DF_EXPLOSIVE = 4,
    DF_EXTREME = 8,
    DF_LAVA = 16,
    DF_DROWN = 32,
};

// The damage record passed to the damage operations and their events.
struct qelDamageInfo {
    qelActor* inflictor;
    qelParticle* particle;
    qelActor* source;
    qelActor* target;
    float hits;
    float radius;
    uint32 flags;
    float hitValues[8];  // carried by the network damage messages
    int32 boneID;
    uint32 boneFlags;
    int32 extra;
};
static_assert(sizeof(qelDamageInfo) == 88, "the damage record is 88 bytes");

// A blow an actor deals itself, heavy enough to kill it outright: the
// suicide command's, and a marked enemy's as it leaves at level start.
qelDamageInfo SelfKillDamage(qelActor* actor);

class qelActor : public qelGameObject {
    QEL_DECLARE_CLASS(qelActor)
public:
    // Actors are pulled back to this distance from the world origin and killed.
    static constexpr float WORLD_LIMIT = 20480.0f;
    static constexpr uint8 MARK_NONE = 255;

    qelActor();
    ~qelActor() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Release() override;
    void Unlink() override;
    void Remove() override;
    void PrintInfo(FILE* file) override;
    void Spawn() override;

    virtual void Damage(qelDamageInfo& info);
    virtual void OnDeath(qelDamageInfo& info);
    virtual void OnTouch(qelGameObject* object);
    virtual void Kill();
    virtual void PlaySound(int32 index);
    virtual void PlaySound(const char* name);
    virtual void PlayLoopingSound(int32 index);
    virtual void PlayLoopingSound(const char* name);
    virtual void StopSound();
    virtual void StopLoopingSounds();
    virtual void Draw(void* drawContext);
    virtual qelComponent* FindComponent(const qelRuntimeClass* record) const;
    // Refuses (null, with a warning) a name that is no component class.
    virtual qelComponent* AddComponent(const char* className, bool spawn);
    virtual qelComponent* AddComponent(const qelRuntimeClass* record);
    virtual void SpawnComponents();
    virtual void Reserved() {}
    virtual void OnRemove();
    virtual void OnSpawn() {}
    virtual void Trigger(qelGameObject* instigator);

    void InflictDamage(qelDamageInfo& info);
    void SignalOn();
    void SignalOff();
    void Mark(bool set);
    bool IsMarked() const;
    void GenerateActors(uint32 mask, uint32 listIndex);
    void RunFxEvent(const char* name);
    // Shows the colours through the named effect program from now on, the
    // actor's present scale as the effect's base.
    void SetHighlight(int32 mode, const qelHighlightColor* fill, const qelHighlightColor* outline, const char* effect);
    // Ends the highlight and its program when that still runs.
    void ClearHighlight();
    bool HasComponent(const char* className) const;
    void EnableComponent(const char* className, bool active);
    void AttachComponent(qelComponent* component);
    void ReleaseComponents();
    void CopyFrom(qelActor& other);
    void ApplyMapFlags(int32 mapFlags);
    int32 GetMapFlags() const;
    bool Deserialized() const { return (Flags & AF_DESERIALIZED) != 0; }

    float Health;
    int32 gameTicks;
    const qelDict* definition;  // not owned
    int32 Type;
    int32 Flags;
    int32 TID;
    int32 TriggerMessageID;
    int32 TriggerData;
    qelActorFxState fxState;
    qelActorHighlight highlight;
    int32 actorID;
    qelArray<qelComponent*> m_pComponents;
    qelComponent* m_pWorldComponent;
    qelComponent* m_pMovementComponent;
    qelComponent* m_pRenderMeshComponent;
    qelComponent* m_pStaticMeshComponent;
    qelComponent* m_pAnimTrackComponent;
    qelComponent* m_pPlatformComponent;
    qelComponent* m_pModeStateComponent;
    qelComponent* m_pLightComponent;
    qelComponent* m_pSunLightComponent;
    qelDelegateMap m_events;
    uint8 m_pendingMark;

private:
    void ApplyPendingMark();
    void KeepHighlight();
    void SetTypedPointer(qelComponent* component);
    void ReadSpawnFlags();
};

// Walks the global game-object list and answers its actors only. Past the
// last actor it answers null once and stands on the sentinel again, so the
// next call starts from the front. It may be kept across ticks (scripts
// keep one): a position whose object has since been freed or unlinked ends
// the walk the same way instead of stepping from it.
class qActorIterator {
public:
    qActorIterator() { Reset(); }
    void Reset();
    // The next actor, or null at the end of the list.
    qelActor* GetNext();

private:
    // The node to step from: the sentinel, or the node of a live, listed object.
    qelGameObjectNode* Position() const;

    qelGameObject* m_pObject;  // the object at the position; null on the sentinel
    qelGameObjectNode* m_pSentinel;
};
