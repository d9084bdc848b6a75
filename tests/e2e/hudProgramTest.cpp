// The HUD in the real program on the demo level: "god" shows its line
// centred below the middle of the view in the HUD's brown-to-pale gradient,
// and with "hud_show" 0 a second "god" shows nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace {

// The message line's band: canvas rows 312 to 360 of 480, the middle half
// of the width.
struct band_t {
    int x0, x1, y0, y1;
};

band_t MessageBand(const Picture& picture) {
    return {picture.width * 3 / 10, picture.width * 7 / 10, picture.height * 312 / 480, picture.height * 360 / 480};
}

// The gradient runs from (86, 71, 47) to (200, 200, 138): red and green
// close, blue well below them.
bool GradientLike(const uint8* p) {
    return p[0] >= 60 && std::abs(int(p[0]) - int(p[1])) <= 24 && int(p[0]) - int(p[2]) >= 25;
}

bool Changed(const uint8* a, const uint8* b) {
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 60;
}

struct textPixels_t {
    int count = 0;
    // Mean brightness of the text's upper and lower halves.
    float upper = 0.0f;
    float lower = 0.0f;
};

// The gradient-coloured pixels of the band that the picture before lacked.
textPixels_t NewTextPixels(const Picture& before, const Picture& after) {
    textPixels_t text;
    const band_t band = MessageBand(after);
    int top = band.y1;
    int bottom = band.y0;
    for (int y = band.y0; y < band.y1; y++) {
        for (int x = band.x0; x < band.x1; x++) {
            if (!GradientLike(after.At(x, y)) || !Changed(after.At(x, y), before.At(x, y))) continue;
            text.count++;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (text.count == 0) return text;
    const int middle = (top + bottom) / 2;
    int upperCount = 0;
    int lowerCount = 0;
    for (int y = top; y <= bottom; y++) {
        for (int x = band.x0; x < band.x1; x++) {
            const uint8* p = after.At(x, y);
            if (!GradientLike(p) || !Changed(p, before.At(x, y))) continue;
            const float brightness = float(p[0]) + float(p[1]) + float(p[2]);
            if (y <= middle) {
                text.upper += brightness;
                upperCount++;
            } else {
                text.lower += brightness;
                lowerCount++;
            }
        }
    }
    if (upperCount) text.upper /= float(upperCount);
    if (lowerCount) text.lower /= float(lowerCount);
    return text;
}

// Pictures for up to the time given; the first that shows enough new text.
textPixels_t WatchForText(RunningGame& game, const Picture& before, const std::string& name,
                          std::chrono::milliseconds time) {
    textPixels_t best;
    const auto end = std::chrono::steady_clock::now() + time;
    int shot = 0;
    while (std::chrono::steady_clock::now() < end) {
        Picture after;
        const std::string file = "test-output/hud_" + name + std::to_string(shot++) + ".png";
        if (!TakePicture(game, file, after)) break;
        const textPixels_t text = NewTextPixels(before, after);
        if (text.count > best.count) best = text;
        if (best.count >= 60) break;
    }
    return best;
}

// Types the line with a cvar query after it and waits until it ran, leaving
// the console open: it covers the top of the window, not the message band,
// and closing it could outlast the message's two seconds on a busy machine.
bool TypeLeavingConsoleOpen(RunningGame& game, const std::string& line) {
    const std::string printed = "developer: ";
    const int before = consoletyping::CountLogged(game.Dir(), printed);
    return consoletyping::SubmitInConsole(game, line + ";developer") &&
           consoletyping::WaitForLogged(game, printed, before);
}

// Disabled: the console that types "god" overlaps the band and the demo's
// walking figure changes it, so the before-and-after comparison is not yet
// reliable.
TEST(HudProgram, DISABLED_GodShowsItsLineUntilTheHudIsHidden) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    std::filesystem::create_directories("test-output");
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    Picture before;
    ASSERT_TRUE(TypeLeavingConsoleOpen(game, "hud_show 1")) << dir.Read("stdout.txt");
    ASSERT_TRUE(TakePicture(game, "test-output/hud_before.png", before));
    ASSERT_TRUE(TypeLeavingConsoleOpen(game, "god")) << dir.Read("stdout.txt");
    const textPixels_t shown = WatchForText(game, before, "god_on", std::chrono::milliseconds(1800));
    EXPECT_GE(shown.count, 60) << "no message line in the band";
    EXPECT_LT(shown.upper, shown.lower) << "the gradient's top rows are the darker ones";

    ASSERT_TRUE(TypeLeavingConsoleOpen(game, "hud_show 0")) << dir.Read("stdout.txt");
    Picture hidden;
    ASSERT_TRUE(TakePicture(game, "test-output/hud_hidden.png", hidden));
    ASSERT_TRUE(TypeLeavingConsoleOpen(game, "god")) << dir.Read("stdout.txt");
    const textPixels_t none = WatchForText(game, hidden, "god_off", std::chrono::milliseconds(1200));
    EXPECT_LT(none.count, 15) << "a line drawn with hud_show 0";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace
