// The actor group: the game objects scripts reach (actors, puppets and the
// player's weapon, each with its own copy of the game-object and actor
// rows), their components, the damage and clip records, the actor iterator
// and the flag enumerations. Every row checks its object first (see
// scriptCheckedObject.h).

#include <type_traits>

#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/collision/clipInfo.h"
#include "game/components/component.h"
#include "game/components/modeStateComponent.h"
#include "game/particles/particle.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "script/scriptActorGroup.h"
#include "script/scriptCheckedObject.h"

using namespace AngelScript;

// Binds the engine's actor, puppet, weapon and particle classes to AngelScript. Small static
// wrappers take the object as first argument, templates repeat them for each bound class, and the
// Register functions pair each wrapper with a script signature. One registrar runs through it all
// and keeps a current type, set by Type or Use, to which the following methods and properties are
// added. Type names must therefore exist before a signature mentions them, and the right type must
// be current before its rows are added. Script_RegisterActorTypes sets that order and answers the
// registrar's result.
class qelAnimTrackComponent;
class qelMovementComponent;
class qelRenderMeshComponent;
class qelWorldComponent;

// Scripts see an object's float angles as qAngle, whose assignment wraps.
static_assert(sizeof(qelAngle) == sizeof(float) && std::is_standard_layout_v<qelAngle>,
              "a qAngle is one float");

