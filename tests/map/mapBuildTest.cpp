#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "game/levelData/mapBuild.h"
#include "game/levelData/mapPlacement.h"
#include "game/levelData/regionFlags.h"
#include "map/mapFixtures.h"

using namespace mapfixture;

namespace mapBuildTest {

// A strip of squares along x, two triangles each, all of one record.
struct Strip {
    qelArray<mapPoint_t> points;
    qelArray<mapBuildRegion_t> regions;

    Strip(int32 squares, float z = 0.0f, float x0 = 0.0f) { Add(squares, z, x0); }

    void Add(int32 squares, float z, float x0) {
        const int16 base = static_cast<int16>(points.Length());
        for (int32 i = 0; i <= squares; i++) {
            points.Push({x0 + 100.0f * float(i), 0.0f, z, z + 128.0f});
            points.Push({x0 + 100.0f * float(i), 100.0f, z, z + 128.0f});
        }
        for (int32 i = 0; i < squares; i++) {
            const int16 a = static_cast<int16>(base + 2 * i);
            AddTriangle(a, static_cast<int16>(a + 2), static_cast<int16>(a + 3));
            AddTriangle(a, static_cast<int16>(a + 3), static_cast<int16>(a + 1));
        }
    }
    void AddTriangle(int16 a, int16 b, int16 c) {
        mapBuildRegion_t* region = regions.PushNew();
        *region = mapBuildRegion_t();
        region->record = DefaultRegionSet();
        region->points[0] = a;
        region->points[1] = b;
        region->points[2] = c;
    }
};

void ExpectLinks(const mapBuildRegion_t& region, int16 l0, int16 l1, int16 l2) {
    EXPECT_EQ(region.links[0], l0);
    EXPECT_EQ(region.links[1], l1);
    EXPECT_EQ(region.links[2], l2);
}

TEST(MapBuild, SquareOfTwoTrianglesLinksItsSharedEdgeBothWays) {
    qelMapData tiny = TinyMap();
    qelArray<mapBuildRegion_t> regions;
    for (const mapRegion_t& record : tiny.regions) {
        mapBuildRegion_t* region = regions.PushNew();
        *region = mapBuildRegion_t();
        for (int i = 0; i < 3; i++) region->points[i] = record.points[i];
    }
    MapFile_LinkRegionEdges(tiny.points, regions);
    ExpectLinks(regions[0], 1, -1, -1);
    ExpectLinks(regions[1], -1, 0, -1);
}

TEST(MapBuild, BridgeOpenEdgeTakesTheClosestRegionBelowAndOthersStayOpen) {
    // Three floors under one strip square: heights 0, 50 and 50 again (equal
    // drops: the first listed wins); the bridge square lies at 100.
    Strip strip(1, 0.0f);
    strip.Add(1, 50.0f, 0.0f);
    strip.Add(1, 50.0f, 0.0f);
    strip.Add(1, 100.0f, 0.0f);
    for (uint32 r = 6; r < 8; r++) strip.regions[r].record.flags |= RSF_BRIDGE;
    MapFile_LinkRegionEdges(strip.points, strip.regions);
    // Region 6 is (a, a+2, a+3): its edge 1 (a+2..a) and edge 2 (a+3..a+2)
    // are open and lie over the square; edge 0 is shared with region 7.
    ExpectLinks(strip.regions[6], 7, 2, 2);
    // The lower floors are no bridges: their open edges stay open.
    ExpectLinks(strip.regions[0], 1, -1, -1);
    ExpectLinks(strip.regions[2], 3, -1, -1);
}

TEST(MapBuild, TrianglePlaneHeightAndInsideTest) {
    const qelVec3 slope[3] = {qelVec3(0, 0, 0), qelVec3(100, 0, 50), qelVec3(100, 100, 50)};
    EXPECT_FLOAT_EQ(qelTrianglePlane_HeightAt(slope, 50.0f, 10.0f), 25.0f);
    EXPECT_TRUE(qelTrianglePlane_ContainsXY(slope, 60.0f, 20.0f));
    EXPECT_TRUE(qelTrianglePlane_ContainsXY(slope, 50.0f, 0.0f));  // on an edge
    EXPECT_FALSE(qelTrianglePlane_ContainsXY(slope, 20.0f, 60.0f));
    const qelVec3 wall[3] = {qelVec3(0, 0, 0), qelVec3(100, 0, 0), qelVec3(100, 0, 90)};
    EXPECT_FLOAT_EQ(qelTrianglePlane_HeightAt(wall, 10.0f, 0.0f), 30.0f);  // the mean height
}

TEST(MapBuild, RegionSetsJoinConnectedIdenticalRecordsOnly) {
    struct Case {
        const char* name;
        void (*change)(Strip&);
        int32 sets;
        int16 setOfLast;
    };
    const Case cases[] = {
        {"one connected strip", [](Strip&) {}, 1, 0},
        {"two unconnected strips", [](Strip& s) { s.Add(2, 0.0f, 1000.0f); }, 2, 1},
        {"padding byte differs", [](Strip& s) { s.regions[3].record.padding[1] = 1; }, 3, 2},
        {"visit bit ignored", [](Strip& s) { s.regions[2].record.flags |= REGION_VISITED; }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip strip(2);
        c.change(strip);
        MapFile_LinkRegionEdges(strip.points, strip.regions);
        qelArray<mapRegionSet_t> sets;
        qelArray<int16> setOfRegion;
        MapFile_FloodRegionSet(strip.regions, sets, setOfRegion);
        EXPECT_EQ(static_cast<int32>(sets.Length()), c.sets);
        EXPECT_EQ(setOfRegion[0], 0);
        EXPECT_EQ(setOfRegion[setOfRegion.Length() - 1], c.setOfLast);
        EXPECT_EQ(sets[0].flags & REGION_VISITED, 0u);
    }
}

TEST(MapBuild, RegionSetNumbersFollowTheLowestRegionOfEachSet) {
    Strip strip(3);
    // Regions 0-1 and 4-5 keep the default; 2-3 become water.
    strip.regions[2].record.flags |= RSF_WATER;
    strip.regions[3].record.flags |= RSF_WATER;
    MapFile_LinkRegionEdges(strip.points, strip.regions);
    qelArray<mapRegionSet_t> sets;
    qelArray<int16> setOfRegion;
    MapFile_FloodRegionSet(strip.regions, sets, setOfRegion);
    const int16 expected[6] = {0, 0, 1, 1, 2, 2};
    for (uint32 r = 0; r < 6; r++) EXPECT_EQ(setOfRegion[r], expected[r]) << r;
    EXPECT_EQ(sets[1].flags, uint32{RSF_WATER});
}

TEST(MapBuild, FloodWalksALongFloorWithoutRecursion) {
    Strip strip(5000);
    // Links of a strip are local: set them directly instead of the quadratic search.
    for (uint32 r = 0; r < strip.regions.Length(); r++) {
        if (r > 0) strip.regions[r].links[r % 2 == 0 ? 1 : 0] = static_cast<int16>(r - 1);
        if (r + 1 < strip.regions.Length()) strip.regions[r].links[2] = static_cast<int16>(r + 1);
    }
    qelArray<mapRegionSet_t> sets;
    qelArray<int16> setOfRegion;
    MapFile_FloodRegionSet(strip.regions, sets, setOfRegion);
    EXPECT_EQ(sets.Length(), 1u);
    EXPECT_EQ(setOfRegion[9999], 0);
}

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 product{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            for (int k = 0; k < 3; k++) product[r][c] += a[r][k] * b[k][c];
        }
    }
    return product;
}

