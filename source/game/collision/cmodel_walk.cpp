// The region walk: the regions a segment sweeps through, each tested once
// for its ceiling, floor, steep wall and water surface, and the edges that
// may stop the segment, collected on the way and clipped nearest first.

#include <algorithm>
#include <cmath>

#include "core/assert.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_region.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"
#include "math/mathlib.h"

namespace {

// A bridge under the end by this much is one the segment passes below.
constexpr float BRIDGE_CLEARANCE = 1.024f;
// A bridge's edges count for a mover whose box reaches this share of its
// height above the bridge's floor.
constexpr float BRIDGE_REACH = 0.4f;
// A crossing point this near an edge's end still lies on the edge: a
// segment through a corner of the map crosses both edges there only up to
// rounding, and must not slip out between them.
constexpr float EDGE_END_SLACK = 0.01f;
// The slide along a steep floor leaves this much more of the velocity
// against the floor than the exact projection, so it keeps off it.
constexpr float STEEP_SLIDE_OVERSHOOT = 1.001f;

bool Has(const qelRegion* region, uint32 flag) { return (region->m_flags & flag) != 0; }

qelClipInfo& Clip(qelCModelTrace& state) {
    qelAssert(state.m_pClipInfo);
    return *state.m_pClipInfo;
}

qelVec3 PointAt(const qelCModelTrace& state, float fraction) {
    return state.m_start + (state.m_end - state.m_start) * fraction;
}

// Where the segment goes from the plane's front to its back; the plane
// moved along its normal by offset.
bool Crossing(const qelPlane& plane, const qelVec3& from, const qelVec3& to, float offset, float& fraction) {
    return plane.LineIntersect(from, to, fraction, offset, false);
}

void Record(qelCModelTrace& state, float fraction, const qelVec3& normal, uint32 result) {
    qelClipInfo& clip = Clip(state);
    clip.fraction = fraction;
    clip.vInterceptVector = PointAt(state, fraction);
    clip.vContactNormal = normal;
    clip.clipResult = result;
}

// Touching counts as overlapping.
bool Overlaps2D(const qelBBox& a, const qelBBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

bool OnEdge(const qelVec3& point, const regionEdge_t& edge) {
    const qelVec2 p(point.x, point.y);
    const float slack = EDGE_END_SLACK * std::sqrt(edge.delta.UnitSq());
    return (p - edge.start).Dot(edge.delta) >= -slack && (edge.end - p).Dot(edge.delta) >= -slack;
}

bool LinksTo(const qelRegion* region, const qelRegion* other) {
    return region->m_pLinks[0] == other || region->m_pLinks[1] == other || region->m_pLinks[2] == other;
}

float EdgeKey(const qelVec3& point, const regionEdge_t& edge) {
    return qelVec2(point.x - edge.start.x, point.y - edge.start.y).Dot(edge.unitNormal);
}

void PushCandidate(qelCModelTrace& state, qelRegion* region, int32 edge, float key, uint8 side) {
    const cmodelEdge_t candidate{&region->m_edges[edge], &region->m_edgePlanes[edge], key, side};
    state.m_edgeList.Push(candidate);
    state.m_fixList.Push(candidate);
}

// The edge runs across the segment's way out of the region: its inward
// normal against the horizontal move, its plane against the velocity.
bool LeavesThrough(const qelCModelTrace& state, const qelRegion* region, int32 edge) {
    const qelVec3 move = state.m_end - state.m_start;
    const qelVec2& normal = region->m_edges[edge].normal;
    return move.x * normal.x + move.y * normal.y < 0.0f &&
           region->m_edgePlanes[edge].normal.Dot(state.m_velocity) < 0.0f;
}

// Both ends of the edge at or beyond one side of the move bounds.
bool EdgeOutsideMove(const qelCModelTrace& state, const regionEdge_t& edge) {
    const qelBBox& b = state.m_moveBounds;
    return (edge.start.x <= b.min.x && edge.end.x <= b.min.x) || (edge.start.x >= b.max.x && edge.end.x >= b.max.x) ||
           (edge.start.y <= b.min.y && edge.end.y <= b.min.y) || (edge.start.y >= b.max.y && edge.end.y >= b.max.y);
}

void ClipCeiling(qelCModelTrace& state, qelRegion* region) {
    const qelVec3& normal = region->m_ceilingPlane.normal;
    if (!(state.m_flags & CF_COLLIDECEILING) || !Has(region, RSF_CEILING) || !(normal.Dot(state.m_velocity) < 0.0f)) {
        return;
    }
    // The segment stands for a body of the state's height under the ceiling.
    const mapPoint_t& p0 = *region->m_pPoints[0];
    const qelPlane plane(normal, qelVec3(p0.x, p0.y, p0.ceilingZ - state.m_height));
    float fraction = 1.0f;
    if (!Crossing(plane, state.m_start, state.m_end, 0.0f, fraction) || !(fraction < Clip(state).fraction)) return;
    if (!region->PointInside(PointAt(state, fraction))) return;
    Record(state, fraction, normal, CR_CEILING);
    Clip(state).pContactRegion = region;
}

void FloorContact(qelCModelTrace& state, qelRegion* region) {
    if (Has(region, RSF_CLIMB)) {
        Clip(state).pClimbRegion = region;
    } else {
        CModelRegion_SteepContact(state, region);
    }
}

// A steep floor met from the side is a wall: its plane stood upright.
void ClipSteepWall(qelCModelTrace& state, qelRegion* region) {
    const qelVec3& n = region->m_floorPlane.normal;
    qelVec3 wall(n.x, n.y, 0.0f);
    wall.NormalizeExact();
    const mapPoint_t& p0 = *region->m_pPoints[0];
    const qelPlane plane(wall, qelVec3(p0.x, p0.y, p0.floorZ));
    float fraction = 1.0f;
    if (!Crossing(plane, state.m_start, state.m_end, 0.0f, fraction) || !(fraction < Clip(state).fraction)) return;
    const float z = PointAt(state, fraction).z;
    if (!(z > region->MinFloorHeight() && z < region->MaxFloorHeight())) return;
    Record(state, fraction, wall, CR_FLOOR);
    Clip(state).pContactRegion = region;
    if (Has(region, RSF_CLIMB)) Clip(state).pClimbRegion = region;
}

void ClipFloor(qelCModelTrace& state, qelRegion* region, const qelRegion* startRegion) {
    const qelPlane& floor = region->m_floorPlane;
    const qelVec3& n = floor.normal;
    if (!(n.Dot(state.m_velocity) < 0.0f)) return;
    const bool steep = region->IsSteep();
    if (!(state.m_flags & CF_COLLIDEFLOOR) && !steep) return;
    if (!(state.m_flags & CF_WALKWALLS) && steep && region != startRegion &&
        (qelMath::Fabs(n.z) < qelMath::Fabs(n.x) || qelMath::Fabs(n.z) < qelMath::Fabs(n.y))) {
        ClipSteepWall(state, region);
        return;
    }
    qelClipInfo& clip = Clip(state);
    float fraction = 1.0f;
    // A death pit's floor is no floor to land on: only a segment already
    // below it is stopped.
    const bool crossed = !(region->m_pRegionSet->flags1 & RSF_DEATHPIT) &&
                         Crossing(floor, state.m_start, state.m_end, 0.0f, fraction);
    if (crossed) {
        if (fraction < clip.fraction && region->PointInside(PointAt(state, fraction))) {
            Record(state, fraction, n, CR_FLOOR);
            clip.pContactRegion = region;
            FloorContact(state, region);
        }
        return;
    }
    const float behind = floor.Distance(state.m_start);
    if (behind < 0.0f && region->PointInside(state.m_start) && 0.0f < clip.fraction) {
        clip.fraction = 0.0f;
        clip.vInterceptVector = state.m_start + qelVec3(0.0f, 0.0f, -behind);
        clip.vContactNormal = n;
        clip.pContactRegion = region;
        clip.clipResult = CR_FLOOR;
        FloorContact(state, region);
    }
}

// A water surface is reported without stopping the segment.
void TestWater(qelCModelTrace& state, qelRegion* region) {
    if (!(state.m_flags & CF_COLLIDEWATER) || !(region->m_pRegionSet->flags1 & RSF_WATER)) return;
    float fraction = 1.0f;
    if (!Crossing(region->m_floorPlane, state.m_start, state.m_end, 0.0f, fraction)) return;
    const qelVec3 point = PointAt(state, fraction);
    if (!region->PointInside(point)) return;
    qelClipInfo& clip = Clip(state);
    clip.vWaterPoint = point;
    clip.bHitWater = true;
    clip.impactType = 1;
    clip.vContactNormal = qelVec3(0.0f, 0.0f, 1.0f);
}

// The edges the segment leaves the region through: a refused crossing
// becomes a candidate, an allowed one adds the region beyond to the walk.
void WalkEdges(qelCModelTrace& state, qelRegion* region, float& nearest) {
    for (int32 e = 0; e < 3; e++) {
        qelAssert(e >= 0 && e < 3);
        const qelPlane& plane = region->m_edgePlanes[e];
        if (!(plane.normal.Dot(state.m_velocity) < 0.0f)) continue;
        float fraction = 1.0f;
        if (!Crossing(plane, state.m_start, state.m_end, 0.0f, fraction)) continue;
        const qelVec3 point = PointAt(state, fraction);
        // The crossing test may shorten the segment at a climbable wall;
        // the edges after this one see the new end.
        qelRegion* next = CModelRegion_TestRegion(state, region, e, point);
        if (!next) {
            if (OnEdge(point, region->m_edges[e])) {
                PushCandidate(state, region, e, EdgeKey(state.m_start, region->m_edges[e]), 0);
            }
            continue;
        }
        if (g_pWorld->TestRegionBitOf(next)) continue;
        g_pWorld->SetRegionBitOf(next);
        if (!Overlaps2D(next->m_bounds, state.m_moveBounds)) continue;
        state.m_regionList.Push(next);
        if (fraction < nearest) {
            Clip(state).pExitEdge = &region->m_edges[e];
            nearest = fraction;
        }
    }
}

// One edge of the wall-radius walk; the region beyond to walk next, or null.
qelRegion* WallRadiusEdge(qelCModelTrace& state, qelRegion* region, int32 e, float wallRadius) {
    qelRegion* link = region->m_pLinks[e];
    if (link && g_pWorld->TestRegionBitOf(link)) return nullptr;
    const bool oneWay = link && Has(region, RSF_BRIDGE) && !LinksTo(link, region);
    if (oneWay && !(state.m_flags & CF_DROPOFF)) {
        if (LeavesThrough(state, region, e)) CModelRegion_AddEdgeCandidate(state, region, e, 0);
        return nullptr;
    }
    qelRegion* next = nullptr;
    if (link) {
        qelVec3 point = state.m_start;
        float fraction = 1.0f;
        if (Crossing(region->m_edgePlanes[e], state.m_start, state.m_end, wallRadius, fraction)) {
            point = PointAt(state, fraction);
        }
        next = CModelRegion_TestRegion(state, region, e, point);
    }
    if (EdgeOutsideMove(state, region->m_edges[e])) return nullptr;
    if (!next) {
        // Off a bridge with CF_DROPOFF a refused link is a drop, not a wall.
        const bool dropOff = link && Has(region, RSF_BRIDGE) && (state.m_flags & CF_DROPOFF);
        if (!dropOff && LeavesThrough(state, region, e)) CModelRegion_AddEdgeCandidate(state, region, e, 0);
        return nullptr;
    }
    if (g_pWorld->TestRegionBitOf(next)) return nullptr;
    if (state.m_pCollider && next->MinFloorHeight() - state.m_end.z > state.m_height * 0.5f) return nullptr;
    return next;
}

// A frame of the wall-radius walk: the region and the next edge to look at.
struct wallWalkFrame_t {
    qelRegion* region;
    int32 edge;
};

bool CircleFraction(const qelVec2& start, const qelVec2& delta, const qelVec2& centre, float radius,
                    float& fraction) {
    const qelVec2 c = centre - start;
    const float lengthSq = delta.UnitSq();
    if (delta.Dot(c) < 0.0f || lengthSq == 0.0f) return false;
    const float length = std::sqrt(lengthSq);
    const qelVec2 unit = delta / length;
    const float along = c.Dot(unit);
    const qelVec2 across = c - unit * along;
    const float halfChordSq = radius * radius - across.UnitSq();
    if (halfChordSq < 0.0f) return false;
    fraction = (along - std::sqrt(halfChordSq)) / length;
    return true;
}

}  // namespace

float qelCModelTrace::WallRadius() const {
    if (!m_pCollider) return TRACE_WALL_RADIUS;
    return m_pCollider->wallRadius > 0.0f ? m_pCollider->wallRadius : 0.0f;
}

void CModelRegion_WalkRegions(qelCModelTrace& state, qelRegion* startRegion) {
    g_pWorld->ClearRegionBits();
    state.m_regionList.Clear();
    state.m_edgeList.Clear();
    state.m_regionList.Push(startRegion);
    if (state.m_flags & CF_USEWALLRADIUS) {
        CModelRegion_WalkRegionsWallRadius(state, startRegion);
        return;
    }
    g_pWorld->SetRegionBitOf(startRegion);
    float nearest = 1.0f;
    // The list grows while it is read.
    for (uint32 i = 0; i < state.m_regionList.Count(); i++) {
        qelRegion* region = state.m_regionList[i];
        ClipCeiling(state, region);
        ClipFloor(state, region, startRegion);
        TestWater(state, region);
        CModelRegion_AddBridgeEdges(state, region);
        WalkEdges(state, region, nearest);
    }
}

// Depth first, each region entered once, with an explicit stack: a
// recursion per region would grow the call stack with the level.
void CModelRegion_WalkRegionsWallRadius(qelCModelTrace& state, qelRegion* startRegion) {
    const float wallRadius = state.WallRadius();
    // One query at a time: the stack keeps its storage between walks.
    static qelStack<wallWalkFrame_t> frames(qelCModelTrace::LIST_STEP);
    frames.Clear();
    g_pWorld->SetRegionBitOf(startRegion);
    frames.Push({startRegion, 0});
    while (frames.Count() > 0) {
        wallWalkFrame_t& frame = frames.Top();
        if (frame.edge >= 3) {
            frames.Pop();
            continue;
        }
        qelRegion* next = WallRadiusEdge(state, frame.region, frame.edge++, wallRadius);
        if (!next) continue;
        state.m_regionList.Push(next);
        g_pWorld->SetRegionBitOf(next);
        frames.Push({next, 0});
    }
}

bool CModelRegion_EdgeCrossing(qelCModelTrace& state, qelRegion* region, int32 edge, float& fraction, uint8 side) {
    const qelPlane& plane = region->m_edgePlanes[edge];
    const float along = plane.normal.Dot(state.m_velocity);
    if (side == 0 ? !(along < 0.0f) : !(along > 0.0f)) return false;
    // The wall radius moves the plane along its normal, into the region: the
    // mover stops that far before the edge.
    const float offset = (state.m_flags & CF_USEWALLRADIUS) ? state.WallRadius() : 0.0f;
    if (side == 0) return Crossing(plane, state.m_start, state.m_end, offset, fraction);
    if (!Crossing(plane, state.m_end, state.m_start, offset, fraction)) return false;
    fraction = 1.0f - fraction;
    return true;
}

void CModelRegion_AddEdgeCandidate(qelCModelTrace& state, qelRegion* region, int32 edge, uint8 side) {
    if (!(state.m_flags & CF_USEWALLRADIUS)) {
        float fraction = 1.0f;
        if (!CModelRegion_EdgeCrossing(state, region, edge, fraction, side)) return;
        if (!OnEdge(PointAt(state, fraction), region->m_edges[edge])) return;
    }
    PushCandidate(state, region, edge, EdgeKey(state.m_end, region->m_edges[edge]), side);
}

void CModelRegion_AddBridgeEdges(qelCModelTrace& state, qelRegion* region) {
    if (Has(region, RSF_BRIDGE) && !(state.m_flags & CF_DROPOFF)) {
        // A one-way link: the bridge may be left only where it links back.
        for (int32 e = 0; e < 3; e++) {
            const qelRegion* link = region->m_pLinks[e];
            if (link && !LinksTo(link, region)) CModelRegion_AddEdgeCandidate(state, region, e, 0);
        }
    }
    if (!state.m_pCollider) return;
    for (qelRegion* bridge : region->m_bridges) {
        if (!Has(bridge, RSF_BRIDGE) || bridge->IsSteep()) continue;
        const float floor = bridge->GetFloorHeight(state.m_end);
        if (state.m_end.z - floor <= -BRIDGE_CLEARANCE && floor + BRIDGE_REACH * state.m_height < state.m_moveBounds.max.z) {
            for (int32 e = 0; e < 3; e++) CModelRegion_AddEdgeCandidate(state, bridge, e, 1);
        }
    }
}

void CModelRegion_ClipEdges(qelCModelTrace& state) {
    if (!(state.m_flags & CF_CLIPEDGES)) return;
    // Largest key first: of two edges met at one fraction, the first stays.
    std::stable_sort(state.m_edgeList.Begin(), state.m_edgeList.End(),
                     [](const cmodelEdge_t& a, const cmodelEdge_t& b) { return a.key > b.key; });
    const float wallRadius = state.WallRadius();
    const bool useWallRadius = (state.m_flags & CF_USEWALLRADIUS) && wallRadius > 0.0f;
    qelClipInfo& clip = Clip(state);
    for (const cmodelEdge_t* candidate = state.m_edgeList.Begin(); candidate != state.m_edgeList.End(); candidate++) {
        if (useWallRadius) {
            CModelRegion_ClipWallRadius(state, candidate->edge, candidate->plane, wallRadius);
            continue;
        }
        const qelPlane& plane = *candidate->plane;
        float fraction = 1.0f;
        if (candidate->side == 0) {
            if (!Crossing(plane, state.m_start, state.m_end, 0.0f, fraction)) continue;
        } else {
            if (!Crossing(plane, state.m_end, state.m_start, 0.0f, fraction)) continue;
            fraction = 1.0f - fraction;
        }
        if (!(fraction < 1.0f) || !(fraction < clip.fraction)) continue;
        qelVec3 normal = plane.normal;
        // Entering a bridge from outside meets its edge from behind.
        if (candidate->side == 1) normal = qelVec3(-normal.x, -normal.y, normal.z);
        Record(state, fraction, normal, CR_EDGE);
        clip.pEdge = candidate->edge;
    }
}

void CModelRegion_ClipWallRadius(qelCModelTrace& state, regionEdge_t* edge, qelPlane* plane, float radius) {
    qelClipInfo& clip = Clip(state);
    if (CModelRegion_WithinEdgeSpan(state.m_start, *edge)) {
        float fraction = 1.0f;
        if (!Crossing(*plane, state.m_start, state.m_end, radius, fraction)) return;
        if (!(fraction >= 0.0f && fraction < 1.0f && fraction < clip.fraction)) return;
        Record(state, fraction, plane->normal, CR_EDGE);
        clip.pEdge = edge;
        return;
    }
    // Beside the edge's span its ends hold the mover back as circles.
    const qelVec2 start(state.m_start.x, state.m_start.y);
    const qelVec2 delta(state.m_end.x - state.m_start.x, state.m_end.y - state.m_start.y);
    for (const qelVec2& centre : {edge->start, edge->end}) {
        float fraction = 1.0f;
        if (!CircleFraction(start, delta, centre, radius, fraction)) continue;
        if (!(fraction < 1.0f && fraction < clip.fraction)) continue;
        const qelVec3 intercept = PointAt(state, fraction);
        qelVec3 normal(intercept.x - centre.x, intercept.y - centre.y, 0.0f);
        normal.NormalizeExact();
        Record(state, fraction, normal, CR_EDGE);
        clip.pEdge = edge;
        return;
    }
}

void CModelRegion_SteepContact(qelCModelTrace& state, qelRegion* region) {
    if ((state.m_flags & CF_WALKWALLS) || !region->IsSteep()) return;
    qelClipInfo& clip = Clip(state);
    qelVec3& velocity = state.m_velocity;
    const float vz = qelMath::Fabs(velocity.z);
    if (qelMath::Fabs(velocity.x) > vz || qelMath::Fabs(velocity.y) > vz) {
        clip.vContactNormal.z = 0.0f;
        clip.vContactNormal.NormalizeExact();
        return;
    }
    if (velocity.z > 0.0f) return;
    const qelVec3& n = clip.vContactNormal;
    const qelVec3 slide = velocity - n * (n.Dot(velocity) * STEEP_SLIDE_OVERSHOOT);
    const float slideLength = std::sqrt(slide.UnitSq());
    if (slideLength != 0.0f) velocity = slide * (std::sqrt(velocity.UnitSq()) / slideLength);
}
