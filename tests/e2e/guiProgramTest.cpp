// The GUI in the real program: at the title, with no toolkit window open,
// the first input event it is offered grabs the mouse and stops the
// engine's pointer being drawn, while the console still opens; the GUI's
// fonts are in the package.

#include <gtest/gtest.h>

#include <string>

#include "core/pakFile.h"
#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"
#include "text/textTestUtil.h"

namespace {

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

}  // namespace

TEST(GuiProgram, AnEventWithNoToolkitWindowGrabsTheMouseAndHidesThePointer) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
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
