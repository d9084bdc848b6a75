// The region queries of collision and the rules of crossing from one region
// into the next.

#include "game/collision/cmodel_region.h"

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "math/mathlib.h"

namespace {

// A floor normal z at or below this is steep under "Slope Test".
constexpr float STEEP_NORMAL_Z = 0.5f;
// A mover skips a bridge whose floor lies this share of its height above it.
constexpr float BRIDGE_REACH = 0.8f;
// A point this close under a wall's top still runs into it.
constexpr float WALL_TOP_MARGIN = 0.05f;

bool Has(const qelRegion* region, uint32 flag) { return (region->m_flags & flag) != 0; }

// The 2D unit vector through the fast inverse square root; zero stays zero.
qelVec2 Unit2D(float x, float y) {
    const float lengthSq = x * x + y * y;
    if (lengthSq == 0.0f) return qelVec2(0.0f, 0.0f);
    const float scale = qelMath::InvSqrt(lengthSq);
    return qelVec2(x * scale, y * scale);
}

// Callers compare the result only with zero, and the positive scale cannot change a sign, so the
// approximate square root is precise enough. A vector with no x, y part gives 0.
float UnitDot2D(const qelVec3& a, const qelVec3& b) { return Unit2D(a.x, a.y).Dot(Unit2D(b.x, b.y)); }

}  // namespace

// --- Region queries -------------------------------------------------------

float qelRegion::GetCeilingHeight(const qelVec3& point) const {
    const qelVec3& n = m_ceilingPlane.normal;
    const mapPoint_t& p0 = *m_pPoints[0];
    // A vertical ceiling plane has no single height at a point, and dividing by n.z would fail, so
    // the mean of the vertices stands in.
    if (n.z == 0.0f) return (p0.ceilingZ + m_pPoints[1]->ceilingZ + m_pPoints[2]->ceilingZ) / 3.0f;
    // Solves the plane equation through p0 for z. With normal (0.6, 0, 0.8), p0 at x 0 with
    // ceiling 10 and the point at x 4, it gives (-2.4 + 8) / 0.8 = 7.
    return (n.y * (p0.y - point.y) + n.x * (p0.x - point.x) + p0.ceilingZ * n.z) / n.z;
}

bool qelRegion::IsSteep() const {
    // With the slope test flag the normal alone decides, and RSF_WALL is not consulted.
    if (m_flags & RSF_SLOPETEST) return m_floorPlane.normal.z <= STEEP_NORMAL_Z;
    return (m_flags & RSF_WALL) != 0;
}

bool qelRegion::BelowAnyVertex(float height) const {
    for (const mapPoint_t* point : m_pPoints) {
        if (height < point->floorZ) return true;
    }
    return false;
}

bool qelRegion::FitsUnderCeiling(const qelRegion& other) const {
    for (const mapPoint_t* own : m_pPoints) {
        // One higher ceiling vertex anywhere is enough for each floor vertex. Floors 0, 5, 9 fit
        // under ceilings 4, 6, 10, but not under 4, 6, 9, because the comparison is strict.
        bool under = false;
        for (const mapPoint_t* theirs : other.m_pPoints) under = under || own->floorZ < theirs->ceilingZ;
        if (!under) return false;
    }
    return true;
}

float qelRegion::MaxFloorHeight() const {
    return qelMath::Max(m_pPoints[0]->floorZ, qelMath::Max(m_pPoints[1]->floorZ, m_pPoints[2]->floorZ));
}

float qelRegion::MinFloorHeight() const {
    return qelMath::Min(m_pPoints[0]->floorZ, qelMath::Min(m_pPoints[1]->floorZ, m_pPoints[2]->floorZ));
}

bool qelRegion::IsSteepFacing(float angle) const {
    const qelVec3& n = m_floorPlane.normal;
    if (n.z > STEEP_NORMAL_Z || !(m_flags & RSF_CLIMB)) return false;
    // Yaw 0 looks along +y, hence cosine with y and sine with x. The result is true when the view
    // runs against the normal's horizontal part, or square to it: normal (0, -1, 0) with angle 0
    // gives 1.
    return -(qelMath::Cos(angle) * n.y + qelMath::Sin(angle) * n.x) >= 0.0f;
}

// --- Collision region operations -----------------------------------------

