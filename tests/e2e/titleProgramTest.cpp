// The title screen in the real program from an empty run folder: the
// background, emblem and prompt after start-up, the main menu on Enter
// darkening the middle where the emblem was, and Quit with Yes ending the
// program normally.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace {

constexpr auto PICTURE_TIMEOUT = std::chrono::seconds(60);

// The mean brightness (r + g + b) of the square of side 40 at the middle.
int CentreBrightness(const Picture& picture) {
    long sum = 0;
    int count = 0;
    for (int y = picture.height / 2 - 20; y < picture.height / 2 + 20; y++) {
        for (int x = picture.width / 2 - 20; x < picture.width / 2 + 20; x++) {
            const uint8* p = picture.At(x, y);
            sum += p[0] + p[1] + p[2];
            count++;
        }
    }
    return count ? static_cast<int>(sum / count) : 0;
}

// Captures until the centre passes the test; the last brightness seen.
template <class Wanted>
bool WaitForCentre(RunningGame& game, const std::string& file, Wanted wanted, int& brightness) {
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    Picture picture;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (CaptureWindow(game, game.Dir().File(file), picture)) {
            brightness = CentreBrightness(picture);
            if (wanted(brightness)) return true;
        }
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

}  // namespace

TEST(TitleProgram, EnterOpensTheMainMenuAndQuitWithYesEndsTheProgram) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // The emblem's pale gold diamond fills the middle once the fade is over.
    int title = 0;
    ASSERT_TRUE(WaitForCentre(game, "title.png", [](int b) { return b > 300; }, title))
        << "centre brightness " << title << "\n" << dir.Read("stdout.txt");

    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    int menu = title;
    EXPECT_TRUE(WaitForCentre(game, "menu.png", [&](int b) { return b < title - 100; }, menu))
        << "title " << title << ", menu " << menu;

    std::string keys;
    for (int i = 0; i < 8; i++) keys += " key Down";
    ASSERT_TRUE(consoletyping::SendKeys(game, keys + " key Return"));
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stdout.txt");
}

TEST(TitleProgram, NewGameAtNormalPlaysTheCinemaThatLoadsTheDemoLevel) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    int title = 0;
    ASSERT_TRUE(WaitForCentre(game, "title.png", [](int b) { return b > 300; }, title)) << title;

    // The main menu, its New Game row, then the highlighted Normal.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    int menu = title;
    ASSERT_TRUE(WaitForCentre(game, "menu.png", [&](int b) { return b < title - 100; }, menu)) << menu;
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    const std::string loaded = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    for (const char* step : {"LoadPoints: ", "LoadRegions: "}) {
        EXPECT_NE(loaded.find(step), std::string::npos) << step;
    }
    game.Terminate();
}
