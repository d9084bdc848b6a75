// Moving floors: a region and the regions of its set linked to it raised or
// lowered together, as the floor of a lift.

#include <cmath>

#include "core/assert.h"
#include "framework/array.h"
#include "game/levelData/regionFlags.h"
#include "game/world/region.h"
#include "game/world/world.h"

namespace {

// A region whose floor lies this close to the height is left as it is.
constexpr float FLOOR_HEIGHT_SLACK = 0.1f;

bool AtHeight(const qelRegion& region, float height) {
    for (const mapPoint_t* point : region.m_pPoints) {
        if (!(std::fabs(point->floorZ - height) <= FLOOR_HEIGHT_SLACK)) return false;
    }
    return true;
}

}  // namespace

// A worklist over the world's region marks: each region is taken at most
// once, so the walk ends after as many steps as there are regions, however
// the links run.
int32 qelWorld::SetFloorHeight(qelRegion* region, float height) {
    if (RegionIndex(region) < 0 || !std::isfinite(height) || AtHeight(*region, height)) return 0;
    ClearRegionBits();
    // Regions are queued once each and read in turn: the queue is the
    // list of regions reached.
    qelArray<qelRegion*> reached(16);
    reached.Push(region);
    SetRegionBitOf(region);
    for (uint32 next = 0; next < reached.Length(); next++) {
        qelRegion* current = reached[next];
        // The links are judged before this region's points (which they
        // share) move.
        for (qelRegion* linked : current->m_pLinks) {
            if (!linked || linked->m_pRegionSet != region->m_pRegionSet || TestRegionBitOf(linked)) continue;
            SetRegionBitOf(linked);
            if (!AtHeight(*linked, height)) reached.Push(linked);
        }
        for (mapPoint_t* point : current->m_pPoints) point->floorZ = height;
    }
    for (qelRegion* done : reached) {
        if (done->m_flags & RSF_SLOPETEST) done->BuildGeometry();
    }
    ClearRegionBits();
    qelAssert(reached.Length() <= m_regions.Length());
    return static_cast<int32>(reached.Length());
}
