// World queries over worlds filled in code: the grid cells, the region under
// a point, the marks, and the visibility and reject rows.

#include <gtest/gtest.h>

#include <ostream>

#include "framework/assertDumps.h"
#include "support/worldBuilder.h"

namespace worldQueryTest {

// 4 columns over 4505.6 units from x 0 (cells of 1126 after truncation), 3
// rows over 3000 from y -1500.
class Grid : public testing::Test {
protected:
    // Sets the grid up by hand, with no level loaded. The extent is stored separately as size, so
    // a test that changes min or max has to update it too. The 12 sections match the 4 x 3 cells,
    // so every cell index has a section of its own.
    void SetUp() override {
        gridInfo_t& grid = m_world.m_gridInfo;
        grid.blockSize[0] = 4;
        grid.blockSize[1] = 3;
        grid.min = qelVec2(0.0f, -1500.0f);
        grid.max = qelVec2(4505.6f, 1500.0f);
        grid.size = grid.max - grid.min;
        AddSections(12);
    }
    // Appends to whatever the world already holds. A test that wants a different count empties
    // m_gridBounds first.
    void AddSections(int32 count) {
        for (int32 i = 0; i < count; i++) m_world.m_gridBounds.PushNew();
    }
    // The section's index; -1 for null, -2 for anything but a section.
    int32 IndexOf(const qelGridSection* section) {
        // Compares addresses, not contents, since the sections added here are all alike. The
        // separate -2 keeps a stray pointer from passing for the null result.
        if (!section) return -1;
        for (uint32 i = 0; i < m_world.m_gridBounds.Length(); i++) {
            if (section == &m_world.m_gridBounds[i]) return static_cast<int32>(i);
        }
        return -2;
    }

