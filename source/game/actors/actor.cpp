/*
 * Implements the life of an actor: spawning from a definition, ticking, taking damage, dying,
 * owning components, saving and loading, and the iterator that walks all actors. A hit goes from
 * InflictDamage to Damage to OnDeath, with named events fired on m_events along the way so that
 * listeners can alter or cancel it. The Flags word links these paths: a flag raised in one call is
 * often read or cleared in a later one. Components belong to the actor and must be released before
 * it is destroyed.
 */
#include "game/actors/actor.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorSounds.h"
#include "game/components/component.h"
#include "game/gameLoop.h"
#include "game/liveObjects.h"
#include "game/saves/saveManager.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelActor, qelGameObject);

namespace {

// Actor flag bits and the map flags of a placed object that stand for them.
struct mapFlag_t {
    int32 actorFlag;
    int32 mapFlag;
};
// Read in both directions, by ApplyMapFlags and GetMapFlags, so one new row serves loading and
// writing back.
constexpr mapFlag_t MAP_FLAGS[] = {
    {AF_MAPFLAG1, 0x1},       {AF_MAPFLAG2, 0x2},      {AF_MAPFLAG4, 0x4},
    {AF_MAPFLAG8, 0x8},       {AF_CASTSHADOW, 0x10},   {AF_HIDDEN, 0x20},
    {AF_FULLSHADOWRESOLUTION, 0x40}, {AF_HIDEINCINEMATICS, 0x80}, {AF_IMPORTANT, 0x100},
};

// Definition keys that set or clear a flag when present.
struct definitionFlag_t {
    const char* key;
    int32 flag;
};
constexpr definitionFlag_t DEFINITION_FLAGS[] = {
    {"flags.noDamage", AF_NODAMAGE},     {"flags.hidden", AF_HIDDEN},       {"flags.allowTracking", AF_ALLOWTRACKING},
    {"flags.castShadow", AF_CASTSHADOW}, {"flags.important", AF_IMPORTANT},
};

// The nine classes whose components the actor keeps a direct pointer to.
constexpr const char* TYPED_CLASSES[] = {
    "qelWorldComponent",      "qelMovementComponent", "qelRenderMeshComponent",
    "qelStaticMeshComponent", "qelAnimTrackComponent", "qelPlatformComponent",
    "qelModeStateComponent",  "qelLightComponent",     "qelSunLightComponent",
};

// Damage is decided where this is true; in other network roles InflictDamage stops after its
// events.
bool LocalOrHost() {
    const netRole_t role = g_pNetwork->GetRole();
    return role == NETROLE_LOCAL || role == NETROLE_HOST;
}

}  // namespace

// An actorID of -1 means the actor has no place in the save's marks: Mark and IsMarked both ignore
// negative ids.
qelActor::qelActor()
    : Health(100.0f),
      gameTicks(0),
      definition(nullptr),
      Type(-1),
      Flags(0),
      TID(-1),
      TriggerMessageID(0),
      TriggerData(0),
      actorID(-1),
      m_pComponents(64),
      m_pWorldComponent(nullptr),
      m_pMovementComponent(nullptr),
      m_pRenderMeshComponent(nullptr),
      m_pStaticMeshComponent(nullptr),
      m_pAnimTrackComponent(nullptr),
      m_pPlatformComponent(nullptr),
      m_pModeStateComponent(nullptr),
      m_pLightComponent(nullptr),
      m_pSunLightComponent(nullptr),
      m_pendingMark(MARK_NONE) {}

// The destructor frees no components itself. Release or Unlink must have emptied the array by now.
qelActor::~qelActor() { qelAssert(m_pComponents.Length() == 0); }

// ---------------------------------------------------------------------------
// Lifecycle

void qelActor::Spawn() {
    // A loaded actor keeps its restored health and flags, and OnSpawn is not called for it.
    if (Flags & AF_DESERIALIZED) return;
    bStale = false;
    gameTicks = 0;
    if (definition) {
        const qelDict::node_t* health = definition->Find("health");
        // Health is read as a whole number: "75.9" gives 75 and text without a leading number
        // gives 0. Without the key it is 100.
        Health = health ? static_cast<float>(std::atoi(health->value.c_str())) : 100.0f;
        // The definition's scale is for actors spawned in play; others keep the scale they already
        // have.
        if (Flags & AF_SPAWNEDINPLAY) definition->GetVector("initialScale", vScale, vScale);
        ReadSpawnFlags();
    }
    OnSpawn();
}

