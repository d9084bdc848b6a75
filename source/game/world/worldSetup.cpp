/*
 * Turns filled points, sets and regions into a world that can be searched. SetupRegion resolves
 * the indexes of a map record into pointers, and the Build methods then put trees over the result.
 * SetupRegion has to run first, because the region tree files regions by the bounds derived there.
 */
#include "game/world/worldLocal.h"

namespace {

template <typename T>
bool Indexes(const qelArray<T>& array, int32 index) {
    return index >= 0 && static_cast<uint32>(index) < array.Length();
}

}  // namespace

bool qelWorldLocal::SetupRegion(qelRegion& region) {
    const mapRegion_t& map = region.m_map;
    if (!Indexes(m_regionSets, map.region_id)) return false;
    // Every index is checked before the region is changed, so a false result leaves it as it was.
    for (int16 point : map.points) {
        if (!Indexes(m_points, point)) return false;
    }
    for (int16 link : map.links) {
        if (link >= 0 && !Indexes(m_regions, link)) return false;
    }
    region.m_pRegionSet = &m_regionSets[static_cast<uint32>(map.region_id)];
    region.m_flags = static_cast<uint16>(map.flags);
    for (int32 i = 0; i < 3; i++) {
        region.m_pPoints[i] = &m_points[static_cast<uint32>(map.points[i])];
        region.m_pLinks[i] = map.links[i] >= 0 ? &m_regions[static_cast<uint32>(map.links[i])] : nullptr;
    }
    // Comes after the point pointers are set, as the geometry is derived from them.
    region.BuildGeometry();
    region.m_bridges.Empty();
    region.m_areaLink.Unlink();
    region.m_areaLink.m_pOwner = &region;
    region.m_pSpare = nullptr;
    return true;
}

void qelWorldLocal::BuildRegionNodes() {
    m_regionNodes.AllocateForRegions();
    for (const mapPoint_t& point : m_points) m_regionNodes.m_bounds.AddPoint(qelVec3(point.x, point.y, point.floorZ));
    // The nodes split the bounds gathered above, so the points must be added first and the regions
    // linked last.
    m_regionNodes.BuildNode(0, m_regionNodes.m_bounds, false);
    for (qelRegion& region : m_regions) {
        region.m_areaLink.m_pOwner = &region;
        region.m_areaLink.Link(m_regionNodes, region.m_bounds);
    }
}

void qelWorldLocal::BuildActorNodes() {
    m_actorNodes.AllocateForActors();
    for (const qelGridSection& section : m_gridBounds) m_actorNodes.m_bounds.AddBox(section.bounds);
    // The grid spans only the static-mesh placements; actors stand anywhere
    // on the regions, and one outside the tree's box would be filed in an
    // edge node that a search beside it never reads.
    for (const mapPoint_t& point : m_points) m_actorNodes.m_bounds.AddPoint(qelVec3(point.x, point.y, point.floorZ));
    m_actorNodes.BuildNode(0, m_actorNodes.m_bounds, false);
}

void qelWorldLocal::AllocateRegionMarks() {
    m_regionMarks.Release();
    // Without regions the mask stays unallocated, which TestRegionBit answers with false.
    if (m_regions.Length() > 0) m_regionMarks = qelBitMask(static_cast<int32>(m_regions.Length()));
}
