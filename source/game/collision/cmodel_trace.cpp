// The trace: what a straight segment hits, from the actors near it and the
// regions it passes through.

#include "game/collision/cmodel_trace.h"

#include <cmath>

#include "core/profiler.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_actor.h"
#include "game/world/region.h"

namespace {

qelProfileItem s_hitScanTime("HitScan Time", g_profileCPUItems);

bool IsFinite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Scripts and network input reach traces: a point that is not finite
// walks nothing and is answered as blocked where it started.
bool RefuseNonFinite(qelClipInfo& clip, const qelRegion* startRegion, const qelVec3& start, const qelVec3& end) {
    if (IsFinite(start) && IsFinite(end)) return false;
    if (IsFinite(start)) {
        clip.vInterceptVector = start;
    } else {
        clip.vInterceptVector = startRegion ? startRegion->Centroid() : qelVec3();
    }
    clip.fraction = 0.0f;
    clip.clipResult = CR_FLOOR;
    return true;
}

qelBBox TraceBounds(const qelVec3& start, const qelVec3& end) {
    qelBBox bounds;
    bounds.AddPoint(start);
    bounds.AddPoint(end);
    bounds.min -= qelVec3(qelCModelTrace::TRACE_REACH_XY, qelCModelTrace::TRACE_REACH_XY, qelCModelTrace::TRACE_REACH_Z);
    bounds.max += qelVec3(qelCModelTrace::TRACE_REACH_XY, qelCModelTrace::TRACE_REACH_XY, qelCModelTrace::TRACE_REACH_Z);
    return bounds;
}

// The intercept left the start region: the walked region that holds it
// with the least height above its floor is where it ended.
void FindInterceptRegion(qelCModelTrace& state, qelClipInfo& clip, const qelRegion* startRegion) {
    const qelVec3& intercept = clip.vInterceptVector;
    if (startRegion->PointInside(intercept)) return;
    qelRegion* best = nullptr;
    float bestHeight = 0.0f;
    for (qelRegion** it = state.m_regionList.Begin(); it != state.m_regionList.End(); it++) {
        qelRegion* region = *it;
        if (!region->PointInside(intercept)) continue;
        const float height = intercept.z - region->GetFloorHeight(intercept);
        if (!best || height < bestHeight) {
            best = region;
            bestHeight = height;
        }
    }
    if (best) clip.pContactRegion = best;
}

// An end under the floor of the region it ended in is cut back to that floor.
void CutBackToFloor(qelCModelTrace& state, qelClipInfo& clip) {
    qelRegion* region = clip.pContactRegion;
    if (!region || clip.clipResult != CR_NONE || !(state.m_flags & CF_COLLIDEFLOOR)) return;
    const qelVec3 intercept = clip.vInterceptVector;
    if (!(intercept.z < region->GetFloorHeight(intercept))) return;
    region->m_floorPlane.LineIntersect(state.m_start, intercept, clip.fraction, 0.0f, true);
    clip.vInterceptVector = state.m_start + (intercept - state.m_start) * clip.fraction;
    clip.vContactNormal = region->m_floorPlane.normal;
    clip.clipResult = CR_FLOOR;
}

}  // namespace

bool qelCModelTrace::Trace(qelClipInfo& clip, qelRegion* startRegion, const qelVec3& start, const qelVec3& end,
                           uint32 flags, qelActor* source, float radius) {
    clip.Clear();
    clip.vInterceptVector = end;
    clip.pContactRegion = startRegion;
    if (RefuseNonFinite(clip, startRegion, start, end)) return true;
    if (start == end) return false;

    const qelCModelQuery query;
    s_hitScanTime.Begin();
    m_flags = flags;
    m_pClipInfo = &clip;
    m_pCollider = nullptr;
    m_start = start;
    m_end = end;
    m_velocity = end - start;
    m_radius = radius;
    m_pMoverActor = source;
    m_height = TRACE_HEIGHT;
    m_moveBounds = TraceBounds(start, end);
    // Only moves read the position fixes; a trace empties them as a move
    // does at its start, so that repeated traces do not grow the list.
    m_fixList.Clear();
    clip.fraction = 1.0f;

    if (flags & CF_POLYCOLLISION) {
        ClipStaticMeshes();
        ClipActorParts();
        CModelActor_ClipActors(*this);
    } else {
        CModelActor_ClipActors(*this);
        const bool regionRules = (flags & (CF_CLIPEDGES | CF_COLLIDECEILING | CF_COLLIDEFLOOR)) != 0;
        const bool noObjects = (flags & CF_NOCLIPSTATICS) && (flags & CF_NOCLIPACTORS);
        // A trace from no region has no region to walk.
        if ((regionRules || !noObjects) && startRegion) {
            CModelRegion_WalkRegions(*this, startRegion);
            CModelRegion_ClipEdges(*this);
            FindInterceptRegion(*this, clip, startRegion);
            CutBackToFloor(*this, clip);
        }
    }
    s_hitScanTime.End();
    return clip.clipResult != CR_NONE;
}
