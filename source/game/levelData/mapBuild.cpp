/*
 * Derives what a saved level stores beyond its raw points and placements. Regions are linked to
 * their neighbours, open bridge edges are linked to the floor beneath, and a flood over those
 * links groups regions with equal records into sets whose index each written region carries.
 * Placements take a separate path: their joint bounds give a grid, each goes into the cell of its
 * origin, and the cell bounds follow. The triangle plane functions serve both the bridge step and
 * the lookup of the region under a point.
 */
#include "game/levelData/mapBuild.h"
#include "game/levelData/regionFlags.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/stack.h"
#include "game/levelData/gridBuild.h"
#include "math/mathlib.h"

namespace {

// Cell bounds reach this far past their placements.
constexpr float CELL_BOUNDS_MARGIN = 10.24f;

// Works on copies, so the callers keep their visit bits; a difference in any other byte stops the
// flood between two regions.
bool SameRecord(const mapRegionSet_t& a, const mapRegionSet_t& b) {
    mapRegionSet_t left = a;
    mapRegionSet_t right = b;
    left.flags &= ~uint32{REGION_VISITED};
    right.flags &= ~uint32{REGION_VISITED};
    return std::memcmp(&left, &right, sizeof(mapRegionSet_t)) == 0;
}

// Whether q holds the edge from a to b the other way round.
bool HoldsReversedEdge(const mapBuildRegion_t& q, int16 a, int16 b) {
    // Neighbours wound the same way run along their common edge in opposite directions, which is
    // why only the reversed pair matches.
    for (int32 j = 0; j < 3; j++) {
        if (q.points[j] == b && q.points[(j + 1) % 3] == a) return true;
    }
    return false;
}

// Clears old links first, so a rerun starts fresh. With r holding points 4, 7, 9 and q holding 7,
// 4, 2, edge e = 0 (4 to 7) matches and q goes into links[1]: a link sits at the vertex its edge
// ends on. Slots without a match stay -1.
void LinkSharedEdges(qelArray<mapBuildRegion_t>& regions, uint32 r) {
    mapBuildRegion_t& region = regions[r];
    for (int16& link : region.links) link = -1;
    for (uint32 q = 0; q < regions.Length(); q++) {
        if (q == r) continue;
        for (int32 e = 0; e < 3; e++) {
            if (HoldsReversedEdge(regions[q], region.points[e], region.points[(e + 1) % 3])) {
                region.links[(e + 1) % 3] = static_cast<int16>(q);
            }
        }
    }
}

// The region closest below the midpoint of a bridge's open edge s, which
// runs between vertex (s + 2) mod 3 and vertex s.
int16 RegionBelowEdge(const qelArray<mapPoint_t>& points, const qelArray<mapBuildRegion_t>& regions, uint32 r,
                      int32 s) {
    qelVec3 own[3];
    MapBuild_RegionVertices(points, regions[r], own);
    const qelVec3& a = own[(s + 2) % 3];
    const qelVec3& b = own[s];
    const float x = (a.x + b.x) * 0.5f;
    const float y = (a.y + b.y) * 0.5f;
    const float mean = (a.z + b.z) * 0.5f;
    int16 best = -1;
    float bestDrop = 0.0f;
    for (uint32 q = 0; q < regions.Length(); q++) {
        if (q == r) continue;
        qelVec3 other[3];
        MapBuild_RegionVertices(points, regions[q], other);
        if (!qelTrianglePlane_ContainsXY(other, x, y)) continue;
        const float height = qelTrianglePlane_HeightAt(other, x, y);
        // Floors level with or above the midpoint are passed over. With the midpoint at 300 and
        // floors at 100 and 250 the drops are 200 and 50, so the second wins; equal drops keep the
        // earlier region.
        if (height >= mean) continue;
        const float drop = mean - height;
        if (best < 0 || drop < bestDrop) {
            best = static_cast<int16>(q);
            bestDrop = drop;
        }
    }
    return best;
}

}  // namespace

// In double: the sign of a sliver's area must not be lost to rounding.
bool MapBuild_CounterClockwise(const mapPoint_t& p0, const mapPoint_t& p1, const mapPoint_t& p2) {
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y;
    const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y;
    return ax * by - ay * bx > 0.0;
}

qelVec3 qelTrianglePlane_Normal(const qelVec3 (&v)[3]) {
    qelVec3 normal = (v[1] - v[0]).Cross(v[2] - v[1]);
    normal.NormalizeExact();  // a degenerate triangle keeps its zero normal
    return normal;
}

float qelTrianglePlane_HeightAt(const qelVec3 (&v)[3], float x, float y) {
    const qelVec3 n = qelTrianglePlane_Normal(v);
    if (n.z == 0.0f) return (v[0].z + v[1].z + v[2].z) / 3.0f;
    // Only ratios of the normal count, so its length does not matter. For (0,0,0), (10,0,10),
    // (0,10,0) the normal is (-0.707, 0, 0.707), and x = 4, y = 3 gives 0 + 0.707 * 4 / 0.707 = 4.
    return v[0].z - (n.x * (x - v[0].x) + n.y * (y - v[0].y)) / n.z;
}

// Lifts x, y onto the plane, then tests each edge: the cross product of its two ends seen from p
// points along n when p is on the inner side, and is zero on the edge itself. Since n follows the
// triangle's own winding, clockwise triangles work too.
bool qelTrianglePlane_ContainsXY(const qelVec3 (&v)[3], float x, float y) {
    const qelVec3 n = qelTrianglePlane_Normal(v);
    const qelVec3 p(x, y, qelTrianglePlane_HeightAt(v, x, y));
    for (int32 i = 0; i < 3; i++) {
        const qelVec3 a = v[i] - p;
        const qelVec3 b = v[(i + 1) % 3] - p;
        if (n.Dot(a.Cross(b)) < 0.0f) return false;
    }
    return true;
}

int32 MapBuild_RegionOfPoint(const qelArray<mapTriangle_t>& triangles, const qelVec3& point) {
    int32 best = -1;
    float bestGap = 0.0f;
    for (uint32 i = 0; i < triangles.Length(); i++) {
        const qelVec3 (&v)[3] = triangles[i].v;
        if (!qelTrianglePlane_ContainsXY(v, point.x, point.y)) continue;
        // The gap ignores direction: a point at z 130 over floors at 0 and 128 has gaps 130 and 2
        // and gets the upper one, and a floor slightly above the point can win as well.
        const float gap = std::fabs(point.z - qelTrianglePlane_HeightAt(v, point.x, point.y));
        if (best < 0 || gap < bestGap) {
            best = static_cast<int32>(i);
            bestGap = gap;
        }
    }
    if (best >= 0) return best;
    // Reached only with best still -1, so the first triangle is taken outright and sets the
    // distance to beat.
    float bestDistance = 0.0f;
    for (uint32 i = 0; i < triangles.Length(); i++) {
        const qelVec3 (&v)[3] = triangles[i].v;
        const qelVec3 centroid = (v[0] + v[1] + v[2]) * (1.0f / 3.0f);
        const float distance = (centroid - point).Unit();
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int32>(i);
            bestDistance = distance;
        }
    }
    return best;
}

void MapBuild_RegionVertices(const qelArray<mapPoint_t>& points, const mapBuildRegion_t& region,
                             qelVec3 (&out)[3]) {
    for (int32 i = 0; i < 3; i++) {
        const mapPoint_t& point = points[static_cast<uint32>(region.points[i])];
        out[i] = qelVec3(point.x, point.y, point.floorZ);
    }
}

void MapFile_LinkRegionEdges(const qelArray<mapPoint_t>& points, qelArray<mapBuildRegion_t>& regions) {
    for (uint32 r = 0; r < regions.Length(); r++) LinkSharedEdges(regions, r);
    // Fills only the slots the first loop left open, and must come second: LinkSharedEdges resets
    // links to -1 and would wipe these. The link runs one way; the region below gets none back.
    for (uint32 r = 0; r < regions.Length(); r++) {
        mapBuildRegion_t& region = regions[r];
        if (!(region.record.flags & RSF_BRIDGE)) continue;
        for (int32 s = 0; s < 3; s++) {
            if (region.links[s] == -1) region.links[s] = RegionBelowEdge(points, regions, r, s);
        }
    }
}

// Each region not yet in a set starts a new one and floods outward; setOfRegion is both the result
// and the visited mark. With 0 and 1 linked and alike and 2 different, it ends as 0, 0, 1. Areas
// with equal records but no links between them get separate sets.
void MapFile_FloodRegionSet(const qelArray<mapBuildRegion_t>& regions, qelArray<mapRegionSet_t>& sets,
                             qelArray<int16>& setOfRegion) {
    const uint32 count = regions.Length();
    sets.Clear();
    setOfRegion.Clear();
    for (uint32 r = 0; r < count; r++) setOfRegion.Push(-1);
    // An explicit stack: a level's connected floor can hold thousands of
    // regions, too deep for recursion.
    qelStack<uint32> pending(256);
    for (uint32 first = 0; first < count; first++) {
        if (setOfRegion[first] >= 0) continue;
        mapRegionSet_t record = regions[first].record;
        record.flags &= ~uint32{REGION_VISITED};
        const int16 set = static_cast<int16>(sets.Length());
        sets.Push(record);
        setOfRegion[first] = set;
        pending.Clear();
        pending.Push(first);
        while (pending.Count() > 0) {
            const uint32 r = pending.Top();
            pending.Pop();
            for (int16 link : regions[r].links) {
                if (link < 0 || static_cast<uint32>(link) >= count || setOfRegion[static_cast<uint32>(link)] >= 0) {
                    continue;
                }
                if (!SameRecord(regions[static_cast<uint32>(link)].record, record)) continue;
                // Marked on pushing, not on popping, so a region reachable from several neighbours
                // enters the stack once.
                setOfRegion[static_cast<uint32>(link)] = set;
                pending.Push(static_cast<uint32>(link));
            }
        }
    }
}

