/*
 * Gives an actor the next point to walk to on its way to a goal. A breadth-first search over
 * linked regions starts at the goal's region and ends at the actor's own, so each link's parent
 * lies one step nearer the goal and following parents from the start reads the route in walking
 * order. FindPath sets up the region mask, the link pool and the search box before SearchRegions
 * drains the queue, then shortens the found route with straight test moves. The links stay valid
 * until the next search reuses the pool. The same object also picks a neighbouring region to flee
 * to and steps an index along a patrol path.
 */
#include "game/ai/pathFinder.h"

#include <algorithm>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_collider.h"
#include "game/collision/cmodel_region.h"
#include "game/components/pathComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/mathlib.h"

namespace {

// Null for a null actor as well as for one without a world component, so callers need to test only
// the result.
qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

float CentroidDistance(const qelRegion* a, const qelRegion* b) {
    return qelMath::Sqrt(a->Centroid().DistanceSq(b->Centroid()));
}

float HorizontalDistance(const qelVec3& a, const qelVec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return qelMath::Sqrt(dx * dx + dy * dy);
}

bool ListsNeighbour(const qelRegion* region, const qelRegion* neighbour) {
    for (const qelRegion* link : region->m_pLinks) {
        if (link == neighbour) return true;
    }
    return false;
}

}  // namespace

// Only edges without a linked region count as walls; open edges are skipped, so a region linked on
// all three sides passes at any distance. A wall exactly at the distance passes too.
bool RegionHasClearance(const qelRegion* region, float distance) {
    const qelVec3 centroid = region->Centroid();
    for (int32 e = 0; e < 3; e++) {
        if (region->m_pLinks[e]) continue;
        const qelPlane& plane = region->m_edgePlanes[e];
        if (plane.Distance(centroid) < distance) return false;
    }
    return true;
}

qelPathFinder::qelPathFinder() {
    for (int32 i = 0; i < PATH_FIND_MAX_LINKS; i++) m_pathFindStat.links[i].index = static_cast<uint8>(i);
    m_pathFindStat.pNextLink = m_pathFindStat.links;
}

bool qelPathFinder::FindPath(qelActor* actor, const qelVec3& goal, qelRegion* goalRegion, uint32 clipFlags) {
    qelWorldComponent* world = WorldOf(actor);
    if (!world || !g_pWorld) return false;
    // The mask's size is compared in bytes of whole 64-bit words: 100 regions need (163 >> 6) * 8
    // = 16 bytes.
    const int32 regionCount = static_cast<int32>(g_pWorld->m_regions.Length());
    // Sized by this world's regions: a mask read from a save, or one of
    // another level, may be shorter or longer.
    if (!m_cRegionMask.GetMask() || m_cRegionMask.GetSize() != ((regionCount + 63) >> 6) * 8) {
        qelAssert(regionCount > 0);
        if (regionCount <= 0) return false;
        m_cRegionMask = qelBitMask(regionCount);
        qelAssert(m_cRegionMask.CheckAllocated());
    }
    m_cRegionMask.Clear();

    // The goal is the default answer and is set before the returns below. An actor on a platform,
    // one already in the goal's region and one at most two steps away all keep it; only a longer
    // route replaces it.
    m_pathPoint.vPoint = goal;
    m_pathPoint.pRegion = goalRegion;

    qelRegion* start = world->Region();
    if (start && (world->m_flags & WCF_ON_PLATFORM)) return true;
    if (!start) start = g_pWorld->FindRegionAtPoint(nullptr, actor->vOrigin);
    if (!start) return false;
    if (start == goalRegion) return true;

    qelPathFindStat& stat = m_pathFindStat;
    stat.pActor = actor;
    stat.pStartRegion = start;
    stat.vStart = actor->vOrigin;
    stat.pTargetRegion = goalRegion;
    stat.vTarget = goal;
    stat.pNextLink = stat.links;
    stat.numLinks = 0;
    stat.pBestLink = nullptr;
    m_dwClipFlags = clipFlags;
    const qelVec3 reach(SEARCH_REACH, SEARCH_REACH, SEARCH_REACH);
    stat.bounds = qelBBox(actor->vOrigin - reach, actor->vOrigin + reach);
    // InsideBounds wants every corner of a region in the box, so without this a start region that
    // sticks out of it could never be reached.
    stat.bounds.AddBox(start->m_bounds);

    SearchRegions(goalRegion);
    // Released only after the search, because QueueNeighbours reads the actor from here for its
    // crossing tests.
    stat.pActor.Release();

    if (!stat.pBestLink) return false;
    // Depth 2 means a single region lies between the start and the goal's region. Beyond that the
    // link has at least three ancestors, so ShortcutRegion can take the first parent unchecked.
    if (stat.pBestLink->depth <= 2) return true;
    qelRegion* next = ShortcutRegion(actor, start);
    m_pathPoint.vPoint = next->Centroid();
    m_pathPoint.pRegion = next;
    return true;
}

