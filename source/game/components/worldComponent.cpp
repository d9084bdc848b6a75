/*
 * Keeps an actor's place in the world: its region, its entry in the area tree, the floor and
 * ceiling around it, its water state and its tilt to the ground. Region changes in play go through
 * SetRegion, which fires the exit and enter events, while LinkArea files the owner by its current
 * bounds. Tick refreshes the heights first, because the ground test behind the region flags, the
 * region damage and the tilt all read the floor height. Release takes the owner out of the lists
 * again.
 */
#include "game/components/worldComponent.h"

#include <cmath>
#include <cstdio>

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/components/eventLinkComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/gameLoop.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "renderer/debugDraw.h"

QEL_DEFINE_CLASS(qelWorldComponent, qelComponent);

// While this is null, SaveProperties searches an empty triangle list.
qelWorldComponent::editorRegions_t qelWorldComponent::s_editorRegions = nullptr;

namespace {

// Owner types that other actors pass through once the level has begun: the
// player start and the markers of the game modes.
constexpr int32 NONSOLID_TYPES[] = {100, 1120, 20001, 20002, 20003};

constexpr float DAMAGE_RADIUS = 2.5f;
constexpr uint32 DAMAGE_SWAMP = 0x100;
// The smallest step of the tilt per tick, in radians (0.01 degrees).
constexpr float TILT_MIN_STEP = 0.00017453292f;
constexpr float DEBUG_AXIS_LENGTH = 32.0f;

// Without a game loop this is false, so the component behaves as it does in play.
bool InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

// A packed debug colour: red in the low byte, alpha in the high one.
qelColor4b Unpack(uint32 packed) {
    // The value 0xff8080ff unpacks to 255, 128, 128, 255.
    return {static_cast<uint8>(packed), static_cast<uint8>(packed >> 8), static_cast<uint8>(packed >> 16),
            static_cast<uint8>(packed >> 24)};
}

}  // namespace

// Objects come zero-filled: the members' own initialisers set the rest.
qelWorldComponent::qelWorldComponent() = default;

qelWorldComponent::~qelWorldComponent() { m_platformActor.Release(); }

// ---------------------------------------------------------------------------
// Life cycle

void qelWorldComponent::OnAttach() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    // The links carry the owner so that lists of members lead back to the actor; they need it
    // before the first linking.
    m_regionLink.m_pOwner = owner;
    m_platformRiderLink.m_pOwner = owner;
    m_areaLink.m_pOwner = owner;
    m_areaLink.m_pNode = nullptr;
    qelComponent::OnAttach();
}

void qelWorldComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &radius, "radius", DEFAULT_SIZE, PF_PARSE_ONCE);
    AddProperty(list, &wallRadius, "wallRadius", DEFAULT_SIZE, PF_PARSE_ONCE);
    AddProperty(list, &touchRadius, "touchRadius", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &height, "height", DEFAULT_SIZE, PF_PARSE_ONCE);
    AddProperty(list, &deadHeight, "deadHeight", DEFAULT_DEAD_HEIGHT, PF_PARSE_ONCE);
    AddProperty(list, &heightOffset, "heightOffset", 0.0f, PF_PARSE_ONCE);
    // Both switches live in m_flags, and each property passes its own bit there, so one doesn't
    // disturb the other.
    AddProperty(list, &m_flags, "bNonSolid", static_cast<uint16>(WCF_NONSOLID), PF_PARSE_ONCE | PF_BITMASK);
    AddProperty(list, &m_flags, "bTrackGround", static_cast<uint16>(WCF_TRACK_GROUND), PF_PARSE_ONCE | PF_BITMASK);
}

void qelWorldComponent::Spawn() {
    if (m_pDefinition) {
        ApplyProperties(m_pDefinition);
        // Keeps the height as defined, apart from the working height; LoadProperties takes it
        // again after applying its own values.
        baseHeight = height;
    }
    if (InEditor()) return;
    currentHeightOffset = heightOffset;
    // Until a region supplies real heights, the floor is endlessly far below, so a ground test
    // measures a huge gap.
    floorHeight = -qelMath::INFINITE_BOUND;
    ceilingHeight = qelMath::INFINITE_BOUND;
}

