#pragma once
// The collision state: one per world component (and per other user of
// traces), reused by every move and trace it runs. It holds what the query
// was asked and the scratch lists of the last region walk, which keep their
// storage between queries.
//
// Collision uses the world's one set of region marks and these lists, so no
// two queries may run at once; touch handlers, which may trace or move, run
// only after the outermost query has finished (qelCModelQuery).

#include "core/types.h"
#include "framework/stack.h"
#include "math/bounds.h"
#include "math/plane.h"
#include "math/vector.h"

class qelActor;
class qelClipInfo;
class qelRegion;
class qelWorldComponent;
struct regionEdge_t;

// An edge that may stop the segment.
struct cmodelEdge_t {
    regionEdge_t* edge = nullptr;
    qelPlane* plane = nullptr;
    float key = 0.0f;
    uint8 side = 0;  // 0: the segment leaves the region; 1: it enters the edge's region
};

class qelCModelTrace {
public:
    static constexpr uint32 LIST_STEP = 128;
    // The height of a trace, which has no mover.
    static constexpr float TRACE_HEIGHT = 64.0f;
    // How far a trace's move bounds reach beyond the segment.
    static constexpr float TRACE_REACH_XY = 64.0f;
    static constexpr float TRACE_REACH_Z = 192.0f;
    // The wall radius of a trace with CF_USEWALLRADIUS.
    static constexpr float TRACE_WALL_RADIUS = 64.0f;

    qelCModelTrace() : m_regionList(LIST_STEP), m_edgeList(LIST_STEP), m_fixList(LIST_STEP) {}
    qelCModelTrace(const qelCModelTrace&) = delete;
    qelCModelTrace& operator=(const qelCModelTrace&) = delete;

    // What the segment from start to end, beginning in the start region,
    // hits; true when something was (clipResult != 0). The record is
    // cleared first. The start region may be null only with
    // CF_POLYCOLLISION. A start or end that is not a finite point walks
    // nothing and answers a hit at fraction 0 in the start region.
    //
    // CF_POLYCOLLISION runs only the actor pass for now: static meshes and
    // actor parts do not stop such a trace yet.
    bool Trace(qelClipInfo& clip, qelRegion* startRegion, const qelVec3& start, const qelVec3& end, uint32 flags,
               qelActor* source, float radius);

    // The mover's wall radius (0 when not positive); TRACE_WALL_RADIUS without one.
    float WallRadius() const;

    qelWorldComponent* m_pCollider = nullptr;  // null for a trace
    qelClipInfo* m_pClipInfo = nullptr;
    qelVec3 m_start;
    qelVec3 m_end;
    qelVec3 m_velocity;  // end - start
    uint32 m_flags = 0;  // clipFlags_t
    bool m_bGround = false;
    qelStack<qelRegion*> m_regionList;
    qelStack<cmodelEdge_t> m_edgeList;
    qelStack<cmodelEdge_t> m_fixList;
    qelBBox m_moveBounds;
    float m_height = TRACE_HEIGHT;
    float m_radius = 0.0f;
    qelActor* m_pMoverActor = nullptr;
    qelRegion* m_pStartRegion = nullptr;  // where the running move began
    // A move or trace runs on the state: another query started on it then
    // (from a region or touch handler of that move) takes a scratch state.
    bool m_bInQuery = false;
};

// The region walk and the edges that stop the segment; each reads and
// writes the state and its clip record.
void CModelRegion_WalkRegions(qelCModelTrace& state, qelRegion* startRegion);
void CModelRegion_WalkRegionsWallRadius(qelCModelTrace& state, qelRegion* startRegion);
void CModelRegion_ClipEdges(qelCModelTrace& state);
// Whether the segment crosses the edge's plane (moved in along its normal
// by the wall radius with CF_USEWALLRADIUS, so the mover stops that far
// before the edge): side 0 leaving the region, side 1 entering it from
// outside; the fraction is along start to end either way.
bool CModelRegion_EdgeCrossing(qelCModelTrace& state, qelRegion* region, int32 edge, float& fraction, uint8 side);
void CModelRegion_AddEdgeCandidate(qelCModelTrace& state, qelRegion* region, int32 edge, uint8 side);
void CModelRegion_AddBridgeEdges(qelCModelTrace& state, qelRegion* region);
void CModelRegion_ClipWallRadius(qelCModelTrace& state, regionEdge_t* edge, qelPlane* plane, float radius);
// After a floor hit on a steep region: the slope acts as a wall, or the
// velocity slides down along it at unchanged speed.
void CModelRegion_SteepContact(qelCModelTrace& state, qelRegion* region);
