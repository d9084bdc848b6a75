// Damaged map files fail their load step with its message (and the rule in
// the log), never an assertion or a read outside the file; a missing file,
// a broken sky and component classes that cannot be made.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "core/chunkArchive.h"
#include "game/actors/actor.h"
#include "level/levelTestSupport.h"
#include "map/mapFixtures.h"

using namespace leveltest;

namespace levelFaultTest {

constexpr const char* MAP = "levels/test.map";

// Repeats one element count times, so the rows of a list made here are equal in size and content.
// A count of 0 gives a list without chunks.
qelChunkArchive ListOf(const void* element, int32 size, int32 count) {
    qelChunkArchive list;
    for (int32 i = 0; i < count; i++) list.AddChunk(element, size);
    return list;
}

// Nests whole archives as the blocks of a new one. The list holds addresses, so callers need named
// archives that live until the call returns; a temporary has no address to take.
qelBlockArchive ArchiveOf(std::initializer_list<const qelBlockArchive*> blocks) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    for (const qelBlockArchive* block : blocks) archive.AddArchive(*block);
    return archive;
}

// The tiny map's file with one top-level block replaced, or cut to fewer blocks.
qelBlockArchive FileWithBlock(const qelMapData& map, int32 block, const std::function<void(qelBlockArchive&)>& write,
                              int32 blockCount = mapFile::BLOCK_COUNT) {
    // Builds the undamaged file first and copies it block by block, so the replaced block is the
    // one difference. A block of -1 matches no index and copies everything; a blockCount of 5
    // stops after block 4, which leaves out the actors in block 5.
    qelBlockArchive whole(qelBlockArchive::NEW);
    MapFile_Build(map, whole);
    qelBlockArchive file(qelBlockArchive::NEW);
    for (int32 i = 0; i < blockCount; i++) {
        if (i == block) {
            // write has to add exactly one block. None or two would shift the blocks behind it to
            // other indices, and the load could then fail at a different step from the one under
            // test.
            write(file);
        } else {
            file.AddBlockFrom(whole, i);
        }
    }
    return file;
}

// Block 4 with one cell whose mesh name has no NUL.
void NameWithoutNul(qelBlockArchive& file) {
    const mapStaticMesh_t placement = mapfixture::Placement(50.0f, 50.0f, 0.0f);
    qelBlockArchive names(qelBlockArchive::NEW);
    // The size of 4 leaves the literal's own NUL behind. One name for one placement keeps the two
    // counts equal, so that the missing NUL is what the load trips over.
    names.AddChunkList(ListOf("abcd", 4, 1));
    qelBlockArchive cell(qelBlockArchive::NEW);
    cell.AddChunkList(ListOf(&placement, sizeof(placement), 1));
    cell.AddArchive(names);
    file.AddArchive(ArchiveOf({&cell}));
}

// Block 5 with one actor whose record is 20 bytes.
void ShortActorRecord(qelBlockArchive& file) {
    const uint8 record[20] = {};
    qelBlockArchive actor(qelBlockArchive::NEW);
    // The list itself is well formed, one row of 20 bytes; what is wrong is the length of the row,
    // not the bytes in it.
    actor.AddChunkList(ListOf(record, sizeof(record), 1));
    file.AddArchive(ArchiveOf({&actor}));
}

// A chunk list that claims 100 rows of 100 bytes in its 8 bytes.
void OverlongList(qelBlockArchive& file) {
    // Both numbers are 100, so it does not matter which is the row count and which the row size:
    // 10,000 bytes are claimed and the block ends right after the header.
    const int32 header[2] = {100, 100};
    file.AddBlock(header, sizeof(header));
}

// Block 7 with one section: one lookup, vertex and index lists as given.
void LightmapSection(qelBlockArchive& file, const qelBlockArchive& vertices, const qelBlockArchive& indices) {
    // The lookup names page 0 and the archive gets one page below, so the page number is in range
    // and the failure has to come from the vertex and index lists of the caller.
    const int32 page = 0;
    qelBlockArchive section(qelBlockArchive::NEW);
    section.AddChunkList(ListOf(&page, sizeof(page), 1));
    section.AddArchive(vertices);
    section.AddArchive(indices);
    qelBlockArchive pages(qelBlockArchive::NEW);
    pages.AddBlock("deflated", 8);
    // The order of blocks is sections first, then pages. The sections archive needs a name because
    // ArchiveOf takes its address.
    const qelBlockArchive sections = ArchiveOf({&section});
    file.AddArchive(ArchiveOf({&sections, &pages}));
}

