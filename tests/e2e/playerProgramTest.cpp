// The player record in the real program on the demo level: the weapons the
// game data gives a new player, a weapon given by a script and switched to
// by the next ticks, and the "floatcam" switch.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"

namespace playerProgramTest {

constexpr const char* STATE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qStr line = \"state: \";\n"
    "  line = line + LocalPlayer.CurrentWeaponID();\n"
    "  line = line + (LocalPlayer.HasWeapon(0) ? \" true\" : \" false\");\n"
    "  line = line + (LocalPlayer.HasWeapon(1) ? \" true\" : \" false\");\n"
    "  line = line + \" \" + LocalPlayer.GetAmmo(1);\n"
    "  Sys.Print(line);\n"
    "}\n";

constexpr const char* GIVE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  Sys.Print(LocalPlayer.GiveWeapon(1, 20) ? \"given: true\" : \"given: false\");\n"
    "}\n";

constexpr const char* ARMED_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qStr line = \"armed: \";\n"
    "  Sys.Print(line + LocalPlayer.CurrentWeaponID() + \" \" + LocalPlayer.GetAmmo(1));\n"
    "}\n";

// The demo figure walks up and swings at the player for as long as the
// test takes: the puppet is given health enough to outlast it.
constexpr const char* TOUGH_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "    if (actor.InstanceOf(\"qelPuppet\"))\n"
    "      actor.Health() = 100000;\n"
    "  Sys.Print(\"tough\\n\");\n"
    "}\n";

// Each step is a key bound at the start.
const BoundLines LINES({"callfile tough.txt f", "callfile state.txt f", "callfile give.txt f", "callfile armed.txt f",
                        "floatcam"});
constexpr auto SWITCH_TIME = slowmachine::ALLOWANCE;

// Runs the bound line; whether the log then holds the text.
bool SendAndCheck(RunningGame& game, const std::string& line, const std::string& text) {
    return LINES.Send(game, line) && consoletyping::Logged(game.Dir(), text);
}

TEST(PlayerProgram, TheDemoPlayerStartsUnarmedTakesTheBlasterAndFloatsItsCamera) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    dir.Write("state.txt", STATE_SCRIPT);
    dir.Write("give.txt", GIVE_SCRIPT);
    dir.Write("armed.txt", ARMED_SCRIPT);
    dir.Write("tough.txt", TOUGH_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndCheck(game, "callfile tough.txt f", "tough\n")) << dir.Read("stdout.txt");

    ASSERT_TRUE(SendAndCheck(game, "callfile state.txt f", "state: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "state: 0 true false 0\n")) << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndCheck(game, "callfile give.txt f", "given: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "given: true\n")) << dir.Read("stdout.txt");
    // The switch waits for the player's next weapon step: ask again until
    // the game has ticked.
    const auto end = std::chrono::steady_clock::now() + SWITCH_TIME;
    while (!consoletyping::Logged(dir, "armed: 1 20\n") && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(SendAndCheck(game, "callfile armed.txt f", "armed: ")) << dir.Read("stdout.txt");
    }
    EXPECT_TRUE(consoletyping::Logged(dir, "armed: 1 20\n")) << dir.Read("stdout.txt");

    EXPECT_TRUE(SendAndCheck(game, "floatcam", "float cam on\n")) << dir.Read("stdout.txt");
    EXPECT_TRUE(SendAndCheck(game, "floatcam", "float cam off\n")) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_EQ(log.find("No weapons exist"), std::string::npos) << log;
    EXPECT_EQ(log.find("Undefined ammo"), std::string::npos) << log;
}

}  // namespace playerProgramTest