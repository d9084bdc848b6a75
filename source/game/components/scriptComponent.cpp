/*
 * Ties an actor to one AngelScript object and passes the actor's events, ticks, saves and loads on
 * to it. Spawning resolves the class name, runs the class's factory with the owner as argument and
 * caches the event methods by declaration. A call then goes through a prepare step, the argument
 * setters, an execute step and a pop, on the context shared through the script manager. The state
 * answered by the prepare step must reach the later steps, since it tells them whether an outer
 * script was interrupted and has to be restored.
 */
#include "game/components/scriptComponent.h"

#include <cstring>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "math/vector.h"
#include "script/scriptManagerLocal.h"
#include "system/system.h"

using namespace AngelScript;

QEL_DEFINE_CLASS(qelScriptComponent, qelComponent);

namespace {

// These strings are matched against the script class's methods, so a script method with another
// parameter list is not found and its event passes without a call. Changing one here disconnects
// the scripts written for the old form.
constexpr const char* DECL_ON_TICK = "void OnTick(void)";
constexpr const char* DECL_ON_SPAWN = "void OnSpawn(void)";
constexpr const char* DECL_ON_DAMAGE = "void OnDamage(qDamageInfo& in)";
constexpr const char* DECL_ON_PRE_DAMAGE = "void OnPreDamage(qDamageInfo& in)";
constexpr const char* DECL_ON_DEATH = "void OnDeath(qDamageInfo& in)";
constexpr const char* DECL_ON_LEVEL_LOAD = "void OnLevelLoad(qDictMem@)";
constexpr const char* DECL_ON_TRIGGER = "void OnTrigger(qActor@, const int)";
constexpr const char* DECL_ON_TOUCH = "void OnTouch(qActor@)";
constexpr const char* DECL_ON_COLLIDE = "void OnCollide(qActor@)";
// Seven floats, filled by UserEvent: the point's x, y and z first, then the four values of the
// record.
constexpr const char* DECL_USER_EVENT =
    "void UserEvent(const float, const float, const float, const float, const float, const float, const float)";
constexpr const char* DECL_ON_SERIALIZE = "void OnSerialize(qDict& out)";
constexpr const char* DECL_ON_DESERIALIZE = "void OnDeserialize(qDict& in)";

asIScriptContext* Context() { return g_scriptManagerLocal.m_pCtx; }

bool InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

// Runs the prepared shared context under the manager's caps; an exception
// is fatal with its text.
bool RunPrepared() {
    // Only an exception counts as failure here. The text goes through "%s" so that a percent sign
    // in a script's message is not read as a format, and a null text becomes an empty one.
    const int32 result = g_scriptManagerLocal.ExecuteShared();
    if (result != asEXECUTION_EXCEPTION) return true;
    const char* text = Context()->GetExceptionString();
    g_pSystem->Error("%s", text ? text : "");
    return false;
}

}  // namespace

qelScriptComponent::qelScriptComponent() : m_pModule(g_scriptManagerLocal.m_pModule) {}

// A level dictionary that Spawn never consumed is dropped here along with the script object.
qelScriptComponent::~qelScriptComponent() {
    m_levelDict.Release();
    ClearObject();
}

// ---------------------------------------------------------------------------
// The class and its object

// The name comes from definitions, maps and saves: only a class the scripts
// declare may be built, never an engine type or a template instance.
asITypeInfo* qelScriptComponent::FindDeclaredClass(const char* name) {
    asIScriptModule* module = g_scriptManagerLocal.m_pModule;
    if (!module) return nullptr;
    // The lookup parses a whole type declaration, so engine types and template instances can
    // resolve too, and a negative id means the text named no type. The module and flag tests that
    // follow narrow the answer to classes from the loaded scripts.
    const int typeId = module->GetTypeIdByDecl(name);
    asITypeInfo* type = typeId >= 0 ? g_scriptManagerLocal.m_pEngine->GetTypeInfoById(typeId) : nullptr;
    const bool declared = type && type->GetModule() == module && (type->GetFlags() & asOBJ_SCRIPT_OBJECT);
    return declared ? type : nullptr;
}

