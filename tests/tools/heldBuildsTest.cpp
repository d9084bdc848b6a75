// Builds asked for while the game starts (autoexec.cfg runs before the
// window, the renderer and the toolkit exist) wait, as their words, until it
// has started, and then run one after another; outside a start-up they run
// at once unless a build runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "tools/lightmap/lightmap_command.h"
#include "tools/progress/heldBuilds.h"
#include "tools/progressFrames.h"
#include "tools/reject/rejectCommand.h"
#include "tools/rejectFixtures.h"
#include "ui/engineWidgetsFixture.h"

namespace heldBuildsTest {

TEST(HeldBuilds, ABuildAskedForDuringTheStartRunsWithItsWordsOnceTheGameHasStarted) {
    TempDir base;
    ScopedCvar basePath(qf_basepath, base.Path().string().c_str());
    RecordingSystem system;
    HeldBuilds_HoldFromNow();
    Cmd_ExecuteString("buildvis \"my level.map\" 2; buildreject missing.map", 0);
    // The usage line of a wrong word count is not held.
    Cmd_ExecuteString("buildlightmap", 0);
    EXPECT_EQ(system.All(), "buildvis: held until the game has started\n"
                            "buildreject: held until the game has started\n"
                            "buildlightmap <file.map>\n");
    EXPECT_EQ(HeldBuilds_Count(), 2);

    system.Forget();
    HeldBuilds_InterfaceUp();
    EXPECT_EQ(HeldBuilds_Count(), 0);
    // The map name with its space reaches the build as one word.
    ASSERT_EQ(system.Warnings().size(), 1u) << system.All();
    EXPECT_EQ(system.Warnings()[0].rfind("buildvis: my level.map is refused: ", 0), 0u) << system.All();

    system.Forget();
    Cmd_ExecuteString("buildvis other.map", 0);
    ASSERT_EQ(system.Warnings().size(), 1u) << system.All();
    EXPECT_EQ(system.Warnings()[0].rfind("buildvis: other.map is refused: ", 0), 0u) << system.All();
}

class HeldBuildsInTheGame : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        m_system.Forget();
    }
    void TearDown() override {
        // A failed case leaves no build running.
        RunToTheEnd();
        WidgetGLTest::TearDown();
    }
    void RunToTheEnd() { m_frames.RunWhile(qelBuildProgress::AnyRunning, 40000); }

    std::string WriteMap(const char* name) const {
        qelBlockArchive archive(qelBlockArchive::NEW);
        MapFile_Build(rejectfixture::Squares(rejectfixture::LCorridor(10, 4)), archive);
        const std::string path = m_work.Dir().File(name);
        qelStr error;
        EXPECT_TRUE(MapFile_WriteArchive(archive, path.c_str(), error)) << error.c_str();
        return path;
    }

    static qelMapData ReadBack(const std::string& path) {
        qelMapData map;
        mapReadReport_t report;
        EXPECT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
        return map;
    }

    // The lightmap build writes its pages into the working folder.
    ScopedWorkDir m_work;
    ProgressFrames m_frames;
};

INSTANTIATE_TEST_SUITE_P(Emulated, HeldBuildsInTheGame, testing::Values(false), gltest::ModeName);

// Each build writes its block into the map as it read it at its start: run
// at once, the later writer would throw away the earlier one's block.
TEST_P(HeldBuildsInTheGame, BuildsListedAtTheStartRunOneAfterAnotherEachReadingWhatTheOneBeforeWrote) {
    const std::string level = WriteMap("level.map");
    const std::string second = WriteMap("second.map");
    HeldBuilds_HoldFromNow();
    Cmd_ExecuteString(("buildreject " + level + "; buildlightmap " + level + "; buildlightmap " + second).c_str(), 0);
    EXPECT_EQ(HeldBuilds_Count(), 3);

    m_system.Forget();
    HeldBuilds_InterfaceUp();
    EXPECT_TRUE(Reject_BuildRuns());
    EXPECT_FALSE(Lightmap_BuildRuns()) << "one build at a time";
    EXPECT_EQ(HeldBuilds_Count(), 2);
    RunToTheEnd();
    EXPECT_FALSE(qelBuildProgress::AnyRunning());
    EXPECT_EQ(HeldBuilds_Count(), 0);

    const std::string printed = m_system.All();
    EXPECT_TRUE(m_system.Warnings().empty()) << printed;
    const size_t reject = printed.find("buildreject: " + level + " rewritten with the rows of 28 regions\n");
    const size_t lightmap = printed.find("buildlightmap: " + level + " rewritten with ");
    const size_t last = printed.find("buildlightmap: " + second + " rewritten with ");
    ASSERT_NE(reject, std::string::npos) << printed;
    ASSERT_NE(lightmap, std::string::npos) << printed;
    ASSERT_NE(last, std::string::npos) << printed;
    EXPECT_LT(reject, lightmap);
    EXPECT_LT(lightmap, last);
    EXPECT_EQ(ReadBack(level).reject.rowCount, 28) << "the lightmap build kept the rows written before it";

    // A build typed while one runs waits for it in the same way.
    m_system.Forget();
    Cmd_ExecuteString(("buildreject " + second).c_str(), 0);
    ASSERT_TRUE(Reject_BuildRuns());
    Cmd_ExecuteString(("buildlightmap " + second).c_str(), 0);
    EXPECT_EQ(m_system.All(), "buildlightmap: held until the running build has written its map\n");
    EXPECT_FALSE(Lightmap_BuildRuns());
    RunToTheEnd();
    EXPECT_NE(m_system.All().find("buildlightmap: " + second + " rewritten with "), std::string::npos)
        << m_system.All();
    EXPECT_EQ(ReadBack(second).reject.rowCount, 28);
}

}  // namespace heldBuildsTest