// The player's body in the real program on the demo level: "w" held walks it
// along its yaw on the floor, the mouse turns it, "bugitgo" puts it where a
// report said, and after "floatcam" it walks away from a camera that stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace puppetProgramTest {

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

// Reads reports until one shows the body where `reached` wants it, at most
// ten: the game's ticks carry the body there, and a busy machine runs fewer
// of them in a second. False only when a report could not be read; the
// caller's expectation on the last place says how far the body came.
template <typename Reached>
bool ReportUntil(RunningGame& game, TempDir& dir, const std::string& title, place_t& place, Reached reached) {
    for (int report = 0; report < 10; report++) {
        if (!Report(game, dir, title + std::to_string(report), place)) return false;
        if (reached(place)) return true;
    }
    return true;
}

// The same with the key held for two seconds before each report (a report
// typed while it is held would lose the key's letter): a busy machine may
// need several holds where an idle one needs one.
template <typename Reached>
bool HoldUntil(RunningGame& game, TempDir& dir, const std::string& key, const std::string& title, place_t& place,
               Reached reached) {
    for (int hold = 0; hold < 5; hold++) {
        if (!consoletyping::SendKeys(game, "keydown " + key + " sleep 2 keyup " + key)) return false;
        if (!Report(game, dir, title + std::to_string(hold), place)) return false;
        if (reached(place)) return true;
    }
    return true;
}

TEST(PuppetProgram, TheBodyWalksTurnsAndIsPutBack) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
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

