// The scene renderer's developer switches and the render world's overlays as
// the console drives them, and the lights the render world puts on the
// viewed player.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "game/world/region.h"
#include "renderer/debugDraw.h"
#include "renderer/material.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderWorld.h"
#include "support/recordingSystem.h"
#include "game/cheats/cheatFlags.h"
#include "math/random.h"
#include "renderer/renderFont.h"
#include "renderer/rendererGL.h"
#include "rhi/rhi.h"
#include "renderer/scene/renderWorldLights.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/statsLine.h"

namespace sceneDebugTest {

// Console state is program-wide: each test starts from the start-up values
// and leaves them behind.
class SceneDebugTest : public testing::Test {
protected:
    // Each global is swapped for a freshly constructed value and its old content kept in one step.
    // The assignment happens in place, so the member pointers held by the toggle tables stay
    // valid.
    void SetUp() override {
        m_savedOverlays = std::exchange(g_renderWorldOverlays, qelRenderWorldOverlays());
        m_savedSwitches = std::exchange(g_renderSceneSwitches, qelRenderSceneSwitches());
    }
    // GoogleTest runs this even after a fatal assertion has ended the test body, so switches left
    // on by a failed case do not reach the next one.
    void TearDown() override {
        g_renderWorldOverlays = m_savedOverlays;
        g_renderSceneSwitches = m_savedSwitches;
    }