// The farthest region along the route, at most MAX_SHORTCUT_STEPS past the
// first step, that a straight test move from the actor reaches.
qelRegion* qelPathFinder::ShortcutRegion(qelActor* actor, qelRegion* start) const {
    qelWorldComponent* world = WorldOf(actor);
    qelPathLink* link = m_pathFindStat.pBestLink->pParent;
    const uint32 flags = (m_dwClipFlags & ~(CF_USEWALLRADIUS | CF_CHECKLINKEDBRIDGES)) | CF_TESTONLY;
    for (int32 i = 0; i < MAX_SHORTCUT_STEPS; i++) {
        qelPathLink* next = link->pParent;
        if (!next) break;
        qelClipInfo clip;
        qelCModelCollider::Move(m_trace, clip, world, world->Region() ? world->Region() : start,
                                next->pRegion->Centroid() - actor->vOrigin, flags);
        // Each test runs from the actor's present position, not from the last candidate, and the
        // first blocked one ends the loop. If even the first is blocked, the answer is the region
        // next to the start.
        if (clip.clipResult != 0) break;
        link = next;
    }
    return link->pRegion;
}

// The stack is read as a queue: entries are never popped, and the index chases the count while
// VisitEntry pushes more. Regions are therefore visited in order of depth, and the first visit
// fixes a region's parent, so the route has the fewest crossings rather than the shortest
// distance.
void qelPathFinder::SearchRegions(qelRegion* goalRegion) {
    m_pathStack.Clear();
    m_pathStack.Push({nullptr, goalRegion});
    bool finished = false;
    for (uint32 i = 0; i < m_pathStack.Count() && !finished; i++) {
        const qelPathStackEntry entry = m_pathStack[i];
        VisitEntry(entry, finished);
    }
}

void qelPathFinder::VisitEntry(const qelPathStackEntry& entry, bool& finished) {
    qelPathFindStat& stat = m_pathFindStat;
    qelRegion* region = entry.pRegion;
    qelAssert(region);
    if (!region) return;
    const int32 index = g_pWorld->RegionIndex(region);
    qelAssert(index >= 0);
    // Tested again here although QueueNeighbours tests it before pushing, since two regions can
    // queue the same neighbour before it is visited.
    if (index < 0 || m_cRegionMask.TestBit(index)) return;
    // With all 200 links used, the next unvisited region ends the search with no best link, and
    // FindPath answers false.
    if (stat.numLinks >= PATH_FIND_MAX_LINKS) {
        finished = true;
        return;
    }
    qelAssert(stat.pNextLink < &stat.links[PATH_FIND_MAX_LINKS]);
    if (!InsideBounds(region)) return;

    qelPathLink* link = stat.pNextLink++;
    stat.numLinks++;
    link->pRegion = region;
    link->pParent = entry.pLink;
    if (entry.pLink) {
        link->depth = entry.pLink->depth + 1;
        link->cost = entry.pLink->cost + CentroidDistance(entry.pLink->pRegion, region);
    } else {
        qelAssert(region == stat.pTargetRegion);
        link->depth = 0;
        link->cost = 0.0f;
    }
    if (region == stat.pStartRegion) {
        stat.pBestLink = link;
        finished = true;
        return;
    }
    m_cRegionMask.SetBit(index);
    QueueNeighbours(link, region);
}

// Queues the neighbours the actor may cross into, nearest to the actor's
// start first.
void qelPathFinder::QueueNeighbours(qelPathLink* link, qelRegion* region) {
    struct kept_t {
        qelRegion* region;
        float distance;
        int32 edge;
    };
    kept_t kept[3];
    int32 count = 0;
    qelWorldComponent* world = WorldOf(static_cast<qelActor*>(m_pathFindStat.pActor.Get()));
    for (int32 e = 0; e < 3; e++) {
        qelRegion* neighbour = region->m_pLinks[e];
        if (!neighbour) continue;
        const int32 index = g_pWorld->RegionIndex(neighbour);
        if (index < 0 || m_cRegionMask.TestBit(index)) continue;
        // The actor walks against the direction of the search, from the neighbour into this
        // region, so the link must also exist on the neighbour's side.
        if (!ListsNeighbour(neighbour, region)) continue;
        qelAssert(world);
        if (!world) continue;
        if (!CModelRegion_TestMoveToCentroid(m_trace, world, region, e, m_pathFindStat.vStart, m_dwClipFlags)) {
            continue;
        }
        kept[count++] = {neighbour, HorizontalDistance(m_pathFindStat.vStart, neighbour->Centroid()), e};
    }
    if (count == 2) {
        // Two at the same distance: the later edge goes first.
        if (kept[1].distance <= kept[0].distance) std::swap(kept[0], kept[1]);
    } else if (count == 3) {
        std::stable_sort(kept, kept + 3, [](const kept_t& a, const kept_t& b) { return a.distance < b.distance; });
    }
    for (int32 i = 0; i < count; i++) m_pathStack.Push({link, kept[i].region});
}

