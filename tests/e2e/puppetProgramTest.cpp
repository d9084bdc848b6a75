// The player's body in the real program on the demo level: "w" held walks it
// along its yaw on the floor, the mouse turns it, "bugitgo" puts it where a
// report said, and after "floatcam" it walks away from a camera that stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/boundLines.h"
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

// The body's place and the ticks it has lived, printed by a script that a
// key runs: read so while another key is held, and judged in the game's own
// ticks, which a busy machine runs fewer of in a second.
constexpr const char* WHERE_SCRIPT =
    "void where(void)\n"
    "{\n"
    "  qPuppet @body = LocalPlayer.Actor();\n"
    "  Sys.Print(qStr(\"where: \") + body.GameTicks() + \" \" + body.Origin().x + \" \" + body.Origin().y + \" \" +\n"
    "            body.Origin().z + \"\\n\");\n"
    "}\n";
constexpr const char* WHERE = "callfile where.txt where";
const BoundLines LINES({WHERE});
// The game runs 60 ticks a second.
constexpr long TICKS_PER_SECOND = 60;

struct sample_t {
    long ticks = -1;
    float x = 0, y = 0, z = 0;
};

bool Where(RunningGame& game, const TempDir& dir, sample_t& sample) {
    if (!LINES.Send(game, WHERE)) return false;
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind("where: ");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "where: %ld %f %f %f", &sample.ticks, &sample.x, &sample.y, &sample.z) == 4;
}

// Holds the key until the body's place passes `reached`, reading the place
// meanwhile, for at most `ticks` of the game's ticks. False when the body
// did not get there in time or a read failed; `place` is the last read.
template <typename Reached>
bool HoldUntil(RunningGame& game, const TempDir& dir, const std::string& key, long ticks, sample_t& place,
               Reached reached) {
    sample_t start;
    bool read = consoletyping::SendKeys(game, "keydown " + key) && Where(game, dir, start);
    place = start;
    while (read && !reached(place) && place.ticks - start.ticks <= ticks) read = Where(game, dir, place);
    return consoletyping::SendKeys(game, "keyup " + key) && read && reached(place);
}

// Reads the body's place until two reads at least REST_TICKS apart agree,
// for at most `ticks` of the game's ticks. False when it was still moving
// then or a read failed; `place` is the last read.
constexpr long REST_TICKS = 30;
bool WaitForRest(RunningGame& game, const TempDir& dir, long ticks, sample_t& place) {
    sample_t start;
    if (!Where(game, dir, start)) return false;
    sample_t still = start;
    place = start;
    while (place.ticks - start.ticks <= ticks) {
        if (!Where(game, dir, place)) return false;
        if (place.x != still.x || place.y != still.y || place.z != still.z) {
            still = place;
        } else if (place.ticks - still.ticks >= REST_TICKS) {
            return true;
        }
    }
    return false;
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
    dir.Write("where.txt", WHERE_SCRIPT);
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");

    // The pool's floor lies at -128 under water up to 0; "space" swims up
    // through the 40 units to -60 well within two seconds.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 2400 1440 -100 0 0 0 0")) << dir.Read("stdout.txt");
    sample_t under;
    ASSERT_TRUE(Where(game, dir, under)) << dir.Read("stdout.txt");
    EXPECT_LT(under.z, -60.0f);
    sample_t surfaced;
    EXPECT_TRUE(HoldUntil(game, dir, "space", 2 * TICKS_PER_SECOND, surfaced,
                          [](const sample_t& p) { return p.z > -60.0f; }))
        << "still at z " << surfaced.z << " after " << surfaced.ticks - under.ticks << " ticks";

    // The pad (y 800 to 1200) throws the body to (2400, 2800) in two seconds
    // (120 ticks) of which the last lands it 15 units short of the target
    // (a 120th of the 1800 flown), where it must lie still.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 2400 1000 0 0 0 0 0")) << dir.Read("stdout.txt");
    sample_t landed;
    EXPECT_TRUE(WaitForRest(game, dir, 4 * TICKS_PER_SECOND, landed))
        << "still moving at " << landed.x << " " << landed.y << " " << landed.z;
    EXPECT_LT(std::hypot(landed.x - 2400.0f, landed.y - 2800.0f), 20.0f)
        << "came to rest at " << landed.x << " " << landed.y;

    // The antigravity field north of the last floor; the report's region
    // number is some other, so the body enters the field as its flight ends.
    // "space" lifts it past 100 within two seconds.
    ASSERT_TRUE(TypeConfirmed(game, "bugitgo 1960 900 0 0 0 0 0")) << dir.Read("stdout.txt");
    sample_t lifted;
    EXPECT_TRUE(HoldUntil(game, dir, "space", 2 * TICKS_PER_SECOND, lifted,
                          [](const sample_t& p) { return p.z > 100.0f; }))
        << "still at z " << lifted.z;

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