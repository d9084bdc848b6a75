// The real program started on the demo level by a "map" line of its
// "autoexec.cfg", its window captured with the console closed: the level
// shows lit and turning the vertex lighting off changes the picture; the
// player start's fog colour above and between wireframe outlines; the
// lightmaps and the lamp's light rectangle; the course's surfaces under the
// horizon; the actors hidden and the figure's flat shadow, seen from near
// the figure.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapReader.h"
#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/overlayRows.h"
#include "support/packedMap.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace demoLevelPictureTest {

constexpr int32 PLAYER_START = 100;
// 222 units from the figure's place in the start floor's north-east corner,
// toward the player start, facing it (start floor, region 0).
constexpr const char* NEAR_THE_FIGURE = "bugitgo 613 613 0 0 0.785 0 0";

// Every renderer switch a case may change, set back to the level's start.
constexpr const char* SWITCHES_AT_START =
    "r_wireframe 0; r_vertexlighting 1; r_lightmaps 1; r_shadowmaps 1; r_showsunshadowvolumes 0; "
    "r_water_refraction 0; r_showDeferredDecals 1";
// Every console line the cases run, each bound to a key of its own.
const BoundLines LINES({"freezeobjects", "penandink", "r_wireframe 1", "r_vertexlighting 0", "r_lightmaps 0",
                        "hidedrawfx", "showdeferredlightrects", "hidedrawactors", "r_shadowmaps 0",
                        "r_shadowmaps 1", "r_showsunshadowvolumes 1", "statscene", "traceworldinfo",
                        "bugitgo 120 30 0 0 0 0 0", "r_water_refraction 0", "r_water_refraction 1", "showbounds",
                        "showbounds; showcollision", "showcollision", "god",
                        "spawnparticle particles/demo_drop.particle", "r_showDeferredDecals 1",
                        "r_showDeferredDecals 0", "statprint", NEAR_THE_FIGURE, SWITCHES_AT_START});
constexpr int SAMPLE_STEP = 4;

bool Near(const uint8* p, const uint8 colour[3], int tolerance) {
    for (int c = 0; c < 3; c++) {
        if (std::abs(p[c] - colour[c]) > tolerance) return false;
    }
    return true;
}

// Whether the point lies in the region's triangle (either winding).
bool InRegion(const qelMapData& map, const mapRegion_t& region, float x, float y) {
    float sign[3];
    for (int e = 0; e < 3; e++) {
        const mapPoint_t& a = map.points[static_cast<uint32>(region.points[e])];
        const mapPoint_t& b = map.points[static_cast<uint32>(region.points[(e + 1) % 3])];
        sign[e] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    return (sign[0] >= 0 && sign[1] >= 0 && sign[2] >= 0) || (sign[0] <= 0 && sign[1] <= 0 && sign[2] <= 0);
}

// The on-land fog colour of the region set under the packed demo level's
// player start.
bool StartFogColour(uint8 colour[3]) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelMapData map;
    const bool read = ReadPackedMap("levels/demo.map", map);
    g_pPakFile->Shutdown();
    const mapActorEntry_t* start = read ? FindMapActorOfType(map, PLAYER_START) : nullptr;
    if (!start) return false;
    for (const mapRegion_t& region : map.regions) {
        if (!InRegion(map, region, start->header.origin[0], start->header.origin[1])) continue;
        const uint8* land = map.regionSets[static_cast<uint32>(region.region_id)].landColor;
        std::copy(land, land + 3, colour);
        return true;
    }
    return false;
}

// Every fourth pixel of every fourth row, by colour.
std::map<uint32, int> SampleColours(const Picture& picture, int& samples) {
    std::map<uint32, int> counts;
    samples = 0;
    for (int y = 0; y < picture.height; y += SAMPLE_STEP) {
        for (int x = 0; x < picture.width; x += SAMPLE_STEP) {
            const uint8* p = picture.At(x, y);
            counts[static_cast<uint32>(p[0]) << 16 | static_cast<uint32>(p[1]) << 8 | p[2]]++;
            samples++;
        }
    }
    return counts;
}

double ShareNear(const Picture& picture, const uint8 colour[3]) {
    int near = 0;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) near += Near(picture.At(x, y), colour, 2);
    }
    return static_cast<double>(near) / (picture.width * picture.height);
}

double ShareChanged(const Picture& a, const Picture& b) {
    int changed = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) changed += !Near(a.At(x, y), b.At(x, y), 2);
    }
    return static_cast<double>(changed) / (a.width * a.height);
}

