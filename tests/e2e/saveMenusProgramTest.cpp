// The save and load menus played with the keys in the real program on the
// demo level: the in-game menu's save item writes slot 0 where the player
// stands, its load item lists that save under the hub's title and loads it
// back, and "testsavehub" plays the save-hub cinema that ends in Veyla's
// menu.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/bugitReport.h"
#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace saveMenusProgramTest {

// Keys that open a menu wait for its next build (the times-th): the keys
// after them go to its window.
bool OpenMenuWith(RunningGame& game, const std::string& keys, const char* menu, int times) {
    const std::string built = std::string("qelUIMenuManager::Open: built \"") + menu + "\"";
    return consoletyping::SendKeys(game, keys) && consoletyping::WaitForLogged(game, built, times - 1);
}

bool WaitForFile(RunningGame& game, const std::filesystem::path& file) {
    const auto end = std::chrono::steady_clock::now() + consoletyping::LOG_TIMEOUT;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

TEST(SaveMenusProgram, TheSaveItemWritesSlotZeroTheLoadItemLoadsItAndTheSaveHubOpensVeylasMenu) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::Remove(game, dir)) << dir.Read("stdout.txt");

    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 600 600 0 1 1 0 0")) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, "key Escape", "qelUIInGameMenuInstance", 1)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, "key Down key Down key Return", "qelUISaveMenuInstance", 1))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(WaitForFile(game, dir.Path() / "saves/save_00.sav")) << dir.Read("stdout.txt");

    // A console line run over the menus shows frames were drawn since the
    // save closed its menu. The in-game menu is back on Save Game, the row
    // left; Load Game is the one above it.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 700 700 0 1 1 0 0")) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, "key Up key Return", "qelUILoadMenuInstance", 1)) << dir.Read("stdout.txt");
    const std::string listed = dir.Read("stdout.txt");
    const std::string firstRow = "qelUILoadMenuInstance: row 0 \"Demo - ";
    const size_t at = listed.find(firstRow);
    ASSERT_NE(at, std::string::npos) << listed;
    EXPECT_NE(listed[at + firstRow.size()], '"') << "the save's date follows the title";

    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "Loaded saves/save_00.sav")) << dir.Read("stdout.txt");
    place_t loaded;
    ASSERT_TRUE(Report(game, dir, "loaded", loaded)) << dir.Read("stdout.txt");
    EXPECT_NEAR(loaded.x, 600.0f, 0.01f);
    EXPECT_NEAR(loaded.y, 600.0f, 0.01f);

    ASSERT_TRUE(TypeConfirmed(game, "testsavehub")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::WaitForLogged(game, "qelUIMenuManager::Open: built \"qelUISaveHubInstance\""))
        << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace saveMenusProgramTest
