// The lightmap builder from map to block: refused and damaged input, the
// section loop on the job manager, and the block the checking reader reads
// back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "system/parallelJobManager.h"
#include "tools/lightmap/lightmap.h"
#include "tools/lightmapFixtures.h"
#include "tools/lightmapOutput.h"

using namespace qelLightmap;
using lightmapfixture::triangle_t;

namespace lightmapBuildTest {

// One way to damage the one-cell map. spoil changes the finished map in place, and sections is the
// number of sections the builder must still hold afterwards. That count follows the cell bounds
// and not the map's own section list: the two cases that leave the bounds alone expect 1, the two
// that break them expect 0.
struct brokenCase_t {
    const char* name;
    void (*spoil)(qelMapData& map);
    uint32 sections;  // kept with their x, y bounds
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failing case would show raw bytes instead of its name.
void PrintTo(const brokenCase_t& c, std::ostream* os) { *os << c.name; }

// OneCellMap has two minima and two maxima, an x and a y for its one cell. The second case raises
// the minima to four, the third leaves two sections for one cell and the fourth none. The lambdas
// must capture nothing, or they would not convert to a plain function pointer.
const brokenCase_t BROKEN_CASES[] = {
    {"no cells", [](qelMapData& map) { map.cellMins.Clear(), map.cellMaxs.Clear(); }, 0},
    {"more minima than maxima", [](qelMapData& map) { map.cellMins.Push(1.0f), map.cellMins.Push(2.0f); }, 0},
    {"a section too many", [](qelMapData& map) { map.sections.PushNew(); }, 1},
    {"no sections", [](qelMapData& map) { map.sections.Clear(); }, 1},
};

class LightmapBrokenMaps : public testing::TestWithParam<brokenCase_t> {};

TEST_P(LightmapBrokenMaps, BuildNoMeshAndReadNoLight) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/none.staticmesh", qelVec3());
    lightmapfixture::AddLight(map, "qelLightComponent", {"bLightmap", "1"});
    lightmapfixture::AddLight(map, "qelSunLightComponent", {"color", "1 1 1"})->header.pitch = 1.0f;
    // Spoiling comes last because Place writes into sections[0], which the last case removes. It
    // also means the mesh and both actors were in the map, so the empty results below do not come
    // from a map that held nothing.
    GetParam().spoil(map);
    qelLightmapBuilder builder;
    EXPECT_FALSE(builder.LoadLights(map));
    ASSERT_EQ(builder.Sections().Length(), GetParam().sections);
    for (const lightmapSection_t& section : builder.Sections()) EXPECT_EQ(section.meshes.Length(), 0u);
    EXPECT_EQ(builder.Lights().Length(), 0u);
    EXPECT_EQ(builder.SunDirection(), qelVec3());
    // The build still runs and makes no page.
    Lightmap_RunJobs(&builder);
    EXPECT_EQ(builder.PageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LightmapBrokenMaps, testing::ValuesIn(BROKEN_CASES));

TEST(LightmapInput, AFileTheReaderRefusesLoadsNothingWithTheReadersMessage) {
    TempDir dir;
    // The explicit length of 8 keeps the zero bytes; built from the literal alone, the string
    // would end after its first byte.
    const std::string damaged = dir.Write("damaged.map", std::string("\x09\0\0\0\x40\0\0\0", 8) + "short");
    qelLightmapBuilder refused(damaged.c_str());
    EXPECT_FALSE(refused.IsLoaded());
    EXPECT_FALSE(refused.LoadError().IsEmpty());
    qelLightmapBuilder missing(dir.File("missing.map").c_str());
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_NE(std::string(missing.LoadError().c_str()).find("cannot open"), std::string::npos);
}

class LightmapBuild : public testing::Test {
protected:
    // The glass and wall meshes share one shape and differ only in material, so any difference
    // between their results comes from the material. The tests hand these same paths to Place.
    LightmapBuild()
        : m_package({{"materials/lmtest.qmat", lightmapfixture::MATERIALS},
                     {"meshes/floor.staticmesh", Floor()},
                     {"meshes/wall.staticmesh", lightmapfixture::MeshBytes(lightmapfixture::Wall(false),
                                                                          "materials/lmtest/stone")},
                     {"meshes/glass.staticmesh", lightmapfixture::MeshBytes(lightmapfixture::Wall(false),
                                                                           "materials/lmtest/glass")},
                     {"meshes/many.staticmesh", ManyTriangles()}}) {}

