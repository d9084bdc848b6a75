// The cheat commands typed into the real program on the demo level: a cheat
// in "autoexec.cfg" is refused before any game mode exists, the "map" that
// loads the level gives the achievements warning once, "fly" holds the
// player where "bugitgo" put it until it is switched off, the usage texts,
// and the unlocks written to "qelengine.cfg" on exit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

constexpr const char* ACHIEVEMENTS_WARNING = "Cheats have been enabled. All achievements will be disabled.";
// Reports taken while waiting for the player to fall back to the floor.
constexpr int FALL_REPORTS = 20;

// The player's height from a "bugit" report of that title.
bool ReportHeight(RunningGame& game, TempDir& dir, const std::string& title, float& z) {
    if (!TypeAndWaitForLog(game, "bugit " + title, title + ".txt")) return false;
    const std::string report = dir.Read(title + ".txt");
    const size_t at = report.find("bugitgo ");
    float x = 0.0f, y = 0.0f;
    return at != std::string::npos && std::sscanf(report.c_str() + at, "bugitgo %f %f %f", &x, &y, &z) == 3;
}

TEST(CheatProgram, CheatsOnTheDemoLevel) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    TempDir dir;
    dir.Write("autoexec.cfg", "god\ncvar_fly 1\nmap levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, "Cheating has been disabled!"), 2)
        << "the cheat and the cheat cvar at start, before any game mode";
    EXPECT_EQ(consoletyping::CountLogged(dir, ACHIEVEMENTS_WARNING), 1) << dir.Read("stdout.txt");

    // The demo figure comes for the player at once: god mode (allowed now a
    // mode runs) keeps the player alive through the checks.
    ASSERT_TRUE(TypeConfirmed(game, "god")) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeConfirmed(game, "penandink")) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeConfirmed(game, "fly")) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, ACHIEVEMENTS_WARNING), 1) << "printed once, by the map";

    // The start floor lies flat at 0 in region 0; 300 units above it the
    // player hangs while it flies.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 400 100 300 0 0 0 0")) << dir.Read("stdout.txt");
    float z = 0.0f;
    ASSERT_TRUE(ReportHeight(game, dir, "flying", z)) << dir.Read("stdout.txt");
    EXPECT_NEAR(z, 300.0f, 1.0f);
    ASSERT_TRUE(ReportHeight(game, dir, "stillflying", z)) << dir.Read("stdout.txt");
    EXPECT_NEAR(z, 300.0f, 1.0f) << "flight holds";

    ASSERT_TRUE(TypeConfirmed(game, "fly")) << dir.Read("stdout.txt");
    bool landed = false;
    for (int i = 0; i < FALL_REPORTS && !landed; i++) {
        ASSERT_TRUE(ReportHeight(game, dir, "falling" + std::to_string(i), z)) << dir.Read("stdout.txt");
        landed = std::fabs(z) < 1.0f;
    }
    EXPECT_TRUE(landed) << "last height " << z;

    EXPECT_TRUE(TypeAndWaitForLog(game, "gamespeed", "gamespeed <speed (0.0 - 1.0)>\n")) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "giveinventory 99999", "giveinventory <actor type id>\n"))
        << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string config = dir.Read("qelengine.cfg");
    std::smatch stored;
    ASSERT_TRUE(std::regex_search(config, stored, std::regex("seta cm_password \"(-?[0-9]+)\"\n"))) << config;
    EXPECT_NE(stored[1].str(), "0");
    EXPECT_EQ(config.find("cvar_"), std::string::npos) << "the cheat cvars are not saved";
    EXPECT_EQ(config.find("cm_codes"), std::string::npos) << "nor the codes";
}

}  // namespace
