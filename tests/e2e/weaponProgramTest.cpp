// The blaster in the real program on the demo level: nothing in hand at the
// start, the blaster raised into the lower right of the picture once a
// script gives it, two seconds of the held left mouse button firing it, a
// single click at a low frame rate firing once, and then the player turned
// to the figure by the mouse and shooting it dead.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace weaponProgramTest {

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

// The held weapon's playing animation: the idle one once a fire cycle is over.
constexpr const char* POSE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qStr line = \"pose: \";\n"
    "  Sys.Print(line + LocalPlayer.WeaponActor().AnimTrackComponent().PlayingID() + \"\\n\");\n"
    "}\n";
// The blaster's idle animation; its fire cycle plays another.
constexpr const char* IDLE_POSE = "pose: 20100\n";

// Where the figure stands from the player: the turn of the player's yaw that
// faces it, its distance and its health; "aim: gone" once it has left.
constexpr const char* AIM_SCRIPT =
    "void aim(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @figure = actors.GetNext(); figure !is null; @figure = actors.GetNext())\n"
    "  {\n"
    "    if (figure.Type() != 2000) continue;\n"
    "    qVec3 d = figure.Origin() - LocalPlayer.Actor().Origin();\n"
    "    float turn = LocalPlayer.Actor().Yaw().Diff(Math::ATan2(d.x, d.y));\n"
    "    Sys.Print(qStr(\"aim: \") + turn + \" \" + Math::Sqrt(d.x * d.x + d.y * d.y) + \" \" + figure.Health() + \"\\n\");\n"
    "    return;\n"
    "  }\n"
    "  Sys.Print(\"aim: gone\\n\");\n"
    "}\n";

struct aim_t {
    bool gone = false;
    float turn = 0.0f;
    float distance = 0.0f;
    float health = 0.0f;
};