// The textbook turn about one axis (column vectors): the matrix of the unit
// quaternion Q(axis, angle), so a Hamilton product of such quaternions is
// the product of their matrices in the same order.
Matrix3 AxisMatrix(int axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    if (axis == 0) return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    if (axis == 1) return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

TEST(MapPlacement, MatrixAndBoundsTurnByPitchThenRollThenYawAsHamiltonProducts) {
    mapStaticMesh_t placement{};
    placement.yaw = 0.5f;
    placement.pitch = 0.3f;
    placement.roll = 0.2f;
    placement.scale = qelVec3(1.0f, 2.0f, 3.0f);
    placement.origin = qelVec3(10.0f, 20.0f, 30.0f);
    // q = Q(x, pitch) Q(y, roll) Q(z, yaw); rows scaled, origin in row 3.
    const Matrix3 turn = Multiply(Multiply(AxisMatrix(0, 0.3), AxisMatrix(1, 0.2)), AxisMatrix(2, 0.5));
    const double scale[3] = {1.0, 2.0, 3.0};
    const qelMatrix matrix = MapPlacement_Matrix(placement);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(matrix[r][c], turn[r][c] * scale[r], 1e-5) << r << " " << c;
    }
    EXPECT_EQ(matrix[3][0], 10.0f);
    EXPECT_EQ(matrix[3][1], 20.0f);
    EXPECT_EQ(matrix[3][2], 30.0f);

    // The bounds: every corner of the mesh box through the scaled turn (row
    // vectors), then the origin and half a unit each way.
    const qelBBox box(qelVec3(-1.0f, -2.0f, -3.0f), qelVec3(4.0f, 5.0f, 6.0f));
    double lowest[3] = {1e30, 1e30, 1e30}, highest[3] = {-1e30, -1e30, -1e30};
    for (int corner = 0; corner < 8; corner++) {
        const double p[3] = {(corner & 1) ? 4.0 : -1.0, (corner & 2) ? 5.0 : -2.0, (corner & 4) ? 6.0 : -3.0};
        for (int c = 0; c < 3; c++) {
            double turned = 0.0;
            for (int r = 0; r < 3; r++) turned += p[r] * turn[r][c] * scale[r];
            lowest[c] = std::min(lowest[c], turned);
            highest[c] = std::max(highest[c], turned);
        }
    }
    const qelBBox bounds = MapPlacement_Bounds(placement, &box);
    const double origin[3] = {10.0, 20.0, 30.0};
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(bounds.min[c], origin[c] + lowest[c] - 0.5, 1e-4) << c;
        EXPECT_NEAR(bounds.max[c], origin[c] + highest[c] + 0.5, 1e-4) << c;
    }
}

}  // namespace mapBuildTest
