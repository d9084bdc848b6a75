// The multiplayer menus in the real program, driven by keys from the title:
// Multiplayer shows the lobby page across most of the window, its fourth
// navigation row the address page, and an address that cannot be looked up
// the failure text under it. The name typed, "-NOHOST", is one the resolver
// refuses by its form, so no query leaves the machine.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace multiplayerProgramTest {

constexpr auto PICTURE_TIMEOUT = slowmachine::ALLOWANCE;
constexpr const char* LOBBY_PAGE = "qelUIMultiplayerLobbySearchMenuInstance";
constexpr const char* ADDRESS_PAGE = "qelUIMPEnterAddressInstance";

struct Area {
    float left, top, right, bottom;  // fractions of the window
};

// The mean brightness (r + g + b) over the area.
int Brightness(const Picture& picture, const Area& area) {
    long sum = 0;
    int count = 0;
    for (int y = static_cast<int>(area.top * picture.height); y < static_cast<int>(area.bottom * picture.height); y++) {
        for (int x = static_cast<int>(area.left * picture.width); x < static_cast<int>(area.right * picture.width);
             x++) {
            const uint8* p = picture.At(x, y);
            sum += p[0] + p[1] + p[2];
            count++;
        }
    }
    return count ? static_cast<int>(sum / count) : 0;
}

// Near-white pixels (the menu's text) in the area.
int WhitePixels(const Picture& picture, const Area& area) {
    int count = 0;
    for (int y = static_cast<int>(area.top * picture.height); y < static_cast<int>(area.bottom * picture.height); y++) {
        for (int x = static_cast<int>(area.left * picture.width); x < static_cast<int>(area.right * picture.width);
             x++) {
            const uint8* p = picture.At(x, y);
            count += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    }
    return count;
}

// Captures until the picture passes the test; the last picture seen.
template <class Wanted>
bool WaitForPicture(RunningGame& game, const char* file, Wanted wanted, Picture& picture) {
    const auto end = std::chrono::steady_clock::now() + PICTURE_TIMEOUT;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        const std::string path = std::string("test-output/multiplayer_") + file + ".png";
        if (CaptureWindow(game, path, picture) && wanted(picture)) return true;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

bool OpenMenuWith(RunningGame& game, const std::string& keys, const char* menu) {
    const std::string built = std::string("qelUIMenuManager::Open: built \"") + menu + "\"";
    return consoletyping::SendKeys(game, keys) && consoletyping::WaitForLogged(game, built);
}

// The strip left of the main menu where the page's navigation column shows.
const Area LEFT_STRIP = {0.06f, 0.1f, 0.24f, 0.6f};

// A light line across the lower part of the window from a tenth to nine
// tenths of its width: the separator above the page's key hints.
bool LineAcross(const Picture& picture) {
    for (int y = static_cast<int>(0.75f * picture.height); y < static_cast<int>(0.95f * picture.height); y++) {
        bool across = true;
        for (float x : {0.1f, 0.5f, 0.9f}) {
            const uint8* p = picture.At(static_cast<int>(x * picture.width), y);
            across = across && p[0] + p[1] + p[2] > 150;
        }
        if (across) return true;
    }
    return false;
}
// The address page's upper half, where the address and the status show.
const Area ADDRESS_LINES = {0.25f, 0.1f, 0.75f, 0.5f};

TEST(MultiplayerProgram, TheAddressPageShowsAFailedLookUpUnderTheAddress) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    std::filesystem::create_directories("test-output");
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    Picture picture;
    const Area centre = {0.48f, 0.48f, 0.52f, 0.52f};
    ASSERT_TRUE(WaitForPicture(game, "title", [&](const Picture& p) { return Brightness(p, centre) > 300; },
                               picture));

    ASSERT_TRUE(OpenMenuWith(game, "key Return", "qelUIMainMenuInstance")) << dir.Read("stdout.txt");
    Picture mainMenu;
    ASSERT_TRUE(WaitForPicture(game, "main", [&](const Picture& p) { return Brightness(p, centre) < 200; },
                               mainMenu));
    const int left = WhitePixels(mainMenu, LEFT_STRIP);
    EXPECT_FALSE(LineAcross(mainMenu));

    // The page reaches far beyond the main menu: its navigation column on
    // the left, its hint separator across nearly the whole width.
    ASSERT_TRUE(OpenMenuWith(game, "key Down key Return", LOBBY_PAGE)) << dir.Read("stdout.txt");
    EXPECT_TRUE(WaitForPicture(game, "lobby",
                               [&](const Picture& p) { return WhitePixels(p, LEFT_STRIP) > left + 100 && LineAcross(p); },
                               picture))
        << "main menu " << left << ", page " << WhitePixels(picture, LEFT_STRIP) << " " << LineAcross(picture);

    ASSERT_TRUE(OpenMenuWith(game, "key Down key Down key Down key Return", ADDRESS_PAGE)) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "key minus type nohost"));
    Picture typed;
    ASSERT_TRUE(WaitForPicture(game, "typed",
                               [&](const Picture& p) { return WhitePixels(p, ADDRESS_LINES) > 0; }, typed));
    // The picture with the whole name: it stops changing once the keys are in.
    int before = -1;
    ASSERT_TRUE(WaitForPicture(game, "typed",
                               [&](const Picture& p) {
                                   const int now = WhitePixels(p, ADDRESS_LINES);
                                   const bool steady = now == before;
                                   before = now;
                                   return steady;
                               },
                               typed));

    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "SDLNet_ResolveHost(-NOHOST 5029)")) << dir.Read("stdout.txt");
    EXPECT_TRUE(WaitForPicture(game, "failed",
                               [&](const Picture& p) { return WhitePixels(p, ADDRESS_LINES) > before + 200; },
                               picture))
        << "before " << before << ", after " << WhitePixels(picture, ADDRESS_LINES);
    EXPECT_FALSE(consoletyping::Logged(dir, "no menu class")) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace multiplayerProgramTest