void qelActor::ReadSpawnFlags() {
    // A missing key leaves its bit as it was, while a key with value 0 clears it. So
    // "flags.castShadow" at 0 overrides a shadow bit set before Spawn.
    for (const definitionFlag_t& entry : DEFINITION_FLAGS) {
        const qelDict::node_t* node = definition->Find(entry.key);
        if (!node) continue;
        if (std::atoi(node->value.c_str()) != 0) {
            Flags |= entry.flag;
        } else {
            Flags &= ~entry.flag;
        }
    }
}

void qelActor::Tick() {
    // Done before the stale test, so that a mark requested just before removal still reaches the
    // save manager.
    ApplyPendingMark();
    if (bStale) return;
    // These bits last until the next tick. AF_DESERIALIZED must survive until then because Spawn
    // and SpawnComponents read it.
    Flags &= ~(AF_TRIGGERED | AF_NOINFLICTDAMAGE | AF_DESERIALIZED);
    // An origin 30000 units out is pulled back to 20480 and the actor is killed. The rest of this
    // tick still runs.
    if (vOrigin.ClampLength(WORLD_LIMIT)) Kill();
    // Comes before Run so that a restarted highlight program is run in the same tick.
    KeepHighlight();
    fxState.Run(*this);
    for (qelComponent* component : m_pComponents) {
        if (component && component->m_bActive) component->Tick();
    }
    gameTicks++;
    // Cleared last, so components can read the message id during their own tick.
    TriggerMessageID = 0;
}

void qelActor::Release() {
    // A stale actor that is still referenced gives up its components here; the actor object itself
    // is not deleted.
    if (bStale && refCount > 0) ReleaseComponents();
}

void qelActor::Unlink() {
    // Emptying the array here also meets the condition the destructor asserts.
    ReleaseComponents();
    qelGameObject::Unlink();
}

void qelActor::Remove() {
    ApplyPendingMark();
    qelGameObject::Remove();
}

void qelActor::OnRemove() {
    // Does nothing if Remove has already applied the mark, since applying it resets the request to
    // MARK_NONE.
    ApplyPendingMark();
    StopSound();
    StopLoopingSounds();
    for (qelComponent* component : m_pComponents) component->OnRemove();
}

// ---------------------------------------------------------------------------
// Damage and death

void qelActor::InflictDamage(qelDamageInfo& info) {
    // Listeners get a pointer to the record itself, so they can change the hit before it is
    // applied, or set AF_NOINFLICTDAMAGE to cancel it.
    m_events.InvokePointer("OnPreDamage", &info);
    if (info.inflictor) info.inflictor->m_events.InvokePointer("OnDamagedTarget", this);
    // The cancel flag is used up here, so it stops one hit and not the next. The inflictor's
    // OnDamagedTarget has fired by then all the same.
    if (Flags & AF_NOINFLICTDAMAGE) {
        Flags &= ~AF_NOINFLICTDAMAGE;
        return;
    }
    if (!LocalOrHost()) return;
    // Sent before Damage runs, so the message is built from the record before Damage or its
    // listeners change it.
    if (IsKindOf("qelPuppet")) g_pNetwork->PushCommand(qelNetProtocol::Send::SimOnDamage(this, info));
    Damage(info);
}

void qelActor::Damage(qelDamageInfo& info) {
    if (bStale || (Flags & AF_NODAMAGE)) return;
    // One bad value from data or a script would poison the actor for good.
    if (!std::isfinite(info.hits) || !std::isfinite(Health)) {
        g_pSystem->Warning("qelActor::Damage: ignored a hit with a value that is not a number (hits %f, health %f)\n",
                           info.hits, Health);
        return;
    }
    // A dead actor whose health has been raised above zero counts as alive again and takes the
    // hit; otherwise further hits are ignored and death is not announced twice.
    if (Flags & AF_DEAD) {
        if (Health > 0.0f) {
            Flags &= ~AF_DEAD;
        } else {
            return;
        }
    }
    // With health 30 and 50 hits, 30 - 50 is -20, so the actor dies. This is tested before the
    // subtraction, so OnDeath listeners still see the health from before the hit.
    if (Health > 0.0f && Health - info.hits <= 0.0f && LocalOrHost()) {
        g_pNetwork->PushCommand(qelNetProtocol::Send::SimOnDeath(this, info));
        OnDeath(info);
    }
    m_events.InvokePointer("OnDamage", &info);
    // Checked after OnDamage because a listener may have changed the hits. A value of -10 becomes
    // 0 and cannot heal.
    if (info.hits < 0.0f) {
        g_pSystem->Warning("Negative damage inflicted: %f\n", info.hits);
        info.hits = 0.0f;
    }
    // A listener can set the flag during the events above to hold back the health loss alone. It
    // is not cleared here but by the next tick.
    if (!(Flags & AF_NOINFLICTDAMAGE)) Health -= info.hits;
}