// Shares of the pixels one channel or more of which went down, and up, by
// more than `levels` from the first picture to the second.
struct pictureShift_t {
    double darkened = 0.0;
    double brightened = 0.0;
    int changed = 0;
};

// A pixel that moved between `from` and `again` (the same view taken later:
// drifting clouds, smoke) says nothing of what the change did, so with
// `again` given it is left out of the counts, though not out of the whole.
pictureShift_t Shift(const Picture& from, const Picture& to, int levels, const Picture* again = nullptr) {
    int darker = 0, brighter = 0, changed = 0;
    for (int y = 0; y < from.height; y++) {
        for (int x = 0; x < from.width; x++) {
            const uint8* a = from.At(x, y);
            const uint8* b = to.At(x, y);
            if (again && !Near(a, again->At(x, y), levels)) continue;
            bool down = false, up = false;
            for (int c = 0; c < 3; c++) {
                down |= b[c] < a[c] - levels;
                up |= b[c] > a[c] + levels;
            }
            darker += down;
            brighter += up;
            changed += !Near(a, b, 2);
        }
    }
    const double all = static_cast<double>(from.width) * from.height;
    return {darker / all, brighter / all, changed};
}

// Rows in which some pixel differs between the two pictures.
int RowsChanged(const Picture& a, const Picture& b) {
    int rows = 0;
    for (int y = 0; y < a.height; y++) {
        bool changed = false;
        for (int x = 0; x < a.width && !changed; x++) changed = !Near(a.At(x, y), b.At(x, y), 8);
        rows += changed;
    }
    return rows;
}

// Changed pixels the first picture shows in the default texture's lit green
// quadrant (no red, some green): an actor drawn without its own material.
int CountChangedToDefaultGreen(const Picture& shown, const Picture& hidden) {
    int count = 0;
    for (int y = 0; y < shown.height; y++) {
        for (int x = 0; x < shown.width; x++) {
            const uint8* p = shown.At(x, y);
            if (!Near(p, hidden.At(x, y), 8) && p[0] <= 4 && p[1] >= 40) count++;
        }
    }
    return count;
}

// Changed pixels in the columns where the change stands taller than any
// actor but the figure (120 rows or more) that show the figure's red-brown
// skin lit by daylight: red 60 or more, at least 1.2 times the green, the
// green at least the blue. A figure drawn near-black shows none.
int CountDaylitSkinInTheFiguresColumns(const Picture& shown, const Picture& hidden) {
    constexpr int FIGURE_ROWS = 120;
    int count = 0;
    for (int x = 0; x < shown.width; x++) {
        int changedRows = 0;
        for (int y = 0; y < shown.height; y++) changedRows += !Near(shown.At(x, y), hidden.At(x, y), 8);
        if (changedRows < FIGURE_ROWS) continue;
        for (int y = 0; y < shown.height; y++) {
            const uint8* p = shown.At(x, y);
            if (Near(p, hidden.At(x, y), 8)) continue;
            count += p[0] >= 60 && p[0] * 5 >= p[1] * 6 && p[1] >= p[2];
        }
    }
    return count;
}

// Pixels each channel of which went from c to c x scale / 255 (within the
// tolerance), leaving out those too dark for the change to show.
int CountDarkenedTo(const Picture& from, const Picture& to, int scale, int tolerance) {
    int count = 0;
    for (int y = 0; y < from.height; y++) {
        for (int x = 0; x < from.width; x++) {
            const uint8* a = from.At(x, y);
            const uint8* b = to.At(x, y);
            bool darkened = true, visible = false;
            for (int c = 0; c < 3; c++) {
                const double expected = a[c] * scale / 255.0;
                darkened = darkened && std::abs(b[c] - expected) <= tolerance;
                visible = visible || a[c] - expected > tolerance;
            }
            count += darkened && visible;
        }
    }
    return count;
}

// A pixel of open sky: the top of the picture a quarter across, above the
// north wall on the left and clear of the bridge walkway overhead.
const uint8* SkyPixel(const Picture& picture) { return picture.At(picture.width / 4, 2); }

int CountNear(const Picture& picture, const uint8 colour[3], int tolerance) {
    int count = 0;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) count += Near(picture.At(x, y), colour, tolerance);
    }
    return count;
}

