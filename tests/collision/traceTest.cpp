// Traces on a map made by the map builder: a floor square A (0..400 x
// 0..400) with a roof under a ceiling to the south, Block regions to the
// east, a water square to the north and a steep climbable wall beyond it,
// and a Death Pit to the west. Expected points come from the map's own
// coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "level/levelTestSupport.h"
#include "tools/map/mapBuilder.h"

using namespace leveltest;

namespace traceTest {

constexpr const char* MAP = "levels/traces.map";

constexpr const char* DESCRIPTION = R"(
point a 0 0 0 ceiling 200
point b 400 0 0 ceiling 200
point c 400 400 0
point d 0 400 0
point e 0 -200 0 ceiling 200
point f 400 -200 0 ceiling 200
point g 600 0 0
point gh 600 400 0
point h 600 600 0
point i 400 600 0
point j 0 600 0
point k -200 0 0
point l -200 400 0
point m 0 700 200
point n 400 700 200
regionset floor {
}
regionset roof {
 flag "Ceiling"
}
regionset block {
 flag "Block"
}
regionset water {
 flag "Water"
}
regionset pit {
 flag "Death Pit"
}
regionset wall {
 flag "Wall"
 flag "Climb"
}
rectangle floor a b c d
rectangle roof e f b a
rectangle block b g gh c
rectangle block c gh h i
rectangle water d c i j
rectangle pit k a d l
rectangle wall n m j i
)";

class TraceMap : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        qelMapDescription description;
        const std::string text = DESCRIPTION;
        MapDescription_Parse("traces.txt", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
        WriteMap(MAP, map);
        ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
    }

    // The map's regions do not overlap: the one holding the point's x, y.
    static qelRegion* RegionAt(float x, float y) {
        for (qelRegion& region : World().m_regions) {
            if (region.PointInside(qelVec3(x, y, 0))) return &region;
        }
        return nullptr;
    }
    bool Trace(const qelVec3& start, const qelVec3& end, uint32 flags) {
        qelRegion* region = RegionAt(start.x, start.y);
        EXPECT_NE(region, nullptr);
        return m_state.Trace(m_clip, region, start, end, flags, nullptr, 0.0f);
    }

    qelCModelTrace m_state;
    qelClipInfo m_clip;
};

// Region edge planes carry normals made unit by the fast inverse square
// root (within 0.2 percent): normals, and distances measured along them,
// are compared within that.
constexpr float NORMAL_TOLERANCE = 2e-3f;