    qelWorldLocal m_world;
};

// Checks one point through three routes that must agree: the column and row pair, the section
// pointer and the flat cell index. Cells are numbered row by row, so (1122, 0) in column 1, row 1
// is cell 1 * 4 + 1 = 5. For x 4505 the division gives 4509 / 1126 = 4, one past the last column,
// and the clamp brings it back to 3. The points at 1e38 lie far outside the int32 range, so they
// also cover the conversion from float.
TEST_F(Grid, PointsMapToTheirCellClampedToTheBorder) {
    struct Case {
        float x, y;
        int32 column, row;
    };
    const Case cases[] = {
        // (x + 4) / 1126 with x truncated: 1121 is the last of column 0.
        {1121.0f, 0.0f, 0, 1},
        {1122.0f, 0.0f, 1, 1},
        {1121.9f, 0.0f, 0, 1},
        {4505.0f, 1499.0f, 3, 2},
        {0.0f, -1500.0f, 0, 0},
        {-1e9f, -1e9f, 0, 0},
        {1e9f, 1e9f, 3, 2},
        {-1e38f, 1e38f, 0, 2},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no case expects, so a call that leaves its outputs unwritten fails.
        int32 column = -1;
        int32 row = -1;
        m_world.PointToGridCell(qelVec3(c.x, c.y, 0.0f), column, row);
        EXPECT_EQ(column, c.column) << c.x << ", " << c.y;
        EXPECT_EQ(row, c.row) << c.x << ", " << c.y;
        EXPECT_EQ(IndexOf(m_world.GetGridCell(qelVec3(c.x, c.y, 0.0f))), c.row * 4 + c.column);
        EXPECT_EQ(GridInfo_CellOfPoint(m_world.m_gridInfo, qelVec3(c.x, c.y, 0.0f)), c.row * 4 + c.column);
    }
}

TEST_F(Grid, CellsAreLookedUpByColumnAndRowClampedToTheGrid) {
    // Row 2 of 4 columns starts at 8, so (1, 2) is 9. Each axis is clamped on its own: (7, 1)
    // becomes (3, 1), index 7, and (-3, 9) becomes (0, 2), index 8.
    EXPECT_EQ(IndexOf(m_world.GetGridCellAt(1, 2)), 9);
    EXPECT_EQ(IndexOf(m_world.GetGridCellAt(7, 1)), 7);
    EXPECT_EQ(IndexOf(m_world.GetGridCellAt(-3, 9)), 8);
}

TEST_F(Grid, AnIndexPastTheSectionsGivesTheLastAndNoSectionsGiveNull) {
    // Only the sections go; the grid still describes 4 x 3 cells, so a valid cell index meets an
    // empty array.
    m_world.m_gridBounds.Empty();
    EXPECT_EQ(m_world.GetGridCell(qelVec3(100, 100, 0)), nullptr);
    EXPECT_EQ(m_world.GetGridCellAt(0, 0), nullptr);

    AddSections(10);  // fewer than the 12 cells of the grid
    // The point falls in column 3, row 2, which is index 11. With 10 sections that is past the
    // end, so the last one, 9, is returned. Below, (1, 2) reaches 9 by itself and (1, 1) stays at
    // 5, so lookups within the array are left alone.
    EXPECT_EQ(IndexOf(m_world.GetGridCell(qelVec3(4000, 1000, 0))), 9);
    EXPECT_EQ(IndexOf(m_world.GetGridCellAt(3, 2)), 9);
    EXPECT_EQ(IndexOf(m_world.GetGridCellAt(1, 2)), 9);
    EXPECT_EQ(IndexOf(m_world.GetGridCellAt(1, 1)), 5);
}

TEST_F(Grid, ALevelWithoutPlacementsKeepsItsExtentsAtInfinity) {
    gridInfo_t& grid = m_world.m_gridInfo;
    grid.min = qelVec2(1e30f, 1e30f);
    grid.max = qelVec2(-1e30f, -1e30f);
    // The inverted extents give a negative size of about -2e30 on both axes. The lookup must still
    // come out at cell (0, 0).
    grid.size = grid.max - grid.min;
    int32 column = -1;
    int32 row = -1;
    m_world.PointToGridCell(qelVec3(0, 0, 0), column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    // Narrower than one unit a cell: cells of width 1.
    grid.min = qelVec2(0.0f, 0.0f);
    // The maximum is still at -1e30 here, so the result rests on min and size. With cells of width
    // 1, the point at 5 lies past the last column and row and is clamped to (3, 2).
    grid.size = qelVec2(0.0f, 0.0f);
    m_world.PointToGridCell(qelVec3(5, 5, 0), column, row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 2);
}

TEST(GridCell, AGridWithoutCellsHasNoCell) {
    gridInfo_t grid;
    EXPECT_EQ(GridInfo_CellOfPoint(grid, qelVec3(0, 0, 0)), -1);
    // One axis with cells is not enough: 3 columns without rows still make no cell.
    grid.blockSize[0] = 3;
    EXPECT_EQ(GridInfo_CellOfPoint(grid, qelVec3(0, 0, 0)), -1);
}

// Two floors stacked over one triangle, at heights 0 (region 0) and 100
// (region 1), and a small triangle far away (region 2).
class StackedFloors : public testing::Test {
protected:
    // The order of the calls fixes the region indices that the tests use. Finish comes last, once
    // all triangles are in.
    void SetUp() override {
        WorldBuilder builder(m_world);
        builder.AddTriangle(qelVec3(0, 0, 0), qelVec3(1000, 0, 0), qelVec3(0, 1000, 0));
        builder.AddTriangle(qelVec3(0, 0, 100), qelVec3(1000, 0, 100), qelVec3(0, 1000, 100));
        builder.AddTriangle(qelVec3(5000, 5000, 0), qelVec3(5030, 5000, 0), qelVec3(5000, 5030, 0));
        builder.Finish();
    }
    // A negative index stands for no region, so the case table can use -1 both for "skip nothing"
    // and for "nothing found". There is no upper check: the index must be below 3.
    qelRegion* Region(int32 index) { return index < 0 ? nullptr : &m_world.m_regions[static_cast<uint32>(index)]; }

    qelWorldLocal m_world;
};

// The first two centroids share x and y and differ in height, 0 against 100, so at z 50 they tie
// and at z 300 the upper one is nearer. The 99.95 case shows that a floor slightly above the point
// still counts as below it; without that tolerance the lower floor would win. The last two -1
// cases show that with a region to skip, the nearest centroid is not used as a fallback.
TEST_F(StackedFloors, TheNearestFloorBelowWinsAndOutsideTheNearestCentroid) {
    struct Case {
        const char* name;
        qelVec3 point;
        int32 skip;
        int32 expected;
    };
    const Case cases[] = {
        {"above the upper", {100, 100, 150}, -1, 1},
        {"between", {100, 100, 50}, -1, 0},
        {"just under the lower", {100, 100, -0.05f}, -1, 0},
        {"just under the upper", {100, 100, 99.95f}, -1, 1},
        {"on the border", {0, 500, 20}, -1, 0},
        {"under both", {100, 100, -5}, -1, 0},  // nearest centroid: the lower floor's
        {"outside, level with both centroids", {2000, 2000, 50}, -1, 0},  // the first of equals
        {"outside, high", {2000, 2000, 300}, -1, 1},
        {"outside, near the small one", {4000, 4000, 0}, -1, 2},
        {"skipping the upper", {100, 100, 150}, 1, 0},
        {"skipping the lower", {100, 100, 50}, 0, -1},
        {"outside, skipping", {2000, 2000, 50}, 2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_world.FindRegionAtPoint(Region(c.skip), c.point), Region(c.expected)) << c.name;
    }
}

// Outside every region the fallback measures centroid distances through the
// fast inverse square root. At squared distances 3548353 and 3548354 it is
// not monotonic: 1883.70605 against 1883.70593 (from the bit pattern and
// one Newton step, worked out apart from the engine), so the second region
// is nearer for the world though the first is nearer exactly.
TEST(NearestCentroid, IsMeasuredThroughTheFastInverseSquareRoot) {
    // No triangle lies over the origin, so the query has to fall back to the centroids. The
    // exactly nearer region is added first, so an exact distance, or a tie won by the first, would
    // give region 0 and fail the test.
    qelWorldLocal world;
    WorldBuilder builder(world);
    // Centroid (1200, 1452, 7): 1200² + 1452² + 7² = 3548353.
    builder.AddTriangle(qelVec3(1170, 1422, 7), qelVec3(1260, 1422, 7), qelVec3(1170, 1512, 7));
    // Centroid (1777, 625, 0): 1777² + 625² = 3548354.
    builder.AddTriangle(qelVec3(1747, 595, 0), qelVec3(1837, 595, 0), qelVec3(1747, 685, 0));
    builder.Finish();
    EXPECT_EQ(world.FindRegionAtPoint(nullptr, qelVec3(0, 0, 0)), &world.m_regions[1]);
}

TEST(WorldTrees, TheRegionTreeSpansThePointsAndTheActorTreeTheSectionsAndThePoints) {
    qelWorldLocal world;
    EXPECT_EQ(world.m_actorNodes.m_maxDepth, 8);
    EXPECT_EQ(world.m_actorNodes.m_dwBudget, 512u);
    EXPECT_EQ(world.m_actorNodes.Root(), nullptr);

    WorldBuilder builder(world);
    builder.AddTriangle(qelVec3(-100, 0, 5), qelVec3(900, 0, 7), qelVec3(-100, 400, -3));
    builder.Finish();
    EXPECT_EQ(world.m_regionNodes.m_bounds.min, qelVec3(-100, 0, -3));
    EXPECT_EQ(world.m_regionNodes.m_bounds.max, qelVec3(900, 400, 7));
    EXPECT_EQ(world.m_regionNodes.Root()->CountLinks(), 1);

    // The sections and the triangle's x from -100: 2100 x 1000, a
    // half-diagonal of 1163, split once at x 950.
    world.m_gridBounds.PushNew()->bounds = qelBBox(qelVec3(0, 0, -1000), qelVec3(1000, 1000, 1000));
    world.m_gridBounds.PushNew()->bounds = qelBBox(qelVec3(1000, 0, -1000), qelVec3(2000, 1000, 1000));
    // The sections have to be in place before this call, as the bounds are taken from them: x -100
    // comes from the triangle, the rest from the sections. The depth and budget rise from the
    // initial 8 and 512 to 9 and 1024.
    world.BuildActorNodes();
    EXPECT_EQ(world.m_actorNodes.m_maxDepth, 9);
    EXPECT_EQ(world.m_actorNodes.m_dwBudget, 1024u);
    EXPECT_EQ(world.m_actorNodes.m_bounds.min, qelVec3(-100, 0, -1000));
    EXPECT_EQ(world.m_actorNodes.m_bounds.max, qelVec3(2000, 1000, 1000));
    // The root and its two halves. Each half is 1050 x 1000 with a half-diagonal of 725 and is not
    // split again. The split at 950 is the middle of -100 and 2000.
    EXPECT_EQ(world.m_actorNodes.m_dwNodesUsed, 3u);
    EXPECT_EQ(world.m_actorNodes.Root()->m_split, 950.0f);
    EXPECT_EQ(world.m_actorNodes.Root()->CountLinks(), 0);
}

TEST(FindRegionAtPoint, AWorldWithoutRegionsFindsNone) {
    qelWorldLocal world;
    EXPECT_EQ(world.FindRegionAtPoint(nullptr, qelVec3(0, 0, 0)), nullptr);
}

// One bit per region, rounded up to 64-bit words: 64 regions fill 8 bytes exactly, and the 65th
// needs a second word.
TEST(RegionMarks, TheMaskHoldsWholeWordsForEveryRegion) {
    const struct {
        int32 regions;
        int32 bytes;
    } cases[] = {{1, 8}, {64, 8}, {65, 16}};
    for (const auto& c : cases) {
        qelWorldLocal world;
        WorldBuilder builder(world);
        // The triangles may coincide, because only their number matters here.
        for (int32 i = 0; i < c.regions; i++) builder.AddTriangle(qelVec3(0, 0, 0), qelVec3(1, 0, 0), qelVec3(0, 1, 0));
        builder.Finish();
        EXPECT_EQ(world.m_regionMarks.GetSize(), c.bytes) << c.regions;
    }
}

TEST_F(StackedFloors, MarksAreSetTestedAndClearedByIndexOrRegion) {
    EXPECT_FALSE(m_world.TestRegionBit(-1));
    m_world.SetRegionBitOf(Region(2));
    m_world.SetRegionBit(0);
    EXPECT_TRUE(m_world.TestRegionBitOf(Region(2)));
    EXPECT_TRUE(m_world.TestRegionBit(0));
    EXPECT_FALSE(m_world.TestRegionBit(1));
    // Bits 0 and 2 give 1 + 4 = 5, so the lowest bit of the first byte is region 0.
    EXPECT_EQ(m_world.m_regionMarks.GetMask()[0], 0x5);

    // Past the mask's 64 bits, or no region at all: nothing changes.
    m_world.SetRegionBit(64);
    m_world.SetRegionBit(-1);
    m_world.SetRegionBitOf(nullptr);
    EXPECT_FALSE(m_world.TestRegionBit(64));
    EXPECT_FALSE(m_world.TestRegionBitOf(nullptr));
    // Looks at the remaining bytes of the 8-byte mask as well, so a rejected index that wrote to
    // another byte would show.
    for (int32 i = 1; i < 8; i++) EXPECT_EQ(m_world.m_regionMarks.GetMask()[i], 0) << i;
    EXPECT_EQ(m_world.m_regionMarks.GetMask()[0], 0x5);

    m_world.ClearRegionBits();
    EXPECT_FALSE(m_world.TestRegionBit(0));
    EXPECT_FALSE(m_world.TestRegionBit(2));
}

TEST(RegionMarks, WithoutAMaskTheyReportItAndReadClear) {
    // Collects the reported conditions, so it must exist before the calls that are expected to
    // report.
    AssertDumps dumps;
    qelWorldLocal world;
    EXPECT_FALSE(world.TestRegionBit(-1));
    world.SetRegionBit(-1);
    EXPECT_TRUE(dumps.Conditions().empty()) << "a negative index gives up first";
    EXPECT_FALSE(world.TestRegionBit(3));
    world.SetRegionBit(3);
    world.ClearRegionBits();
    EXPECT_FALSE(world.TestRegionBit(3));
    // Four calls run with index 3 or clear the marks while there is no mask, yet three reports are
    // expected. A change to which of them report breaks this list.
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"m_pMask", "m_pMask", "m_pMask"}));
}

