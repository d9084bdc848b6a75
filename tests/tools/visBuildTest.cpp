// The visibility build over real GL on small scenes: a box behind a wall,
// see-through parts, colours that read as the background, regions that see
// everything, and the "buildvis" command's files (block 6 always written,
// the other blocks copied byte for byte, nothing written for a refused map).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "core/chunkArchive.h"
#include "core/cmd.h"
#include "core/pakFile.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "renderer/material.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "system/input.h"
#include "tools/lightmapFixtures.h"
#include "tools/visibility/visibility.h"
#include "zipWriter.h"

using namespace gltest;
using namespace rendertest;
using lightmapfixture::triangle_t;

namespace visBuildTest {

// A box around the mesh's origin, every face drawn from both sides, so that
// culling never opens a hole in it.
std::string BoxMesh(const qelVec3& half, const char* material) {
    std::vector<triangle_t> triangles;
    const qelVec3 c[8] = {{-half.x, -half.y, -half.z}, {half.x, -half.y, -half.z}, {half.x, half.y, -half.z},
                          {-half.x, half.y, -half.z},  {-half.x, -half.y, half.z}, {half.x, -half.y, half.z},
                          {half.x, half.y, half.z},    {-half.x, half.y, half.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) {
        triangles.push_back({{c[f[0]], c[f[1]], c[f[2]]}});
        triangles.push_back({{c[f[0]], c[f[2]], c[f[3]]}});
        triangles.push_back({{c[f[0]], c[f[2]], c[f[1]]}});
        triangles.push_back({{c[f[0]], c[f[3]], c[f[2]]}});
    }
    return lightmapfixture::MeshBytes(triangles, material);
}

class VisBuild : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        ZipWriter zip;
        zip.Add("materials/vistest.qmat",
                "material stone { sort default }\nmaterial glass { sort translucent }\nmaterial pond { sort water }\n");
        zip.Add("meshes/wall.staticmesh", BoxMesh(qelVec3(5, 3000, 2000), "materials/vistest/stone"));
        zip.Add("meshes/box.staticmesh", BoxMesh(qelVec3(16, 16, 16), "materials/vistest/stone"));
        zip.Add("meshes/glass.staticmesh", BoxMesh(qelVec3(16, 16, 16), "materials/vistest/glass"));
        zip.Add("meshes/pond.staticmesh", BoxMesh(qelVec3(16, 16, 16), "materials/vistest/pond"));
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(zip.WriteTo(m_work.File("vistest.qpf")).c_str(), false);
        g_pRenderResources->Init();
        g_materialManager.Init();
        m_baseDir.Write("progs/vistest.shader", ReadDataFile("progs/vistest.shader"));
        m_savedCounter = Vis_ColorCounter();
    }
    void TearDown() override {
        Vis_SetColorCounter(m_savedCounter);
        // The progress overlay looked for the console font in a package
        // without it: the empty font must not outlive this package.
        qelFont::Clear();
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }

    // One region (a 40-unit triangle round the origin) in one cell from
    // -4096 to 4096; its set's far reaches 1024 (+ 4000).
    static qelMapData Scene() {
        qelMapData map = lightmapfixture::OneCellMap();
        map.points.Clear();
        map.regions.Clear();
        map.points.Push({-20.0f, -20.0f, 0.0f, 128.0f});
        map.points.Push({20.0f, -20.0f, 0.0f, 128.0f});
        map.points.Push({0.0f, 20.0f, 0.0f, 128.0f});
        map.regions.Push(mapfixture::Region(0, 0, 1, 2, -1, -1, -1));
        return map;
    }
    // The wall at x = 200 and the box behind it; glass and water behind it
    // too; a box in the open; a mesh that does not exist; a box past the far.
    static qelMapData WallScene() {
        qelMapData map = Scene();
        lightmapfixture::Place(map, "meshes/wall.staticmesh", qelVec3(205, 0, 0));
        lightmapfixture::Place(map, "meshes/box.staticmesh", qelVec3(400, 0, 16));
        lightmapfixture::Place(map, "meshes/glass.staticmesh", qelVec3(400, 100, 16));
        lightmapfixture::Place(map, "meshes/pond.staticmesh", qelVec3(400, -100, 16));
        lightmapfixture::Place(map, "meshes/box.staticmesh", qelVec3(-300, 0, 16));
        lightmapfixture::Place(map, "meshes/none.staticmesh", qelVec3(-300, 100, 16));
        lightmapfixture::Place(map, "meshes/box.staticmesh", qelVec3(-9000, 0, 16));
        return map;
    }
    // A spacing wider than the region: its three corners are its samples.
    static constexpr float WIDE = 100.0f;

