// Hosting the demo level in the real program, typed at the title screen as a
// player would: "netmap levels/demo.map" with developer mode off spawns the
// server on UDP port 5029 and loads the level, which then plays on as a
// network game. The level's map script 1 waits a second of game ticks and
// calls map script 2 half a second later, so each finished call shows that
// much game time played. Everything the level makes in that time must be
// something a host can send its clients: anything else ends the session
// with a fatal network error. The port is fixed, so the program runs inside
// a network namespace of the test's own (loopback only).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace demoHostProgramTest {

constexpr const char* SCRIPT = R"(void ask(void)
{
	Sys.Print(qStr("net: ") + (Network.IsServer() ? "server" : "no server") + "\n");
}
)";

const BoundLines LINES({"puke 1", "callfile net.txt ask"});

constexpr const char* BEGUN = "demo map script 1: begun";
constexpr const char* CALLED = "demo map script 2: called by map script 1";
constexpr const char* FATAL = "incomplete framework";
// Twelve calls in a row: at least 18 seconds of game time, several times the
// crate generator's longest interval (160 ticks).
constexpr int ROUNDS = 12;
// The level's first frames (shaders made, lightmaps sent) on a busy machine.
constexpr auto LOAD_TIME = std::chrono::minutes(4);

// Map scripts run only in play: the key is pressed until the first call
// begins, each press answered before the next ("puke" starts the call
// before the bound query answers).
bool WaitForLevelScript(RunningGame& game) {
    const auto deadline = std::chrono::steady_clock::now() + LOAD_TIME;
    while (std::chrono::steady_clock::now() < deadline && !game.Ended()) {
        if (!LINES.Send(game, "puke 1")) return false;
        if (consoletyping::Logged(game.Dir(), BEGUN)) return true;
    }
    return false;
}

// Each round waits for the call started in it to finish.
bool PlayRounds(RunningGame& game) {
    for (int round = 0; round < ROUNDS; round++) {
        const int finished = consoletyping::CountLogged(game.Dir(), CALLED);
        if (round > 0 && !LINES.Send(game, "puke 1")) return false;
        if (!consoletyping::WaitForLogged(game, CALLED, finished)) return false;
    }
    return true;
}

std::string HostTheDemoLevel() {
    Findings found;
    TempDir dir;
    dir.Write("net.txt", SCRIPT);
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "0"});
    const auto log = [&dir] { return "\n--- stdout\n" + dir.Read("stdout.txt") + "\n--- stderr\n" + dir.Read("stderr.txt"); };
    if (!found.Check(game.Spawned() && game.WaitForLog("Running game session"), "no start" + log())) {
        return found.Text();
    }
    if (!found.Check(TypeAndWaitForLog(game, "netmap levels/demo.map", "Server spawned on port 5029"),
                     "netmap" + log())) {
        return found.Text();
    }
    if (!found.Check(WaitForLevelScript(game), "the level's map script never ran" + log())) return found.Text();
    found.Check(PlayRounds(game), "the level stopped playing" + log());
    found.Check(!consoletyping::Logged(dir, FATAL), "a fatal network error" + log());
    found.Check(LINES.Send(game, "callfile net.txt ask") && consoletyping::WaitForLogged(game, "net: server"),
                "no longer hosting" + log());
    found.Check(!game.Ended(), "the host ended" + log());

    game.Terminate();
    const int exitCode = game.WaitForExit();
    found.Check(exitCode == 0, "after SIGTERM: " + game.HowItEnded() + log());
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(DemoHostProgram, TheDemoLevelPlaysOnAsANetworkGame) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(HostTheDemoLevel);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace demoHostProgramTest