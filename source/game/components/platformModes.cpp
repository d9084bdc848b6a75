// The platform's cycle on its owner's mode state component (wait at the
// start, move out, wait at the end, move back), the trigger messages that
// start, reverse, enable and disable it, the level's start, its save and
// its debug shapes.

#include "core/assert.h"
#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/components/modeStateComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/renderSpriteComponent.h"
#include "game/components/worldComponent.h"
#include "renderer/debugDraw.h"
#include "system/system.h"

namespace {

// The four modes share this one value, so a change here alters the whole cycle at once.
constexpr uint32 PLATFORM_CLIP_FLAGS = 0x294C145;

// Built before main: the mode state component points at it.
const modeInfo_t PLATFORM_MODE_TABLE[PLATFORM_MODE_COUNT] = {
    {PLATFORM_MODE_AT_START, "MODE_SetupTrigDelay", "MODE_TrigDelayTick", PLATFORM_CLIP_FLAGS, 0, "MODE_PlatformAnim",
     0, 0, 0, MF_IDLE},
    {PLATFORM_MODE_OUT, "MODE_SetupTrigger", "MODE_TriggerTick", PLATFORM_CLIP_FLAGS, 0, "MODE_PlatformAnim", 0, 0, 0,
     0},
    {PLATFORM_MODE_AT_END, "MODE_SetupReturnDelay", "MODE_ReturnDelayTick", PLATFORM_CLIP_FLAGS, 0,
     "MODE_PlatformAnim", 0, 0, 0, MF_IDLE},
    {PLATFORM_MODE_BACK, "MODE_SetupReturn", "MODE_ReturnTick", PLATFORM_CLIP_FLAGS, 0, "MODE_PlatformAnim", 0, 0, 0,
     0},
};

// Trigger messages.
enum platformMessage_t : int32 {
    // The two direct messages, this and PM_RETURN, change the mode at once, wherever the platform
    // is in its cycle.
    PM_START = 1,
    PM_RETURN = 2,
    PM_DISABLE = 3,
    // With PM_SHOW, one of the two messages that OnTrigger lets through to a platform that is
    // switched off.
    PM_ENABLE = 4,
    PM_SHOW = 5,
    // Raises the start flag and leaves the mode alone, so the platform sets off once its wait at
    // the start lets it go. PM_ARM_RETURN does the same for the wait at the end.
    PM_ARM_START = 6,
    PM_ARM_RETURN = 7,
    PM_HIDE = 8,
};

// A packed debug colour: red in the low byte, alpha in the high one.
qelColor4b Unpack(uint32 packed) {
    // The casts cut each shifted value to its low byte. 0xff40c0ff gives red 255, green 192, blue
    // 64 and alpha 255.
    return {static_cast<uint8>(packed), static_cast<uint8>(packed >> 8), static_cast<uint8>(packed >> 16),
            static_cast<uint8>(packed >> 24)};
}

// Whether the platform holds while waiting: for the trigger, or for a rider
// to come or to go.
bool Holds(uint32 flags, uint32 whileRidden, uint32 untilRidden, uint32 untilTriggered, uint32 triggered) {
    // Comparing the masked pair tests an option and its condition together, so an option whose bit
    // is clear holds nothing. With untilRidden set, the pair equals untilRidden just while
    // PF_RIDDEN is clear, which is a wait for a rider; with whileRidden set, both bits must be up,
    // which is a wait for the rider to leave. One true test is enough to hold.
    return (flags & (whileRidden | PF_RIDDEN)) == (whileRidden | PF_RIDDEN) ||
           (flags & (untilRidden | PF_RIDDEN)) == untilRidden ||
           (flags & (untilTriggered | triggered)) == untilTriggered;
}

// Whether a move stands still this tick for its riders.
bool MoveHeld(uint32 flags, uint32 stopsWhenRidden, uint32 movesWhenRidden) {
    // The same paired test as in Holds, without a trigger. With both options clear the move runs
    // on whatever PF_RIDDEN says; with both set it stands still in either case.
    return (flags & (stopsWhenRidden | PF_RIDDEN)) == (stopsWhenRidden | PF_RIDDEN) ||
           (flags & (movesWhenRidden | PF_RIDDEN)) == movesWhenRidden;
}

}  // namespace