namespace {

qelActor* MoverActor(const qelCModelTrace& state) {
    if (state.m_pMoverActor) return state.m_pMoverActor;
    return state.m_pCollider ? state.m_pCollider->GetOwner() : nullptr;
}

// A region found by position, or null when there is none or the region
// crossed from does not fit under its ceiling.
qelRegion* RegionBeyond(qelRegion* region, const qelVec3& point) {
    qelRegion* found = g_pWorld->FindRegionAtPoint(region, point);
    if (!found) return nullptr;
    if (Has(found, RSF_CEILING) && !region->FitsUnderCeiling(*found)) return nullptr;
    return found;
}

// The flag rules of the two region sets; true when one refuses the crossing.
bool AreaRuleRefuses(uint32 flags, const qelRegionSet& to, const qelRegionSet& from) {
    // True when the first word has the bit and the second lacks it. Swapping the arguments turns
    // the entry test into an exit test, and moving between two sets that both carry the bit is not
    // refused.
    const auto enters = [&](uint32 toWord, uint32 fromWord, uint32 bit) {
        return (toWord & bit) && !(fromWord & bit);
    };
    // Restricted and player-blocked areas refuse entry unless a flag allows it, while swamp and
    // lava let movers in unless a flag forbids it.
    if (!(flags & CF_ALLOWRESTRICTEDAREAS) && enters(to.flags1, from.flags1, RSF_RESTRICTED)) return true;
    if ((flags & CF_NOEXITRESTRICTEDAREAS) && enters(from.flags1, to.flags1, RSF_RESTRICTED)) return true;
    if (!(flags & CF_ALLOWPLAYERRESTRICTED) && enters(to.flags3, from.flags3, RSF3_BLOCKPLAYERS)) return true;
    if ((flags & CF_NOEXITPLAYERRESTRICTED) && enters(from.flags3, to.flags3, RSF3_BLOCKPLAYERS)) return true;
    if ((flags & CF_NOENTERSWAMP) && enters(to.flags2, from.flags2, RSF2_SWAMP)) return true;
    if ((flags & CF_NOEXITSWAMP) && enters(from.flags2, to.flags2, RSF2_SWAMP)) return true;
    if ((flags & CF_NOENTERLAVA) && enters(to.flags1, from.flags1, RSF_LAVA)) return true;
    if ((flags & CF_NOEXITLAVA) && enters(from.flags1, to.flags1, RSF_LAVA)) return true;
    return false;
}

bool BlockRefuses(uint32 flags, const qelRegion* next) {
    return !(flags & CF_IGNOREBLOCKERS) && Has(next, RSF_BLOCK) && !Has(next, RSF_DOOROPENED);
}

bool CeilingRefuses(const qelCModelTrace& state, const qelRegion* region, const qelRegion* next) {
    if (!Has(next, RSF_CEILING) || !(state.m_flags & CF_COLLIDECEILING)) return false;
    const qelVec3& end = state.m_end;
    const float ceiling = next->GetCeilingHeight(end);
    if (!state.m_pCollider) return ceiling < end.z;
    // The mover's top must stay under the ceiling, unless the floor it leaves is already above
    // that ceiling. With ceiling 10, height 5 and end z 6, the gap is -1, so a floor of 6 refuses;
    // a floor of 12 goes on to the bridge test.
    if (ceiling - end.z - state.m_height < 0.0f && region->GetFloorHeight(end) <= ceiling) return true;
    if (!(region->m_pRegionSet->flags1 & RSF_BRIDGE)) return false;
    // The region crossed from is a bridge: it passes over the next region
    // when its first two points stand above every point of the next one.
    for (const mapPoint_t* point : next->m_pPoints) {
        for (int32 own = 0; own < 2; own++) {
            const float floor = region->m_pPoints[own]->floorZ;
            // A single point that is not cleared ends the test without a refusal; the crossing is
            // refused only when all comparisons hold.
            if (!(floor >= point->ceilingZ && floor > point->floorZ)) return false;
        }
    }
    return true;
}

bool WaterOrCrawlRefuses(uint32 flags, const qelRegion* region, const qelRegion* next) {
    // Shallow water counts as dry ground on the far side: stepping into it from water is an exit,
    // and stepping into it from land is no entry.
    const bool shallow = (next->m_pRegionSet->flags1 & RSF_SHALLOWWATER) != 0;
    if ((flags & CF_NOEXITWATER) && Has(region, RSF_WATER) && (!Has(next, RSF_WATER) || shallow)) return true;
    if ((flags & CF_NOENTERWATER) && !Has(region, RSF_WATER) && Has(next, RSF_WATER) && !shallow) return true;
    return (Has(next, RSF_CRAWL) || Has(next, RSF_ENTERCRAWL)) && !(flags & CF_ALLOWCRAWL);
}

// Whether the mover faces the climbable wall within CMODEL_CLIMB_FACING.
bool FacesWall(const qelCModelTrace& state, const qelRegion* wall) {
    const qelActor* actor = MoverActor(state);
    if (!actor) return false;
    const qelVec3& n = wall->m_floorPlane.normal;
    // The normal points out of the wall, so half a turn is added to get the yaw that looks into
    // it. Normal (0, -1) gives pi + pi, which wraps to yaw 0. A normal without a horizontal part
    // has no yaw and uses pi.
    const float inward = (n.x == 0.0f && n.y == 0.0f) ? qelMath::PI : qelMath::ATan2(n.x, n.y) + qelMath::PI;
    return qelMath::Fabs(qelAngle::Wrap(qelAngle::Wrap(inward) - actor->yaw)) <= CMODEL_CLIMB_FACING;
}

// The steep rules once the area, ceiling, water and crawl rules let the
// crossing through.
qelRegion* SteepRules(qelCModelTrace& state, qelRegion* region, qelRegion* next, const qelVec3& point) {
    const uint32 flags = state.m_flags;
    qelWorldComponent* mover = state.m_pCollider;
    if ((flags & CF_CLIPEDGES) && region->IsSteep()) {
        // Leaving a steep region for one that is not steep passes at once, before the later rules
        // can refuse it.
        if (!next->IsSteep()) return next;
        if (mover && Has(region, RSF_CLIMB) && !Has(next, RSF_CLIMB) &&
            state.m_end.z < region->GetFloorHeight(state.m_end) + CMODEL_CLIMB_STEP &&
            (mover->m_flags & WCF_AT_CLIMBING_SURFACE)) {
            return nullptr;
        }
    }
    // The mover's own region, where it has one, replaces the region being crossed, so the rules
    // below judge the ground it started from.
    qelRegion* current = mover && mover->m_pRegion ? mover->m_pRegion : region;
    const bool climb = (flags & CF_ALLOWCLIMB) != 0;
    if (climb && current->IsSteep()) {
        if (!next->IsSteep()) return next;
        // The same foot-of-the-wall test as above, but taken at the start of the segment and
        // without asking for WCF_AT_CLIMBING_SURFACE.
        if (mover && Has(current, RSF_CLIMB) && !Has(next, RSF_CLIMB) &&
            state.m_start.z < current->GetFloorHeight(state.m_start) + CMODEL_CLIMB_STEP) {
            return nullptr;
        }
    }
    // From here on the move goes from ground that is not steep onto a steep region.
    if (!next->IsSteep() || current->IsSteep()) return next;

    const qelPlane& wall = next->m_floorPlane;
    // The wall must also rise above the mover: with end z 10, its highest floor vertex has to lie
    // above 11.024.
    const bool facing = mover && climb && Has(next, RSF_CLIMB) &&
                        next->BelowAnyVertex(state.m_end.z + CMODEL_CLIMB_STEP) && FacesWall(state, next);
    const bool walk = facing || (flags & CF_WALKWALLS);
    if (walk && (flags & CF_DROPOFF)) {
        // The crossing stays unchanged when the move heads away from the wall, climbing does not
        // apply, or the end is still in front of the wall's plane.
        if (wall.normal.Dot(state.m_velocity) > 0.0f || !climb || !Has(next, RSF_CLIMB) ||
            wall.Distance(state.m_end) > 0.0f) {
            return next;
        }
        // Moving into a climbable wall stops at it.
        if (state.m_pClipInfo) {
            state.m_pClipInfo->pClimbRegion = next;
            state.m_pClipInfo->vInterceptVector = point;
        }
        // The crossing still succeeds, but the segment now ends here, so a caller must read m_end
        // and m_velocity again afterwards.
        state.m_end = point;
        state.m_velocity = point - state.m_start;
        return next;
    }
    if (wall.normal.z < current->m_floorPlane.normal.z) {
        if (walk) return next;
        // Running into the wall's face is refused, passing over its top is not. With the top at
        // 20, a crossing at 19.9 is refused and one at 19.97 goes on.
        if (point.z + WALL_TOP_MARGIN <= next->MaxFloorHeight() && UnitDot2D(state.m_velocity, wall.normal) < 0.0f) {
            return nullptr;
        }
    }
    if (flags & CF_DROPOFF) return next;
    // Without CF_DROPOFF a move down the slope or along it is refused. A velocity with no x, y
    // part gives 0 and is refused too.
    return UnitDot2D(state.m_velocity, wall.normal) >= 0.0f ? nullptr : next;
}

}  // namespace

