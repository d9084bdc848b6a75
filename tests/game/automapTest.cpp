// The automap over worlds built in code: the reveal walk, the zoom and fade
// of its tick, the lines it queues and the "automap" command.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/actions.h"
#include "core/cmd.h"
#include "game/extras/automap.h"
#include "game/cheats/cheatFlags.h"
#include "game/gameTestSupport.h"
#include "game/pickups/pickup.h"
#include "game/playLoop/playLoop.h"
#include "game/sorvanGame.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderView.h"
#include "support/idleCinemaPlayer.h"
#include "support/playRecorders.h"
#include "support/standInGame.h"
#include "support/worldBuilder.h"
#include "support/playerActions.h"
#include "system/input.h"

namespace automapTest {

// The save manager's region marks, by region index, in call order.
class MarkLog : public recorders::SaveRecorder {
public:
    explicit MarkLog(recorders::Log& log, qelWorldLocal& world) : SaveRecorder(log), m_world(world) {}
    void MarkRegion(const qelRegion* region, bool set) override {
        if (set) marked.push_back(m_world.RegionIndex(region));
    }
    std::vector<int32> marked;

private:
    qelWorldLocal& m_world;
};

struct Line {
    float x1, y1, x2, y2;
    uint8 r, g, b, a;
};

// The lines queued in the batch, which is emptied.
std::vector<Line> TakeLines() {
    std::vector<Line> lines;
    qelStack<qelBatchedVertex>& v = g_batchedVertices.m_drawVertices;
    for (uint32 i = 0; i + 1 < v.CurrentLength(); i += 2) {
        lines.push_back({v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, v[i].r, v[i].g, v[i].b, v[i].a});
    }
    g_batchedVertices.Reset();
    return lines;
}

class AutomapTest : public GameObjectListTest {
protected:
    AutomapTest() : m_savedWorld(std::exchange(g_pWorld, &m_world)), m_marks(m_log, m_world) {}
    ~AutomapTest() override {
        g_pWorld = m_savedWorld;
        g_batchedVertices.Reset();
    }

    // Small triangles (side 100) whose first corner is at (x, y, z).
    void Build(const std::vector<qelVec3>& corners) {
        WorldBuilder builder(m_world);
        for (const qelVec3& c : corners) {
            builder.AddTriangle(c, qelVec3(c.x + 100.0f, c.y, c.z), qelVec3(c.x, c.y + 100.0f, c.z));
        }
        builder.Finish();
        for (qelRegion& region : m_world.m_regions) {
            for (qelRegion*& link : region.m_pLinks) link = nullptr;
            region.m_pRegionSet = nullptr;
        }
    }
    qelRegion* R(int32 index) { return &m_world.m_regions[index]; }
    void Link(int32 region, std::vector<int32> links) {
        for (size_t i = 0; i < links.size(); i++) R(region)->m_pLinks[i] = links[i] < 0 ? nullptr : R(links[i]);
    }

    qelRenderView PlayerView(float x, float y, float z) {
        qelRenderView view;
        view.m_width = 640.0f;
        view.m_height = 480.0f;
        view.m_aspect = 640.0f / 480.0f;
        view.m_fov = 90.0f;
        view.m_origin = qelVec3(x, y, z);
        return view;
    }