namespace {

// A script declares records without initialising them: each starts cleared,
// with no bone and no weapon.
void DamageInfo_Construct(qelDamageInfo* info) {
    *info = qelDamageInfo{};
    // The two -1 values must follow the assignment above, which overwrites the whole record.
    info->boneID = -1;
    // RegisterDamageInfo gives this field no property, so a record that a script declares and
    // fills in itself still carries -1 here when it reaches InflictDamage.
    info->extra = -1;
}

// AngelScript supplies the memory and passes its address as the last argument
// (asCALL_CDECL_OBJLAST), so the record is built in place and nothing is allocated. The type is
// registered as asOBJ_POD, hence there is no matching destructor to register.
void ClipInfo_Construct(qelClipInfo* clip) { new (clip) qelClipInfo(); }

// Built in place in the script's own storage, in the same way as qClipInfo.
void ActorIterator_Construct(qActorIterator* iterator) { new (iterator) qActorIterator(); }

// A checked path for the iterator: its methods never read a freed object.
qelActor* ActorIterator_GetNext(qActorIterator* iterator) { return iterator->GetNext(); }
void ActorIterator_Reset(qActorIterator* iterator) { iterator->Reset(); }

// The reference aliases the float itself, with no copy made: an assignment by a script runs
// qelAngle's operator and lands directly in the object's field. This depends on the size and
// layout asserted above.
qelAngle& AngleOf(float& value) { return *reinterpret_cast<qelAngle*>(&value); }

// The rows that qActor, qPuppet and qWeapon each carry, for the class T that
// the type binds: each row checks its object against T.
template <typename T>
struct GameObjectRows {
    // A kept handle whose object is gone reads as stale rather than failing,
    // so that scripts can let go of it.
    static bool IsStale(const T* object) {
        // The order matters: the live-object test comes first and short-circuits, so
        // object->IsStale() is reached only when there is an object of class T to read.
        return !Script_IsLiveObject(object, T::s_runtimeClass) || object->IsStale();
    }
    // The result points into the object, so it is good only as long as the object exists. The same
    // holds for the other rows here that return references.
    static qelAngle& Yaw(T* object) { return AngleOf(object->yaw); }
    static qelAngle& Pitch(T* object) { return AngleOf(object->pitch); }
    static qelAngle& Roll(T* object) { return AngleOf(object->roll); }
    static qelVec3& Origin(T* object) { return object->vOrigin; }
    static qelVec3& Scale(T* object) { return object->vScale; }
    static bool InstanceOf(const T* object, const qelStr& name) { return object->InstanceOf(name); }
    // Unchecked conversions: the handle's next call checks the class.
    static qelActor* CastToActor(T* object) { return reinterpret_cast<qelActor*>(object); }
    // The pointer's value is passed on unchanged, whatever the object's real class. The result is
    // therefore no test of class: an actor that is no puppet still gives a handle that is not
    // null. It also relies on the classes sharing their common base at the same address.
    static qelPuppet* CastToPuppet(T* object) { return reinterpret_cast<qelPuppet*>(object); }
    static qelParticle* CastToParticle(T* object) { return reinterpret_cast<qelParticle*>(object); }
    // The check around the row covers only the object the method is called on, so a handle passed
    // as an argument needs its own. If it is refused, the old target stays in place.
    static void SetTarget(T* object, qelActor* target) {
        if (Script_CheckArgument(target, "qActor")) object->SetTarget(target);
    }
    // Has its own name in C++ so that its address can be taken without picking an overload;
    // scripts see both functions as SetTarget and choose by the type of the handle.
    static void SetParticleTarget(T* object, qelParticle* target) {
        if (Script_CheckArgument(target, "qParticle")) object->SetTarget(target);
    }
    static qelActor* GetTarget(T* object) { return static_cast<qelActor*>(object->GetTarget()); }
    static void Remove(T* object) { object->Remove(); }
    static qelVec3 LocalVectorToWorldSpace(T* object, const qelVec3& v) { return object->LocalVectorToWorldSpace(v); }
    static float GetDeltaFromPoint(T* object, const qelVec3& point) { return object->GetDeltaFromPoint(point); }
    static int16& NetID(T* object) { return object->NetID; }
};

// The rows that actors, puppets and the weapon have but particles do not. T must be the class
// bound to the script type, since the wrapper's first parameter is what ties a row to its class.
template <typename T>
struct ActorRows {
    // Returning a reference makes one row serve for reading and writing: with Health at 100,
    // "actor.Health() -= 10" in a script leaves 90 in the actor itself. Type, TID,
    // TriggerMessageID and TriggerData work the same way.
    static float& Health(T* actor) { return actor->Health; }
    static int32& Type(T* actor) { return actor->Type; }
    static int32& TID(T* actor) { return actor->TID; }
    static int32& TriggerMessageID(T* actor) { return actor->TriggerMessageID; }
    static int32& TriggerData(T* actor) { return actor->TriggerData; }
    // Shows the field's own bits as unsigned, so scripts can mask and combine them without sign
    // trouble; writes still go to the actor's field.
    static uint32& Flags(T* actor) { return reinterpret_cast<uint32&>(actor->Flags); }
    static void PlaySoundNamed(T* actor, const qelStr& name) { actor->PlaySound(name.c_str()); }
    static void PlaySoundIndex(T* actor, int32 index) { actor->PlaySound(index); }
    static void PlayLoopingSoundNamed(T* actor, const qelStr& name) { actor->PlayLoopingSound(name.c_str()); }
    static void PlayLoopingSoundIndex(T* actor, int32 index) { actor->PlayLoopingSound(index); }
    static void StopSound(T* actor) { actor->StopSound(); }
    static void StopLoopingSounds(T* actor) { actor->StopLoopingSounds(); }
    // A refused instigator means that the actor is not triggered at all.
    static void Trigger(T* actor, qelActor* instigator) {
        if (Script_CheckArgument(instigator, "qActor")) actor->Trigger(instigator);
    }
    static void SignalOn(T* actor) { actor->SignalOn(); }
    static void SignalOff(T* actor) { actor->SignalOff(); }
    static void Mark(T* actor, bool set) { actor->Mark(set); }
    static bool IsMarked(const T* actor) { return actor->IsMarked(); }
    static int32 GameTicks(const T* actor) { return actor->gameTicks; }
    // Engine dictionaries pass through qDictMem's count untouched.
    static qelDict* Definition(const T* actor) { return const_cast<qelDict*>(actor->definition); }
    static void GenerateActors(T* actor, uint32 mask, uint32 listIndex) { actor->GenerateActors(mask, listIndex); }
    static void RunFxEvent(T* actor, const qelStr& name) { actor->RunFxEvent(name.c_str()); }
    // The engine ends the game on a name that is no class; a script's name
    // ends the script instead.
    static void AddComponent(T* actor, const qelStr& name, bool spawn) {
        const qelRuntimeClass* record = qelRuntimeClass::Find(name.c_str());
        // The null test must come before IsKindOf. The second test turns away names that do belong
        // to a class, but not to a component, such as that of an actor class.
        if (!record || !record->IsKindOf(qelComponent::s_runtimeClass)) {
            Script_RaiseException(qelStr::Format("AddComponent: no component class named \"%s\"", name.c_str()));
            // Keeps the rejected name from reaching the engine's AddComponent below.
            return;
        }
        actor->AddComponent(name.c_str(), spawn);
    }
    static void EnableComponent(T* actor, const qelStr& name, bool active) {
        actor->EnableComponent(name.c_str(), active);
    }
    static bool Deserialized(const T* actor) { return actor->Deserialized(); }
    static bool HasComponent(T* actor, const qelStr& name) { return actor->HasComponent(name.c_str()); }
    // The record's objects are handles the script filled in.
    static void InflictDamage(T* actor, qelDamageInfo& info) {
        // The record is plain data and does not keep its objects alive, so a handle stored in it
        // can outlive its object. That is why all four are checked here, at the moment of use, and
        // not when the script sets them. The first one refused ends the call, and no damage is
        // dealt.
        if (!Script_CheckArgument(info.inflictor, "qActor") || !Script_CheckArgument(info.source, "qActor") ||
            !Script_CheckArgument(info.target, "qActor") || !Script_CheckArgument(info.particle, "qParticle")) {
            return;
        }
        actor->InflictDamage(info);
    }
    // The class is only declared in this file, so the compiler knows no relation that a
    // static_cast could use. The address is taken over as it stands, which requires the component
    // base to lie at the start of the class. The other components declared at the top are handled
    // alike.
    static qelWorldComponent* WorldComponent(const T* actor) {
        return reinterpret_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    }
    static qelAnimTrackComponent* AnimTrackComponent(const T* actor) {
        return reinterpret_cast<qelAnimTrackComponent*>(actor->m_pAnimTrackComponent);
    }
    static qelRenderMeshComponent* RenderMeshComponent(const T* actor) {
        return reinterpret_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent);
    }
    // The full class is included here, so static_cast can check the relation and adjust the
    // address if need be.
    static qelModeStateComponent* ModeStateComponent(const T* actor) {
        return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent);
    }
    static qelMovementComponent* MovementComponent(const T* actor) {
        return reinterpret_cast<qelMovementComponent*>(actor->m_pMovementComponent);
    }
};

