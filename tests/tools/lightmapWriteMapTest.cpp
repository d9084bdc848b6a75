// The lightmap build's output: the map rewritten with its new block 7 and
// every other block it keeps as it was, a file that cannot be written left
// alone with the others still written, and the pages as PNG pictures read
// back with libpng.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "tools/lightmap/lightmap.h"
#include "tools/lightmapFixtures.h"
#include "tools/lightmapOutput.h"

namespace lightmapWriteMapTest {

constexpr int32 SIDE = 2048;
constexpr const char* MAP = "level.map";

// A block of an archive's bytes, or "" when it has no such block.
std::string Block(const std::string& file, int32 index) {
    std::string bytes = file;
    qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
    if (index >= archive.GetBlockCount()) return "";
    int32 size = 0;
    const uint8* block = archive.GetBlock(index, &size);
    return std::string(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
}

int32 BlockCount(const std::string& file) {
    std::string bytes = file;
    return qelBlockArchive(bytes.data(), static_cast<int32>(bytes.size())).GetBlockCount();
}

class LightmapWriteMap : public testing::Test {
protected:
    LightmapWriteMap()
        : m_package({{"materials/lmtest.qmat", lightmapfixture::MATERIALS}, {"meshes/floor.staticmesh", Floor()}}) {}

    // A 64-unit floor square at z = 0, facing up.
    static std::string Floor() {
        const qelVec3 a(0, 0, 0), b(64, 0, 0), c(64, 64, 0), d(0, 64, 0);
        return lightmapfixture::MeshBytes({{{a, b, c}}, {{a, c, d}}}, "materials/lmtest/stone");
    }

    // The map (with the floor under a sun when lit) in the working folder,
    // with a tenth block that no map has.
    void WriteLevel(bool lit) {
        qelMapData map = lightmapfixture::OneCellMap();
        if (lit) {
            lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3());
            lightmapfixture::AddLight(map, "qelSunLightComponent", {"color", "1 1 1"})->header.pitch = 1.0f;
        }
        qelBlockArchive archive;
        MapFile_Build(map, archive);
        archive.AddBlock("a later block", 13);
        qelStr error;
        ASSERT_TRUE(MapFile_WriteArchive(archive, MAP, error)) << error.c_str();
        m_before = m_work.Dir().Read(MAP);
    }

    // The build's section loop, then `mark` on the pages, then the output.
    template <class Mark>
    void Build(Mark mark) {
        qelLightmapBuilder builder(MAP);
        ASSERT_TRUE(builder.IsLoaded()) << builder.LoadError().c_str();
        builder.LoadLights(builder.Map());
        Lightmap_RunJobs(&builder);
        mark(builder);
        builder.WriteMap();
    }
    void Build() {
        Build([](qelLightmapBuilder&) {});
    }

    bool Exists(const char* name) const { return std::filesystem::exists(m_work.Dir().Path() / name); }

    RecordingSystem m_system;
    ScopedWorkDir m_work;
    MountedPackage m_package;
    std::string m_before;
};

TEST_F(LightmapWriteMap, TheNewBlockSevenGoesBetweenTheUnchangedBlocksAndALaterBlockIsDropped) {
    WriteLevel(true);
    ASSERT_EQ(BlockCount(m_before), 10);
    Build();
    const std::string after = m_work.Dir().Read(MAP);
    ASSERT_EQ(BlockCount(after), 9);
    for (int32 block : {0, 1, 2, 3, 4, 5, 6, 8}) EXPECT_EQ(Block(after, block), Block(m_before, block)) << block;
    EXPECT_NE(Block(after, 7), Block(m_before, 7));
    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(MAP, read, report)) << report.error.c_str();
    EXPECT_TRUE(read.lightmaps.present);
    EXPECT_EQ(read.lightmaps.compressedPages.Length(), 1u);
    EXPECT_TRUE(Exists("lightmap00.png"));
    EXPECT_FALSE(Exists("lightmap01.png"));
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
}

// Someone saves the map (the editor, another build) while the bake runs:
// the output is the map as the build read it with its new block 7, not a
// mix of the two.
TEST_F(LightmapWriteMap, AMapChangedOnDiskDuringTheBuildIsWrittenFromTheBytesReadAtTheStart) {
    WriteLevel(true);
    const std::string start = m_before;
    std::string changed;
    Build([&](qelLightmapBuilder&) {
        qelMapData other = lightmapfixture::OneCellMap();
        lightmapfixture::Place(other, "meshes/floor.staticmesh", qelVec3(64, 64, 0));
        qelBlockArchive archive;
        MapFile_Build(other, archive);
        qelStr error;
        ASSERT_TRUE(MapFile_WriteArchive(archive, MAP, error)) << error.c_str();
        changed = m_work.Dir().Read(MAP);
    });
    ASSERT_NE(Block(changed, 4), Block(start, 4)) << "the change is one the output could show";
    const std::string after = m_work.Dir().Read(MAP);
    ASSERT_EQ(BlockCount(after), 9);
    for (int32 block : {0, 1, 2, 3, 4, 5, 6, 8}) EXPECT_EQ(Block(after, block), Block(start, block)) << block;
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
}