    qelRenderWorldOverlays m_savedOverlays;
    qelRenderSceneSwitches m_savedSwitches;
};

// Pairs a console command with the address of the switch it flips, so a test can run the command
// and then read the result straight from the global.
struct ToggleRow {
    const char* command;
    bool* target;
};

// The row count is written out as 9 wherever this table is walked, so a row added here needs those
// numbers changed too. The same goes for the 6 of the scene table.
const ToggleRow OVERLAY_TOGGLES[] = {
    {"showcollision", &g_renderWorldOverlays.bShowCollision},
    {"showregioninfo", &g_renderWorldOverlays.bShowRegionInfo},
    {"showbounds", &g_renderWorldOverlays.bShowBounds},
    {"showstaticbounds", &g_renderWorldOverlays.bShowStaticBounds},
    {"showorigins", &g_renderWorldOverlays.bShowOrigins},
    {"showgridbounds", &g_renderWorldOverlays.bShowGridBounds},
    {"showobjectradius", &g_renderWorldOverlays.bShowObjectRadius},
    {"showlinkedareanodes", &g_renderWorldOverlays.bShowLinkedAreaNodes},
    {"debugrejecttable", &g_renderWorldOverlays.bDebugRejectTable},
};

const ToggleRow SCENE_TOGGLES[] = {
    {"statscene", &g_renderSceneSwitches.bStatScene},
    {"hidedrawmeshes", &g_renderSceneSwitches.bHideDrawMeshes},
    {"hidedrawactors", &g_renderSceneSwitches.bHideDrawActors},
    {"hidedrawfx", &g_renderSceneSwitches.bHideDrawFx},
    {"disableanimation", &g_renderSceneSwitches.bDisableAnimation},
    {"showdeferredlightrects", &g_renderSceneSwitches.bShowDeferredLightRects},
};

// Adds the switches up as 0 or 1. Summed over both tables, a result of 1 shows that no other
// listed switch moved along with the expected one.
int CountOn(const ToggleRow* rows, int count) {
    int on = 0;
    for (int i = 0; i < count; i++) on += *rows[i].target;
    return on;
}

TEST_F(SceneDebugTest, EachToggleFlipsOnlyItsOwnSwitchWhateverFollowsIt) {
    // Pairing a table with its length lets both decay to the same pair type, which the braced list
    // needs. The array's own size is lost in that step, hence the explicit count.
    for (const auto& [rows, count] : {std::pair{OVERLAY_TOGGLES, 9}, std::pair{SCENE_TOGGLES, 6}}) {
        for (int i = 0; i < count; i++) {
            const ToggleRow& row = rows[i];
            Cmd_ExecuteString(row.command, 0);
            EXPECT_TRUE(*row.target) << row.command;
            // The sum can only be 1 if every earlier row ended switched off. The four commands of
            // a row (on, off, on, off) see to that.
            EXPECT_EQ(CountOn(OVERLAY_TOGGLES, 9) + CountOn(SCENE_TOGGLES, 6), 1) << row.command;
            // "0" does not mean off: the switch flips back.
            Cmd_ExecuteString((std::string(row.command) + " 0").c_str(), 0);
            EXPECT_FALSE(*row.target) << row.command;
            // Neither the value nor the number of arguments matters: "1 2" flips the switch just
            // as a bare command does.
            Cmd_ExecuteString((std::string(row.command) + " 1 2").c_str(), 0);
            EXPECT_TRUE(*row.target) << row.command;
            Cmd_ExecuteString(row.command, 0);
            EXPECT_FALSE(*row.target) << row.command;
        }
    }
    // The toggles must leave the marked actor alone, so it still holds the -1 that the fresh
    // overlays from SetUp gave it.
    EXPECT_EQ(g_renderWorldOverlays.markedActorTID, -1);
}

TEST_F(SceneDebugTest, ShowActorTIDReadsADecimalNumberAndKeepsItWithoutOne) {
    // The steps run in order on shared state: the bare command in the second step expects the 42
    // left by the first. Parsing stops at the first character that is not a decimal digit, so
    // "0x10" gives 0, "12abc" gives 12 and "door" gives 0, and a second argument is ignored.
    const struct {
        const char* line;
        int32 marked;
    } steps[] = {
        {"showActorTID 42", 42},  {"showActorTID", 42},     {"showActorTID -1", -1},    {"showActorTID 17 99", 17},
        {"showActorTID door", 0}, {"showActorTID 0x10", 0}, {"showActorTID 12abc", 12},
    };
    for (const auto& step : steps) {
        Cmd_ExecuteString(step.line, 0);
        EXPECT_EQ(g_renderWorldOverlays.markedActorTID, step.marked) << step.line;
    }
    // Marking an actor sets the number alone; it does not switch the bounds overlay on.
    EXPECT_FALSE(g_renderWorldOverlays.bShowBounds);
}

TEST_F(SceneDebugTest, NetworkPlayTurnsTheOverlaysOffButKeepsTheMarkAndTheSceneSwitches) {
    const struct {
        netRole_t role;
        bool cleared;
    } roles[] = {{NETROLE_LOCAL, false},
                 {NETROLE_LOBBY, false},
                 {NETROLE_CONNECTING, false},
                 {NETROLE_HOST, true},
                 {NETROLE_CLIENT, true}};
    for (const auto& r : roles) {
        // Everything is set again for each role, because a role that clears the overlays would
        // otherwise leave nothing on for the next one to prove.
        for (const ToggleRow& row : OVERLAY_TOGGLES) *row.target = true;
        g_renderWorldOverlays.markedActorTID = 7;
        // Bone colours once taken stay with their nodes.
        g_renderWorldOverlays.bBoneColorsTaken = true;
        g_renderWorldOverlays.boneColors[5] = {1, 2, 3, 63};
        g_renderSceneSwitches.bStatScene = true;
        qelRenderWorld_ResetOverlaysForNetwork(r.role);
        EXPECT_EQ(CountOn(OVERLAY_TOGGLES, 9), r.cleared ? 0 : 9) << r.role;
        EXPECT_EQ(g_renderWorldOverlays.markedActorTID, 7) << r.role;
        EXPECT_TRUE(g_renderWorldOverlays.bBoneColorsTaken) << r.role;
        EXPECT_EQ(g_renderWorldOverlays.boneColors[5].b, 3) << r.role;
        EXPECT_TRUE(g_renderSceneSwitches.bStatScene) << r.role;
    }
}

using SceneStatsGL = rendertest::RendererGLTest;
// The suite is instantiated with the single parameter false, so its case runs once.
INSTANTIATE_TEST_SUITE_P(Emulated, SceneStatsGL, testing::Values(false), gltest::ModeName);

TEST_P(SceneStatsGL, StatSceneShowsTheCountersAndEveryTimerOfTheList) {
    // This fixture is not SceneDebugTest, so the switch is saved by hand. It is forced off first
    // to show that printing then leaves the stats line where it was.
    const bool saved = std::exchange(g_renderSceneSwitches.bStatScene, false);
    const float top = g_statsLineY;
    qelRenderScene_PrintStats();
    EXPECT_FLOAT_EQ(g_statsLineY, top);

    // The timers are counted from the live list, so the expected height follows its length; 17 is
    // only a lower bound. With exactly 17 the line would move down 6 + 1 + 17 + 1 = 25 steps.
    int timers = 0;
    for (qelProfileItem* item = g_profileGPUItems.m_pFirst; item; item = item->Next()) timers++;
    ASSERT_GE(timers, 17);
    Cmd_ExecuteString("statscene", 0);
    // A viewport tall enough for every row: rows that would pass its bottom
    // would go on in a further column, and this case counts them in one.
    const qelRHIViewport window = *qelRHI::cState->GetViewport();
    // Only the height is changed for the print. The viewport was copied by value beforehand, so
    // the old rectangle can be put back right after it.
    qelRHI::cState->SetViewport(0, 0, window.width, 2048);
    qelRenderScene_PrintStats();
    qelRHI::cState->SetViewport(window.x, window.y, window.width, window.height);
    // Six counters, a gap, the timers, a gap.
    EXPECT_FLOAT_EQ(g_statsLineY, top + (6 + 1 + timers + 1) * STATS_LINE_STEP);

    // The line position is shared by whatever prints stats, so it goes back to where the test
    // found it, as does the switch.
    g_statsLineY = top;
    g_renderSceneSwitches.bStatScene = saved;
    qelFont::Clear();  // the console font was looked for in a test folder without it
}

TEST(PlayerLights, RecordsHoldTheirFixedValuesAndTheFastSquareRootRadius) {
    // The fast inverse square root of 3 x 358.4^2 with one Newton step lands
    // a little under the exact 620.77.
    const float r = 619.97498f;
    // The float comparison allows only a few units in the last place, so a radius taken with an
    // exact square root, about 0.8 larger, would fail here.
    EXPECT_FLOAT_EQ(qelRenderWorld_PlayerLightRadius(), r);
    // The two records differ only in intensity and debug colour; the loop holds both to the same
    // values for everything else.
    const struct {
        const sceneLight_t* light;
        qelVec3 intensity;
        qelColor4b debugColor;
    } rows[] = {
        {&g_flashLight, {2.0f, 2.0f, 1.0f}, {255, 255, 128, 255}},
        {&g_darkCityLight, {1.0f, 1.1f, 1.2f}, {15, 250, 255, 255}},
    };
    for (const auto& row : rows) {
        const sceneLight_t& light = *row.light;
        EXPECT_EQ(light.vOrigin, qelVec3(0.0f, 0.0f, 51.2f));
        EXPECT_EQ(light.vExtents, qelVec3(358.4f, 358.4f, 358.4f));
        EXPECT_EQ(light.angles, qelVec3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(light.vColor, row.intensity);
        EXPECT_EQ(std::memcmp(&light.debugColor, &row.debugColor, 4), 0);
        EXPECT_FLOAT_EQ(light.falloff, 0.2f);
        EXPECT_EQ(light.ambience, 0.0f);
        EXPECT_EQ(light.inverse, 0);
        EXPECT_EQ(light.extra, SLS_POINT);
        // The bounds are centred on zero, not on the light's raised origin: the top is 619.97, not
        // 619.97 + 51.2.
        EXPECT_FLOAT_EQ(light.bounds.min.x, -r);
        EXPECT_FLOAT_EQ(light.bounds.min.z, -r);
        EXPECT_FLOAT_EQ(light.bounds.max.y, r);
        EXPECT_FLOAT_EQ(light.bounds.max.z, r);
    }
}

// The record's origin acts as an offset from the puppet, so z becomes 8 + 51.2 = 59.2. The bounds
// move by the puppet's position alone, which puts their top at 8 + r without the 51.2.
TEST(PlayerLights, PlacedAtThePuppetWithItsAngles) {
    const sceneLight_t placed =
        qelRenderWorld_PlacePlayerLight(g_flashLight, qelVec3(100.0f, -20.0f, 8.0f), 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(placed.vOrigin, qelVec3(100.0f, -20.0f, 59.2f));
    EXPECT_EQ(placed.angles, qelVec3(0.1f, 0.2f, 0.3f));
    const float r = 619.97498f;
    EXPECT_FLOAT_EQ(placed.bounds.min.x, 100.0f - r);
    EXPECT_FLOAT_EQ(placed.bounds.max.y, -20.0f + r);
    EXPECT_FLOAT_EQ(placed.bounds.max.z, 8.0f + r);
    EXPECT_EQ(placed.vColor, g_flashLight.vColor);
}

// The seed of the generator whose next draw, taken modulo 100, is below 10
// (flicker) or not.
uint32 SeedWhoseDrawFlickers(bool flicker) {
    // The loop has no upper limit and ends at the first seed that fits; ten of the hundred
    // remainders count as flicker. The search leaves the generator one draw past that seed, so a
    // caller must seed it again before relying on the draw.
    for (uint32 seed = 1;; seed++) {
        qelMath::SeedTwister(seed);
        if ((qelMath::SysRand() % 100 < 10) == flicker) return seed;
    }
}

TEST(PlayerLights, SelectionFollowsTheCheatTheFlashLightAndTheCinematic) {
    const uint32 flickerSeed = SeedWhoseDrawFlickers(true);
    const uint32 steadySeed = SeedWhoseDrawFlickers(false);
    // Seeds are picked against the expected result where it matters: at 30 and at exactly 5 the
    // flicker seed still gives the light, so the draw counts only below 5. A null expectation
    // means no light, and the others are compared by address, so the record itself must come back.
    const struct {
        const char* what;
        uint32 cheats;
        float time;
        bool cinematic;
        uint32 seed;
        const sceneLight_t* expected;
    } cases[] = {
        {"darkcity wins over everything", CHEAT_DARKCITY | CHEAT_PSEUDOCOLOR, 0.0f, true, steadySeed, &g_darkCityLight},
        {"no cheat, no time", 0, 0.0f, false, steadySeed, nullptr},
        {"negative time", 0, -1.0f, false, steadySeed, nullptr},
        {"flash-light on", 0, 30.0f, false, flickerSeed, &g_flashLight},
        {"flash-light in a cinematic", 0, 30.0f, true, steadySeed, nullptr},
        {"running out, steady draw", 0, 4.5f, false, steadySeed, &g_flashLight},
        {"running out, flicker draw", 0, 4.5f, false, flickerSeed, nullptr},
        {"exactly 5 does not flicker", 0, 5.0f, false, flickerSeed, &g_flashLight},
        {"other cheat bits", CHEAT_PSEUDOCOLOR, 0.0f, false, steadySeed, nullptr},
    };
    for (const auto& c : cases) {
        // Seeding before each case makes the first draw known, whether or not the previous case
        // used one.
        qelMath::SeedTwister(c.seed);
        EXPECT_EQ(qelRenderWorld_SelectPlayerLight(c.cheats, c.time, c.cinematic), c.expected) << c.what;
    }
}

// The shared debug colour sequence from its start: three low bytes of the
// seed, then the seed steps by 104681 modulo 2^32 - 1, skipping 0.
TEST(DebugColors, TheSequenceFromAFreshSeedAndItsSkippedValues) {
    // The seed is program-wide, so the old value is kept and put back at the end; otherwise later
    // users would continue from this test's last step.
    const uint32 saved = std::exchange(qelDebugColorSeed, DEBUG_COLOR_SEED_START);
    qelColor4b table[128];
    for (qelColor4b& entry : table) entry = Draw_NextDebugColor(63);
    // Each row is a table index followed by r, g, b, a. Entry 0 is the starting seed 104681 =
    // 0x198E9, giving bytes 233, 152, 1. Entry 127 is 128 x 104681 = 0xCC7480, giving 128, 116,
    // 204. Alpha is the argument passed in.
    const uint8 expected[3][5] = {{0, 233, 152, 1, 63}, {1, 210, 49, 3, 63}, {127, 128, 116, 204, 63}};
    for (const auto& row : expected) {
        const qelColor4b& c = table[row[0]];
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{row[1], row[2], row[3], row[4]}))
            << "entry " << +row[0];
    }
    // The step is taken modulo 2^32 - 1: a seed one stride short of 2^32
    // lands on 2^32 mod (2^32 - 1) = 1; one a stride short of 2^32 - 1 lands
    // on 0 and steps once more, to the stride itself.
    qelDebugColorSeed = 0u - DEBUG_COLOR_SEED_START;
    Draw_NextDebugColor(255);
    EXPECT_EQ(qelDebugColorSeed, 1u);
    qelDebugColorSeed = 0xFFFFFFFFu - DEBUG_COLOR_SEED_START;
    Draw_NextDebugColor(255);
    EXPECT_EQ(qelDebugColorSeed, DEBUG_COLOR_SEED_START);
    // Here the sum passes 2^32, where plain 32-bit wrapping would give 104679; the modulus 2^32 -
    // 1 gives one more, 104680.
    qelDebugColorSeed = 0xFFFFFFFEu;
    Draw_NextDebugColor(255);
    EXPECT_EQ(qelDebugColorSeed, DEBUG_COLOR_SEED_START - 1) << "(2^32 - 2 + 104681) mod (2^32 - 1)";
    qelDebugColorSeed = saved;
}

// The probe reaches 40960 units along the view whatever the view, with the
// polygon and no-actor clip flags, and reports a material in eight lines
// closed by an empty one.
TEST(TraceWorldInfo, TheProbeEndIsFiniteAndTheReportHasEightLinesAndAnEmptyOne) {
    EXPECT_EQ(qelRenderWorld_ProbeFlags(), 0x10040u);
    qelRenderView view;
    // A default view looks along -z, so only z moves, by the full reach.
    const qelVec3 end = qelRenderWorld_ProbeEnd(qelVec3(1.0f, 2.0f, 3.0f), qelRenderWorld_ViewDirection(view));
    EXPECT_FLOAT_EQ(end.x, 1.0f);
    EXPECT_FLOAT_EQ(end.y, 2.0f);
    EXPECT_FLOAT_EQ(end.z, 3.0f - 40960.0f);
    const qelVec3 d = end - qelVec3(1.0f, 2.0f, 3.0f);
    // The squared length is about 1.7e9, far inside float range, so later length calculations on
    // the probe do not overflow.
    EXPECT_TRUE(std::isfinite(d.x * d.x + d.y * d.y + d.z * d.z));

    RecordingSystem system;
    qelRenderWorld_TraceWorldInfo();
    // Nothing was printed, so the messages counted further down come from the material report
    // alone.
    EXPECT_TRUE(system.messages.empty()) << "outside the play loop";

    // Declared before the material that is constructed with it, so it is destroyed after it.
    qelResourceNode list;
    qelMaterial material(list, "world/stone");
    material.m_cullFace = 2;
    material.m_sort = 5;
    qelRenderWorld_PrintMaterialInfo(material);
    std::vector<std::string> lines;
    for (const RecordingSystem::Message& m : system.messages) lines.push_back(m.text);
    // A fatal check, since the lines below index up to 8 and would read past the end of a shorter
    // list.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Traced world/stone\n");
    EXPECT_EQ(lines[1], "Sampler: \n");
    EXPECT_EQ(lines[2], "Cull Type: 2\n");
    EXPECT_EQ(lines[5], "Sort Order: 5\n");
    EXPECT_EQ(lines[6], "Diffuse Color: 1.000000 1.000000 1.000000 1.000000\n");
    EXPECT_EQ(lines[7], "Env Color: 0.000000 0.000000 0.000000 1.000000\n");
    EXPECT_EQ(lines[8], "\n");
}

// The collision view's fill: the camera region, its neighbours, then the
// first matching flag rule, whatever else the region carries.
TEST(CollisionColors, TheFirstMatchingRuleColoursTheRegion) {
    struct row_t {
        const char* name;
        uint32 flags1, flags2, flags3;
        uint16 regionFlags;
        qelColor4b expected;
    };
    // Each of the first five rows sets off two rules at once and expects the colour of the one
    // that ranks higher. The last two cover a single rule and the fallback colour when none
    // matches.
    const row_t rows[] = {
        {"Secret over Damage", 0x80000, 0, 0x20, 0, {0, 128, 255, 255}},
        {"Climb over Water", 0x10 | 0x1, 0, 0, 0, {255, 0, 255, 255}},
        {"region flag 0x2000 over Climb", 0x10, 0, 0, 0x2000, {128, 128, 128, 255}},
        {"Water over Bridge", 0x1 | 0x20, 0, 0, 0, {64, 64, 255, 255}},
        {"Jumppad over Climb", 0x10, 0x1000, 0, 0, {32, 48, 64, 255}},
        {"Damage", 0x80000, 0, 0, 0, {255, 0, 0, 255}},
        {"none", 0, 0, 0, 0, {255, 128, 128, 255}},
    };
    qelRegion camera, neighbour;
    // The neighbour sits in link slot 1 rather than 0, so looking at the first link alone would
    // miss it.
    camera.m_pLinks[1] = &neighbour;
    qelRegionSet secret{};
    secret.flags1 = 0x80000;
    secret.flags3 = 0x20;
    camera.m_pRegionSet = &secret;
    // Both regions carry the flags of the "Secret over Damage" row, which would colour them {0,
    // 128, 255}. Getting the two greys instead shows that the camera and neighbour checks come
    // before the flag rules.
    neighbour.m_pRegionSet = &secret;
    auto bytes = [](const qelColor4b& c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
    EXPECT_EQ(bytes(qelRenderWorld_RegionDebugColor(&camera, camera)), (std::vector<int>{224, 224, 224, 255}));
    EXPECT_EQ(bytes(qelRenderWorld_RegionDebugColor(&camera, neighbour)), (std::vector<int>{80, 80, 80, 255}));
    for (const row_t& row : rows) {
        qelRegionSet set{};
        set.flags1 = row.flags1;
        // The casts narrow the table's 32-bit values to whatever type the field has.
        set.flags2 = static_cast<decltype(set.flags2)>(row.flags2);
        set.flags3 = static_cast<decltype(set.flags3)>(row.flags3);
        qelRegion region;
        region.m_pRegionSet = &set;
        region.m_flags = row.regionFlags;
        EXPECT_EQ(bytes(qelRenderWorld_RegionDebugColor(&camera, region)), bytes(row.expected)) << row.name;
        // Without a camera region the flag rules still apply and give the same colour.
        EXPECT_EQ(bytes(qelRenderWorld_RegionDebugColor(nullptr, region)), bytes(row.expected)) << row.name;
    }
}

}  // namespace sceneDebugTest