bool qelScriptComponent::PrepareClass(const char* name) {
    // The module pointer is read again on each call because scripts may have been loaded or
    // replaced since the constructor copied it.
    m_pModule = g_scriptManagerLocal.m_pModule;
    if (!m_pModule) {
        g_pSystem->Error("qelScriptComponent::PrepareClass: attempted to spawn %s while no script is loaded", name);
        return false;
    }
    asITypeInfo* type = FindDeclaredClass(name);
    if (!type) {
        m_pObjectType = nullptr;
        g_pSystem->Error("qelScriptComponent::PrepareClass: %s not found\n", name);
        return false;
    }
    m_pObjectType = type;
    m_className = name;
    return true;
}

// Builds the object in a fixed order: forget the old methods, resolve the class, run the factory,
// look up the new methods. Forgetting comes first because the cached pointers belong to the
// previous class; when a later step fails they stay null, and the events then find nothing to
// call.
void qelScriptComponent::SpawnScriptObject(const char* name) {
    ForgetMethods();
    if (!PrepareClass(name)) return;
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    if (!owner) return;
    const char* ownerType = owner->IsKindOf("qelPlayerWeapon") ? "qWeapon" : "qActor";
    // The factory is picked by its exact declaration. A class Door on an ordinary actor gives
    // "Door @Door(qActor@)", while on a player weapon it gives "Door @Door(qWeapon@)", so the
    // script constructor must take the matching owner type.
    const qelStr declaration = qelStr::Format("%s @%s(%s@)", name, name, ownerType);
    if (!CreateObject(declaration.c_str())) return;
    LookUpMethods();
}

bool qelScriptComponent::CreateObject(const char* factoryDeclaration) {
    asIScriptFunction* factory = m_pObjectType ? m_pObjectType->GetFactoryByDecl(factoryDeclaration) : nullptr;
    if (!factory) {
        g_pSystem->Warning("qelScriptComponent::CreateObject: %s has no factory %s\n", m_className.c_str(),
                           factoryDeclaration);
        return false;
    }
    // A factory is a global function, so no object is set on the context; the owner travels as
    // argument 0.
    const int32 state = PrepareCallOn(factory, nullptr);
    SetArgObject(GetOwner());
    // A failed ExecuteCall has already popped the state, so this path returns without a PopState
    // and the previous object stays in place.
    if (!ExecuteCall(state)) return false;
    auto* object = static_cast<asIScriptObject*>(Context()->GetReturnObject());
    // The previous object goes first, so that a second spawn leaks nothing.
    ReleaseScriptObject();
    m_pScriptObject = object;
    // The context owns the returned object only until it is prepared again or popped. The
    // component therefore takes its own reference before PopState; popping first could free the
    // object.
    if (m_pScriptObject) m_pScriptObject->AddRef();
    m_handle.Set(m_pScriptObject, m_pObjectType);
    PopState(state);
    return m_pScriptObject != nullptr;
}

// A method the class does not have is stored as null, which PrepareCall later turns into NO_CALL,
// so a script implements just the events it needs.
void qelScriptComponent::LookUpMethods() {
    m_pOnTick = FindMethod(DECL_ON_TICK);
    m_pOnSpawn = FindMethod(DECL_ON_SPAWN);
    m_pOnDamage = FindMethod(DECL_ON_DAMAGE);
    m_pOnPreDamage = FindMethod(DECL_ON_PRE_DAMAGE);
    m_pOnDeath = FindMethod(DECL_ON_DEATH);
    m_pOnLevelLoad = FindMethod(DECL_ON_LEVEL_LOAD);
    m_pOnTrigger = FindMethod(DECL_ON_TRIGGER);
    m_pOnTouch = FindMethod(DECL_ON_TOUCH);
    m_pOnCollide = FindMethod(DECL_ON_COLLIDE);
    m_pUserEvent = FindMethod(DECL_USER_EVENT);
}

void qelScriptComponent::ForgetMethods() {
    m_pOnTick = m_pOnSpawn = m_pOnDamage = m_pOnPreDamage = m_pOnDeath = nullptr;
    m_pOnLevelLoad = m_pOnTrigger = m_pOnTouch = m_pOnCollide = m_pUserEvent = nullptr;
}

asIScriptFunction* qelScriptComponent::FindMethod(const char* declaration) const {
    // The true asks for the virtual method, so a call through the pointer reaches the override of
    // a derived script class.
    return m_pObjectType ? m_pObjectType->GetMethodByDecl(declaration, true) : nullptr;
}