void LookupsWithoutLists(qelBlockArchive& file) {
    // Two archives without blocks: the section still has its one lookup, but there is no vertex
    // list and no index list to go with it.
    LightmapSection(file, qelBlockArchive(qelBlockArchive::NEW), qelBlockArchive(qelBlockArchive::NEW));
}

void VerticesOf16Bytes(qelBlockArchive& file) {
    // Four floats make 16 bytes, where OneSurface gives a vertex five values. The three indices
    // are all 0 and so within the three vertices, which leaves the row size as the fault.
    const float vertex[4] = {};
    const uint16 index = 0;
    qelBlockArchive vertices(qelBlockArchive::NEW);
    vertices.AddChunkList(ListOf(vertex, sizeof(vertex), 3));
    qelBlockArchive indices(qelBlockArchive::NEW);
    indices.AddChunkList(ListOf(&index, sizeof(index), 3));
    LightmapSection(file, vertices, indices);
}

// With page 0 and lastIndex 2 the lookup is consistent: one page, three vertices, indices 0, 1, 2.
// Callers break one thing at a time, page -1 being below the list and index 3 one past the last
// vertex.
mapLightmaps_t OneSurface(int32 page, uint16 lastIndex) {
    mapLightmaps_t lightmaps;
    lightmaps.present = true;
    mapLightmapLookup_t* lookup = lightmaps.sections.PushNew()->lookups.PushNew();
    lookup->page = page;
    for (int v = 0; v < 3; v++) lookup->vertices.Push({float(v), 0.0f, 0.0f, 0.0f, 0.0f});
    for (uint16 index : {uint16(0), uint16(1), lastIndex}) lookup->indices.Push(index);
    lightmaps.compressedPages.PushNew()->Push(1);
    return lightmaps;
}

// One row of the table. damage changes the map before it is written as a file, while write
// replaces a finished block, for faults that the map structures cannot express. failure is the
// text behind "qelWorld::LoadMap - ".
struct FaultCase {
    const char* name;
    std::function<void(qelMapData&)> damage;  // applied to the tiny map
    int32 block;                              // a block written by hand, or -1
    std::function<void(qelBlockArchive&)> write;
    int32 blockCount;
    const char* failure;
};
// GoogleTest finds this overload through the namespace of FaultCase and prints the name in place
// of the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The test calls damage without a check, and an empty std::function would throw, so rows that
// damage nothing in the map pass this instead of nullptr.
const auto NONE = [](qelMapData&) {};