void qelActor::OnDeath(qelDamageInfo& info) {
    if (bStale) return;
    Flags |= AF_DEAD;
    m_events.InvokePointer("OnDeath", &info);
}

void qelActor::Kill() {
    // An actor already dead is just removed. The flag is set before the event, so a listener that
    // calls Kill again does not fire OnDeath a second time.
    if (!(Flags & AF_DEAD)) {
        Flags |= AF_DEAD;
        qelDamageInfo info = {};
        info.inflictor = this;
        info.source = this;
        info.target = this;
        info.hits = 1000000.0f;
        info.radius = 1.0f;
        info.flags = 128;
        info.boneID = -1;
        info.extra = -1;
        // Fires the event directly: the virtual OnDeath is not called, no network command is sent
        // and Health stays as it is.
        m_events.InvokePointer("OnDeath", &info);
    }
    Remove();
}

// ---------------------------------------------------------------------------
// Events

void qelActor::OnTouch(qelGameObject* object) {
    if (!bStale) m_events.InvokePointer("OnTouch", object);
}

void qelActor::Trigger(qelGameObject* instigator) {
    if (bStale) return;
    // Set before the event so listeners see it; the next tick clears it.
    Flags |= AF_TRIGGERED;
    m_events.InvokePointer("OnTrigger", instigator);
}

void qelActor::SignalOn() {
    if (!bStale) m_events.InvokePointer("OnSignalOn", this);
}

void qelActor::SignalOff() {
    if (!bStale) m_events.InvokePointer("OnSignalOff", this);
}

// ---------------------------------------------------------------------------
// Sounds

void qelActor::PlaySound(int32 index) { g_pActorSounds->PlaySound(index, this, vOrigin, false); }
void qelActor::PlaySound(const char* name) { g_pActorSounds->PlaySoundByName(name, this, vOrigin, false); }
void qelActor::PlayLoopingSound(int32 index) { g_pActorSounds->PlaySound(index, this, vOrigin, true); }
void qelActor::PlayLoopingSound(const char* name) { g_pActorSounds->PlaySoundByName(name, this, vOrigin, true); }
void qelActor::StopSound() { g_pActorSounds->StopSound(this); }
void qelActor::StopLoopingSounds() { g_pActorSounds->StopLoopingSounds(this); }

// ---------------------------------------------------------------------------
// Components

void qelActor::Draw(void* drawContext) {
    for (qelComponent* component : m_pComponents) component->DrawDebug(drawContext);
}

// Returns the first attached component of the class or of one derived from it, so attachment order
// decides between several matches.
qelComponent* qelActor::FindComponent(const qelRuntimeClass* record) const {
    if (!record) return nullptr;
    for (qelComponent* component : m_pComponents) {
        if (component && component->GetClass()->IsKindOf(*record)) return component;
    }
    return nullptr;
}

qelComponent* qelActor::AddComponent(const qelRuntimeClass* record) {
    if (!record) g_pSystem->Error("qelActor::AddComponent: objInfo is either null or invalid class\n");
    // Asking for a base class when a derived component is attached returns the derived one. Asking
    // for the derived class when only the base is attached makes a second component.
    if (qelComponent* existing = FindComponent(record)) return existing;
    qelObject* object = record->IsKindOf(qelComponent::s_runtimeClass) ? record->m_pfnCreate() : nullptr;
    if (!object) {
        // In developer mode a failed construction is a warning and a null result; otherwise it is
        // raised as an error.
        if (developer.GetInt() > 0) {
            g_pSystem->Warning("qelActor::AddComponent: could not construct component (\"%s\")\n", record->m_pName);
            return nullptr;
        }
        g_pSystem->Error("qelActor::AddComponent: could not construct component (\"%s\")\n", record->m_pName);
    }
    auto* component = static_cast<qelComponent*>(object);
    AttachComponent(component);
    return component;
}