// The commands that flip a switch each time they run.
constexpr const char* TOGGLES[] = {"hidedrawactors", "showdeferredlightrects", "statscene", "showbounds",
                                   "showcollision", "freezeobjects", "god", "penandink", "hidedrawfx"};

bool IsToggle(const std::string& command) {
    for (const char* toggle : TOGGLES) {
        if (command == toggle) return true;
    }
    return false;
}

// The commands of a line ("a; b"), without the spaces around them.
std::vector<std::string> CommandsOf(const std::string& line) {
    std::vector<std::string> commands;
    size_t from = 0;
    while (from <= line.size()) {
        const size_t end = std::min(line.find(';', from), line.size());
        const size_t first = line.find_first_not_of(' ', from);
        const size_t last = line.find_last_not_of(' ', end == 0 ? 0 : end - 1);
        if (first != std::string::npos && first < end && last >= first) {
            commands.push_back(line.substr(first, last - first + 1));
        }
        from = end + 1;
    }
    return commands;
}

// The cases share one running game (its start and the level's load are the
// slowest part of each): after a case, the switches it flipped are flipped
// back and the renderer's settings set to the start's, so that the next
// case sees the level as a fresh game shows it. A case that moves the
// player or lets the objects go, and one that failed, leave a game that
// cannot be set back: it is ended, and the next case starts another.
class DemoLevelPicture : public testing::Test {
protected:
    static void TearDownTestSuite() { EndGame(); }

    void SetUp() override {
        REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
        m_game = s_game.get();
        m_dir = s_dir.get();
        if (m_game && !m_game->Ended()) return;
        EndGame();
        StartGame();
        m_game = s_game.get();
        m_dir = s_dir.get();
    }

    void TearDown() override {
        if (!m_game) return;
        if (HasFailure() || m_bLeavesChanges || m_game->Ended() || !SetBackSwitches()) EndGame();
    }

    static void StartGame() {
        ASSERT_TRUE(StartFogColour(s_fog));
        s_dir = std::make_unique<TempDir>();
        // Clouds cover the open sky; in wireframe there is none, and the fog
        // shows there once the level is drawn.
        s_dir->Write("autoexec.cfg", LINES.Binds() + "r_wireframe 1\nmap levels/demo.map\n");
        s_game = std::make_unique<RunningGame>(*s_dir, std::vector<std::string>{"-skipintromovies", "-setvar",
                                                                               "developer", "1"});
        RunningGame& game = *s_game;
        ASSERT_TRUE(game.Spawned());
        ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << s_dir->Read("stdout.txt");
        // The figure waits until a pickup is taken, and the level's other
        // actors move on their own: all are held still as soon as the level
        // has faded in (its first ticks have stood the figure on the floor
        // and given it its flat shadow), every picture shows it where it was
        // placed, in the north-east corner left of the start view's middle.
        ASSERT_TRUE(WaitForPlay(game)) << s_dir->Read("stdout.txt");
        ASSERT_TRUE(LINES.Run(game, "freezeobjects"));
        ASSERT_TRUE(LevelDrawn(game)) << "the window never showed the level";
        ASSERT_TRUE(LINES.Run(game, SWITCHES_AT_START));
    }

    static void EndGame() {
        if (s_game) {
            s_game->Terminate();
            EXPECT_EQ(s_game->WaitForExit(), 0) << s_dir->Read("stderr.txt");
        }
        s_game.reset();
        s_dir.reset();
    }

