// The input cvars in the real program: the mouse smoothing count set out of
// range by a configuration file or the console reads back clamped once the
// game ticks, and the configuration written at exit keeps all nine.

#include <gtest/gtest.h>

#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

TEST(InputCvarsProgram, MouseSmoothingIsClampedEveryTickAndSavedWithTheOtherInputCvars) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", "cl_mousesmooth 9\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // Typing a cvar's name prints "name: value (default) - description".
    EXPECT_TRUE(TypeAndWaitForLog(game, "cl_mousesmooth", "cl_mousesmooth: 4 (4)")) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeConfirmed(game, "cl_mousesmooth 0"));
    EXPECT_TRUE(TypeAndWaitForLog(game, "cl_mousesmooth", "cl_mousesmooth: 1 (4)")) << dir.Read("stdout.txt");

    EXPECT_TRUE(consoletyping::SubmitInConsole(game, "quit"));
    const int status = game.WaitForExit();
    ASSERT_EQ(status, 0) << dir.Read("stdout.txt") << dir.Read("stderr.txt");

    const std::string saved = dir.Read("qelengine.cfg");
    for (const char* line : {
             "seta cl_mousesmooth \"1\"\n",
             "seta cl_msensitivityx \"5\"\n",
             "seta cl_msensitivityy \"5\"\n",
             "seta cl_mlookinvert \"0\"\n",
             "seta cl_joylooksensitivity_x \"0.5\"\n",
             "seta cl_joylooksensitivity_y \"0.25\"\n",
             "seta cl_joymovesensitivity \"1\"\n",
             "seta cl_joystickthreshold \"4000\"\n",
             "seta cvarJoyInvertLook \"0\"\n",
         }) {
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
    }
}