// Adds to whichever type is current in the registrar, so the caller must select it first. With
// asCALL_CDECL_OBJFIRST the object travels as the wrapper's first argument and does not appear in
// the signature. AngelScript cannot compare a signature with the C++ function: if parameters or
// return type differ, registration may still succeed and the call then goes wrong. Change both
// together.
template <typename T>
void RegisterGameObjectRows(qelScriptRegistrar& reg) {
    using G = GameObjectRows<T>;
    // IsStale answers for a gone object instead of refusing it.
    reg.Method("const bool IsStale(void) const", asFUNCTION(G::IsStale), asCALL_CDECL_OBJFIRST);
    // Rows that return a reference to a qAngle or a qVec3 go through SCRIPT_SETTER, while
    // references to plain numbers, such as NetID below, use SCRIPT_CHECKED.
    reg.Method("qAngle &Yaw(void)", SCRIPT_SETTER(G::Yaw), asCALL_CDECL_OBJFIRST);
    reg.Method("qAngle &Pitch(void)", SCRIPT_SETTER(G::Pitch), asCALL_CDECL_OBJFIRST);
    reg.Method("qAngle &Roll(void)", SCRIPT_SETTER(G::Roll), asCALL_CDECL_OBJFIRST);
    reg.Method("qVec3 &Origin(void)", SCRIPT_SETTER(G::Origin), asCALL_CDECL_OBJFIRST);
    reg.Method("qVec3 &Scale(void)", SCRIPT_SETTER(G::Scale), asCALL_CDECL_OBJFIRST);
    reg.Method("bool InstanceOf(const qStr &in) const", SCRIPT_CHECKED(G::InstanceOf), asCALL_CDECL_OBJFIRST);
    reg.Method("qActor @CastToActor(void)", SCRIPT_CHECKED(G::CastToActor), asCALL_CDECL_OBJFIRST);
    reg.Method("qParticle @CastToParticle(void)", SCRIPT_CHECKED(G::CastToParticle), asCALL_CDECL_OBJFIRST);
    reg.Method("qPuppet @CastToPuppet(void)", SCRIPT_CHECKED(G::CastToPuppet), asCALL_CDECL_OBJFIRST);
    reg.Method("void SetTarget(qActor@)", SCRIPT_CHECKED(G::SetTarget), asCALL_CDECL_OBJFIRST);
    reg.Method("void SetTarget(qParticle@)", SCRIPT_CHECKED(G::SetParticleTarget), asCALL_CDECL_OBJFIRST);
    reg.Method("qActor @GetTarget(void)", SCRIPT_CHECKED(G::GetTarget), asCALL_CDECL_OBJFIRST);
    reg.Method("void Remove(void)", SCRIPT_CHECKED(G::Remove), asCALL_CDECL_OBJFIRST);
    reg.Method("qVec3 LocalVectorToWorldSpace(const qVec3&in)", SCRIPT_CHECKED(G::LocalVectorToWorldSpace),
               asCALL_CDECL_OBJFIRST);
    reg.Method("float GetDeltaFromPoint(const qVec3&in)", SCRIPT_CHECKED(G::GetDeltaFromPoint),
               asCALL_CDECL_OBJFIRST);
    reg.Method("int16 &NetID(void) const", SCRIPT_CHECKED(G::NetID), asCALL_CDECL_OBJFIRST);
}