// Each row becomes a test named after its first column, so names must be unique and made of
// letters, digits and underscores. A new row should break one rule and leave the earlier steps
// intact, since the test expects the message of one step.
const FaultCase FAULTS[] = {
    {"non_finite_point", [](qelMapData& m) { m.points[1].x = NAN; }, -1, nullptr, 9, "invalid vertices"},
    {"no_points", [](qelMapData& m) { m.points.Clear(); }, -1, nullptr, 9, "invalid vertices"},
    {"no_region_sets", [](qelMapData& m) { m.regionSets.Clear(); }, -1, nullptr, 9, "invalid areas"},
    {"region_set_past_the_list", [](qelMapData& m) { m.regions[0].region_id = 5; }, -1, nullptr, 9, "invalid sectors"},
    {"point_past_the_list", [](qelMapData& m) { m.regions[1].points[2] = 40; }, -1, nullptr, 9, "invalid sectors"},
    {"neighbour_past_the_list", [](qelMapData& m) { m.regions[0].links[1] = 2; }, -1, nullptr, 9, "invalid sectors"},
    {"no_regions", [](qelMapData& m) { m.regions.Clear(); }, -1, nullptr, 9, "invalid sectors"},
    {"region_running_clockwise", [](qelMapData& m) { std::swap(m.regions[0].points[1], m.regions[0].points[2]); },
     -1, nullptr, 9, "invalid sectors"},
    {"no_columns", [](qelMapData& m) { m.columns = 0; }, -1, nullptr, 9, "invalid grid bounds"},
    {"cells_unlike_the_grid", [](qelMapData& m) { m.columns = 2; }, -1, nullptr, 9, "invalid grid bounds"},
    {"non_finite_cell_corner", [](qelMapData& m) { m.cellMaxs[1] = INFINITY; }, -1, nullptr, 9, "invalid grid bounds"},
    {"sections_unlike_the_grid", [](qelMapData& m) { m.sections.PushNew(); }, -1, nullptr, 9, "invalid static meshes"},
    {"non_finite_placement", [](qelMapData& m) { m.sections[0].placements[0].record.scale.y = NAN; }, -1, nullptr, 9,
     "invalid static meshes"},
    {"mesh_name_without_nul", NONE, mapFile::BLOCK_GRID_SECTIONS, NameWithoutNul, 9, "invalid static meshes"},
    {"short_actor_record", NONE, mapFile::BLOCK_ACTORS, ShortActorRecord, 9, "invalid actors"},
    {"non_finite_actor", [](qelMapData& m) { m.actors[0].header.origin[2] = NAN; }, -1, nullptr, 9, "invalid actors"},
    {"missing_actor_block", NONE, -1, nullptr, 5, "invalid actors"},
    {"overlong_visibility_list", NONE, mapFile::BLOCK_VISIBILITY, OverlongList, 9, "invalid visibility set"},
    {"overlong_reject_list", NONE, mapFile::BLOCK_REJECT, OverlongList, 9, "invalid reject table"},
    {"reject_rows_shorter_than_the_regions",
     [](qelMapData& m) {
         // Ten regions need ten bits a row; rows of one byte hold eight.
         for (int i = 0; i < 8; i++) m.regions.Push(m.regions[0]);
         // The row count below agrees with the ten regions on purpose. A wrong row count is a
         // warning that drops the table, not a failed load; a row too narrow for the regions is
         // what refuses the map.
         m.reject.rowBytes = 1;
         m.reject.rowCount = 10;
         // Ten rows of one byte: the byte count matches the claimed size, so the table is complete
         // apart from its width.
         for (int i = 0; i < 10; i++) m.reject.bytes.Push(0xFF);
     },
     -1, nullptr, 9, "invalid reject table"},
    {"lookup_without_its_lists", NONE, mapFile::BLOCK_LIGHTMAPS, LookupsWithoutLists, 9, "invalid lightmaps"},
    {"vertices_of_16_bytes", NONE, mapFile::BLOCK_LIGHTMAPS, VerticesOf16Bytes, 9, "invalid lightmaps"},
    {"negative_page", [](qelMapData& m) { m.lightmaps = OneSurface(-1, 2); }, -1, nullptr, 9, "invalid lightmaps"},
    {"damaged_lightmap_page",
     [](qelMapData& m) {
         // Starts from a consistent surface so that the page's bytes are the one thing wrong.
         m.lightmaps = OneSurface(0, 2);
         m.lightmaps.compressedPages[0].Clear();
         // In a raw deflate stream a first byte of 0xFF reads as final-block bit 1 and block type
         // 3, a type the format reserves, so inflating has to fail at once.
         for (int i = 0; i < 64; i++) m.lightmaps.compressedPages[0].Push(0xFF);
     },
     -1, nullptr, 9, "invalid lightmaps"},
    {"index_past_the_vertices", [](qelMapData& m) { m.lightmaps = OneSurface(0, 3); }, -1, nullptr, 9,
     "invalid lightmaps"},
};