void qelWorldComponent::Release() {
    m_regionLink.Unlink();
    m_areaLink.Unlink();
    // The flag goes together with the platform reference. Left set, it would let OnGround skip its
    // pit and slope tests with no platform there.
    m_flags &= static_cast<uint16>(~WCF_ON_PLATFORM);
    m_platformActor.Release();
    m_platformRiderLink.Unlink();
}

void qelWorldComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    ApplyProperties(dict);
    int32 index = 0;
    qelPropertyParse::ReadInt(*dict, "regionID", index);
    // Negative indices are skipped here, and SetRegionIndex ignores those past the last region,
    // leaving the current region in place.
    if (index >= 0) SetRegionIndex(index, true);
    baseHeight = height;
}

void qelWorldComponent::SetupCallbacks() {
    if (InEditor()) return;
    LinkArea();
    GetOwner()->m_events.Add(qelMakeDelegate("OnPostBeginLevel", this, &qelWorldComponent::OnPostBeginLevel));
}

void qelWorldComponent::OnPostBeginLevel() {
    // Fired whether or not a region is set, so a handler must cope with an owner that has none.
    m_delegates.InvokePointer("OnEnterRegion", this);
    // Files the owner again, since its position or shape may have changed since SetupCallbacks.
    LinkArea();
    qelActor* owner = GetOwner();
    for (int32 type : NONSOLID_TYPES) {
        if (owner->Type == type) m_flags |= WCF_NONSOLID;
    }
    m_tilt = (m_pRegion && (m_flags & WCF_TRACK_GROUND)) ? GroundTilt() : qelQuat();
}

void qelWorldComponent::PrintInfo(FILE* file) {
    qelComponent::PrintInfo(file);
    std::fprintf(file, "region = %i\n", RegionIndex());
    std::fprintf(file, "radius = %f\n", radius);
    std::fprintf(file, "wall radius = %f\n", wallRadius);
    std::fprintf(file, "height = %f\n", height);
    std::fprintf(file, "baseHeight = %f\n", baseHeight);
    std::fprintf(file, "height offset = %f\n", heightOffset);
    std::fprintf(file, "dead height = %f\n", deadHeight);
}

void qelWorldComponent::DrawDebug(void* drawContext) {
    const qelActor* owner = GetOwner();
    // Only owners selected in the editor are drawn.
    if (!owner || !(owner->Flags & AF_EDITORSELECTED)) return;
    const qelVec3& at = owner->vOrigin;
    const float base = at.z + heightOffset;
    Draw_DebugCylinder(at.x, at.y, base, radius, height, Unpack(0xff8080ffu));
    if (touchRadius > 0.0f) Draw_DebugCylinder(at.x, at.y, base, touchRadius, height, Unpack(0xffff8080u));
    if (wallRadius > 0.0f) Draw_DebugCylinder(at.x, at.y, base, wallRadius, height, Unpack(0xff80ff80u));
    Draw_DebugAxes(at.x, at.y, at.z, DEBUG_AXIS_LENGTH);
    qelArray<qelEventLinkComponent::arrow_t> arrows(16);
    qelEventLinkComponent::CollectArrowsToLinks(*owner, arrows);
    for (const auto& arrow : arrows) {
        Draw_DebugArrow(arrow.start, arrow.end, qelEventLinkComponent::ARROW_SIZE, arrow.color);
    }
}

void qelWorldComponent::SaveProperties(qelDict& dict) {
    // The region is worked out afresh from the origin and the editor's triangles, not taken from
    // m_pRegion, so it follows an owner that was moved while editing.
    if (!InEditor()) return;
    qelArray<mapTriangle_t> triangles;
    if (s_editorRegions) s_editorRegions(triangles);
    dict.Set("regionID", qelStr::Format("%i", MapBuild_RegionOfPoint(triangles, GetOwner()->vOrigin)));
}

// ---------------------------------------------------------------------------
// Regions