    ScopedGame<StandInGame> m_game;
    qelWorldLocal m_world;
    qelWorld* m_savedWorld;
    recorders::Log m_log;
    MarkLog m_marks;
    qelAutomap m_automap;
};

// Region 0 is where the puppet stands; 1 is in reach, 2 in reach but closed
// only by 0x2, 3 closed by 0x2 and 0x4, 4 far away, 5 in reach behind 1.
TEST_F(AutomapTest, TheWalkStopsAtTheFirstQueuedRegionOutOfReach) {
    Build({{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {-200, 0, 0}, {5000, 0, 0}, {300, 300, 0}});
    R(2)->m_flags = RSF_BLOCK;
    R(3)->m_flags = RSF_BLOCK | RSF_DOOROPENED;
    Link(0, {1, 2, 3});
    Link(1, {4, 5, 0});
    qelAutomap::RevealFrom(R(0), 10.0f, 10.0f);
    EXPECT_EQ(m_marks.marked, (std::vector<int32>{0, 1, 2})) << "4 is queued before 5 and ends the walk";
    for (int32 i : {0, 1, 2}) EXPECT_TRUE(R(i)->m_flags & REGION_AUTOMAP_SEEN) << i;
    for (int32 i : {3, 4, 5}) EXPECT_FALSE(R(i)->m_flags & REGION_AUTOMAP_SEEN) << i;

    // Revealed regions are marked once, however often the walk passes.
    m_marks.marked.clear();
    qelAutomap::RevealFrom(R(0), 10.0f, 10.0f);
    EXPECT_TRUE(m_marks.marked.empty());

    // With the far region out of the queue the walk goes on to 5.
    Link(1, {-1, 5, 0});
    qelAutomap::RevealFrom(R(0), 10.0f, 10.0f);
    EXPECT_EQ(m_marks.marked, std::vector<int32>{5});
}

TEST_F(AutomapTest, ReachIsTheSquaredHorizontalDistanceOfAnyCorner) {
    // sqrt(1717986.9) is about 1310.7: a corner 1310 away is in reach, one
    // 1311 away is not; height does not count.
    Build({{0, 0, 0}, {1310, 0, 9000}, {1411, 0, 0}});
    Link(0, {1, -1, -1});
    qelAutomap::RevealFrom(R(0), 0.0f, 0.0f);
    Link(0, {2, -1, -1});
    R(0)->m_flags = 0;
    qelAutomap::RevealFrom(R(0), 0.0f, 0.0f);
    EXPECT_EQ(m_marks.marked, (std::vector<int32>{0, 1, 0})) << "region 2's nearest corner is 1311 away";
}

TEST_F(AutomapTest, ZoomMovesOnlyWhileOpenAndStaysWithinItsRange) {
    RegisterPlayerActionsOnce();
    qelActions::UnbindAll();
    qelActions::ClearStates();
    Cmd_ExecuteString("bind o mapzoomout", 0);
    Cmd_ExecuteString("bind i mapzoomin", 0);
    ASSERT_EQ(qelActions::FindAction("mapzoomout"), qelAutomap::ACTION_ZOOM_OUT);
    ASSERT_EQ(qelActions::FindAction("mapzoomin"), qelAutomap::ACTION_ZOOM_IN);
    auto hold = [](const char* key, bool down) {
        qelActions::KeyEvent(qelActions::GetKeyCode(key), !down, down ? IEV_KEYDOWN : IEV_KEYUP, 0);
    };

    hold("o", true);
    for (int i = 0; i < 10; i++) m_automap.Tick();
    EXPECT_EQ(m_automap.m_zoom, 2048.0f) << "closed: the zoom stays";
    m_automap.m_bOpen = true;
    m_automap.Tick();
    EXPECT_EQ(m_automap.m_zoom, 2048.0f + 128.0f);
    for (int i = 0; i < 300; i++) m_automap.Tick();
    EXPECT_EQ(m_automap.m_zoom, 32768.0f);
    hold("o", false);
    hold("i", true);
    for (int i = 0; i < 300; i++) m_automap.Tick();
    EXPECT_EQ(m_automap.m_zoom, 2048.0f);
    hold("i", false);
    qelActions::UnbindAll();
    qelActions::ClearStates();
}

TEST_F(AutomapTest, TheFadeTakesFortyOneTicksEachWayAndVisibleFollowsIt) {
    // The steps of 0.025 summed in single precision fall just short of 1
    // after 40 ticks; the 41st reaches it.
    float sum = 0.0f;
    int32 expected = 0;
    while (sum < 1.0f) {
        sum = std::fmin(sum + 0.025f, 1.0f);
        expected++;
    }
    EXPECT_EQ(expected, 41);

    m_automap.m_bOpen = true;
    int32 ticks = 0;
    while (m_automap.m_fade < 1.0f && ticks < 100) {
        m_automap.Tick();
        ticks++;
        if (ticks == 1) EXPECT_FALSE(m_automap.m_bVisible) << "visible follows the fade before this tick's step";
    }
    EXPECT_EQ(ticks, 41);
    EXPECT_TRUE(m_automap.m_bVisible);
    m_automap.m_bOpen = false;
    ticks = 0;
    while (m_automap.m_fade > 0.0f && ticks < 100) {
        m_automap.Tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 41);
    EXPECT_TRUE(m_automap.m_bVisible) << "still drawn on the tick the fade reaches 0";
    m_automap.Tick();
    EXPECT_FALSE(m_automap.m_bVisible);
}

TEST_F(AutomapTest, MapAllFollowsTheCheatBit) {
    m_game->m_cheatFlags = CHEAT_MAPALL;
    m_automap.Tick();
    EXPECT_TRUE(m_automap.m_bMapAll);
    m_game->m_cheatFlags = ~uint32(CHEAT_MAPALL);
    m_automap.Tick();
    EXPECT_FALSE(m_automap.m_bMapAll);
}

// Two triangles sharing an edge, revealed; a third unrevealed; a fourth of a
// hidden set.
TEST_F(AutomapTest, RevealedRegionsDrawEachSharedEdgeOnceInTheirSetsColour) {
    WorldBuilder builder(m_world);
    const int16 a = builder.AddPoint(0, 0, 0), b = builder.AddPoint(400, 0, 0), c = builder.AddPoint(400, 400, 0),
                d = builder.AddPoint(0, 400, 0);
    builder.AddRegion(a, b, c);
    builder.AddRegion(a, c, d);
    builder.AddTriangle({-600, 0, 0}, {-500, 0, 0}, {-600, 100, 0});
    builder.AddTriangle({600, 0, 0}, {700, 0, 0}, {600, 100, 0});
    builder.Finish();
    // The shared edge runs from a to c: edge 1 (P1 to P0) of region 1 and
    // edge 2 (P2 to P1) of region 0.
    for (qelRegion& region : m_world.m_regions) {
        for (qelRegion*& link : region.m_pLinks) link = nullptr;
    }
    R(0)->m_pLinks[2] = R(1);
    R(1)->m_pLinks[1] = R(0);
    qelRegionSet green, hidden;
    green.automapColor = 1;
    hidden.automapColor = 3;
    hidden.flags1 = RSF_HIDDEN;
    R(0)->m_pRegionSet = &green;
    R(1)->m_pRegionSet = nullptr;  // no set: type 0, white
    R(3)->m_pRegionSet = &hidden;
    for (int32 i : {0, 1, 3}) R(i)->m_flags |= REGION_AUTOMAP_SEEN;
    R(2)->m_pRegionSet = &green;

    m_automap.m_fade = 1.0f;
    qelRenderView camera;
    m_automap.BuildMapCamera(camera, PlayerView(200, 200, 0));
    m_automap.AddRegionLines(camera, 0.0f);
    std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 5u) << "six edges, one shared";
    int greenLines = 0, whiteLines = 0;
    for (const Line& line : lines) {
        if (line.r == 0 && line.g == 255 && line.b == 0) greenLines++;
        if (line.r == 255 && line.g == 255 && line.b == 255) whiteLines++;
        EXPECT_EQ(line.a, 255);
    }
    EXPECT_EQ(greenLines, 3) << "region 0 draws the shared edge";
    EXPECT_EQ(whiteLines, 2);

    // Map-all adds the unrevealed region in grey; the hidden set stays hidden.
    m_automap.m_bMapAll = true;
    m_automap.AddRegionLines(camera, 0.0f);
    lines = TakeLines();
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 5; i < 8; i++) {
        EXPECT_EQ(lines[i].r, 128);
        EXPECT_EQ(lines[i].g, 128);
        EXPECT_EQ(lines[i].b, 128);
        EXPECT_LT(std::fmin(lines[i].x1, lines[i].x2), -400.0f) << "region 2's edges";
    }
}