    // The level's first frame comes some time after its load on a loaded
    // machine: until then the window holds the loading picture, or one
    // colour. The level shows its fog in the open sky.
    static bool LevelDrawn(RunningGame& game) {
        const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
        while (std::chrono::steady_clock::now() < end && !game.Ended()) {
            Picture picture;
            if (CaptureWindow(game, game.Dir().File("first.png"), picture) && !OneColour(picture) &&
                Near(SkyPixel(picture), s_fog, 2)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The switches this case flipped an odd number of times, flipped back,
    // and every setting at the start's.
    bool SetBackSwitches() {
        for (const auto& [toggle, times] : m_toggled) {
            if (times % 2 != 0 && !LINES.Run(*m_game, toggle)) return false;
        }
        return LINES.Run(*m_game, SWITCHES_AT_START);
    }

    // Runs the bound line and waits for a frame drawn after it.
    bool Run(const std::string& line) {
        for (const std::string& command : CommandsOf(line)) {
            if (IsToggle(command)) m_toggled[command]++;
        }
        return LINES.Run(*m_game, line);
    }

    // What the case does cannot be set back (the player moved, the objects
    // let go): the game ends with it.
    void LeavesChanges() { m_bLeavesChanges = true; }

    // The bound line run and a frame drawn after it on the window, then the
    // window, kept as
    // test-output/demo_<name>.png for a person to look at. A window in one
    // colour fails the test.
    Picture Take(const std::string& command, const std::string& name) {
        if (!command.empty()) {
            EXPECT_TRUE(Run(command)) << command;
        }
        Picture picture;
        std::filesystem::create_directories("test-output");
        if (!TakePicture(*m_game, "test-output/demo_" + name + ".png", picture)) return Picture{};
        return picture;
    }

    overlayrows::Ask StatPrint() {
        return [this] { return LINES.Send(*m_game, "statprint"); };
    }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::unique_ptr<RunningGame> s_game;
    static inline uint8 s_fog[3] = {};

    RunningGame* m_game = nullptr;
    TempDir* m_dir = nullptr;
    const uint8* m_fog = s_fog;
    std::map<std::string, int> m_toggled;
    bool m_bLeavesChanges = false;
};

TEST_F(DemoLevelPicture, TheLevelShowsLitAndAnswersVertexLighting) {
    const Picture lit = Take("", "lit");
    ASSERT_GT(lit.width, 0);
    int samples = 0;
    const std::map<uint32, int> colours = SampleColours(lit, samples);
    int most = 0;
    for (const auto& [colour, count] : colours) most = std::max(most, count);
    EXPECT_GE(colours.size(), 100u) << "distinct colours among " << samples << " samples";
    EXPECT_LT(most, samples * 8 / 10) << "one colour covers " << most << " of " << samples;

    const Picture unlit = Take("r_vertexlighting 0", "unlit");
    ASSERT_EQ(unlit.width, lit.width);
    EXPECT_GE(ShareChanged(lit, unlit), 0.10) << "without vertex lighting";
}

// Pixels of the upper half with no pixel of the colour within `reach`
// pixels: what a filled shape covers, where thin lines leave the colour
// beside them. A 2-D running count of the colour's pixels answers each.
int CountFarFromColourInUpperHalf(const Picture& picture, const uint8 colour[3], int reach) {
    const int w = picture.width, h = picture.height / 2;
    std::vector<int> sums(static_cast<size_t>((w + 1) * (h + 1)), 0);
    const auto sum = [&](int x, int y) -> int& { return sums[static_cast<size_t>(y * (w + 1) + x)]; };
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            sum(x + 1, y + 1) = Near(picture.At(x, y), colour, 2) + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
        }
    }
    int far = 0;
    for (int y = reach; y < h - reach; y++) {
        for (int x = reach; x < w - reach; x++) {
            const int x0 = x - reach, y0 = y - reach, x1 = x + reach + 1, y1 = y + reach + 1;
            far += sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0) == 0;
        }
    }
    return far;
}

// Clouds cover the open sky; without them, in wireframe, the start region
// set's fog colour shows there and between the wireframe's outlines. The
// view has no depth to hide the vent's smoke beyond the hill behind, as the
// lit view does: no filled shape covers the sky in the view's middle. Where
// wires bunch up (the far floors along the horizon) a few pixels lie 3 or
// more from the fog; the smoke's sprites drawn there covered some 8,000.
TEST_F(DemoLevelPicture, TheFogColourShowsAboveAndBetweenTheWireframeOutlines) {
    const Picture lit = Take("", "fogged");
    ASSERT_GT(lit.width, 0);
    const Picture wireSky = Take("r_wireframe 1", "wire");
    ASSERT_EQ(wireSky.width, lit.width);
    const uint8* sky = SkyPixel(wireSky);
    EXPECT_TRUE(Near(sky, m_fog, 2)) << "sky " << +sky[0] << "," << +sky[1] << ","
                                           << +sky[2] << ", fog " << +m_fog[0] << "," << +m_fog[1] << ","
                                           << +m_fog[2];
    const Picture& wire = wireSky;
    EXPECT_GE(ShareNear(wire, m_fog) - ShareNear(lit, m_fog), 0.15) << "fog colour between the outlines";
    EXPECT_LT(CountFarFromColourInUpperHalf(wire, m_fog, 3), wire.width * wire.height / 2 / 128)
        << "pixels of the upper half with no fog colour within 3 pixels";
}