// Null without an owner, and SetupCallbacks is what gives an owner lacking the component one. Code
// that can run earlier has to test the result.
qelModeStateComponent* qelPlatformComponent::ModeState() const {
    const qelActor* owner = GetOwner();
    return owner ? static_cast<qelModeStateComponent*>(owner->m_pModeStateComponent) : nullptr;
}

qelWorldComponent* qelPlatformComponent::OwnerWorld() const {
    const qelActor* owner = GetOwner();
    return owner ? static_cast<qelWorldComponent*>(owner->m_pWorldComponent) : nullptr;
}

// Switches the mesh component and leaves AF_HIDDEN alone; callers that want the actor flag changed
// as well do so themselves.
void qelPlatformComponent::SetRenderMeshActive(bool active) const {
    const qelActor* owner = GetOwner();
    if (owner && owner->m_pRenderMeshComponent) owner->m_pRenderMeshComponent->Toggle(active);
}

// Ties the names in PLATFORM_MODE_TABLE to this object's methods. The strings here and in the
// table must stay equal, since the name is the one link between a mode and its code. The component
// has to exist before the table and the delegates go in, and these must be in place before SetMode
// enters the first mode.
void qelPlatformComponent::SetupCallbacks() {
    if (qelRenderSpriteComponent::InEditor()) return;
    qelActor* owner = GetOwner();
    qelAssert(owner);
    // An owner that already has a mode state component keeps it and gets the platform's table put
    // into it.
    if (!owner->m_pModeStateComponent) owner->AddComponent(&qelModeStateComponent::s_runtimeClass);
    qelModeStateComponent* modes = ModeState();
    qelAssert(modes);
    modes->SetModeTable(PLATFORM_MODE_TABLE, PLATFORM_MODE_COUNT);
    qelDelegateMap& table = modes->m_delegates;
    table.Add(qelMakeDelegate("MODE_SetupTrigDelay", this, &qelPlatformComponent::MODE_SetupTrigDelay));
    table.Add(qelMakeDelegate("MODE_TrigDelayTick", this, &qelPlatformComponent::MODE_TrigDelayTick));
    table.Add(qelMakeDelegate("MODE_SetupTrigger", this, &qelPlatformComponent::MODE_SetupTrigger));
    table.Add(qelMakeDelegate("MODE_TriggerTick", this, &qelPlatformComponent::MODE_TriggerTick));
    table.Add(qelMakeDelegate("MODE_SetupReturnDelay", this, &qelPlatformComponent::MODE_SetupReturnDelay));
    table.Add(qelMakeDelegate("MODE_ReturnDelayTick", this, &qelPlatformComponent::MODE_ReturnDelayTick));
    table.Add(qelMakeDelegate("MODE_SetupReturn", this, &qelPlatformComponent::MODE_SetupReturn));
    table.Add(qelMakeDelegate("MODE_ReturnTick", this, &qelPlatformComponent::MODE_ReturnTick));
    table.Add(qelMakeDelegate("MODE_PlatformAnim", this, &qelPlatformComponent::MODE_PlatformAnim));
    // The actor's own events go into the owner's map, not into the mode state's, which holds the
    // methods the mode table names.
    owner->m_events.Add(qelMakeDelegate("OnTrigger", this, &qelPlatformComponent::OnTrigger));
    // A restored platform keeps its mode (the mode state's own set-up finds
    // it again) and the state of the level's start it was saved in.
    if (owner->Deserialized()) return;
    owner->m_events.Add(qelMakeDelegate("OnPostBeginLevel", this, &qelPlatformComponent::OnPostBeginLevel));
    modes->Spawn();
    modes->SetMode(PLATFORM_MODE_AT_START);
}

// ---------------------------------------------------------------------------
// Modes

void qelPlatformComponent::MODE_SetupTrigDelay() {
    // A start trigger that came in during the move is dropped on arrival, so it does not launch
    // the next round. With PF_KEEP_START_TRIGGER the flag stays up, and one trigger keeps a
    // trigger-waiting platform cycling.
    if (!(flags & PF_KEEP_START_TRIGGER)) flags &= ~PF_START_TRIGGERED;
}

void qelPlatformComponent::MODE_TrigDelayTick() {
    qelModeStateComponent* modes = ModeState();
    if (Holds(flags, PF_START_WAITS_WHILE_RIDDEN, PF_START_WAITS_FOR_RIDER, PF_START_WAITS_FOR_TRIGGER,
              PF_START_TRIGGERED)) {
        // Setting the clock back on each held tick makes the delay count from the end of the hold.
        // With trigDelayTime 60, a platform whose rider steps off after 200 still waits the full
        // 60. A delay of 0 leaves on the first tick without a hold.
        modes->ModeTime() = 0.0f;
    } else if (modes->ModeTime() >= trigDelayTime) {
        modes->SetMode(PLATFORM_MODE_OUT);
    }
}

