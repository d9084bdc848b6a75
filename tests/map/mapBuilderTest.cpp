#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game/actors/actorFactory.h"
#include "game/levelData/gridBuild.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/mapWriter.h"
#include "meshWriter.h"
#include "renderer/image.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "text/textTestUtil.h"
#include "tools/map/mapBuilder.h"

namespace mapBuilderTest {

// A 10 x 20 x 30 box standing on its origin, as the mesh tool writes it.
std::string BoxMeshBytes() {
    // The tests use this mesh for its bounds: -5 .. 5 in x, -10 .. 10 in y and 0 .. 30 in z. The
    // three sides differ in length, so a turn that swaps x and y shows in the result.
    std::string text = "staticmesh\nsection materials/test/box\n";
    const float corners[8][3] = {{-5, -10, 0}, {5, -10, 0}, {5, 10, 0}, {-5, 10, 0},
                                 {-5, -10, 30}, {5, -10, 30}, {5, 10, 30}, {-5, 10, 30}};
    for (const auto& c : corners) {
        text += "vertex " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) +
                " 0 0 0 0 1\n";
    }
    // Two triangles for the bottom and two for the top touch all eight corners, which is enough
    // for the bounds; the sides stay open.
    text += "tri 0 1 2\ntri 0 2 3\ntri 4 5 6\ntri 4 6 7\n";
    qelMeshDescription mesh;
    std::string error;
    EXPECT_TRUE(ParseMeshDescription(text, mesh, error)) << error;
    // The writer takes a path, so the mesh goes through a file in a temporary folder and its bytes
    // are read back for the package.
    TempDir dir;
    EXPECT_TRUE(WriteMeshFile(mesh, dir.File("box.staticmesh").c_str()));
    return dir.Read("box.staticmesh");
}

// A PNG of one colour, side x side, written by the engine's image writer
// (made once per side: a page is 16 MiB of pixels).
const std::string& FlatPng(int side) {
    static std::string made[2];
    // Slot 1 is for side 2048 and slot 0 for the other side in use, 16. A third size would be
    // handed slot 0's picture, so it needs a slot of its own. An empty string marks a slot not
    // made yet.
    std::string& png = made[side == 2048 ? 1 : 0];
    if (!png.empty()) return png;
    qelImage image(side, side);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            uint8* p = image.Pixel(x, y);
            // The four channel values differ, so channels swapped on the way into a page would
            // show when the texels are compared.
            p[0] = 10;
            p[1] = 20;
            p[2] = 30;
            p[3] = 255;
        }
    }
    TempDir dir;
    EXPECT_TRUE(image.WritePNGFile(dir.File("page.png").c_str()));
    png = dir.Read("page.png");
    return png;
}

// Type 500 names no class and has one component that TestClassBuilt accepts and one that it
// refuses. Type 501 names a class that is known but not built, and type 502 one that the builder
// must reject as no engine class.
const char* DEFINITIONS = R"(
Thing 500
{
	Begin_Component "qelStaticMeshComponent"
		mesh	"models/test/box.staticmesh"
	End_Component
	Begin_Component "qelMovementComponent"
		mass	1
	End_Component
}

Pickup 501
{
	className	"qelHealthPickup"
}

Stranger 502
{
	className	"qelNoSuchActor"
}
)";

// Built today, in these tests: the actor base and three components.
bool TestClassBuilt(const char* name, bool component) {
    // A false answer means "not built" and no more: an unknown name gets the same answer as a
    // known one, so the builder has to tell the two apart by itself.
    if (!component) return std::strcmp(name, "qelActor") == 0;
    for (const char* built : {"qelStaticMeshComponent", "qelLightComponent", "qelWorldComponent"}) {
        if (std::strcmp(name, built) == 0) return true;
    }
    return false;
}