// The top centre 64 x 64 block of the start view, where the clouds pass.
struct block_t {
    std::vector<uint8> rgb;
    std::map<uint32, int> colours;
};

block_t TopCentreBlock(const Picture& picture) {
    block_t block;
    const int x0 = picture.width / 2 - 32;
    for (int y = 0; y < 64; y++) {
        for (int x = x0; x < x0 + 64; x++) {
            const uint8* p = picture.At(x, y);
            block.rgb.insert(block.rgb.end(), p, p + 3);
            block.colours[static_cast<uint32>(p[0]) << 16 | static_cast<uint32>(p[1]) << 8 | p[2]]++;
        }
    }
    return block;
}

int FoggedPixels(const block_t& block, const uint8 fog[3]) {
    int fogged = 0;
    for (size_t i = 0; i < block.rgb.size(); i += 3) fogged += Near(&block.rgb[i], fog, 2);
    return fogged;
}

// Pixels of the two blocks one channel of which differs by over 4 levels.
int BlockPixelsMoved(const block_t& a, const block_t& b) {
    int moved = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; c++) differs |= std::abs(a.rgb[i + c] - b.rgb[i + c]) > 4;
        moved += differs;
    }
    return moved;
}

// The level's two cloud layers cover the open sky above the start: the top
// centre shows many shades, not the fog colour alone, and they drift, so
// that pictures some seconds apart differ there (later pictures stand in
// on a busy machine until the change shows). In wireframe the fog is back.
TEST_F(DemoLevelPicture, CloudsFillTheSkyAndDrift) {
    const Picture first = Take("", "clouds_a");
    ASSERT_GT(first.width, 0);
    const block_t before = TopCentreBlock(first);
    EXPECT_GE(before.colours.size(), 20u) << "colours in the top centre block";
    EXPECT_LT(FoggedPixels(before, m_fog), 64 * 64 / 2) << "pixels of the plain fog colour";
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    int moved = 0;
    do {
        const Picture later = Take("", "clouds_b");
        ASSERT_EQ(later.width, first.width);
        moved = BlockPixelsMoved(before, TopCentreBlock(later));
    } while (moved < 64 * 64 / 10 && std::chrono::steady_clock::now() < end);
    EXPECT_GE(moved, 64 * 64 / 10) << "pixels of the top centre block that drifted by over 4 levels";

    const Picture wire = Take("r_wireframe 1", "clouds_wire");
    ASSERT_EQ(wire.width, first.width);
    EXPECT_GE(FoggedPixels(TopCentreBlock(wire), m_fog), 64 * 64 / 2) << "fog-coloured pixels in wireframe";
}

// Below the horizon the course's surfaces cover the ground: the slope and the
// plateau rise under the crate, and the fog shows only in slivers between them.
TEST_F(DemoLevelPicture, TheCourseCoversTheLowerHalfOfTheView) {
    const Picture lit = Take("", "course");
    ASSERT_GT(lit.width, 0);
    int fogged = 0;
    for (int y = lit.height / 2; y < lit.height; y++) {
        for (int x = 0; x < lit.width; x++) fogged += Near(lit.At(x, y), m_fog, 2);
    }
    EXPECT_LT(fogged, 10000) << "fog-coloured pixels in the lower half of " << lit.width << " x " << lit.height;
}

// Pixels `to` shows more than `levels` darker in some channel than `from`,
// where `from` and `fromAgain` (the same view taken later: the waving
// banner, a fading message) agree and the other view's pair leaves the
// pixel as it was.
int DarkenedOnlyHere(const Picture& from, const Picture& to, const Picture& fromAgain, int levels,
                     const Picture& otherFrom, const Picture& otherTo) {
    int count = 0;
    for (int y = 0; y < from.height; y++) {
        for (int x = 0; x < from.width; x++) {
            const uint8* a = from.At(x, y);
            const uint8* b = to.At(x, y);
            bool darker = false;
            for (int c = 0; c < 3; c++) darker |= b[c] < a[c] - levels;
            count += darker && Near(a, fromAgain.At(x, y), 8) && Near(otherFrom.At(x, y), otherTo.At(x, y), 8);
        }
    }
    return count;
}