struct ColourCase {
    int32 type;
    uint8 r, g, b;
};

TEST_F(AutomapTest, EachTypeHasItsColour) {
    const ColourCase cases[] = {{0, 255, 255, 255}, {1, 0, 255, 0},    {2, 0, 0, 255},   {3, 255, 0, 0},
                                {4, 255, 0, 128},   {5, 255, 0, 255},  {6, 128, 64, 0},  {7, 0, 255, 255},
                                {8, 255, 255, 0},   {9, 255, 128, 0},  {10, 0, 0, 0},    {11, 0, 255, 0},
                                {200, 0, 255, 0}};
    Build({{0, 0, 0}});
    R(0)->m_flags |= REGION_AUTOMAP_SEEN;
    m_automap.m_fade = 1.0f;
    qelRenderView camera;
    m_automap.BuildMapCamera(camera, PlayerView(0, 0, 0));
    for (const ColourCase& c : cases) {
        qelRegionSet set;
        set.automapColor = static_cast<uint8>(c.type);
        R(0)->m_pRegionSet = &set;
        m_automap.AddRegionLines(camera, 0.0f);
        const std::vector<Line> lines = TakeLines();
        ASSERT_EQ(lines.size(), 3u) << c.type;
        EXPECT_EQ(lines[0].r, c.r) << c.type;
        EXPECT_EQ(lines[0].g, c.g) << c.type;
        EXPECT_EQ(lines[0].b, c.b) << c.type;
    }
}

struct AlphaCase {
    float heightDifference;
    float fade;
    uint8 alpha;
};