    static std::vector<int> Row(const visBuildResult_t& result, int32 r, int32 bits) {
        std::vector<int> row;
        for (int32 b = 0; b < bits; b++) {
            row.push_back((result.bytes[static_cast<uint32>(r * result.rowBytes + b / 8)] >> (b % 8)) & 1);
        }
        return row;
    }

    std::vector<uint8> WriteMap(const qelMapData& map, const char* name) {
        qelBlockArchive archive;
        MapFile_Build(map, archive);
        qelStr error;
        EXPECT_TRUE(MapFile_WriteArchive(archive, m_baseDir.File(name).c_str(), error)) << error.c_str();
        return mapfixture::ReadBytes(m_baseDir.File(name));
    }

    // The builder's own warnings (the renderer warns of data this small
    // package does not hold).
    std::vector<std::string> BuilderWarnings() const {
        std::vector<std::string> own;
        for (const std::string& warning : m_system.Warnings()) {
            if (warning.rfind("buildvis:", 0) == 0) own.push_back(warning);
        }
        return own;
    }

    TempDir m_work;
    uint32 m_savedCounter = 0;
};
INSTANTIATE_TEST_SUITE_P(Emulated, VisBuild, testing::Values(false), ModeName);

TEST_P(VisBuild, TheWallHidesTheBoxButNotWhatCanBeSeenThrough) {
    visBuildResult_t result;
    Vis_Build(WallScene(), WIDE, result);
    ASSERT_TRUE(result.emptyReason.IsEmpty()) << result.emptyReason.c_str();
    ASSERT_EQ(result.rows, 1);
    EXPECT_EQ(result.rowBytes, 8);
    EXPECT_FALSE(result.stopped);
    // wall, hidden box, glass, water, open box, missing mesh, beyond the far
    EXPECT_EQ(Row(result, 0, 7), (std::vector<int>{1, 0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(BuilderWarnings(), std::vector<std::string>{
                                     "buildvis: placement 5 (meshes/none.staticmesh) has no mesh; it is never marked\n"});
}

TEST_P(VisBuild, ARegionThatSeesAllMarksEveryPlacementAndBlackOnlyShowsThroughGlass) {
    qelMapData map = WallScene();
    map.regions.Push(mapfixture::Region(0, 0, 1, 2, -1, -1, -1))->flags = 0x2000;
    map.regions.Push(mapfixture::Region(0, 0, 1, 2, -1, -1, -1))->flags = 0x4000;
    // The first placement takes the colour bytes (0, 0, 0).
    Vis_SetColorCounter(0x01000000u);
    map.sections[0].placements[0].meshName = "meshes/box.staticmesh";
    map.sections[0].placements[0].record.origin = qelVec3(-300, -100, 16);
    visBuildResult_t result;
    Vis_Build(map, WIDE, result);
    ASSERT_EQ(result.rows, 3);
    // Without the wall the box behind it shows; the black box never does.
    EXPECT_EQ(Row(result, 0, 7), (std::vector<int>{0, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(Row(result, 1, 7), (std::vector<int>(7, 1)));
    EXPECT_EQ(Row(result, 2, 7), (std::vector<int>(7, 1)));

    Vis_SetColorCounter(0x01000000u);
    map.sections[0].placements[0].meshName = "meshes/glass.staticmesh";
    Vis_Build(map, WIDE, result);
    EXPECT_EQ(Row(result, 0, 1), (std::vector<int>{1}));
}

TEST_P(VisBuild, TheColourCounterRunsOnFromOneBuildToTheNext) {
    Vis_SetColorCounter(VIS_COLOR_STEP);
    qelArray<visSection_t> first;
    Vis_LoadSections(WallScene(), first);
    qelArray<visSection_t> second;
    Vis_LoadSections(Scene(), second);  // no placements: the counter stays
    Vis_LoadSections(WallScene(), second);
    ASSERT_EQ(first[0].meshes.Length(), 7u);
    EXPECT_EQ(first[0].meshes[0].pixel, 0xFF0198E9u);
    EXPECT_EQ(first[0].meshes[1].pixel, Vis_PixelValue(210, 49, 3));
    EXPECT_EQ(first[0].meshes[3].pixel, Vis_PixelValue(164, 99, 6));
    uint32 value = VIS_COLOR_STEP;
    for (int32 i = 0; i < 7; i++) value = Vis_AdvanceColor(value);
    EXPECT_EQ(second[0].meshes[0].pixel, Vis_PixelValue(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
    for (int32 i = 0; i < 7; i++) EXPECT_EQ(first[0].meshes[static_cast<uint32>(i)].bit, i);
}

TEST_P(VisBuild, TheCommandWritesOutMapAndTheTableFile) {
    const std::vector<uint8> input = WriteMap(WallScene(), "level.map");
    Cmd_ExecuteString("buildvis level.map 10", 0);
    const std::vector<uint8> out = mapfixture::ReadBytes(m_baseDir.File("out.map"));
    ASSERT_FALSE(out.empty()) << m_system.All();
    for (int32 b : {0, 1, 2, 3, 4, 5, 7, 8}) {
        EXPECT_EQ(mapfixture::TopBlock(out, b), mapfixture::TopBlock(input, b)) << b;
    }
    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(m_baseDir.File("out.map").c_str(), read, report)) << report.error.c_str();
    EXPECT_EQ(read.visibility.rowCount, 1);
    EXPECT_EQ(read.visibility.rowBytes, 8);
    ASSERT_EQ(read.visibility.bytes.Length(), 8u);
    EXPECT_EQ(read.visibility.bytes[0], 0x1D);  // placements 0, 2, 3 and 4
    // The table file: an archive whose one block is the same chunk list.
    const std::vector<uint8> table = mapfixture::ReadBytes(m_baseDir.File("visibility.bin"));
    EXPECT_EQ(mapfixture::TopBlock(table, 0), mapfixture::TopBlock(out, 6));
    EXPECT_TRUE(mapfixture::TopBlock(table, 1).empty());
    // The input is never rewritten.
    EXPECT_EQ(mapfixture::ReadBytes(m_baseDir.File("level.map")), input);
}

TEST_P(VisBuild, AnEmptyTableStillWritesBlockSixAndKeepsTheLightmapsInPlace) {
    const struct {
        const char* name;
        bool program;
        bool placements;
        const char* reason;
    } cases[] = {
        {"no program", false, true, "the program progs/none did not load"},
        {"no placement", true, false, "no static-mesh placement"},
    };
    for (const auto& c : cases) {
        m_system.Forget();
        qelMapData map = c.placements ? WallScene() : Scene();
        // Rows of an earlier build and a reject table, which must stay block 8.
        map.visibility.rowBytes = map.reject.rowBytes = 8;
        map.visibility.rowCount = map.reject.rowCount = 1;
        for (int32 i = 0; i < 8; i++) map.visibility.bytes.Push(0xFF), map.reject.bytes.Push(0x01);
        const std::vector<uint8> input = WriteMap(map, "level.map");
        EXPECT_TRUE(Vis_Command("level.map", WIDE, c.program ? VIS_PROGRAM : "progs/none")) << c.name;
        const std::vector<uint8> out = mapfixture::ReadBytes(m_baseDir.File("out.map"));
        const std::vector<uint8> emptyList(8, 0);
        EXPECT_EQ(mapfixture::TopBlock(out, 6), emptyList) << c.name;
        for (int32 b : {0, 1, 2, 3, 4, 5, 7, 8}) {
            EXPECT_EQ(mapfixture::TopBlock(out, b), mapfixture::TopBlock(input, b)) << c.name << " " << b;
        }
        EXPECT_EQ(mapfixture::TopBlock(mapfixture::ReadBytes(m_baseDir.File("visibility.bin")), 0), emptyList) << c.name;
        const std::vector<std::string> warnings = BuilderWarnings();
        ASSERT_FALSE(warnings.empty()) << c.name;
        EXPECT_NE(warnings.back().find(c.reason), std::string::npos) << warnings.back();
        EXPECT_NE(warnings.back().find("block 6 is written empty"), std::string::npos) << warnings.back();
    }
}

// Escape on the third poll of the input: the build has looked once before
// the first region and once before its first sample, so the key comes
// between two samples of region 0.
class EscapeOnPoll : public qelInput {
public:
    explicit EscapeOnPoll(int32 poll) : m_poll(poll) {}
    void PollInput() override {
        if (++m_polls != m_poll) return;
        qelInputEvent escape;
        escape.type = IEV_KEYDOWN;
        escape.code = KEY_ESCAPE;
        m_events.Push(escape);
    }

private:
    int32 m_poll;
    int32 m_polls = 0;
};

TEST_P(VisBuild, EscapeBetweenSamplesStopsTheBuildAndWritesNothing) {
    qelMapData map = WallScene();
    map.regions.Push(mapfixture::Region(0, 0, 1, 2, -1, -1, -1));
    WriteMap(map, "level.map");
    // An earlier build's files stay as they were.
    m_baseDir.Write("out.map", "earlier map");
    m_baseDir.Write("visibility.bin", "earlier table");
    EscapeOnPoll input(3);
    qelInput* saved = g_pInput;
    g_pInput = &input;
    EXPECT_FALSE(Vis_Command("level.map", WIDE));
    g_pInput = saved;
    EXPECT_NE(m_system.All().find("buildvis: stopped after 0 of 2 regions; nothing is written\n"), std::string::npos)
        << m_system.All();
    EXPECT_EQ(m_baseDir.Read("out.map"), "earlier map");
    EXPECT_EQ(m_baseDir.Read("visibility.bin"), "earlier table");
}

// 0.01 steps of 10.24 units: a 40-unit region would take about 90,000
// samples, each compared with all before it and rendered 24 times.
TEST_P(VisBuild, ASpacingThatWouldMakeTooManySamplesIsRefusedBeforeAnythingIsBuilt) {
    qelMapData map = Scene();
    lightmapfixture::Place(map, "meshes/box.staticmesh", qelVec3(400, 0, 16));
    WriteMap(map, "level.map");
    Cmd_ExecuteString("buildvis level.map 0.01", 0);
    EXPECT_EQ(BuilderWarnings(), std::vector<std::string>{"buildvis: a spacing of 0.1024 puts more than 8192 samples in "
                                                          "region 0; nothing is built (give a larger second argument)\n"});
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.File("out.map")));
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.File("visibility.bin")));
    // An argument of 1 (10.24 units) builds.
    m_system.Forget();
    Cmd_ExecuteString("buildvis level.map 1", 0);
    EXPECT_EQ(BuilderWarnings(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(m_baseDir.File("out.map")));
}

TEST_P(VisBuild, RefusedNamesMapsAndSpacingsWriteNothing) {
    m_baseDir.Write("damaged.map", std::string("\x09\0\0\0\x40\0\0\0", 8) + "short");
    WriteMap(Scene(), "level.map");
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"buildvis", "buildvis <file.map> <subdiv samples (default = 3)>\n"},
        {"buildvis a b c", "buildvis <file.map> <subdiv samples (default = 3)>\n"},
        {"buildvis ../level.map", "refused the map name \"../level.map\""},
        {"buildvis damaged.map", "damaged.map is refused: "},
        {"buildvis missing.map", "missing.map is refused: cannot open"},
        // A spacing that is not a positive number would sample only the corners.
        {"buildvis level.map 0", "the spacing \"0\" is not a positive number; nothing is built"},
        {"buildvis level.map -3", "the spacing \"-3\" is not a positive number; nothing is built"},
        {"buildvis level.map abc", "the spacing \"abc\" is not a positive number; nothing is built"},
        {"buildvis level.map 2x", "the spacing \"2x\" is not a positive number; nothing is built"},
        {"buildvis level.map nan", "the spacing \"nan\" is not a positive number; nothing is built"},
    };
    for (const auto& c : cases) {
        m_system.Forget();
        Cmd_ExecuteString(c.line, 0);
        EXPECT_NE(m_system.All().find(c.message), std::string::npos) << c.line << ": " << m_system.All();
    }
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.File("out.map")));
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.File("visibility.bin")));
}

}  // namespace visBuildTest