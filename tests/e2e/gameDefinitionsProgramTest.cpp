// The game's definitions in the real program: our own files start it
// without a warning, a mod without the game info ends it, and a mod's hub
// numbers that no list can hold are warned about on the console and on
// screen while the game runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/types.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/windowCapture.h"
#include "support/tempDir.h"
#include "zipWriter.h"

namespace gameDefinitionsProgramTest {

void WriteMod(const TempDir& dir, const std::string& path, const std::string& text) {
    std::filesystem::create_directories(dir.Path() / "mods");
    ZipWriter mod;
    mod.Add(path, text, ZipEntrySpec::DEFLATED);
    mod.WriteTo(dir.File("mods/defs.qpf"));
}

bool IsYellow(const uint8* p) { return p[0] > 128 && p[1] > 128 && p[2] < 64; }

// Yellow pixels in the first message row (y 16-31), none left of x 32 and
// none above the row.
bool ShowsYellowFirstRow(const Picture& picture) {
    if (picture.width < 200 || picture.height < 48) return false;
    int inRow = 0;
    int outside = 0;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 200; x++) {
            if (!IsYellow(picture.At(x, y))) continue;
            if (y >= 16 && x >= 32) inRow++;
            else outside++;
        }
    }
    return inRow > 20 && outside == 0;
}

TEST(GameDefinitionsProgram, OurDefinitionsStartTheGameWithoutAWarning) {
    TempDir dir;
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_EQ(log.find("qelSorvanGame::"), std::string::npos) << log;
}

TEST(GameDefinitionsProgram, AModWithoutTheGameInfoEndsTheStart) {
    TempDir dir;
    WriteMod(dir, "defs/gameInfo.txt", "NotTheGameInfo { hubLevel 1 }\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    EXPECT_EQ(game.WaitForExit(), 1) << dir.Read("stdout.txt");
    EXPECT_NE(dir.Read("stderr.txt").find("qelSorvanGame::InitGameInfo: GameInfo definition not found"),
              std::string::npos)
        << dir.Read("stderr.txt");
}

TEST(GameDefinitionsProgram, HubNumbersBeyondTheListAreWarnedAboutOnScreen) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    std::string hubs;
    for (int number = 5000; number < 5010; number++) hubs += "hub " + std::to_string(number) + " { level_1 1 }\n";
    WriteMod(dir, "defs/hubInfo.txt", hubs);
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended())
        << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_NE(log.find("qelSorvanGame::InitHubInfo: hub 5000 is outside 0 to 1023"), std::string::npos) << log;

    // Ten warnings stay up for 150 ticks each; the first frames may come
    // before they show.
    bool shown = false;
    Picture picture;
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    while (!shown && std::chrono::steady_clock::now() < end && !game.Ended()) {
        shown = CaptureWindow(game, dir.File("window.png"), picture) && ShowsYellowFirstRow(picture);
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no yellow message row at the top left of a " << picture.width << "x" << picture.height
                       << " window";
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace gameDefinitionsProgramTest