void ExpectNear(const qelVec3& actual, const qelVec3& expected, const char* what, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

struct TraceCase {
    const char* name;
    qelVec3 start;
    qelVec3 end;
    uint32 flags;
    uint32 result;
    float fraction;
    qelVec3 intercept;
    qelVec3 normal;
    qelVec2 contactAt;  // a point of the expected contact region
};
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class Traces : public TraceMap, public testing::WithParamInterface<TraceCase> {};

TEST_P(Traces, StopWhereTheMapSays) {
    const TraceCase& c = GetParam();
    EXPECT_EQ(Trace(c.start, c.end, c.flags), c.result != CR_NONE);
    EXPECT_EQ(m_clip.clipResult, c.result);
    // 64 units along an edge normal are 64 within 0.2 percent.
    const float reach = (c.flags & CF_USEWALLRADIUS) ? 64.0f * NORMAL_TOLERANCE : 1e-3f;
    EXPECT_NEAR(m_clip.fraction, c.fraction, reach / (c.end - c.start).Unit() + 1e-5f);
    ExpectNear(m_clip.vInterceptVector, c.intercept, "intercept", reach);
    ExpectNear(m_clip.vContactNormal, c.normal, "normal", NORMAL_TOLERANCE);
    EXPECT_EQ(m_clip.pContactRegion, RegionAt(c.contactAt.x, c.contactAt.y));
}

constexpr uint32 EDGES = CF_CLIPEDGES;
// The wall radius of a trace (64) against the edge end at (400, 400), met
// 50 units beside it.
const float CIRCLE_FRACTION = (50.0f - std::sqrt(64.0f * 64.0f - 50.0f * 50.0f)) / 100.0f;
const float CIRCLE_X = 350.0f + 100.0f * CIRCLE_FRACTION;

INSTANTIATE_TEST_SUITE_P(
    Table, Traces,
    testing::Values(
        TraceCase{"floor", {100, 50, 50}, {100, 50, -50}, EDGES | CF_COLLIDEFLOOR, CR_FLOOR, 0.5f, {100, 50, 0},
                  {0, 0, 1}, {100, 50}},
        // The segment stands for a body 64 high under the ceiling at 200.
        TraceCase{"ceiling", {150, -100, 10}, {150, -100, 300}, CF_COLLIDECEILING, CR_CEILING, 126.0f / 290.0f,
                  {150, -100, 136}, {0, 0, -1}, {150, -100}},
        TraceCase{"edge_of_block", {200, 150, 10}, {500, 150, 10}, EDGES, CR_EDGE, 200.0f / 300.0f, {400, 150, 10},
                  {-1, 0, 0}, {200, 150}},
        // The walk never stops on a death pit's floor: the end under it is
        // cut back to it.
        TraceCase{"end_under_pit_floor_cut_back", {-150, 250, 50}, {-150, 250, -50}, EDGES | CF_COLLIDEFLOOR,
                  CR_FLOOR, 0.5f, {-150, 250, 0}, {0, 0, 1}, {-150, 250}},
        TraceCase{"start_under_pit_floor", {-150, 250, -2}, {-150, 250, -50}, EDGES | CF_COLLIDEFLOOR, CR_FLOOR, 0.0f,
                  {-150, 250, 0}, {0, 0, 1}, {-150, 250}},
        TraceCase{"water_crossed", {100, 500, 50}, {100, 500, -50}, EDGES | CF_COLLIDEWATER, CR_NONE, 1.0f,
                  {100, 500, -50}, {0, 0, 1}, {100, 500}},
        // Entering the wall above its top (with CF_DROPOFF), then meeting
        // its upright plane at y 700, half way up.
        TraceCase{"steep_floor_as_wall", {200, 550, 250}, {200, 750, 50}, EDGES | CF_DROPOFF, CR_FLOOR, 0.75f,
                  {200, 700, 100}, {0, -1, 0}, {200, 690}},
        TraceCase{"wall_radius_before_edge", {200, 150, 10}, {500, 150, 10}, EDGES | CF_USEWALLRADIUS, CR_EDGE,
                  136.0f / 300.0f, {336, 150, 10}, {-1, 0, 0}, {200, 150}},
        TraceCase{"wall_radius_edge_end_circle", {350, 450, 10}, {450, 450, 10}, EDGES | CF_USEWALLRADIUS, CR_EDGE,
                  CIRCLE_FRACTION, {CIRCLE_X, 450, 10}, {(CIRCLE_X - 400.0f) / 64.0f, 50.0f / 64.0f, 0}, {350, 450}}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

TEST_F(TraceMap, EdgeAndWaterAndClimbDetails) {
    Trace({200, 150, 10}, {500, 150, 10}, EDGES);
    qelRegion* floor = RegionAt(200, 150);
    ASSERT_NE(m_clip.pEdge, nullptr);
    bool ownEdge = false;
    for (const regionEdge_t& edge : floor->m_edges) ownEdge = ownEdge || m_clip.pEdge == &edge;
    EXPECT_TRUE(ownEdge) << "the floor's own edge to the block";
    EXPECT_EQ(m_clip.pEdge->start.x, 400.0f);
    EXPECT_EQ(m_clip.pEdge->end.x, 400.0f);

    Trace({100, 500, 50}, {100, 500, -50}, EDGES | CF_COLLIDEWATER);
    EXPECT_TRUE(m_clip.bHitWater);
    EXPECT_EQ(m_clip.impactType, 1);
    ExpectNear(m_clip.vWaterPoint, {100, 500, 0}, "water point");

    Trace({200, 550, 250}, {200, 750, 50}, EDGES | CF_DROPOFF);
    EXPECT_EQ(m_clip.pClimbRegion, RegionAt(200, 620)) << "the wall region that was met";
}

TEST_F(TraceMap, StartEqualToEndIsNoHitWithTheClearedRecord) {
    m_clip.fraction = 0.25f;
    m_clip.clipResult = CR_EDGE;
    m_clip.bHitWater = true;
    const qelVec3 point(100, 50, 10);
    EXPECT_FALSE(Trace(point, point, EDGES | CF_COLLIDEFLOOR));
    EXPECT_EQ(m_clip.fraction, 1.0f);
    EXPECT_EQ(m_clip.clipResult, 0u);
    EXPECT_FALSE(m_clip.bHitWater);
    EXPECT_EQ(m_clip.contactRegion, -1);
    EXPECT_EQ(m_clip.wBoneID, -1);
    EXPECT_EQ(m_clip.vInterceptVector, point);
    EXPECT_EQ(m_clip.pContactRegion, RegionAt(100, 50));
}

TEST_F(TraceMap, NoRegionRuleAndNoObjectsWalksNothing) {
    qelRegion* marked = RegionAt(-150, 250);
    World().ClearRegionBits();
    World().SetRegionBitOf(marked);
    // Through the floor and out of the map: nothing is asked to stop it.
    EXPECT_FALSE(Trace({100, 50, 50}, {900, 50, -50}, CF_NOCLIPSTATICS | CF_NOCLIPACTORS | CF_COLLIDEWATER));
    EXPECT_EQ(m_clip.fraction, 1.0f);
    EXPECT_TRUE(World().TestRegionBitOf(marked)) << "the marks were not touched";
    // With a floor rule the same trace walks (and clears the marks).
    EXPECT_TRUE(Trace({100, 50, 50}, {900, 50, -50}, CF_NOCLIPSTATICS | CF_NOCLIPACTORS | CF_COLLIDEFLOOR));
    EXPECT_FALSE(World().TestRegionBitOf(marked));
}

TEST_F(TraceMap, NonFinitePointsAreBlockedAtTheStart) {
    const float nan = std::nanf("");
    EXPECT_TRUE(Trace({100, 50, 10}, {nan, 50, 10}, EDGES));
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_FLOOR));
    EXPECT_EQ(m_clip.fraction, 0.0f);
    EXPECT_EQ(m_clip.vInterceptVector, qelVec3(100, 50, 10));
    EXPECT_EQ(m_clip.pContactRegion, RegionAt(100, 50));
    qelRegion* start = RegionAt(100, 50);
    EXPECT_TRUE(m_state.Trace(m_clip, start, {INFINITY, 0, 0}, {100, 50, 10}, EDGES, nullptr, 0.0f));
    EXPECT_EQ(m_clip.fraction, 0.0f);
    EXPECT_TRUE(std::isfinite(m_clip.vInterceptVector.x));
    EXPECT_TRUE(start->PointInside(m_clip.vInterceptVector));
}

TEST_F(TraceMap, RegionListHoldsTheStartFirstAndEachRegionOnce) {
    for (uint32 flags : {EDGES, EDGES | CF_USEWALLRADIUS}) {
        Trace({-150, 60, 10}, {350, 550, 10}, flags);
        ASSERT_GE(m_state.m_regionList.Count(), 3u);
        EXPECT_EQ(m_state.m_regionList[0], RegionAt(-150, 60));
        std::set<qelRegion*> seen;
        for (uint32 i = 0; i < m_state.m_regionList.Count(); i++) {
            EXPECT_TRUE(seen.insert(m_state.m_regionList[i]).second) << "region listed twice, flags " << flags;
        }
        EXPECT_EQ(seen.count(RegionAt(350, 550)), 1u) << "the end's region was reached";
        EXPECT_EQ(seen.count(RegionAt(50, 300)), 1u) << "the floor on the way";
    }
}

TEST_F(TraceMap, RepeatedTracesDoNotGrowTheirLists) {
    Trace({200, 150, 10}, {500, 150, 10}, EDGES);
    ASSERT_GT(m_state.m_fixList.Count(), 0u) << "the blocking edge is a position fix";
    const uint32 count = m_state.m_fixList.Count();
    const uint32 storage = m_state.m_fixList.Length();
    for (int32 i = 0; i < 1000; i++) Trace({200, 150, 10}, {500, 150, 10}, EDGES);
    EXPECT_EQ(m_state.m_fixList.Count(), count);
    EXPECT_EQ(m_state.m_fixList.Length(), storage);
}

TEST_F(TraceMap, OfTwoEdgesAtOneFractionTheLargerKeyWins) {
    qelRegion* floor = RegionAt(200, 150);
    m_state.m_flags = EDGES;
    m_state.m_start = qelVec3(200, 150, 10);
    m_state.m_end = qelVec3(500, 150, 10);
    m_state.m_velocity = m_state.m_end - m_state.m_start;
    m_clip.Clear();
    m_state.m_pClipInfo = &m_clip;
    // One plane at x 400, two edge records, the smaller key listed first.
    qelPlane plane(qelVec3(-1, 0, 0), -400.0f);
    m_state.m_edgeList.Clear();
    m_state.m_edgeList.Push({&floor->m_edges[0], &plane, 1.0f, 0});
    m_state.m_edgeList.Push({&floor->m_edges[1], &plane, 5.0f, 0});
    CModelRegion_ClipEdges(m_state);
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_EDGE));
    EXPECT_NEAR(m_clip.fraction, 200.0f / 300.0f, 1e-6f);
    EXPECT_EQ(m_clip.pEdge, &floor->m_edges[1]);
}

