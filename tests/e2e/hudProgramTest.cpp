// The HUD in the real program on the demo level: "god" shows its line
// centred below the middle of the view in the HUD's brown-to-pale gradient,
// and with "hud_show" 0 a second "god" shows nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace hudProgramTest {

// The message line's band: canvas rows 312 to 360 of 480, the middle half
// of the width.
struct band_t {
    int x0, x1, y0, y1;
};

band_t MessageBand(const Picture& picture) {
    return {picture.width * 3 / 10, picture.width * 7 / 10, picture.height * 312 / 480, picture.height * 360 / 480};
}

// Near the line from the gradient's top colour (86, 71, 47) to its bottom
// one (200, 200, 138): the inside of a glyph, whatever its row.
bool GradientLike(const uint8* p) {
    const float top[3] = {86.0f, 71.0f, 47.0f};
    const float span[3] = {114.0f, 129.0f, 91.0f};
    float along = 0.0f;
    float length = 0.0f;
    for (int c = 0; c < 3; c++) {
        along += (float(p[c]) - top[c]) * span[c];
        length += span[c] * span[c];
    }
    const float t = std::clamp(along / length, 0.0f, 1.0f);
    for (int c = 0; c < 3; c++) {
        if (std::fabs(float(p[c]) - (top[c] + t * span[c])) > 16.0f) return false;
    }
    return true;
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

// Pictures once the key's line has run, until one shows enough new text or,
// for a line that must not show, until the time given has passed.
textPixels_t WatchForText(RunningGame& game, const Picture& before, const std::string& name, int queriesBefore,
                          std::chrono::milliseconds time) {
    textPixels_t best;
    if (!consoletyping::WaitForLogged(game, "developer: ", queriesBefore)) {
        ADD_FAILURE() << "the key's line never ran";
        return best;
    }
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

// Presses the key without waiting for the window. Every bound line ends
// with a "developer" query, which shows that the line ran.
bool PressKey(RunningGame& game, const std::string& key, int& queriesBefore) {
    queriesBefore = consoletyping::CountLogged(game.Dir(), "developer: ");
    return consoletyping::SendKeys(game, "key " + key);
}

// The view once the level has faded in from black: two pictures of one
// frame look still however far the fade has come, so the game's own word
// that the fade is over comes first.
bool WaitForFadedIn(RunningGame& game, Picture& still) {
    if (!consoletyping::WaitForLogged(game, "Level faded in")) {
        ADD_FAILURE() << "the level never faded in";
        return false;
    }
    return TakePicture(game, "test-output/hud_before.png", still);
}

// Pictures until the band shows no text that the first picture lacked.
bool WaitForClearBand(RunningGame& game, const Picture& before, Picture& clear) {
    const auto end = std::chrono::steady_clock::now() + consoletyping::LOG_TIMEOUT;
    while (std::chrono::steady_clock::now() < end) {
        if (!TakePicture(game, "test-output/hud_gone.png", clear)) return false;
        if (NewTextPixels(before, clear).count < 15) return true;
    }
    ADD_FAILURE() << "the line stayed";
    return false;
}

// Objects stand still ("freezeobjects"): only the HUD changes the band. At
// most four ticks a frame ("cl_maxlatetics 4"): the line's 139 ticks span 35
// frames or more, so a busy machine that draws and captures slowly (two
// frames and a picture or less a second) stretches its life too, where in
// real time it could come and go between two pictures.
TEST(HudProgram, GodShowsItsLineUntilTheHudIsHidden) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    std::filesystem::create_directories("test-output");
    TempDir dir;
    dir.Write("autoexec.cfg", "freezeobjects\ncl_maxlatetics 4\nbind g \"god;developer\"\n"
                              "bind h \"hud_show 0;god;developer\"\nmap levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    Picture before;
    ASSERT_TRUE(WaitForFadedIn(game, before));
    int queries = 0;
    ASSERT_TRUE(PressKey(game, "g", queries));
    const textPixels_t shown = WatchForText(game, before, "god_on", queries, slowmachine::ALLOWANCE);
    EXPECT_GE(shown.count, 60) << "no message line in the band\n" << dir.Read("stdout.txt");
    EXPECT_LT(shown.upper, shown.lower) << "the gradient's top rows are the darker ones\n" << dir.Read("stdout.txt");

    // Once the line has gone (139 ticks), "GOD MODE OFF" with the HUD hidden.
    Picture gone;
    ASSERT_TRUE(WaitForClearBand(game, before, gone));
    ASSERT_TRUE(PressKey(game, "h", queries));
    const textPixels_t none = WatchForText(game, gone, "god_off", queries, std::chrono::milliseconds(2500));
    EXPECT_LT(none.count, 15) << "a line drawn with hud_show 0";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace hudProgramTest