asIScriptFunction* qelScriptComponent::FindHandler(const char* name) const {
    if (!m_pObjectType) return nullptr;
    // A parenthesis marks a full declaration: "void Idle()" is matched by signature, plain "Idle"
    // by name alone.
    if (std::strchr(name, '(')) return FindMethod(name);
    return m_pObjectType->GetMethodByName(name, true);
}

void qelScriptComponent::SetScriptClass(const char* name) {
    m_scriptClass = name;
    // The handle is given its owner before CreateObject fills it, the same order Spawn keeps.
    m_handle.SetOwner(GetOwner());
    SpawnScriptObject(name);
}

// An actor that outlives the script system keeps a pointer into the freed
// engine: it is only forgotten.
void qelScriptComponent::ReleaseScriptObject() {
    if (m_pScriptObject && g_scriptManagerLocal.m_pEngine) m_pScriptObject->Release();
    m_pScriptObject = nullptr;
}

void qelScriptComponent::ClearObject() {
    ReleaseScriptObject();
    m_handle.Release();
}

// ---------------------------------------------------------------------------
// Call operations on the shared context

int32 qelScriptComponent::PrepareCallOn(asIScriptFunction* function, void* object) {
    asIScriptContext* context = Context();
    const int32 state = context->GetState();
    if (state == asEXECUTION_ACTIVE) context->PushState();
    context->Prepare(function);
    if (object) context->SetObject(object);
    return state;
}

// Answers NO_CALL when the method, the object or the context is absent, and then nothing has been
// pushed. Callers must stop at that answer without setting arguments or popping. Context states
// are never negative, so -1 cannot be mistaken for one.
int32 qelScriptComponent::PrepareCall(asIScriptFunction* function) {
    if (!function || !m_pScriptObject || !Context()) return NO_CALL;
    return PrepareCallOn(function, m_pScriptObject);
}

// Looks the method up on each call, which suits the save and load handlers that LookUpMethods does
// not cache.
int32 qelScriptComponent::PrepareMethod(const char* declaration) {
    asIScriptFunction* function = FindMethod(declaration);
    if (!function) return NO_CALL;
    return PrepareCall(function);
}

// On failure the pushed state is already popped, so the caller must not pop again. On success the
// call is still open: the caller reads any result and then pops exactly once, with PopState or
// with one of the Return readers.
bool qelScriptComponent::ExecuteCall(int32 state) {
    if (RunPrepared()) return true;
    PopState(state);
    return false;
}

// Runs a method without arguments and ignores its return value. False means either nothing to call
// or an exception.
bool qelScriptComponent::CallMethod(asIScriptFunction* function) {
    const int32 state = PrepareCall(function);
    if (state == NO_CALL) return false;
    if (!ExecuteCall(state)) return false;
    PopState(state);
    return true;
}

void qelScriptComponent::CallMethodIndex2() {
    // Index 2 is the third method of the class; a class with fewer gives null, which PrepareCall
    // turns into NO_CALL.
    CallMethod(m_pObjectType ? m_pObjectType->GetMethodByIndex(2, true) : nullptr);
}

void qelScriptComponent::PopState(int32 state) {
    // Pops only if the matching prepare pushed, which it did when the earlier state was active.
    // With any other state the context was idle and there is no outer call to go back to.
    if (state == asEXECUTION_ACTIVE && Context()->IsNested()) Context()->PopState();
}

// The index is fixed at 1, the second parameter, as in OnTrigger's actor followed by an int.
// SetArgObject below is likewise fixed at 0, while the other setters take an index.
void qelScriptComponent::SetArgDWord(uint32 value) { Context()->SetArgDWord(1, value); }
void qelScriptComponent::SetArgWord(uint32 index, uint16 value) { Context()->SetArgWord(index, value); }
void qelScriptComponent::SetArgByte(uint32 index, uint8 value) { Context()->SetArgByte(index, value); }
void qelScriptComponent::SetArgFloat(uint32 index, float value) { Context()->SetArgFloat(index, value); }
void qelScriptComponent::SetArgObject(void* object) { Context()->SetArgObject(0, object); }