class MapBuilderTest : public testing::Test {
protected:
    // The package is a member and so is mounted before this body runs, which lets LoadDefinitions
    // find the definitions file in it.
    MapBuilderTest()
        : m_package({{"defs/actors/test.txt", DEFINITIONS},
                     {"models/test/box.staticmesh", BoxMeshBytes()},
                     {"lightmaps/page.png", FlatPng(2048)},
                     {"lightmaps/small.png", FlatPng(16)}}) {
        g_pActorFactory->LoadDefinitions();
        m_builder.SetClassBuiltTest(TestClassBuilt);
    }
    // The factory is global and outlives the test, so what the constructor loaded is freed here.
    // Members are destroyed after this body, so the package is still mounted while the definitions
    // go.
    ~MapBuilderTest() override {
        static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
    }

    // A square floor under whatever the text adds.
    bool Build(const std::string& extra, qelMapData& map) {
        m_text = "point a 0 0 0\npoint b 100 0 0\npoint c 100 100 0\npoint d 0 100 0\n"
                 "regionset floor {\n}\nrectangle floor a b c d\n" +
                 extra;
        // A fresh description for each call lets one test build several times without the points
        // of the previous text being there already, which the parser would refuse as named twice.
        m_description = qelMapDescription();
        MapDescription_Parse("test.txt", m_text.data(), static_cast<int32>(m_text.size()), m_description);
        return m_builder.Build(m_description, map);
    }

    // The default mesh is not in the package, so such a placement gets the box for missing meshes
    // and its bounds are known from its origin alone.
    static std::string Placement(float x, float y, const char* mesh = "models/none.staticmesh") {
        std::ostringstream text;
        text << "placement \"" << mesh << "\" {\n    origin " << x << " " << y << " 0\n}\n";
        return text.str();
    }

    // Declared first, so it is mounted before the builder is made and unmounted after the builder
    // is gone.
    MountedPackage m_package;
    qelMapBuilder m_builder;
    qelMapDescription m_description;
    std::string m_text;
};

// The rectangle a b c d becomes the triangles a b c and a c d, which share the diagonal a-c. Edge
// 0 runs from a triangle's last point to its first and edge 1 from the first to the second, so the
// diagonal is edge 0 of region 0 and edge 1 of region 1. Edge 0 of region 1 is d-a, which has no
// neighbour and keeps -1.
TEST_F(MapBuilderTest, SquareGivesOneSetAndLinksItsSharedEdge) {
    qelMapData map;
    ASSERT_TRUE(Build("", map)) << m_builder.Error().c_str();
    ASSERT_EQ(map.regions.Length(), 2u);
    EXPECT_EQ(map.regionSets.Length(), 1u);
    EXPECT_EQ(map.regions[0].links[0], 1);
    EXPECT_EQ(map.regions[1].links[1], 0);
    EXPECT_EQ(map.regions[1].links[0], -1);
}

