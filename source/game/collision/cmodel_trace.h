#pragma once
// The collision state: one per world component (and per other user of
// traces), reused by every move and trace it runs. It holds what the query
// was asked and the scratch lists of the last region walk, which keep their
// storage between queries.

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

    qelCModelTrace() : m_regionList(LIST_STEP), m_edgeList(LIST_STEP), m_fixList(LIST_STEP) {}
    qelCModelTrace(const qelCModelTrace&) = delete;
    qelCModelTrace& operator=(const qelCModelTrace&) = delete;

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
};