qelComponent* qelActor::AddComponent(const char* className, bool spawn) {
    const qelRuntimeClass* record = qelRuntimeClass::Find(className);
    if (!record) g_pSystem->Error("qelActor::AddComponent: objInfo is either null or invalid class\n");
    // Definitions and scripts reach this by name: a name that is no
    // component class must not make an object of another kind.
    if (!record->IsKindOf(qelComponent::s_runtimeClass)) {
        g_pSystem->Warning("qelActor::AddComponent: \"%s\" is not a component class\n", className);
        return nullptr;
    }
    // The overload below would find the existing component too, but then it would be spawned a
    // second time.
    if (qelComponent* existing = FindComponent(record)) return existing;
    qelComponent* component = AddComponent(record);
    if (component && spawn) component->Spawn();
    return component;
}

// Takes ownership: ReleaseComponents later deletes the pointer. The owner is set before OnAttach
// so that the component can reach its actor there, but FindComponent does not find it until the
// push.
void qelActor::AttachComponent(qelComponent* component) {
    if (!component) return;
    component->m_pOwner = this;
    component->OnAttach();
    m_pComponents.Push(component);
    SetTypedPointer(component);
}

void qelActor::SetTypedPointer(qelComponent* component) {
    // Must stay in the order of TYPED_CLASSES, because the index of the matching name picks the
    // pointer.
    qelComponent** pointers[] = {&m_pWorldComponent,     &m_pMovementComponent, &m_pRenderMeshComponent,
                                 &m_pStaticMeshComponent, &m_pAnimTrackComponent, &m_pPlatformComponent,
                                 &m_pModeStateComponent, &m_pLightComponent,    &m_pSunLightComponent};
    // The name must match exactly. A class derived from a typed one gets no cached pointer, though
    // FindComponent still finds it.
    const char* name = component->GetClassName();
    for (size_t i = 0; i < std::size(TYPED_CLASSES); i++) {
        if (std::strcmp(name, TYPED_CLASSES[i]) != 0) continue;
        *pointers[i] = component;
        // Freeing the component's block clears the pointer.
        QEL_SETOWNER(pointers[i]);
        return;
    }
}

void qelActor::SpawnComponents() {
    if (bStale) return;
    // The length is read again on each pass, so a component attached by another's Spawn is reached
    // as well.
    for (uint32 i = 0; i < m_pComponents.Length(); i++) {
        qelComponent* component = m_pComponents[i];
        // Spawn is skipped after a load so as not to start restored components afresh.
        // SetupCallbacks runs in both cases, as the save does not contain m_events.
        if (!(Flags & AF_DESERIALIZED)) component->Spawn();
        component->SetupCallbacks();
    }
}

void qelActor::ReleaseComponents() {
    for (uint32 i = 0; i < m_pComponents.Length(); i++) {
        qelComponent* component = m_pComponents[i];
        if (!component) continue;
        component->Release();
        component->m_pOwner.Release();
        // The slot is cleared before the delete, so code run by the destructor that searches the
        // actor finds null and not a dying component.
        m_pComponents[i] = nullptr;
        delete component;
    }
    m_pComponents.Empty();
}

bool qelActor::HasComponent(const char* className) const {
    const qelRuntimeClass* record = qelRuntimeClass::Find(className);
    return record && FindComponent(record);
}

void qelActor::EnableComponent(const char* className, bool active) {
    const qelRuntimeClass* record = qelRuntimeClass::Find(className);
    qelComponent* component = record ? FindComponent(record) : nullptr;
    if (component) component->Toggle(active);
}

void qelActor::CopyFrom(qelActor& other) {
    // The old components must go first, or AddComponent would hand them back instead of making new
    // ones. The source must be another actor, since this would empty its list too.
    ReleaseComponents();
    Health = other.Health;
    definition = other.definition;
    Type = other.Type;
    TID = other.TID;
    vOrigin = other.vOrigin;
    vScale = other.vScale;
    yaw = other.yaw;
    pitch = other.pitch;
    roll = other.roll;
    SetTarget(other.GetTarget());
    for (qelComponent* source : other.m_pComponents) {
        qelComponent* copy = AddComponent(source->GetClass());
        if (!copy) continue;
        copy->CopyFrom(*source);
        // Spawned after the copy so that Spawn sees the copied values. Flags, actorID, marks and
        // effect state are not taken over from the source.
        copy->Spawn();
    }
}

// ---------------------------------------------------------------------------
// Marks, generation, effects

void qelActor::Mark(bool set) {
    // Stores a request: 0 means set the mark, 1 means clear it and MARK_NONE means nothing is
    // waiting. If several come before it is applied, the last one wins.
    if (actorID >= 0) m_pendingMark = set ? 0 : 1;
}

