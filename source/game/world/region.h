#pragma once
// A region: one triangle of the walkable surface with its floor and optional
// ceiling, the three vertical walls over its edges and the neighbours across
// them. The world keeps them in one array; a region's index is its place in
// it.

#include "framework/array.h"
#include "game/levelData/mapRecords.h"
#include "game/world/areaNode.h"
#include "game/world/regionSet.h"
#include "math/bounds.h"
#include "math/plane.h"

// One edge in 2D: from start to end, with the normal (delta.y, -delta.x),
// which points into the region.
struct regionEdge_t {
    qelVec2 start;
    qelVec2 end;
    qelVec2 delta;
    qelVec2 normal;
    qelVec2 unitNormal;
};

class qelRegion {
public:
    // The edge that runs from point START to point END: edge 0 runs from
    // P0 to P2, edge 1 from P1 to P0, edge 2 from P2 to P1.
    static constexpr int32 EDGE_START[3] = {0, 1, 2};
    static constexpr int32 EDGE_END[3] = {2, 0, 1};

    // Derives the edges, the edge planes, the floor and ceiling planes and
    // the bounds from the three points.
    void BuildGeometry();

    // Whether the point's x, y lie inside the triangle or on its border.
    bool PointInside(const qelVec3& point) const;
    // The floor height under the point's x, y; the mean of the three floor
    // heights for a vertical floor plane.
    float GetFloorHeight(const qelVec3& point) const;
    // The mean of the three points (x, y, floor height).
    qelVec3 Centroid() const;

    // What collision asks of a region (defined with the collision code).
    // The ceiling height over the point's x, y; the mean of the three
    // ceiling heights for a vertical ceiling plane.
    float GetCeilingHeight(const qelVec3& point) const;
    // With "Slope Test", a floor normal z of at most 0.5; else "Wall".
    bool IsSteep() const;
    // The height lies below the floor of at least one point.
    bool BelowAnyVertex(float height) const;
    // Every floor height of this region lies below some ceiling height of other.
    bool FitsUnderCeiling(const qelRegion& other) const;
    float MaxFloorHeight() const;
    float MinFloorHeight() const;
    // A climbable steep wall that faces against the direction of the yaw.
    bool IsSteepFacing(float angle) const;

    // The tag of the region's region set (0 without one).
    int16 Tag() const { return m_pRegionSet ? m_pRegionSet->tagID : 0; }
    // The automap colour id of the region's region set (0 without one).
    int32 AutomapColor() const { return m_pRegionSet ? m_pRegionSet->automapColor : 0; }
    // Sets (or, with clear, clears) the blocked flag of the region and of
    // every region reached across edges that is switchable (0x2), carries
    // the tag and was not visited yet; leaves the visit marks set.
    static void FloodSetBlocked(qelRegion* region, bool clear, int16 tag);
    // Clears the visit mark of the region and of the linked regions that
    // still carry it.
    void ClearMark();

    mapRegion_t m_map;
    qelRegionSet* m_pRegionSet = nullptr;
    uint16 m_flags = 0;  // regionSetFlags1_t low bits and regionFlags_t
    mapPoint_t* m_pPoints[3] = {nullptr, nullptr, nullptr};
    regionEdge_t m_edges[3];
    qelRegion* m_pLinks[3] = {nullptr, nullptr, nullptr};  // across edges 0, 1, 2
    qelPlane m_edgePlanes[3];
    qelPlane m_floorPlane;
    qelPlane m_ceilingPlane;
    qelBBox m_bounds;  // of the three floor points
    // Regions that overlap this one from another level of a bridge.
    qelArray<qelRegion*> m_bridges;
    qelAreaLink m_areaLink;
    // The world components standing in the region, oldest first; empty
    // after a load.
    qelAreaLink m_members;
    // Kept for the code that uses it; null after a load.
    void* m_pSpare = nullptr;
};