void qelPlatformComponent::MODE_SetupTrigger() {
    // Listeners are called before the trigger flag is cleared, so they can still see in flags
    // whether a trigger started the move.
    m_delegates.InvokePointer("OnPlatformStart", this);
    if (!(flags & PF_KEEP_START_TRIGGER)) flags &= ~PF_START_TRIGGERED;
}

void qelPlatformComponent::MODE_TriggerTick() {
    if (!MoveHeld(flags, PF_OUT_STOPS_WHEN_RIDDEN, PF_OUT_MOVES_WHEN_RIDDEN)) {
        // The fraction runs from 0 at the start to 1 at the end. A moveTime of 50 time steps adds
        // 0.02 a tick. Max keeps a moveTime of 0 from dividing by zero; values below 1 count as 1.
        moveFraction += MODE_TIME_STEP / qelMath::Max(moveTime, 1.0f);
    }
    // Tested on held ticks too, and the fraction is not cut back to 1 here, so the last step may
    // leave it slightly above.
    if (moveFraction >= 1.0f) ModeState()->SetMode(PLATFORM_MODE_AT_END);
}

void qelPlatformComponent::MODE_SetupReturnDelay() {
    // The counterpart of MODE_SetupTrigDelay for the return flag: a return trigger raised on the
    // way out is dropped unless the platform keeps it.
    if (!(flags & PF_KEEP_RETURN_TRIGGER)) flags &= ~PF_RETURN_TRIGGERED;
}

// Works as MODE_TrigDelayTick does, with the end's own options and delay. UpdateSpecial reads the
// same two rider options to decide whether a sunk platform may rise.
void qelPlatformComponent::MODE_ReturnDelayTick() {
    qelModeStateComponent* modes = ModeState();
    if (Holds(flags, PF_END_WAITS_WHILE_RIDDEN, PF_END_WAITS_FOR_RIDER, PF_END_WAITS_FOR_TRIGGER,
              PF_RETURN_TRIGGERED)) {
        modes->ModeTime() = 0.0f;
    } else if (modes->ModeTime() >= returnDelayTime) {
        modes->SetMode(PLATFORM_MODE_BACK);
    }
}

void qelPlatformComponent::MODE_SetupReturn() {
    // As at the start, listeners run while PF_RETURN_TRIGGERED is still as it was.
    m_delegates.InvokePointer("OnPlatformReturn", this);
    if (!(flags & PF_KEEP_RETURN_TRIGGER)) flags &= ~PF_RETURN_TRIGGERED;
}

void qelPlatformComponent::MODE_ReturnTick() {
    if (!MoveHeld(flags, PF_BACK_STOPS_WHEN_RIDDEN, PF_BACK_MOVES_WHEN_RIDDEN)) {
        // Counts the same fraction down at the same rate, so a platform sent back at 0.4 needs 0.4
        // of moveTime to get home.
        moveFraction -= MODE_TIME_STEP / qelMath::Max(moveTime, 1.0f);
    }
    if (moveFraction <= 0.0f) ModeState()->SetMode(PLATFORM_MODE_AT_START);
}

// The special motion decides before the mode: a sinking or shaking
// platform shows that, a moving one its move, a waiting one its rest.
void qelPlatformComponent::MODE_PlatformAnim(void* animID) {
    qelAssert(m_pOwner.Get());
    // The caller passes the address of an int32, and the chosen animation is written through it; a
    // null pointer is not caught.
    int32& id = *static_cast<int32*>(animID);
    const qelModeStateComponent* modes = ModeState();
    // Without a mode state component the platform counts as waiting at its start, which gives the
    // rest animation.
    const int32 mode = modes ? modes->Mode() : PLATFORM_MODE_AT_START;
    if (specialState == PSS_SINK) {
        id = PLATFORM_ANIM_SINK;
    } else if (specialState == PSS_SHAKE) {
        id = PLATFORM_ANIM_SHAKE;
    } else if (specialState == PSS_SINK_AND_STAY) {
        id = PLATFORM_ANIM_SINK_AND_STAY;
    } else if (mode == PLATFORM_MODE_OUT || mode == PLATFORM_MODE_BACK) {
        id = PLATFORM_ANIM_MOVE;
    } else {
        // A rising platform has no branch of its own: PSS_RISE falls through to the mode, and so
        // comes here when the mode is one of the two waits.
        id = PLATFORM_ANIM_WAIT;
    }
}

