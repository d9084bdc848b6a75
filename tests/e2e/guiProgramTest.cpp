// The GUI in the real program: at the title, with no toolkit window open,
// the first input event it is offered grabs the mouse and stops the
// engine's pointer being drawn, while the console still opens; the GUI's
// fonts are in the package.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/pakFile.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"
#include "text/textTestUtil.h"

namespace guiProgramTest {

constexpr int REGION = 40;

// Whether the square below and right of (x, y), where the pointer picture
// is drawn, looks the same in both pictures.
bool SameRegion(const Picture& a, const Picture& b, int x, int y) {
    for (int dy = 0; dy < REGION; dy++) {
        for (int dx = 0; dx < REGION; dx++) {
            const uint8* p = a.At(x + dx, y + dy);
            const uint8* q = b.At(x + dx, y + dy);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) return false;
        }
    }
    return true;
}

// Moves the pointer, then lets a console line run, so that the frame read
// afterwards was drawn after the motion reached the game.
bool MovePointerAndCapture(RunningGame& game, int x, int y, const std::string& file, Picture& picture) {
    const std::string move = "mousemove --window " + game.Window() + " --sync " + std::to_string(x) + " " + std::to_string(y);
    if (!consoletyping::SendKeys(game, move)) return false;
    return TypeConfirmed(game, "developer 1") && CaptureWindow(game, game.Dir().File(file), picture);
}

TEST(GuiProgram, AnEventWithNoToolkitWindowGrabsTheMouseAndHidesThePointer) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // With the pointer at A and then at B, the squares at A and B look the
    // same: the engine drew its pointer at neither. (The console was seen
    // open and closed in both, so both are frames the game drew.)
    Picture atA;
    Picture atB;
    ASSERT_TRUE(MovePointerAndCapture(game, 640, 360, "gui_pointer_a.png", atA)) << dir.Read("stdout.txt");
    ASSERT_TRUE(MovePointerAndCapture(game, 300, 200, "gui_pointer_b.png", atB)) << dir.Read("stdout.txt");
    ASSERT_EQ(atA.width, atB.width);
    EXPECT_TRUE(SameRegion(atA, atB, 640, 360)) << "the pointer is still drawn at (640, 360)";
    EXPECT_TRUE(SameRegion(atA, atB, 300, 200)) << "the pointer is still drawn at (300, 200)";
    game.Terminate();
}

TEST(GuiProgram, ThePackageHoldsTheGuiFonts) {
    MountedPackage package(MountedPackage::FileList{});
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    for (const char* name : {"ui/zerothre.ttf", "fonts/Vera.ttf"}) {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(name, &data, g_tagStatic);
        EXPECT_GT(size, 100000) << name << " is the whole DejaVu Sans face";
        if (data) QEL_FREE(data);
    }
}

// The box around every pixel left of x = 1100 that differs by more than a
// few levels from the same pixel of the picture before the window opened;
// false when there is none.
bool DrawnBox(const Picture& picture, const Picture& before, int& left, int& top, int& right, int& bottom) {
    left = top = 1 << 30;
    right = bottom = -1;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < 1100 && x < picture.width; x++) {
            const uint8* p = picture.At(x, y);
            const uint8* q = before.At(x, y);
            if (std::abs(p[0] - q[0]) <= 4 && std::abs(p[1] - q[1]) <= 4 && std::abs(p[2] - q[2]) <= 4) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right >= 0;
}

// Whether the two pictures agree left of where the chooser opens (the
// prompt below the logo comes and goes; it lies inside the window's box).
bool SameLeftOfTheWindow(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < 400 && x < a.width; x++) {
            const uint8* p = a.At(x, y);
            const uint8* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) > 4 || std::abs(p[1] - q[1]) > 4 || std::abs(p[2] - q[2]) > 4) return false;
        }
    }
    return true;
}

// The title fades in after a delay counted in frames, which on a slow
// machine outlasts the start-up: the picture to tell a window from is one
// taken once the fade has ended, when two looks in a row agree.
bool CaptureSettledTitle(RunningGame& game, Picture& title) {
    Picture previous;
    if (!MovePointerAndCapture(game, 1200, 650, "gui_title.png", previous)) return false;
    for (const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
         std::chrono::steady_clock::now() < end;) {
        // A frame drawn since the last look, the pointer where it was.
        if (!TypeConfirmed(game, "developer 1") || !CaptureWindow(game, game.Dir().File("gui_title.png"), title)) {
            return false;
        }
        if (SameLeftOfTheWindow(title, previous)) return true;
        previous = title;
    }
    ADD_FAILURE() << "the title never settled";
    return false;
}

TEST(GuiProgram, TheLevelChooserOpensCentredAndLoadsTheChosenLevel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // One "-setvar" takes every pair up to the next option: a second one would end it.
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // The title screen as it is without the window, to tell the window from.
    Picture title;
    ASSERT_TRUE(CaptureSettledTitle(game, title));
    ASSERT_TRUE(TypeConfirmed(game, "ui_mapselect")) << dir.Read("stdout.txt");
    // The window log gives its place after layout.
    EXPECT_TRUE(consoletyping::WaitForLogged(game, "ui: shown \"Choose level to load\" 415 60 450 600\n"))
        << dir.Read("stdout.txt");
    // With the pointer at (1200, 650) and then at (1000, 650), right of the
    // window: the square at the first place changes, the pointer is drawn.
    Picture open;
    Picture moved;
    ASSERT_TRUE(MovePointerAndCapture(game, 1200, 650, "gui_chooser.png", open));
    ASSERT_TRUE(MovePointerAndCapture(game, 1000, 650, "gui_chooser_moved.png", moved));
    EXPECT_FALSE(SameRegion(open, moved, 1200, 650)) << "no pointer at (1200, 650)";
    ASSERT_TRUE(TypeAndWaitForLog(game, "pointerstate", "pointer: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "pointer: shown\n")) << dir.Read("stdout.txt");
    // The window, 450 x 600 centred on 1280 x 720 (left 415, top 60). Mesa
    // may rasterise a border line a pixel outside the box (the left one is
    // seen one column out), so each edge may sit one pixel out.
    ASSERT_EQ(title.width, open.width);
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(DrawnBox(open, title, left, top, right, bottom));
    EXPECT_NEAR(left, 415, 1);
    EXPECT_NEAR(top, 60, 1);
    EXPECT_NEAR(right, 415 + 449, 1);
    EXPECT_NEAR(bottom, 60 + 599, 1);

    // Down twice selects "demo.map" (below "levels/"), Tab moves to "Load",
    // Return presses it.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key --delay 100 Down Down Tab Return"));
    EXPECT_TRUE(consoletyping::WaitForLogged(game, "Cheats have been enabled. All achievements will be disabled."))
        << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::WaitForLogged(game, "qelWorld::LinkSectorBridges: ")) << dir.Read("stdout.txt");
    // In the level the engine's pointer is gone.
    ASSERT_TRUE(TypeAndWaitForLog(game, "pointerstate", "pointer: hidden\n")) << dir.Read("stdout.txt");
    game.Terminate();
}

}  // namespace guiProgramTest
