#pragma once
// Floors made of 100-unit squares for the reject builder's tests: each
// square two counter-clockwise triangles (lower-right first), every edge
// two triangles share linked both ways, every other edge a wall.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/levelData/mapBuild.h"
#include "game/levelData/mapData.h"
#include "map/mapFixtures.h"
#include "system/parallelJobManager.h"
#include "tools/reject/rejectBuilder.h"

namespace rejectfixture {

constexpr float SIDE = 100.0f;

// The region of the lower-right triangle of square (column, row) is
// 2 * (its place in the list); the upper-left one follows it.
inline qelMapData Squares(const std::vector<std::pair<int, int>>& squares) {
    qelMapData map = mapfixture::TinyMap();
    map.points.Clear();
    map.regions.Clear();
    for (const auto& [column, row] : squares) {
        const float x = static_cast<float>(column) * SIDE;
        const float y = static_cast<float>(row) * SIDE;
        const int16 first = static_cast<int16>(map.points.Length());
        map.points.Push({x, y, 0.0f, 128.0f});
        map.points.Push({x + SIDE, y, 0.0f, 128.0f});
        map.points.Push({x + SIDE, y + SIDE, 0.0f, 128.0f});
        map.points.Push({x, y + SIDE, 0.0f, 128.0f});
        map.regions.Push(mapfixture::Region(0, first, first + 1, first + 2, -1, -1, -1));
        map.regions.Push(mapfixture::Region(0, first, first + 2, first + 3, -1, -1, -1));
    }
    // Edge j runs from corner (j + 2) mod 3 to corner j; a neighbour runs
    // the same edge the other way.
    const auto corner = [&](const mapRegion_t& region, int32 j) {
        const mapPoint_t& p = map.points[static_cast<uint32>(region.points[j])];
        return std::make_pair(p.x, p.y);
    };
    const int32 count = static_cast<int32>(map.regions.Length());
    for (int32 a = 0; a < count; a++) {
        mapRegion_t& region = map.regions[static_cast<uint32>(a)];
        for (int32 j = 0; j < 3; j++) {
            for (int32 b = 0; b < count; b++) {
                const mapRegion_t& other = map.regions[static_cast<uint32>(b)];
                for (int32 k = 0; b != a && k < 3; k++) {
                    if (corner(region, (j + 2) % 3) == corner(other, k) &&
                        corner(region, j) == corner(other, (k + 2) % 3)) {
                        region.links[j] = static_cast<int16>(b);
                    }
                }
            }
        }
    }
    return map;
}

// A corridor one square wide: length squares east from (0, 0).
inline std::vector<std::pair<int, int>> Corridor(int length) {
    std::vector<std::pair<int, int>> squares;
    for (int i = 0; i < length; i++) squares.push_back({i, 0});
    return squares;
}

// The corridor east, then a leg north from its last square.
inline std::vector<std::pair<int, int>> LCorridor(int eastLength, int northLength) {
    std::vector<std::pair<int, int>> squares = Corridor(eastLength);
    for (int i = 1; i <= northLength; i++) squares.push_back({eastLength - 1, i});
    return squares;
}

// Prepares the map and runs every region's job on the job manager: the rows
// are then in Reject_Regions().
inline void BuildRows(const qelMapData& map) {
    Reject_PrepareRegions(map);
    qelParallelJobList* list = Reject_AllocJobList();
    Reject_RunJobs(list);
    g_pParallelJobManager->FreeJobList(list);
}

inline bool RowHas(const mapBitTable_t& table, int32 row, int32 bit) {
    return table.bytes[static_cast<uint32>(row * table.rowBytes + (bit >> 3))] & (1 << (bit & 7));
}

// The region of the map under (x, y), -1 for none.
inline int32 RegionAt(const qelMapData& map, float x, float y) {
    for (uint32 i = 0; i < map.regions.Length(); i++) {
        qelVec3 corners[3];
        for (int32 j = 0; j < 3; j++) {
            const mapPoint_t& p = map.points[static_cast<uint32>(map.regions[i].points[j])];
            corners[j] = qelVec3(p.x, p.y, p.floorZ);
        }
        if (qelTrianglePlane_ContainsXY(corners, x, y)) return static_cast<int32>(i);
    }
    return -1;
}

// The demo level's table as built: 56 rows of 8 bytes, each with its own
// bit, and the start floor's row without the ledge behind its north edge.
inline void ExpectDemoTable(const qelMapData& map) {
    constexpr int32 DEMO_REGIONS = 56;
    ASSERT_EQ(map.reject.rowCount, DEMO_REGIONS);
    ASSERT_EQ(map.reject.rowBytes, 8);
    for (int32 i = 0; i < DEMO_REGIONS; i++) EXPECT_TRUE(RowHas(map.reject, i, i)) << i;
    const int32 startFloor = RegionAt(map, 200.0f, 650.0f);
    const int32 ledge = RegionAt(map, 420.0f, 2760.0f);
    ASSERT_GE(startFloor, 0);
    ASSERT_GE(ledge, 0);
    EXPECT_FALSE(RowHas(map.reject, startFloor, ledge));
}

}  // namespace rejectfixture
