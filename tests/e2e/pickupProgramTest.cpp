// Pickups and the blaster's target tracking in the real program on the demo
// level: walking over the blaster and the box of bullets ahead of the player
// start collects both once, and the figure ahead of the start, aimed at with
// the attack button held, shows the magenta outline of a tracked target.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/pickupWalk.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace pickupProgramTest {

constexpr const char* WEAPON_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qStr line = \"weapons: \";\n"
    "  Sys.Print(line + (LocalPlayer.HasWeapon(1) ? \"true \" : \"false \") + LocalPlayer.GetAmmo(1) + \" \" +\n"
    "            LocalPlayer.CurrentWeaponID());\n"
    "}\n"
    // The demo figure walks up and swings at the player while the test
    // walks: the puppet gets health enough to outlast it.
    "void tough(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "    if (actor.InstanceOf(\"qelPuppet\"))\n"
    "      actor.Health() = 100000;\n"
    "  Sys.Print(\"puppet made tough\\n\");\n"
    "}\n";

// Where the figure stands now (it walks); "t" makes it outlast the shots
// the held attack button fires at it.
constexpr const char* FIGURE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "  {\n"
    "    if (actor.Type() == 2000)\n"
    "      Sys.Print(qStr(\"figure: \") + actor.Origin().x + \" \" + actor.Origin().y);\n"
    "  }\n"
    "}\n"
    "void target(void)\n"
    "{\n"
    "  qWeapon @weapon = LocalPlayer.WeaponActor();\n"
    "  qActor @target = weapon is null ? null : weapon.GetTarget();\n"
    "  Sys.Print(qStr(\"tracked: \") + (target is null ? -1 : target.Type()) + \"\\n\");\n"
    "}\n"
    "void t(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "    if (actor.Type() == 2000)\n"
    "      actor.Health() = 100000;\n"
    "  Sys.Print(\"figure made tough\\n\");\n"
    "}\n";

using pickupwalk::BEHIND_THE_START;
// Three corners of the start floor, clear of the pillar and the block from
// each other: the puppet looks from the one farthest from the figure, which
// comes for the player, so that the blaster's trace to the figure's centre
// starts outside the figure. All lie on the figure's floor: the blaster's
// cone is only 20 degrees wide, level with the eye.
struct Lookout {
    float x, y;
};

// Each step is a key bound at the start; "exec face.cfg" runs the line the
// test writes there just before.
constexpr const char* FACE_FILE = "face.cfg";
const BoundLines LINES({"callfile weapons.txt tough", "callfile weapons.txt f", pickupwalk::WHERE, BEHIND_THE_START,
                        "callfile figure.txt f", "exec face.cfg", "callfile figure.txt t", "infiniteammo",
                        "g_weaponHightlightTrackedTargets 0", "g_weaponHightlightTrackedTargets 1",
                        "callfile figure.txt target", demofigure::BOUND_COMMAND});

// Runs the bound line; whether the log then holds the text.
bool SendAndCheck(RunningGame& game, const std::string& line, const std::string& text) {
    return LINES.Send(game, line) && consoletyping::Logged(game.Dir(), text);
}
constexpr Lookout LOOKOUTS[] = {{750.0f, 50.0f}, {50.0f, 50.0f}, {750.0f, 750.0f}};

Lookout FarthestLookout(float figureX, float figureY) {
    Lookout best = LOOKOUTS[0];
    float bestDistance = -1.0f;
    for (const Lookout& lookout : LOOKOUTS) {
        const float distance = std::hypot(lookout.x - figureX, lookout.y - figureY);
        if (distance > bestDistance) {
            bestDistance = distance;
            best = lookout;
        }
    }
    return best;
}

// The last "weapons: " line printed after asking for it.
std::string AskWeapons(RunningGame& game, const TempDir& dir) {
    const int before = consoletyping::CountLogged(dir, "weapons: ");
    if (!LINES.Send(game, "callfile weapons.txt f")) return "";
    if (consoletyping::CountLogged(dir, "weapons: ") == before) return "";
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind("weapons: ");
    return log.substr(at, log.find('\n', at) - at);
}

bool WalkPastThePickups(RunningGame& game, const TempDir& dir) {
    return pickupwalk::WalkPastThePickups(game, dir, LINES);
}

// Puts the puppet on a lookout, turned toward where the figure stands now
// (it then walks toward the puppet, staying ahead of it).
bool FaceTheFigure(RunningGame& game, const TempDir& dir) {
    const int before = consoletyping::CountLogged(dir, "figure: ");
    if (!LINES.Send(game, "callfile figure.txt f")) return false;
    if (consoletyping::CountLogged(dir, "figure: ") == before) return false;
    const std::string log = dir.Read("stdout.txt");
    float x = 0.0f, y = 0.0f;
    if (std::sscanf(log.c_str() + log.rfind("figure: "), "figure: %f %f", &x, &y) != 2) return false;
    // Yaw 0 looks along +y and turns toward +x.
    const Lookout lookout = FarthestLookout(x, y);
    const float yaw = std::atan2(x - lookout.x, y - lookout.y);
    char line[96];
    std::snprintf(line, sizeof line, "bugitgo %.1f %.1f 0 0 %.5f 0 0\n", lookout.x, lookout.y, yaw);
    dir.Write(FACE_FILE, line);
    return LINES.Run(game, std::string("exec ") + FACE_FILE);
}

// Pixels of the tracked target's outline: its colour, (255, 0, 255), is
// added onto the scene, so red and blue are full and green is the scene's
// own (the level's brick and floor keep it below 200; white has it full).
int MagentaPixels(const Picture& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            const uint8* p = picture.At(x, y);
            if (p[0] > 245 && p[1] < 200 && p[2] > 245) count++;
        }
    }
    return count;
}

