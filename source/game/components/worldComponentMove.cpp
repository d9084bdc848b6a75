// The world component's moves through the collision world.

#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_collider.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/gridSection.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "math/matrix.h"

// The cache is keyed on the tick alone, so an unforced call returns whatever box was filled this
// tick, even for another displacement, wall radius choice or origin. Pass force when these matter.
// The forced box then replaces the kept one for later callers.
const qelBBox& qelWorldComponent::GetMoveBounds(const qelVec3& displacement, bool withWallRadius, bool force) {
    qelAssert(m_pOwner);
    const qelActor* owner = GetOwner();
    if (!owner) return m_moveBounds;
    if (!force && owner->gameTicks != 0 && owner->gameTicks == m_boundsTick) return m_moveBounds;
    // With the default radii the reach is 266.24, or 276.48 with the wall radius.
    const float reach = radius + (withWallRadius ? wallRadius : 0.0f) + MOVE_REACH;
    const qelVec3& from = owner->vOrigin;
    const qelVec3 to = from + displacement;
    m_moveBounds.min.x = qelMath::Min(from.x, to.x) - reach;
    m_moveBounds.max.x = qelMath::Max(from.x, to.x) + reach;
    m_moveBounds.min.y = qelMath::Min(from.y, to.y) - reach;
    m_moveBounds.max.y = qelMath::Max(from.y, to.y) + reach;
    // The origin is the cylinder's bottom: a still owner at z 0 with height 10.24 gets a box from
    // -10.24 to 20.48.
    m_moveBounds.min.z = qelMath::Min(from.z, to.z) - height;
    m_moveBounds.max.z = qelMath::Max(from.z + height, to.z + height) + height;
    m_boundsTick = owner->gameTicks;
    return m_moveBounds;
}

// Shares the cache of GetMoveBounds, so a velocity changed later in the tick does not show here.
const qelBBox& qelWorldComponent::GetOwnMoveBounds() {
    qelAssert(m_pOwner);
    const qelActor* owner = GetOwner();
    qelVec3 velocity;
    if (const auto* body = owner ? static_cast<const qelMovementComponent*>(owner->m_pMovementComponent) : nullptr) {
        velocity = body->velocity;
    }
    return GetMoveBounds(velocity, false, false);
}

// ---------------------------------------------------------------------------
// Moves

