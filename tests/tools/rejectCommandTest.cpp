// "buildreject" on map files written by the map writer: its words, the
// progress window it runs in, the blocks it keeps and drops, damaged maps,
// and the demo level.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/levelData/mapBuild.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "tools/progressFrames.h"
#include "tools/reject/rejectCommand.h"
#include "tools/rejectFixtures.h"
#include "ui/engineWidgetsFixture.h"
#include "ui/uiControlMap.h"

namespace rejectCommandTest {

using mapfixture::ReadBytes;
using mapfixture::TopBlock;
using rejectfixture::RowHas;

// The map's archive, with extra blocks after the nine when asked.
std::string WriteMap(const TempDir& dir, const char* name, const qelMapData& map, int32 extraBlocks = 0) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    MapFile_Build(map, archive);
    // With one extra, the added block takes index 9, after the nine that MapFile_Build makes. The
    // 8 is the length of the text, so its closing null stays out.
    for (int32 i = 0; i < extraBlocks; i++) archive.AddBlock("extra!!!", 8);
    const std::string path = dir.File(name);
    qelStr error;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failed write the path is still returned and the case goes on.
    EXPECT_TRUE(MapFile_WriteArchive(archive, path.c_str(), error)) << error.c_str();
    return path;
}

// Runs the line before returning, so a test can look at the printed lines and at
// Reject_BuildRuns() straight after.
void RunCommand(const std::string& line) { Cmd_ExecuteString(line.c_str(), 0); }

qelMapData ReadBack(const std::string& path) {
    qelMapData map;
    mapReadReport_t report;
    // A failed read marks the case as failed but still returns the map, so callers ASSERT on the
    // row count before they index into the rows.
    EXPECT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
    return map;
}

struct usageCase_t {
    const char* line;
};

void PrintTo(const usageCase_t& c, std::ostream* os) { *os << c.line; }

class RejectUsage : public testing::TestWithParam<usageCase_t> {};

TEST_P(RejectUsage, WrongWordCountPrintsTheUsageAlone) {
    RecordingSystem system;
    RunCommand(GetParam().line);
    // The whole output is compared, so a build that started, or a warning beside the usage, would
    // fail here as well.
    EXPECT_EQ(system.All(), "buildreject <file.map> <subdiv samples (default = 3)>\n");
}

INSTANTIATE_TEST_SUITE_P(Table, RejectUsage,
                         testing::Values(usageCase_t{"buildreject"}, usageCase_t{"buildreject a.map 3 4"}));

// A build runs in its window until the window's timer, run here as the
// game's frames run it, writes the map.
class RejectCommand : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        // What the renderer's start printed is no part of a test.
        m_system.Forget();
    }
    // The build is run out before the base class takes down the toolkit its window and timer
    // belong to. The ASSERT in RunToTheEnd leaves just that function, so the base teardown still
    // runs after a build that hangs.
    void TearDown() override {
        // A failed case leaves no build running.
        RunToTheEnd();
        WidgetGLTest::TearDown();
    }

    std::string Printed() const { return m_system.All(); }
    // Looks the window up by name on each call, so a closed window gives null and not an old
    // pointer.
    static qelTkWindow* Window() { return ProgressWindowOf(Reject_ProgressWindow()); }
    void RunToTheEnd() {
        // Reject_BuildRuns is asked before each frame, so this returns at once when nothing runs.
        // Each frame sleeps at least a millisecond, so a stuck build fails after 20 seconds or
        // more.
        m_frames.RunWhile(Reject_BuildRuns, 20000);
        ASSERT_FALSE(Reject_BuildRuns());
    }
    // The command, run to its end.
    void Build(const std::string& line) {
        RunCommand(line);
        RunToTheEnd();
    }

    TempDir m_dir;
    // One object for the whole case: its step keeps growing, so a second RunToTheEnd goes on from
    // later ticks than the first.
    ProgressFrames m_frames;
};

INSTANTIATE_TEST_SUITE_P(Emulated, RejectCommand, testing::Values(false), gltest::ModeName);

