// The real program with the game's package: it builds our scripts without a
// script message and lists the component classes; a split-screen test game
// is a deathmatch on the demo level.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/boundLines.h"
#include "support/bugitReport.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

TEST(ModesProgram, BuildsTheScriptsQuietlyAndListsTheComponentClasses) {
    TempDir dir;
    ASSERT_TRUE(RunGameSession(dir, "listRuntimeClasses\n"));

    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_NE(log.find("Script System Initialized"), std::string::npos) << log;
    // A script compiler message reads "section (row, column) : text".
    EXPECT_EQ(log.find(") : "), std::string::npos) << log;
    for (const char* line : {": qelModeStateComponent qelComponent ", ": qelScriptComponent qelComponent ",
                             ": qelPathComponent qelComponent "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The mount's component, which only definitions name.
    EXPECT_NE(log.find(": qelRidingComponent qelComponent "), std::string::npos) << log;
    EXPECT_NE(log.find(": qelThrowableComponent qelComponent "), std::string::npos) << log;
}

// "testsplitscreen 2" at the title: the demo level as a deathmatch of two
// local players, player 0 at one of the level's spawn spots (its eight
// network starts and its two warp destinations), not at the single-player
// start.
TEST(ModesProgram, ASplitScreenTestGameIsADeathmatchOnTheDemoLevel) {
    const BoundLines lines({"testsplitscreen 2", "bugit spot"});
    TempDir dir;
    dir.Write("autoexec.cfg", lines.Binds());
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    // The game's start has read the hubs by its last step.
    ASSERT_TRUE(game.WaitForLog("qelPlayerWeapon::InitWeapons(): ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(lines.Send(game, "testsplitscreen 2")) << dir.Read("stdout.txt");
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // The level is loaded a few frames before play starts: the report holds
    // a place only once the player is in the level.
    place_t place;
    bool placed = false;
    for (int32 attempt = 0; attempt < 100 && !placed && !game.Ended(); attempt++) {
        placed = Report(game, dir, lines, "spot", place);
    }
    ASSERT_TRUE(placed) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_EQ(log.find("No multiplayer maps defined"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid player spawns"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to spawn player"), std::string::npos) << log;

    // The spots as data/levels/demo.txt places them.
    const float spots[][2] = {{520, 720},  {1400, 700}, {1300, 150}, {2600, 700}, {2700, 120},
                              {2100, 2200}, {2700, 2200}, {800, 2640}, {150, 680},  {2200, 200}};
    bool atSpot = false;
    for (const auto& spot : spots) atSpot |= std::fabs(place.x - spot[0]) < 1.0f && std::fabs(place.y - spot[1]) < 1.0f;
    EXPECT_TRUE(atSpot) << place.x << " " << place.y << " " << place.z;
    EXPECT_FALSE(std::fabs(place.x - 400.0f) < 1.0f && std::fabs(place.y - 400.0f) < 1.0f)
        << "not the single-player start";
    game.Terminate();
    game.WaitForExit();
}