namespace {

// Shallow water splashes under a moving owner this often (game ticks).
constexpr int32 SHALLOW_STEP_TICKS = 24;
// The sound LandingSound gives for soft ground, which PlayLandingSound also picks in shallow
// water.
constexpr int32 SHALLOW_STEP_SOUND = 929;
// The owner lands on an object whose top lies at most this far above it.
constexpr float OBJECT_LANDING_REACH = 0.05f;
// A platform surface this far under the floor still carries the owner.
constexpr float PLATFORM_FLOOR_SLACK = -0.01f;
// Near positions this close (squared) to the origin are the origin.
constexpr float NEAR_POSITION_REACH_SQ = 0.001f;
// TraceAtAngle's distance unit.
constexpr float TRACE_ANGLE_UNIT = 10.24f;
// ProbeReach's margin over the bounds it works out.
constexpr float PROBE_REACH_SLACK = 16.0f;

// One NaN or infinite axis is enough to fail.
bool IsFinite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

float qelWorldComponent::ObjectTop(const qelStaticMeshPlacement* object) {
    const mapStaticMesh_t& map = object->map;
    return map.origin.z + map.collisionHeightOffset + map.collisionHeight;
}

// The floor is built in layers: first the region's, then an object's top, then a platform's
// surface. The two landing steps compare against floorHeight as the step before left it, so their
// order matters.
bool qelWorldComponent::MoveAndCollide(qelClipInfo& clip, const qelVec3& displacement, uint32 flags) {
    const bool moved = qelCModelCollider::Move(m_cmodel, clip, this, m_pRegion, displacement, flags);
    qelActor* owner = GetOwner();
    // Without CF_WALKWALLS the bit stays as it was. While it is set, UpdateGroundContact leaves
    // the owner alone.
    if (flags & CF_WALKWALLS) {
        if (m_pRegion && m_pRegion->IsSteep()) {
            m_flags |= WCF_WALKING_WALLS;
        } else {
            m_flags &= static_cast<uint16>(~WCF_WALKING_WALLS);
        }
    }
    // Runs before the platform state is rebuilt below, so WCF_ON_PLATFORM still tells of the
    // previous move. Moves shorter than one unit make no splash.
    if ((m_flags & WCF_IN_SHALLOW_WATER) && displacement.UnitSq() >= 1.0f && !(m_flags & WCF_ON_PLATFORM) &&
        OnGround() && owner->gameTicks % SHALLOW_STEP_TICKS == 0) {
        owner->PlaySound(SHALLOW_STEP_SOUND);
    }
    FireCollide(clip);
    // Without a region the last floor and ceiling heights stay.
    if (m_pRegion) {
        floorHeight = m_pRegion->GetFloorHeight(owner->vOrigin);
        ceilingHeight = m_pRegion->GetCeilingHeight(owner->vOrigin);
    }
    // A zero displacement keeps the object landed on earlier. TouchFloor reads this pointer: while
    // it is set, a death pit's floor does not count as a pit.
    if (displacement.UnitSq() != 0.0f) m_pStandingObject = nullptr;
    if ((flags & CF_CANLANDONOBJECTS) && clip.pStaticObject) LandOnObject(clip);
    // Platform contact is dropped on each move and set again only if this one touched a platform,
    // so an owner that steps off also leaves the rider list.
    m_flags &= static_cast<uint16>(~WCF_ON_PLATFORM);
    m_platformActor.Release();
    m_platformRiderLink.Unlink();
    if (clip.pPlatform) LandOnPlatform(clip, displacement);
    return moved;
}

// Each side hears of the contact only if its own flag asks for it, the one that was hit first.
// Handlers run before the floor and platform are updated.
void qelWorldComponent::FireCollide(const qelClipInfo& clip) {
    qelWorldComponent* pContactCollider = clip.pContactCollider;
    if (!pContactCollider) return;
    qelActor* other = pContactCollider->GetOwner();
    qelAssert(other);
    if (!other) return;
    if (pContactCollider->m_flags & WCF_INVOKE_COLLIDE_CALLBACK) other->m_events.InvokePointer("OnCollide", GetOwner());
    if (m_flags & WCF_INVOKE_COLLIDE_CALLBACK) GetOwner()->m_events.InvokePointer("OnCollide", other);
}

void qelWorldComponent::LandOnObject(const qelClipInfo& clip) {
    const qelVec3& n = clip.vContactNormal;
    // Only a mostly vertical contact is a landing: (0.6, 0, 0.8) passes, (0.8, 0, 0.6) does not,
    // nor does a tie.
    if (!(qelMath::Fabs(n.z) > qelMath::Fabs(n.x) && qelMath::Fabs(n.z) > qelMath::Fabs(n.y))) return;
    const float top = ObjectTop(clip.pStaticObject);
    // With a top at 50 the owner must be at 49.95 or higher, which rules out touching the object
    // from below.
    if (GetOwner()->vOrigin.z >= top - OBJECT_LANDING_REACH && top > floorHeight) {
        floorHeight = top;
        m_pStandingObject = clip.pStaticObject;
    }
}

void qelWorldComponent::LandOnPlatform(const qelClipInfo& clip, const qelVec3& displacement) {
    auto* platform = static_cast<qelPlatformComponent*>(clip.pPlatform);
    qelActor* owner = GetOwner();
    const float surface = platform->GetSurfaceHeight(owner->vOrigin);
    // A surface at 100 carries the owner over a floor at 100.005 but not over one at 100.02. On
    // return the platform state stays cleared by MoveAndCollide.
    if (!(surface - floorHeight > PLATFORM_FLOOR_SLACK)) return;
    m_flags |= WCF_ON_PLATFORM;
    const float oldFloor = floorHeight;
    floorHeight = surface;
    m_platformActor = platform->GetOwner();
    // Only a downward move is lifted onto the surface.
    if (surface > owner->vOrigin.z && surface > oldFloor && displacement.z < 0.0f) owner->vOrigin.z = surface;
    // An owner still above the surface gets its floor and flag, but does not ride yet.
    if (!OnGround()) return;
    platform->flags |= PF_RIDDEN;
    m_platformRiderLink.LinkAtTail(platform->m_riders, nullptr);
}

// None of MoveAndCollide's follow-up runs: no events, floor or platform changes.
bool qelWorldComponent::TestMove(qelClipInfo& clip, const qelVec3& displacement, uint32 flags) {
    return qelCModelCollider::Move(m_cmodel, clip, this, m_pRegion, displacement, flags | CF_TESTONLY);
}

// The flags reach the collider as given, without CF_TESTONLY added. On failure the position is the
// origin and the region null.
qelRegion* qelWorldComponent::GetNearPositionAndRegion(const qelVec3& point, qelVec3& position, uint32 flags) {
    const qelVec3& origin = GetOwner()->vOrigin;
    const qelVec3 v = point - origin;
    position = origin;
    if (v.UnitSq() <= NEAR_POSITION_REACH_SQ) return m_pRegion;
    qelClipInfo clip;
    if (!qelCModelCollider::Move(m_cmodel, clip, this, m_pRegion, v, flags)) return nullptr;
    position = clip.vInterceptVector;
    return clip.pContactRegion;
}

// Region indices must fit in 16 bits; -1 stands for no region.
int16 qelWorldComponent::GetNearPositionAndRegionIndex(const qelVec3& point, qelVec3& position, uint32 flags) {
    const qelRegion* region = GetNearPositionAndRegion(point, position, flags);
    return region ? static_cast<int16>(g_pWorld->RegionIndex(region)) : static_cast<int16>(-1);
}

// A failed test leaves the owner in place and in its region. LinkArea follows the new origin
// because it files by the owner's bounds.
void qelWorldComponent::SetNearestPosition(const qelVec3& point) {
    qelVec3 position;
    qelRegion* region = GetNearPositionAndRegion(point, position, CF_NEARREGIONTEST);
    GetOwner()->vOrigin = position;
    LinkArea();
    if (region) SetRegion(region, true);
}

// The record is copied out even when the answer is false. A contact at fraction 1 counts as
// reaching the point.
bool qelWorldComponent::TracePoint(const qelVec3& point, uint32 flags, qelClipInfo* out) {
    qelActor* owner = GetOwner();
    qelClipInfo clip;
    flags |= CF_TESTONLY;
    // Players' pawns never trace into the areas closed to players.
    if (owner->IsKindOf("qelPuppet")) flags &= ~static_cast<uint32>(CF_ALLOWPLAYERRESTRICTED);
    qelCModelCollider::Move(m_cmodel, clip, this, m_pRegion, point - owner->vOrigin, flags);
    if (out) *out = clip;
    return clip.clipResult != CR_NONE && clip.fraction != 1.0f;
}

// The angle is in radians, 0 pointing along +y. Distance 10 with radius 10.24 traces 112.64 units,
// level with the origin.
bool qelWorldComponent::TraceAtAngle(float angle, float distance, uint32 flags) {
    const qelVec3& origin = GetOwner()->vOrigin;
    const float reach = distance * TRACE_ANGLE_UNIT + radius;
    return TracePoint(qelVec3(origin.x + std::sin(angle) * reach, origin.y + std::cos(angle) * reach, origin.z), flags);
}

qelBBox qelWorldComponent::ProbeReach(const qelVec3& point, float distance) const {
    const qelVec3& origin = GetOwner()->vOrigin;
    // The longer probe sizes a box centred on the origin, so it holds for every angle. A length of
    // 112.64 with default sizes gives 405.12 across and 159.36 up and down.
    const float length = qelMath::Max(point.Distance(origin), distance * TRACE_ANGLE_UNIT + radius);
    // A move's bounds reach this far about its segment; ground tracking may
    // bend a probe up or down along the floor by at most its length.
    const float across = length + radius + wallRadius + MOVE_REACH + PROBE_REACH_SLACK;
    const float up = length + 3.0f * height + PROBE_REACH_SLACK;
    return qelBBox(origin - qelVec3(across, across, up), origin + qelVec3(across, across, up));
}

void qelWorldComponent::HitScan(qelClipInfo& clip, const qelVec3& start, const qelVec3& end, uint32 flags,
                                float radiusOfTrace) {
    // Cleared before the check, so a rejected segment leaves an empty record rather than an old
    // hit.
    clip.Clear();
    // Scripts and network input reach hit scans: such a segment hits nothing.
    if (!IsFinite(start) || !IsFinite(end)) return;
    // A scan made while m_cmodel is in a query uses its own trace, so the running query's state is
    // not overwritten.
    if (m_cmodel.m_bInQuery) {
        qelCModelTrace scratch;
        scratch.Trace(clip, m_pRegion, start, end, flags, GetOwner(), radiusOfTrace);
        return;
    }
    m_cmodel.Trace(clip, m_pRegion, start, end, flags, GetOwner(), radiusOfTrace);
}

// The engine's product a * b is the Hamilton product b a: the owner's
// rotation followed by the tilt is tilt * rotation here.
qelQuat qelWorldComponent::GetRotation() const { return m_tilt * GetOwner()->GetRotation(); }

// Scales first, along the owner's own axes, then rotates, then adds the origin.
qelVec3 qelWorldComponent::LocalToWorld(const qelVec3& point) const {
    const qelActor* owner = GetOwner();
    const qelVec3& s = owner->vScale;
    const qelMatrix m(GetRotation());
    return m.TransformPoint(qelVec3(point.x * s.x, point.y * s.y, point.z * s.z)) + owner->vOrigin;
}

qelVec3 qelWorldComponent::GetTiltedForward() const {
    return qelMatrix(m_tilt).TransformVector(GetOwner()->GetForwardVector());
}

qelPlatformComponent* qelWorldComponent::FindPlatformComponent(const qelActor* actor) {
    if (!actor) return nullptr;
    return static_cast<qelPlatformComponent*>(actor->FindComponent(&qelPlatformComponent::s_runtimeClass));
}
