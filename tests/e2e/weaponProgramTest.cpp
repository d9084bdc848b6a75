// The blaster in the real program on the demo level: nothing in hand at the
// start, the blaster raised into the lower right of the picture once a
// script gives it, and two seconds of the held left mouse button firing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// How many pixels of the picture's lower right quarter are the blaster's
// dark blue (about 4, 8, 16): the floor, the walls, the figure and the lit
// slope are as red as they are blue or redder.
int BlasterBluePixels(const Picture& picture) {
    int blue = 0;
    for (int y = picture.height / 2; y < picture.height; y++) {
        for (int x = picture.width / 2; x < picture.width; x++) {
            const uint8* p = picture.At(x, y);
            if (p[0] < 32 && p[2] >= p[0] + 8 && p[2] > p[1]) blue++;
        }
    }
    return blue;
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

    // Kept in test-output for a person to look at.
    std::filesystem::create_directories("test-output");
    Picture unarmed;
    ASSERT_TRUE(TakePicture(game, "test-output/demo_unarmed.png", unarmed));
    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile give.txt f", "given: ")) << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "given: true\n")) << dir.Read("stdout.txt");
    ASSERT_TRUE(AskAmmoUntil(game, dir, "ammo: 1 20\n")) << dir.Read("stdout.txt");

    // The blaster rises over a few ticks: look until the lower right shows it.
    EXPECT_LT(BlasterBluePixels(unarmed), 50) << "nothing held";
    Picture armed;
    int blue = 0;
    for (int look = 0; look < 20 && blue < 500; look++) {
        ASSERT_TRUE(TakePicture(game, "test-output/demo_blaster.png", armed));
        blue = BlasterBluePixels(armed);
    }
    EXPECT_GE(blue, 500) << "the lower right shows the blaster";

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
