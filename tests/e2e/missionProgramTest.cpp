// The in-game menu's mission, inventory and extras items on the demo level
// in the real program: the mission status lists the demo hub's objective
// with its progress and the secrets row, OK returns to the in-game menu,
// the inventory shows the demo row, and the gallery shows the figure that
// the saved progress unlocked with its kill count.

#include <gtest/gtest.h>

#include <string>

#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

// Back rebuilds the in-game menu without a log line of its own.
constexpr const char* CLOSED = "qelUIMissionStatusBase: closed";

std::string Repeat(const char* key, int times) {
    std::string keys;
    for (int i = 0; i < times; i++) keys += std::string(" key ") + key;
    return keys;
}

// Keys that open a menu wait for its next build (the times-th): the keys
// after them go to its window.
bool OpenMenuWith(RunningGame& game, const std::string& keys, const char* menu, int times) {
    const std::string built = std::string("qelUIMenuManager::Open: built \"") + menu + "\"";
    return consoletyping::SendKeys(game, keys) && consoletyping::WaitForLogged(game, built, times - 1);
}

}  // namespace

TEST(MissionProgram, TheInGameMenuOpensTheMissionInventoryAndGalleryScreens) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("saves/gallery.qdict", "figure\n{\n    bEnabled \"1\"\n    numKilled \"3\"\n}\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::Remove(game, dir)) << dir.Read("stdout.txt");

    ASSERT_TRUE(OpenMenuWith(game, "key Escape", "qelUIInGameMenuInstance", 1)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 3) + " key Return", "qelUIMissionStatusInstance", 1))
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_NE(log.find("qelUIMissionStatusInstance: heading \"Demo\""), std::string::npos) << log;
    EXPECT_NE(log.find("qelUIMissionStatusInstance: row \"Reach the east floor\" \"Reach 0 of 1\""), std::string::npos)
        << log;
    EXPECT_NE(log.find("qelUIMissionStatusInstance: row \"Secrets\" \"0 / 1\""), std::string::npos) << log;

    // OK (highlighted) goes back to the in-game menu, whose inventory item
    // then opens the inventory.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, CLOSED, 0)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 4) + " key Return", "qelUIInventoryInstance", 1))
        << dir.Read("stdout.txt");
    const std::string inventory = dir.Read("stdout.txt");
    for (const char* icon : {"gfx/hud/h_health.png", "gfx/hud/h_weapon_blaster.png", "gfx/hud/h_ammo_bullets.png"}) {
        EXPECT_NE(inventory.find(std::string("qelUIInventoryInstance: icon \"") + icon + "\" dim"), std::string::npos)
            << icon;
    }

    // "menu_activate" (Escape) goes back as well; then the extras item.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Escape"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, CLOSED, 1)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 7) + " key Return", "qelUIExtrasGalleryMenuInstance", 1))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelUIExtrasGalleryMenuInstance: shows \"Figure\": \"Kills: 3\" \" \""))
        << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}
