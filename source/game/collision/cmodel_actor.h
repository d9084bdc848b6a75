#pragma once
// Collision with other actors (their upright cylinders or their platforms'
// shapes) and with the level's static objects that carry a collision
// cylinder, and the touch events of movers. Both passes only shorten the
// segment and may bend the state's velocity; neither changes regions.

#include "core/assert.h"
#include "core/types.h"
#include "game/world/areaNode.h"
#include "math/bounds.h"
#include "math/vector.h"

class qelActor;
class qelCModelTrace;
class qelCvar;

// Developer switch: the actor pass walks every actor linked near the move,
// without its broad phase, so that the two can be compared.
extern qelCvar cm_plainactorwalk;

// Marks a trace or move in progress. Touch handlers may trace or move
// themselves, which would take over the region marks and the lists of the
// query that raised them: the touches wait in a queue, in the order raised,
// and are delivered once the outermost query has ended.
class qelCModelQuery {
public:
    qelCModelQuery();
    ~qelCModelQuery();
    qelCModelQuery(const qelCModelQuery&) = delete;
    qelCModelQuery& operator=(const qelCModelQuery&) = delete;

    static bool InProgress();
};

// Queues the touch; both actors are held by counted references until it is
// delivered. A touched actor removed meanwhile is not told.
void CModelActor_QueueTouch(qelActor* touched, qelActor* instigator);

// A run of test moves of one mover between which nothing moves, is filed,
// touched or changed (the enemy AI's steering probes): the actors linked to
// the nodes near the reach are gathered once, in the walk's order, with
// what the broad phase reads of them, and each test move of that mover whose
// bounds lie inside the reach takes its actors from that list, node by node
// as its own walk would. Any other query, and any query once something has
// been filed into or taken out of an area tree, walks the tree as ever.
// Runs do not nest: within one, another only marks its scope.
class qelCModelActorBurst {
public:
    qelCModelActorBurst(const qelActor* mover, const qelBBox& reach);
    ~qelCModelActorBurst();
    qelCModelActorBurst(const qelCModelActorBurst&) = delete;
    qelCModelActorBurst& operator=(const qelCModelActorBurst&) = delete;

    // How many queries the run's list has served (for the tests).
    static uint64 ServedQueries();

private:
    bool m_active;
};

// The actor pass: every actor linked near the move bounds; touches, then
// platforms and cylinders. Nothing with CF_NOCLIPACTORS or CF_COLLIDEJOINTS.
void CModelActor_ClipActors(qelCModelTrace& state);

// What the actor pass has done since the program started, so that a
// benchmark can tell the work a crowd asks for (queries, cylinders near
// enough to test, hits) from the reading of the actors around it.
struct cmodelActorWork_t {
    uint64 moves = 0;   // queries of real moves
    uint64 probes = 0;  // of test moves
    uint64 traces = 0;  // of traces (no mover)
    uint64 actorsRead = 0;  // actors looked at, from the node rings or a run's list
    uint64 cylinderTests = 0;
    uint64 cylinderHits = 0;
};
const cmodelActorWork_t& CModelActor_Work();
// The static object pass of moves. Nothing with CF_NOCLIPSTATICS.
void CModelActor_ClipStatics(qelCModelTrace& state);
// The segment against an upright cylinder standing at the base, widened
// by the mover's radius; true on a hit nearer than the record's fraction.
bool CModelActor_ClipCylinder(qelCModelTrace& state, const qelVec3& start, const qelVec3& end, float top,
                              const qelVec3& base, float radius, float height, bool isStatic);
// A mover ending within radius of the centre is pushed half way out.
void CModelActor_PushOut(qelCModelTrace& state, const qelVec3& point, const qelVec3& centre, float radius);
// Turns the velocity a quarter of its speed around the cylinder.
void CModelActor_GreaseSlide(qelCModelTrace& state, const qelVec3& centre, const qelVec3& contact);

// The size of the area-tree walk's queue.
constexpr int32 ACTOR_NODES_COUNT = 1024;
// How far beyond the bounds a split still sends the walk to its far child.
constexpr float ACTOR_NODES_REACH = 128.0f;

// A split axis's coordinate of the point. Chosen by comparison rather than
// by index: the optimiser cannot tell from the assertion on the axis that
// no fourth component is read, and warns.
inline float CModelActor_OnAxis(const qelVec3& point, int32 axis) {
    return axis == 0 ? point.x : (axis == 1 ? point.y : point.z);
}

// Visits every node of the tree whose 2D box overlaps the bounds (touching
// counts), breadth first; answers how many nodes it read. Every node is
// queued at most once, so a tree of at most ACTOR_NODES_COUNT nodes fits the
// queue. The nodes a walk visits for bounds inside other bounds are visited
// by the walk for those too, in the same order.
template <typename VisitNode>
int32 CModelActor_WalkNodes(qelAreaNodeTree& tree, const qelBBox& bounds, VisitNode&& visitNode) {
    qelAreaNode* queue[ACTOR_NODES_COUNT];
    int32 nNodes = 0;
    int32 queued = 0;
    if (qelAreaNode* root = tree.Root()) queue[queued++] = root;
    auto enqueue = [&](qelAreaNode* node) {
        if (!node) return;
        qelAssert(queued < ACTOR_NODES_COUNT);
        if (queued < ACTOR_NODES_COUNT) queue[queued++] = node;
    };
    while (nNodes < queued) {
        qelAssert(nNodes < ACTOR_NODES_COUNT);
        qelAreaNode* node = queue[nNodes++];
        const qelBBox& box = node->m_bounds;
        if (box.min.x <= bounds.max.x && bounds.min.x <= box.max.x && box.min.y <= bounds.max.y &&
            bounds.min.y <= box.max.y) {
            visitNode(node);
        }
        if (node->IsLeaf()) continue;
        const int32 index = node->m_axis;
        qelAssert(index >= 0 && index < 3);
        if (node->m_split < CModelActor_OnAxis(bounds.max, index) + ACTOR_NODES_REACH) enqueue(node->m_pUpper);
        if (CModelActor_OnAxis(bounds.min, index) - ACTOR_NODES_REACH < node->m_split) enqueue(node->m_pLower);
    }
    return nNodes;
}

// Visits every object linked to a node the walk above visits, in ring
// order. Through the nodes' link arrays when asked (the same objects in the
// same order), which holds only while no visit files or takes out an
// object.
template <typename Visit>
int32 CModelActor_WalkAreaNodes(qelAreaNodeTree& tree, const qelBBox& bounds, Visit&& visit,
                                bool throughLinkArrays = false) {
    return CModelActor_WalkNodes(tree, bounds, [&visit, throughLinkArrays](qelAreaNode* node) {
        if (throughLinkArrays) {
            qelStack<qelAreaLink*>& links = node->Links();
            const uint64 changes = node->m_changes;
            for (qelAreaLink** link = links.Begin(); link != links.End(); link++) visit((*link)->m_pOwner);
            qelAssert(node->m_changes == changes);
            return;
        }
        // The next link is read before the visit, which may relink the object.
        for (qelAreaLink* link = node->First(); link != node->End();) {
            qelAreaLink* next = link->m_pNext;
            visit(link->m_pOwner);
            link = next;
        }
    });
}