void MapFile_BuildRegions(const qelArray<mapPoint_t>& points, qelArray<mapBuildRegion_t>& regions, qelMapData& out) {
    MapFile_LinkRegionEdges(points, regions);
    qelArray<int16> setOfRegion;
    MapFile_FloodRegionSet(regions, out.regionSets, setOfRegion);
    out.regions.Clear();
    for (uint32 i = 0; i < regions.Length(); i++) {
        mapRegion_t* region = out.regions.PushNew();
        *region = mapRegion_t();
        region->region_id = setOfRegion[i];
        // The upper flag bits survive only in the set's record, reached through region_id.
        region->flags = static_cast<uint16>(regions[i].record.flags & 0xFFFF & ~uint32{REGION_VISITED});
        for (int32 v = 0; v < 3; v++) {
            region->points[v] = regions[i].points[v];
            region->links[v] = regions[i].links[v];
        }
        region->drawOrder = regions[i].drawOrder;
    }
}

bool MapFile_BuildGrid(const qelArray<mapPlacementEntry_t>& placements, const qelArray<mapPoint_t>& points,
                       qelMapData& out) {
    qelBBox all;
    for (const mapPlacementEntry_t& placement : placements) {
        all.AddBox(qelBBox(placement.record.boundsMin, placement.record.boundsMax));
    }
    gridInfo_t info;
    if (placements.Length() > 0) {
        BuildGridInfo(info, all, MAP_GRID_CELL_SIZE);
    } else {
        // A level without placements is one cell over its points.
        qelBBox extent;
        for (const mapPoint_t& point : points) extent.AddPoint(qelVec3(point.x, point.y, point.floorZ));
        info.blockSize[0] = info.blockSize[1] = 1;
        info.min = qelVec2(extent.min.x, extent.min.y);
        info.max = qelVec2(extent.max.x, extent.max.y);
        info.size = info.max - info.min;
    }
    // Checked before out is touched, so a refusal leaves it as it was: 300 x 200 cells pass with
    // 60000, 300 x 300 do not with 90000.
    if (static_cast<int64>(info.blockSize[0]) * info.blockSize[1] > MAP_GRID_MAX_CELLS) return false;
    out.columns = static_cast<int16>(info.blockSize[0]);
    out.rows = static_cast<int16>(info.blockSize[1]);
    const int32 cells = info.blockSize[0] * info.blockSize[1];
    qelArray<qelBBox> cellBounds;
    // Sections and cell bounds are appended but sections are addressed from 0, so out must come in
    // with these arrays empty.
    for (int32 i = 0; i < cells; i++) {
        cellBounds.Push(qelBBox());
        out.sections.PushNew()->placements.Clear();
    }
    for (const mapPlacementEntry_t& placement : placements) {
        // With 2 columns over 0 to 2500 the cell rule makes them 1250 wide and shifts by 2: x 1247
        // falls in column 0, x 1248 in column 1.
        const int32 cell = std::max(GridInfo_CellOfPoint(info, placement.record.origin), 0);
        cellBounds[static_cast<uint32>(cell)].AddBox(qelBBox(placement.record.boundsMin, placement.record.boundsMax));
        out.sections[static_cast<uint32>(cell)].placements.Push(placement);
    }
    for (int32 row = 0; row < info.blockSize[1]; row++) {
        for (int32 column = 0; column < info.blockSize[0]; column++) {
            const uint32 cell = static_cast<uint32>(row * info.blockSize[0] + column);
            qelVec2 min;
            qelVec2 max;
            if (out.sections[cell].placements.Length() > 0) {
                min = qelVec2(cellBounds[cell].min.x - CELL_BOUNDS_MARGIN, cellBounds[cell].min.y - CELL_BOUNDS_MARGIN);
                max = qelVec2(cellBounds[cell].max.x + CELL_BOUNDS_MARGIN, cellBounds[cell].max.y + CELL_BOUNDS_MARGIN);
            } else {
                min = max = qelVec2(info.min.x + info.size.x / static_cast<float>(info.blockSize[0]) * column,
                                    info.min.y + info.size.y / static_cast<float>(info.blockSize[1]) * row);
            }
            // Two floats per cell, pushed for empty cells too, so cell i keeps its x at 2i and its
            // y at 2i + 1.
            out.cellMins.Push(min.x);
            out.cellMins.Push(min.y);
            out.cellMaxs.Push(max.x);
            out.cellMaxs.Push(max.y);
        }
    }
    return true;
}