void qelActor::ApplyPendingMark() {
    if (m_pendingMark == MARK_NONE) return;
    g_pSaveManager->MarkActor(qelGame::cLocal->m_currentMapID, actorID, m_pendingMark == 0);
    m_pendingMark = MARK_NONE;
}

bool qelActor::IsMarked() const {
    if (actorID < 0 || qelGame::cLocal->m_bIgnoreMarks) return false;
    // Asks the save manager, so a request still waiting in m_pendingMark does not show yet.
    return g_pSaveManager->ActorMarked(qelGame::cLocal->m_currentMapID, actorID);
}

void qelActor::GenerateActors(uint32 mask, uint32 listIndex) {
    if (Flags & AF_NOGENERATE) return;
    // Set before spawning, so an actor generates once even if the call comes back here. The bit is
    // saved with Flags and so holds after a load.
    Flags |= AF_NOGENERATE;
    g_pActorFactory->SpawnFromList(mask, static_cast<int32>(listIndex), vOrigin, yaw, pitch, roll, -1);
}

void qelActor::RunFxEvent(const char* name) {
    const qelActorFxProgram program = g_pActorFxManager->Find(name);
    // An unknown name leaves the present effect running.
    if (program.IsValid()) fxState.Start(program, name, vScale);
}

void qelActor::SetHighlight(int32 mode, const qelHighlightColor* fill, const qelHighlightColor* outline,
                            const char* effect) {
    highlight.mode = mode;
    // The pointers are kept, not the colours, so both colour objects must outlive the highlight.
    highlight.colors[qelActorHighlight::FILL] = fill;
    highlight.colors[qelActorHighlight::OUTLINE] = outline;
    // Remembered so that KeepHighlight restarts from this scale even if vScale has changed since.
    highlight.baseScale = vScale;
    highlight.on = true;
    highlight.effectName = effect;
    // Started afresh so that colours already set by the program take the new
    // tint at once.
    const qelActorFxProgram program = g_pActorFxManager->Find(effect);
    if (program.IsValid()) fxState.Start(program, effect, highlight.baseScale);
}

void qelActor::ClearHighlight() {
    // Worked out before the highlight is switched off, because it reads that flag. A different
    // effect now running is left alone.
    const bool ownProgram = highlight.on && fxState.running && fxState.programName == highlight.effectName;
    highlight.on = false;
    if (ownProgram) fxState.Reset();
}

// Another effect (a pickup's flash, a tracked outline) may have replaced the
// highlight's program and ended: the highlight shows again afterwards.
void qelActor::KeepHighlight() {
    // Waits while any program runs, so that a passing effect is not cut short.
    if (!highlight.on || fxState.running) return;
    const qelActorFxProgram program = g_pActorFxManager->Find(highlight.effectName.c_str());
    if (program.IsValid()) fxState.Start(program, highlight.effectName.c_str(), highlight.baseScale);
}

void qelActor::ApplyMapFlags(int32 mapFlags) {
    for (const mapFlag_t& entry : MAP_FLAGS) {
        // Bits are added and never cleared: map flags 0x30 set AF_CASTSHADOW and AF_HIDDEN and
        // leave the others alone.
        if (mapFlags & entry.mapFlag) Flags |= entry.actorFlag;
    }
}

// The reverse of ApplyMapFlags: Flags of 0x102 give 0x30. Actor bits without a row in the table
// are dropped.
int32 qelActor::GetMapFlags() const {
    int32 mapFlags = 0;
    for (const mapFlag_t& entry : MAP_FLAGS) {
        if (Flags & entry.actorFlag) mapFlags |= entry.mapFlag;
    }
    return mapFlags;
}

// ---------------------------------------------------------------------------
// Saving

void qelActor::Serialize(qelBlockArchive& archive) {
    // The order of these writes is the save format, and Deserialize must read in the same order.
    // The definition pointer is left out and found again from Type.
    qelGameObject::Serialize(archive);
    archive.Write(Health);
    archive.Write(gameTicks);
    archive.Write(Type);
    archive.Write(Flags);
    archive.Write(TID);
    archive.Write(TriggerMessageID);
    archive.Write(TriggerData);
    fxState.Serialize(archive);
    archive.Write(actorID);
    // Components get an archive of their own, so the reader can count its blocks and report their
    // errors separately.
    qelBlockArchive components(qelBlockArchive::NEW);
    for (qelComponent* component : m_pComponents) components.WriteObject(*component);
    archive.AddArchive(components);
}