// ---------------------------------------------------------------------------
// Messages and the level's start

void qelPlatformComponent::OnTrigger(void* instigator) {
    if (qelRenderSpriteComponent::InEditor()) return;
    qelActor* owner = GetOwner();
    if (!owner) return;
    // The message is read from the owner, not from the argument, so TriggerMessageID must be set
    // before the event is raised.
    const int32 message = owner->TriggerMessageID;
    // A disabled platform waits to be enabled or shown first.
    if (!m_bActive && message != PM_ENABLE && message != PM_SHOW) return;
    g_pSystem->DPrintf("Platform TID: %i recieved trigger msg %i\n", owner->TID, message);
    qelModeStateComponent* modes = ModeState();
    qelAssert(modes);
    if (!modes) return;
    qelWorldComponent* world = OwnerWorld();
    switch (message) {
    case PM_START:
    case PM_RETURN:
    case PM_ARM_START:
    case PM_ARM_RETURN:
        Toggle(true);
        if (message == PM_START) modes->Toggle(true);
        owner->Flags &= ~AF_HIDDEN;
        // The arm messages stop at this flag and leave the rest to Holds and the delay. For the
        // two direct messages the flag has to go up before SetMode, because the set-up of the new
        // mode is what clears it again.
        flags |= (message == PM_START || message == PM_ARM_START) ? PF_START_TRIGGERED : PF_RETURN_TRIGGERED;
        // moveFraction stays as it is. A platform already at its end has 1 or more, so the move
        // out ends again on its first mode tick.
        if (message == PM_START) modes->SetMode(PLATFORM_MODE_OUT);
        // Also valid in the middle of a move: the platform turns round where it is, since the
        // fraction is kept.
        if (message == PM_RETURN) modes->SetMode(PLATFORM_MODE_BACK);
        break;
    case PM_DISABLE:
        // Stops the platform's tick and its mode cycle but keeps moveFraction, so enabling it
        // later goes on from the same place.
        Toggle(false);
        modes->Toggle(false);
        owner->Mark(false);
        if (world) world->m_flags |= WCF_NONSOLID;
        SetRenderMeshActive(false);
        // Returning here skips the last line of the method, which would switch the mesh on again.
        return;
    case PM_ENABLE:
        Toggle(true);
        modes->Toggle(true);
        owner->Mark(true);
        // The complement is computed as an int, and the cast brings it back to 16 bits before it
        // is applied.
        if (world) world->m_flags &= static_cast<uint16>(~WCF_NONSOLID);
        break;
    case PM_SHOW:
        // Unlike PM_ENABLE, this leaves the mode state component, the owner's mark and
        // WCF_NONSOLID as they are.
        Toggle(true);
        owner->Flags &= ~AF_HIDDEN;
        break;
    case PM_HIDE:
        // The platform itself stays switched on, so it goes on moving and carrying its riders
        // while unseen.
        owner->Flags |= AF_HIDDEN;
        SetRenderMeshActive(false);
        return;
    default:
        return;
    }
    SetRenderMeshActive(true);
}

// Puts a newly placed platform into its opening state. SetupCallbacks does not register it for a
// restored one, which would otherwise be hidden and switched off again after a load.
void qelPlatformComponent::OnPostBeginLevel() {
    if (qelRenderSpriteComponent::InEditor()) return;
    qelActor* owner = GetOwner();
    if (!owner) return;
    if (commonFlags & PCF_HIDE_AT_BEGIN) {
        owner->Flags |= AF_HIDDEN;
        SetRenderMeshActive(false);
    }
    if (auto* mesh = static_cast<qelRenderMeshComponent*>(owner->m_pRenderMeshComponent)) {
        mesh->Flags() |= RMCF_NOEXPANDJOINTS;
    }
    // Without PCF_KEEP_AT_BEGIN the platform starts switched off together with its modes, and
    // OnTrigger then ignores a start message until an enable or show message has come.
    const bool keep = (commonFlags & PCF_KEEP_AT_BEGIN) != 0;
    if (!keep) {
        Toggle(false);
        qelModeStateComponent* modes = ModeState();
        qelAssert(modes);
        if (modes) modes->Toggle(false);
    }
    qelWorldComponent* world = OwnerWorld();
    if (!world) return;
    // An owner that is already marked is left as it is. PM_ENABLE is the message that takes this
    // flag off again.
    if (!keep && !owner->IsMarked()) world->m_flags |= WCF_NONSOLID;
    world->m_flags |= WCF_NO_CLAMP_TO_FLOOR;
}

