// The builders' workers share the tagged heap with the main thread:
// makesprite decodes its pictures and writes its sheet, and the lightmap
// build takes its pages, on their workers while the main thread's frames
// take and free blocks of the same tag. Under ThreadSanitizer
// (scripts/test-tsan runs this area) an unguarded change of the heap's lists
// is reported and fails the run; in every build both builds end with their
// files written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/blockArchive.h"
#include "core/cmd.h"
#include "core/memHeap.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "renderer/image.h"
#include "support/tempDir.h"
#include "tools/lightmap/lightmap_command.h"
#include "tools/lightmapFixtures.h"
#include "tools/progressFrames.h"
#include "tools/sprite/spriteCommand.h"
#include "ui/engineWidgetsFixture.h"

namespace builderThreadsTest {

constexpr int32 PICTURES = 8;
constexpr int32 PICTURE_SIDE = 64;
constexpr int32 FRAME_LIMIT = 20000;
constexpr int32 BLOCKS_A_FRAME = 16;

// A 64-unit floor square at z = 0, facing up.
std::string Floor() {
    const qelVec3 a(0, 0, 0), b(64, 0, 0), c(64, 64, 0), d(0, 64, 0);
    return lightmapfixture::MeshBytes({{{a, b, c}}, {{a, c, d}}}, "materials/lmtest/stone");
}

class BuilderThreads : public WidgetGLTest {
protected:
    void TearDown() override {
        FramesAllocatingWhile(Sprite_BuildRuns);
        FramesAllocatingWhile(Lightmap_BuildRuns);
        WidgetGLTest::TearDown();
    }

    // The game's frames while the build runs, each taking blocks of the tag
    // the workers take theirs from and freeing them after the frame.
    template <typename Runs>
    void FramesAllocatingWhile(Runs runs) {
        for (int32 i = 0; i < FRAME_LIMIT && runs(); i++) {
            void* blocks[BLOCKS_A_FRAME];
            for (void*& block : blocks) block = QEL_MALLOC(64, g_tagStatic);
            m_frames.Run();
            for (void* block : blocks) QEL_FREE(block);
        }
    }

    void WritePicture(int32 index) const {
        qelImage image;
        image.AllocateExact(PICTURE_SIDE, PICTURE_SIDE, true);
        std::memset(image.m_pData, 40 + index, image.SizeInBytes());
        const std::filesystem::path path = m_baseDir.Path() / ("pics/p" + std::to_string(index) + ".png");
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(image.WritePNGFile(path.c_str()));
    }

    // The floor under a sun, its mesh a loose file: the build takes one page.
    void WriteLitLevel(const char* path) const {
        m_baseDir.Write("meshes/floor.staticmesh", Floor());
        qelMapData map = lightmapfixture::OneCellMap();
        lightmapfixture::Place(map, "meshes/floor.staticmesh", qelVec3());
        lightmapfixture::AddLight(map, "qelSunLightComponent", {"color", "1 1 1"})->header.pitch = 1.0f;
        qelBlockArchive archive;
        MapFile_Build(map, archive);
        qelStr error;
        ASSERT_TRUE(MapFile_WriteArchive(archive, path, error)) << error.c_str();
    }

    ScopedWorkDir m_work;
    ProgressFrames m_frames;
};

INSTANTIATE_TEST_SUITE_P(Emulated, BuilderThreads, testing::Values(false), gltest::ModeName);

TEST_P(BuilderThreads, SpriteAndLightmapWorkersAllocateWhileTheMainThreadDoes) {
    for (int32 i = 0; i < PICTURES; i++) WritePicture(i);
    WriteLitLevel("lit.map");
    m_system.Forget();

    Cmd_ExecuteString("makesprite pics sheet", 0);
    ASSERT_TRUE(Sprite_BuildRuns()) << m_system.All();
    FramesAllocatingWhile(Sprite_BuildRuns);
    ASSERT_FALSE(Sprite_BuildRuns());
    EXPECT_TRUE(std::filesystem::exists(m_baseDir.Path() / "sheet.png")) << m_system.All();

    Cmd_ExecuteString("buildlightmap lit.map", 0);
    ASSERT_TRUE(Lightmap_BuildRuns()) << m_system.All();
    FramesAllocatingWhile(Lightmap_BuildRuns);
    ASSERT_FALSE(Lightmap_BuildRuns());
    EXPECT_NE(m_system.All().find("buildlightmap: lit.map rewritten with 1 lightmap pages\n"), std::string::npos)
        << m_system.All();
    qelHeap::CheckBlocks(__FILE__, __LINE__);
}

}  // namespace builderThreadsTest