// The smoke vent lies some 2,480 units from the start, behind the slope. Its
// smoke, drawn depth-tested and faded alike in both views, shows in pen and
// ink where it shows in the normal view (a small puff above the slope): it
// darkens no mass of pixels that the normal view's effects leave alone.
// ("hidedrawfx" takes the effects out.) The actors are hidden throughout:
// pen and ink draws the waving banner through the wall that hides it in the
// normal view, and its lines, never in the same place twice, are no smoke.
TEST_F(DemoLevelPicture, ThePenAndInkViewShowsTheVentsSmokeOnlyWhereTheNormalViewDoes) {
    const Picture normal = Take("hidedrawactors", "smoke_normal");
    const Picture normalBare = Take("hidedrawfx", "smoke_normal_without_effects");
    const Picture inkBare = Take("penandink", "smoke_ink_without_effects");
    const Picture ink = Take("hidedrawfx", "smoke_ink");
    const Picture inkBareAgain = Take("hidedrawfx", "smoke_ink_without_effects_again");
    ASSERT_GT(normal.width, 0);
    for (const Picture* picture : {&normalBare, &inkBare, &ink, &inkBareAgain}) {
        ASSERT_EQ(picture->width, normal.width);
    }
    EXPECT_GT(ShareChanged(normal, ink), 0.5) << "the second pair is drawn in pen and ink";
    EXPECT_LT(DarkenedOnlyHere(inkBare, ink, inkBareAgain, 32, normalBare, normal), 1000)
        << "pixels the effects darken in pen and ink alone, of " << ink.width << " x " << ink.height;
}

// The baked light brightens the floors, and the light rectangles outline the
// lamp in their debug colour.
TEST_F(DemoLevelPicture, TheLightmapsBrightenTheFloorAndTheLampsRectangleShows) {
    const Picture lit = Take("", "lightmapped");
    const Picture unlit = Take("r_lightmaps 0", "no_lightmaps");
    const Picture litAgain = Take(SWITCHES_AT_START, "lightmapped_again");
    ASSERT_GT(lit.width, 0);
    ASSERT_EQ(unlit.width, lit.width);
    ASSERT_EQ(litAgain.width, lit.width);
    const pictureShift_t shift = Shift(lit, unlit, 8, &litAgain);
    EXPECT_GE(shift.darkened, 0.10) << "darkened without lightmaps";
    EXPECT_LE(shift.brightened, 0.01) << "brightened without lightmaps";

    const uint8 rectangleColour[3] = {255, 153, 51};
    const Picture rectangles = Take("showdeferredlightrects", "light_rects");
    EXPECT_EQ(CountNear(unlit, rectangleColour, 2), 0) << "the debug colour before the rectangles";
    EXPECT_GT(CountNear(rectangles, rectangleColour, 2), 100) << "the lamp's rectangle";
}

// "hidedrawactors" leaves the level but not its actors: the figure seen from
// near it, and the lift, go. Only the figure stands over 150 rows tall in
// the picture: without it the others change fewer. The figure wears its
// skin: next to none of what it covers shows the default texture's green,
// and its skin's colours show in the daylight.
TEST_F(DemoLevelPicture, HidingTheActorsChangesWhereTheyStood) {
    LeavesChanges();
    const Picture shown = Take(NEAR_THE_FIGURE, "actors");
    const Picture hidden = Take("hidedrawactors", "actors_hidden");
    ASSERT_GT(shown.width, 0);
    ASSERT_EQ(hidden.width, shown.width);
    EXPECT_GE(Shift(shown, hidden, 8).changed, 1000);
    EXPECT_GE(RowsChanged(shown, hidden), 150) << "the figure's height in rows";
    EXPECT_LT(CountChangedToDefaultGreen(shown, hidden), 200);
    EXPECT_GE(CountDaylitSkinInTheFiguresColumns(shown, hidden), 300) << "the figure's skin in daylight";
}

// Without shadow maps the figure's flat shadow darkens the floor under it to
// 191/255 of what the same frame shows with them. The shadow maps darken the
// floor of their own, where the figure's mapped shadow falls (a short one
// toward the north-east, the sun standing high): those pixels are darker in
// both pictures and are not counted; the flat shadow spreads beyond them.
// The figure is looked at from near it.
TEST_F(DemoLevelPicture, TheFiguresFlatShadowDarkensTheFloorWithoutShadowMaps) {
    LeavesChanges();
    ASSERT_TRUE(Run(NEAR_THE_FIGURE));
    const Picture mapped = Take("r_shadowmaps 1", "shadow_maps");
    const Picture flat = Take("r_shadowmaps 0", "flat_shadows");
    ASSERT_GT(mapped.width, 0);
    ASSERT_EQ(flat.width, mapped.width);
    EXPECT_GE(CountDarkenedTo(mapped, flat, 191, 3), 200);
}