    // A 64-unit floor square at z = 0, facing up.
    static std::string Floor() {
        // Corner order sets the facing: (b - a) x (c - a) is (0, 0, 4096), which points up. The
        // shared diagonal runs from (0, 0) to (64, 64), so a point with x greater than y lies on
        // the first triangle.
        const qelVec3 a(0, 0, 0), b(64, 0, 0), c(64, 64, 0), d(0, 64, 0);
        return lightmapfixture::MeshBytes({{{a, b, c}}, {{a, c, d}}}, "materials/lmtest/stone");
    }
    // 21,846 one-unit triangles: 65,538 lightmap vertices, two more than 16 bits number.
    static std::string ManyTriangles() {
        std::vector<triangle_t> triangles(21846, triangle_t{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
        return lightmapfixture::MeshBytes(triangles, "materials/lmtest/stone");
    }

    // The map written, its block 7 replaced by the builder's and read back.
    static qelMapData BakeAndReadBack(qelMapData map) {
        // The folder lasts only until the return, so the map handed back has to be complete in
        // memory. The write is checked with EXPECT because ASSERT returns no value and would not
        // compile in this function.
        TempDir dir;
        const std::string path = dir.File("level.map");
        qelBlockArchive archive;
        MapFile_Build(map, archive);
        qelStr error;
        EXPECT_TRUE(MapFile_WriteArchive(archive, path.c_str(), error)) << error.c_str();
        return lightmapoutput::BakeInPlace(path);
    }

    MountedPackage m_package;
};

// Six placements go in, numbered 0 to 5. Number 0 keeps a mesh entry without surfaces; 1 to 3 are
// dropped with a warning each for a NaN origin, an infinite yaw and a NaN scale; 4 is dropped by
// its flag without a warning; 5 brings the floor's two triangles.
TEST_F(LightmapBuild, AnUnknownMeshAddsNoSurfaceAndANonFinitePlacementIsLeftOutWithAWarning) {
    RecordingSystem system;
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/none.staticmesh", qelVec3());
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3(NAN, 0, 0));
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3())->record.yaw = INFINITY;
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3())->record.scale.z = NAN;
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3(), PLACEMENT_IGNORE_LIGHTMAP);
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3(100, 0, 0));
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadSections(map));
    const qelArray<lightmapMesh_t>& meshes = builder.Sections()[0].meshes;
    ASSERT_EQ(meshes.Length(), 2u);
    EXPECT_EQ(meshes[0].placement, 0);
    EXPECT_EQ(meshes[0].surfaces.Length(), 0u);
    // Placement numbers count the skipped placements too.
    EXPECT_EQ(meshes[1].placement, 5);
    EXPECT_EQ(lightmapfixture::Surfaces(builder).size(), 2u);
    EXPECT_EQ(system.Warnings().size(), 3u);
}

TEST_F(LightmapBuild, TranslucentPartsAreLitAndLookedUpButNotDrawn) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/glass.staticmesh", qelVec3(100, 0, 0));
    lightmapfixture::Place(map, "meshes/wall.staticmesh", qelVec3(-100, 0, 0));
    const qelMapData read = BakeAndReadBack(map);
    ASSERT_TRUE(read.lightmaps.present);
    ASSERT_EQ(read.lightmaps.compressedPages.Length(), 1u);
    ASSERT_EQ(read.lightmaps.sections.Length(), 1u);
    const qelArray<mapLightmapLookup_t>& lookups = read.lightmaps.sections[0].lookups;
    // Each wall has two triangles, so drawing both would give 12 vertices; the glass wall at x =
    // 100 must add none.
    ASSERT_EQ(lookups.Length(), 1u);
    EXPECT_EQ(lookups[0].page, 0);
    // The stone wall's two triangles at x = -100 only, numbered from 0.
    ASSERT_EQ(lookups[0].vertices.Length(), 6u);
    for (uint32 i = 0; i < 6; i++) {
        EXPECT_EQ(lookups[0].indices[i], i);
        EXPECT_EQ(lookups[0].vertices[i].x, -100.0f);
    }
}