qelRegion* CModelRegion_FindBridge(qelCModelTrace& state, qelRegion* region, const qelVec3& point) {
    if (!(state.m_flags & CF_CHECKLINKEDBRIDGES) || region->m_bridges.Length() == 0) return nullptr;
    // A bridge has to be strictly nearer than the region's own floor. When the point is at or
    // below that floor, no bridge can win, since the clearances compared are never negative.
    float best = point.z - region->GetFloorHeight(point);
    qelRegion* found = nullptr;
    for (qelRegion* bridge : region->m_bridges) {
        if (!Has(bridge, RSF_BRIDGE) || !bridge->PointInside(point)) continue;
        float clearance = point.z - bridge->GetFloorHeight(point);
        if (state.m_pCollider) {
            // With a collider, floors overhead count as well: at height 10 a bridge 3 above the
            // point competes with clearance 3, while one 8 above is skipped.
            if (clearance <= -(BRIDGE_REACH * state.m_height)) continue;
            clearance = qelMath::Fabs(clearance);
        } else if (clearance < 0.0f) {
            continue;
        }
        if (clearance < best) {
            best = clearance;
            found = bridge;
        }
    }
    return found;
}

qelRegion* CModelRegion_TestRegion(qelCModelTrace& state, qelRegion* region, int32 edge, const qelVec3& point) {
    qelAssert(edge >= 0 && edge < 3);
    const uint32 flags = state.m_flags;
    qelRegion* next = region->m_pLinks[edge];
    const qelVec3 atEnd(point.x, point.y, state.m_end.z);
    if (!next) {
        // An edge without a link leads on only from a bridge, where the region beyond is looked up
        // by position at the segment's end height.
        if (!Has(region, RSF_BRIDGE) || !(flags & CF_CHECKLINKEDBRIDGES)) return nullptr;
        next = RegionBeyond(region, atEnd);
        if (!next) return nullptr;
    } else if (next->m_bridges.Length() > 0) {
        qelRegion* bridge = CModelRegion_FindBridge(state, next, point);
        // The bridge found may be the one being left, which must not become its own destination.
        if (bridge && bridge != region) next = bridge;
    }
    if (region->m_bridges.Length() > 0) {
        // A bridge over the region being left takes precedence over whatever the edge leads to.
        if (qelRegion* bridge = CModelRegion_FindBridge(state, region, point)) next = bridge;
    }
    // A next region that neither links back nor contains the point is replaced by a lookup at the
    // start height.
    if (Has(region, RSF_BRIDGE) && next->m_pLinks[0] != region && next->m_pLinks[1] != region &&
        next->m_pLinks[2] != region && !next->PointInside(point)) {
        next = RegionBeyond(region, qelVec3(point.x, point.y, state.m_start.z));
        if (!next) return nullptr;
    }
    // These rules only read the state. SteepRules comes last because it may shorten the segment,
    // so a refused crossing leaves the state as it was.
    if (AreaRuleRefuses(flags, *next->m_pRegionSet, *region->m_pRegionSet) || BlockRefuses(flags, next)) return nullptr;
    if (CeilingRefuses(state, region, next) || WaterOrCrawlRefuses(flags, region, next)) return nullptr;
    return SteepRules(state, region, next, point);
}

