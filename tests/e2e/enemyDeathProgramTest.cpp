// The placed figure's death in the real program on the demo level: once
// taking the blaster has woken it and it has come up to player 0 and swung
// at it, a script runs the level's
// alert-and-damage action (type 33) over it; the figure is nuked: its
// trigger message 1 is printed, it lies in mode 55, and later it is gone.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/pickupWalk.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace enemyDeathProgramTest {

constexpr const char* DEATH_SCRIPT = R"(
// The placed figure's mode, or "gone".
void state(void)
{
	qActorIterator actors;
	for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())
	{
		if (actor.Type() == 2000 && (actor.Flags() & 16) == 0)
		{
			Sys.Print(qStr("state: ") + actor.ModeStateComponent().Mode());
			return;
		}
	}
	Sys.Print("state: gone");
}

void nuke(void)
{
	Event.RunAction(null, null, 33, qVec3(400.0f, 400.0f, 0.0f), 12800.0f);
}
)";

// The placed figure (TID 51) receiving trigger message 1.
constexpr const char* WAKE_LINE = "EnemyAI TID: 51 recieved trigger msg 1";

std::string After(const std::string& log, const std::string& label) {
    const size_t at = log.find(label);
    if (at == std::string::npos) return "";
    return log.substr(at + label.size(), log.find('\n', at) - at - label.size());
}

// The figure's state as the next look prints it.
bool LookAtFigure(RunningGame& game, const TempDir& dir, std::string& state) {
    const size_t before = dir.Read("stdout.txt").size();
    if (!TypeAndWaitForLog(game, "callfile death.txt state", "state: ")) return false;
    const std::string log = dir.Read("stdout.txt");
    const std::string fresh = log.size() > before ? log.substr(before) : "";
    if (fresh.find("state: ") != std::string::npos) state = After(fresh, "state: ");
    return true;
}

TEST(EnemyDeathProgram, ANukedFigureIsTriggeredAndGoneAfterwards) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    dir.Write("death.txt", DEATH_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    // It waits until the player takes the blaster ahead of the start; its
    // wake message is the first it receives. The puppet is put behind the
    // start and walks on in steps until it has taken it.
    ASSERT_TRUE(TypeConfirmed(game, pickupwalk::BEHIND_THE_START)) << dir.Read("stdout.txt");
    for (int32 step = 0; step < 12 && !consoletyping::Logged(dir, WAKE_LINE); step++) {
        ASSERT_TRUE(consoletyping::SendKeys(game, "keydown w sleep 0.7 keyup w")) << dir.Read("stdout.txt");
    }
    ASSERT_TRUE(consoletyping::WaitForLogged(game, WAKE_LINE)) << dir.Read("stdout.txt");

    // It comes up and swings (mode 14).
    std::string state;
    for (int32 look = 0; look < 300 && state != "14"; look++) {
        ASSERT_TRUE(LookAtFigure(game, dir, state)) << dir.Read("stdout.txt");
    }
    ASSERT_EQ(state, "14") << dir.Read("stdout.txt");

    dir.Write("nuke.cfg", "callfile death.txt nuke\ncallfile death.txt state\n");
    const size_t before = dir.Read("stdout.txt").size();
    const int states = consoletyping::CountLogged(dir, "state: ");
    const int wakes = consoletyping::CountLogged(dir, WAKE_LINE);
    ASSERT_TRUE(consoletyping::SubmitInConsole(game, "exec nuke.cfg")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, WAKE_LINE, wakes)) << dir.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(game));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "state: ", states)) << dir.Read("stdout.txt");
    const std::string fresh = dir.Read("stdout.txt").substr(before);
    EXPECT_EQ(After(fresh, "state: "), "55") << "nuked, lying there as the blast begins";

    for (int32 look = 0; look < 400 && state != "gone"; look++) {
        ASSERT_TRUE(LookAtFigure(game, dir, state)) << dir.Read("stdout.txt");
        if (state != "gone") EXPECT_EQ(state, "55");
    }
    EXPECT_EQ(state, "gone") << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace enemyDeathProgramTest