TEST_F(MapBuilderTest, ALightmapGridJoinsTheCellOfItsCentreAndItsPageIsDeflated) {
    qelMapData map;
    // The grid line reads: page 0, corner 0 0, height 5, cells of 50 units, 2 cells a side, then
    // texture coordinates from 0 0 to 1 1.
    ASSERT_TRUE(Build("lightmappage \"lightmaps/page.png\"\n"
                      "lightmapgrid 0 0 0 5 50 2 0 0 1 1\n",
                      map))
        << m_builder.Error().c_str();
    ASSERT_TRUE(map.lightmaps.present);
    ASSERT_EQ(map.lightmaps.sections.Length(), 1u);
    ASSERT_EQ(map.lightmaps.sections[0].lookups.Length(), 1u);
    const mapLightmapLookup_t& lookup = map.lightmaps.sections[0].lookups[0];
    EXPECT_EQ(lookup.page, 0);
    // Two cells a side need 3 x 3 = 9 vertices. Index 4 is row 1, column 1, the middle: x and y
    // are 0 + 1 * 50 = 50, and s and t are half of 1.
    ASSERT_EQ(lookup.vertices.Length(), 9u);
    const mapLightmapVertex_t& middle = lookup.vertices[4];
    EXPECT_EQ((std::vector<float>{middle.x, middle.y, middle.z, middle.s, middle.t}),
              (std::vector<float>{50.0f, 50.0f, 5.0f, 0.5f, 0.5f}));
    // Four squares of two triangles with three indices each: 4 * 2 * 3 = 24. The first square has
    // corners 0, 1, 4 and 3, as a row is three vertices long.
    ASSERT_EQ(lookup.indices.Length(), 24u);
    // Counter-clockwise from above, as the floor tiles.
    EXPECT_EQ((std::vector<uint16>{lookup.indices[0], lookup.indices[1], lookup.indices[2], lookup.indices[3],
                                   lookup.indices[4], lookup.indices[5]}),
              (std::vector<uint16>{0, 1, 4, 0, 4, 3}));

    // The page, inflated by zlib alone: every texel the picture's.
    ASSERT_EQ(map.lightmaps.compressedPages.Length(), 1u);
    const qelArray<uint8>& page = map.lightmaps.compressedPages[0];
    // The one byte beyond the page's size gives a page that is too long room to show itself:
    // total_out would then pass 2048 * 2048 * 4.
    std::vector<uint8> texels(2048u * 2048u * 4u + 1u);
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data, without the zlib header and
    // checksum; 15 is the largest window.
    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
    stream.next_in = const_cast<Bytef*>(page.begin());
    stream.avail_in = page.Length();
    stream.next_out = texels.data();
    stream.avail_out = static_cast<uInt>(texels.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.total_out, 2048u * 2048u * 4u);
    inflateEnd(&stream);
    // The first and the last texel are compared. The buffer has a spare byte at its end, so the
    // last texel starts 4 + 1 = 5 bytes before the end.
    for (size_t at : {size_t(0), texels.size() - 5}) {
        EXPECT_EQ((std::vector<uint8>(texels.begin() + at, texels.begin() + at + 4)),
                  (std::vector<uint8>{10, 20, 30, 255}));
    }
}

TEST_F(MapBuilderTest, ALightmapPageOfAnotherSizeOrMissingFailsNamingItsLine) {
    qelMapData map;
    EXPECT_FALSE(Build("lightmappage \"lightmaps/small.png\"\n", map));
    EXPECT_STREQ(m_builder.Error().c_str(), "test.txt:8: lightmap page lightmaps/small.png is 16 x 16, not 2048 x 2048");
    EXPECT_FALSE(Build("lightmappage \"lightmaps/none.png\"\n", map));
    // The same builder is used again after a failure, so this also shows that the error text is
    // replaced and does not pile up.
    EXPECT_STREQ(m_builder.Error().c_str(), "test.txt:8: lightmap page lightmaps/none.png cannot be read");
    // Without pages a level has no lightmaps.
    ASSERT_TRUE(Build("", map));
    EXPECT_FALSE(map.lightmaps.present);
}

TEST_F(MapBuilderTest, ATriangleRunningClockwiseOrWithoutAreaFailsNamingItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"triangle floor a c b\n",
         "test.txt:8: triangle a c b does not run counter-clockwise seen from above, or has no area"},
        {"point e 200 0 50\ntriangle floor a b e\n",
         "test.txt:9: triangle a b e does not run counter-clockwise seen from above, or has no area"},
        {"rectangle floor a d c b\n",
         "test.txt:8: triangle a d c does not run counter-clockwise seen from above, or has no area"},
    };
    for (const Case& c : cases) {
        qelMapData map;
        EXPECT_FALSE(Build(c.text, map)) << c.text;
        EXPECT_STREQ(m_builder.Error().c_str(), c.error);
    }
}

