// The blaster in the real program on the demo level: nothing in hand at the
// start, the blaster raised into the lower right of the picture once a
// script gives it, and two seconds of the held left mouse button firing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace {

constexpr const char* GIVE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  Sys.Print(LocalPlayer.GiveWeapon(1, 20) ? \"given: true\" : \"given: false\");\n"
    "}\n";

constexpr const char* AMMO_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qStr line = \"ammo: \";\n"
    "  Sys.Print(line + LocalPlayer.CurrentWeaponID() + \" \" + LocalPlayer.GetAmmo(1));\n"
    "}\n";

// How many pixels of the picture's lower right quarter differ between two
// pictures of the same size.
int LowerRightChanges(const Picture& before, const Picture& after) {
    int changed = 0;
    for (int y = before.height / 2; y < before.height; y++) {
        for (int x = before.width / 2; x < before.width; x++) {
            const uint8* a = before.At(x, y);
            const uint8* b = after.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24) changed++;
        }
    }
    return changed;
}

// Asks for the ammo line until it reads as wanted or the asks run out.
bool AskAmmoUntil(RunningGame& game, const TempDir& dir, const std::string& wanted) {
    for (int ask = 0; ask < 8 && !consoletyping::Logged(dir, wanted); ask++) {
        const int before = consoletyping::CountLogged(dir, "ammo: ");
        if (!consoletyping::SubmitInConsole(game, "callfile ammo.txt f")) return false;
        if (!consoletyping::WaitForLogged(game, "ammo: ", before)) return false;
        if (!CloseConsole(game)) return false;
    }
    return consoletyping::Logged(dir, wanted);
}

TEST(WeaponProgram, TheGivenBlasterIsRaisedAndFiresWhileTheButtonIsHeld) {
    if (!CanTypeIntoTheGame() || !CanCaptureWindows()) GTEST_SKIP() << "needs its own X server and xdotool";
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("give.txt", GIVE_SCRIPT);
    dir.Write("ammo.txt", AMMO_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(AskAmmoUntil(game, dir, "ammo: 0 0\n")) << "nothing held at the start\n" << dir.Read("stdout.txt");

    Picture unarmed;
    ASSERT_TRUE(TakePicture(game, dir.File("demo_unarmed.png"), unarmed));
    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile give.txt f", "given: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "given: true\n")) << dir.Read("stdout.txt");
    ASSERT_TRUE(AskAmmoUntil(game, dir, "ammo: 1 20\n")) << dir.Read("stdout.txt");

    // The blaster rises over a few ticks: look until the lower right shows it.
    Picture armed;
    int changed = 0;
    for (int look = 0; look < 20 && changed < 500; look++) {
        ASSERT_TRUE(TakePicture(game, dir.File("demo_blaster.png"), armed));
        ASSERT_EQ(armed.width, unarmed.width);
        changed = LowerRightChanges(unarmed, armed);
    }
    EXPECT_GE(changed, 500) << "the lower right shows the blaster";

    ASSERT_TRUE(consoletyping::SendKeys(game, "mousedown 1 sleep 2 mouseup 1"));
    // xdotool returns once the button is up again: the shots are in.
    const int before = consoletyping::CountLogged(dir, "ammo: 1 ");
    ASSERT_TRUE(consoletyping::SubmitInConsole(game, "callfile ammo.txt f"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "ammo: 1 ", before)) << dir.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(game));
    const std::string log = dir.Read("stdout.txt");
    const size_t last = log.rfind("ammo: 1 ");
    ASSERT_NE(last, std::string::npos) << log;
    const int ammo = std::atoi(log.c_str() + last + 8);
    EXPECT_LT(ammo, 20) << "two seconds of fire spend ammo\n" << log;
    EXPECT_GT(ammo, 0) << log;

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace
