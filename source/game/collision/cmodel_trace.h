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
class qelRenderMeshComponent;
class qelStaticMesh;
class qelStaticMeshComponent;
class qelWorldComponent;
struct qelStaticMeshPlacement;
struct regionEdge_t;

// An edge that may stop the segment.
struct cmodelEdge_t {
    regionEdge_t* edge = nullptr;
    qelPlane* plane = nullptr;
    float key = 0.0f;
    uint8 side = 0;  // 0: the segment leaves the region; 1: it enters the edge's region
};

// Candidates of the polygon passes, each with the fraction at which the
// segment enters its box.
struct cmodelStaticCandidate_t {
    qelStaticMeshPlacement* object = nullptr;
    float fraction = 0.0f;
};
struct cmodelMeshCandidate_t {
    qelStaticMeshComponent* component = nullptr;
    qelMatrix matrix;
    float fraction = 0.0f;
};
struct cmodelJointCandidate_t {
    qelRenderMeshComponent* component = nullptr;
    uint32 node = 0;
    float fraction = 0.0f;
    qelMatrix matrix;  // the joint's matrix times the model matrix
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

    qelCModelTrace()
        : m_regionList(LIST_STEP),
          m_edgeList(LIST_STEP),
          m_fixList(LIST_STEP),
          m_staticCandidates(LIST_STEP),
          m_meshCandidates(LIST_STEP),
          m_jointCandidates(LIST_STEP) {}
    qelCModelTrace(const qelCModelTrace&) = delete;
    qelCModelTrace& operator=(const qelCModelTrace&) = delete;

    // What the segment from start to end, beginning in the start region,
    // hits; true when something was (clipResult != 0). The record is
    // cleared first. The start region may be null only with
    // CF_POLYCOLLISION. A start or end that is not a finite point walks
    // nothing and answers a hit at fraction 0 in the start region.
    //
    // CF_POLYCOLLISION tests the level's static meshes triangle by triangle,
    // then (with CF_COLLIDEJOINTS) the parts of actors, then the actor pass,
    // and walks no regions.
    bool Trace(qelClipInfo& clip, qelRegion* startRegion, const qelVec3& start, const qelVec3& end, uint32 flags,
               qelActor* source, float radius);

    // The polygon passes of traces (cmodel_poly.cpp). The static object
    // pass: the level's static meshes whose boxes the segment enters, nearest
    // box first; true when one of their triangles stopped the segment.
    bool ClipStaticMeshes();
    // The actor-part pass (only with CF_COLLIDEJOINTS, without
    // CF_NOCLIPACTORS): the triangles of actors' static mesh components,
    // the boxes of their skinned meshes' joints and their platforms' shapes.
    void ClipActorParts();
    // The mesh's solid (and, with CF_COLLIDEWATER, water) triangles placed by
    // the transform; true when a solid one stopped the segment.
    bool ClipMeshTriangles(const qelStaticMesh& mesh, const qelMatrix& transform);
    // The same for a level placement, over its kept world-space triangles.
    bool ClipPlacedTriangles(qelStaticMeshPlacement& placement);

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
    qelStack<cmodelStaticCandidate_t> m_staticCandidates;
    qelStack<cmodelMeshCandidate_t> m_meshCandidates;
    qelStack<cmodelJointCandidate_t> m_jointCandidates;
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

// The orders of the polygon passes' candidates: ascending entry fraction.
// None reports equality (-1 or 1); sorted stably, equal fractions keep the
// order in which they were gathered, so a repeated trace finds the same hit.
int32 CModel_CompareFraction(const cmodelStaticCandidate_t& a, const cmodelStaticCandidate_t& b);
int32 CModel_CompareEntryFraction72(const cmodelMeshCandidate_t& a, const cmodelMeshCandidate_t& b);
int32 CModel_CompareEntryFraction12(const cmodelJointCandidate_t& a, const cmodelJointCandidate_t& b);