// The signatures name qStr, qDictMem, qDamageInfo and the component types, and AngelScript refuses
// a declaration that names an unknown type. All of them must be registered before this runs for
// the first actor type.
template <typename T>
void RegisterActorRows(qelScriptRegistrar& reg) {
    using A = ActorRows<T>;
    reg.Method("float &Health(void)", SCRIPT_CHECKED(A::Health), asCALL_CDECL_OBJFIRST);
    reg.Method("int &Type(void)", SCRIPT_CHECKED(A::Type), asCALL_CDECL_OBJFIRST);
    reg.Method("int32 &TID(void)", SCRIPT_CHECKED(A::TID), asCALL_CDECL_OBJFIRST);
    reg.Method("int &TriggerMessageID(void)", SCRIPT_CHECKED(A::TriggerMessageID), asCALL_CDECL_OBJFIRST);
    reg.Method("int &TriggerData(void)", SCRIPT_CHECKED(A::TriggerData), asCALL_CDECL_OBJFIRST);
    reg.Method("uint32 &Flags(void)", SCRIPT_CHECKED(A::Flags), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlaySound(const qStr &in)", SCRIPT_CHECKED(A::PlaySoundNamed), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlaySound(const int)", SCRIPT_CHECKED(A::PlaySoundIndex), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlayLoopingSound(const qStr &in)", SCRIPT_CHECKED(A::PlayLoopingSoundNamed),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void PlayLoopingSound(const int)", SCRIPT_CHECKED(A::PlayLoopingSoundIndex), asCALL_CDECL_OBJFIRST);
    reg.Method("void StopSound(void)", SCRIPT_CHECKED(A::StopSound), asCALL_CDECL_OBJFIRST);
    reg.Method("void StopLoopingSounds(void)", SCRIPT_CHECKED(A::StopLoopingSounds), asCALL_CDECL_OBJFIRST);
    reg.Method("void Trigger(qActor@)", SCRIPT_CHECKED(A::Trigger), asCALL_CDECL_OBJFIRST);
    reg.Method("void SignalOn(void)", SCRIPT_CHECKED(A::SignalOn), asCALL_CDECL_OBJFIRST);
    reg.Method("void SignalOff(void)", SCRIPT_CHECKED(A::SignalOff), asCALL_CDECL_OBJFIRST);
    reg.Method("void Mark(const bool)", SCRIPT_CHECKED(A::Mark), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool IsMarked(void) const", SCRIPT_CHECKED(A::IsMarked), asCALL_CDECL_OBJFIRST);
    reg.Method("const int GameTicks(void) const", SCRIPT_CHECKED(A::GameTicks), asCALL_CDECL_OBJFIRST);
    // Hands out the actor's own dictionary and not a copy. The script handle is not const, which
    // is why the wrapper casts the const away.
    reg.Method("qDictMem @Definition(void) const", SCRIPT_CHECKED(A::Definition), asCALL_CDECL_OBJFIRST);
    reg.Method("void GenerateActors(const uint, const uint)", SCRIPT_CHECKED(A::GenerateActors),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void RunFxEvent(const qStr &in)", SCRIPT_CHECKED(A::RunFxEvent), asCALL_CDECL_OBJFIRST);
    reg.Method("void AddComponent(const qStr &in, const bool)", SCRIPT_CHECKED(A::AddComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void EnableComponent(const qStr &in, const bool)", SCRIPT_CHECKED(A::EnableComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("const bool Deserialized(void) const", SCRIPT_CHECKED(A::Deserialized), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasComponent(const qStr &in)", SCRIPT_CHECKED(A::HasComponent), asCALL_CDECL_OBJFIRST);
    // With "&in" the script's record is copied for the call, so whatever the engine changes in it
    // does not come back to the script.
    reg.Method("void InflictDamage(qDamageInfo &in)", SCRIPT_CHECKED(A::InflictDamage), asCALL_CDECL_OBJFIRST);
    reg.Method("qWorldComponent @WorldComponent(void) const", SCRIPT_CHECKED(A::WorldComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("qAnimTrackComponent @AnimTrackComponent(void) const", SCRIPT_CHECKED(A::AnimTrackComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("qRenderMeshComponent @RenderMeshComponent(void) const", SCRIPT_CHECKED(A::RenderMeshComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("qModeStateComponent @ModeStateComponent(void) const", SCRIPT_CHECKED(A::ModeStateComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("qMovementComponent @MovementComponent(void) const", SCRIPT_CHECKED(A::MovementComponent),
               asCALL_CDECL_OBJFIRST);
}

// The name and T must belong together: scripts see the name, while the wrappers treat the object
// as a T. AngelScript sees no inheritance between the registered types, so a qPuppet gets the full
// set of rows again and needs CastToActor to be passed as a qActor.
template <typename T>
void RegisterActorType(qelScriptRegistrar& reg, const char* name) {
    reg.Use(name);
    RegisterGameObjectRows<T>(reg);
    RegisterActorRows<T>(reg);
}

// The rows qParticle carries besides the game object's.
struct ParticleRows {
    static qelVec3& Velocity(qelParticle* particle) { return particle->m_velocity; }
    static qelVec3& Direction(qelParticle* particle) { return particle->m_direction; }
    static qelActor* Owner(qelParticle* particle) { return particle->Owner(); }
    // The signature promises a float, and floats may be returned in a different register from
    // integers, so the conversion has to happen here.
    static float LifeFrames(qelParticle* particle) { return static_cast<float>(particle->LifeFrames()); }
    static void Kill(qelParticle* particle) { particle->Kill(); }
    static bool IsSticking(const qelParticle* particle) { return particle->IsSticking(); }
    // Only 16 bits wide, unlike the actors' 32-bit Flags: a script that assigns 0x10001 leaves
    // just 1 in the field.
    static uint16& Flags(qelParticle* particle) { return particle->m_flags; }
    static int32 ParticleType(const qelParticle* particle) { return particle->ParticleType(); }
};

// The weapon's own rows; "Owner" comes with the player record's group.
struct WeaponRows {
    static qelParticle* FireProjectile(qelPlayerWeapon* weapon, const qelStr& file, const qelVec3& offset) {
        return weapon->FireProjectile(file, offset);
    }
    static bool ScopeReady(const qelPlayerWeapon* weapon) { return weapon->ScopeReady(); }
    static void LockControls(qelPlayerWeapon* weapon, bool locked) { weapon->LockControls(locked); }
};

void RegisterWeaponRows(qelScriptRegistrar& reg) {
    // Selects the type again, because RegisterParticleType has run since the weapon's shared rows
    // were added; without this the rows below would go to qParticle.
    reg.Use("qWeapon");
    using W = WeaponRows;
    reg.Method("qParticle @FireProjectile(const qStr &in, const qVec3 &in)", SCRIPT_CHECKED(W::FireProjectile),
               asCALL_CDECL_OBJFIRST);
    reg.Method("const bool ScopeReady(void) const", SCRIPT_CHECKED(W::ScopeReady), asCALL_CDECL_OBJFIRST);
    reg.Method("void LockControls(const bool)", SCRIPT_CHECKED(W::LockControls), asCALL_CDECL_OBJFIRST);
}

// Particles take the game-object rows but none of ActorRows, so a script cannot ask one for Health
// or Trigger. The Flags row is the particle's own.
void RegisterParticleType(qelScriptRegistrar& reg) {
    reg.Use("qParticle");
    RegisterGameObjectRows<qelParticle>(reg);
    using P = ParticleRows;
    reg.Method("qVec3 &Velocity(void)", SCRIPT_SETTER(P::Velocity), asCALL_CDECL_OBJFIRST);
    reg.Method("qVec3 &Direction(void)", SCRIPT_SETTER(P::Direction), asCALL_CDECL_OBJFIRST);
    reg.Method("qActor @Owner(void)", SCRIPT_CHECKED(P::Owner), asCALL_CDECL_OBJFIRST);
    reg.Method("const float LifeFrames(void)", SCRIPT_CHECKED(P::LifeFrames), asCALL_CDECL_OBJFIRST);
    reg.Method("void Kill(void)", SCRIPT_CHECKED(P::Kill), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool IsSticking(void) const", SCRIPT_CHECKED(P::IsSticking), asCALL_CDECL_OBJFIRST);
    reg.Method("uint16 &Flags(void)", SCRIPT_CHECKED(P::Flags), asCALL_CDECL_OBJFIRST);
    reg.Method("const int ParticleType(void) const", SCRIPT_CHECKED(P::ParticleType), asCALL_CDECL_OBJFIRST);
}

// Scripts read and write these fields directly at their offsets, with no wrapper and no check in
// between; the handles are checked later, in InflictDamage. The order of the rows is free, since
// offsetof follows the C++ layout.
void RegisterDamageInfo(qelScriptRegistrar& reg) {
    reg.Use("qDamageInfo");
    reg.Property("qActor@ inflictor", offsetof(qelDamageInfo, inflictor));
    reg.Property("qActor@ target", offsetof(qelDamageInfo, target));
    reg.Property("qActor@ source", offsetof(qelDamageInfo, source));
    reg.Property("qParticle@ particle", offsetof(qelDamageInfo, particle));
    reg.Property("float hits", offsetof(qelDamageInfo, hits));
    reg.Property("float radius", offsetof(qelDamageInfo, radius));
    reg.Property("uint flags", offsetof(qelDamageInfo, flags));
    reg.Property("int boneID", offsetof(qelDamageInfo, boneID));
    reg.Property("uint boneFlags", offsetof(qelDamageInfo, boneFlags));
}

// Leaves out pContactCollider, which Script_RegisterActorTypes adds once the component rows are in
// place.
void RegisterClipInfo(qelScriptRegistrar& reg) {
    reg.Type("qClipInfo", sizeof(qelClipInfo), ScriptValueFlags<qelClipInfo>(asOBJ_POD));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ClipInfo_Construct), asCALL_CDECL_OBJLAST);
    reg.Property("int contactRegion", offsetof(qelClipInfo, contactRegion));
    reg.Property("qVec3 vInterceptVector", offsetof(qelClipInfo, vInterceptVector));
    reg.Property("qVec3 vContactNormal", offsetof(qelClipInfo, vContactNormal));
    reg.Property("float fraction", offsetof(qelClipInfo, fraction));
    reg.Property("uint clipResult", offsetof(qelClipInfo, clipResult));
    reg.Property("int impactType", offsetof(qelClipInfo, impactType));
    // The script type must be as wide as the field, because access goes by raw offset: "int" here
    // would also read and write the two bytes after it.
    reg.Property("int16 wBoneID", offsetof(qelClipInfo, wBoneID));
    reg.Property("int16 wBoneType", offsetof(qelClipInfo, wBoneType));
    reg.Property("bool bHitWater", offsetof(qelClipInfo, bHitWater));
}

void RegisterActorIterator(qelScriptRegistrar& reg) {
    reg.Type("qActorIterator", sizeof(qActorIterator), ScriptValueFlags<qActorIterator>(asOBJ_POD));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ActorIterator_Construct), asCALL_CDECL_OBJLAST);
    // Registered without the checking macros, since the iterator is a value in the script's own
    // storage and not a handle to an engine object that may be gone.
    reg.Method("qActor@ GetNext(void)", asFUNCTION(ActorIterator_GetNext), asCALL_CDECL_OBJFIRST);
    reg.Method("void Reset(void)", asFUNCTION(ActorIterator_Reset), asCALL_CDECL_OBJFIRST);
}

}  // namespace

// Map scripts take the actor that triggered them; the types exist before
// any of the rows that name them.
int32 Script_RegisterActorTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    // The engine objects get no construct behaviour here, so scripts work with handles to objects
    // the engine made. Declaring these types first lets the rows refer to each other freely, as
    // when qActor's rows name qPuppet and qParticle.
    reg.Type("qActor", sizeof(qelActor), SCRIPT_ENGINE_OBJECT);
    reg.Type("qPuppet", sizeof(qelPuppet), SCRIPT_ENGINE_OBJECT);
    reg.Type("qWeapon", sizeof(qelPlayerWeapon), SCRIPT_ENGINE_OBJECT);
    reg.Type("qParticle", sizeof(qelParticle), SCRIPT_ENGINE_OBJECT);
    // Only the type and its constructor are needed this early, for the signature of InflictDamage;
    // the properties follow in RegisterDamageInfo.
    reg.Type("qDamageInfo", sizeof(qelDamageInfo), SCRIPT_PLAIN_RECORD);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(DamageInfo_Construct), asCALL_CDECL_OBJLAST);
    // The component types have to exist before RegisterActorType, whose rows return handles to
    // them.
    Script_RegisterComponentTypes(reg);
    Script_RegisterEnemyAITypes(reg);
    RegisterClipInfo(reg);
    Script_RegisterComponentRows(reg);
    // The component rows have made other types current in the meantime, so qClipInfo must be
    // selected again or the property would be added to the wrong type.
    reg.Use("qClipInfo");
    reg.Property("qWorldComponent@ pContactCollider", offsetof(qelClipInfo, pContactCollider));
    RegisterActorType<qelActor>(reg, "qActor");
    RegisterActorType<qelPuppet>(reg, "qPuppet");
    RegisterActorType<qelPlayerWeapon>(reg, "qWeapon");
    // Must stay after the Type call for qParticle, but may come after the actor rows that already
    // mention it: a signature needs the type's name, not its rows.
    RegisterParticleType(reg);
    RegisterWeaponRows(reg);
    RegisterDamageInfo(reg);
    RegisterActorIterator(reg);
    Script_RegisterActorEnums(reg);
    Script_RegisterEnemyAIRows(reg);
    // None of the calls above has its outcome looked at on the way; the registrar's result is the
    // one answer the caller gets for the whole group.
    return reg.Result();
}