// The most outline pixels in pictures taken with the attack button held (the
// target is tracked only while it is). With the outline off a few pictures
// show it stays off; with it on, pictures go on until it shows or a minute
// has passed: the figure may step out of sight of the lookout for a while
// before it comes for the player, and a busy machine runs the game slowly.
int OutlineWhileAttacking(RunningGame& game, const std::string& file, bool untilSeen) {
    int most = 0;
    if (!consoletyping::SendKeys(game, "mousedown 1")) return -1;
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    for (int look = 0; most < 50 && (untilSeen ? std::chrono::steady_clock::now() < end : look < 4); look++) {
        Picture picture;
        if (!TakePicture(game, file, picture)) break;
        most = std::max(most, MagentaPixels(picture));
    }
    if (!consoletyping::SendKeys(game, "mouseup 1")) return -1;
    return most;
}

// The figure comes for the player from the start floor's far corner along
// the very line of the walk: after the first walk it stands beyond the
// pickups and meets the second walk head on, holding the puppet short of
// them for good when it meets it early. It is sent out of the level first.
TEST(PickupProgram, WalkingOverThePickupsCollectsThemOnce) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    dir.Write("weapons.txt", WEAPON_SCRIPT);
    dir.Write("figure_away.txt", demofigure::REMOVE_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndCheck(game, demofigure::BOUND_COMMAND, "figure removed")) << dir.Read("stdout.txt");
    EXPECT_EQ(AskWeapons(game, dir), "weapons: false 0 0") << dir.Read("stdout.txt");

    for (int walk = 0; walk < 2; walk++) {
        ASSERT_TRUE(WalkPastThePickups(game, dir)) << "walk " << walk << "\n" << dir.Read("stdout.txt");
        EXPECT_EQ(AskWeapons(game, dir), "weapons: true 30 1") << "walk " << walk << "\n" << dir.Read("stdout.txt");
    }
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The figure comes for the player once the blaster is taken; beside the
// player the blaster's trace to its centre would start inside it, so the
// figure is looked at from afar.
TEST(PickupProgram, TheTrackedFigureIsOutlinedInMagentaUnlessTheCvarIsOff) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + "map levels/demo.map\n");
    dir.Write("weapons.txt", WEAPON_SCRIPT);
    dir.Write("figure.txt", FIGURE_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndCheck(game, "callfile weapons.txt tough", "puppet made tough")) << dir.Read("stdout.txt");
    ASSERT_TRUE(WalkPastThePickups(game, dir)) << dir.Read("stdout.txt");
    ASSERT_EQ(AskWeapons(game, dir), "weapons: true 30 1") << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndCheck(game, "callfile figure.txt t", "figure made tough")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "infiniteammo")) << dir.Read("stdout.txt");
    // Kept for a person to look at, beside the other demo pictures.
    std::filesystem::create_directories("test-output");

    // Off first: the figure is still whole when the outline is looked for.
    ASSERT_TRUE(LINES.Send(game, "g_weaponHightlightTrackedTargets 0")) << dir.Read("stdout.txt");
    ASSERT_TRUE(FaceTheFigure(game, dir)) << dir.Read("stdout.txt");
    EXPECT_EQ(OutlineWhileAttacking(game, "test-output/demo_tracked_off.png", false), 0);
    ASSERT_TRUE(LINES.Send(game, "g_weaponHightlightTrackedTargets 1")) << dir.Read("stdout.txt");
    ASSERT_TRUE(FaceTheFigure(game, dir)) << dir.Read("stdout.txt");
    EXPECT_GE(OutlineWhileAttacking(game, "test-output/demo_tracked.png", true), 50) << "the figure's outline";
    // The blaster does track the figure while the button is held.
    ASSERT_TRUE(consoletyping::SendKeys(game, "mousedown 1"));
    EXPECT_TRUE(SendAndCheck(game, "callfile figure.txt target", "tracked: 2000\n")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "mouseup 1"));
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace pickupProgramTest