/*
 * Works out the collision shape of a moving platform and answers where it is and how high its top
 * lies. GetLocalBox builds a box around the owner's origin from the properties, the region's floor
 * or the render mesh, and GetTransform supplies the owner's turn and place. GetBounds,
 * GetCollisionBox and GetSurfaceHeight combine the two at each call, so the shape follows the
 * owner without being stored. Spawn applies the level's properties and records the starting pose,
 * and Release lets the riders go.
 */
#include "game/components/platformComponent.h"

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/region.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelPlatformComponent, qelComponent);

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;

qelWorldComponent* WorldComponentOf(const qelActor* actor) {
    // Null stands both for no actor and for an actor without a world component, so callers need
    // only one test.
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

}  // namespace

qelPlatformComponent::qelPlatformComponent() = default;
qelPlatformComponent::~qelPlatformComponent() = default;

void qelPlatformComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &commonFlags, "commonFlags", 0u, PF_PARSE_ONCE);
    // The default 0 is PCT_FLOOR_REGION: a platform given no type counts as a moving floor, and
    // GetLocalBox then ignores its size properties.
    AddProperty(list, &collisionType, "collisionType", 0, PF_PARSE_ONCE);
    AddProperty(list, &collisionRadius, "collisionRadius", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &collisionHeight, "collisionHeight", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &collisionLength, "collisionLength", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &collisionWidth, "collisionWidth", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &collisionOffset, "collisionOffset", qelVec3(), PF_PARSE_ONCE);
    AddProperty(list, &flags, "flags", 0u, PF_PARSE_ONCE);
    AddProperty(list, &trigDelayTime, "trigDelayTime", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &horizDir, "horizDir", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &horizDist, "horizDist", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &hoverAmplitude, "hoverAmplitude", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &hoverPeriod, "hoverPeriod", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &motionStyle, "motionStyle", 0, PF_PARSE_ONCE);
    AddProperty(list, &moveTime, "moveTime", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &returnDelayTime, "returnDelayTime", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &rotation, "rotation", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &rotationType, "rotationType", 0, PF_PARSE_ONCE);
    AddProperty(list, &specialDelay, "specialDelay", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &specialSinkDist, "specialSinkDist", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &specialSinkTime, "specialSinkTime", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &startOffset, "startOffset", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &type, "type", 0, PF_PARSE_ONCE);
    AddProperty(list, &vertDist, "vertDist", 0.0f, PF_PARSE_ONCE);
}

void qelPlatformComponent::Spawn() {
    qelAssert(m_pOwner);
    qelActor* owner = GetOwner();
    if (!owner) return;
    // Has to come before the lines below, which read startOffset.
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    moveFraction = startOffset;
    // The same fraction sets the move and the hover: 0.25 starts the move a quarter of the way
    // along and the hover at 90 degrees, about 1.5708 radians.
    hoverPhase = startOffset * 360.0f * RADIANS_PER_DEGREE;
    startPosition = owner->vOrigin;
    startYaw = owner->yaw;
}

void qelPlatformComponent::Release() {
    while (m_riders.IsLinked()) {
        // The first link is taken anew on each pass, because unlinking cuts the link that a walk
        // along the ring would follow.
        qelAreaLink* link = m_riders.m_pNext;
        qelWorldComponent* rider = WorldComponentOf(static_cast<qelActor*>(link->m_pOwner));
        qelAssert(rider);
        if (rider) {
            // The rider's flag and platform reference are cleared along with its link; otherwise
            // it would still count as standing on this platform.
            rider->m_flags &= ~WCF_ON_PLATFORM;
            rider->m_platformActor.Release();
        }
        // Done even for a rider without a world component, or the loop would meet the same link
        // forever.
        link->Unlink();
    }
}

float qelPlatformComponent::FloorUnderOwner() const {
    const qelActor* owner = GetOwner();
    if (!owner) return 0.0f;
    const qelWorldComponent* world = WorldComponentOf(owner);
    if (!world || !world->m_pRegion) return owner->vOrigin.z;
    return world->m_pRegion->GetFloorHeight(owner->vOrigin);
}