// Only x and y are compared, so height never excludes a region.
bool qelPathFinder::InsideBounds(const qelRegion* region) const {
    const qelBBox& box = m_pathFindStat.bounds;
    for (const mapPoint_t* point : region->m_pPoints) {
        if (!point) return false;
        if (point->x < box.min.x || point->x > box.max.x || point->y < box.min.y || point->y > box.max.y) {
            return false;
        }
    }
    return true;
}

qelRegion* qelPathFinder::FindFleeRegion(qelActor* actor, qelRegion* fallback, const qelVec3& threat, qelVec3& out,
                                         uint32 clipFlags) {
    qelWorldComponent* world = WorldOf(actor);
    if (!world || !world->Region()) return fallback;
    qelRegion* region = world->Region();
    qelRegion* best = region;
    // Starting at zero, the first neighbour that passes the tests is taken even if it lies nearer
    // the threat than the actor's own region. On equal distances the earlier edge stays. The out
    // point is written only when a neighbour is chosen.
    float bestDistance = 0.0f;
    for (int32 e = 0; e < 3; e++) {
        qelRegion* neighbour = region->m_pLinks[e];
        if (!neighbour) continue;
        const qelVec3 centroid = neighbour->Centroid();
        const float distance = qelMath::Sqrt(centroid.DistanceSq(threat));
        if (distance <= bestDistance) continue;
        if (!CModelRegion_TestMoveToCentroid(m_trace, world, region, e, centroid, clipFlags)) continue;
        if (!RegionHasClearance(neighbour, world->wallRadius)) continue;
        best = neighbour;
        bestDistance = distance;
        out = centroid;
    }
    return best;
}

qelPathComponent* qelPathFinder::PathComponent() const {
    qelActor* holder = static_cast<qelActor*>(m_pathState.pPathActor.Get());
    if (!holder) return nullptr;
    return static_cast<qelPathComponent*>(holder->FindComponent(&qelPathComponent::s_runtimeClass));
}

qelActor* qelPathFinder::GetPathPointActor() {
    if (!m_pathState.pPathActor) return nullptr;
    qelPathComponent* path = PathComponent();
    qelAssert(path);
    return path ? path->GetPathPoint(m_pathState.pointIndex) : nullptr;
}

// On a path of four points that does not loop, the index runs 0, 1, 2, 3, 2, 1, 0, 1; on a loop, 3
// is followed by 0 going forward and 0 by 3 going backward. Either of the two _ON states falls
// back to its plain direction.
void qelPathFinder::AdvancePathPoint() {
    qelPathComponent* path = PathComponent();
    qelAssert(path);
    if (!path) return;
    const int32 count = path->PointCount();
    qelPathState& walk = m_pathState;
    if (walk.state == PATHSTATE_FORWARD || walk.state == PATHSTATE_FORWARD_ON) {
        walk.pointIndex++;
        walk.state = PATHSTATE_FORWARD;
        if (walk.pointIndex < count) return;
        // A type of the level's own (reported when the path loaded) turns back.
        if (path->Type() == qelPathComponent::PATH_LOOP) {
            walk.pointIndex = 0;
        } else {
            walk.state = PATHSTATE_BACKWARD;
            walk.pointIndex = static_cast<int16>(count - 2);
        }
    } else if (walk.state == PATHSTATE_BACKWARD || walk.state == PATHSTATE_BACKWARD_ON) {
        walk.pointIndex--;
        walk.state = PATHSTATE_BACKWARD;
        if (walk.pointIndex >= 0) return;
        if (path->Type() == qelPathComponent::PATH_LOOP) {
            walk.pointIndex = static_cast<int16>(count - 1);
        } else {
            walk.pointIndex = 1;
            walk.state = PATHSTATE_FORWARD;
        }
    } else {
        qelAssert(0);
    }
}