class DamagedMap : public LevelTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(DamagedMap, FailsItsStepWithItsMessage) {
    const FaultCase& c = GetParam();
    qelMapData map = mapfixture::TinyMap();
    // Comes before FileWithBlock, which builds the file from the map as it is at that moment.
    c.damage(map);
    // Rows without a writer carry nullptr, exchanged here for a function that does nothing. With
    // block -1 it is not called either.
    const qelBlockArchive file = FileWithBlock(map, c.block, c.write ? c.write : [](qelBlockArchive&) {}, c.blockCount);
    WriteArchive(MAP, file);
    EXPECT_FALSE(World().LoadMap(MAP));
    EXPECT_FALSE(World().m_bLoaded);
    EXPECT_TRUE(m_game->ErrorRaised());
    // Compares the whole text, so a second message from a later step would fail the test as well.
    EXPECT_EQ(Messages(), std::string("qelWorld::LoadMap - ") + c.failure + "\n");
    // The rule that was broken is in the log for the map's maker.
    const std::vector<std::string> warnings = m_levelSystem.Warnings();
    // Stops here when the log is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(warnings.empty());
    // rfind with position 0 can match at the start only, which makes this a starts-with test: the
    // last warning has to begin with "levels/test.map: ".
    EXPECT_EQ(warnings.back().rfind(std::string(MAP) + ": ", 0), 0u) << warnings.back();
    // A refused map leaves nothing of itself: no actor, no region.
    EXPECT_TRUE(Actors().empty());
    EXPECT_EQ(World().m_regions.Length(), 0u);
    // Unload must also cope with a world whose load was refused. Points and grid are checked after
    // it, whereas actors and regions had to be gone before.
    World().Unload();
    EXPECT_EQ(World().m_points.Length(), 0u);
    EXPECT_EQ(World().m_gridBounds.Length(), 0u);
    EXPECT_EQ(m_game->resets, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedMap, testing::ValuesIn(FAULTS),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(LevelTest, AMissingFileIsNotFound) {
    EXPECT_FALSE(World().LoadMap("levels/none.map"));
    EXPECT_EQ(Messages(), "qelWorld::LoadMap - levels/none.map not found\n");
    // For an empty file just the refusal is checked; which message it gives is left open.
    m_baseDir.Write("levels/empty.map", "");
    EXPECT_FALSE(World().LoadMap("levels/empty.map"));
}

TEST_F(LevelTest, TheNotAnArchiveFileFailsAtItsPoints) {
    // Text that is no archive yields no points, so it ends in the same message as the no_points
    // row: the first step refuses it.
    m_baseDir.Write(MAP, "this is no map");
    EXPECT_FALSE(World().LoadMap(MAP));
    EXPECT_EQ(Messages(), "qelWorld::LoadMap - invalid vertices\n");
}

TEST_F(LevelTest, ABrokenSkyWarnsKeepsThePreviousSkyAndTheLoadGoesOn) {
    qelMapData map = mapfixture::TinyMap();
    map.sky.present = true;
    map.sky.layers[3].settings[1] = 2.0f;
    map.sky.layers[3].byteSettings[0] = 200;
    WriteMap(MAP, map);
    ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
    // The value from the first load has to be in the scene before the second load; without this
    // the check that it was kept would prove nothing.
    ASSERT_EQ(g_pRenderScene->m_skyLayers[3].tile, 2.0f);
    m_game->RemoveAllGameObjects();

    // Three material names where a sky has sixteen.
    const qelBlockArchive broken = FileWithBlock(map, mapFile::BLOCK_SKY, [](qelBlockArchive& file) {
        qelBlockArchive names(qelBlockArchive::NEW);
        for (int i = 0; i < 3; i++) names.WriteTextChunk("sky");
        // The sky block gets the names as its single block. That is what the log line at the end
        // of the test counts: 1 blocks, not 2.
        file.AddArchive(ArchiveOf({&names}));
    });
    WriteArchive(MAP, broken);
    // Starts the record afresh, so that the single warning expected below belongs to the second
    // load.
    m_levelSystem.Forget();
    ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
    // The broken block holds no layer settings, so 2.0 and 200 can only be left from the first
    // load.
    EXPECT_EQ(g_pRenderScene->m_skyLayers[3].tile, 2.0f);
    EXPECT_EQ(g_pRenderScene->m_skyLayers[3].opacity, 200);
    const std::vector<std::string> warnings = m_levelSystem.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "qelWorld::LoadMap - levels/test.map: the sky is not loaded: the sky holds 1 blocks, not 2\n");
}

// The tiny map's actor is spawned before its lightmaps are refused; it goes
// with the rest, and the map's sky never reaches the scene.
TEST_F(LevelTest, ARefusedLoadLeavesNothingOfItself) {
    qelMapData map = mapfixture::TinyMap();
    // Page -1 is refused at the lightmaps, late enough that the actor has already been spawned and
    // must be taken away again.
    map.lightmaps = OneSurface(-1, 2);
    map.sky.present = true;
    map.sky.layers[3].settings[1] = 2.0f;
    WriteMap(MAP, map);
    EXPECT_FALSE(World().LoadMap(MAP));
    EXPECT_TRUE(Actors().empty());
    EXPECT_EQ(World().m_regions.Length(), 0u);
    EXPECT_EQ(World().m_points.Length(), 0u);
    EXPECT_EQ(World().m_gridBounds.Length(), 0u);
    EXPECT_NE(g_pRenderScene->m_skyLayers[3].tile, 2.0f);
    // The next load starts from an empty world.
    WriteMap(MAP, mapfixture::TinyMap());
    ASSERT_TRUE(World().LoadMap(MAP));
    // Two regions, four points and one actor are the tiny map's own numbers. Anything left over
    // from the refused load would raise them.
    EXPECT_EQ(World().m_regions.Length(), 2u);
    EXPECT_EQ(World().m_points.Length(), 4u);
    EXPECT_EQ(Actors().size(), 1u);
}

class RefusedThenDemo : public PackedDemoLevelTest {};

// The figure stands in both refused maps; the stacked map is refused before
// its actors, the lightmap map after them. The demo level then runs on.
TEST_F(RefusedThenDemo, TwoRefusedMapsWithActorsThenTheDemoLevelTicks) {
    constexpr int32 FIGURE = 2000;
    qelMapData lightmap = mapfixture::TinyMap();
    lightmap.actors[0].header.type = FIGURE;
    lightmap.lightmaps = OneSurface(0, 2);
    // Swaps the page's content for 0xFF bytes, as the damaged_lightmap_page row does, so this map
    // fails after its figure has spawned.
    lightmap.lightmaps.compressedPages[0].Clear();
    for (int i = 0; i < 64; i++) lightmap.lightmaps.compressedPages[0].Push(0xFF);
    WriteMap("levels/lightmap.map", lightmap);
    // If each pair linked, 10,922 bridges would make 119,279,162 links against a limit of 64 a
    // region, 699,008 here, so the map is refused at its sectors.
    qelMapData stacked = mapfixture::StackedBridgeMap(10922);
    stacked.actors[0].header.type = FIGURE;
    WriteMap("levels/stacked.map", stacked);

    EXPECT_FALSE(World().LoadMap("levels/lightmap.map"));
    EXPECT_TRUE(Actors().empty());
    EXPECT_FALSE(World().LoadMap("levels/stacked.map"));
    EXPECT_TRUE(Actors().empty());

    ASSERT_TRUE(World().LoadMap(DEMO));
    const std::vector<qelActor*> actors = Actors();
    uint32 normal = 0;
    // Bit 0x2 is the one for difficulty 1. Counting it in the parsed level gives the expected
    // number without relying on the spawning code.
    for (const mapActorEntry_t& entry : m_map.actors) normal += (entry.header.mapFlags & 0x2) ? 1 : 0;
    EXPECT_EQ(actors.size(), normal) << "the demo level's own actors of difficulty 1, nothing else";
    for (qelActor* actor : actors) actor->SpawnComponents();
    // Nothing is asserted in the loop; the ticks pass by not crashing. A reference into one of the
    // refused maps that outlived it would have its chance to be used here.
    for (int32 tick = 0; tick < 600; tick++) m_game->TickGameObjects();
}

struct ClassCase {
    const char* name;
    const char* className;
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ComponentClass : public LevelTest, public testing::WithParamInterface<ClassCase> {};

// EXPECT_EXIT runs the load in a child process, so the exit does not end the test program. It asks
// for exit code 1, so a crash by signal does not count, and matches the text against the child's
// error output.
TEST_P(ComponentClass, ThatCannotBeMadeEndsTheProgram) {
    const ClassCase& c = GetParam();
    qelMapData map = mapfixture::TinyMap();
    map.actors.PushNew()->header = map.actors[0].header;
    // The bad class sits on the second actor, and the message counts from zero, hence "Actor #1".
    // The first actor stays valid, which shows that the message names the right one.
    map.actors[1].components.PushNew()->className = c.className;
    WriteMap(MAP, map);
    EXPECT_EXIT(World().LoadMap(MAP), testing::ExitedWithCode(1),
                std::string("qelWorldLocal::LoadActors: Actor #1 contains unknown or invalid component class: ") +
                    c.className);
}

// Two ways to fail: a name that belongs to no class, and qelActor, a class that exists but is no
// component.
INSTANTIATE_TEST_SUITE_P(Table, ComponentClass,
                         testing::Values(ClassCase{"unknown", "NoSuchComponent"}, ClassCase{"not_a_component", "qelActor"}),
                         [](const testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

}  // namespace levelFaultTest
