// The components scripts reach through an actor: the animation track, the
// render mesh, the world and movement components and the mode machine. Each
// row checks that the component still exists and is of its class.

#include "game/actors/actor.h"
#include "game/animation/animManager.h"
#include "game/collision/clipInfo.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/screenShake/screenShake.h"
#include "script/scriptActorGroup.h"
#include "script/scriptCheckedObject.h"

using namespace AngelScript;

namespace {

// "Toggle" and "Owner", which every component type but the movement
// component's carries.
template <typename T>
struct ComponentRows {
    // Taking T* as the first parameter is what makes Row deduce T and test against T's own runtime
    // class. The address of an inherited member has the base class in its type, so binding such a
    // member directly would test only for the base.
    static void Toggle(T* component, bool active) { component->Toggle(active); }
    static qelActor* Owner(T* component) { return component->GetOwner(); }
};

// Adds the row to whichever type the registrar currently has selected, so the caller must have
// called reg.Use for the script type that matches T.
template <typename T>
void RegisterToggle(qelScriptRegistrar& reg) {
    reg.Method("void Toggle(const bool)", SCRIPT_CHECKED(ComponentRows<T>::Toggle), asCALL_CDECL_OBJFIRST);
}

template <typename T>
void RegisterToggleAndOwner(qelScriptRegistrar& reg) {
    RegisterToggle<T>(reg);
    // The declaration names qActor, so that type has to be registered before this runs.
    reg.Method("qActor @Owner(void)", SCRIPT_CHECKED(ComponentRows<T>::Owner), asCALL_CDECL_OBJFIRST);
}

// ---------------------------------------------------------------------------
// qAnimTrackComponent

int32& AnimTrack_Flags(qelAnimTrackComponent* track) { return track->Flags(); }
// As with ComponentRows, the explicit first parameter fixes the class that is checked: a live
// component of another class is refused before the wrapper body runs.
int32 AnimTrack_CurrentFrame(qelAnimTrackComponent* track) { return track->CurrentFrame(); }
void AnimTrack_Stop(qelAnimTrackComponent* track) { track->Stop(); }
void AnimTrack_Pause(qelAnimTrackComponent* track) { track->Pause(); }
void AnimTrack_Resume(qelAnimTrackComponent* track) { track->Resume(); }
// A track without an animation block reports 0 instead of following a null pointer. An index loop
// in a script that uses this count then simply does no iterations.
uint32 AnimTrack_AnimCount(const qelAnimTrackComponent* track) {
    return track->AnimBlock() ? track->AnimBlock()->anims.Length() : 0;
}

// Script_RegisterComponentTypes must already have registered the type name, since Use only selects
// it. Each declaration has to agree with the bound C++ signature in parameter order and types,
// because asFUNCTION drops the C++ type and the script engine cannot compare the two.
void RegisterAnimTrack(qelScriptRegistrar& reg) {
    using C = qelAnimTrackComponent;
    reg.Use("qAnimTrackComponent");
    RegisterToggleAndOwner<C>(reg);
    // As a setter row, this has its arguments examined before Blend is entered. If a script passes
    // a NaN time, its exception is raised and the track keeps the state it had.
    reg.Method("void Blend(const int, float, float, int)", SCRIPT_SETTER(C::Blend), asCALL_CDECL_OBJFIRST);
    reg.Method("void Set(const int, float, int)", SCRIPT_SETTER(C::Set), asCALL_CDECL_OBJFIRST);
    reg.Method("const int CurrentFrame(void)", SCRIPT_CHECKED(AnimTrack_CurrentFrame), asCALL_CDECL_OBJFIRST);
    reg.Method("const int NumFrames(void)", SCRIPT_CHECKED(C::NumFrames), asCALL_CDECL_OBJFIRST);
    reg.Method("const float PlayTime(void)", SCRIPT_CHECKED(C::PlayTime), asCALL_CDECL_OBJFIRST);
    reg.Method("const float TrackTime(void)", SCRIPT_CHECKED(C::TrackTime), asCALL_CDECL_OBJFIRST);
    reg.Method("bool IsPlaying(const int) const", SCRIPT_CHECKED(C::IsPlaying), asCALL_CDECL_OBJFIRST);
    reg.Method("bool CheckAnimID(const int) const", SCRIPT_CHECKED(C::CheckAnimID), asCALL_CDECL_OBJFIRST);
    reg.Method("const int PlayingID(void) const", SCRIPT_CHECKED(C::PlayingID), asCALL_CDECL_OBJFIRST);
    reg.Method("void Stop(void)", SCRIPT_CHECKED(AnimTrack_Stop), asCALL_CDECL_OBJFIRST);
    reg.Method("void Pause(void)", SCRIPT_CHECKED(AnimTrack_Pause), asCALL_CDECL_OBJFIRST);
    reg.Method("void Resume(void)", SCRIPT_CHECKED(AnimTrack_Resume), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool Stopped(void) const", SCRIPT_CHECKED(C::Stopped), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool Blending(void) const", SCRIPT_CHECKED(C::Blending), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool Looping(void) const", SCRIPT_CHECKED(C::Looping), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool CycleCompleted(void) const", SCRIPT_CHECKED(C::CycleCompleted), asCALL_CDECL_OBJFIRST);
    reg.Method("void ChangeSpeed(const float)", SCRIPT_SETTER(C::ChangeSpeed), asCALL_CDECL_OBJFIRST);
    // The default is part of the script declaration: SetLastFrame() in a script arrives in C++ as
    // SetLastFrame(false). Default arguments on the C++ method play no part, because a function
    // pointer does not carry them.
    reg.Method("void SetLastFrame(const bool = false)", SCRIPT_CHECKED(C::SetLastFrame), asCALL_CDECL_OBJFIRST);
    // Hands out the field itself, so a script can set or clear bits in place. An integer cannot
    // hold NaN or infinity, so the row needs no finite-number tracking. The component is checked
    // when the row is called, not again when the script writes through the reference.
    reg.Method("int &Flags(void)", SCRIPT_CHECKED(AnimTrack_Flags), asCALL_CDECL_OBJFIRST);
    reg.Method("uint &MovementClipFlags(void)", SCRIPT_CHECKED(C::MovementClipFlags), asCALL_CDECL_OBJFIRST);
    reg.Method("const uint AnimCount(void) const", SCRIPT_CHECKED(AnimTrack_AnimCount), asCALL_CDECL_OBJFIRST);
}

// ---------------------------------------------------------------------------
// qRenderMeshComponent

void RegisterRenderMesh(qelScriptRegistrar& reg) {
    using C = qelRenderMeshComponent;
    reg.Use("qRenderMeshComponent");
    RegisterToggleAndOwner<C>(reg);
    // The setter check receives the whole argument list, so a single bad float refuses the call
    // and no part of the offset is applied.
    reg.Method("void SetRotationOffset(const int, const float, const float, const float, const float)",
               SCRIPT_SETTER(C::SetRotationOffset), asCALL_CDECL_OBJFIRST);
    reg.Method("void SetScale(const int, const qVec3& in)", SCRIPT_SETTER(C::SetScale), asCALL_CDECL_OBJFIRST);
    reg.Method("int& AltTexture(void)", SCRIPT_CHECKED(C::AltTexture), asCALL_CDECL_OBJFIRST);
    reg.Method("void SwapOutMesh(const int)", SCRIPT_CHECKED(C::SwapOutMesh), asCALL_CDECL_OBJFIRST);
    reg.Method("void SetAttachedMeshVisibility(const uint, const bool)", SCRIPT_CHECKED(C::SetAttachedMeshVisibility),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void ToggleHotPoint(const int, const bool)", SCRIPT_CHECKED(C::ToggleHotPoint),
               asCALL_CDECL_OBJFIRST);
    reg.Method("uint32& FxFlags(void)", SCRIPT_CHECKED(C::FxFlags), asCALL_CDECL_OBJFIRST);
    reg.Method("bool& CanFlinch(void)", SCRIPT_CHECKED(C::CanFlinch), asCALL_CDECL_OBJFIRST);
    // The script writes through this reference after the row has returned, too late for the row to
    // examine the value. Noted records the field instead, and the next checked row looks at it in
    // AdmitCall. Binding this with SCRIPT_CHECKED would let a non-finite vector go unnoticed.
    reg.Method("qVec3& HeadTrackPos(void)", SCRIPT_SETTER(C::HeadTrackPos), asCALL_CDECL_OBJFIRST);
    reg.Method("uint8& Flags(void)", SCRIPT_CHECKED(C::Flags), asCALL_CDECL_OBJFIRST);
}

// ---------------------------------------------------------------------------
// qWorldComponent

int16& World_Flags(qelWorldComponent* world) { return reinterpret_cast<int16&>(world->m_flags); }
// Row is specialised for methods and free functions, not for pointers to data members, so each
// field needs a function of its own. The return type must stay a reference: Radius() = 32 in a
// script stores 32 in world->radius, whereas a returned copy would leave the component unchanged.
float& World_Radius(qelWorldComponent* world) { return world->radius; }
float& World_WallRadius(qelWorldComponent* world) { return world->wallRadius; }
float& World_TouchRadius(qelWorldComponent* world) { return world->touchRadius; }
float& World_Height(qelWorldComponent* world) { return world->height; }
float& World_HeightOffset(qelWorldComponent* world) { return world->heightOffset; }
float& World_DeadHeight(qelWorldComponent* world) { return world->deadHeight; }
float& World_FloorHeight(qelWorldComponent* world) { return world->floorHeight; }
void World_SetRegion(qelWorldComponent* world, int32 index, bool fireEvents) {
    world->SetRegionIndex(index, fireEvents);
}
// The found point comes back through position, which the script declares as qVec3&out. The script
// engine copies it to the caller's variable after the call.
int16 World_GetNearPositionAndRegionIndex(qelWorldComponent* world, const qelVec3& point, qelVec3& position,
                                          uint32 flags) {
    return world->GetNearPositionAndRegionIndex(point, position, flags);
}
// The outcome of the trace is left in clip. It is an &out parameter on the script side, so
// whatever the script stored in its own qClipInfo beforehand does not reach HitScan.
void World_HitScan(qelWorldComponent* world, qelClipInfo& clip, const qelVec3& start, const qelVec3& end,
                   uint32 flags, float radius) {
    world->HitScan(clip, start, end, flags, radius);
}

void RegisterWorld(qelScriptRegistrar& reg) {
    using C = qelWorldComponent;
    reg.Use("qWorldComponent");
    RegisterToggleAndOwner<C>(reg);
    reg.Method("int16 &Flags(void)", SCRIPT_CHECKED(World_Flags), asCALL_CDECL_OBJFIRST);
    reg.Method("float &Radius(void)", SCRIPT_SETTER(World_Radius), asCALL_CDECL_OBJFIRST);
    reg.Method("float &WallRadius(void)", SCRIPT_SETTER(World_WallRadius), asCALL_CDECL_OBJFIRST);
    reg.Method("float &TouchRadius(void)", SCRIPT_SETTER(World_TouchRadius), asCALL_CDECL_OBJFIRST);
    reg.Method("float &Height(void)", SCRIPT_SETTER(World_Height), asCALL_CDECL_OBJFIRST);
    reg.Method("float &HeightOffset(void)", SCRIPT_SETTER(World_HeightOffset), asCALL_CDECL_OBJFIRST);
    reg.Method("float &DeadHeight(void)", SCRIPT_SETTER(World_DeadHeight), asCALL_CDECL_OBJFIRST);
    reg.Method("void LinkArea(void)", SCRIPT_CHECKED(C::LinkArea), asCALL_CDECL_OBJFIRST);
    reg.Method("bool HasCollision(void)", SCRIPT_CHECKED(C::HasCollision), asCALL_CDECL_OBJFIRST);
    // A script that calls SetRegion(5) reaches World_SetRegion with fireEvents true. To change
    // region without the events it has to pass false explicitly.
    reg.Method("void SetRegion(const int, const bool = true)", SCRIPT_CHECKED(World_SetRegion),
               asCALL_CDECL_OBJFIRST);
    // The vector is an ordinary argument here, so a non-finite one is refused before the component
    // sees it, unlike a value written through the float references above.
    reg.Method("void SetNearestPosition(const qVec3&in)", SCRIPT_SETTER(C::SetNearestPosition),
               asCALL_CDECL_OBJFIRST);
    reg.Method("float& FloorHeight(void)", SCRIPT_SETTER(World_FloorHeight), asCALL_CDECL_OBJFIRST);
    // The default flags exist only in this declaration. Changing them affects scripts that leave
    // the argument out, not C++ callers.
    reg.Method("const int16 GetNearPositionAndRegionIndex(const qVec3&in, qVec3&out, const uint=34390119)",
               SCRIPT_CHECKED(World_GetNearPositionAndRegionIndex), asCALL_CDECL_OBJFIRST);
    reg.Method("const int RegionIndex(void) const", SCRIPT_CHECKED(C::RegionIndex), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool FindRegionAtOrigin(const qVec3&in, const bool = true)",
               SCRIPT_CHECKED(C::FindRegionAtOrigin), asCALL_CDECL_OBJFIRST);
    // Leaving out the last argument passes a radius of 0.
    reg.Method("void HitScan(qClipInfo&out, const qVec3&in, const qVec3&in, const uint, const float=0)",
               SCRIPT_CHECKED(World_HitScan), asCALL_CDECL_OBJFIRST);
}

// ---------------------------------------------------------------------------
// qModeStateComponent

int32 ModeState_Mode(const qelModeStateComponent* component) { return component->Mode(); }

// The character pointer belongs to the script's string and is not guaranteed to outlive this call.
void ModeState_AssignModeTable(qelModeStateComponent* component, const qelStr& name) {
    component->AssignModeTable(name.c_str());
}

// Takes no component, so it is registered as a global function and goes through neither the object
// check nor the setter check.
void Script_SpawnShake(const qelVec3& shake, const qelVec3& origin, float radius, bool sine) {
    qelScreenShakeEmitter::SpawnShake(shake, origin, radius, sine);
}

void RegisterModeState(qelScriptRegistrar& reg) {
    using C = qelModeStateComponent;
    reg.Use("qModeStateComponent");
    RegisterToggleAndOwner<C>(reg);
    reg.Method("void AssignModeTable(const qStr&in)", SCRIPT_CHECKED(ModeState_AssignModeTable), asCALL_CDECL_OBJFIRST);
    reg.Method("bool SetMode(const int, const bool = false)", SCRIPT_CHECKED(C::SetMode), asCALL_CDECL_OBJFIRST);
    reg.Method("float& ModeTime(void)", SCRIPT_CHECKED(C::ModeTime), asCALL_CDECL_OBJFIRST);
    // Mode is returned by value, so a script cannot assign it here and has to go through SetMode.
    // PrevMode below is a reference and can be written directly.
    reg.Method("const int32 Mode(void) const", SCRIPT_CHECKED(ModeState_Mode), asCALL_CDECL_OBJFIRST);
    reg.Method("int32& PrevMode(void)", SCRIPT_CHECKED(C::PrevMode), asCALL_CDECL_OBJFIRST);
    reg.Method("void ForgetAnimState(void)", SCRIPT_CHECKED(C::ForgetAnimState), asCALL_CDECL_OBJFIRST);
    // A global function, although a component type is selected: DefineMode is a static member and
    // needs no object. Its eleven parameters must stay in step with the C++ signature, since a
    // swapped pair of equal types would register without complaint and deliver the values in the
    // wrong places.
    reg.Function(
        "void DefineMode(const qStr& in, const uint32, const qStr& in, const qStr& in, const uint32, const uint32, "
        "const qStr& in, const float, const float, const uint32, const uint32)",
        asFUNCTION(C::DefineMode));
    reg.Function("void SpawnShake(const qVec3& in, const qVec3& in, const float, bool)", asFUNCTION(Script_SpawnShake));
}

// ---------------------------------------------------------------------------
// qMovementComponent

qelVec3& Movement_Velocity(qelMovementComponent* body) { return body->velocity; }
// References again, so that scripts can both read and assign the fields. The float ones are bound
// as setter rows below, which is what gets a value written through them examined.
float& Movement_Mass(qelMovementComponent* body) { return body->mass; }
float& Movement_Friction(qelMovementComponent* body) { return body->friction; }
float& Movement_AirFriction(qelMovementComponent* body) { return body->airFriction; }
float& Movement_WaterFriction(qelMovementComponent* body) { return body->waterFriction; }
float& Movement_Gravity(qelMovementComponent* body) { return body->gravity; }
float& Movement_WaterGravity(qelMovementComponent* body) { return body->waterGravity; }
uint32& Movement_Flags(qelMovementComponent* body) { return body->flags; }
uint32& Movement_ClipFlags(qelMovementComponent* body) { return body->clipFlags; }

void RegisterMovement(qelScriptRegistrar& reg) {
    reg.Use("qMovementComponent");
    // Uses the helper without Owner, so a script that holds a movement component has no row here
    // that leads back to its actor.
    RegisterToggle<qelMovementComponent>(reg);
    // The whole vector is handed out and noted as one field, so assigning a single axis is covered
    // as well.
    reg.Method("qVec3& Velocity(void)", SCRIPT_SETTER(Movement_Velocity), asCALL_CDECL_OBJFIRST);
    reg.Method("float& Mass(void)", SCRIPT_SETTER(Movement_Mass), asCALL_CDECL_OBJFIRST);
    reg.Method("float& Friction(void)", SCRIPT_SETTER(Movement_Friction), asCALL_CDECL_OBJFIRST);
    reg.Method("float& AirFriction(void)", SCRIPT_SETTER(Movement_AirFriction), asCALL_CDECL_OBJFIRST);
    reg.Method("float& WaterFriction(void)", SCRIPT_SETTER(Movement_WaterFriction), asCALL_CDECL_OBJFIRST);
    reg.Method("float& Gravity(void)", SCRIPT_SETTER(Movement_Gravity), asCALL_CDECL_OBJFIRST);
    reg.Method("float& WaterGravity(void)", SCRIPT_SETTER(Movement_WaterGravity), asCALL_CDECL_OBJFIRST);
    // Plain bit masks, so the object check is enough for these two.
    reg.Method("uint& Flags(void)", SCRIPT_CHECKED(Movement_Flags), asCALL_CDECL_OBJFIRST);
    reg.Method("uint& ClipFlags(void)", SCRIPT_CHECKED(Movement_ClipFlags), asCALL_CDECL_OBJFIRST);
}

}  // namespace