void qelWorldComponent::SetRegion(qelRegion* region, bool fireEvents) {
    qelRegion* old = m_pRegion;
    // Regions are compared by id, not by pointer: going from one piece to another with the same id
    // fires no events. Having no region on either side counts as a change.
    const bool otherSet = !old || !region || old->m_map.region_id != region->m_map.region_id;
    // The exit event fires while m_pRegion still holds the old region, and the enter event after
    // it holds the new one, so handlers can read the region each event concerns.
    if (fireEvents && old && otherSet) m_delegates.InvokePointer("OnExitRegion", this);
    m_pRegion = region;
    if (!region) return;
    if (fireEvents && otherSet) m_delegates.InvokePointer("OnEnterRegion", this);
    if (region->m_flags & RSF_DEATHPIT) {
        m_flags |= WCF_DEADLY_FLOOR;
    } else {
        m_flags &= static_cast<uint16>(~WCF_DEADLY_FLOOR);
    }
    m_regionLink.LinkAtTail(region->m_members, nullptr);
}

void qelWorldComponent::SetRegionIndex(int32 index, bool fireEvents) {
    if (index < 0 || static_cast<uint32>(index) >= g_pWorld->m_regions.Length()) return;
    SetRegion(&g_pWorld->m_regions[static_cast<uint32>(index)], fireEvents);
}

int32 qelWorldComponent::RegionIndex() const { return g_pWorld->RegionIndex(m_pRegion); }

bool qelWorldComponent::FindRegionAtOrigin(const qelVec3& point, bool fireEvents) {
    // The current region is handed to the search. When nothing is found, the region and the area
    // entry both stay as they were.
    qelRegion* found = g_pWorld->FindRegionAtPoint(m_pRegion, point);
    if (!found) return false;
    SetRegion(found, fireEvents);
    // This files the owner by its own origin, not by the point, so a caller that means to move the
    // owner must set the origin first or use SetPosition.
    LinkArea();
    return true;
}

void qelWorldComponent::SetPosition(const qelVec3& point, bool fireEvents) {
    // The origin must change before LinkArea, which reads it. A point outside the regions still
    // moves the owner, but its old region is kept.
    GetOwner()->vOrigin = point;
    LinkArea();
    if (qelRegion* found = g_pWorld->FindRegionAtPoint(m_pRegion, point)) SetRegion(found, fireEvents);
}

// A platform is filed by its shape, a static mesh by its world box; every
// other owner (and a shape or mesh without size) by the cube around its
// cylinder.
qelBBox qelWorldComponent::AreaBounds() const {
    const qelActor* owner = GetOwner();
    qelBBox shape;
    // A platform wins over a static mesh when the owner has both.
    if (const auto* platform = static_cast<const qelPlatformComponent*>(owner->m_pPlatformComponent)) {
        shape = platform->GetBounds();
    } else if (const auto* mesh = static_cast<const qelStaticMeshComponent*>(owner->m_pStaticMeshComponent)) {
        shape = mesh->Bounds();
    }
    if (shape.IsInclosed()) return shape;
    const qelVec3& at = owner->vOrigin;
    // The larger radius sets the cube: radius 20 with touch radius 50 reaches 50 in each
    // direction. The height plays no part.
    const float r = radius > touchRadius ? radius : touchRadius;
    return qelBBox(qelVec3(at.x - r, at.y - r, at.z - r), qelVec3(at.x + r, at.y + r, at.z + r));
}

void qelWorldComponent::LinkArea() {
    const qelActor* owner = GetOwner();
    // A stale owner isn't filed again, so an actor leaving play doesn't return to the area tree.
    if (!owner || owner->IsStale()) return;
    m_areaLink.Link(g_pWorld->m_actorNodes, AreaBounds());
}

// ---------------------------------------------------------------------------
// Queries

bool qelWorldComponent::HasCollision() const { return !(m_flags & WCF_NONSOLID) && radius > 0.0f; }

bool qelWorldComponent::OnGround() const {
    qelAssert(m_pOwner.Get());
    if (!m_pRegion) return false;
    // A platform lifts both the pit and the slope tests, since the region's floor isn't what
    // carries the owner. Walking on walls lifts only the slope test.
    if (!(m_flags & WCF_ON_PLATFORM)) {
        if (m_pRegion->m_pRegionSet->flags1 & RSF_DEATHPIT) return false;
        if (!(m_flags & WCF_WALKING_WALLS) && m_pRegion->IsSteep()) return false;
    }
    // An owner below the floor also counts as grounded, because the difference is negative. The
    // result is only as fresh as floorHeight, which Tick updates first.
    return GetOwner()->vOrigin.z - floorHeight <= GROUND_TOLERANCE;
}