// This and the readers below take the value before popping, because the pop brings back the outer
// call and the result of the inner one is gone. Each of them closes the call, so one call allows
// one reader.
void qelScriptComponent::ReturnDWord(int32 state, int32& out) {
    out = static_cast<int32>(Context()->GetReturnDWord());
    PopState(state);
}

uint8 qelScriptComponent::ReturnByte(int32 state) {
    const uint8 value = Context()->GetReturnByte();
    PopState(state);
    return value;
}

float qelScriptComponent::ReturnFloat(int32 state) {
    const float value = Context()->GetReturnFloat();
    PopState(state);
    return value;
}

bool qelScriptComponent::ReturnBool(int32 state) { return ReturnByte(state) == 1; }

void* qelScriptComponent::ReturnAddress(int32 state) {
    void* value = Context()->GetReturnAddress();
    PopState(state);
    return value;
}

// ---------------------------------------------------------------------------
// Life of the component

void qelScriptComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &m_scriptClass, "scriptClass", qelStr(""), PF_PARSE_ONCE);
}

void qelScriptComponent::LoadProperties(const qelDict* dict) {
    ApplyProperties(dict);
    if (!dict) return;
    // The dictionary is copied because the script object does not exist yet; Spawn hands the copy
    // to OnLevelLoad once it does.
    m_levelDict = qelSharedPtr<qelDict>(new qelDict(*dict));
    if (InEditor()) m_editorDict = *dict;
}

void qelScriptComponent::SaveProperties(qelDict& dict) {
    // Writes back the dictionary kept by the editor, with keys the component itself does not know.
    // Outside the editor the caller's dictionary is left as it was.
    if (InEditor()) dict = m_editorDict;
}

// The class name must be settled before the object is built, and the object must exist before
// OnLevelLoad can run. The level dictionary is released after that call, so a later Spawn does not
// deliver it again.
void qelScriptComponent::Spawn() {
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    if (m_scriptClass.Length() > 0) {
        m_handle.SetOwner(GetOwner());
        SpawnScriptObject(m_scriptClass.c_str());
    }
    if (m_levelDict.IsValid()) {
        CallLevelLoad();
        m_levelDict.Release();
    }
    if (InEditor() && m_pDefinition) {
        m_pDefinition->GetMap().ForEach([this](const qelDict::node_t& node) {
            // Definition keys only fill gaps, and a key from the level wins. With "health" 50 in
            // the level and 100 in the definition, the editor keeps 50.
            if (!m_editorDict.HasKey(node.key.c_str())) m_editorDict.Add(node.key.c_str(), node.value.c_str());
        });
    }
}

void qelScriptComponent::CallLevelLoad() {
    const int32 state = PrepareCall(m_pOnLevelLoad);
    if (state == NO_CALL) return;
    SetArgObject(m_levelDict.Get());
    if (ExecuteCall(state)) PopState(state);
}

void qelScriptComponent::Release() {
    ClearObject();
}

void qelScriptComponent::Tick() {
    // Scripts do not tick while a level is being edited.
    if (InEditor()) return;
    if (m_pOnTick) CallMethod(m_pOnTick);
}

void qelScriptComponent::SetupCallbacks() {
    qelActor* owner = GetOwner();
    if (!owner) return;
    // The script's OnSpawn hangs on this event and not on Spawn, which itself calls only
    // OnLevelLoad.
    owner->m_events.Add(qelMakeDelegate("OnPostBeginLevel", this, &qelScriptComponent::Event_PostBeginLevel));
    owner->m_events.Add(qelMakeDelegate("OnDamage", this, &qelScriptComponent::Event_Damage));
    owner->m_events.Add(qelMakeDelegate("OnPreDamage", this, &qelScriptComponent::Event_PreDamage));
    owner->m_events.Add(qelMakeDelegate("OnDeath", this, &qelScriptComponent::Event_Death));
    owner->m_events.Add(qelMakeDelegate("OnTrigger", this, &qelScriptComponent::Event_Trigger));
    owner->m_events.Add(qelMakeDelegate("OnTouch", this, &qelScriptComponent::Event_Touch));
    owner->m_events.Add(qelMakeDelegate("OnCollide", this, &qelScriptComponent::Event_Collide));
}

// ---------------------------------------------------------------------------
// Events