// Kept for a person to look at, beside the other demo pictures.
std::string TestOutput(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::current_path() / "test-output";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// The pixels that differ between two pictures by more than a few levels in
// any channel, as a box, with their count.
struct changedBox_t {
    int count = 0;
    int left = 0, right = -1, top = 0, bottom = -1;
};

changedBox_t ChangedBox(const Picture& a, const Picture& b) {
    changedBox_t box;
    box.left = a.width;
    box.top = a.height;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            bool changed = false;
            for (int c = 0; c < 3; c++) changed |= std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 4;
            if (!changed) continue;
            box.count++;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// After "floatcam" the camera stays where the body was: walking the body
// away and then putting it out of sight behind the camera changes the
// picture only around the middle column, where the body walked along the
// view's yaw.
TEST(PuppetProgram, AfterFloatCamTheBodyWalksAwayFromTheCamera) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    // On the east floor facing south (yaw pi) towards its edge, looking 0.7
    // radians down: the view holds only the floor and the fog beyond its
    // edge, nothing that moves by itself; the edge stops the walk.
    constexpr float EYE_HEIGHT = 51.2f;
    constexpr float PITCH = 0.7f;
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 2200 350 0 23 3.141592 0.7 0")) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "floatcam", "float cam on\n")) << dir.Read("stdout.txt");
    place_t start;
    ASSERT_TRUE(Report(game, dir, "floatstart", start)) << dir.Read("stdout.txt");

    ASSERT_TRUE(consoletyping::SendKeys(game, "keydown w sleep 2 keyup w sleep 0.5")) << dir.Read("stdout.txt");
    place_t walked;
    ASSERT_TRUE(Report(game, dir, "floatwalked", walked)) << dir.Read("stdout.txt");
    const float away = start.y - walked.y;
    ASSERT_GE(away, 100.0f) << dir.Read("floatwalked.txt");
    EXPECT_NEAR(walked.x, start.x, 1.0f) << "along the yaw";
    Picture seen;
    ASSERT_TRUE(TakePicture(game, TestOutput("demo_floatcam_walked.png"), seen));

    // Out of sight, well behind the camera.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 2200 600 0 23 3.141592 0 0")) << dir.Read("stdout.txt");
    Picture gone;
    ASSERT_TRUE(TakePicture(game, TestOutput("demo_floatcam_gone.png"), gone));
    ASSERT_EQ(seen.width, gone.width);
    ASSERT_EQ(seen.height, gone.height);

    const changedBox_t box = ChangedBox(seen, gone);
    EXPECT_GT(box.count, 100) << "the body was seen " << away << " units away";
    // 150 units either side of the line walked (the figure, its shadow and
    // its walk's sway) at the depth of its feet, with r_fov 74.
    const float depth = away * std::cos(PITCH) + EYE_HEIGHT * std::sin(PITCH);
    const float horizontalTangent = 0.75355405f * seen.width / seen.height;
    const float pixelsPerUnit = seen.width * 0.5f / (horizontalTangent * depth);
    const float halfWidth = 150.0f * pixelsPerUnit;
    EXPECT_GE(box.left, seen.width / 2 - halfWidth) << "changed from column " << box.left << " to " << box.right;
    EXPECT_LE(box.right, seen.width / 2 + halfWidth) << "changed from column " << box.left << " to " << box.right;
    EXPECT_LT(box.right - box.left, seen.width / 2) << "the rest of the picture stays";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The states of the course in the real program, each place reached by
// "bugitgo" and read back by "bugit": the pool's water held under and left
// with "space", the jump pad's flight to its target, and the antigravity
// field lifting with "space".
TEST(PuppetProgram, TheBodySwimsFliesAndFloats) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    // The pool's floor lies at -128 under water up to 0.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 2400 1440 -100 0 0 0 0")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "sleep 1")) << dir.Read("stdout.txt");
    place_t under;
    ASSERT_TRUE(Report(game, dir, "under", under)) << dir.Read("stdout.txt");
    EXPECT_LT(under.z, -60.0f) << dir.Read("under.txt");
    place_t surfaced;
    ASSERT_TRUE(HoldUntil(game, dir, "space", "surfaced", surfaced, [](const place_t& p) { return p.z > -60.0f; }))
        << dir.Read("stdout.txt");
    EXPECT_GT(surfaced.z, -60.0f);

    // The pad (y 800 to 1200) throws the body to (2400, 2800) in two seconds.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 2400 1000 0 0 0 0 0")) << dir.Read("stdout.txt");
    const auto nearTarget = [](const place_t& p) { return std::hypot(p.x - 2400.0f, p.y - 2800.0f) < 100.0f; };
    place_t landed;
    ASSERT_TRUE(ReportUntil(game, dir, "landed", landed, nearTarget)) << dir.Read("stdout.txt");
    EXPECT_TRUE(nearTarget(landed)) << "at " << landed.x << " " << landed.y;

    // The antigravity field north of the last floor; the report's region
    // number is some other, so the body enters the field as its flight ends.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 1960 900 0 0 0 0 0")) << dir.Read("stdout.txt");
    place_t lifted;
    ASSERT_TRUE(HoldUntil(game, dir, "space", "lifted", lifted, [](const place_t& p) { return p.z > 100.0f; }))
        << dir.Read("stdout.txt");
    EXPECT_GT(lifted.z, 100.0f);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The climbable wall in the real program: on the floor before its foot
// (x 600), facing west into it, "w" held walks into the wall, takes hold and
// pulls the body up toward its top 256 up; reports are read until the body
// is past half way.
TEST(PuppetProgram, TheBodyClimbsTheWall) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    // Region 45 is the floor's triangle north of its diagonal, which holds
    // (640, 2640); yaw -pi/2 looks along -x.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 640 2640 0 45 -1.570796 0 0")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "keydown w")) << dir.Read("stdout.txt");
    place_t climbed;
    ASSERT_TRUE(ReportUntil(game, dir, "climb", climbed, [](const place_t& p) { return p.z > 128.0f; }))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "keyup w")) << dir.Read("stdout.txt");
    EXPECT_GT(climbed.z, 128.0f) << "stopped at x " << climbed.x;
    EXPECT_LT(climbed.x, 600.0f) << "on the wall or beyond it";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace puppetProgramTest