// The banner on the north wall waves: two pictures of the start view a
// quarter second apart differ in its left half, where the banner hangs (the
// figure there stands still, its objects held).

int ChangedInLeftHalf(const Picture& a, const Picture& b) {
    int changed = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width / 2; x++) changed += !Near(a.At(x, y), b.At(x, y), 2);
    }
    return changed;
}

// A quarter second on, the waving banner has changed shape. A busy machine
// may draw fewer frames in that time, so later pictures may stand in for
// the second one until the change shows (or half a minute has passed).
TEST_F(DemoLevelPicture, TheBannerChangesShapeInTheLeftHalf) {
    const Picture before = Take("", "banner_a");
    ASSERT_GT(before.width, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    int changed = 0;
    do {
        const Picture after = Take("", "banner_b");
        ASSERT_EQ(after.width, before.width);
        changed = ChangedInLeftHalf(before, after);
    } while (changed < 200 && std::chrono::steady_clock::now() < end);
    EXPECT_GE(changed, 200);
}

// The probe traces along the start view: over the figure (actors are let
// through) onto the level's own surfaces, and names the material it hits.
TEST_F(DemoLevelPicture, TraceWorldInfoNamesTheMaterialInView) {
    const int traced = consoletyping::CountLogged(*m_dir, "Traced ");
    const int colours = consoletyping::CountLogged(*m_dir, "Env Color: ");
    ASSERT_TRUE(Run("traceworldinfo"));
    EXPECT_TRUE(consoletyping::WaitForLogged(*m_game, "Traced ", traced)) << m_dir->Read("stdout.txt");
    EXPECT_TRUE(consoletyping::WaitForLogged(*m_game, "Env Color: ", colours));
}

// Pixels darker in every channel by more than the levels.
int CountDarkerEverywhere(const Picture& from, const Picture& to, int levels) {
    int count = 0;
    for (int y = 0; y < from.height; y++) {
        for (int x = 0; x < from.width; x++) {
            const uint8* a = from.At(x, y);
            const uint8* b = to.At(x, y);
            bool darker = true;
            for (int c = 0; c < 3; c++) darker = darker && a[c] - b[c] > levels;
            count += darker;
        }
    }
    return count;
}

// Without actors (so without flat shadows), the shadow maps darken the
// floor where the pillar's shadow falls (about 2,700 pixels, from the view
// and the sun), and the sun volumes shown change the picture again.
TEST_F(DemoLevelPicture, ShadowMapsDarkenThePillarsShadowAndTheVolumesShow) {
    ASSERT_TRUE(Run("hidedrawactors"));
    const Picture without = Take("r_shadowmaps 0", "no_shadow_maps");
    const Picture with = Take("r_shadowmaps 1", "shadow_maps_only");
    ASSERT_GT(without.width, 0);
    ASSERT_EQ(with.width, without.width);
    EXPECT_GE(CountDarkerEverywhere(without, with, 10), 1000);
    const Picture volumes = Take("r_showsunshadowvolumes 1", "sun_volumes");
    ASSERT_EQ(volumes.width, with.width);
    EXPECT_GE(Shift(with, volumes, 2).changed, 1000);
    // The pillar's map is cached after its first frame.
    ASSERT_TRUE(Run("statscene"));
    const auto cached = [](const std::string& frame) {
        return overlayrows::Value(frame, "Cached Static Shadows") >= 1 && overlayrows::Value(frame, "Shadow Time") > 0;
    };
    EXPECT_TRUE(overlayrows::WaitForFrame(*m_game, *m_dir, 10, cached, StatPrint())) << m_dir->Read("stdout.txt");
}

// Pixels of the lower half whose channels moved by more than the levels
// from `a` to `b`, while `a` and `again` (taken after `b`, as `a` was)
// agree: what moves by itself is left out.
int CountChangedInLowerHalf(const Picture& a, const Picture& b, const Picture& again, int levels) {
    int count = 0;
    for (int y = a.height / 2; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            count += Near(a.At(x, y), again.At(x, y), levels) && !Near(a.At(x, y), b.At(x, y), levels);
        }
    }
    return count;
}

