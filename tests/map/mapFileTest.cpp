/*
 * Checks the map writer and the map reader against each other and against bytes spelled out by
 * hand. Maps built in code go through Build into the bytes of an archive with nine top-level
 * blocks; NestedBlock cuts one block out for comparison with words laid down by Put16, Put32,
 * PutFloat and Pad, and Read turns the bytes into records again. A round trip alone would miss a
 * mistake that both sides share, which is why the layouts are also written out by hand. Further
 * tests damage a record or the finished bytes and expect a refusal, several with the exact error
 * text. Each test builds its own map, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/archiveBytes.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/mapWriter.h"
#include "map/mapFixtures.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"
#include "tools/zip/zipWriter.h"

using namespace mapfixture;

// Starts from TinyMap, so its counts hold here too: 4 points, 2 regions, 1 region set, 1 cell and
// 1 actor. The damage cases quote these counts in their error texts, so a change here or in
// TinyMap changes those texts as well.
qelMapData mapfixture::FullMap() {
    qelMapData map = TinyMap();
    map.sky.present = true;
    map.sky.materials[0] = "materials/sky/clouds";
    map.sky.layers[0].settings[0] = 4.0f;
    map.sky.layers[0].color1[0] = 255;
    mapComponentEntry_t* component = map.actors[0].components.PushNew();
    component->className = "qelWorldComponent";
    component->hasProperties = true;
    // Properties form a flat list in which each key is followed by its value, so properties[1] is
    // "1", the value of regionID.
    for (const char* text : {"regionID", "1", "radius", "24.5"}) component->properties.Push(text);
    // This component gets no properties and leaves hasProperties unset, which lets the reader test
    // tell the two kinds apart.
    map.actors[0].components.PushNew()->className = "qelSpringBobComponent";
    const uint8 visibilityRows[16] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // One row for each of the two regions. A row count that differs from the region count does not
    // stop the read but adds a note to the report.
    map.visibility.rowBytes = 8;
    map.visibility.rowCount = 2;
    MapData_AppendBytes(map.visibility.bytes, visibilityRows, 16);
    // The rows start with 3 where the visibility rows start with 1, so mixing up the two tables
    // would show when bytes[8], the start of the second row, is read back.
    const uint8 rejectRows[16] = {3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    map.reject.rowBytes = 8;
    map.reject.rowCount = 2;
    MapData_AppendBytes(map.reject.bytes, rejectRows, 16);
    map.lightmaps.present = true;
    mapLightmapLookup_t* lookup = map.lightmaps.sections.PushNew()->lookups.PushNew();
    lookup->page = 0;
    // Gives vertices 0 to 2 and indices 0 to 2, so 2 is the highest index allowed and 3 is the
    // first one refused.
    for (int i = 0; i < 3; i++) {
        lookup->vertices.Push({float(i), 0.0f, 0.0f, 0.5f, 0.25f});
        lookup->indices.Push(static_cast<uint16>(i));
    }
    // A page must inflate to exactly this size, 16777216 bytes: a stream that ends early and one
    // that runs on are both refused.
    std::vector<uint8> page(mapFile::LIGHTMAP_PAGE_BYTES, 0x80);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns a map.
    EXPECT_TRUE(MapFile_CompressLightmapPage(page.data(), *map.lightmaps.compressedPages.PushNew()));
    return map;
}

namespace mapFileTest {

// Runs no checks of its own on the records, which is what lets the damage tests turn a broken map
// into a file.
ByteVector Build(const qelMapData& map) {
    qelBlockArchive archive;
    MapFile_Build(map, archive);
    return BytesOf(archive);
}

// Follows the path one archive level at a time: {4, 0} opens the file, takes its block 4, treats
// that as an archive and takes its block 0. The data pointer and size are narrowed at each step
// and the bytes are copied only at the end, padding included. An empty path gives the whole file.
// Each step must name an existing block, and each block before the last must itself be an archive.
ByteVector NestedBlock(ByteVector& file, std::initializer_list<int32> path) {
    uint8* data = file.data();
    int32 size = static_cast<int32>(file.size());
    for (int32 block : path) {
        qelBlockArchive view(data, size);
        data = view.GetBlock(block, &size);
    }
    return ByteVector(data, data + size);
}

// Little-endian helpers for expectations written by hand.
void Put16(ByteVector& out, int32 value) {
    out.push_back(static_cast<uint8>(value));
    // The value becomes unsigned before the shift, so -1 gives the bytes FF FF.
    out.push_back(static_cast<uint8>(static_cast<uint32>(value) >> 8));
}
void Put32(ByteVector& out, uint32 value) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8>(value >> shift));
}
// Takes the float's bit pattern, not its numeric value: 1.0f is 0x3F800000 and is written as 00 00
// 80 3F.
void PutFloat(ByteVector& out, float value) { Put32(out, std::bit_cast<uint32>(value)); }
// Fills with zeros up to the next multiple of 8, counted from the start of the buffer: 20 bytes
// become 24, and 24 stay 24. It matches the file's padding only while the buffer begins where a
// block begins.
void Pad(ByteVector& out) {
    while (out.size() % 8) out.push_back(0);
}

// Takes the bytes by mutable reference because MapFile_Read is handed the buffer's own pointer,
// not a copy.
bool Read(ByteVector& file, qelMapData& out, mapReadReport_t& report) {
    return MapFile_Read(file.data(), static_cast<int32>(file.size()), out, report);
}

// ---------------------------------------------------------------------------
// Bytes as written

TEST(MapFileWriter, TinyMapHasNineBlocksAndTheValueTwoFirst) {
    ByteVector file = Build(TinyMap());
    ByteVector header;
    Put32(header, 9);
    // Fatal, because the checks below index and copy up to byte 56 and would run past a shorter
    // file.
    ASSERT_GE(file.size(), 56u);
    EXPECT_EQ(ByteVector(file.begin(), file.begin() + 4), header);
    EXPECT_EQ(file[4], 48);  // offset of block 0: 4 + 10 offsets, padded to 48
    // Block 0 is a single 32-bit value, 2, filled up with zeros to eight bytes.
    EXPECT_EQ(ByteVector(file.begin() + 48, file.begin() + 56), (ByteVector{2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MapFileWriter, GeometryBlockHoldsPointsSetsAndRegionsAsWrittenByHand) {
    ByteVector file = Build(TinyMap());
    ByteVector expected;
    // An archive opens with its block count, one offset for each block and a final end offset.
    // Here the 20 header bytes are padded to 24; the points take 8 + 4 * 16 = 72 bytes and end at
    // 96; the region set takes 8 + 96 and ends at 200; the regions take 8 + 2 * 18 = 44, padded to
    // 48, and end at 248.
    for (uint32 word : {3u, 24u, 96u, 200u, 248u}) Put32(expected, word);
    Pad(expected);
    // A chunk list starts with the size of one element and then the number of elements: here 16
    // bytes, four times.
    Put32(expected, 16);
    Put32(expected, 4);
    const float points[4][4] = {{0, 0, 0, 128}, {100, 0, 0, 128}, {100, 100, 0, 128}, {0, 100, 0, 128}};
    for (const auto& point : points) {
        for (float value : point) PutFloat(expected, value);
    }
    Put32(expected, 96);
    Put32(expected, 1);
    // The set's four distances sit at bytes 16 to 31 of its 96-byte record, and the rest of the
    // default set is zero.
    for (int i = 0; i < 16; i++) expected.push_back(0);
    for (float value : {1024.0f, 1024.0f, 512.0f, 512.0f}) PutFloat(expected, value);
    for (int i = 32; i < 96; i++) expected.push_back(0);
    Put32(expected, 18);
    Put32(expected, 2);
    // Nine 16-bit values make the 18 bytes. The third to fifth are the points 0, 1, 2 and the next
    // three the links 1, -1, -1, where -1 means no neighbour. The second region names region 0 in
    // its second link, so the two triangles refer to each other across the edge between points 0
    // and 2.
    for (int value : {0, 0, 0, 1, 2, 1, -1, -1, 0}) Put16(expected, value);
    for (int value : {0, 0, 0, 2, 3, -1, 0, -1, 0}) Put16(expected, value);
    Pad(expected);
    EXPECT_EQ(NestedBlock(file, {2}), expected);
}

TEST(MapFileWriter, GridBoundsAndSectionsAsWrittenByHand) {
    ByteVector file = Build(TinyMap());
    ByteVector bounds;
    // Three lists: the grid's column and row counts, the cell minimums and the cell maximums. The
    // first needs 8 + 4 = 12 bytes and is padded to 16, which moves the next offset from 24 to 40;
    // the other two fill 16 bytes each.
    for (uint32 word : {3u, 24u, 40u, 56u, 72u}) Put32(bounds, word);
    Pad(bounds);
    Put32(bounds, 2);
    Put32(bounds, 2);
    Put16(bounds, 1);
    Put16(bounds, 1);
    Pad(bounds);
    Put32(bounds, 8);
    Put32(bounds, 1);
    // Each element is one cell's x and y pair. The bounds lie 10.24 units outside the square that
    // runs from 0 to 100.
    PutFloat(bounds, -10.24f);
    PutFloat(bounds, -10.24f);
    Put32(bounds, 8);
    Put32(bounds, 1);
    PutFloat(bounds, 110.24f);
    PutFloat(bounds, 110.24f);
    EXPECT_EQ(NestedBlock(file, {3}), bounds);

    ByteVector cell;
    // Two blocks: the placement records from 16 to 112, then an archive of mesh names from 112 to
    // 160.
    for (uint32 word : {2u, 16u, 112u, 160u}) Put32(cell, word);
    Put32(cell, 88);
    Put32(cell, 1);
    // Origin, scale, three zeros and the box 16 units around the origin, so 50 gives 34 and 66.
    // These 15 floats, the three words and the four floats after them add up to the 88 bytes
    // declared above.
    for (float value : {50.0f, 50.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 34.0f, 34.0f, -16.0f, 66.0f, 66.0f,
                        16.0f}) {
        PutFloat(cell, value);
    }
    Put32(cell, 0);
    Put32(cell, SMF_COLLISION);
    Put32(cell, 0);
    for (float value : {16.0f, 32.0f, 0.0f, 0.0f}) PutFloat(cell, value);
    const std::string name = "meshes/crate.staticmesh";
    // Offsets in a nested archive count from its own start, so the first name lies at 16 although
    // it is byte 128 of the cell. Pad still gives the right result here because the nested archive
    // begins at 112, a multiple of 8.
    for (uint32 word : {1u, 16u, 48u}) Put32(cell, word);
    Pad(cell);
    // The size includes the closing NUL: 23 letters make 24. With the 8-byte list header that is
    // 32 bytes, which takes the nested archive from 16 to its end at 48.
    Put32(cell, static_cast<uint32>(name.size() + 1));
    Put32(cell, 1);
    cell.insert(cell.end(), name.begin(), name.end());
    cell.push_back(0);
    Pad(cell);
    EXPECT_EQ(NestedBlock(file, {4, 0}), cell);
}

TEST(MapFileWriter, ActorBlockAndEmptyTablesAsWrittenByHand) {
    ByteVector file = Build(TinyMap());
    ByteVector actor;
    // The record list takes 8 + 48 bytes, from 16 to 72, and the last 8 bytes hold an archive of
    // components that is empty.
    for (uint32 word : {2u, 16u, 72u, 80u}) Put32(actor, word);
    Put32(actor, 48);
    Put32(actor, 1);
    Put32(actor, 100);
    for (float value : {20.0f, 30.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) PutFloat(actor, value);
    // This is the tid of -1. The fields add up to 4 + 36 + 4 + 2 + 2 = 48 bytes.
    Put32(actor, 0xFFFFFFFFu);
    Put16(actor, 0xF);
    Put16(actor, 0);
    for (uint32 word : {0u, 8u}) Put32(actor, word);
    EXPECT_EQ(NestedBlock(file, {5, 0}), actor);
    // Emptiness has two forms: an empty chunk list is element size 0 and count 0, so eight zero
    // bytes, while an empty archive is count 0 followed by its end offset, 8.
    EXPECT_EQ(NestedBlock(file, {6}), ByteVector(8, 0));
    EXPECT_EQ(NestedBlock(file, {7}), (ByteVector{0, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(NestedBlock(file, {8}), ByteVector(8, 0));
    EXPECT_EQ(NestedBlock(file, {1}), (ByteVector{0, 0, 0, 0, 8, 0, 0, 0}));
}

TEST(MapFileWriter, EmptyCellIsEightZeroBytesAndSkyLayerWithoutMaterialToo) {
    qelMapData map = FullMap();
    // A second column needs one more minimum, maximum, section and lightmap section, because the
    // reader refuses a grid whose lists differ in length from columns times rows.
    map.columns = 2;
    for (float value : {110.24f, -10.24f}) map.cellMins.Push(value);
    for (float value : {210.24f, 110.24f}) map.cellMaxs.Push(value);
    map.sections.PushNew();
    map.lightmaps.sections.PushNew();
    ByteVector file = Build(map);
    EXPECT_EQ(NestedBlock(file, {4, 1}), ByteVector(8, 0));
    ByteVector emptyLayer;
    // A layer without a material is stored as one 8-byte element of zeros, and reads back as an
    // empty string.
    Put32(emptyLayer, 8);
    Put32(emptyLayer, 1);
    emptyLayer.insert(emptyLayer.end(), 8, 0);
    EXPECT_EQ(NestedBlock(file, {1, 0, 1}), emptyLayer);

    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(Read(file, read, report)) << report.error.c_str();
    EXPECT_EQ(read.sections[1].placements.Length(), 0u);
    EXPECT_STREQ(read.sky.materials[1].c_str(), "");
    EXPECT_STREQ(read.sky.materials[0].c_str(), "materials/sky/clouds");
}

// ---------------------------------------------------------------------------
// Reading back

TEST(MapFileReader, RecordsToFileToRecordsToFileKeepsEveryByte) {
    // The file is built again from what was read, so a field that the reader drops or alters shows
    // up as a byte difference, even one that no other test names.
    for (const qelMapData& map : {TinyMap(), FullMap()}) {
        ByteVector first = Build(map);
        qelMapData read;
        mapReadReport_t report;
        ASSERT_TRUE(Read(first, read, report)) << report.error.c_str();
        EXPECT_EQ(Build(read), first);
    }
}

TEST(MapFileReader, ReadsEveryFieldOfTheFullMap) {
    ByteVector file = Build(FullMap());
    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(Read(file, map, report)) << report.error.c_str();
    EXPECT_EQ(map.points.Length(), 4u);
    EXPECT_FLOAT_EQ(map.points[2].y, 100.0f);
    // Region 1 links back to region 0 through its second slot.
    EXPECT_EQ(map.regions[1].links[1], 0);
    EXPECT_FLOAT_EQ(map.regionSets[0].zNear, 512.0f);
    EXPECT_EQ(map.columns, 1);
    EXPECT_STREQ(map.sections[0].placements[0].meshName.c_str(), "meshes/crate.staticmesh");
    EXPECT_EQ(map.actors[0].header.mapFlags, 0xF);
    ASSERT_EQ(map.actors[0].components.Length(), 2u);
    EXPECT_STREQ(map.actors[0].components[0].properties[1].c_str(), "1");
    EXPECT_FALSE(map.actors[0].components[1].hasProperties);
    ASSERT_EQ(report.componentClasses.Length(), 2u);
    EXPECT_STREQ(report.componentClasses[1].c_str(), "qelSpringBobComponent");
    EXPECT_EQ(map.visibility.rowCount, 2);
    EXPECT_EQ(map.reject.bytes[8], 3);
    ASSERT_TRUE(map.lightmaps.present);
    EXPECT_EQ(map.lightmaps.sections[0].lookups[0].indices[2], 2);
    EXPECT_FLOAT_EQ(map.lightmaps.sections[0].lookups[0].vertices[1].t, 0.25f);
    EXPECT_TRUE(report.notes.Length() == 0);
}

TEST(MapFileReader, NarrowerRegionSetsAndActorsAreAcceptedAndRowMismatchesReported) {
    qelMapData map = FullMap();
    // One row for two regions is the mismatch that the single note at the end reports.
    map.reject.rowCount = 1;
    ByteVector file = Build(map);
    // Rebuild block 2's set list and block 5's actor record with 94 and 46 bytes.
    qelBlockArchive archive(file.data(), static_cast<int32>(file.size()));
    qelBlockArchive rebuilt(qelBlockArchive::NEW);
    for (int32 block = 0; block < 9; block++) {
        if (block != 2 && block != 5) {
            // Copied in place, because a block's index decides what it means: skipping one would
            // shift all blocks after it.
            rebuilt.AddBlockFrom(archive, block);
            continue;
        }
        qelBlockArchive original;
        archive.GetArchive(block, original);
        qelBlockArchive nested(qelBlockArchive::NEW);
        if (block == 2) {
            // Points and regions are taken over as they are; only the set list between them is
            // replaced by the shorter record.
            nested.AddBlockFrom(original, 0);
            qelChunkArchive sets;
            sets.AddChunk(&map.regionSets[0], MAP_REGION_SET_USED_BYTES);
            nested.AddChunkList(sets);
            nested.AddBlockFrom(original, 2);
        } else {
            qelBlockArchive actor(qelBlockArchive::NEW);
            qelChunkArchive header;
            // The cut at 46 bytes falls right after mapFlags, which is why that field must still
            // read back as 0xF.
            header.AddChunk(&map.actors[0].header, MAP_ACTOR_USED_BYTES);
            actor.AddChunkList(header);
            nested.AddArchive(actor);
        }
        rebuilt.AddArchive(nested);
    }
    ByteVector narrow = BytesOf(rebuilt);
    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(Read(narrow, read, report)) << report.error.c_str();
    EXPECT_FLOAT_EQ(read.regionSets[0].zFar, 1024.0f);
    EXPECT_EQ(read.actors[0].header.tid, -1);
    EXPECT_EQ(read.actors[0].header.mapFlags, 0xF);
    // The rebuilt actor has a single block, so the component list is absent, which the reader
    // keeps apart from a list that is merely empty.
    EXPECT_FALSE(read.actors[0].hasComponentList);
    ASSERT_EQ(report.notes.Length(), 1u);
    EXPECT_STREQ(report.notes[0].c_str(), "the reject table has 1 rows for 2 regions");
}

// ---------------------------------------------------------------------------
// Damaged files

struct DamageCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    // Changes a fresh FullMap before it is built into a file.
    std::function<void(qelMapData&)> damage;
    // The whole expected error text, or null when the map must still be read.
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamageCase; without it a failing case would be printed as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class MapFileDamage : public testing::TestWithParam<DamageCase> {};

// Index cases use the first value out of range, which equals the count: set 1 of 1, region 2 of 2.
// RegionRunningClockwise turns region 1's points 0 2 3 into 0 3 2. RegionWithoutArea moves point 2
// to (50, 0), onto the line between points 0 and 1. In LightmapPageDamaged, bytes of 0xFF set both
// block type bits, a type that deflate reserves.
const DamageCase DAMAGE_CASES[] = {
    {"RegionSetIndexPastTheSets", [](qelMapData& m) { m.regions[1].region_id = 1; },
     "block 2 (collision geometry): region 1 names region set 1 of 1"},
    {"NegativePointIndex", [](qelMapData& m) { m.regions[0].points[2] = -1; },
     "block 2 (collision geometry): region 0 names point -1 of 4"},
    {"LinkPastTheRegions", [](qelMapData& m) { m.regions[0].links[2] = 2; },
     "block 2 (collision geometry): region 0 links edge 2 to region 2 of 2"},
    {"NoPoints", [](qelMapData& m) { m.points.Clear(); }, "block 2 (collision geometry): the point list is empty"},
    {"PointNotANumber", [](qelMapData& m) { m.points[3].floorZ = std::numeric_limits<float>::quiet_NaN(); },
     "block 2 (collision geometry): point 3 holds a value that is not a number"},
    {"CellsUnlikeColumnsTimesRows", [](qelMapData& m) { m.columns = 2; },
     "block 3 (grid bounds): the grid has 2 x 1 cells but 1 minimums and 1 maximums"},
    {"NoColumns", [](qelMapData& m) { m.columns = 0; }, "block 3 (grid bounds): the grid has 0 columns and 1 rows"},
    {"SectionsUnlikeCells", [](qelMapData& m) { m.sections.PushNew(); },
     "block 4 (grid sections): 2 sections for 1 cells"},
    {"PlacementNotANumber",
     [](qelMapData& m) { m.sections[0].placements[0].record.yaw = std::numeric_limits<float>::infinity(); },
     "block 4 (grid sections): cell 0's placement 0 holds a value that is not a number"},
    {"LightmapPageNegative", [](qelMapData& m) { m.lightmaps.sections[0].lookups[0].page = -1; },
     "block 7 (lightmaps): lookup 0 names page -1 of 1"},
    {"LightmapIndexPastVertices", [](qelMapData& m) { m.lightmaps.sections[0].lookups[0].indices[1] = 3; },
     "block 7 (lightmaps): lookup 0's index 1 is 3, past its 3 vertices"},
    {"LightmapSectionsUnlikeCells", [](qelMapData& m) { m.lightmaps.sections.PushNew(); },
     "block 7 (lightmaps): il_sections holds 2 sections for 1 cells"},
    {"RegionRunningClockwise", [](qelMapData& m) { std::swap(m.regions[1].points[1], m.regions[1].points[2]); },
     "block 2 (collision geometry): region 1 (points 0 3 2) does not run counter-clockwise seen from above, or has "
     "no area"},
    {"RegionWithoutArea", [](qelMapData& m) { m.points[2] = {50.0f, 0.0f, 10.0f, 128.0f}; },
     "block 2 (collision geometry): region 0 (points 0 1 2) does not run counter-clockwise seen from above, or has "
     "no area"},
    {"LightmapPageDamaged", [](qelMapData& m) { std::memset(m.lightmaps.compressedPages[0].begin(), 0xFF, 64); },
     "block 7 (lightmaps): page 0 is not a raw deflate stream: invalid block type"},
    {"LightmapPageCut", [](qelMapData& m) { m.lightmaps.compressedPages[0].Resize(100); },
     "block 7 (lightmaps): page 0 ends before its deflate stream does"},
    {"LightmapPageTooLong",
     [](qelMapData& m) {
         // A well-formed stream that is a single byte too long, so the length is the only rule it
         // breaks.
         const std::string packed = RawDeflate(std::string(mapFile::LIGHTMAP_PAGE_BYTES + 1, '\x80'));
         // Emptied first because MapData_AppendBytes adds to what is already there.
         m.lightmaps.compressedPages[0].Clear();
         MapData_AppendBytes(m.lightmaps.compressedPages[0], packed.data(), static_cast<int32>(packed.size()));
     },
     "block 7 (lightmaps): page 0 inflates past its 16777216 bytes"},
    {"SkyLayerWithoutMaterialReadsBack", [](qelMapData& m) { m.sky.materials[15] = ""; }, nullptr},
};

TEST_P(MapFileDamage, IsRefusedNamingItsBlockAndRule) {
    const DamageCase& c = GetParam();
    qelMapData map = FullMap();
    c.damage(map);
    ByteVector file = Build(map);
    qelMapData read;
    mapReadReport_t report;
    // From memory, and from disk as the editor and the tools read it.
    TempDir dir;
    const std::string path = dir.Write("damaged.map", std::string(file.begin(), file.end()));
    mapReadReport_t diskReport;
    // The null has to be handled before the comparisons below, which expect a refusal and its
    // text.
    if (!c.error) {
        EXPECT_TRUE(Read(file, read, report)) << report.error.c_str();
        EXPECT_TRUE(MapFile_ReadDisk(path.c_str(), read, diskReport)) << diskReport.error.c_str();
        return;
    }
    EXPECT_FALSE(Read(file, read, report));
    EXPECT_STREQ(report.error.c_str(), c.error);
    EXPECT_FALSE(MapFile_ReadDisk(path.c_str(), read, diskReport));
    // The same text as from memory: reading from disk adds no file name to it.
    EXPECT_STREQ(diskReport.error.c_str(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapFileDamage, testing::ValuesIn(DAMAGE_CASES),
                         [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST(MapFileReader, StringsWithoutTheirNulAndBrokenStructureAreRefused) {
    ByteVector file = Build(FullMap());
    // The mesh name's last byte (its NUL) becomes a letter.
    const std::string name = "meshes/crate.staticmesh";
    auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
    ASSERT_NE(at, file.end());
    ByteVector noNul = file;
    // The byte just past the 23 letters is the NUL. Overwriting it changes no size or offset, so
    // only the rule about the ending can fail.
    noNul[static_cast<size_t>(at - file.begin()) + name.size()] = 'x';
    qelMapData read;
    mapReadReport_t report;
    EXPECT_FALSE(Read(noNul, read, report));
    EXPECT_STREQ(report.error.c_str(), "block 4 (grid sections): cell 0's mesh name 0 is not a string with its NUL");

    qelBlockArchive archive(file.data(), static_cast<int32>(file.size()));
    qelBlockArchive eight(qelBlockArchive::NEW);
    // Leaves out only the last block; the eight that remain are unchanged, so the count is what
    // gets refused.
    for (int32 block = 0; block < 8; block++) eight.AddBlockFrom(archive, block);
    ByteVector short8 = BytesOf(eight);
    EXPECT_FALSE(Read(short8, read, report));
    EXPECT_STREQ(report.error.c_str(), "the file holds 8 blocks, not 9");
}

TEST(MapFileReader, EveryTruncationAndEveryHostileWordIsRefusedOrReadSafely) {
    // The page's compressed bytes are copied, never looked into: a short
    // stand-in keeps the sweep on the structure.
    qelMapData map = FullMap();
    map.lightmaps.compressedPages[0].Clear();
    // Eight bytes: the seven letters and the literal's own NUL.
    MapData_AppendBytes(map.lightmaps.compressedPages[0], "deflate", 8);
    const ByteVector file = Build(map);
    qelMapData read;
    mapReadReport_t report;
    // Stops short of the full size, so each length tried cuts something off. The same records and
    // report are reused, so each read starts with whatever the one before left in them.
    for (size_t size = 0; size < file.size(); size += 8) {
        ByteVector cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        cut.resize(size + 8, 0);  // the buffer may be longer than the archive says
        EXPECT_FALSE(MapFile_Read(cut.data(), static_cast<int32>(size), read, report)) << size;
    }
    const size_t words = file.size() / 4;
    int32 refused = 0;
    for (size_t word = 0; word < words; word++) {
        // As signed numbers these are -1, the largest positive value, 65536 and 1, put in turn
        // over each 32-bit word, whether it is a count, an offset or plain data.
        for (uint32 value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 1u}) {
            ByteVector hostile = file;
            std::memcpy(&hostile[word * 4], &value, 4);
            if (!Read(hostile, read, report)) refused++;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(MapFileWriter, WriteGoesThroughATemporaryNameAndFailsCleanly) {
    TempDir dir;
    qelBlockArchive archive;
    MapFile_Build(TinyMap(), archive);
    qelStr error;
    const std::string path = dir.File("tiny.map");
    ASSERT_TRUE(MapFile_WriteArchive(archive, path.c_str(), error)) << error.c_str();
    EXPECT_EQ(dir.Read("tiny.map").size(), static_cast<size_t>(archive.GetSize()));
    // An empty list means that the successful write left no temporary file behind in the folder.
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
    const std::string missing = dir.File("no/such/folder/tiny.map");
    EXPECT_FALSE(MapFile_WriteArchive(archive, missing.c_str(), error));
    EXPECT_EQ(std::string(error.c_str()), "cannot write " + missing + ": No such file or directory");
    // The writer does not create the folders it lacks, and a failed write leaves nothing at the
    // target.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A file replaced keeps its mode, whatever the process's umask gives a
    // new one: a save never opens a map to more users.
    for (const auto mode : {std::filesystem::perms(0604), std::filesystem::perms(0600)}) {
        // Set before the file is replaced. Under a umask of 022 a newly created file would
        // normally come out as 0644, so both 0604 and 0600 would show a writer that did not carry
        // the old mode over.
        std::filesystem::permissions(path, mode);
        ASSERT_TRUE(MapFile_WriteArchive(archive, path.c_str(), error)) << error.c_str();
        EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
    }
}

}  // namespace mapFileTest
