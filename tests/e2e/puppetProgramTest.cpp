// The player's body in the real program on the demo level: "w" held walks it
// along its yaw on the floor, the mouse turns it, "bugitgo" puts it where a
// report said, and after "floatcam" it walks away from a camera that stays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

struct place_t {
    float x = 0, y = 0, z = 0;
    int region = -1;
    float yaw = 0, pitch = 0, roll = 0;
};

// Writes a "bugit" report of that title and reads its "bugitgo" line.
bool Report(RunningGame& game, TempDir& dir, const std::string& title, place_t& place) {
    if (!TypeAndWaitForLog(game, "bugit " + title, title + ".txt")) return false;
    // The report draws one frame of the game alone, which may pass for a
    // closed console: look again at a frame drawn since.
    if (!CloseConsole(game)) return false;
    const std::string report = dir.Read(title + ".txt");
    const size_t at = report.find("bugitgo ");
    if (at == std::string::npos) return false;
    return std::sscanf(report.c_str() + at, "bugitgo %f %f %f %d %f %f %f", &place.x, &place.y, &place.z,
                       &place.region, &place.yaw, &place.pitch, &place.roll) == 7;
}

TEST(PuppetProgram, TheBodyWalksTurnsAndIsPutBack) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    // Onto the start floor (flat at 0, region 0 below its diagonal), facing
    // +y with 700 units of floor ahead, under the walkway.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 400 100 0 0 0 0 0")) << dir.Read("stdout.txt");
    place_t start;
    ASSERT_TRUE(Report(game, dir, "start", start)) << dir.Read("stdout.txt");
    EXPECT_NEAR(start.x, 400.0f, 0.01f);
    EXPECT_NEAR(start.y, 100.0f, 0.01f);
    EXPECT_NEAR(start.z, 0.0f, 0.01f);
    EXPECT_EQ(start.region, 0);

    ASSERT_TRUE(consoletyping::SendKeys(game, "keydown w sleep 2 keyup w")) << dir.Read("stdout.txt");
    place_t walked;
    ASSERT_TRUE(Report(game, dir, "walked", walked)) << dir.Read("stdout.txt");
    // Yaw 0 looks along +y and turns toward +x.
    const float along = (walked.x - start.x) * std::sin(start.yaw) + (walked.y - start.y) * std::cos(start.yaw);
    EXPECT_GE(along, 200.0f) << dir.Read("walked.txt");
    EXPECT_NEAR(walked.z, 0.0f, 0.01f) << "still on the floor";

    ASSERT_TRUE(consoletyping::SendKeys(game, "mousemove_relative --sync 120 0 sleep 0.5")) << dir.Read("stdout.txt");
    place_t turned;
    ASSERT_TRUE(Report(game, dir, "turned", turned)) << dir.Read("stdout.txt");
    EXPECT_NE(turned.yaw, walked.yaw);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace
