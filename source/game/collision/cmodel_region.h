#pragma once
// Collision on single regions: the bridge lookup, the crossing test that
// decides whether a mover or a trace may pass an edge into the region
// beyond, and the push of a point back out of an edge it stands behind.

#include "core/types.h"
#include "math/vector.h"

class qelCModelTrace;
class qelPlane;
class qelRegion;
class qelWorldComponent;
struct regionEdge_t;

// A mover's floor this far below a climbable wall's bottom still counts as
// standing at its foot.
constexpr float CMODEL_CLIMB_STEP = 1.024f;
// A mover faces a climbable wall within this angle of its inward direction
// (40 degrees).
constexpr float CMODEL_CLIMB_FACING = 0.6981317f;

// The bridge region above or below the region that the point belongs to;
// null without CF_CHECKLINKEDBRIDGES or bridges.
qelRegion* CModelRegion_FindBridge(qelCModelTrace& state, qelRegion* region, const qelVec3& point);
// The region that a crossing of edge `edge` of the region at the point
// leads into, or null when the state's flags or the regions' rules forbid
// it. At a climbable wall it may shorten the state's segment to the point.
qelRegion* CModelRegion_TestRegion(qelCModelTrace& state, qelRegion* region, int32 edge, const qelVec3& point);
// Whether the point's x, y lie within the edge's span (between the lines
// through its ends across it).
bool CModelRegion_WithinEdgeSpan(const qelVec3& point, const regionEdge_t& edge);
// A point strictly behind the edge plane, within the edge's span, moves
// inward by its depth, at least 1 unit.
void CModelRegion_PushOutOfEdge(qelVec3& point, const regionEdge_t& edge, const qelPlane& plane);
// Whether a mover at the point could pass edge `edge` of the region on its
// way to the region's centroid.
bool CModelRegion_TestMoveToCentroid(qelCModelTrace& state, qelWorldComponent* mover, qelRegion* region, int32 edge,
                                     const qelVec3& point, uint32 flags);
