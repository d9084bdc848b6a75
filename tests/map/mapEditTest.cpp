// Maps on disk and the editor's save over plain records: a file read and
// saved again gives its own bytes; region sets, the carried tables, the
// files that are refused (and leave the old file alone), and one block
// rewritten for a builder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archiveBytes.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapEdit.h"
#include "game/levelData/mapWriter.h"
#include "map/mapFixtures.h"
#include "support/fullDisk.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"

using namespace mapfixture;

namespace mapEditTest {

// Angles are in radians. Loading brings them within half of this on either side of zero.
constexpr float TWO_PI = 6.283185307179586f;
// A placement whose mesh is missing is boxed 64 each way, and every
// placement's bounds reach half a unit further.
constexpr float MISSING_MESH_REACH = 64.5f;
// Cell bounds reach this far past their placements.
constexpr float CELL_MARGIN = 10.24f;

// Gives the bytes a map has on disk, without a file. The tests use it both to write their input
// and to state what a file must hold afterwards.
ByteVector Build(const qelMapData& map) {
    qelBlockArchive archive;
    MapFile_Build(map, archive);
    return BytesOf(archive);
}

std::string WriteBytes(const TempDir& dir, const std::string& name, const ByteVector& bytes) {
    // The string is made from a pair of iterators, which keeps the zero bytes a map is full of; a
    // C string would end at the first one.
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string WriteMap(const TempDir& dir, const std::string& name, const qelMapData& map) {
    return WriteBytes(dir, name, Build(map));
}

mapPlacementEntry_t MissingMeshPlacement(float x, float y) {
    mapPlacementEntry_t placement;
    placement.record = Placement(x, y, 0.0f);
    for (int32 axis = 0; axis < 3; axis++) {
        // The bounds are filled in as a save works them out for a mesh that cannot be found. At x
        // = 300 they run from 235.5 to 364.5.
        placement.record.boundsMin[axis] = placement.record.origin[axis] - MISSING_MESH_REACH;
        placement.record.boundsMax[axis] = placement.record.origin[axis] + MISSING_MESH_REACH;
    }
    placement.meshName = "meshes/missing.staticmesh";
    return placement;
}

// Minimums and maximums are separate flat lists with two floats for each cell, so cells have to be
// pushed in cell order, x before y.
void PushCell(qelMapData& map, float minX, float minY, float maxX, float maxY) {
    map.cellMins.Push(minX);
    map.cellMins.Push(minY);
    map.cellMaxs.Push(maxX);
    map.cellMaxs.Push(maxY);
}

void SetRows(mapBitTable_t& table, int32 rows, uint8 first) {
    table.rowBytes = 8;
    table.rowCount = rows;
    table.bytes.Clear();
    // Rising bytes make each row differ from the others, so a row lost or shifted shows in a
    // comparison. With 3 rows from 100, the bytes run from 100 to 123.
    for (int32 i = 0; i < rows * 8; i++) table.bytes.Push(static_cast<uint8>(first + i));
}

// A map exactly as saving derives it: the tiny square's two regions, a
// bridge over it whose open edges link down to the floor under their
// midpoints, two placements whose meshes are missing far enough apart for
// two cells across and one down (bounds -64.5 .. 2464.5 by -64.5 .. 1264.5),
// an actor without a component list and one with components, a sky, and
// tables for three regions and two cells.
qelMapData TwoCellBridgeMap() {
    qelMapData map = FullMap();
    // The square has points 0 to 3, so the bridge's three points get the numbers 4, 5 and 6 that
    // its region uses below.
    map.points.Push({40.0f, 20.0f, 50.0f, 60.0f});
    map.points.Push({80.0f, 60.0f, 50.0f, 60.0f});
    map.points.Push({20.0f, 60.0f, 50.0f, 60.0f});
    mapRegionSet_t bridge = DefaultRegionSet();
    bridge.flags = 0x20;
    map.regionSets.Push(bridge);
    // Edge 0's midpoint (30, 40) and edge 2's (50, 60) lie over region 1,
    // edge 1's (60, 40) over region 0.
    mapRegion_t region = Region(1, 4, 5, 6, 1, 0, 1);
    region.flags = 0x20;
    map.regions.Push(region);

    map.columns = 2;
    map.rows = 1;
    map.cellMins.Clear();
    map.cellMaxs.Clear();
    map.sections = qelArray<mapGridSection_t>();
    for (const qelVec2& at : {qelVec2(0.0f, 0.0f), qelVec2(2400.0f, 1200.0f)}) {
        const qelVec2 min(at.x - MISSING_MESH_REACH, at.y - MISSING_MESH_REACH);
        const qelVec2 max(at.x + MISSING_MESH_REACH, at.y + MISSING_MESH_REACH);
        // The reach is taken off first and the margin after it, in float. The round trip compares
        // bytes, so a different order of rounding could fail on the last bit.
        PushCell(map, min.x - CELL_MARGIN, min.y - CELL_MARGIN, max.x + CELL_MARGIN, max.y + CELL_MARGIN);
    }
    map.sections.PushNew()->placements.Push(MissingMeshPlacement(0.0f, 0.0f));
    map.sections.PushNew()->placements.Push(MissingMeshPlacement(2400.0f, 1200.0f));

    mapActorEntry_t bare = map.actors[0];
    // The copy must lose both the flag and the components: an actor with no component list is not
    // the same as one whose list is empty.
    bare.hasComponentList = false;
    bare.components.Clear();
    bare.header.tid = 7;
    map.actors.Push(bare);

    // One row for each of the three regions. With another count the save would warn, and the round
    // trip expects no warnings.
    SetRows(map.visibility, 3, 1);
    SetRows(map.reject, 3, 100);
    // Lightmap sections go with the grid cells, so the second cell needs one too, even with no
    // lookups in it.
    map.lightmaps.sections.PushNew()->lookups.Clear();
    return map;
}

// Four cells, two by two, with a placement in the first and the last, and
// lightmaps of four sections without lookups or pages.
qelMapData FourCellMap() {
    qelMapData map = TinyMap();
    map.columns = 2;
    map.rows = 2;
    map.cellMins.Clear();
    map.cellMaxs.Clear();
    map.sections.Clear();
    for (int32 cell = 0; cell < 4; cell++) {
        // These bounds are mere fillers and not what a save derives, so this map serves for
        // carrying tables over and not for a byte-for-byte round trip.
        PushCell(map, 0.0f, 0.0f, 1.0f, 1.0f);
        map.sections.PushNew()->placements.Clear();
        map.lightmaps.sections.PushNew()->lookups.Clear();
    }
    map.sections[0].placements.Push(MissingMeshPlacement(0.0f, 0.0f));
    // The two boxes span 2300 + 129 = 2429 units each way, which keeps the grid at two by two when
    // the level is saved again.
    map.sections[3].placements.Push(MissingMeshPlacement(2300.0f, 2300.0f));
    map.lightmaps.present = true;
    SetRows(map.visibility, 2, 1);
    SetRows(map.reject, 2, 50);
    return map;
}

mapEditLevel_t LevelOf(const std::string& path) {
    qelMapData map;
    mapReadReport_t report;
    // EXPECT is used because ASSERT needs a function that returns nothing. After a failed read the
    // test goes on with whatever the map holds, so look at this failure first.
    EXPECT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
    mapEditLevel_t level;
    // No mesh lookup is passed, so these levels rely on placements whose meshes are missing.
    MapEdit_FromMapData(map, nullptr, level);
    return level;
}

// Looks for part of a warning, so a test need not spell out the whole message with its paths.
bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
    for (const std::string& text : texts) {
        if (text.find(wanted) != std::string::npos) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Round trips

TEST(MapEditSave, AMapAsSavingDerivesItComesBackByteForByte) {
    TempDir dir;
    const std::string in = WriteMap(dir, "in.map", TwoCellBridgeMap());
    const std::string out = dir.File("out.map");
    RecordingSystem messages;
    // The third argument is the file last loaded, from which the save takes the tables it does not
    // derive. The output is another file, so both can be compared afterwards.
    ASSERT_TRUE(MapEdit_Save(LevelOf(in), out.c_str(), in.c_str()));
    for (int32 block = 0; block < mapFile::BLOCK_COUNT; block++) {
        // Comparing block by block names the one that differs; the comparison of whole files below
        // adds the table of blocks and whatever lies between them.
        EXPECT_EQ(TopBlock(ReadBytes(out), block), TopBlock(ReadBytes(in), block)) << mapFile::BlockName(block);
    }
    EXPECT_EQ(ReadBytes(out), ReadBytes(in));
    EXPECT_TRUE(messages.Warnings().empty());
}

TEST(MapEditLoad, RegionsTakeTheirSetAndOwnFlagsPlacementsTheirMeshAndAnglesAreWrapped) {
    qelMapData map = TinyMap();
    // Region 0 is left as it is, to show that a flag on one region does not reach its neighbour in
    // the same set.
    map.regions[1].flags = 0x8;  // "Wall", which the set does not have
    map.actors[0].header.yaw = 4.0f;
    map.actors[0].header.pitch = -4.0f;
    map.actors[0].header.roll = 1.0f;
    map.sections[0].placements.Push(MissingMeshPlacement(300.0f, 0.0f));
    mapPlacementEntry_t turned = MissingMeshPlacement(600.0f, 0.0f);
    turned.record.yaw = 7.0f;
    map.sections[0].placements.Push(turned);
    mapEditLevel_t level;
    // The lookup knows one mesh and answers false for the others, so a single load covers both the
    // real box and the box for missing meshes.
    MapEdit_FromMapData(map, [](const char* name, qelBBox& out) {
        if (std::string(name) != "meshes/crate.staticmesh") return false;
        out = qelBBox(qelVec3(-10.0f, -20.0f, -30.0f), qelVec3(10.0f, 20.0f, 30.0f));
        return true;
    }, level);

    ASSERT_EQ(level.regions.Length(), 2u);
    EXPECT_EQ(level.regions[0].record.flags, 0u);
    EXPECT_EQ(level.regions[1].record.flags, 0x8u);
    EXPECT_EQ(level.regions[1].record.zFar, 1024.0f);
    EXPECT_EQ(level.regions[1].links[1], 0);

    ASSERT_EQ(level.placements.Length(), 3u);
    const mapStaticMesh_t& crate = level.placements[0].record;
    // The crate stands at (50, 50, 0). In x its box reaches 10 to each side and half a unit more,
    // so it runs from 39.5 to 60.5.
    EXPECT_EQ(crate.boundsMin, qelVec3(50.0f - 10.5f, 50.0f - 20.5f, 0.0f - 30.5f));
    EXPECT_EQ(crate.boundsMax, qelVec3(50.0f + 10.5f, 50.0f + 20.5f, 0.0f + 30.5f));
    const mapStaticMesh_t& missing = level.placements[1].record;
    EXPECT_EQ(missing.boundsMin, qelVec3(300.0f - 64.5f, -64.5f, -64.5f));
    EXPECT_EQ(missing.boundsMax, qelVec3(300.0f + 64.5f, 64.5f, 64.5f));
    // 7.0 is more than half a turn, so a full turn is taken off, leaving about 0.717. In the same
    // way the actor's yaw of 4.0 becomes about -2.283 and its pitch of -4.0 about 2.283, while a
    // roll of 1.0 is in range and stays exactly as it was.
    EXPECT_NEAR(level.placements[2].record.yaw, 7.0 - 2.0 * M_PI, 1e-5);

    EXPECT_NEAR(level.actors[0].header.yaw, 4.0 - 2.0 * M_PI, 1e-5);
    EXPECT_NEAR(level.actors[0].header.pitch, -4.0 + 2.0 * M_PI, 1e-5);
    EXPECT_EQ(level.actors[0].header.roll, 1.0f);
    EXPECT_LE(std::fabs(level.actors[0].header.yaw), TWO_PI / 2.0f);
}

// ---------------------------------------------------------------------------
// Region sets

// Two squares of two regions each, A (points 0 to 3) and B (4 to 7), apart;
// every region with the default set.
mapEditLevel_t TwoSquares() {
    mapEditLevel_t level;
    // The squares cover x from 0 to 100 and from 200 to 300. They share no point, so no edge can
    // connect them.
    for (float x : {0.0f, 200.0f}) {
        level.points.Push({x, 0.0f, 0.0f, 128.0f});
        level.points.Push({x + 100.0f, 0.0f, 0.0f, 128.0f});
        level.points.Push({x + 100.0f, 100.0f, 0.0f, 128.0f});
        level.points.Push({x, 100.0f, 0.0f, 128.0f});
    }
    for (int16 first : {0, 4}) {
        // Each square is a fan around its first point: 0 1 2 and 0 2 3, then 4 5 6 and 4 6 7. The
        // two triangles of a square share its diagonal and are connected through it.
        for (int16 second : {1, 2}) {
            mapBuildRegion_t* region = level.regions.PushNew();
            *region = mapBuildRegion_t();
            region->record = DefaultRegionSet();
            region->points[0] = first;
            region->points[1] = static_cast<int16>(first + second);
            region->points[2] = static_cast<int16>(first + second + 1);
        }
    }
    return level;
}

// One change to TwoSquares and what the saved file must show for it: the set number of each region
// in order, and the flags of set 0.
struct SetCase {
    const char* name;
    std::function<void(mapEditLevel_t&)> change;
    std::vector<int16> setOfRegion;
    uint32 firstSetFlags;
};

// GoogleTest prints a parameter through this when a case fails; without it the struct would appear
// as raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class MapEditSets : public testing::TestWithParam<SetCase> {};

// A set needs regions that are both identical and connected. Equal squares that lie apart
// therefore get sets 0 and 1, and one changed byte in region 1 gives it set 1 and pushes square B
// on to set 2. Padding counts as well, because records are compared in full.
const SetCase SET_CASES[] = {
    {"IdenticalConnectedRegionsShareOneSet", [](mapEditLevel_t& l) { l.regions.Resize(2); }, {0, 0}, 0},
    {"TwoIdenticalUnconnectedGroupsGiveTwo", [](mapEditLevel_t&) {}, {0, 0, 1, 1}, 0},
    {"AColourByteSplitsThem", [](mapEditLevel_t& l) { l.regions[1].record.landColor[2] = 1; }, {0, 1, 2, 2}, 0},
    {"APaddingByteSplitsThem", [](mapEditLevel_t& l) { l.regions[1].record.padding[1] = 1; }, {0, 1, 2, 2}, 0},
    {"SetsAreNumberedByTheirLowestRegion",
     [](mapEditLevel_t& l) {
         for (uint32 r : {2u, 3u}) l.regions[r].record.flags = 0x1;  // B is water
         qelArray<mapBuildRegion_t> order;
         // The new order is B, A, B, A. B's first region now has the lowest number, so B takes set
         // 0 with the water flag, and A takes set 1 although its regions lie between B's.
         for (uint32 r : {2u, 0u, 3u, 1u}) order.Push(l.regions[r]);
         l.regions = order;
     },
     {0, 1, 0, 1},
     0x1},
};

TEST_P(MapEditSets, AreSharedByConnectedRegionsWithIdenticalRecords) {
    const SetCase& c = GetParam();
    mapEditLevel_t level = TwoSquares();
    c.change(level);
    TempDir dir;
    const std::string path = dir.File("sets.map");
    // There is no last file here, so the save has no tables to carry over.
    ASSERT_TRUE(MapEdit_Save(level, path.c_str(), nullptr));
    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
    std::vector<int16> sets;
    for (const mapRegion_t& region : map.regions) sets.push_back(region.region_id);
    EXPECT_EQ(sets, c.setOfRegion);
    // Set numbers start at 0 and leave no gaps, so the count of sets is the highest number plus
    // one.
    EXPECT_EQ(map.regionSets.Length(), static_cast<uint32>(*std::max_element(sets.begin(), sets.end()) + 1));
    EXPECT_EQ(map.regionSets[0].flags, c.firstSetFlags);
}

// The case names become parts of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MapEditSets, testing::ValuesIn(SET_CASES),
                         [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Tables carried over from the file last loaded

struct CarryCase {
    const char* name;
    // A function and not a map, so the map is built when its test runs and not while the table of
    // cases is set up.
    std::function<qelMapData()> last;
    std::function<void(mapEditLevel_t&)> change;
    bool tablesCarried;    // blocks 6 and 8 as the last file's, else 8 zero bytes
    bool lightmapsKept;    // block 7 as the last file's, else {0, 8}
    const char* warning;   // a warning the save must give, or null for none
};

void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class MapEditCarry : public testing::TestWithParam<CarryCase> {};

// The visibility and reject tables go by region and the lightmaps by cell, and the two are treated
// differently. Tables with too few rows are still carried, with a warning, but lightmaps whose
// section count no longer fits the grid are dropped.
const CarryCase CARRY_CASES[] = {
    {"SavingElsewhereTakesTheLastFilesTables", TwoCellBridgeMap, [](mapEditLevel_t&) {}, true, true, nullptr},
    {"EmptyTablesAreWrittenEmptyAgain", TinyMap, [](mapEditLevel_t&) {}, false, false, nullptr},
    {"ARegionAddedKeepsTheOldRows", TwoCellBridgeMap,
     [](mapEditLevel_t& l) {
         l.points.Push({200.0f, 50.0f, 0.0f, 128.0f});
         mapBuildRegion_t region = l.regions[0];
         region.points[0] = 1;
         // The level had points 0 to 6, so the new one is number 7. The region 1 7 2 runs
         // counter-clockwise and joins the square along the edge between points 1 and 2.
         region.points[1] = static_cast<int16>(l.points.Length() - 1);
         region.points[2] = 2;
         l.regions.Push(region);
     },
     true, true, "the visibility table has 3 rows for 4 regions"},
    {"TheSameFourCellsKeepTheLightmaps", FourCellMap, [](mapEditLevel_t&) {}, true, true, nullptr},
    {"AGridGrownFromFourToSixCellsDropsTheLightmaps", FourCellMap,
     [](mapEditLevel_t& l) { l.placements[1] = MissingMeshPlacement(3400.0f, 2300.0f); }, true, false,
     "MapFile_Save: lightmaps dropped, 4 sections for 6 cells\n"},
};

TEST_P(MapEditCarry, TakesTheTablesOfTheFileLastLoaded) {
    const CarryCase& c = GetParam();
    TempDir dir;
    const std::string last = WriteMap(dir, "last.map", c.last());
    // The level is read back from the file just written, so it and the tables to be carried come
    // from the same source, as in the editor.
    mapEditLevel_t level = LevelOf(last);
    c.change(level);
    const std::string out = dir.File("other.map");
    RecordingSystem messages;
    ASSERT_TRUE(MapEdit_Save(level, out.c_str(), last.c_str()));
    const ByteVector lastBytes = ReadBytes(last);
    const ByteVector saved = ReadBytes(out);
    for (int32 block : {mapFile::BLOCK_VISIBILITY, mapFile::BLOCK_REJECT}) {
        // The round brackets matter: ByteVector(8, 0) is eight zero bytes, whereas braces would
        // give a list of two.
        EXPECT_EQ(TopBlock(saved, block), c.tablesCarried ? TopBlock(lastBytes, block) : ByteVector(8, 0)) << block;
    }
    // Dropped lightmaps are written as two little-endian 32-bit numbers, 0 and 8, and not as the
    // eight zeros of an empty table.
    EXPECT_EQ(TopBlock(saved, mapFile::BLOCK_LIGHTMAPS),
              c.lightmapsKept ? TopBlock(lastBytes, mapFile::BLOCK_LIGHTMAPS) : ByteVector({0, 0, 0, 0, 8, 0, 0, 0}));
    if (c.warning) {
        EXPECT_TRUE(Contains(messages.Warnings(), c.warning)) << c.warning;
    } else {
        // The text after the check is evaluated on failure alone, when there is at least one
        // warning, so index 0 exists.
        EXPECT_TRUE(messages.Warnings().empty()) << messages.Warnings()[0];
    }
    // Whatever was carried or dropped, the reader must still accept the saved file.
    qelMapData read;
    mapReadReport_t report;
    EXPECT_TRUE(MapFile_ReadDisk(out.c_str(), read, report)) << report.error.c_str();
}

INSTANTIATE_TEST_SUITE_P(Cases, MapEditCarry, testing::ValuesIn(CARRY_CASES),
                         [](const testing::TestParamInfo<CarryCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Refusals

TEST(MapFileReadDisk, RefusesNamingTheBlockAndReadsNothingOfAHugeFile) {
    TempDir dir;
    qelMapData negative = TinyMap();
    negative.regions[0].points[2] = -1;
    qelMapData clockwise = TinyMap();
    // Swapping two points turns the region from 0 2 3 into 0 3 2, which reverses its direction and
    // leaves its shape alone.
    std::swap(clockwise.regions[1].points[1], clockwise.regions[1].points[2]);
    ByteVector whole = Build(FullMap());
    qelBlockArchive view(whole.data(), static_cast<int32>(whole.size()));
    const int32 actorsStart = view.GetBlockOffset(mapFile::BLOCK_ACTORS);
    // The file ends eight bytes into the actors block. The blocks before it are whole, so the
    // reader gets that far before it finds the cut.
    const ByteVector cut(whole.begin(), whole.begin() + actorsStart + 8);
    const struct {
        const char* name;
        ByteVector bytes;
        const char* error;
    } cases[] = {
        {"negative point index", Build(negative), "block 2 (collision geometry): region 0 names point -1 of 4"},
        {"clockwise region", Build(clockwise),
         "block 2 (collision geometry): region 1 (points 0 3 2) does not run counter-clockwise"},
        {"cut short in the actors", cut, "block 5 (actors): the file is cut short"},
    };
    for (const auto& c : cases) {
        const std::string path = WriteBytes(dir, "damaged.map", c.bytes);
        qelMapData map;
        mapReadReport_t report;
        EXPECT_FALSE(MapFile_ReadDisk(path.c_str(), map, report)) << c.name;
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this checks that the message begins with the text and lets more follow.
        EXPECT_EQ(std::string(report.error.c_str()).rfind(c.error, 0), 0u) << c.name << ": " << report.error.c_str();
    }

    // Two GiB that take no room: refused by their length, before any read.
    const std::string huge = dir.File("huge.map");
    WriteBytes(dir, "huge.map", whole);
    // Two shifted by 30 is 2147483648, one more than a signed 32-bit length can hold. The start of
    // the file is still a whole map, so its length is what gets it refused.
    std::filesystem::resize_file(huge, uintmax_t{2} << 30);
    qelMapData map;
    mapReadReport_t report;
    EXPECT_FALSE(MapFile_ReadDisk(huge.c_str(), map, report));
    EXPECT_NE(std::string(report.error.c_str()).find("holds 2147483648 bytes, more than"), std::string::npos)
        << report.error.c_str();
    EXPECT_FALSE(MapFile_ReadDisk(dir.File("absent.map").c_str(), map, report));
    // An empty file is refused like an absent one; it does not pass for an empty map.
    EXPECT_FALSE(MapFile_ReadDisk(WriteBytes(dir, "empty.map", {}).c_str(), map, report));
}

TEST(MapEditSave, ALevelTheReaderRefusesIsNotWrittenAndTheOldFileStays) {
    TempDir dir;
    const ByteVector old = Build(FullMap());
    const std::string path = WriteBytes(dir, "level.map", old);
    const struct {
        const char* name;
        std::function<void(mapEditLevel_t&)> damage;
        const char* why;
    } cases[] = {
        {"clockwise region", [](mapEditLevel_t& l) { std::swap(l.regions[1].points[1], l.regions[1].points[2]); },
         "is not written: block 2 (collision geometry): region 1 (points 0 3 2) does not run counter-clockwise"},
        {"point outside the list", [](mapEditLevel_t& l) { l.regions[0].points[1] = 9; },
         "is not written: region 0 names point 9 of 4"},
    };
    for (const auto& c : cases) {
        // The level is loaded again for each case, so no damage is left from the case before, and
        // loading it confirms that the file can still be read.
        mapEditLevel_t level = LevelOf(path);
        c.damage(level);
        RecordingSystem messages;
        EXPECT_FALSE(MapEdit_Save(level, path.c_str(), path.c_str())) << c.name;
        EXPECT_EQ(ReadBytes(path), old) << c.name;
        // An empty answer means that no temporary file of the writer is left beside the map after
        // the refusal.
        EXPECT_EQ(WriterTemporaries(std::filesystem::path(path).parent_path()), "") << c.name;
        EXPECT_TRUE(Contains(messages.Warnings(), c.why)) << c.name;
    }
}

// The editor's save on a full disk: the system's reason, the old map whole.
TEST(MapEditSave, AFullDiskSaysWhyAndTheOldFileStays) {
    RUN_ON_A_FULL_DISK();
    TempDir dir;
    MOUNT_FULL_FOLDER(full, dir.Path() / "full", 1 << 20);
    const ByteVector old = Build(FullMap());
    const std::string path = WriteBytes(dir, "full/level.map", old);
    mapEditLevel_t level = LevelOf(path);
    // The disk is filled after the old map has been written and loaded, since the writing needs
    // room. From here on the save cannot succeed.
    full.Fill();
    RecordingSystem messages;
    EXPECT_FALSE(MapEdit_Save(level, path.c_str(), path.c_str()));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
    EXPECT_TRUE(Contains(messages.Warnings(), "cannot write " + path + ": " + full.Reason()))
        << messages.All();
}

// A builder's rewrite of one block (the reject and lightmap builders) on a
// full disk: the system's reason, the old map whole.
TEST(MapFileReplaceBlock, AFullDiskSaysWhyAndTheOldFileStays) {
    RUN_ON_A_FULL_DISK();
    TempDir dir;
    MOUNT_FULL_FOLDER(full, dir.Path() / "full", 1 << 20);
    qelMapData map = FullMap();
    const ByteVector old = Build(map);
    const std::string path = WriteBytes(dir, "full/level.map", old);
    // The old bytes were taken before this change, so the block to be written really differs from
    // the one in the file.
    SetRows(map.reject, 2, 200);
    const ByteVector newReject = TopBlock(Build(map), mapFile::BLOCK_REJECT);
    full.Fill();
    qelStr error;
    EXPECT_FALSE(MapFile_ReplaceBlock(path.c_str(), mapFile::BLOCK_REJECT, newReject.data(),
                                      static_cast<int32>(newReject.size()), error));
    // This call reports through its error argument, where the editor's save gives a warning, so
    // the system's reason is looked for there.
    EXPECT_NE(std::string(error.c_str()).find(full.Reason()), std::string::npos) << error.c_str();
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

// ---------------------------------------------------------------------------
// One block rewritten

TEST(MapFileReplaceBlock, ReplacesOneBlockAndCopiesTheOthersByteForByte) {
    TempDir dir;
    qelMapData map = FullMap();
    // A tenth block, which a rewrite does not carry.
    qelBlockArchive ten;
    MapFile_Build(map, ten);
    ten.WriteString("a tenth block");
    // Taken with the tenth block in place, so the input has ten blocks while the rewritten file
    // must have nine.
    const ByteVector old = BytesOf(ten);
    const std::string path = WriteBytes(dir, "level.map", old);

    SetRows(map.reject, 2, 200);
    const ByteVector newReject = TopBlock(Build(map), mapFile::BLOCK_REJECT);
    qelStr error;
    ASSERT_TRUE(MapFile_ReplaceBlock(path.c_str(), mapFile::BLOCK_REJECT, newReject.data(),
                                     static_cast<int32>(newReject.size()), error))
        << error.c_str();
    ByteVector rewritten = ReadBytes(path);
    qelBlockArchive view(rewritten.data(), static_cast<int32>(rewritten.size()));
    EXPECT_EQ(view.GetBlockCount(), 9);
    // Reject is block 8, the last of the nine, so the loop covers the eight blocks before it and
    // the new block is checked by itself.
    for (int32 block = 0; block < 8; block++) EXPECT_EQ(TopBlock(rewritten, block), TopBlock(old, block)) << block;
    EXPECT_EQ(TopBlock(rewritten, mapFile::BLOCK_REJECT), newReject);
    // The rewrite must give the same file as building the changed map from the start, which covers
    // the layout as well as the contents.
    EXPECT_EQ(rewritten, Build(map));
}

TEST(MapFileReplaceBlock, ARefusedFileOrBlockLeavesTheFileUntouched) {
    TempDir dir;
    qelMapData clockwise = FullMap();
    std::swap(clockwise.regions[1].points[1], clockwise.regions[1].points[2]);
    const ByteVector reject = TopBlock(Build(FullMap()), mapFile::BLOCK_REJECT);
    // This is as long as the block of an empty table, which is eight zero bytes, so its length
    // does not give it away and the reader has to look at the values.
    const ByteVector notAList = {16, 0, 0, 0, 9, 0, 0, 0};
    const struct {
        const char* name;
        ByteVector file;
        ByteVector block;
        const char* error;
    } cases[] = {
        {"refused file", Build(clockwise), reject, "block 2 (collision geometry)"},
        {"refused block", Build(FullMap()), notAList, "the new reject block is refused: block 8 (reject)"},
    };
    for (const auto& c : cases) {
        const std::string path = WriteBytes(dir, "level.map", c.file);
        qelStr error;
        EXPECT_FALSE(MapFile_ReplaceBlock(path.c_str(), mapFile::BLOCK_REJECT, c.block.data(),
                                          static_cast<int32>(c.block.size()), error))
            << c.name;
        EXPECT_EQ(std::string(error.c_str()).rfind(c.error, 0), 0u) << c.name << ": " << error.c_str();
        // In both cases the file keeps its bytes, the refused map included, as a rewrite does not
        // repair what it finds.
        EXPECT_EQ(ReadBytes(path), c.file) << c.name;
    }
}

}  // namespace mapEditTest
