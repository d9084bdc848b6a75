#pragma once
// What saving a level derives from its regions: the edge links between
// triangles (with bridges linked down to the region below an open edge) and
// the region sets, shared by connected regions whose records are identical.
// The map builder and the editor's save run these over their own regions.

#include "framework/array.h"
#include "game/levelData/mapData.h"
#include "game/levelData/mapRecords.h"
#include "math/vector.h"

// A region while a level is written: its own copy of the set record, its
// points and the links found for it.
struct mapBuildRegion_t {
    mapRegionSet_t record{};
    int16 points[3] = {0, 0, 0};
    int16 links[3] = {-1, -1, -1};
    uint16 drawOrder = 0;
};

// The unit normal (v1 - v0) x (v2 - v1) of a region's plane; zero for a
// degenerate triangle.
qelVec3 qelTrianglePlane_Normal(const qelVec3 (&vertices)[3]);
// The region's plane at x, y: with n = (v1 - v0) x (v2 - v1), the z that puts
// (x, y, z) on the plane through v0; the mean height of a vertical triangle.
float qelTrianglePlane_HeightAt(const qelVec3 (&vertices)[3], float x, float y);
// Whether x, y lies inside the triangle (edges included), seen along its normal.
bool qelTrianglePlane_ContainsXY(const qelVec3 (&vertices)[3], float x, float y);

// Whether the points run counter-clockwise seen from above and enclose some
// area across. Only such a region has an inside for the point test, a
// floor normal that points up and edges whose normals face inward: any
// other winding is a mistake of the level's author.
bool MapBuild_CounterClockwise(const mapPoint_t& p0, const mapPoint_t& p1, const mapPoint_t& p2);

// A region's floor triangle, as the editor's region objects and the map
// builder's records give it.
struct mapTriangle_t {
    qelVec3 v[3];
};

// The region an actor placed at the point belongs to: among the triangles
// that hold its x, y the one whose height there is nearest its z; when none
// holds it, the one whose centroid is nearest the point; ties keep the
// earlier. -1 without triangles.
int32 MapBuild_RegionOfPoint(const qelArray<mapTriangle_t>& triangles, const qelVec3& point);

// The triangle of a region over the point list (floor heights).
void MapBuild_RegionVertices(const qelArray<mapPoint_t>& points, const mapBuildRegion_t& region,
                             qelVec3 (&out)[3]);

// Links every region's edges: link (e + 1) mod 3 is the region that holds the
// edge from vertex e to vertex e + 1 the other way round (the last such
// region in list order); a Bridge region's open edges then take the region
// closest below their midpoint.
void MapFile_LinkRegionEdges(const qelArray<mapPoint_t>& points, qelArray<mapBuildRegion_t>& regions);

// Region sets from the regions' records and links: each set is the record of
// its lowest-listed region, shared by the regions reached from it through
// links whose records are byte for byte the same (the transient visit bit
// aside). setOfRegion receives each region's set index.
void MapFile_FloodRegionSet(const qelArray<mapBuildRegion_t>& regions, qelArray<mapRegionSet_t>& sets,
                             qelArray<int16>& setOfRegion);

// Blocks 2's region sets and regions from the regions as a level keeps them:
// edges linked, sets flooded, each region written with its set, the low 16
// bits of its flags (the visit mark clear), its points, links and draw order.
// The regions' links are left as found. Every point index must lie in points.
void MapFile_BuildRegions(const qelArray<mapPoint_t>& points, qelArray<mapBuildRegion_t>& regions, qelMapData& out);

// The most cells a level's grid may have: 256 x 256 cells of 1126.4 units
// reach far past any level, and a placement flung far away must not make
// the grid (and the file) unbounded.
constexpr int32 MAP_GRID_MAX_CELLS = 65536;

// The grid over the placements (their bounds already computed), as blocks 3
// and 4 hold it: BuildGridInfo over the placements' bounds with cells of
// MAP_GRID_CELL_SIZE, each placement in the cell of its origin, a cell's
// bounds grown by 10.24 around its placements or, for an empty cell, its
// corner. A level without placements is one cell over its points. False,
// with nothing built, when the placements span more than MAP_GRID_MAX_CELLS.
bool MapFile_BuildGrid(const qelArray<mapPlacementEntry_t>& placements, const qelArray<mapPoint_t>& points,
                       qelMapData& out);