TEST_P(RejectCommand, RunsInItsWindowHoldsASecondAndWritesTheTableAfterBlocksZeroToSeven) {
    // 10 squares east and 4 north make 14 squares of two regions each, so 28 regions. Their 28
    // bits fit one 8-byte row.
    const qelMapData map = rejectfixture::Squares(rejectfixture::LCorridor(10, 4));
    const std::string path = WriteMap(m_dir, "level.map", map);
    const std::string other = WriteMap(m_dir, "other.map", map);
    const std::vector<uint8> before = ReadBytes(path);

    RunCommand("buildreject " + path);
    ASSERT_TRUE(Reject_BuildRuns()) << Printed();
    qelTkWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Building rejects...");
    const QelLabel* text =
        qelUIControlMap::FindTyped<ag_qel_label, QelLabel>(Reject_ProgressWindow().ControlMap(), "progressText");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_text.c_str(), "Tracing regions...");
    const auto bar = [](const char* name) {
        return qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(Reject_ProgressWindow().ControlMap(),
                                                                             name);
    };
    EXPECT_NE(bar("progressBar1"), nullptr);
    EXPECT_EQ(bar("progressBar2"), nullptr) << "one bar";

    // Drops what the first command printed, so that the comparison below sees the second command's
    // line alone.
    m_system.Forget();
    RunCommand("buildreject " + other);
    EXPECT_EQ(Printed(), "buildreject: held until the running build has written its map\n");
    EXPECT_EQ(Window(), window) << "the running build keeps its window";

    // The held build starts as the first ends, and runs to its own end.
    RunToTheEnd();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(m_system.Warnings().empty()) << Printed();
    const size_t first = Printed().find("buildreject: " + path + " rewritten with the rows of 28 regions\n");
    const size_t second = Printed().find("buildreject: " + other + " rewritten with the rows of 28 regions\n");
    // Both finds are checked before they are compared: npos is the largest size_t, so a missing
    // second line would otherwise pass as coming later.
    ASSERT_NE(first, std::string::npos) << Printed();
    ASSERT_NE(second, std::string::npos) << Printed();
    EXPECT_LT(first, second);
    const std::vector<uint8> after = ReadBytes(path);
    // Block 8 is left out because it holds the reject table, which the build replaces.
    for (int32 block = 0; block < 8; block++) EXPECT_EQ(TopBlock(after, block), TopBlock(before, block)) << block;
    const qelMapData read = ReadBack(path);
    ASSERT_EQ(read.reject.rowCount, 28);
    ASSERT_EQ(read.reject.rowBytes, 8);
    // Squares 0 to 9 hold regions 0 to 19, and the first north square holds 20 and 21. Region 22
    // starts the second north square, which region 0 does not see. In row 0, bit 21 is bit 5 of
    // byte 2.
    EXPECT_TRUE(RowHas(read.reject, 0, 21));
    EXPECT_FALSE(RowHas(read.reject, 0, 22));
    EXPECT_EQ(ReadBack(other).reject.rowCount, 28);
}

TEST_P(RejectCommand, WritesFromTheMapAsReadAtTheStartNotAsTheDiskHoldsItAtTheEnd) {
    const qelMapData map = rejectfixture::Squares(rejectfixture::Corridor(3));
    const std::string path = WriteMap(m_dir, "level.map", map);
    const std::vector<uint8> before = ReadBytes(path);
    RunCommand("buildreject " + path);
    ASSERT_TRUE(Reject_BuildRuns()) << Printed();
    // Another program saves the level meanwhile: the output comes from the
    // timer, which has not run yet.
    qelMapData changed = map;
    // Moves one floor corner from 0 to -64 and leaves the region count alone. The row count would
    // be 6 either way, so it is the block comparison that tells the two maps apart.
    changed.points[0].floorZ = -64.0f;
    WriteMap(m_dir, "level.map", changed);
    RunToTheEnd();
    const std::vector<uint8> after = ReadBytes(path);
    for (int32 block = 0; block < 8; block++) EXPECT_EQ(TopBlock(after, block), TopBlock(before, block)) << block;
    EXPECT_EQ(ReadBack(path).reject.rowCount, 6);
}

TEST_P(RejectCommand, ThirdWordChangesNothingAndLaterBlocksGo) {
    const qelMapData map = rejectfixture::Squares(rejectfixture::LCorridor(4, 2));
    const std::string plain = WriteMap(m_dir, "plain.map", map);
    // This file starts with a tenth block that plain.map lacks, so equal files at the end show
    // both that the block went and that the 7 had no effect.
    const std::string worded = WriteMap(m_dir, "worded.map", map, 1);
    Build("buildreject " + plain);
    Build("buildreject " + worded + " 7");
    const std::vector<uint8> plainBytes = ReadBytes(plain);
    EXPECT_EQ(ReadBytes(worded), plainBytes);
    // plainBytes is const, so the archive is opened on a copy it can be given as writable bytes.
    std::vector<uint8> copy = plainBytes;
    EXPECT_EQ(qelBlockArchive(copy.data(), static_cast<int32>(copy.size())).GetBlockCount(), 9);
}