// Heights taken from the region's floor are world heights; the box keeps
// them relative to the owner's origin, so that the turned and moved box
// meets the floor.
qelBBox qelPlatformComponent::GetLocalBox() const {
    const qelActor* owner = GetOwner();
    const float originZ = owner ? owner->vOrigin.z : 0.0f;
    float halfX = 0.0f;
    float halfY = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    if (collisionType == PCT_FLOOR_REGION) {
        const qelWorldComponent* world = WorldComponentOf(owner);
        if (!world || !world->m_pRegion) {
            WarnShapeless();
            // Both corners are the same point, so callers get a box of no size.
            return qelBBox(collisionOffset, collisionOffset);
        }
        // With the floor at 100 and the owner's origin at 130, the top is -30 and the bottom,
        // 10240 lower, is -10270.
        top = FloorUnderOwner() - originZ;
        halfX = halfY = FLOOR_REGION_REACH;
        bottom = top - FLOOR_REGION_REACH;
    } else {
        if (collisionType == PCT_CYLINDER) {
            // The cylinder becomes a square box, so its corners reach past the circle: a radius of
            // 32 reaches about 45 along the diagonal.
            halfX = halfY = collisionRadius;
        } else if (collisionType == PCT_BOX) {
            // Width and length are full sizes, while the height counts up from the origin. With no
            // offset, 64 wide, 32 long and 16 high gives x from -32 to 32, y from -16 to 16 and z
            // from 0 to 16.
            halfX = collisionWidth * 0.5f;
            halfY = collisionLength * 0.5f;
        }
        top = collisionHeight;
        // A moving floor always has the floor's box; any other shape
        // without a size and a top has the mesh's.
        const bool shaped = collisionType == PCT_CYLINDER || collisionType == PCT_BOX;
        const bool noSize = (halfX == 0.0f && halfY == 0.0f) || !shaped;
        // Both must be missing: a cylinder with a height but no radius does not borrow the mesh's
        // size.
        if (noSize && top == 0.0f) MeshHalfSizes(halfX, halfY, top);
    }
    qelBBox box(collisionOffset + qelVec3(-halfX, -halfY, bottom), collisionOffset + qelVec3(halfX, halfY, top));
    // This replaces the bottom after the offset was added, so the offset's z moves only the top. A
    // floor region is left out because its top already is the floor, and its box would lose its
    // depth.
    if ((commonFlags & PCF_BOTTOM_ON_FLOOR) && collisionType != PCT_FLOOR_REGION) box.min.z = FloorUnderOwner() - originZ;
    return box;
}

// A platform given no size takes the size of what it draws: half the
// extents of its posed mesh's bounds, standing on its origin. A mesh not
// posed yet has empty bounds and leaves the size at nothing.
void qelPlatformComponent::MeshHalfSizes(float& halfX, float& halfY, float& top) const {
    const qelActor* owner = GetOwner();
    const auto* mesh = owner ? static_cast<const qelRenderMeshComponent*>(owner->m_pRenderMeshComponent) : nullptr;
    if (!mesh) return;
    const qelBBox& bounds = mesh->RenderSet().bounds;
    if (bounds.min.x > bounds.max.x || bounds.min.y > bounds.max.y || bounds.min.z > bounds.max.z) return;
    const qelVec3 half = bounds.Extents();
    // Only sizes are taken, not the centre of the bounds: a mesh drawn off its origin still gets a
    // box centred on the collision offset in x and y.
    halfX = half.x;
    halfY = half.y;
    top = half.z;
}

qelMatrix qelPlatformComponent::GetTransform() const {
    const qelActor* owner = GetOwner();
    if (!owner) return qelMatrix();
    // Because of the half turn, a collision offset of (10, 0, 0) at yaw 0 lies 10 units toward
    // negative x. The owner's pitch plays no part, so the top stays level.
    qelMatrix transform(qelAngle::Wrap(owner->yaw + qelMath::PI), 2);
    transform.SetTranslation(owner->vOrigin);
    return transform;
}

qelBBox qelPlatformComponent::GetBounds() const { return GetLocalBox() * GetTransform(); }

qelFrustum qelPlatformComponent::GetCollisionBox() const {
    qelFrustum volume(GetLocalBox());
    volume.Transform(GetTransform());
    return volume;
}

float qelPlatformComponent::GetSurfaceHeight(const qelVec3& point) const {
    if (collisionType == PCT_FLOOR_REGION) {
        const qelWorldComponent* world = WorldComponentOf(GetOwner());
        if (!world || !world->m_pRegion) return FloorUnderOwner();
        // Asked at the point rather than under the owner, since the floor's height may differ
        // between the two.
        return world->m_pRegion->GetFloorHeight(point);
    }
    const qelFrustum volume = GetCollisionBox();
    const qelVec3 n = volume.GetPlane(0).normal;
    const qelVec3& c = volume.FaceCorner(0, 0);
    // A shape without size has no top plane: its top is flat.
    if (n.z == 0.0f) return c.z;
    // Solves the top face's plane for z at the point's x and y. With normal (0.6, 0, 0.8), corner
    // (0, 0, 10) and x = 4, this gives (-2.4 + 8) / 0.8 = 7; a level top gives c.z. The point is
    // not tested against the sides, so one beside the platform gets a height too.
    return (n.x * (c.x - point.x) + n.y * (c.y - point.y) + n.z * c.z) / n.z;
}

// Level data may put a moving floor where there is no floor: the platform
// then has no shape rather than stopping the game.
void qelPlatformComponent::WarnShapeless() const {
    // GetLocalBox is const and runs for each shape query, so without this mutable flag the warning
    // would repeat at every one.
    if (m_bWarnedShapeless) return;
    m_bWarnedShapeless = true;
    const qelActor* owner = GetOwner();
    g_pSystem->Warning("qelPlatformComponent: actor (TID: %i) moves a floor region but stands in none; it has no shape\n",
                       owner ? owner->TID : -1);
}