TEST_F(MapBuilderTest, GridCountsFollowThePlacementsExtent) {
    // Placements without a mesh take a box of 64 (plus the 0.5 margin) each way,
    // so two of them span their distance plus 129 units.
    struct Case {
        float spanX, spanY;
        int16 columns, rows;
    };
    for (const Case& c : {Case{1126.0f, 1126.0f, 1, 1}, Case{1127.0f, 1127.0f, 1, 1}, Case{2253.0f, 1127.0f, 2, 1},
                          Case{2253.0f, 3380.0f, 2, 3}}) {
        SCOPED_TRACE(testing::Message() << c.spanX << " x " << c.spanY);
        qelMapData map;
        // The second placement's distance is the span less 129. For 2253 it stands at 2124, and
        // the boxes reach from -64.5 to 2188.5, which is 2253 units.
        ASSERT_TRUE(Build(Placement(0.0f, 0.0f) + Placement(c.spanX - 129.0f, c.spanY - 129.0f), map));
        EXPECT_EQ(map.columns, c.columns);
        EXPECT_EQ(map.rows, c.rows);
        EXPECT_EQ(map.sections.Length(), static_cast<uint32>(c.columns * c.rows));
        EXPECT_EQ(MapData_PlacementCount(map), 2);
    }
}

TEST_F(MapBuilderTest, CellBoundsGrowByTheMarginAndEmptyCellsTakeTheirCorner) {
    qelMapData map;
    // Two placements at opposite corners of a 2 x 2 grid: cells 1 and 2 stay empty.
    ASSERT_TRUE(Build(Placement(0.0f, 0.0f) + Placement(2300.0f, 2300.0f), map));
    ASSERT_EQ(map.columns, 2);
    ASSERT_EQ(map.rows, 2);
    // Cells are numbered row by row, so cell 3 is column 1 of row 1, the corner opposite cell 0.
    EXPECT_EQ(map.sections[0].placements.Length(), 1u);
    EXPECT_EQ(map.sections[3].placements.Length(), 1u);
    // Cell 0 holds the first placement's box (-64.5 .. 64.5) widened by 10.24.
    EXPECT_FLOAT_EQ(map.cellMins[0], -64.5f - 10.24f);
    // The bounds are flat lists of x, y pairs: cell n has its x at 2n and its y at 2n + 1. Index 1
    // is thus cell 0's y, and indices 2 and 3 below belong to cell 1.
    EXPECT_FLOAT_EQ(map.cellMaxs[1], 64.5f + 10.24f);
    // Grid -64.5 .. 2364.5 in x and y: cell 1 (column 1, row 0) starts half-way.
    const float middle = -64.5f + (2364.5f + 64.5f) / 2.0f;
    EXPECT_FLOAT_EQ(map.cellMins[2], middle);
    EXPECT_FLOAT_EQ(map.cellMins[3], -64.5f);
    // An empty cell has equal minimum and maximum, here (1150, -64.5), its low corner. The margin
    // is not added to it.
    EXPECT_FLOAT_EQ(map.cellMaxs[2], middle);
    EXPECT_FLOAT_EQ(map.cellMaxs[3], -64.5f);

    qelBlockArchive archive;
    MapFile_Build(map, archive);
    qelBlockArchive sections;
    ASSERT_TRUE(archive.GetArchive(mapFile::BLOCK_GRID_SECTIONS, sections));
    int32 size = 0;
    // On disk, a cell without placements is a block of eight zero bytes.
    const uint8* cell = sections.GetBlock(1, &size);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(cell, "\0\0\0\0\0\0\0\0", 8), 0);
}

TEST_F(MapBuilderTest, LevelWithoutPlacementsIsOneCellOverItsPoints) {
    qelMapData map;
    ASSERT_TRUE(Build("", map));
    EXPECT_EQ(map.columns, 1);
    EXPECT_EQ(map.rows, 1);
    EXPECT_FLOAT_EQ(map.cellMins[0], 0.0f);
    // The points reach y = 100, yet the maximum is 0: without placements the one cell is empty and
    // shrinks to its low corner.
    EXPECT_FLOAT_EQ(map.cellMaxs[1], 0.0f);
}