// ---------------------------------------------------------------------------
// Saves

void qelPlatformComponent::Serialize(qelBlockArchive& archive) {
    // The blocks carry no keys, so their order is the format: Deserialize must read the same
    // fields in the same order, base class first.
    qelComponent::Serialize(archive);
    archive.Write(moveFraction);
    archive.Write(hoverPhase);
    archive.Write(startPosition);
    archive.Write(currentPosition);
    archive.Write(specialOffset);
    archive.Write(startYaw);
    archive.Write(specialDelayCount);
    archive.Write(specialTimer);
    archive.Write(specialState);
    // Riders go into a nested archive because their number varies, and as object ids because
    // pointers mean nothing after a load.
    qelBlockArchive riders(qelBlockArchive::NEW);
    for (qelAreaLink* link = m_riders.m_pNext; link != &m_riders; link = link->m_pNext) {
        const auto* rider = static_cast<const qelActor*>(link->m_pOwner);
        // A rider without a world component could not be linked again, as the ring's link lives in
        // that component.
        if (!rider || !rider->m_pWorldComponent) continue;
        riders.Write(static_cast<uint32>(rider->objID));
    }
    archive.AddArchive(riders);
}

void qelPlatformComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    ReadSavedBlock(archive, moveFraction, "move fraction");
    ReadSavedBlock(archive, hoverPhase, "hover phase");
    ReadSavedBlock(archive, startPosition, "start position");
    ReadSavedBlock(archive, currentPosition, "current position");
    ReadSavedBlock(archive, specialOffset, "special offset");
    ReadSavedBlock(archive, startYaw, "start yaw");
    ReadSavedBlock(archive, specialDelayCount, "special delay count");
    ReadSavedBlock(archive, specialTimer, "special timer");
    ReadSavedBlock(archive, specialState, "special state");
    // Checked before the nested archive is touched, so a broken save leaves the pending list
    // alone.
    if (archive.HasFailed()) return;
    qelBlockArchive riders;
    if (!archive.ReadNextArchive(riders)) return;
    // Emptied first, so a second load does not add to the ids of an earlier one.
    m_pendingRiders.Empty();
    uint32 id = 0;
    // The nested archive holds no more ids than blocks.
    const int32 count = riders.GetBlockCount();
    // Just the ids are kept here. ResolvePendingRiders turns them into links on the next active
    // tick, when the actors can be looked up.
    for (int32 i = 0; i < count && riders.ReadNext(id); i++) m_pendingRiders.Push(id);
}

// ---------------------------------------------------------------------------
// Debug shapes

void qelPlatformComponent::DrawDebug(void* drawContext) {
    const qelActor* owner = GetOwner();
    // Shapes are drawn for an actor selected in the editor and for no other.
    if (!owner || !(owner->Flags & AF_EDITORSELECTED)) return;
    const qelVec3 at = owner->vOrigin + collisionOffset;
    if (collisionType == PCT_CYLINDER) {
        Draw_DebugCylinder(at.x, at.y, at.z, collisionRadius, collisionHeight, Unpack(0xff40c0ffu));
    } else if (collisionType == PCT_BOX) {
        const qelFrustum box = GetCollisionBox();
        Draw_DebugHexahedron(box.corners, Unpack(0x60e04020u), true);
    }
    // The arrow shows the whole travel, with the same sums as UpdateMove, but from where the owner
    // stands now and not from startPosition.
    qelVec3 end = owner->vOrigin + qelVec3(0.0f, 0.0f, vertDist);
    if (collisionType != PCT_FLOOR_REGION) {
        // Sine goes to x and cosine to y, so a horizDir of 0 points along y: with horizDist 64 the
        // arrow ends 64 further in y. A floor region moves up and down only and gets no sideways
        // part.
        end += qelVec3(qelMath::Sin(horizDir) * horizDist, qelMath::Cos(horizDir) * horizDist, 0.0f);
    }
    Draw_DebugArrow(owner->vOrigin, end, 16, qelColor4b{255, 0, 255, 255});
}
