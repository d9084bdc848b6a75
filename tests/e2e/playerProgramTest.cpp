// The player record in the real program on the demo level: the weapons the
// game data gives a new player, a weapon given by a script and switched to
// by the next ticks, and the "floatcam" switch.

#include <gtest/gtest.h>

#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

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
// typing takes: the puppet is given health enough to outlast it.
constexpr const char* TOUGH_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "    if (actor.InstanceOf(\"qelPuppet\"))\n"
    "      actor.Health() = 100000;\n"
    "  Sys.Print(\"tough\\n\");\n"
    "}\n";

TEST(PlayerProgram, TheDemoPlayerStartsUnarmedTakesTheBlasterAndFloatsItsCamera) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("state.txt", STATE_SCRIPT);
    dir.Write("give.txt", GIVE_SCRIPT);
    dir.Write("armed.txt", ARMED_SCRIPT);
    dir.Write("tough.txt", TOUGH_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile tough.txt f", "tough\n")) << dir.Read("stdout.txt");

    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile state.txt f", "state: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "state: 0 true false 0\n")) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile give.txt f", "given: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "given: true\n")) << dir.Read("stdout.txt");
    // The switch waits for the player's next weapon step: ask again until
    // the game has ticked (each ask takes many ticks of typing).
    for (int ask = 0; ask < 5 && !consoletyping::Logged(dir, "armed: 1 20\n"); ask++) {
        const int before = consoletyping::CountLogged(dir, "armed: ");
        ASSERT_TRUE(consoletyping::SubmitInConsole(game, "callfile armed.txt f"));
        ASSERT_TRUE(consoletyping::WaitForLogged(game, "armed: ", before)) << dir.Read("stdout.txt");
        ASSERT_TRUE(CloseConsole(game));
    }
    EXPECT_TRUE(consoletyping::Logged(dir, "armed: 1 20\n")) << dir.Read("stdout.txt");

    EXPECT_TRUE(TypeAndWaitForLog(game, "floatcam", "float cam on\n")) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "floatcam", "float cam off\n")) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_EQ(log.find("No weapons exist"), std::string::npos) << log;
    EXPECT_EQ(log.find("Undefined ammo"), std::string::npos) << log;
}

}  // namespace