TEST_F(MapBuilderTest, PlacementBoundsTurnTheMeshBoxByTheYaw) {
    qelMapData map;
    // Angles are in radians with the yaw first. The two boxes lie close enough to share one cell,
    // so both placements are found in section 0.
    ASSERT_TRUE(Build("placement \"models/test/box.staticmesh\" {\n origin 100 200 10\n angles 1.5707963 0 0\n}\n"
                      "placement \"models/missing.staticmesh\" {\n origin 0 0 0\n}\n",
                      map));
    ASSERT_EQ(MapData_PlacementCount(map), 2);
    const mapStaticMesh_t& turned = map.sections[0].placements[0].record;
    // The 10 x 20 box turned a quarter: 20 along x, 10 along y, plus 0.5 each side.
    EXPECT_NEAR(turned.boundsMin.x, 100.0f - 10.5f, 1e-3f);
    EXPECT_NEAR(turned.boundsMax.x, 100.0f + 10.5f, 1e-3f);
    EXPECT_NEAR(turned.boundsMin.y, 200.0f - 5.5f, 1e-3f);
    EXPECT_NEAR(turned.boundsMax.y, 200.0f + 5.5f, 1e-3f);
    EXPECT_NEAR(turned.boundsMin.z, 10.0f - 0.5f, 1e-3f);
    // The mesh is 30 high and stands on its origin, so from z = 10 it reaches 40, plus the half
    // unit.
    EXPECT_NEAR(turned.boundsMax.z, 40.0f + 0.5f, 1e-3f);
    const mapStaticMesh_t& missing = map.sections[0].placements[1].record;
    EXPECT_FLOAT_EQ(missing.boundsMin.x, -64.5f);
    EXPECT_FLOAT_EQ(missing.boundsMax.z, 64.5f);
    ASSERT_EQ(m_builder.Notes().Length(), 1u);
    EXPECT_STREQ(m_builder.Notes()[0].c_str(), "test.txt:12: mesh models/missing.staticmesh not found");
}

TEST_F(MapBuilderTest, DefinitionComponentsComeFirstThenTheDescriptionsOwn) {
    qelMapData map;
    ASSERT_TRUE(Build("actor 500 {\n"
                      "    component \"qelLightComponent\" {\n        color \"1 1 1\"\n    }\n"
                      "    component \"qelStaticMeshComponent\" {\n        mesh \"models/other\"\n    }\n"
                      "}\n",
                      map))
        << m_builder.Error().c_str();
    ASSERT_EQ(map.actors.Length(), 1u);
    const mapActorEntry_t& actor = map.actors[0];
    EXPECT_TRUE(actor.hasComponentList);
    // The definition's static mesh component and the one in the text are merged into a single
    // entry that keeps the definition's place; the light component is new and comes after it.
    ASSERT_EQ(actor.components.Length(), 2u);
    EXPECT_STREQ(actor.components[0].className.c_str(), "qelStaticMeshComponent");
    // Properties are a flat list of names and values in turn, so index 1 is the value of "mesh".
    // The text's value has replaced the definition's, with no second pair added.
    ASSERT_EQ(actor.components[0].properties.Length(), 2u);
    EXPECT_STREQ(actor.components[0].properties[1].c_str(), "models/other");
    EXPECT_STREQ(actor.components[1].className.c_str(), "qelLightComponent");
    EXPECT_STREQ(actor.components[1].properties[0].c_str(), "color");
    ASSERT_EQ(m_builder.Notes().Length(), 1u);
    EXPECT_STREQ(m_builder.Notes()[0].c_str(),
                 "test.txt:8: component qelMovementComponent of actor 500 left out: not built yet");
}