// The collision view paints the camera's region in light grey; the boxes
// view outlines the crate's mesh in green and the figure in red.
TEST_F(DemoLevelPicture, TheCollisionAndBoundsViewsShowTheirColours) {
    const uint8 cameraRegion[3] = {224, 224, 224};
    const uint8 green[3] = {0, 255, 0};
    const uint8 red[3] = {255, 0, 0};
    const Picture plain = Take("", "plain");
    ASSERT_GT(plain.width, 0);
    const Picture bounds = Take("showbounds", "bounds");
    EXPECT_GT(CountNear(bounds, green, 2) - CountNear(plain, green, 2), 20);
    EXPECT_GT(CountNear(bounds, red, 2) - CountNear(plain, red, 2), 20);
    const Picture collision = Take("showbounds; showcollision", "collision");
    ASSERT_EQ(collision.width, plain.width);
    EXPECT_GE(CountNear(collision, cameraRegion, 2), collision.width * collision.height / 100);
}

// The basin behind the start, seen from the south wall (start floor, region
// 0) looking north over it: its water moves the floor tiles seen through it
// when refraction is on.
TEST_F(DemoLevelPicture, RefractionMovesTheFloorSeenThroughTheBasin) {
    LeavesChanges();
    ASSERT_TRUE(Run("hidedrawactors"));
    ASSERT_TRUE(Run("bugitgo 120 30 0 0 0 0 0"));
    const Picture plain = Take("r_water_refraction 0", "refraction_off");
    const Picture refracted = Take("r_water_refraction 1", "refraction_on");
    const Picture plainAgain = Take("r_water_refraction 0", "refraction_off_again");
    ASSERT_GT(plain.width, 0);
    ASSERT_EQ(refracted.width, plain.width);
    ASSERT_EQ(plainAgain.width, plain.width);
    EXPECT_GE(CountChangedInLowerHalf(plain, refracted, plainAgain, 4), 500);
}

// Pixels from the row `top` down that differ between `a` and `b` by more
// than 2 levels in some channel while `a` and `again` (taken after `b`, as
// `a` was) agree: what moved meanwhile is left out.
int ChangedBelow(int top, const Picture& a, const Picture& b, const Picture* again = nullptr) {
    int changed = 0;
    for (int y = top; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            if (again && !Near(a.At(x, y), again->At(x, y), 2)) continue;
            changed += !Near(a.At(x, y), b.At(x, y), 2);
        }
    }
    return changed;
}

// The demo drop spawned ahead of the view shows there while the objects
// stand still; let go, it lands, and its splat lies on the floor ahead,
// which the deferred decal switch takes away and brings back. The actors
// are hidden and the player cannot be hurt, so that only the drop and the
// splat change the picture below the sky.
TEST_F(DemoLevelPicture, TheDemoDropShowsAndLaysASplatTheDecalSwitchShows) {
    LeavesChanges();
    ASSERT_TRUE(Run("hidedrawactors"));
    ASSERT_TRUE(Run("god"));
    const Picture before = Take("", "drop_before");
    ASSERT_GT(before.width, 0);
    const int belowTheSky = before.height * 2 / 5;
    const Picture held = Take("spawnparticle particles/demo_drop.particle", "drop_held");
    ASSERT_EQ(held.width, before.width);
    EXPECT_GE(ChangedBelow(belowTheSky, before, held), 200);

    ASSERT_TRUE(Run("freezeobjects"));
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    int splat = 0;
    while (splat < 300 && std::chrono::steady_clock::now() < end && !m_game->Ended()) {
        const Picture shown = Take("r_showDeferredDecals 1", "splat_shown");
        const Picture hidden = Take("r_showDeferredDecals 0", "splat_hidden");
        const Picture again = Take("r_showDeferredDecals 1", "splat_again");
        ASSERT_EQ(hidden.width, shown.width);
        ASSERT_EQ(again.width, shown.width);
        splat = ChangedBelow(belowTheSky, shown, hidden, &again);
    }
    EXPECT_GE(splat, 300);
    ASSERT_TRUE(Run("statscene"));
    const auto timed = [](const std::string& frame) {
        return overlayrows::Value(frame, "Deferred Decal Time") > 0 &&
               overlayrows::Value(frame, "Special Effects Draw Time") > 0;
    };
    EXPECT_TRUE(overlayrows::WaitForFrame(*m_game, *m_dir, 10, timed, StatPrint())) << m_dir->Read("stdout.txt");
}

}  // namespace demoLevelPictureTest
