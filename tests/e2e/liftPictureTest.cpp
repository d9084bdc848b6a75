// The demo level's lift in the running game, seen from a lookout on the
// start floor south of it. A picture with the actors hidden is the level
// alone; what later pictures with the actors shown add to it in the middle
// of the view is the lift (the figure is sent away first). Taken one after
// another over the lift's six-second cycle, they show it drawn in each, its
// top at both ends of its travel, and down again after the rise.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace liftPictureTest {

// On the start floor (region 0), 370 units south of the lift's middle at
// (750, 520), looking north at it.
constexpr const char* LOOKOUT = "bugitgo 750 150 0 0 0 0 0";
// A pixel that differs from the level alone by more than this in some
// channel is drawn by an actor.
constexpr int DRAWN_LEVELS = 24;
// The slab's lit brown, red well over blue; the open sky behind its top when
// high is blue-grey and white, its clouds drifting, so what they change is
// left out.
constexpr int WARMTH = 48;
// A row holds the lift when this many of its pixels in the band are drawn.
constexpr int ROW_PIXELS = 8;

struct liftView_t {
    int pixels = 0;  // of the slab's colour drawn by an actor in the band
    int top = -1;    // the highest row holding the lift, -1 for none
};

// A band a sixteenth of the width across the middle of the view, inside the
// slab's sides from near and far.
liftView_t FindLift(const Picture& level, const Picture& shown) {
    liftView_t view;
    const int x0 = shown.width / 2 - shown.width / 32;
    const int x1 = shown.width / 2 + shown.width / 32;
    for (int y = 0; y < shown.height; y++) {
        int row = 0;
        for (int x = x0; x < x1; x++) {
            const uint8* a = level.At(x, y);
            const uint8* b = shown.At(x, y);
            bool drawn = false;
            for (int c = 0; c < 3; c++) drawn |= std::abs(a[c] - b[c]) > DRAWN_LEVELS;
            row += drawn && b[0] > b[2] + WARMTH;
        }
        view.pixels += row;
        if (view.top < 0 && row >= ROW_PIXELS) view.top = y;
    }
    return view;
}

// The picture just taken kept under the name for a person to look at.
void Keep(const std::string& name) {
    std::filesystem::copy_file("test-output/lift_now.png", "test-output/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
}

// The lift rises 128 units from a top 24 over the floor. From the lookout,
// the eye at 51.2, its top edge seen low lies 27 units under the eye at the
// slab's far side (418 away), about 4 degrees down; high, 101 over the eye
// at its near side (322 away), about 17 degrees up. At the default field of
// view (74 degrees) those 21 degrees are a quarter of the picture's height;
// the test asks for a tenth each way.
TEST(LiftPicture, TheLiftShowsAtBothEndsOfItsTravel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::Remove(game, dir)) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeConfirmed(game, LOOKOUT)) << dir.Read("stdout.txt");

    std::filesystem::create_directories("test-output");
    ASSERT_TRUE(TypeConfirmed(game, "hidedrawactors"));
    Picture level;
    ASSERT_TRUE(TakePicture(game, "test-output/lift_level.png", level));
    ASSERT_TRUE(TypeConfirmed(game, "hidedrawactors"));

    // Pictures one after another until the lift's top has been seen go up
    // by the reach and come down by it again: a cycle and a half at most, or
    // two minutes on a machine whose every core is busy. Rows
    // count down the picture: a higher top has a smaller row.
    const int reach = level.height / 10;
    int low = -1, high = -1, fewestPixels = level.width * level.height, pictures = 0;
    bool rose = false, backDown = false;
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    while (!backDown && std::chrono::steady_clock::now() < end && !game.Ended()) {
        Picture shown;
        ASSERT_TRUE(TakePicture(game, "test-output/lift_now.png", shown));
        ASSERT_EQ(shown.width, level.width);
        pictures++;
        const liftView_t lift = FindLift(level, shown);
        fewestPixels = std::min(fewestPixels, lift.pixels);
        if (lift.top < 0) continue;
        const int top = lift.top;
        if (!rose && top > low) {
            low = top;
            Keep("lift_low");
        }
        if (!rose && low >= 0 && top <= low - reach) rose = true;
        if (rose && (high < 0 || top < high)) {
            high = top;
            Keep("lift_high");
        }
        backDown = rose && top >= high + reach;
    }
    EXPECT_GE(fewestPixels, 1000) << "the lift drawn in each of " << pictures << " pictures";
    EXPECT_TRUE(rose) << "its top rose from row " << low << " by " << reach << " rows";
    EXPECT_TRUE(backDown) << "and came down again from row " << high << "; " << pictures << " pictures";
    std::printf("lift top: low row %i, high row %i of %i; %i pictures, %i pixels at the fewest\n", low, high,
                level.height, pictures, fewestPixels);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace liftPictureTest