// The last line of the log that holds `label`, from the label to the end of
// the line; "" when there is none.
std::string LastLogged(const TempDir& dir, const std::string& label) {
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind(label);
    if (at == std::string::npos) return "";
    const size_t end = log.find('\n', at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// Reads the aim through the bound key, so that no console stands in the way
// of the mouse. A key runs its script while the tick's events are read,
// before the puppet takes the mouse motion that came with them, and the
// smoothing of the mouse spreads a motion's turn over the next few ticks:
// the aim is read again, each press sent once the last has printed and so
// read a tick or more later, until two reads in a row agree.
bool ReadAimLine(RunningGame& game, const TempDir& dir, std::string& line) {
    const std::string label = "aim: ";
    const int before = consoletyping::CountLogged(dir, label);
    if (!consoletyping::SendKeys(game, "key F9")) return false;
    if (!consoletyping::WaitForLogged(game, label, before)) return false;
    line = LastLogged(dir, label).substr(label.size());
    return true;
}

bool ReadAim(RunningGame& game, const TempDir& dir, aim_t& aim) {
    // The figure may still be walking: its aim then changes with every read.
    constexpr int MAX_READS = 12;
    std::string line;
    std::string previous;
    if (!ReadAimLine(game, dir, previous)) return false;
    for (int read = 0; read < MAX_READS; read++) {
        if (!ReadAimLine(game, dir, line)) return false;
        if (line == previous) break;
        previous = line;
    }
    aim.gone = line.rfind("gone", 0) == 0;
    return aim.gone || std::sscanf(line.c_str(), "%f %f %f", &aim.turn, &aim.distance, &aim.health) == 3;
}

// A move of no pixel is none: --sync would wait for it for ever.
bool MoveMouse(RunningGame& game, int pixels) {
    if (pixels == 0) return true;
    return consoletyping::SendKeys(game, "mousemove_relative --sync -- " + std::to_string(pixels) + " 0");
}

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

// Each step is a key bound at the start.
// The blaster's pickup lies ahead of the player start on its line of view,
// as blue as the held blaster: the unarmed view is taken beside the start,
// turned a quarter left of it (toward the pillar), with the pickup a quarter
// turn off to the right, out of view.
constexpr const char* AWAY_FROM_THE_PICKUP = "bugitgo 410 400 0 0 -0.5708 0 0";
// At ten frames a second a click sent as one burst lands between two frames.
constexpr const char* SLOW_FRAMES = "cl_maxfps 10";
constexpr const char* FULL_FRAMES = "cl_maxfps 60";
const BoundLines LINES({"god", "callfile ammo.txt f", "callfile give.txt f", "giveammo", AWAY_FROM_THE_PICKUP,
                        SLOW_FRAMES, FULL_FRAMES, "callfile pose.txt f"});
constexpr auto ASK_TIME = slowmachine::ALLOWANCE;

// Presses the key of a bound script line until the last line it printed
// under `label` reads `wanted` (the whole line) or the time is up.
bool AskUntil(RunningGame& game, const TempDir& dir, const std::string& boundLine, const std::string& label,
              const std::string& wanted) {
    const auto end = std::chrono::steady_clock::now() + ASK_TIME;
    while (LastLogged(dir, label) != wanted && std::chrono::steady_clock::now() < end) {
        const int before = consoletyping::CountLogged(dir, label);
        if (!LINES.Send(game, boundLine)) return false;
        if (consoletyping::CountLogged(dir, label) == before) return false;
    }
    return LastLogged(dir, label) == wanted;
}

bool AskAmmoUntil(RunningGame& game, const TempDir& dir, const std::string& wanted) {
    return AskUntil(game, dir, "callfile ammo.txt f", "ammo: ", wanted);
}

// The blaster's ammunition as a bound script line reports it now; -1 when
// it gave no answer.
int AskAmmo(RunningGame& game, const TempDir& dir) {
    const int before = consoletyping::CountLogged(dir, "ammo: 1 ");
    if (!LINES.Send(game, "callfile ammo.txt f") || !consoletyping::WaitForLogged(game, "ammo: 1 ", before)) return -1;
    return std::atoi(LastLogged(dir, "ammo: 1 ").c_str() + 8);
}

// A click during a fire cycle adds nothing to it: one meant to fire waits
// until the last cycle of a burst has ended.
bool WaitForIdlePose(RunningGame& game, const TempDir& dir) {
    return AskUntil(game, dir, "callfile pose.txt f", "pose: ", IDLE_POSE);
}

TEST(WeaponProgram, TheGivenBlasterIsRaisedAndFiresWhileTheButtonIsHeld) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + "bind F9 \"callfile aim.txt aim\"\nmap levels/demo.map\n");
    dir.Write("give.txt", GIVE_SCRIPT);
    dir.Write("aim.txt", AIM_SCRIPT);
    dir.Write("ammo.txt", AMMO_SCRIPT);
    dir.Write("pose.txt", POSE_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    // The figure comes for the player once a pickup is taken; it must not win.
    ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");
    ASSERT_TRUE(AskAmmoUntil(game, dir, "ammo: 0 0\n")) << "nothing held at the start\n" << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Run(game, AWAY_FROM_THE_PICKUP)) << dir.Read("stdout.txt");

    // Kept in test-output for a person to look at.
    std::filesystem::create_directories("test-output");
    Picture unarmed;
    ASSERT_TRUE(TakePicture(game, "test-output/demo_unarmed.png", unarmed));
    ASSERT_TRUE(LINES.Send(game, "callfile give.txt f") && consoletyping::Logged(dir, "given: "))
        << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::Logged(dir, "given: true\n")) << dir.Read("stdout.txt");
    ASSERT_TRUE(AskAmmoUntil(game, dir, "ammo: 1 20\n")) << dir.Read("stdout.txt");

    // The blaster rises over a few ticks: look until the lower right shows it.
    EXPECT_LT(BlasterBluePixels(unarmed), 50) << "nothing held";
    Picture armed;
    int blue = 0;
    const auto end = std::chrono::steady_clock::now() + ASK_TIME;
    while (std::chrono::steady_clock::now() < end && blue < 500) {
        ASSERT_TRUE(TakePicture(game, "test-output/demo_blaster.png", armed));
        blue = BlasterBluePixels(armed);
    }
    EXPECT_GE(blue, 500) << "the lower right shows the blaster";

    // Held until the game has fired twice (a press alone fires once): on a
    // busy machine seconds of the clock may be few of the game's ticks.
    ASSERT_TRUE(consoletyping::SendKeys(game, "mousedown 1"));
    int ammo = 20;
    for (const auto end = std::chrono::steady_clock::now() + ASK_TIME;
         ammo > 18 && std::chrono::steady_clock::now() < end && !game.Ended();) {
        ammo = AskAmmo(game, dir);
        ASSERT_GE(ammo, 0) << "no answer about the ammunition\n" << dir.Read("stdout.txt");
    }
    ASSERT_TRUE(consoletyping::SendKeys(game, "mouseup 1"));
    EXPECT_LE(ammo, 18) << "the held button fires again\n" << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForIdlePose(game, dir)) << "the burst's last fire cycle ends\n" << dir.Read("stdout.txt");
    ammo = AskAmmo(game, dir);
    ASSERT_GT(ammo, 0) << dir.Read("stdout.txt");

    // A click whose press and release both come between two slow frames
    // fires once: the press counts though the button is up by the frame.
    ASSERT_TRUE(WaitForIdlePose(game, dir)) << "the burst's last fire cycle ends\n" << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, SLOW_FRAMES));
    ASSERT_TRUE(consoletyping::SendKeys(game, "mousedown 1 mouseup 1"));
    const std::string oneShot = "ammo: 1 " + std::to_string(ammo - 1) + "\n";
    ASSERT_TRUE(AskAmmoUntil(game, dir, oneShot)) << "one shot\n" << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "callfile ammo.txt f"));
    EXPECT_EQ(dir.Read("stdout.txt").rfind("ammo: "), dir.Read("stdout.txt").rfind(oneShot)) << "and only one";
    ASSERT_TRUE(LINES.Send(game, FULL_FRAMES));

    // The figure, shot at by the mouse: turned to before each burst (the
    // pixels a radian measured by a first move), the button held until its
    // health falls (a click during a fire cycle would fire nothing),
    // until it dies.
    ASSERT_TRUE(LINES.Send(game, "giveammo")) << dir.Read("stdout.txt");
    aim_t aim;
    ASSERT_TRUE(ReadAim(game, dir, aim)) << dir.Read("stdout.txt");
    ASSERT_FALSE(aim.gone);
    const aim_t start = aim;
    constexpr int PROBE_PIXELS = 100;
    ASSERT_TRUE(MoveMouse(game, PROBE_PIXELS));
    ASSERT_TRUE(ReadAim(game, dir, aim)) << dir.Read("stdout.txt");
    const float radiansPerPixel = (start.turn - aim.turn) / PROBE_PIXELS;
    ASSERT_GT(std::fabs(radiansPerPixel), 1e-4f) << "the mouse turns the player";
    constexpr int MAX_BURSTS = 20;
    constexpr int MAX_READS_A_BURST = 12;
    constexpr int MAX_TURNS = 12;
    constexpr float AIMED = 0.02f;  // radians
    std::vector<float> healths = {aim.health};
    for (int burst = 0; burst < MAX_BURSTS && !aim.gone && aim.health > 0.0f; burst++) {
        // Measured again after each move: the figure may have stepped.
        for (int turn = 0; turn < MAX_TURNS && std::fabs(aim.turn) > AIMED; turn++) {
            ASSERT_TRUE(MoveMouse(game, static_cast<int>(std::lround(aim.turn / radiansPerPixel))));
            ASSERT_TRUE(ReadAim(game, dir, aim)) << dir.Read("stdout.txt");
        }
        if (aim.gone) break;
        ASSERT_LE(std::fabs(aim.turn), AIMED) << "the mouse turns the player onto the figure\n" << dir.Read("stdout.txt");
        const float before = aim.health;
        ASSERT_TRUE(consoletyping::SendKeys(game, "mousedown 1"));
        for (int read = 0; read < MAX_READS_A_BURST && !aim.gone && aim.health >= before; read++) {
            ASSERT_TRUE(ReadAim(game, dir, aim)) << dir.Read("stdout.txt");
        }
        ASSERT_TRUE(consoletyping::SendKeys(game, "mouseup 1"));
        if (!aim.gone) healths.push_back(aim.health);
    }
    std::string track;
    for (float health : healths) track += std::to_string(health) + " ";
    EXPECT_TRUE(aim.gone || aim.health <= 0.0f) << "healths " << track << "\n" << dir.Read("stdout.txt");
    EXPECT_GE(healths.size(), 2u) << track;
    for (size_t i = 1; i < healths.size(); i++) EXPECT_LT(healths[i], healths[i - 1]) << "burst " << i << ": " << track;

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace weaponProgramTest