#pragma once
// The enemy's route finder. It plans no whole route: a search floods the
// regions outward from the goal's region until it meets the enemy's own, and
// answers one point a few regions along that route that the enemy can walk
// to in a straight line (or the goal itself when it is near). The same
// object walks a patrol path and picks the region to flee to.

#include "framework/bitMask.h"
#include "framework/stack.h"
#include "game/collision/cmodel_trace.h"
#include "game/gameObject.h"
#include "math/bounds.h"
#include "math/vector.h"

class qelActor;
class qelPathComponent;
class qelRegion;

struct qelPathLink {
    qelRegion* pRegion = nullptr;
    qelPathLink* pParent = nullptr;  // one step nearer the goal region
    int32 depth = 0;                 // steps from the goal region
    float cost = 0.0f;               // centroid-to-centroid distance from the goal region
    uint8 index = 0;                 // own place in the pool; saves refer to links by it
};

struct qelPathPoint {
    qelVec3 vPoint;
    qelRegion* pRegion = nullptr;
};

enum pathWalkState_t : int32 {
    PATHSTATE_NONE = 0,
    PATHSTATE_FORWARD = 1,
    PATHSTATE_FORWARD_ON = 2,
    PATHSTATE_BACKWARD = 3,
    PATHSTATE_BACKWARD_ON = 4,
};

struct qelPathState {
    int32 state = PATHSTATE_NONE;
    qelRef pPathActor;  // its path component holds the patrol points
    int16 pointIndex = 0;
};

struct qelPathStackEntry {
    qelPathLink* pLink = nullptr;  // the link of the region that queued it
    qelRegion* pRegion = nullptr;
};

constexpr int32 PATH_FIND_MAX_LINKS = 200;

struct qelPathFindStat {
    qelRef pActor;  // held only while a search runs
    qelRegion* pStartRegion = nullptr;
    qelVec3 vStart;
    qelRegion* pTargetRegion = nullptr;
    qelVec3 vTarget;
    qelBBox bounds;
    qelPathLink links[PATH_FIND_MAX_LINKS];
    qelPathLink* pNextLink = nullptr;
    int32 numLinks = 0;
    qelPathLink* pBestLink = nullptr;
};

class qelPathFinder {
public:
    // Half the side of the box a search stays inside.
    static constexpr float SEARCH_REACH = 5120.0f;
    // Regions past the first step tried as the next point.
    static constexpr int32 MAX_SHORTCUT_STEPS = 4;

    qelPathFinder();
    qelPathFinder(const qelPathFinder&) = delete;
    qelPathFinder& operator=(const qelPathFinder&) = delete;

    // Sets m_pathPoint to the next point toward the goal; false when no
    // route lies within the search box and the link pool.
    bool FindPath(qelActor* actor, const qelVec3& goal, qelRegion* goalRegion, uint32 clipFlags);
    void SearchRegions(qelRegion* goalRegion);
    // The neighbour of the actor's region whose centroid lies farthest from
    // the threat and that the actor can enter; its own region when none.
    qelRegion* FindFleeRegion(qelActor* actor, qelRegion* fallback, const qelVec3& threat, qelVec3& out,
                              uint32 clipFlags);
    qelActor* GetPathPointActor();
    void AdvancePathPoint();

    qelPathFindStat m_pathFindStat;
    qelBitMask m_cRegionMask;
    qelPathPoint m_pathPoint;
    uint32 m_dwClipFlags = 0;
    qelPathState m_pathState;
    qelStack<qelPathStackEntry> m_pathStack{128};

private:
    qelPathComponent* PathComponent() const;
    void VisitEntry(const qelPathStackEntry& entry, bool& finished);
    void QueueNeighbours(qelPathLink* link, qelRegion* region);
    bool InsideBounds(const qelRegion* region) const;
    qelRegion* ShortcutRegion(qelActor* actor, qelRegion* start) const;

    // The collision scratch state of the searches' crossing tests.
    mutable qelCModelTrace m_trace;
};

// Whether every wall edge of the region lies at least `distance` from its
// centroid.
bool RegionHasClearance(const qelRegion* region, float distance);
