// The title screen in the real program from an empty run folder: the
// background, emblem and prompt after start-up, the main menu on Enter
// darkening the middle where the emblem was, Credits left by Escape for
// the title, Quit with Yes ending the program normally, and New Game
// reaching the demo level and its in-game menu.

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

namespace titleProgramTest {

constexpr auto PICTURE_TIMEOUT = slowmachine::ALLOWANCE;

// The mean brightness (r + g + b) of the square of side 40 centred there.
int Brightness(const Picture& picture, int centreX, int centreY) {
    long sum = 0;
    int count = 0;
    for (int y = centreY - 20; y < centreY + 20; y++) {
        for (int x = centreX - 20; x < centreX + 20; x++) {
            const uint8* p = picture.At(x, y);
            sum += p[0] + p[1] + p[2];
            count++;
        }
    }
    return count ? static_cast<int>(sum / count) : 0;
}

int CentreBrightness(const Picture& picture) { return Brightness(picture, picture.width / 2, picture.height / 2); }

// The top left corner: the title's dark ground, the credits' sky.
int CornerBrightness(const Picture& picture) { return Brightness(picture, 40, 40); }

// Captures until the picture passes the test.
template <class Wanted>
bool WaitForPicture(RunningGame& game, const std::string& file, Wanted wanted) {
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    Picture picture;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (CaptureWindow(game, game.Dir().File(file), picture) && wanted(picture)) return true;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

// Captures until the centre passes the test; the last brightness seen.
template <class Wanted>
bool WaitForCentre(RunningGame& game, const std::string& file, Wanted wanted, int& brightness) {
    return WaitForPicture(game, file, [&](const Picture& picture) {
        brightness = CentreBrightness(picture);
        return wanted(brightness);
    });
}

// Presses the keys until the picture passes the test, looking a while after
// each press.
template <class Wanted>
bool PressUntilPicture(RunningGame& game, const std::string& keys, const std::string& file, Wanted wanted) {
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    Picture picture;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (!consoletyping::SendKeys(game, keys)) return false;
        for (int32 poll = 0; poll < 10; poll++) {
            if (CaptureWindow(game, game.Dir().File(file), picture) && wanted(picture)) return true;
            std::this_thread::sleep_for(consoletyping::POLL);
        }
    }
    return false;
}

constexpr const char* IN_GAME_MENU = "qelUIMenuManager::Open: built \"qelUIInGameMenuInstance\"";

int32 Occurrences(const std::string& text, const std::string& wanted) {
    int32 count = 0;
    for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) count++;
    return count;
}

// Presses the keys, then waits a while for the log to hold the line the
// wanted number of times; with retry, presses again until it does or time
// is up, else waits out the whole time for the one press.
bool PressUntilLogged(RunningGame& game, const std::string& keys, const char* line, int32 times, bool retry) {
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    bool press = true;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (press && !consoletyping::SendKeys(game, keys)) return false;
        press = retry;
        for (int32 poll = 0; poll < 20; poll++) {
            if (Occurrences(game.Dir().Read("stdout.txt"), line) >= times) return true;
            std::this_thread::sleep_for(consoletyping::POLL);
        }
    }
    return false;
}

TEST(TitleProgram, EnterOpensTheMainMenuAndQuitWithYesEndsTheProgram) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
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

    // Credits (the eighth row) fly over the level under its sky; Escape
    // leaves them for the title, whose emblem shines on its dark ground.
    std::string toCredits;
    for (int i = 0; i < 7; i++) toCredits += "key Down ";
    ASSERT_TRUE(consoletyping::SendKeys(game, toCredits + "key Return"));
    EXPECT_TRUE(WaitForPicture(game, "credits.png", [](const Picture& p) { return CornerBrightness(p) > 300; }))
        << "no credits over the sky";
    EXPECT_TRUE(PressUntilPicture(game, "key Escape", "skipped.png",
                                  [](const Picture& p) { return CornerBrightness(p) < 150; }))
        << "Escape did not leave the credits";
    EXPECT_TRUE(WaitForPicture(game, "title_again.png", [](const Picture& p) {
        return CornerBrightness(p) < 150 && CentreBrightness(p) > 300;
    })) << "no title after the credits";
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    EXPECT_TRUE(WaitForCentre(game, "menu_again.png", [&](int b) { return b < title - 100; }, menu));

    std::string keys;
    for (int i = 0; i < 8; i++) keys += " key Down";
    ASSERT_TRUE(consoletyping::SendKeys(game, keys + " key Return"));
    // Yes goes to the question only once it is up: a console line between
    // shows frames were drawn with it.
    ASSERT_TRUE(TypeConfirmed(game, "developer")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stdout.txt");
}

TEST(TitleProgram, NewGameAtNormalPlaysTheCinemaThatLoadsTheDemoLevel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    int title = 0;
    ASSERT_TRUE(WaitForCentre(game, "title.png", [](int b) { return b > 300; }, title)) << title;

    // The main menu, its New Game row, then the highlighted Normal.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    int menu = title;
    ASSERT_TRUE(WaitForCentre(game, "menu.png", [&](int b) { return b < title - 100; }, menu)) << menu;
    // The second Enter waits for the difficulty page: sent at once, both can
    // reach the main menu in one frame.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelUIMenuManager::Open: built \"qelUIDifficultyMenuInstance\""));
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    const std::string loaded = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    for (const char* step : {"LoadPoints: ", "LoadRegions: "}) {
        EXPECT_NE(loaded.find(step), std::string::npos) << step;
    }

    // Escape skips the cinema while it plays; once it is over, Escape opens
    // the in-game menu.
    ASSERT_TRUE(PressUntilLogged(game, "key Escape", IN_GAME_MENU, 1, true)) << dir.Read("stdout.txt");
    // A console line run over it (god, so the demo figure cannot end the
    // game meanwhile) shows frames were drawn with the menu up. Enter on the
    // highlighted Resume closes it: the next Escape builds it again (in an
    // open menu Escape would go back instead).
    ASSERT_TRUE(TypeConfirmed(game, "god")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    // The closed menu's window goes at the end of a frame: a console line
    // after the Enter shows that frame passed before Escape is pressed.
    ASSERT_TRUE(TypeConfirmed(game, "developer")) << dir.Read("stdout.txt");
    EXPECT_TRUE(PressUntilLogged(game, "key Escape", IN_GAME_MENU, 2, false)) << dir.Read("stdout.txt");
    game.Terminate();
}

}  // namespace titleProgramTest
