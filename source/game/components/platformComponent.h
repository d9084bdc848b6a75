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

// "flags": the run-time bit the world component sets for a rider.
enum platformFlags_t : uint32 {
    PF_RIDDEN = 0x2,
};

class qelPlatformComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelPlatformComponent)
public:
    // Half size and depth of a moving floor region's box.
    static constexpr float FLOOR_REGION_REACH = 10240.0f;

    qelPlatformComponent();
    ~qelPlatformComponent() override;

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

private:
    // The floor height of the owner's region under its origin; the
    // origin's height when the owner stands in no region.
    float FloorUnderOwner() const;
    // The half sizes and top taken from the owner's render mesh, when it
    // has one that is posed; else they are left as they are.
    void MeshHalfSizes(float& halfX, float& halfY, float& top) const;
};