// Rows of 8 bytes: bit j of row r is set when (r + j) is a multiple of 3.
qelChunkArchive* PatternRows(int32 rows) {
    // Each call allocates a new archive, so visibility and reject get one each. The loop sets bits
    // and clears none, so it relies on the rows starting out zeroed.
    auto* archive = new qelChunkArchive(8, rows);
    for (int32 r = 0; r < rows; r++) {
        uint8* row = archive->GetChunk(r);
        for (int32 j = 0; j < 64; j++) {
            // Bits run from the lowest of each byte upwards. In row 1, j = 11 gives 12, a multiple
            // of 3, and sets bit 3 of byte 1.
            if ((r + j) % 3 == 0) row[j / 8] = static_cast<uint8>(row[j / 8] | (1 << (j % 8)));
        }
    }
    return archive;
}

// Visibility takes the row from the region and the bit from the placement's index; reject takes
// the row from the first region and the bit from the second. Without rows, or with a null region,
// both answer true.
TEST_F(StackedFloors, VisibilityAndRejectReadBitJOfRowR) {
    qelStaticMeshPlacement placement;
    for (int32 r = 0; r < 3; r++) {
        placement.index = 5;
        EXPECT_TRUE(m_world.CheckVisibility(&placement, Region(r))) << "no rows: everything is seen";
        EXPECT_TRUE(m_world.CheckReject(Region(r), Region(0)));
    }
    m_world.m_pVisibility = PatternRows(3);
    m_world.m_pReject = PatternRows(3);
    for (int32 r = 0; r < 3; r++) {
        for (int32 j = 0; j < 64; j++) {
            placement.index = j;
            EXPECT_EQ(m_world.CheckVisibility(&placement, Region(r)), (r + j) % 3 == 0) << r << ", " << j;
        }
        for (int32 d = 0; d < 3; d++) EXPECT_EQ(m_world.CheckReject(Region(r), Region(d)), (r + d) % 3 == 0);
    }
    EXPECT_TRUE(m_world.CheckVisibility(&placement, nullptr));
    EXPECT_TRUE(m_world.CheckReject(nullptr, Region(1)));
    EXPECT_TRUE(m_world.CheckReject(Region(1), nullptr));
}

TEST_F(StackedFloors, AnIndexPastARowIsReportedAndSeen) {
    AssertDumps dumps;
    m_world.m_pVisibility = PatternRows(3);
    m_world.m_pReject = PatternRows(3);
    qelStaticMeshPlacement placement;
    // A row of 8 bytes holds bits 0 to 63, so 64 is the first index past it.
    placement.index = 64;  // (1 + 64) % 3 != 0 would read as hidden
    EXPECT_TRUE(m_world.CheckVisibility(&placement, Region(1)));
    qelRegion stray;  // no region of this world
    placement.index = 1;
    EXPECT_TRUE(m_world.CheckVisibility(&placement, &stray));
    EXPECT_TRUE(m_world.CheckReject(&stray, Region(1)));
    // The first call reports once. Each call with the stray region reports twice: first the region
    // lookup, then the negative index it yields. The texts are compared literally and in order, so
    // rewording one of these assertions in the engine means changing it here too.
    EXPECT_EQ(dumps.Conditions(),
              (std::vector<std::string>{"placementNum < 8u * static_cast<uint32>(rowSize)",
                                        "regionNum < m_regions.Length()", "index >= 0",
                                        "nSource < m_regions.Length()", "index >= 0"}));
}

}  // namespace worldQueryTest