TEST_F(LightmapBuild, ASunOverheadLightsAFloorAndAWallShadowsItsShare) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3(0, 0, 0));
    // The floor beside a wall that the sun, low from +x, cannot pass.
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3(200, 0, 0));
    // The wall spans y -68 to 132, past the floor's 0 to 64 on both sides, and its top is at z 70.
    // The sun has no y component, so the top edge alone decides the shadow: at 45 degrees it
    // starts at x = 300 - 70 = 230, between the two points tested on this floor.
    lightmapfixture::Place(map, "meshes/wall.staticmesh", qelVec3(300, 32, -30));
    // Yaw -pi/2, pitch atan(1/3): direction normalise(1, 0, 1), the sun at 45 degrees from +x.
    mapActorEntry_t* sun = lightmapfixture::AddLight(map, "qelSunLightComponent", {"color", "1 0.5 0.25"});
    sun->header.yaw = -1.5707964f;
    sun->header.pitch = std::atan(1.0f / 3.0f);
    const qelMapData read = BakeAndReadBack(map);
    ASSERT_EQ(read.lightmaps.compressedPages.Length(), 1u);
    const std::vector<uint8> page = lightmapoutput::Inflate(read.lightmaps.compressedPages[0]);
    ASSERT_FALSE(page.empty());
    // cos 45 degrees x (1, 0.5, 0.25) x 255, truncated: (180, 90, 45). The
    // wall's top is at z 70: the sun's ray from the texel at x 224 passes
    // it at z 76, the one from x 256 meets it at z 44.
    const struct {
        float x, y;
        bool lit;
    } points[] = {{40, 10, true}, {10, 40, true}, {216, 32, true}, {248, 32, false}};
    // The first two points take one triangle each of the open floor, off the diagonal both share,
    // since exactly one texel is asked for.
    for (const auto& point : points) {
        const auto hits = lightmapoutput::TexelsUnder(read, point.x, point.y, 0.0f);
        ASSERT_EQ(hits.size(), 1u) << point.x;
        const uint8* pixel = lightmapoutput::Pixel(page, hits[0]);
        if (point.lit) {
            EXPECT_NEAR(pixel[0], 180, 1) << point.x;
            EXPECT_NEAR(pixel[1], 90, 1) << point.x;
            EXPECT_NEAR(pixel[2], 45, 1) << point.x;
        } else {
            EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0) << point.x;
        }
        EXPECT_EQ(pixel[3], 255);
    }
    // The counter is global and other builds may have run in this process, so 1 also shows that it
    // counts this build alone.
    EXPECT_EQ(g_lightmapFinishedSections.load(), 1);
}

TEST_F(LightmapBuild, PastSixteenBitsOfVerticesAPageGetsAFurtherLookup) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/many.staticmesh", qelVec3());
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadSections(map));
    builder.PrepareSection(builder.Sections()[0]);
    ASSERT_EQ(builder.PageCount(), 1);
    qelBlockArchive block;
    builder.WriteLightmapBlock(block);
    qelMapData written;
    // Set by hand because no other block is read here; one column by one row matches the builder's
    // single section.
    written.columns = 1;
    written.rows = 1;
    qelBlockArchive file(qelBlockArchive::NEW);
    // Empty blocks fill the numbers below BLOCK_LIGHTMAPS, so that the builder's block lands at
    // the number the reader looks for.
    for (int32 i = 0; i < mapFile::BLOCK_LIGHTMAPS; i++) file.AddArchive(qelBlockArchive(qelBlockArchive::NEW));
    file.AddArchive(block);
    qelStr error;
    ASSERT_TRUE(MapFile_ReadLightmaps(file, written, error)) << error.c_str();
    const qelArray<mapLightmapLookup_t>& lookups = written.lightmaps.sections[0].lookups;
    ASSERT_EQ(lookups.Length(), 2u);
    EXPECT_EQ(lookups[0].page, 0);
    EXPECT_EQ(lookups[1].page, 0);
    // 21,845 triangles fill 65,535 numbers; the last triangle starts again at 0.
    ASSERT_EQ(lookups[0].vertices.Length(), 65535u);
    ASSERT_EQ(lookups[1].vertices.Length(), 3u);
    EXPECT_EQ(lookups[0].indices[65534], 65534);
    for (uint32 i = 0; i < 3; i++) EXPECT_EQ(lookups[1].indices[i], i);
}

TEST_F(LightmapBuild, ASectionNeedingMoreThanEightPagesIsLeftUnlitWithAWarning) {
    RecordingSystem system;
    qelMapData map = lightmapfixture::OneCellMap();
    // 21,846 triangles scaled to 100,000 units: a full page each.
    lightmapfixture::Place(map, "meshes/many.staticmesh", qelVec3())->record.scale = qelVec3(1e5f, 1e5f, 1);
    // This small floor is lost along with the big mesh: the limit holds for the section as a
    // whole, which gives up all its surfaces and prints a single warning.
    lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3());
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadSections(map));
    Lightmap_RunJobs(&builder);
    EXPECT_EQ(builder.PageCount(), 0);
    EXPECT_TRUE(lightmapfixture::Surfaces(builder).empty());
    ASSERT_EQ(system.Warnings().size(), 1u);
    EXPECT_NE(system.Warnings()[0].find("left without lightmaps"), std::string::npos) << system.Warnings()[0];
}

TEST_F(LightmapBuild, AMapWithoutALitSurfaceGetsNoLightmaps) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/none.staticmesh", qelVec3());
    // With no surface there is no page, and the map read back reports its lightmaps as absent
    // instead of present with an empty page list.
    EXPECT_FALSE(BakeAndReadBack(map).lightmaps.present);
}

}  // namespace lightmapBuildTest