void qelActor::Deserialize(qelBlockArchive& archive) {
    qelGameObject::Deserialize(archive);
    archive.ReadNext(Health);
    archive.ReadNext(gameTicks);
    archive.ReadNext(Type);
    archive.ReadNext(Flags);
    archive.ReadNext(TID);
    archive.ReadNext(TriggerMessageID);
    archive.ReadNext(TriggerData);
    fxState.Deserialize(archive);
    archive.ReadNext(actorID);
    // Must follow the read of Flags, which would overwrite it. It tells Spawn and SpawnComponents
    // to leave the restored state alone.
    Flags |= AF_DESERIALIZED;
    const qelSharedPtr<qelActorDefinition> found = g_pActorFactory->FindDefinition(Type);
    definition = found.IsValid() ? found->dictionary.Get() : nullptr;
    qelBlockArchive components;
    // After a failed read the actor is left without going on to its components.
    if (archive.HasFailed() || !archive.ReadNextArchive(components)) return;
    const int32 count = components.GetBlockCount();
    for (int32 i = 0; i < count && !components.HasFailed(); i++) {
        // ReadObject made only a component; one whose record failed before it
        // found its owner belongs to no actor and would be lost.
        auto* component = static_cast<qelComponent*>(components.ReadObject(qelComponent::s_runtimeClass));
        if (!component) continue;
        const qelActor* owner = component->GetOwner();
        if (!owner) {
            delete component;
        } else if (owner != this) {
            // An owner id changed to another actor's: the record is not this
            // actor's own. The other actor, made by this load, frees it.
            components.FailLoad(qelStr::Format("block %d: %s belongs to %i, not to %i", i, component->GetClassName(),
                                               owner->objID, objID));
        }
    }
    // Passed on with the actor's class and id, because failing the nested archive alone would not
    // fail the outer load.
    if (components.HasFailed()) {
        archive.FailLoad(qelStr::Format("%s %i: components: %s", GetClassName(), objID, components.GetError()));
    }
}

// ---------------------------------------------------------------------------
// Debugging

void qelActor::PrintInfo(FILE* file) {
    qelGameObject::PrintInfo(file);
    std::fprintf(file, "health = %f\n", Health);
    std::fprintf(file, "gameTicks = %i\n", gameTicks);
    std::fprintf(file, "****components start****\n");
    for (qelComponent* component : m_pComponents) component->PrintInfo(file);
    std::fprintf(file, "****components end****\n");
}

// ---------------------------------------------------------------------------
// qActorIterator

void qActorIterator::Reset() {
    m_pSentinel = &qelGameObject::List();
    m_pObject = nullptr;
}

qelGameObjectNode* qActorIterator::Position() const {
    // Standing on the sentinel means the next step leads to the first object of the list.
    if (!m_pObject) return m_pSentinel;
    // The liveness test comes first: a freed object's node must not be read.
    if (!qelLiveObjects::Contains(m_pObject) || !m_pObject->IsLinked()) return nullptr;
    return &m_pObject->m_node;
}

qelActor* qActorIterator::GetNext() {
    qelGameObjectNode* node = Position();
    // The list is circular, so reaching the sentinel again is its end. A null node, from a
    // position that is no longer valid, skips the loop and ends the walk as well.
    while (node && node->next != m_pSentinel) {
        node = node->next;
        if (node->owner && node->owner->IsKindOf(qelActor::s_runtimeClass)) {
            // The object is remembered rather than its node, so Position can test that it is still
            // alive before touching the node.
            m_pObject = node->owner;
            return static_cast<qelActor*>(node->owner);
        }
    }
    m_pObject = nullptr;
    return nullptr;
}

// Only builds the record; the caller must inflict it. At health 100 the result would be far below
// zero, so Damage takes its death branch, but AF_NODAMAGE still blocks it. The source stays null
// from the zero initialisation.
qelDamageInfo SelfKillDamage(qelActor* actor) {
    constexpr float OVERWHELMING_HITS = 999999.0f;
    constexpr float SELF_KILL_RADIUS = 25.6f;
    qelDamageInfo info{};
    info.inflictor = actor;
    info.target = actor;
    info.hits = OVERWHELMING_HITS;
    info.radius = SELF_KILL_RADIUS;
    info.flags = DF_NORMAL;
    info.hitValues[0] = 1.0f;
    info.hitValues[1] = 1.0f;
    info.boneID = -1;
    info.extra = -1;
    return info;
}
