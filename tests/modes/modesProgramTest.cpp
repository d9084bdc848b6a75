// The real program with the game's package: it builds our scripts without a
// script message and lists the component classes; a split-screen test game
// is a deathmatch on the demo level, each view with its health icon and
// frag counter.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/boundLines.h"
#include "support/bugitReport.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace modesProgramTest {

// Starts the program with the lines bound and "testsplitscreen 2" sent at
// the title; true once the demo level is loaded.
bool StartSplitScreenGame(RunningGame& game, const BoundLines& lines) {
    // The game's start has read the hubs by its last step.
    if (!game.WaitForLog("qelPlayerWeapon::InitWeapons(): ") || game.Ended()) return false;
    if (!lines.Send(game, "testsplitscreen 2")) return false;
    return game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended();
}

TEST(ModesProgram, BuildsTheScriptsQuietlyAndListsTheComponentClasses) {
    TempDir dir;
    ASSERT_TRUE(RunGameSession(dir, "listRuntimeClasses\n"));

    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_NE(log.find("Script System Initialized"), std::string::npos) << log;
    // A script compiler message reads "section (row, column) : text".
    EXPECT_EQ(log.find(") : "), std::string::npos) << log;
    for (const char* line : {": qelModeStateComponent qelComponent ", ": qelScriptComponent qelComponent ",
                             ": qelPathComponent qelComponent "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The mount's component, which only definitions name.
    EXPECT_NE(log.find(": qelRidingComponent qelComponent "), std::string::npos) << log;
    EXPECT_NE(log.find(": qelThrowableComponent qelComponent "), std::string::npos) << log;
}

// "testsplitscreen 2" at the title: the demo level as a deathmatch of two
// local players, player 0 at one of the level's spawn spots (its eight
// network starts and its two warp destinations), not at the single-player
// start.
TEST(ModesProgram, ASplitScreenTestGameIsADeathmatchOnTheDemoLevel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const BoundLines lines({"testsplitscreen 2", "bugit spot"});
    TempDir dir;
    dir.Write("autoexec.cfg", lines.Binds() + QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(StartSplitScreenGame(game, lines)) << dir.Read("stdout.txt");
    // The level is loaded a few frames before play starts: the report holds
    // a place only once the player is in the level.
    place_t place;
    bool placed = false;
    for (int32 attempt = 0; attempt < 100 && !placed && !game.Ended(); attempt++) {
        placed = Report(game, dir, lines, "spot", place);
    }
    ASSERT_TRUE(placed) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_EQ(log.find("No multiplayer maps defined"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid player spawns"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to spawn player"), std::string::npos) << log;

    // The spots as data/levels/demo.txt places them.
    const float spots[][2] = {{520, 720},  {1400, 700}, {1300, 150}, {2600, 700}, {2700, 120},
                              {2100, 2200}, {2700, 2200}, {800, 2640}, {150, 680},  {2200, 200}};
    bool atSpot = false;
    for (const auto& spot : spots) atSpot |= std::fabs(place.x - spot[0]) < 1.0f && std::fabs(place.y - spot[1]) < 1.0f;
    EXPECT_TRUE(atSpot) << place.x << " " << place.y << " " << place.z;
    EXPECT_FALSE(std::fabs(place.x - 400.0f) < 1.0f && std::fabs(place.y - 400.0f) < 1.0f)
        << "not the single-player start";
    game.Terminate();
    game.WaitForExit();
}

// The HUD's icons as their recipes (data/gfx/hud/*.qeltexture) paint them: a
// shape in one colour on a transparent ground, 32 x 32 texels, each texel's
// alpha the share of its 4 x 4 samples inside the shape.
struct hudIcon_t {
    const char* name;
    int red, green, blue;
    bool (*inside)(float du, float dv);  // distances from the picture's middle, in pictures
    // Where the HUD draws it on its 640 x 480 canvas.
    float x, y, width, height;
};

constexpr int ICON_TEXELS = 32;

// "icon plus 220 30 30", drawn 32 x 32 with its right edge at the health
// widget's anchor (48, 452) and its top a quarter of its height above it.
bool InPlus(float du, float dv) { return (du < 0.14f && dv < 0.42f) || (dv < 0.14f && du < 0.42f); }
// "icon diamond 200 40 40": a diamond's outline, drawn at half its 32
// texels where the frag counter holds after sliding in, (32, 32).
bool InDiamondOutline(float du, float dv) { return du + dv < 0.45f && du + dv > 0.3f; }

const hudIcon_t HEALTH_ICON = {"health icon", 220, 30, 30, InPlus, 16.0f, 444.0f, 32.0f, 32.0f};
const hudIcon_t FRAGS_ICON = {"frag counter", 200, 40, 40, InDiamondOutline, 32.0f, 32.0f, 16.0f, 16.0f};

bool TexelSolid(const hudIcon_t& icon, int x, int y) {
    for (int sy = 0; sy < 4; sy++) {
        for (int sx = 0; sx < 4; sx++) {
            const float u = (float(x) + (float(sx) + 0.5f) / 4.0f) / ICON_TEXELS;
            const float v = (float(y) + (float(sy) + 0.5f) / 4.0f) / ICON_TEXELS;
            if (!icon.inside(std::fabs(u - 0.5f), std::fabs(v - 0.5f))) return false;
        }
    }
    return true;
}

// Whether every texel a linear sample at the texel coordinate may reach
// (with a margin for the rasteriser's rounding) is opaque: the pixel then
// shows the icon's own colour whatever lies behind it.
bool SampleSolid(const hudIcon_t& icon, float tx, float ty) {
    constexpr float MARGIN = 0.1f;
    for (int y = int(std::floor(ty - 0.5f - MARGIN)); y <= int(std::floor(ty - 0.5f + MARGIN)) + 1; y++) {
        for (int x = int(std::floor(tx - 0.5f - MARGIN)); x <= int(std::floor(tx - 0.5f + MARGIN)) + 1; x++) {
            if (x < 0 || y < 0 || x >= ICON_TEXELS || y >= ICON_TEXELS) return false;
            if (!TexelSolid(icon, x, y)) return false;
        }
    }
    return true;
}

// One local view's rectangle in the window's picture (rows from the top).
struct viewRect_t {
    int x, y, width, height;
};

// Two local players share the window as its upper and lower halves, each
// the full width and half the height (rounded down), counted from the
// bottom row as the GL viewport counts.
viewRect_t SplitView(const Picture& picture, int view) {
    const int height = picture.height / 2;
    const int fromBottom = view == 0 ? height : 0;
    return {0, picture.height - fromBottom - height, picture.width, height};
}

// The 640 x 480 canvas keeps its shape against the window's aspect, widened
// (or heightened) by equal margins, and the whole is stretched over the view.
void CanvasMargins(const Picture& picture, float& mx, float& my) {
    mx = my = 0.0f;
    const double aspect = double(picture.width) / double(picture.height);
    if (aspect > 4.0 / 3.0 + 1e-4) mx = float((640.0 - 640.0 * 4.0 / (3.0 * aspect)) * 0.5);
    if (aspect < 4.0 / 3.0 - 1e-4) my = float((480.0 - 640.0 * 3.0 / (4.0 * aspect)) * 0.5);
}

struct iconMatch_t {
    int solid = 0;    // pixels that must show the icon's colour
    int matched = 0;  // of those, the ones that do
};

// The pixels of the view where the icon is opaque, and how many of them
// show its colour.
iconMatch_t MatchIcon(const Picture& picture, int view, const hudIcon_t& icon) {
    const viewRect_t rect = SplitView(picture, view);
    float mx = 0.0f;
    float my = 0.0f;
    CanvasMargins(picture, mx, my);
    const float unitX = (640.0f + 2.0f * mx) / float(rect.width);
    const float unitY = (480.0f + 2.0f * my) / float(rect.height);
    iconMatch_t match;
    const int x0 = std::max(0, int((icon.x + mx) / unitX) - 1);
    const int x1 = std::min(rect.width, int((icon.x + icon.width + mx) / unitX) + 2);
    const int y0 = std::max(0, int((icon.y + my) / unitY) - 1);
    const int y1 = std::min(rect.height, int((icon.y + icon.height + my) / unitY) + 2);
    for (int py = y0; py < y1; py++) {
        for (int px = x0; px < x1; px++) {
            const float cx = -mx + (float(px) + 0.5f) * unitX;
            const float cy = -my + (float(py) + 0.5f) * unitY;
            const float tx = (cx - icon.x) / icon.width * ICON_TEXELS;
            const float ty = (cy - icon.y) / icon.height * ICON_TEXELS;
            if (!SampleSolid(icon, tx, ty)) continue;
            match.solid++;
            const uint8* p = picture.At(rect.x + px, rect.y + py);
            constexpr int TOLERANCE = 6;
            if (std::abs(p[0] - icon.red) <= TOLERANCE && std::abs(p[1] - icon.green) <= TOLERANCE &&
                std::abs(p[2] - icon.blue) <= TOLERANCE) {
                match.matched++;
            }
        }
    }
    return match;
}

// Both views of a two-player split show the health icon at the bottom left
// and, once it has slid in as the level begins, the frag counter at the top
// left. One tick a frame at 10 frames a second holds the counter in for at
// least 12 seconds; frozen objects and hidden actors keep the views still.
TEST(ModesProgram, BothSplitScreenViewsShowTheHealthIconAndTheFragCounter) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    std::filesystem::create_directories("test-output");
    const BoundLines lines({"testsplitscreen 2"});
    TempDir dir;
    dir.Write("autoexec.cfg", "freezeobjects\nhidedrawactors\n" + lines.Binds());
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1", "-setvar", "cl_maxfps", "10", "-setvar",
                           "cl_maxlatetics", "1"});
    ASSERT_TRUE(StartSplitScreenGame(game, lines)) << dir.Read("stdout.txt");

    const hudIcon_t* icons[] = {&HEALTH_ICON, &FRAGS_ICON};
    const char* file = "test-output/splitscreen_hud.png";
    Picture picture;
    std::string last;
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + FADE_TIMEOUT;
    while (!shown && std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (!CaptureWindow(game, file, picture) || OneColour(picture)) continue;
        std::ostringstream seen;
        shown = true;
        for (int view = 0; view < 2; view++) {
            for (const hudIcon_t* icon : icons) {
                const iconMatch_t match = MatchIcon(picture, view, *icon);
                // A layout that leaves an icon no opaque pixel would check nothing.
                ASSERT_GE(match.solid, 8) << icon->name << " in view " << view;
                seen << "view " << view << " " << icon->name << ": " << match.matched << " of " << match.solid
                     << " pixels\n";
                shown &= match.matched == match.solid;
            }
        }
        last = seen.str();
    }
    // The second player's default skin is one the package has: a warning
    // would be written over the top left of the upper view.
    EXPECT_EQ(dir.Read("stdout.txt").find("is not a skin"), std::string::npos) << dir.Read("stdout.txt");
    EXPECT_TRUE(shown) << "the last picture (" << file << "), " << picture.width << " x " << picture.height << ":\n"
                       << last << dir.Read("stdout.txt");
    game.Terminate();
    game.WaitForExit();
}