// Registers the names alone, before any rows. The script engine resolves each declaration as it is
// registered, so a row that mentions a component type fails if that type is still unknown.
void Script_RegisterComponentTypes(qelScriptRegistrar& reg) {
    reg.Type("qAnimTrackComponent", sizeof(qelAnimTrackComponent), SCRIPT_ENGINE_OBJECT);
    reg.Type("qRenderMeshComponent", sizeof(qelRenderMeshComponent), SCRIPT_ENGINE_OBJECT);
    reg.Type("qWorldComponent", sizeof(qelWorldComponent), SCRIPT_ENGINE_OBJECT);
    reg.Type("qModeStateComponent", sizeof(qelModeStateComponent), SCRIPT_ENGINE_OBJECT);
    reg.Type("qMovementComponent", sizeof(qelMovementComponent), SCRIPT_ENGINE_OBJECT);
}

// Must follow Script_RegisterComponentTypes, and qActor, qVec3, qStr and qClipInfo must be known
// by then too. Each helper starts with its own Use, so the order among the five does not matter. A
// new helper has to do the same, or its rows would land on the type selected before it.
void Script_RegisterComponentRows(qelScriptRegistrar& reg) {
    RegisterAnimTrack(reg);
    RegisterRenderMesh(reg);
    RegisterWorld(reg);
    RegisterModeState(reg);
    RegisterMovement(reg);
}