TEST_F(TraceMap, SteepContactSlidesDownAtUnchangedSpeed) {
    qelRegion* wall = RegionAt(200, 620);
    ASSERT_TRUE(wall->IsSteep());
    m_state.m_flags = EDGES;
    m_state.m_pClipInfo = &m_clip;
    m_clip.Clear();
    const qelVec3 n = wall->m_floorPlane.normal;
    m_clip.vContactNormal = n;
    m_state.m_velocity = qelVec3(0.0f, 1.0f, -8.0f);
    const float speed = std::sqrt(m_state.m_velocity.UnitSq());
    CModelRegion_SteepContact(m_state, wall);
    EXPECT_NEAR(std::sqrt(m_state.m_velocity.UnitSq()), speed, 1e-4f);
    EXPECT_NEAR(m_state.m_velocity.Dot(n), 0.0f, 0.01f) << "along the slope";
    EXPECT_LT(m_state.m_velocity.z, 0.0f);

    // Mostly sideways, the slope is a wall: the normal loses its z.
    m_state.m_velocity = qelVec3(0.0f, 8.0f, -1.0f);
    CModelRegion_SteepContact(m_state, wall);
    ExpectNear(m_clip.vContactNormal, {0, -1, 0}, "upright normal");
    // Upward it changes nothing.
    m_clip.vContactNormal = n;
    m_state.m_velocity = qelVec3(0.0f, 1.0f, 8.0f);
    CModelRegion_SteepContact(m_state, wall);
    EXPECT_EQ(m_state.m_velocity, qelVec3(0.0f, 1.0f, 8.0f));
}

}  // namespace traceTest