bool CModelRegion_WithinEdgeSpan(const qelVec3& point, const regionEdge_t& edge) {
    const qelVec2 p(point.x, point.y);
    // Only the signs matter, so delta need not be a unit vector. For an edge from (0, 0) to (10,
    // 0), x 4 gives 40 and 60 and is inside; x 12 gives 120 and -20 and is outside. The ends count
    // as inside.
    return (p - edge.start).Dot(edge.delta) >= 0.0f && (edge.end - p).Dot(edge.delta) >= 0.0f;
}

void CModelRegion_PushOutOfEdge(qelVec3& point, const regionEdge_t& edge, const qelPlane& plane) {
    if (!CModelRegion_WithinEdgeSpan(point, edge)) return;
    const float behind = plane.Distance(point);
    if (behind >= 0.0f) return;
    // A depth of 0.2 still moves the point by 1, while a depth of 3 moves it by 3. Height is left
    // alone.
    const float push = qelMath::Max(-behind, 1.0f);
    point.x += push * edge.unitNormal.x;
    point.y += push * edge.unitNormal.y;
}

bool CModelRegion_TestMoveToCentroid(qelCModelTrace& state, qelWorldComponent* mover, qelRegion* region, int32 edge,
                                     const qelVec3& point, uint32 flags) {
    // An edge without a link fails here, so the lookup by position for bridges is not reached.
    if (edge > 2 || edge < 0 || !region->m_pLinks[edge]) return false;
    // The caller's state is overwritten as scratch space and is not restored. Clearing m_pClipInfo
    // keeps a climbable wall from being recorded by what is only a query.
    state.m_pCollider = mover;
    state.m_flags = flags;
    state.m_pClipInfo = nullptr;
    state.m_bGround = false;
    state.m_start = point;
    state.m_end = region->Centroid();
    state.m_velocity = state.m_end - state.m_start;
    state.m_height = mover ? mover->height : 0.0f;
    state.m_pMoverActor = mover ? mover->GetOwner() : nullptr;
    // The centroid serves as both crossing point and segment end, so stopping at a climbable wall
    // does not shorten the segment here.
    return CModelRegion_TestRegion(state, region, edge, state.m_end) != nullptr;
}