void qelScriptComponent::CallEventWithAddress(asIScriptFunction* function, void* address, bool required) {
    void* pPtr = address;
    if (required) {
        qelAssert(pPtr);
        if (!pPtr) return;
    }
    const int32 state = PrepareCall(function);
    if (state == NO_CALL) return;
    Context()->SetArgAddress(0, address);
    if (ExecuteCall(state)) PopState(state);
}

void qelScriptComponent::Event_PostBeginLevel() { CallMethod(m_pOnSpawn); }
void qelScriptComponent::Event_Damage(void* info) { CallEventWithAddress(m_pOnDamage, info, true); }
void qelScriptComponent::Event_PreDamage(void* info) { CallEventWithAddress(m_pOnPreDamage, info, true); }
void qelScriptComponent::Event_Death(void* info) { CallEventWithAddress(m_pOnDeath, info, true); }
void qelScriptComponent::Event_Touch(void* other) { CallEventWithAddress(m_pOnTouch, other, false); }
void qelScriptComponent::Event_Collide(void* other) { CallEventWithAddress(m_pOnCollide, other, false); }

void qelScriptComponent::Event_Trigger(void* instigatorObject) {
    const int32 state = PrepareCall(m_pOnTrigger);
    if (state == NO_CALL) return;
    auto* instigator = static_cast<qelGameObject*>(instigatorObject);
    auto* actor = instigator && instigator->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(instigator)
                                                                              : nullptr;
    Context()->SetArgAddress(0, instigator);
    // The second argument is the instigator's TriggerMessageID, or 0 when the instigator is null
    // or not an actor.
    SetArgDWord(static_cast<uint32>(actor ? actor->TriggerMessageID : 0));
    if (ExecuteCall(state)) PopState(state);
}

void qelScriptComponent::UserEvent(const float values[4], const qelVec3& point) {
    const int32 state = PrepareCall(m_pUserEvent);
    if (state == NO_CALL) return;
    SetArgFloat(0, point.x);
    SetArgFloat(1, point.y);
    SetArgFloat(2, point.z);
    for (uint32 i = 0; i < 4; i++) SetArgFloat(3 + i, values[i]);
    if (ExecuteCall(state)) PopState(state);
}

// ---------------------------------------------------------------------------
// Saves

void qelScriptComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.WriteString(m_scriptClass);
    qelBlockArchive saved(qelBlockArchive::NEW);
    RunSerialize(saved);
    archive.AddArchive(saved);
}

// Leaves the archive empty when there is no object, no OnSerialize method or an exception during
// the call.
void qelScriptComponent::RunSerialize(qelBlockArchive& saved) {
    if (!m_pScriptObject) return;
    const int32 state = PrepareMethod(DECL_ON_SERIALIZE);
    if (state == NO_CALL) return;
    qelDict dict;
    // The script writes straight into this local dictionary, so it has to live until the call is
    // over.
    Context()->SetArgAddress(0, &dict);
    if (!ExecuteCall(state)) return;
    PopState(state);
    saved.WriteDict(dict);
}

void qelScriptComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    if (!archive.ReadNextString(m_scriptClass)) return;
    qelBlockArchive saved;
    if (!archive.ReadNextArchive(saved)) return;
    // An empty class name is a valid save of a component without a script, not a damaged one.
    if (m_scriptClass.Length() == 0) return;
    // The name is checked before spawning so that a bad one fails this load with a message,
    // instead of reaching the fatal error in PrepareClass.
    if (!FindDeclaredClass(m_scriptClass.c_str())) {
        archive.FailLoad(qelStr::Format("%s: \"%s\" is no class the scripts declare", GetClassName(),
                                        m_scriptClass.c_str()));
        return;
    }
    // Builds a fresh object through the factory first; OnDeserialize then restores its saved
    // values on top of what the constructor set.
    SetScriptClass(m_scriptClass.c_str());
    RunDeserialize(saved);
}

// A class that reads a dictionary its save never wrote gets an empty one.
void qelScriptComponent::RunDeserialize(qelBlockArchive& saved) {
    if (!m_pScriptObject) return;
    const int32 state = PrepareMethod(DECL_ON_DESERIALIZE);
    if (state == NO_CALL) return;
    qelDict dict;
    if (saved.GetBlockCount() > 0) saved.ReadNextDict(dict);
    Context()->SetArgAddress(0, &dict);
    if (ExecuteCall(state)) PopState(state);
}