TEST_F(LightmapWriteMap, ALevelWithNothingLitGetsTheEmptyBlockAndNoPicture) {
    WriteLevel(false);
    Build();
    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(MAP, read, report)) << report.error.c_str();
    EXPECT_FALSE(read.lightmaps.present);
    EXPECT_EQ(BlockCount(m_work.Dir().Read(MAP)), 9);
    EXPECT_FALSE(Exists("lightmap00.png"));
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
}

struct blockedCase_t {
    const char* name;
    const char* blocker;  // the output made read-only, refused even for root
    bool mapRewritten;
    bool pictureWritten;
    const char* warning;
};

void PrintTo(const blockedCase_t& c, std::ostream* os) { *os << c.name; }

class LightmapBlockedOutput : public LightmapWriteMap, public testing::WithParamInterface<blockedCase_t> {};

TEST_P(LightmapBlockedOutput, AFileThatCannotBeWrittenIsNamedAndTheOtherIsStillWritten) {
    const blockedCase_t& c = GetParam();
    WriteLevel(true);
    const std::filesystem::path blocker = m_work.Dir().Path() / c.blocker;
    if (!std::filesystem::exists(blocker)) m_work.Dir().Write(c.blocker, "kept");
    const std::string kept = m_work.Dir().Read(c.blocker);
    std::filesystem::permissions(blocker, std::filesystem::perms(0444));
    Build();
    const std::string after = m_work.Dir().Read(MAP);
    EXPECT_EQ(after != m_before, c.mapRewritten);
    if (!c.mapRewritten) EXPECT_EQ(after, m_before) << "the old map is whole";
    EXPECT_EQ(Exists("lightmap00.png"), true);
    EXPECT_EQ(m_work.Dir().Read("lightmap00.png") != "kept", c.pictureWritten);
    EXPECT_EQ(m_work.Dir().Read(c.blocker), kept);
    const std::vector<std::string> warnings = m_system.Warnings();
    ASSERT_EQ(warnings.size(), 1u) << m_system.All();
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
}

const blockedCase_t BLOCKED_CASES[] = {
    {"map", "level.map", false, true, "buildlightmap: level.map is not rewritten"},
    {"picture", "lightmap00.png", true, false, "buildlightmap: cannot write lightmap00.png"},
};

INSTANTIATE_TEST_SUITE_P(Table, LightmapBlockedOutput, testing::ValuesIn(BLOCKED_CASES));

TEST_F(LightmapWriteMap, ThePicturesFirstRowIsThePagesLastRow) {
    WriteLevel(true);
    // Page row 0 in one colour, row 2047 in another, the rest as baked.
    Build([](qelLightmapBuilder& builder) {
        ASSERT_EQ(builder.Textures().Length(), 1u);
        uint8* page = builder.Textures()[0];
        for (int32 x = 0; x < SIDE; x++) {
            const uint8 first[4] = {200, 10, 20, 255};
            const uint8 last[4] = {30, 40, 250, 128};
            std::copy(first, first + 4, page + x * 4);
            std::copy(last, last + 4, page + (static_cast<size_t>(SIDE - 1) * SIDE + x) * 4);
        }
    });
    png_uint_32 width = 0, height = 0;
    const std::vector<uint8> pixels = lightmapoutput::ReadPNG(m_work.Dir().File("lightmap00.png"), width, height);
    ASSERT_FALSE(pixels.empty());
    ASSERT_EQ(width, 2048u);
    ASSERT_EQ(height, 2048u);
    const size_t row = static_cast<size_t>(SIDE) * 4;
    for (int32 x = 0; x < SIDE; x += 511) {
        const uint8* top = &pixels[static_cast<size_t>(x) * 4];
        const uint8* bottom = &pixels[(SIDE - 1) * row + static_cast<size_t>(x) * 4];
        EXPECT_EQ(std::vector<uint8>(top, top + 4), (std::vector<uint8>{30, 40, 250, 128})) << x;
        EXPECT_EQ(std::vector<uint8>(bottom, bottom + 4), (std::vector<uint8>{200, 10, 20, 255})) << x;
    }
}

}  // namespace lightmapWriteMapTest