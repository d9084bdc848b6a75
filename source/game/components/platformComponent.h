#pragma once
// Turns an actor into a moving platform, lift or door. The collision code
// and the world component ask it for its shape: an upright cylinder or a
// box (both taken as an oriented box turned with the owner), or, for a
// moving floor region, the floor of the owner's region.

#include "framework/array.h"
#include "game/components/component.h"
#include "game/world/areaNode.h"
#include "math/bounds.h"
#include "math/frustum.h"
#include "math/matrix.h"

class qelModeStateComponent;
class qelWorldComponent;

// "commonFlags".
enum platformCommonFlags_t : uint32 {
    PCF_BOTTOM_ON_FLOOR = 0x1,  // the box reaches down to the floor of the owner's region
    PCF_KEEP_AT_BEGIN = 0x2,    // the level's start leaves the platform as it is
    PCF_HIDE_AT_BEGIN = 0x4,    // the level's start hides the owner
};

// "collisionType"; any other value has no shape of its own.
enum platformCollision_t : int32 {
    PCT_FLOOR_REGION = 0,  // the owner's region is the moving floor
    PCT_CYLINDER = 1,
    PCT_BOX = 2,
};

// "flags". PF_RIDDEN, PF_START_TRIGGERED and PF_RETURN_TRIGGERED are set at
// run time; the others are the level's.
enum platformFlags_t : uint32 {
    PF_RIDDEN = 0x2,  // the world component sets it when an actor lands
    PF_START_TRIGGERED = 0x4,
    PF_RETURN_TRIGGERED = 0x8,
    PF_START_WAITS_FOR_TRIGGER = 0x10,
    PF_END_WAITS_FOR_TRIGGER = 0x20,
    PF_KEEP_START_TRIGGER = 0x40,
    PF_KEEP_RETURN_TRIGGER = 0x80,
    PF_START_WAITS_FOR_RIDER = 0x100,
    PF_END_WAITS_FOR_RIDER = 0x200,
    PF_START_WAITS_WHILE_RIDDEN = 0x400,
    PF_END_WAITS_WHILE_RIDDEN = 0x800,
    PF_OUT_MOVES_WHEN_RIDDEN = 0x4000,
    PF_BACK_MOVES_WHEN_RIDDEN = 0x8000,
    PF_OUT_STOPS_WHEN_RIDDEN = 0x10000,
    PF_BACK_STOPS_WHEN_RIDDEN = 0x20000,
    PF_SINK_AND_RISE = 0x400000,
    PF_SINK_AND_STAY = 0x800000,
    PF_SHAKE_FIRST = 0x1000000,
    PF_HIDE_WHEN_SUNK = 0x2000000,
    PF_DELAY_WHILE_RIDDEN = 0x4000000,
};

// The cycle's modes.
enum platformMode_t : int32 {
    PLATFORM_MODE_AT_START = 0,
    PLATFORM_MODE_OUT = 1,
    PLATFORM_MODE_AT_END = 2,
    PLATFORM_MODE_BACK = 3,
    PLATFORM_MODE_COUNT = 4,
};

// The special motion's states.
enum platformSpecial_t : int32 {
    PSS_NONE = 0,
    PSS_SINK = 1,
    PSS_RISE = 2,
    PSS_SHAKE = 3,
    PSS_SINK_AND_STAY = 4,
};

// The animation ids the modes ask for.
enum platformAnim_t : int32 {
    PLATFORM_ANIM_WAIT = 21100,
    PLATFORM_ANIM_MOVE = 21110,
    PLATFORM_ANIM_SHAKE = 21120,
    PLATFORM_ANIM_SINK_AND_STAY = 21130,
    PLATFORM_ANIM_SINK = 21140,
};

class qelPlatformComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelPlatformComponent)
public:
    // Half size and depth of a moving floor region's box.
    static constexpr float FLOOR_REGION_REACH = 10240.0f;

    // Mode time grows this much a tick; the moves are counted in it.
    static constexpr float MODE_TIME_STEP = 0.25f;
    static constexpr float SHAKE_REACH = 0.512f;
    // A turn of rotation types 1 and 2, per tick, for a "rotation" of 1.
    static constexpr float TURN_RATE = 0.0666667f * 0.5f;

    qelPlatformComponent();
    ~qelPlatformComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Rider ids go to the pending list; the next Tick resolves them.
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void SetupCallbacks() override;
    void DrawDebug(void* drawContext) override;

    // Records where the move starts: the owner's origin and yaw, and the
    // move fraction and hover phase of "startOffset".
    void Spawn() override;
    // Every rider steps off.
    void Release() override;
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void RegisterProperties(qelPropertyList& list) override;

    // The shape in the owner's frame, before the turn: around the
    // collision offset, from the bottom to the top.
    qelBBox GetLocalBox() const;
    // The owner's turn (yaw + pi about the up axis) and its origin.
    qelMatrix GetTransform() const;
    // The world box enclosing the turned shape.
    qelBBox GetBounds() const;
    // The turned shape's eight corners.
    qelFrustum GetCollisionBox() const;
    // The height of the shape's top over the point's x, y; for a moving
    // floor region its floor's height there.
    float GetSurfaceHeight(const qelVec3& point) const;

    // The special motion: sink, rise, shake, with its delay.
    void UpdateSpecial();
    // Puts the owner where the move fraction, the hover and the special
    // offset say, turns it, and carries its riders along.
    void UpdateMove();
    // The owner's trigger messages: start, return, enable, disable, hide.
    void OnTrigger(void* instigator);
    void OnPostBeginLevel();

    // The mode handlers.
    void MODE_SetupTrigDelay();
    void MODE_TrigDelayTick();
    void MODE_SetupTrigger();
    void MODE_TriggerTick();
    void MODE_SetupReturnDelay();
    void MODE_ReturnDelayTick();
    void MODE_SetupReturn();
    void MODE_ReturnTick();
    void MODE_PlatformAnim(void* animID);

    bool Ridden() const { return (flags & PF_RIDDEN) != 0; }
    int32 RiderCount() const;

    // Properties, in registration order.
    uint32 commonFlags = 0;
    int32 collisionType = PCT_FLOOR_REGION;
    float collisionRadius = 0.0f;
    float collisionHeight = 0.0f;
    float collisionLength = 0.0f;  // along y
    float collisionWidth = 0.0f;   // along x
    qelVec3 collisionOffset;
    uint32 flags = 0;
    float trigDelayTime = 0.0f;
    float horizDir = 0.0f;
    float horizDist = 0.0f;
    float hoverAmplitude = 0.0f;
    float hoverPeriod = 0.0f;
    int32 motionStyle = 0;
    float moveTime = 0.0f;
    float returnDelayTime = 0.0f;
    float rotation = 0.0f;
    int32 rotationType = 0;
    float specialDelay = 0.0f;
    float specialSinkDist = 0.0f;
    float specialSinkTime = 0.0f;
    float startOffset = 0.0f;
    int32 type = 0;
    float vertDist = 0.0f;

    // Run-time state.
    float moveFraction = 0.0f;  // 0 at the start position, 1 at the end
    float hoverPhase = 0.0f;
    qelVec3 startPosition;
    qelVec3 currentPosition;
    qelVec3 specialOffset;
    float startYaw = 0.0f;
    float specialDelayCount = 0.0f;
    float specialTimer = 0.0f;
    int32 specialState = 0;
    // The ring of the riders' platform rider links.
    qelAreaLink m_riders;
    // Riders' object ids read from a save, waiting for their actors.
    qelArray<uint32> m_pendingRiders{64};

private:
    qelModeStateComponent* ModeState() const;
    qelWorldComponent* OwnerWorld() const;
    // Each pending id joins the riders once, when its actor is found.
    void ResolvePendingRiders();
    void SetSinkOffset();
    float NextYaw(float oldYaw, float s) const;
    void MoveFloorRegion(const qelVec3& delta);
    void MoveShape(const qelVec3& delta, float turn);
    // Sets the rider on the height, lifting its body and view when rising.
    void SetRiderHeight(qelWorldComponent& rider, float z, float rise) const;
    void SetRenderMeshActive(bool active) const;
    // A moving floor without a region to move says so once.
    void WarnShapeless() const;

    // The floor height of the owner's region under its origin; the
    // origin's height when the owner stands in no region.
    float FloorUnderOwner() const;
    // The half sizes and top taken from the owner's render mesh, when it
    // has one that is posed; else they are left as they are.
    void MeshHalfSizes(float& halfX, float& halfY, float& top) const;

    mutable bool m_bWarnedShapeless = false;
};
