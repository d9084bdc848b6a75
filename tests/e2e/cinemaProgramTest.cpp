// The cinema player in the real program: "testcinematic" at the title (its
// usage, a missing file's warning), then New Game's cinema, which loads the
// demo level, letterboxes it at 2:1 on the 1280 x 720 window and, when it
// ends, gives the player's view back without bars.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace cinemaProgramTest {

// (720 - 1280 / 2.0) / 2
constexpr int BAR_ROWS = 40;

bool RowBlack(const Picture& picture, int y) {
    for (int x = 0; x < picture.width; x++) {
        const uint8* p = picture.At(x, y);
        if (p[0] != 0 || p[1] != 0 || p[2] != 0) return false;
    }
    return true;
}

bool RowsBlack(const Picture& picture, int from, int to) {
    for (int y = from; y < to; y++) {
        if (!RowBlack(picture, y)) return false;
    }
    return true;
}

// Bars of exactly BAR_ROWS over a picture that shows the level between them.
bool Letterboxed(const Picture& picture) {
    const int h = picture.height;
    return RowsBlack(picture, 0, BAR_ROWS) && RowsBlack(picture, h - BAR_ROWS, h) && !RowBlack(picture, BAR_ROWS) &&
           !RowBlack(picture, h - BAR_ROWS - 1);
}

bool NoBars(const Picture& picture) { return !RowBlack(picture, 0) && !RowBlack(picture, picture.height - 1); }

// Captures the window until the picture passes the test or the game ends.
template <typename Test>
bool WaitForPicture(RunningGame& game, const std::string& file, Picture& picture, Test test) {
    const auto deadline = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    while (std::chrono::steady_clock::now() < deadline && !game.Ended()) {
        if (CaptureWindow(game, file, picture) && picture.height == 720 && test(picture)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(CinemaProgram, NewGameCinemaLoadsTheDemoLevelLetterboxedAndGivesTheViewBack) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // At the title the menu takes every key but the console's: the three
    // commands go on one console line, in one visit.
    ASSERT_TRUE(TypeAndWaitForLog(game, "testcinematic;testcinematic cinemas/none.txt;newGame",
                                  "qelWorld::LinkSectorBridges: "))
        << dir.Read("stdout.txt");
    const std::string loaded = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    const size_t usage = loaded.find("testcinematic <file>\n");
    const size_t missing = loaded.find("qelCinemaPlayerLocal::StartCinema: Couldn't load cinemas/none.txt");
    EXPECT_NE(usage, std::string::npos) << loaded;
    EXPECT_NE(missing, std::string::npos) << loaded;
    EXPECT_LT(usage, missing) << "in the order typed";
    for (const char* step : {"LoadPoints: ", "LoadRegions: ", "LoadActors: "}) {
        EXPECT_NE(loaded.find(step), std::string::npos) << step;
    }

    Picture picture;
    const std::string barred = dir.File("cinema_letterbox.png");
    EXPECT_TRUE(WaitForPicture(game, barred, picture, Letterboxed)) << "no 2:1 letterbox in " << barred;
    const std::string after = dir.File("cinema_after.png");
    EXPECT_TRUE(WaitForPicture(game, after, picture, NoBars)) << "the view did not come back in " << after;
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace cinemaProgramTest