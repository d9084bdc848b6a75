// The cheat commands in the real program on the demo level, each run by a
// key bound at the start: a cheat in "autoexec.cfg" is refused before any
// game mode exists, the "map" that
// loads the level gives the achievements warning once, "fly" holds the
// player where "bugitgo" put it until it is switched off, the usage texts,
// and the unlocks written to "qelengine.cfg" on exit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace cheatProgramTest {

constexpr const char* ACHIEVEMENTS_WARNING = "Cheats have been enabled. All achievements will be disabled.";
// Reports taken while waiting for the player to fall back to the floor.
constexpr int FALL_REPORTS = 40;
// Reports taken while the player flies, as many as a fall took twice over
// and a few more: a flight that did not hold would have landed meanwhile.
constexpr int MORE_HOLD_REPORTS = 3;

constexpr const char* TO_THE_SKY = "bugitgo 400 100 300 0 0 0 0";
constexpr const char* REPORT = "bugit height";
constexpr const char* REPORT_WRITTEN = "/height.txt\n";

const BoundLines LINES({"god", "penandink", "fly", TO_THE_SKY, REPORT, "gamespeed", "giveinventory 99999"});

// The player's height from a new "bugit" report.
bool ReportHeight(RunningGame& game, TempDir& dir, float& z) {
    const int before = consoletyping::CountLogged(dir, REPORT_WRITTEN);
    if (!LINES.Send(game, REPORT) || !consoletyping::WaitForLogged(game, REPORT_WRITTEN, before)) return false;
    const std::string report = dir.Read("height.txt");
    const size_t at = report.find("bugitgo ");
    float x = 0.0f, y = 0.0f;
    return at != std::string::npos && std::sscanf(report.c_str() + at, "bugitgo %f %f %f", &x, &y, &z) == 3;
}

// Reports until the player stands on the start floor again, after
// "bugitgo" put it in the sky unless it is there already; the reports
// it took.
bool LandsFromTheSky(RunningGame& game, TempDir& dir, bool alreadyUp, int& reports) {
    if (!alreadyUp && !LINES.Send(game, TO_THE_SKY)) return false;
    float z = 300.0f;
    for (reports = 0; reports < FALL_REPORTS; reports++) {
        if (!ReportHeight(game, dir, z)) return false;
        if (std::fabs(z) < 1.0f) return true;
    }
    ADD_FAILURE() << "last height " << z;
    return false;
}

TEST(CheatProgram, CheatsOnTheDemoLevel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // The level stands still ("freezeobjects"): on a busy machine the figure
    // or the barrel it throws could otherwise come to stand where the player
    // falls, and the player would land on them.
    dir.Write("autoexec.cfg",
              LINES.Binds() + QUARTER_SCENE_LINE + "god\ncvar_fly 1\nfreezeobjects\nmap levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, "Cheating has been disabled!"), 2)
        << "the cheat and the cheat cvar at start, before any game mode";
    EXPECT_EQ(consoletyping::CountLogged(dir, ACHIEVEMENTS_WARNING), 1) << dir.Read("stdout.txt");

    // God mode is allowed now a mode runs.
    ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "penandink")) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, ACHIEVEMENTS_WARNING), 1) << "printed once, by the map";

    // The start floor lies flat at 0 in region 0; put 300 units above it,
    // the player falls back to it, and hangs there while it flies.
    int fallReports = 0;
    ASSERT_TRUE(LandsFromTheSky(game, dir, false, fallReports)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "fly")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, TO_THE_SKY)) << dir.Read("stdout.txt");
    float z = 0.0f;
    for (int i = 0; i < 2 * fallReports + MORE_HOLD_REPORTS; i++) {
        ASSERT_TRUE(ReportHeight(game, dir, z)) << dir.Read("stdout.txt");
        EXPECT_NEAR(z, 300.0f, 1.0f) << "flight holds, report " << i;
    }
    ASSERT_TRUE(LINES.Send(game, "fly")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LandsFromTheSky(game, dir, true, fallReports)) << dir.Read("stdout.txt");

    EXPECT_TRUE(LINES.Send(game, "gamespeed") && consoletyping::Logged(dir, "gamespeed <speed (0.0 - 1.0)>\n"))
        << dir.Read("stdout.txt");
    EXPECT_TRUE(LINES.Send(game, "giveinventory 99999") &&
                consoletyping::Logged(dir, "giveinventory <actor type id>\n"))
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

}  // namespace cheatProgramTest