int32 qelWorldComponent::WaterLevel() const {
    if (!m_pRegion || !m_pRegion->m_pRegionSet->IsWater()) return 0;
    // Levels are judged against a slightly lowered surface. With that at 100 and a height of 50,
    // an origin at 40 gives 3 (wholly under), at 60 gives 2 (partly in) and at 100 gives 1 (at the
    // surface or above).
    const float surface = m_pRegion->m_pRegionSet->waterHeight - WATER_SURFACE_DROP;
    const float z = GetOwner()->vOrigin.z;
    if (z + height < surface) return 3;
    if (surface > z) return 2;
    return 1;
}

float qelWorldComponent::WaterDepth() const {
    if (!m_pRegion || !(m_pRegion->m_pRegionSet->flags1 & RSF_WATER)) return 0.0f;
    // The depth of the water where the owner stands, from floor to surface; the owner's own height
    // above the floor doesn't matter.
    return m_pRegion->m_pRegionSet->waterHeight - m_pRegion->GetFloorHeight(GetOwner()->vOrigin);
}

float qelWorldComponent::WaterClearance() const {
    if (!m_pRegion || !(m_pRegion->m_pRegionSet->flags1 & RSF_WATER)) return 0.0f;
    // Measured from a point at 80 percent of the height, and positive when that point is above the
    // water: origin 0, height 50 and water at 30 give 10. Dry regions also give 0.
    return GetOwner()->vOrigin.z + 0.8f * height - m_pRegion->m_pRegionSet->waterHeight;
}

bool qelWorldComponent::IsSubmerged() const {
    if (!m_pRegion) return false;
    const qelRegionSet& set = *m_pRegion->m_pRegionSet;
    // The same height test as water level 3, except that antigravity water never submerges.
    if (!set.IsWater() || (set.flags1 & RSF_ANTIGRAVITY)) return false;
    return GetOwner()->vOrigin.z + height < set.waterHeight - WATER_SURFACE_DROP;
}

// ---------------------------------------------------------------------------
// The tick

void qelWorldComponent::Tick() {
    // Negative sizes are turned positive before the height and water tests below use them.
    radius = std::fabs(radius);
    height = std::fabs(height);
    UpdateFloorAndCeiling();
    UpdateRegionFlags();
    UpdateWaterEvents();
    UpdateGroundContact();
    UpdateTilt();
}

// The top of an object a move landed the owner on is its floor, and lifts
// it; the surface of the platform it stands on raises the floor.
void qelWorldComponent::UpdateFloorAndCeiling() {
    if (!m_pRegion) return;
    qelVec3& at = GetOwner()->vOrigin;
    floorHeight = m_pRegion->GetFloorHeight(at);
    ceilingHeight = m_pRegion->GetCeilingHeight(at);
    if (m_pStandingObject) {
        // The object's top replaces the region's floor. The owner is set on it when this tick's
        // fall would end below: with the top at 100, an origin at 101 and a fall of -3, it lands
        // at 100.
        const auto* body = static_cast<const qelMovementComponent*>(GetOwner()->m_pMovementComponent);
        const float fall = body ? body->velocity.z : 0.0f;
        floorHeight = ObjectTop(static_cast<const qelStaticMeshPlacement*>(m_pStandingObject));
        if (floorHeight > at.z + fall) at.z = floorHeight;
    }
    const auto* platformActor = static_cast<const qelActor*>(m_platformActor.Get());
    if (!platformActor) return;
    const auto* platform = static_cast<const qelPlatformComponent*>(
        platformActor->FindComponent(&qelPlatformComponent::s_runtimeClass));
    if (!platform) return;
    const float surface = platform->GetSurfaceHeight(at);
    // A platform can raise the floor but not lower it, so one below the ground has no effect.
    if (surface > floorHeight) floorHeight = surface;
}

