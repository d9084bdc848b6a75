#pragma once
// The world: the collision and placement data of the level being played.
// Points, region sets and triangular regions; the grid of sections with
// their static-mesh placements; and the tree that world components link
// their actors into. Loading fills it, save games store it, and the rest of
// the game asks it which region holds a point, which cell a point lies in,
// what a region can see and which regions a walk has visited. Code outside
// reads and writes the level data directly through the global instance.

#include "framework/array.h"
#include "game/levelData/gridInfo.h"
#include "game/levelData/mapRecords.h"
#include "game/world/areaNode.h"
#include "game/world/gridSection.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"

class qelBlockArchive;

class qelWorld {
public:
    virtual ~qelWorld() = default;

    virtual bool LoadMap(const char* name) = 0;
    virtual void Unload() = 0;
    virtual void SetGlobalAmbience(int32 soundID) = 0;
    virtual void Serialize(qelBlockArchive& archive) = 0;
    virtual void Deserialize(qelBlockArchive& archive) = 0;
    // The cell of a point, column and row each clamped to the grid.
    virtual void PointToGridCell(const qelVec3& point, int32& column, int32& row) = 0;
    // The section of a point's cell; the last section for an index past
    // them, null when there are none.
    virtual qelGridSection* GetGridCell(const qelVec3& point) = 0;
    virtual qelGridSection* GetGridCellAt(int32 column, int32 row) = 0;
    // The region under the point (see qelWorldLocal).
    virtual qelRegion* FindRegionAtPoint(const qelRegion* skip, const qelVec3& point) = 0;
    // Whether the placement may be seen from the region.
    virtual bool CheckVisibility(const qelStaticMeshPlacement* placement, const qelRegion* region) = 0;
    // Whether the destination region may be seen from the source region.
    virtual bool CheckReject(const qelRegion* source, const qelRegion* destination) = 0;
    // The marks: one bit per region, a scratch set of visited regions.
    virtual void ClearRegionBits() = 0;
    virtual void SetRegionBitOf(const qelRegion* region) = 0;
    virtual void SetRegionBit(int32 index) = 0;
    virtual bool TestRegionBitOf(const qelRegion* region) = 0;
    virtual bool TestRegionBit(int32 index) = 0;
    // Once per game tick: now and then an ambience sound somewhere around
    // the first local player.
    virtual void TickAmbience() = 0;

    // A region's place in the region array; -1 for null or a region outside it.
    int32 RegionIndex(const qelRegion* region) const;
    // A moving floor: the region and the regions linked to it of the same
    // set, region by region across their edges, get their three floor
    // heights set to the height; a region already within 0.1 of it stops
    // the spread there. Those reached that carry "Slope Test" have their
    // planes rebuilt. Answers how many regions were set.
    int32 SetFloorHeight(qelRegion* region, float height);

    // The size of a region tree until a load makes it an actor tree.
    qelAreaNodeTree m_actorNodes{qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET};
    qelArray<mapPoint_t> m_points;
    qelArray<qelRegionSet> m_regionSets;
    // Moves only while a level loads or is restored: code outside holds
    // pointers into it.
    qelArray<qelRegion> m_regions;
    qelArray<qelGridSection> m_gridBounds;  // columns x rows, row by row
    // Columns and rows from the map; the extent of all placements, and
    // their size / 20480 in the scale.
    gridInfo_t m_gridInfo;
};

extern qelWorld* g_pWorld;
