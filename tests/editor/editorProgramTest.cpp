// The editor in the real program, driven as a person would: "qelstudio" at
// the console, a disk copy of the demo level opened with Ctrl+O, the level
// saved under a new name with Ctrl+S, Ctrl+X back to the title, where the
// saved level loads with "map".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/levelLoadsInTheGame.h"
#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace {

using consoletyping::CountLogged;
using consoletyping::SendKeys;
using consoletyping::WaitForLogged;

// The viewport's side of the main window, right of the toolbar's row.
constexpr int VIEW_LEFT = 20;
constexpr int VIEW_RIGHT = 860;
constexpr int VIEW_TOP = 120;
constexpr int VIEW_BOTTOM = 660;

// Types a file name into the dialog that the keys open and sends it.
bool ChooseInDialog(RunningGame& game, const std::string& keys, const std::string& name) {
    const int shown = CountLogged(game.Dir(), "ui: shown \"\"");
    if (!SendKeys(game, "key " + keys) || !WaitForLogged(game, "ui: shown \"\"", shown)) return false;
    return SendKeys(game, "type --delay 12 '" + name + "'") && SendKeys(game, "key Return");
}

int PixelsThatDiffer(const Picture& a, const Picture& b) {
    int differing = 0;
    for (int y = VIEW_TOP; y < VIEW_BOTTOM && y < a.height && y < b.height; y++) {
        for (int x = VIEW_LEFT; x < VIEW_RIGHT && x < a.width && x < b.width; x++) {
            const uint8* p = a.At(x, y);
            const uint8* q = b.At(x, y);
            differing += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
        }
    }
    return differing;
}

TEST(EditorProgram, OpensTheDemoSavesItUnderANewNameAndLeavesForTheTitleWhereItLoads) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    TempDir base;
    std::filesystem::create_directories(base.Path() / "levels");
    std::filesystem::copy_file(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map", base.Path() / "levels/demo.map");
    const std::string folder = std::filesystem::canonical(base.Path()).string();
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");

    ASSERT_TRUE(TypeAndWaitForLog(game, "qelstudio", "ui: shown \"Qel Editor\" 0 0 1280 720\n"))
        << base.Read("stdout.txt") << base.Read("stderr.txt");
    // The splash goes by itself and leaves the keys to the main window.
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"\"")) << base.Read("stdout.txt");
    Picture empty;
    ASSERT_TRUE(CaptureWindow(game, base.File("empty.png"), empty));

    ASSERT_TRUE(ChooseInDialog(game, "ctrl+o", "levels/demo.map")) << base.Read("stdout.txt");
    const std::string opened = "ui: caption \"Qel Editor - (" + folder + "/levels/demo.map)\"";
    ASSERT_TRUE(WaitForLogged(game, opened)) << base.Read("stdout.txt");
    Picture level;
    ASSERT_TRUE(CaptureWindow(game, base.File("level.png"), level));
    EXPECT_GT(PixelsThatDiffer(empty, level), 2000) << "the level's objects show in the viewport";

    ASSERT_TRUE(ChooseInDialog(game, "ctrl+s", "levels/saved.map")) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: caption \"Qel Editor - (" + folder + "/levels/saved.map)\""))
        << base.Read("stdout.txt");
    EXPECT_TRUE(std::filesystem::exists(base.Path() / "levels/saved.map"));

    ASSERT_TRUE(SendKeys(game, "key ctrl+x"));
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"Qel Editor - (")) << base.Read("stdout.txt");
    ExpectTheLevelLoadsInTheGame(game, "levels/saved.map");
}

}  // namespace
