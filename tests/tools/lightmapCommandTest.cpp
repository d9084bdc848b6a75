// "buildlightmap" at the console with the GUI up: its usage line, a map that
// cannot be read, and a build that runs in its window until the window's
// timer writes the map, holding a second build until then.

#include <filesystem>
#include <string>

#include "core/cmd.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "support/tempDir.h"
#include "tools/lightmap/lightmap_command.h"
#include "tools/lightmapFixtures.h"
#include "tools/progressFrames.h"
#include "ui/engineWidgetsFixture.h"
#include "ui/uiControlMap.h"

namespace lightmapCommandTest {

// Each test has its own temporary working folder, so the commands name maps by bare relative paths
// and a page picture would land there too. A build ends from its window's timer while frames run,
// so a test that runs none can look at a build in progress.
class LightmapCommand : public WidgetGLTest {
protected:
    // The frames have to run first, while the GUI of the base class still stands.
    void TearDown() override {
        // A failed case leaves no build running.
        RunToTheEnd();
        WidgetGLTest::TearDown();
    }

    static void Run(const std::string& line) { Cmd_ExecuteString(line.c_str(), 0); }
    std::string Printed() const { return m_system.All(); }
    static qelTkWindow* Window() { return ProgressWindowOf(Lightmap_ProgressWindow()); }
    // Frames until the build has ended.
    void RunToTheEnd() { m_frames.RunWhile(Lightmap_BuildRuns, 5000); }
    std::filesystem::path Work(const char* name) const { return m_work.Dir().Path() / name; }

    ScopedWorkDir m_work;
    ProgressFrames m_frames;
};

INSTANTIATE_TEST_SUITE_P(Emulated, LightmapCommand, testing::Values(false), gltest::ModeName);

TEST_P(LightmapCommand, AnyOtherWordCountThanOnePathPrintsTheUsageAndBuildsNothing) {
    for (const char* line : {"buildlightmap", "buildlightmap a.map b.map"}) {
        // Forgetting before each line lets the comparison be exact: what is printed belongs to
        // this command alone.
        m_system.Forget();
        Run(line);
        EXPECT_EQ(Printed(), "buildlightmap <file.map>\n") << line;
        EXPECT_FALSE(Lightmap_BuildRuns()) << line;
        EXPECT_EQ(Window(), nullptr) << line;
    }
}

TEST_P(LightmapCommand, AMapThatCannotBeReadEndsTheCommandSilently) {
    m_work.Dir().Write("damaged.map", "not a map");
    for (const char* line : {"buildlightmap missing.map", "buildlightmap damaged.map"}) {
        m_system.Forget();
        Run(line);
        EXPECT_EQ(Printed(), "") << line;
        EXPECT_FALSE(Lightmap_BuildRuns()) << line;
        EXPECT_EQ(Window(), nullptr) << line;
    }
    // A refused map must come through byte for byte, and a missing one must not be created by the
    // attempt.
    EXPECT_EQ(m_work.Dir().Read("damaged.map"), "not a map");
    EXPECT_FALSE(std::filesystem::exists(Work("missing.map")));
    EXPECT_FALSE(std::filesystem::exists(Work("lightmap00.png")));
}

TEST_P(LightmapCommand, ABuildRunsInItsWindowHoldsASecondAndEndsWithTheMapWritten) {
    // One cell and nothing lit: the build makes no page.
    qelBlockArchive archive;
    MapFile_Build(lightmapfixture::OneCellMap(), archive);
    qelStr error;
    ASSERT_TRUE(MapFile_WriteArchive(archive, "empty.map", error)) << error.c_str();
    std::filesystem::copy_file(Work("empty.map"), Work("other.map"));
    // The bytes are kept so that the check further down can tell a held build from one that has
    // already rewritten its map.
    const std::string other = ReadWholeFile(Work("other.map"));

    Run("buildlightmap empty.map");
    // The command returns with the build still running. No frame is run before RunToTheEnd, so the
    // checks up to there see the build as it started.
    ASSERT_TRUE(Lightmap_BuildRuns()) << Printed();
    qelTkWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Building lightmaps...");
    const QelLabel* text = qelUIControlMap::FindTyped<ag_qel_label, QelLabel>(
        Lightmap_ProgressWindow().ControlMap(), "progressText");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_text.c_str(), "Tracing world...");
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_NE((qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(Lightmap_ProgressWindow().ControlMap(),
                                                                              "progressBar2")),
              nullptr);

    m_system.Forget();
    Run("buildlightmap other.map");
    EXPECT_EQ(Printed(), "buildlightmap: held until the running build has written its map\n");
    EXPECT_EQ(Window(), window) << "the running build keeps its window";
    EXPECT_EQ(ReadWholeFile(Work("other.map")), other) << "the held build has not started";

    // The held build starts as the first ends, and runs to its own end.
    RunToTheEnd();
    // RunToTheEnd stops as soon as it finds no lightmap build running, so its one call covers both
    // builds only if the held one starts before the loop asks again.
    ASSERT_FALSE(Lightmap_BuildRuns());
    EXPECT_EQ(Window(), nullptr);
    const size_t first = Printed().find("buildlightmap: empty.map rewritten with 0 lightmap pages\n");
    const size_t second = Printed().find("buildlightmap: other.map rewritten with 0 lightmap pages\n");
    // npos is the largest size_t, so without these two checks a missing second line would still
    // pass the order comparison.
    ASSERT_NE(first, std::string::npos) << Printed();
    ASSERT_NE(second, std::string::npos) << Printed();
    EXPECT_LT(first, second);
    qelMapData read;
    mapReadReport_t report;
    EXPECT_TRUE(MapFile_ReadDisk("empty.map", read, report)) << report.error.c_str();
    // The map was rewritten and still reads, yet zero pages count as no lightmaps at all, and no
    // picture is written either.
    EXPECT_FALSE(read.lightmaps.present);
    EXPECT_FALSE(std::filesystem::exists(Work("lightmap00.png")));
}

}  // namespace lightmapCommandTest
