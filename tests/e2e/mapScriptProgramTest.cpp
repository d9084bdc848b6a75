// The demo level's map scripts in the real program: built when the level
// starts, run by "puke" typed at the console, waiting in "delay" for game
// ticks and handing over to each other through the game object.

#include <gtest/gtest.h>

#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace mapScriptProgramTest {

constexpr const char* BEGUN = "demo map script 1: begun\n";
constexpr const char* A_SECOND_LATER = "demo map script 1: a second later\n";
constexpr const char* CALLED = "demo map script 2: called by map script 1\n";

TEST(MapScriptProgram, PukeRunsTheDemoLevelsMapScriptThroughItsDelayAndItsCall) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    EXPECT_FALSE(consoletyping::Logged(dir, "demo map script")) << "nothing runs them but the console";

    ASSERT_TRUE(TypeAndWaitForLog(game, "puke 1", BEGUN)) << dir.Read("stdout.txt");
    EXPECT_TRUE(game.WaitForLog(A_SECOND_LATER)) << dir.Read("stdout.txt");
    EXPECT_TRUE(game.WaitForLog(CALLED)) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_LT(log.find(BEGUN), log.find(A_SECOND_LATER));
    EXPECT_LT(log.find(A_SECOND_LATER), log.find(CALLED));
    EXPECT_EQ(log.find("was not built"), std::string::npos) << log;

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace mapScriptProgramTest