// No widgets are set up here. A sound map in the same setting draws a "nothing is built" warning,
// so silence shows that the command gave up on the file before it came to need a window.
TEST(RejectCommandInput, MissingOrEmptyFileEndsSilently) {
    TempDir dir;
    const std::string empty = dir.Write("empty.map", "");
    RecordingSystem system;
    RunCommand("buildreject " + dir.File("none.map"));
    RunCommand("buildreject " + empty);
    EXPECT_EQ(system.All(), "");
    EXPECT_EQ(ReadWholeFile(empty), "");
}

struct damageCase_t {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*spoil)(qelMapData& map);
    const char* rule;  // a word of the refusal
};

void PrintTo(const damageCase_t& c, std::ostream* os) { *os << c.name; }

// The corridor of two squares has points 0 to 7 and regions 0 to 3, so 999 and 77 lie past the
// end. A link of -1 means a wall, which makes -5 the case below the lowest legal value.
const damageCase_t DAMAGE_CASES[] = {
    {"point out of range", [](qelMapData& map) { map.regions[1].points[2] = 999; }, "point 999"},
    {"link out of range", [](qelMapData& map) { map.regions[0].links[1] = 77; }, "region 77"},
    {"link below -1", [](qelMapData& map) { map.regions[0].links[1] = -5; }, "region -5"},
};

class RejectDamagedMap : public testing::TestWithParam<damageCase_t> {};

TEST_P(RejectDamagedMap, IsRefusedByNameAndLeftAsItWas) {
    TempDir dir;
    qelMapData map = rejectfixture::Squares(rejectfixture::Corridor(2));
    GetParam().spoil(map);
    // The writer accepts the spoiled map, so the refusal tested here comes from the command.
    const std::string path = WriteMap(dir, "broken.map", map);
    const std::vector<uint8> before = ReadBytes(path);
    RecordingSystem system;
    RunCommand("buildreject " + path);
    const std::vector<std::string> warnings = system.Warnings();
    // Must stop the case when it fails, since warnings[0] is read next.
    ASSERT_EQ(warnings.size(), 1u) << system.All();
    EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(GetParam().rule), std::string::npos) << warnings[0];
    EXPECT_EQ(ReadBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Table, RejectDamagedMap, testing::ValuesIn(DAMAGE_CASES));

TEST(RejectCommandInput, CutShortFileIsRefused) {
    TempDir dir;
    const std::string path = WriteMap(dir, "level.map", rejectfixture::Squares(rejectfixture::Corridor(2)));
    std::filesystem::resize_file(path, 40);
    // Read after the cut: the command has to leave the 40 bytes as they are. Unlike an empty file,
    // a cut one is reported.
    const std::vector<uint8> before = ReadBytes(path);
    RecordingSystem system;
    RunCommand("buildreject " + path);
    EXPECT_EQ(system.Warnings().size(), 1u) << system.All();
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(RejectCommandWithoutWindow, BuildsNothingAndLeavesTheNextCommandFree) {
    TempDir dir;
    const std::string path = WriteMap(dir, "level.map", rejectfixture::Squares(rejectfixture::Corridor(2)));
    const std::vector<uint8> before = ReadBytes(path);
    RecordingSystem system;
    // The second attempt must draw the same single warning. Had the first left a build marked as
    // running, the second would be held instead.
    for (int32 attempt = 0; attempt < 2; attempt++) {
        system.Forget();
        RunCommand("buildreject " + path);
        EXPECT_FALSE(Reject_BuildRuns());
        const std::vector<std::string> warnings = system.Warnings();
        ASSERT_EQ(warnings.size(), 1u) << system.All();
        EXPECT_NE(warnings[0].find("nothing is built"), std::string::npos) << warnings[0];
    }
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_P(RejectCommand, FailedWriteWarnsAndKeepsTheMap) {
    const std::string path = WriteMap(m_dir, "level.map", rejectfixture::Squares(rejectfixture::Corridor(2)));
    const std::vector<uint8> before = ReadBytes(path);
    // A map without write bits: refused even for a user the system lets write everything.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    // Build also checks that the build is over, so a failed write must still end it and not leave
    // it waiting.
    Build("buildreject " + path);
    const std::vector<std::string> warnings = m_system.Warnings();
    ASSERT_EQ(warnings.size(), 1u) << Printed();
    EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_P(RejectCommand, DemoLevelStartFloorDoesNotSeeTheLedge) {
    const std::string path = m_dir.File("demo2.map");
    // Works on a copy because the command rewrites the map it is given, and the demo level is
    // shared with other tests.
    std::filesystem::copy_file(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map", path);
    Build("buildreject " + path);
    EXPECT_TRUE(m_system.Warnings().empty()) << Printed();
    rejectfixture::ExpectDemoTable(ReadBack(path));
}

}  // namespace rejectCommandTest