// d = |difference| / 10.24 * 4: 0 and 50 units stay under 50 and draw
// opaque; 300 units give d 117.1875, a = 255 - 67.1875 = 187.8125; at half
// fade the byte is 187.8125 / 255 * 127.5 = 93.9; far below, a stops at 75.
TEST_F(AutomapTest, EdgesFadeWithTheirHeightDifferenceFromTheView) {
    const AlphaCase cases[] = {{0, 1, 255}, {50, 1, 255}, {-50, 1, 255}, {300, 1, 187}, {300, 0.5f, 93},
                               {5000, 1, 75}, {0, 0.5f, 127}};
    for (const AlphaCase& c : cases) {
        EXPECT_EQ(qelAutomap::EdgeAlpha(c.heightDifference, 0.0f, 0.0f, c.fade), c.alpha)
            << c.heightDifference << " at fade " << c.fade;
    }
    EXPECT_EQ(qelAutomap::EdgeAlpha(0.0f, 300.0f, 0.0f, 1.0f), 187) << "either corner counts";
    EXPECT_EQ(qelAutomap::EdgeAlpha(0.0f, 0.0f, 300.0f, 1.0f), 187);
}

// A marker at p with heading t: lines to p + (-80 sin t - 30 cos t,
// -80 cos t + 30 sin t) and p + (30 cos t - 80 sin t, -30 sin t - 80 cos t).
TEST_F(AutomapTest, MarkersShowPickupsActorsAndOtherObjects) {
    auto* pickup = qelObject::ConstructObject<qelPickup>();
    pickup->vOrigin = qelVec3(100, 200, 0);
    pickup->yaw = 1.0f;
    auto* actor = qelObject::ConstructObject<qelActor>();
    actor->vOrigin = qelVec3(-50, 0, 0);
    actor->yaw = qelMath::HALF_PI;
    auto* other = new TestGameObject;
    other->vOrigin = qelVec3(0, 0, 0);
    other->yaw = 0.0f;
    m_automap.m_fade = 1.0f;
    m_automap.AddMarkers();
    const std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 6u);
    // The pickup points along 0 whatever its yaw: (-30, -80) and (30, -80).
    EXPECT_FLOAT_EQ(lines[0].x2, 70.0f);
    EXPECT_FLOAT_EQ(lines[0].y2, 120.0f);
    EXPECT_FLOAT_EQ(lines[1].x2, 130.0f);
    EXPECT_FLOAT_EQ(lines[1].y2, 120.0f);
    EXPECT_EQ(std::vector<uint8>({lines[0].r, lines[0].g, lines[0].b, lines[0].a}),
              std::vector<uint8>({0, 255, 255, 255}));
    // The actor at a quarter turn: (-80, 30) and (-80, -30).
    EXPECT_NEAR(lines[2].x2, -130.0f, 1e-3f);
    EXPECT_NEAR(lines[2].y2, 30.0f, 1e-3f);
    EXPECT_NEAR(lines[3].x2, -130.0f, 1e-3f);
    EXPECT_NEAR(lines[3].y2, -30.0f, 1e-3f);
    EXPECT_EQ(std::vector<uint8>({lines[2].r, lines[2].g, lines[2].b}), std::vector<uint8>({255, 0, 0}));
    EXPECT_EQ(std::vector<uint8>({lines[4].r, lines[4].g, lines[4].b}), std::vector<uint8>({255, 128, 255}));
}

class AutomapCommandTest : public AutomapTest {
protected:
    AutomapCommandTest() : m_savedCinema(std::exchange(g_pCinemaPlayer, &m_cinema)) {}
    ~AutomapCommandTest() override {
        g_pCinemaPlayer = m_savedCinema;
        g_pPlayLoop = m_savedLoop;
    }
    IdleCinemaPlayer m_cinema;
    qelCinemaPlayer* m_savedCinema;
    qelPlayLoop* m_savedLoop = g_pPlayLoop;
};

TEST_F(AutomapCommandTest, TheCommandTogglesOnlyInAPlayingLevelWithoutACinema) {
    qelPlayLoop loop;
    g_pPlayLoop = &loop;
    m_game->m_gameState = GAMESTATE_PLAY;
    Cmd_ExecuteString("automap", 0);
    EXPECT_TRUE(loop.Automap().m_bOpen);
    Cmd_ExecuteString("automap", 0);
    EXPECT_FALSE(loop.Automap().m_bOpen);

    for (uint8 state : {GAMESTATE_TITLE, GAMESTATE_WARP}) {
        m_game->m_gameState = state;
        Cmd_ExecuteString("automap", 0);
        EXPECT_FALSE(loop.Automap().m_bOpen) << int(state);
    }
    m_game->m_gameState = GAMESTATE_PLAY;
    m_cinema.SetPlaying(true);
    Cmd_ExecuteString("automap", 0);
    m_cinema.SetPlaying(false);
    m_cinema.SetEnabled(true);
    Cmd_ExecuteString("automap", 0);
    EXPECT_FALSE(loop.Automap().m_bOpen) << "a cinema is showing";
    m_cinema.SetEnabled(false);
    g_pPlayLoop = nullptr;
    Cmd_ExecuteString("automap", 0);
    EXPECT_FALSE(loop.Automap().m_bOpen);
}

}  // namespace automapTest