TEST_F(MapBuilderTest, ActorsOfClassesNotBuiltAreLeftOutAndUnknownNamesFail) {
    qelMapData map;
    // A class that is known but not built costs the level one actor and a note, while the unknown
    // names further down make the build fail.
    ASSERT_TRUE(Build("actor 501 {\n}\n", map));
    EXPECT_EQ(map.actors.Length(), 0u);
    ASSERT_EQ(m_builder.Notes().Length(), 1u);
    EXPECT_STREQ(m_builder.Notes()[0].c_str(), "test.txt:8: actor 501 left out: its class qelHealthPickup is not built yet");

    qelMapBuilder stranger;
    stranger.SetClassBuiltTest(TestClassBuilt);
    qelMapDescription description;
    const std::string text = "point a 0 0 0\nactor 502 {\n}\n";
    MapDescription_Parse("other.txt", text.data(), static_cast<int32>(text.size()), description);
    EXPECT_FALSE(stranger.Build(description, map));
    EXPECT_STREQ(stranger.Error().c_str(), "other.txt:2: type 502's class qelNoSuchActor is no engine class");

    qelMapData unknown;
    EXPECT_FALSE(Build("actor 500 {\n    component \"qelNoSuchComponent\" {\n    }\n}\n", unknown));
    EXPECT_STREQ(m_builder.Error().c_str(), "test.txt:9: qelNoSuchComponent is no engine class");
}

TEST(GridInfo, SizeBelowOneWarnsAndLeavesTheDescription) {
    RecordingSystem messages;
    gridInfo_t info;
    // The marker 7 is not a count that the call could have computed, so finding it afterwards
    // shows that the call returned before writing.
    info.blockSize[0] = 7;
    BuildGridInfo(info, qelBBox(qelVec3(0, 0, 0), qelVec3(5000, 5000, 0)), 0.5f);
    EXPECT_EQ(info.blockSize[0], 7);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_EQ(messages.Warnings()[0], "BuildGridInfo: Grid size < 1.0\n");
    // The same bounds with the proper cell size overwrite the marker, which shows that the size
    // alone caused the refusal.
    BuildGridInfo(info, qelBBox(qelVec3(0, 0, 0), qelVec3(5000, 5000, 0)), MAP_GRID_CELL_SIZE);
    EXPECT_EQ(info.blockSize[0], 4);
    EXPECT_FLOAT_EQ(info.scale.x, 1.0f);
}

TEST(MapDescriptionDeathTest, MistakesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"point a 0 0 0\npoint a 1 1 1\n", "point a is named twice"},
        {"regionset s {\n    flag \"Wet\"\n}\n", "unknown region flag \"Wet\""},
        {"regionset s {\n    \"Arg 1\" 40000\n}\n", "Arg 1: 40000 is outside -32768 .. 32767"},
        {"point a 0 0 0\ntriangle s a a a\n", "unknown region set s"},
        {"actor 1 {\n    mapflags 1024\n}\n", "mapflags: 1024 is outside 0 .. 511"},
        {"\nlightmapsurface 0 {\n}\n", "a lightmap surface comes before any lightmappage"},
        {"lightmappage \"a.png\"\nlightmapsurface 1 {\n}\n", "lightmap page: 1 is outside 0 .. 0"},
        {"lightmappage \"a.png\"\nlightmapsurface 0 { vertex 0 0 0 0 0 triangle 0 0 1 }\n",
         "triangle: 1 is outside 0 .. 0"},
        {"lightmappage \"a.png\"\nlightmapsurface 0 { }\n", "a lightmap surface without triangles"},
        {"lightmappage \"a.png\"\nlightmapgrid 0 0 0 0 8 256 0 0 1 1\n", "lightmapgrid cells: 256 is outside 1 .. 255"},
    };
    // Each mistake stands on line 2.
    for (const Case& c : cases) {
        // A mistake ends the process with code 1, so each parse runs in a child process, and the
        // two texts are looked for in what the child wrote to stderr.
        EXPECT_EXIT(
            {
                qelMapDescription description;
                MapDescription_Parse("bad.txt", c.text, static_cast<int32>(std::strlen(c.text)), description);
            },
            testing::ExitedWithCode(1),
            testing::AllOf(testing::HasSubstr(std::string("bad.txt : ") + c.message), testing::HasSubstr("line = 2")))
            << c.text;
    }
}

}  // namespace mapBuilderTest