void qelWorldComponent::UpdateRegionFlags() {
    // These flags are rebuilt from nothing each tick. The platform flag and the death-region flag
    // are left out, because they must last from one tick to the next.
    m_flags &= static_cast<uint16>(~(WCF_ON_WATER | WCF_UNDER_WATER | WCF_ABOVE_WATER | WCF_IN_SHALLOW_WATER |
                                     WCF_IN_ANTIGRAVITY | WCF_AT_CLIMBING_SURFACE | WCF_ON_CROUCH_ENTEREXIT |
                                     WCF_ON_CROUCH));
    if (!m_pRegion) return;
    const qelRegionSet& set = *m_pRegion->m_pRegionSet;
    const qelActor* owner = GetOwner();
    if (set.flags1 & RSF_ANTIGRAVITY) m_flags |= WCF_IN_ANTIGRAVITY;
    if (set.flags1 & RSF_WATER) {
        const float z = owner->vOrigin.z;
        // One of four water states is set. With deep water at 100 and a height of 50, an origin at
        // 50 is under, 60 is on and 101 is above. Unlike WaterLevel, this uses the full surface
        // height.
        if (set.flags1 & RSF_SHALLOWWATER) {
            m_flags |= WCF_IN_SHALLOW_WATER;
        } else if (set.waterHeight >= z + height) {
            m_flags |= WCF_UNDER_WATER;
        } else if (z > set.waterHeight) {
            m_flags |= WCF_ABOVE_WATER;
        } else {
            m_flags |= WCF_ON_WATER;
        }
    }
    if (m_pRegion->IsSteepFacing(owner->yaw)) m_flags |= WCF_AT_CLIMBING_SURFACE;
    const bool onGround = OnGround();
    if (onGround && (set.flags1 & RSF_CRAWL)) m_flags |= WCF_ON_CROUCH;
    if (onGround && (set.flags1 & RSF_ENTERCRAWL)) m_flags |= WCF_ON_CROUCH_ENTEREXIT;
    // Outside a damaging region the flag stays set, which lets the first tick inside be told apart
    // from later ones.
    if (!(set.flags1 & RSF_DAMAGE)) {
        m_flags |= WCF_JUST_ENTERED_DEATH_REGION;
        return;
    }
    const bool spared = OwnerHasEnemyAI() && (set.ExtraFlags() & RSF3_NODAMAGEAI);
    // The timer is neither advanced nor reset here, so an owner that jumps resumes its wait on
    // landing.
    if (spared || !onGround || (m_flags & WCF_ON_PLATFORM)) {
        m_flags &= static_cast<uint16>(~WCF_JUST_ENTERED_DEATH_REGION);
        return;
    }
    const float interval = static_cast<float>(set.DamageInterval());
    if (m_flags & WCF_JUST_ENTERED_DEATH_REGION) {
        // The first tick inside: the first hit falls on the next one.
        m_damageTimer = interval;
        m_flags &= static_cast<uint16>(~WCF_JUST_ENTERED_DEATH_REGION);
        return;
    }
    m_damageTimer += DAMAGE_TIMER_STEP;
    if (m_damageTimer < interval) return;
    // Subtracting the interval keeps the remainder, so the hits hold their average pace when the
    // step doesn't divide the interval evenly. At most one hit falls in a tick.
    m_damageTimer -= interval;
    InflictRegionDamage(set);
}

// The enemy AI is a component class of its own; an owner without the class
// registered has none.
bool qelWorldComponent::OwnerHasEnemyAI() const {
    const qelRuntimeClass* record = qelRuntimeClass::Find("qelEnemyAIComponent");
    return record && GetOwner()->FindComponent(record);
}

void qelWorldComponent::InflictRegionDamage(const qelRegionSet& set) {
    qelActor* owner = GetOwner();
    qelDamageInfo info{};
    // The owner stands as its own inflictor and source, since no other actor causes the damage.
    info.inflictor = owner;
    info.source = owner;
    info.target = owner;
    info.hits = static_cast<float>(set.DamageAmount());
    info.radius = DAMAGE_RADIUS;
    info.flags = DF_NORMAL;
    if (set.flags1 & RSF_LAVA) info.flags |= DF_LAVA;
    if (set.SpecialFlags() & (RSF2_QUICKSAND | RSF2_SWAMP)) info.flags |= DAMAGE_SWAMP;
    info.boneID = -1;
    info.extra = -1;
    owner->InflictDamage(info);
}

