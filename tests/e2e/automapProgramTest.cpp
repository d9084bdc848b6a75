// The automap, the gallery's progress and the end credits in the real
// program on the demo level: "automap" fades the map in over the view with
// the yellow player arrow and the magenta north sign, "mapall" adds the
// regions not yet visited in grey, "warpcredits" rolls white lines up from
// the bottom, and quitting after "giveweapons" writes the blaster's entry
// into "saves/gallery.qdict".

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace automapProgramTest {

// Each step is a key bound at the start.
const BoundLines LINES({"god", "giveweapons", "automap", "mapall", "warpcredits"});

// Pictures are taken until one passes the check or the time is up.
constexpr std::chrono::seconds WATCH_TIME(60);

bool Near(const uint8* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// Pixels of that colour in the box (fractions of the picture).
int CountColour(const Picture& picture, float x0, float y0, float x1, float y1, int r, int g, int b) {
    int count = 0;
    for (int y = int(y0 * picture.height); y < int(y1 * picture.height); y++) {
        for (int x = int(x0 * picture.width); x < int(x1 * picture.width); x++) {
            if (Near(picture.At(x, y), r, g, b, 40)) count++;
        }
    }
    return count;
}

// Takes pictures until the check passes; the last picture is kept.
bool WatchFor(RunningGame& game, const std::string& name, Picture& picture,
              const std::function<bool(const Picture&)>& check) {
    const auto end = std::chrono::steady_clock::now() + WATCH_TIME;
    for (int shot = 0; std::chrono::steady_clock::now() < end && !game.Ended(); shot++) {
        if (!TakePicture(game, "test-output/automap_" + name + std::to_string(shot % 4) + ".png", picture)) return false;
        if (check(picture)) return true;
    }
    return false;
}

// The north sign's box around (320, 408) of a 640 x 480 screen: its "N" and
// a needle up to 64 units long.
int NorthPixels(const Picture& p) { return CountColour(p, 0.38f, 0.70f, 0.62f, 0.99f, 255, 0, 255); }
// The player's arrow stands at the middle of the view.
int ArrowPixels(const Picture& p) { return CountColour(p, 0.40f, 0.35f, 0.60f, 0.65f, 255, 255, 0); }
int GreyPixels(const Picture& p) { return CountColour(p, 0.0f, 0.0f, 1.0f, 1.0f, 128, 128, 128); }

// The highest row, from the top, with white text pixels in the credits'
// column (from x 28 of 320); -1 when there is none.
int TopWhiteRow(const Picture& p) {
    for (int y = 0; y < p.height; y++) {
        int white = 0;
        for (int x = p.width * 28 / 320; x < p.width * 6 / 10; x++) {
            if (Near(p.At(x, y), 255, 255, 255, 8)) white++;
        }
        if (white >= 3) return y;
    }
    return -1;
}

TEST(AutomapProgram, MapGalleryAndCreditsOnTheDemoLevel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    // Kept for a person to look at, beside the other demo pictures.
    std::filesystem::create_directories("test-output");
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // The pictures look at the level once it has faded in from black.
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "giveweapons")) << dir.Read("stdout.txt");

    Picture before;
    ASSERT_TRUE(TakePicture(game, "test-output/automap_closed.png", before));
    EXPECT_LT(NorthPixels(before), 10) << "no north sign while the map is closed";

    ASSERT_TRUE(LINES.Send(game, "automap")) << dir.Read("stdout.txt");
    Picture open;
    EXPECT_TRUE(WatchFor(game, "open", open, [](const Picture& p) { return NorthPixels(p) >= 40 && ArrowPixels(p) >= 20; }))
        << "north " << NorthPixels(open) << ", arrow " << ArrowPixels(open);
    const int greyBefore = GreyPixels(open);

    ASSERT_TRUE(LINES.Send(game, "mapall")) << dir.Read("stdout.txt");
    Picture all;
    EXPECT_TRUE(WatchFor(game, "mapall", all, [greyBefore](const Picture& p) { return GreyPixels(p) > greyBefore + 200; }))
        << "grey before " << greyBefore << ", after " << GreyPixels(all);

    ASSERT_TRUE(LINES.Send(game, "automap")) << dir.Read("stdout.txt");
    Picture closed;
    EXPECT_TRUE(WatchFor(game, "closing", closed, [](const Picture& p) { return NorthPixels(p) < 10; }));

    // The credits: the first white line shows near the bottom, then rises.
    ASSERT_TRUE(LINES.Send(game, "warpcredits")) << dir.Read("stdout.txt");
    Picture first;
    ASSERT_TRUE(WatchFor(game, "credits", first, [](const Picture& p) { return TopWhiteRow(p) > p.height / 2; }))
        << "no white line in the lower half";
    const int firstTop = TopWhiteRow(first);
    Picture later;
    EXPECT_TRUE(WatchFor(game, "creditsrise", later,
                         [firstTop](const Picture& p) { return TopWhiteRow(p) >= 0 && TopWhiteRow(p) < firstTop - 40; }))
        << "top white row " << firstTop << " then " << TopWhiteRow(later);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string progress = dir.Read("saves/gallery.qdict");
    EXPECT_NE(progress.find("blaster\n{\n    numShotsFired \"0\"\n    numCollected \"1\"\n    numKilled \"0\"\n"
                            "    bEnabled \"1\"\n}\n"),
              std::string::npos)
        << progress;
    EXPECT_NE(progress.find("figure\n{\n"), std::string::npos) << progress;
}

}  // namespace automapProgramTest