// "testsplitscreen 2" in each of the other modes: frag tag draws a monkey
// at once, last player standing starts its first round after its 900-tick
// wait, and the mixed mode with a 15-second limit ends as deathmatch does,
// two players without a frag drawing. One "-setvar" takes every pair: a
// second one would end the pass.
TEST(ModesProgram, TheSplitScreenGameRunsFragTagLastStandingAndTheMixedMode) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const struct {
        const char* mode;
        std::vector<std::string> extra;
        const char* line;
    } cases[] = {
        {"3", {}, " has become the monkey"},
        {"4", {}, "New round"},
        {"5", {"sv_timelimit", "15"}, "Draw game"},
    };
    for (const auto& c : cases) {
        const BoundLines lines({"testsplitscreen 2"});
        TempDir dir;
        dir.Write("autoexec.cfg", lines.Binds() + QUARTER_SCENE_LINE);
        std::vector<std::string> args = {"-skipintromovies", "-setvar", "developer", "1", "sv_gamemode", c.mode};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunningGame game(dir, args);
        ASSERT_TRUE(StartSplitScreenGame(game, lines)) << c.mode << "\n" << dir.Read("stdout.txt");
        // Fifteen seconds of play on a machine that may run the level slowly.
        const bool seen = game.WaitForLog(c.line);
        EXPECT_TRUE(seen) << c.mode << "\n" << dir.Read("stdout.txt");
        const std::string log = dir.Read("stdout.txt");
        EXPECT_EQ(log.find("Unknown object type ID"), std::string::npos) << log;
        EXPECT_EQ(log.find("Failed to find any skin class"), std::string::npos) << log;
        game.Terminate();
        game.WaitForExit();
    }
}

}  // namespace modesProgramTest
