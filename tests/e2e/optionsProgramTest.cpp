// The options screen in the real program, driven by keys from the title:
// the audio page's music slider moved four steps down is written to
// "qelengine.cfg" at exit; the command line's settings are written there
// only when the player has set them again.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace optionsProgramTest {

constexpr auto PICTURE_TIMEOUT = slowmachine::ALLOWANCE;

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

// Captures until the centre's brightness passes the test.
template <class Wanted>
bool WaitForCentre(RunningGame& game, Wanted wanted, int& brightness) {
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    Picture picture;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (CaptureWindow(game, game.Dir().File("centre.png"), picture)) {
            brightness = CentreBrightness(picture);
            if (wanted(brightness)) return true;
        }
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

std::string Repeat(const char* key, int times) {
    std::string keys;
    for (int i = 0; i < times; i++) keys += std::string(" key ") + key;
    return keys;
}

// Pure yellow pixels (the binding texts) in the right half of the picture.
int YellowPixelsOnTheRight(const Picture& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; y++) {
        for (int x = picture.width / 2; x < picture.width; x++) {
            const uint8* p = picture.At(x, y);
            count += p[0] > 200 && p[1] > 200 && p[2] < 60 ? 1 : 0;
        }
    }
    return count;
}

// Keys that open a menu wait for it: the keys after them go to its window.
bool OpenMenuWith(RunningGame& game, const std::string& keys, const char* menu) {
    const std::string built = std::string("qelUIMenuManager::Open: built \"") + menu + "\"";
    return consoletyping::SendKeys(game, keys) && consoletyping::WaitForLogged(game, built);
}

TEST(OptionsProgram, TheMusicSliderMovedOnTheAudioPageIsSavedAtExit) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    int title = 0;
    ASSERT_TRUE(WaitForCentre(game, [](int b) { return b > 300; }, title)) << title;

    // Options, then Audio in the category column, then the music slider:
    // captured, four steps left, released; then out of the menus.
    ASSERT_TRUE(OpenMenuWith(game, "key Return", "qelUIMainMenuInstance")) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 3) + " key Return", "qelUIOptionInputMenuInstance"));
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 5) + " key Return", "qelUIOptionAudioMenuInstance"));
    const std::string keys =
        "key Right" + Repeat("Up", 4) + " key Return" + Repeat("Left", 4) + " key Return" + Repeat("Escape", 2);
    ASSERT_TRUE(consoletyping::SendKeys(game, keys));
    // The console answers only once the keys before it are handled.
    ASSERT_TRUE(TypeAndWaitForLog(game, "snd_musicvolume", "snd_musicvolume: 0.937500")) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string config = dir.Read("qelengine.cfg");
    EXPECT_NE(config.find("snd_musicvolume \"0.937500\""), std::string::npos) << config;
}

// Two starts with "-setvar cl_maxfps 30 developer 1" over a saved 45 and
// developer mode off: each runs with the command line's values, and the
// configuration keeps the player's, the first start's unchanged and the
// second's with the frame cap the player typed at the console.
TEST(OptionsProgram, TheCommandLinesSettingsAreSavedOnlyWhenThePlayerSetsThemAgain) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("qelengine.cfg", "seta cl_maxfps \"45\"\nseta developer \"0\"\n");
    const std::vector<std::string> args = {"-skipintromovies", "-setvar", "cl_maxfps", "30", "developer", "1"};
    struct Start {
        const char* typed;  // at the console, "" for none
        const char* savedFrameCap;
    };
    for (const Start& start : {Start{"", "seta cl_maxfps \"45\"\n"}, Start{"cl_maxfps 50", "seta cl_maxfps \"50\"\n"}}) {
        SCOPED_TRACE(*start.typed ? start.typed : "nothing typed");
        RunningGame game(dir, args);
        ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
        int title = 0;
        ASSERT_TRUE(WaitForCentre(game, [](int b) { return b > 300; }, title)) << title;
        const int shown = consoletyping::CountLogged(dir, "developer: ");
        const size_t logged = dir.Read("stdout.txt").size();
        const std::string line = std::string(start.typed) + (*start.typed ? ";" : "") + "cl_maxfps;developer";
        ASSERT_TRUE(consoletyping::SubmitInConsole(game, line));
        ASSERT_TRUE(consoletyping::WaitForLogged(game, "developer: ", shown)) << dir.Read("stdout.txt");
        const std::string log = dir.Read("stdout.txt").substr(logged);
        EXPECT_NE(log.find(*start.typed ? "cl_maxfps: 50 " : "cl_maxfps: 30 "), std::string::npos) << log;
        EXPECT_NE(log.find("developer: 1 "), std::string::npos) << "the start runs in developer mode";

        game.Terminate();
        EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
        const std::string config = dir.Read("qelengine.cfg");
        EXPECT_NE(config.find(start.savedFrameCap), std::string::npos) << config;
        EXPECT_NE(config.find("seta developer \"0\"\n"), std::string::npos) << config;
    }
}

TEST(OptionsProgram, TheBindingsPageShowsTheBoundKeysInYellow) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    int title = 0;
    ASSERT_TRUE(WaitForCentre(game, [](int b) { return b > 300; }, title)) << title;
    ASSERT_TRUE(OpenMenuWith(game, "key Return", "qelUIMainMenuInstance")) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 3) + " key Return", "qelUIOptionInputMenuInstance"));
    ASSERT_TRUE(OpenMenuWith(game, "key Down key Return", "qelUIOptionBindingMenuInstance"));
    // The page is drawn once the capture shows its yellow key names.
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    Picture picture;
    int yellow = 0;
    while (std::chrono::steady_clock::now() < end && !game.Ended() && yellow < 200) {
        if (CaptureWindow(game, dir.File("bindings.png"), picture)) yellow = YellowPixelsOnTheRight(picture);
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    EXPECT_GE(yellow, 200);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace optionsProgramTest
