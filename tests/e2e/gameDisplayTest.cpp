// The X server of its own that each started game gets: another program's
// window on the test program's display neither covers the game's window nor
// takes its keys, and the server ends with the test program that started it
// however that ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/childProcess.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/privateDisplay.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace gameDisplayTest {

constexpr auto DRAWN_TIMEOUT = slowmachine::ALLOWANCE;

// Waits for a window that shows more than one colour: a frame was drawn.
bool WaitForDrawnWindow(RunningGame& game, const std::string& file, Picture& picture) {
    const auto end = std::chrono::steady_clock::now() + DRAWN_TIMEOUT;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (CaptureWindow(game, file, picture) && !OneColour(picture)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool ServerAnswers(const std::string& display) {
    return std::system(("DISPLAY=" + display + " xdotool getdisplaygeometry >/dev/null 2>&1").c_str()) == 0;
}

// The window of one grey colour that ImageMagick shows at the top left of
// the test program's display, over where the game's would be, after the
// game's window has shown.
TEST(GameDisplay, AWindowOnTheTestProgramsDisplayNeitherCoversTheGameNorTakesItsKeys) {
    REQUIRE_OR_SKIP(std::getenv("DISPLAY") ? "" : "an X display for the covering window (run under xvfb-run)");
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    REQUIRE_OR_SKIP(neededtools::MissingPrograms({"display"}));
    const std::string viewer = FindProgram("display");
    TempDir dir;
    const std::string cover = dir.File("cover.png");
    ASSERT_EQ(std::system((std::string(QEL_TEXTURE_TOOL) + " " + cover + " 1280 720 flat 128 128 128").c_str()), 0);
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    Picture before;
    ASSERT_TRUE(WaitForDrawnWindow(game, dir.File("before.png"), before)) << "the game never drew a frame";

    ChildProgram covering;
    covering.args = {viewer, "-geometry", "+0+0", cover};
    const pid_t coveringPid = StartChild(covering);
    ASSERT_NE(coveringPid, 0);
    const bool shown = std::system("timeout 60 xdotool search --sync --onlyvisible --name cover.png >/dev/null") == 0;
    Picture after;
    const bool captured = CaptureWindow(game, dir.File("after.png"), after);
    const bool typed = TypeAndWaitForLog(game, "developer", "developer: 0");
    StopChild(coveringPid, 5000);
    ASSERT_TRUE(shown) << "the covering window never showed";
    ASSERT_TRUE(captured);
    EXPECT_FALSE(OneColour(after)) << "the game's window was covered";
    EXPECT_TRUE(typed) << dir.Read("stdout.txt");
}

// A window that reaches past the screen's edge is read up to the edge (the
// server refuses to hand over the part off the screen): ImageMagick's
// display shows a red picture, moved to reach past the right and bottom
// edges of a 1280 x 720 screen by 120 and 80 pixels.
TEST(GameDisplay, AWindowReachingPastTheScreensEdgeIsReadUpToTheEdge) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    REQUIRE_OR_SKIP(neededtools::MissingPrograms({"display"}));
    TempDir dir;
    const std::string red = dir.File("red.png");
    ASSERT_EQ(std::system((std::string(QEL_TEXTURE_TOOL) + " " + red + " 400 200 flat 200 0 0 >/dev/null").c_str()), 0);
    PrivateDisplay server(dir.File("xserver.txt"));
    ASSERT_TRUE(server.Started()) << dir.Read("xserver.txt");
    ChildProgram viewer;
    viewer.args = {FindProgram("display"), "-geometry", "+0+0", red};
    viewer.environment = {"DISPLAY=" + server.Name()};
    const pid_t viewerPid = StartChild(viewer);
    ASSERT_NE(viewerPid, 0);
    const std::string window =
        runninggame::FirstLineOf(server.ShellPrefix() + "timeout 60 xdotool search --sync --onlyvisible --name red.png");
    const bool moved = !window.empty() &&
                       std::system((server.ShellPrefix() + "xdotool windowmove --sync " + window + " 1000 600").c_str()) == 0;
    // The window shows before the viewer has drawn the picture into it: it
    // is read again until its last pixel is the picture's.
    Picture picture;
    bool read = false;
    const auto end = std::chrono::steady_clock::now() + DRAWN_TIMEOUT;
    while (moved && std::chrono::steady_clock::now() < end) {
        read = ReadWindowPixels(server.Name(), std::stoul(window), picture.width, picture.height, picture.rgba);
        if (read && picture.width > 0 && picture.height > 0 &&
            picture.At(picture.width - 1, picture.height - 1)[0] == 200) {
            break;
        }
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    StopChild(viewerPid, 5000);
    ASSERT_TRUE(moved) << "the picture's window never showed or moved";
    ASSERT_TRUE(read);
    // Up to the edge: 280 x 120 of the window moved to (1000, 600), less its
    // border of a few pixels.
    EXPECT_GT(picture.width, 270);
    EXPECT_LE(picture.width, 280);
    EXPECT_GT(picture.height, 110);
    EXPECT_LE(picture.height, 120);
    const uint8* corner = picture.At(picture.width - 1, picture.height - 1);
    EXPECT_EQ(corner[0], 200);
    EXPECT_EQ(corner[1], 0);
}

// A test program that is killed leaves no X server behind: the server is
// told to end when the program that started it ends.
TEST(GameDisplay, TheServerEndsWhenTheProgramThatStartedItIsKilled) {
    // xdotool asks the server whether it still answers.
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    // The server, orphaned by the kill, comes to this program to be reaped:
    // an init that reaps nothing would keep it as a zombie.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t starter = fork();
    if (starter == 0) {
        close(named[0]);
        PrivateDisplay display(dir.File("xserver.txt"));
        const std::string line = display.Name() + "\n";
        if (write(named[1], line.data(), line.size()) < 0) _exit(1);
        pause();
        _exit(0);
    }
    close(named[1]);
    ASSERT_GT(starter, 0);
    std::string display;
    char c = 0;
    while (read(named[0], &c, 1) == 1 && c != '\n') display += c;
    close(named[0]);
    ASSERT_FALSE(display.empty()) << dir.Read("xserver.txt");
    EXPECT_TRUE(ServerAnswers(display)) << display;

    kill(starter, SIGKILL);
    waitpid(starter, nullptr, 0);
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < end) {
        ended = !ServerAnswers(display);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << display << " still answers";
    // No other child of this program runs between tests.
    const auto reaped = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(-1, nullptr, WNOHANG) >= 0 && std::chrono::steady_clock::now() < reaped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace gameDisplayTest