void qelWorldComponent::UpdateWaterEvents() {
    if (!m_pRegion) return;
    const qelRegionSet& set = *m_pRegion->m_pRegionSet;
    if (!(set.flags1 & RSF_WATER)) return;
    int32 level = WaterLevel();
    // Shallow water, or water thinner than the event depth, counts as level 0 however low the
    // owner is.
    if ((set.flags1 & RSF_SHALLOWWATER) || WaterDepth() < EVENT_WATER_DEPTH) level = 0;
    // Events fire on changes only. Rising from level 3 to 2 fires the enter event again, and
    // levels 0 and 1 share the exit event.
    if (level != m_waterLevel) {
        if (level == 2) {
            m_delegates.Invoke("OnWaterEnter");
        } else if (level == 3) {
            m_delegates.Invoke("OnWaterDive");
        } else {
            m_delegates.Invoke("OnWaterExit");
        }
    }
    m_waterLevel = level;
}

// Needs a region, so callers test m_pRegion first.
qelQuat qelWorldComponent::GroundTilt() const { return m_pRegion->m_floorPlane.normal.ToQuatFromUp(); }

// Each tick closes about a ninth of the angle left, plus a small constant step.
void qelWorldComponent::UpdateTilt() {
    if (!(m_flags & WCF_TRACK_GROUND)) return;
    const qelQuat target = (m_pRegion && OnGround()) ? GroundTilt() : qelQuat();
    const float angle = qelMath::FastACos(target.Dot(m_tiltCurrent));
    // Guards the division by the angle below; an angle of zero means the tilt has already arrived.
    if (angle != 0.0f) {
        // This works out to a ninth plus a part that grows as the angle shrinks. At 0.09 radians t
        // is about 0.113; below roughly 0.00016 it passes 1 and is clamped, so the tilt lands on
        // its target instead of creeping towards it for ever.
        float t = 1.0f - (angle - (angle / 7.2f + TILT_MIN_STEP) * 0.8f) / angle;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        m_tiltCurrent = qelQuat::Slerp(m_tiltCurrent, target, t);
    }
    m_tilt = m_tiltCurrent;
}

// ---------------------------------------------------------------------------
// Saves

void qelWorldComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    // The region goes out as an index and the platform as a link id, because pointers mean nothing
    // in a later session. The order here must match Deserialize.
    archive.Write(RegionIndex());
    archive.Write(m_waterLevel);
    archive.Write(qelGameObject::LinkID(m_platformActor.Get()));
    archive.Write(m_flags);
    archive.Write(baseHeight);
    archive.Write(currentHeightOffset);
    archive.Write(landingDepth);
    archive.Write(floorHeight);
    archive.Write(ceilingHeight);
    archive.Write(m_boundsTick);
    archive.Write(m_moveBounds);
    archive.Write(m_damageTimer);
    archive.Write(m_tilt);
    archive.Write(m_tiltCurrent);
}

// Region and area membership come back when the level begins again.
void qelWorldComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    int32 region = -1;
    int32 platformID = 0;
    // Reading stops at the first block that fails. Members read before it keep their new values,
    // and neither the region nor the platform is applied.
    if (!ReadSavedBlock(archive, region, "region") || !ReadSavedBlock(archive, m_waterLevel, "water level") ||
        !ReadSavedBlock(archive, platformID, "platform") || !ReadSavedBlock(archive, m_flags, "flags") ||
        !ReadSavedBlock(archive, baseHeight, "base height") ||
        !ReadSavedBlock(archive, currentHeightOffset, "height offset") ||
        !ReadSavedBlock(archive, landingDepth, "landing depth") || !ReadSavedBlock(archive, floorHeight, "floor height") ||
        !ReadSavedBlock(archive, ceilingHeight, "ceiling height") || !ReadSavedBlock(archive, m_boundsTick, "bounds tick") ||
        !ReadSavedBlock(archive, m_moveBounds, "move bounds") || !ReadSavedBlock(archive, m_damageTimer, "damage timer") ||
        !ReadSavedBlock(archive, m_tilt, "tilt") || !ReadSavedBlock(archive, m_tiltCurrent, "tilt current")) {
        return;
    }
    if (region >= 0 && static_cast<uint32>(region) < g_pWorld->m_regions.Length()) {
        // Assigned directly instead of through SetRegion, so loading fires no region events and
        // leaves the restored flags alone.
        m_pRegion = &g_pWorld->m_regions[static_cast<uint32>(region)];
    }
    // The platform's actor may not be loaded yet, so the save manager gets the address of the
    // reference and the id to connect them. An id of 0 means there was no platform.
    if (platformID != 0) g_pSaveManager->AddObjectLink(LINK_ACTOR, &m_platformActor, static_cast<uint64>(platformID));
}
