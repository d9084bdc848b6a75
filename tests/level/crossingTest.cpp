// The crossing test on maps made by the map builder: two rectangles side
// by side, the mover crossing their shared edge at x = 100 from (90, 50)
// to (110, 50), with the flags of the two region sets and the clip flags of
// each case; climbable walls, ceilings and bridges; the move-to-centroid
// test. Movers are plain actors with a world component.

#include <gtest/gtest.h>

#include <string>

#include "core/object.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_region.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/worldComponent.h"
#include "level/levelTestSupport.h"
#include "math/mathlib.h"
#include "tools/map/mapBuilder.h"

using namespace leveltest;

namespace crossingTest {

// Each test turns a short text description into a map, loads it and asks the region code whether a
// move may pass from one triangle into its neighbour. Load has to run first, because it picks the
// start region and the edge that the crossings, the mover and the bridge searches all use. One
// trace state serves a whole test: Cross renews its flags, start, end and velocity, while mover,
// height and clip info carry over from call to call. A table covers the rules that need no mover;
// the later fixtures add a mover, a steep wall or a bridge list.
constexpr const char* MAP = "levels/crossing.map";

struct MapShape {
    std::string fromFlags;
    std::string toFlags;
    float toFarZ = 0.0f;      // floor height of the far side of the second rectangle
    float toCeiling = 0.0f;   // ceiling height of the second rectangle's points
};

// Turns a comma-separated list into one flag line per name, so "Block,Door (Opened)" gives two
// lines. Names are not trimmed, so a space after a comma would become part of the name. An empty
// list gives no lines.
std::string Flags(const std::string& names) {
    std::string text;
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos) end = names.size();
        text += " flag \"" + names.substr(start, end - start) + "\"\n";
        start = end + 1;
    }
    return text;
}

// Both rectangles name the points b and c, which makes x = 100 a common edge. These two points
// also carry the second rectangle's ceiling, so the start rectangle has it along that edge too.
// Only e and f take toFarZ: the floor stays at 0 on the shared edge and rises from there.
std::string Description(const MapShape& shape) {
    const std::string ceiling = " ceiling " + std::to_string(shape.toCeiling) + "\n";
    return "point a 0 0 0\npoint b 100 0 0" + ceiling + "point c 100 100 0" + ceiling + "point d 0 100 0\n" +
           "point e 200 0 " + std::to_string(shape.toFarZ) + ceiling + "point f 200 100 " +
           std::to_string(shape.toFarZ) + ceiling + "regionset from {\n" + Flags(shape.fromFlags) +
           "}\nregionset to {\n \"Arg 1\" 7\n" + Flags(shape.toFlags) + "}\nrectangle from a b c d\nrectangle to b e f c\n";
}

class Crossing : public LevelTest {
protected:
    // The mover goes before the base fixture is torn down, since its component points at a region
    // of the loaded map. Tests without a mover leave the pointer null.
    void TearDown() override {
        if (m_mover) {
            m_mover->ReleaseComponents();
            delete m_mover;
        }
        LevelTest::TearDown();
    }

    // Builds the map with the map builder, writes it and loads it; the
    // start region is the first one's triangle with the shared edge.
    void Load(const MapShape& shape) {
        const std::string text = Description(shape);
        qelMapDescription description;
        MapDescription_Parse("crossing.txt", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
        WriteMap(MAP, map);
        ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
        // The link to another region set tells the shared edge from the rectangle's own diagonal.
        // At (90, 50) the point lies in the triangle that owns edge b-c whichever way the
        // rectangle is split: it is below the diagonal a-c (50 < 90) and beyond the diagonal b-d
        // (90 + 50 > 100).
        for (qelRegion& region : World().m_regions) {
            for (int32 e = 0; e < 3; e++) {
                qelRegion* link = region.m_pLinks[e];
                if (link && link->m_pRegionSet != region.m_pRegionSet && region.PointInside(qelVec3(90, 50, 0))) {
                    m_from = &region;
                    m_edge = e;
                }
            }
        }
        ASSERT_NE(m_from, nullptr);
        m_state.m_pClipInfo = &m_clip;
    }
    // Start, end and velocity are set anew each time because a crossing can shorten them, as the
    // drop-off test shows. The velocity is the whole move, 20 units along x, and the crossing
    // point handed over stays at z 0 whatever endZ is.
    qelRegion* Cross(uint32 flags, float endZ = 0.0f) {
        m_state.m_flags = flags;
        m_state.m_start = qelVec3(90, 50, 0);
        m_state.m_end = qelVec3(110, 50, endZ);
        m_state.m_velocity = m_state.m_end - m_state.m_start;
        return CModelRegion_TestRegion(m_state, m_from, m_edge, qelVec3(100, 50, 0));
    }
    qelRegion* Beyond() { return m_from->m_pLinks[m_edge]; }
    // A mover of that height standing in the start region, facing the yaw.
    void AddMover(float height, float yaw) {
        // Call this after Load, since the component takes m_from, and once per test, since
        // TearDown frees only the mover held in m_mover.
        m_mover = qelObject::ConstructObject<qelActor>();
        auto* component = static_cast<qelWorldComponent*>(m_mover->AddComponent(&qelWorldComponent::s_runtimeClass));
        ASSERT_NE(component, nullptr);
        component->height = height;
        component->m_pRegion = m_from;
        m_mover->yaw = yaw;
        m_state.m_pCollider = component;
        m_state.m_pMoverActor = m_mover;
        // The trace keeps its own copy of the height, so a test can change it without touching the
        // component.
        m_state.m_height = height;
    }

    qelCModelTrace m_state;
    qelClipInfo m_clip;
    qelRegion* m_from = nullptr;
    int32 m_edge = -1;
    qelActor* m_mover = nullptr;
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct CrossCase {
    const char* name;
    const char* fromFlags;
    const char* toFlags;
    uint32 clipFlags;
    bool passes;
};
// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

class CrossingRules : public Crossing, public testing::WithParamInterface<CrossCase> {};

TEST_P(CrossingRules, EdgeLetsThroughOrRefuses) {
    const CrossCase& c = GetParam();
    Load({c.fromFlags, c.toFlags});
    qelRegion* next = Cross(c.clipFlags);
    if (c.passes) {
        // Comparing with the neighbour itself, not just with non-null, also catches a crossing
        // that returns some other region.
        EXPECT_EQ(next, Beyond());
    } else {
        EXPECT_EQ(next, nullptr);
    }
}

constexpr uint32 EDGES = CF_CLIPEDGES;
// Rows without EDGES show that the named flag decides without CF_CLIPEDGES. With CF_NOEXITWATER
// only deep water counts as staying in: shallow water is refused just like dry ground. The last
// rows start on a wall, where stepping down to flat ground passes but the target's area, water and
// crawl rules still refuse.
INSTANTIATE_TEST_SUITE_P(
    Table, CrossingRules,
    testing::Values(
        CrossCase{"plain", "", "", EDGES, true},
        CrossCase{"block_refused", "", "Block", EDGES, false},
        CrossCase{"block_with_ignoreblockers", "", "Block", EDGES | CF_IGNOREBLOCKERS, true},
        CrossCase{"block_door_opened", "", "Block,Door (Opened)", EDGES, true},
        CrossCase{"water_to_shallow_noexitwater", "Water", "Water,Shallow Water", CF_NOEXITWATER, false},
        CrossCase{"water_to_deep_noexitwater", "Water", "Water", CF_NOEXITWATER, true},
        CrossCase{"water_to_dry_noexitwater", "Water", "", CF_NOEXITWATER, false},
        CrossCase{"dry_to_deep_noenterwater", "", "Water", CF_NOENTERWATER, false},
        CrossCase{"dry_to_shallow_noenterwater", "", "Water,Shallow Water", CF_NOENTERWATER, true},
        CrossCase{"dry_to_deep_allowed", "", "Water", EDGES, true},
        CrossCase{"crawl_refused", "", "Crawl", EDGES, false},
        CrossCase{"enter_crawl_refused", "", "Enter Crawl", EDGES, false},
        CrossCase{"crawl_allowed", "", "Crawl", CF_ALLOWCRAWL, true},
        CrossCase{"restricted_entering", "", "Restricted", EDGES, false},
        CrossCase{"restricted_entering_allowed", "", "Restricted", CF_ALLOWRESTRICTEDAREAS, true},
        CrossCase{"restricted_within", "Restricted", "Restricted,Water", EDGES, true},
        CrossCase{"restricted_leaving_noexit", "Restricted", "", CF_NOEXITRESTRICTEDAREAS, false},
        CrossCase{"restricted_leaving", "Restricted", "", EDGES, true},
        CrossCase{"block_players_entering", "", "Block Players", EDGES, false},
        CrossCase{"block_players_allowed", "", "Block Players", CF_ALLOWPLAYERRESTRICTED, true},
        CrossCase{"block_players_leaving_noexit", "Block Players", "",
                  CF_NOEXITPLAYERRESTRICTED | CF_ALLOWPLAYERRESTRICTED, false},
        CrossCase{"block_players_leaving", "Block Players", "", EDGES, true},
        CrossCase{"lava_entering_noenter", "", "Lava", CF_NOENTERLAVA, false},
        CrossCase{"lava_entering", "", "Lava", EDGES, true},
        CrossCase{"lava_leaving_noexit", "Lava", "", CF_NOEXITLAVA, false},
        CrossCase{"lava_within_noexit", "Lava", "Lava,Water", CF_NOEXITLAVA, true},
        CrossCase{"swamp_entering_noenter", "", "Swamp", CF_NOENTERSWAMP, false},
        CrossCase{"swamp_leaving_noexit", "Swamp", "", CF_NOEXITSWAMP, false},
        CrossCase{"swamp_leaving", "Swamp", "", CF_NOENTERSWAMP, true},
        CrossCase{"steep_to_flat_clipedges", "Wall", "", EDGES, true},
        CrossCase{"steep_to_flat_area_rule", "Wall", "Restricted", EDGES, false},
        CrossCase{"steep_to_flat_water_rule", "Wall", "Water", EDGES | CF_NOENTERWATER, false},
        CrossCase{"steep_to_flat_crawl_rule", "Wall", "Crawl", EDGES, false}),
    [](const testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.name); });

TEST_F(Crossing, EdgeWithoutLinkLetsNothingThrough) {
    Load({"", ""});
    int32 border = -1;
    // The start triangle has three edges: the shared one, the diagonal, and one on the map's
    // border, which has no link.
    for (int32 e = 0; e < 3; e++) {
        if (!m_from->m_pLinks[e]) border = e;
    }
    ASSERT_GE(border, 0);
    m_state.m_flags = CF_CLIPEDGES | CF_IGNOREBLOCKERS | CF_DROPOFF;
    EXPECT_EQ(CModelRegion_TestRegion(m_state, m_from, border, qelVec3(50, 0, 0)), nullptr);
}

TEST_F(Crossing, CeilingBoundsTheEndWithAndWithoutAMover) {
    Load({"", "Ceiling", 0.0f, 50.0f});
    EXPECT_EQ(Cross(CF_COLLIDECEILING, 60.0f), nullptr) << "the end lies above the ceiling";
    EXPECT_EQ(Cross(CF_COLLIDECEILING, 40.0f), Beyond());
    EXPECT_EQ(Cross(0, 60.0f), Beyond()) << "without CF_COLLIDECEILING";
    AddMover(64.0f, 0.0f);
    EXPECT_EQ(Cross(CF_COLLIDECEILING, 10.0f), nullptr) << "the mover does not fit under it";
    // Only the trace's height changes; the component still says 64. From z 10 a height of 30
    // reaches 40, under the ceiling of 50, where 64 would reach 74.
    m_state.m_height = 30.0f;
    EXPECT_EQ(Cross(CF_COLLIDECEILING, 10.0f), Beyond());
}

// The second rectangle rises to 1000 over 100 units: a wall whose floor
// normal points to -x, faced by a mover with yaw pi / 2.
class ClimbableWall : public Crossing {
protected:
    void SetUp() override {
        Crossing::SetUp();
        Load({"", "Wall,Climb", 1000.0f});
    }
};

TEST_F(ClimbableWall, FacingWithin40DegreesCrossesAt41IsRefused) {
    AddMover(64.0f, qelMath::HALF_PI + qelMath::Deg2Rad(39.9f));
    EXPECT_EQ(Cross(CF_CLIPEDGES | CF_ALLOWCLIMB), Beyond());
    // The same angle to the other side, so the limit holds for the size of the turn and not its
    // direction.
    m_mover->yaw = qelMath::HALF_PI - qelMath::Deg2Rad(39.9f);
    EXPECT_EQ(Cross(CF_CLIPEDGES | CF_ALLOWCLIMB), Beyond());
    m_mover->yaw = qelMath::HALF_PI + qelMath::Deg2Rad(41.0f);
    EXPECT_EQ(Cross(CF_CLIPEDGES | CF_ALLOWCLIMB), nullptr);
    EXPECT_EQ(Cross(CF_CLIPEDGES | CF_ALLOWCLIMB | CF_WALKWALLS), Beyond());
    // Drop-off does not walk a wall the mover does not face.
    EXPECT_EQ(Cross(CF_CLIPEDGES | CF_ALLOWCLIMB | CF_DROPOFF), nullptr);
    EXPECT_EQ(m_clip.pClimbRegion, nullptr) << "not facing: no climb";
}

TEST_F(ClimbableWall, DropOffStopsTheSegmentAtTheWall) {
    AddMover(64.0f, qelMath::HALF_PI);
    // Cleared first so that the climb region and intercept checked below come from this crossing.
    m_clip.Clear();
    EXPECT_EQ(Cross(CF_CLIPEDGES | CF_ALLOWCLIMB | CF_DROPOFF), Beyond());
    EXPECT_EQ(m_clip.pClimbRegion, Beyond());
    EXPECT_EQ(m_clip.vInterceptVector.x, 100.0f);
    EXPECT_EQ(m_state.m_end.x, 100.0f);
    EXPECT_EQ(m_state.m_end.y, 50.0f);
    // The move now ends at the wall, so the velocity is 100 - 90 = 10 instead of the 20 that Cross
    // set.
    EXPECT_EQ(m_state.m_velocity.x, 10.0f);
}

TEST_F(ClimbableWall, MoveToCentroidAsksTheCrossingOfThatEdge) {
    AddMover(64.0f, qelMath::HALF_PI);
    auto* mover = m_state.m_pCollider;
    const qelVec3 point(90, 50, 0);
    // A wall is refused without walking it; the flat triangle beside is not.
    EXPECT_FALSE(CModelRegion_TestMoveToCentroid(m_state, mover, m_from, m_edge, point, CF_CLIPEDGES));
    EXPECT_TRUE(CModelRegion_TestMoveToCentroid(m_state, mover, m_from, m_edge, point, CF_CLIPEDGES | CF_WALKWALLS));
    // Edges run from 0 to 2, so 3 is out of range and must be refused, even with the flag that
    // passed just above.
    EXPECT_FALSE(CModelRegion_TestMoveToCentroid(m_state, mover, m_from, 3, point, CF_CLIPEDGES | CF_WALKWALLS));
    for (int32 e = 0; e < 3; e++) {
        if (m_from->m_pLinks[e]) continue;
        EXPECT_FALSE(CModelRegion_TestMoveToCentroid(m_state, mover, m_from, e, point, CF_CLIPEDGES | CF_WALKWALLS));
    }
    // Load had set this to m_clip, so the call replaces it; a test that needs clip results
    // afterwards has to set it again.
    EXPECT_EQ(m_state.m_pClipInfo, nullptr);
    EXPECT_EQ(m_state.m_height, 64.0f);
}

// The first rectangle (floor 0) with the second one's region as its
// bridge, moved to the floor height of each case.
class Bridges : public Crossing {
protected:
    void SetUp() override {
        Crossing::SetUp();
        Load({"", "Bridge"});
        m_bridge = Beyond();
        // Emptied so that the bridge pushed next is the only candidate a search can return.
        m_from->m_bridges.Empty();
        m_from->m_bridges.Push(m_bridge);
        m_state.m_flags = CF_CHECKLINKEDBRIDGES;
    }
    qelRegion* Find(float bridgeZ, float pointZ) {
        // All points get the same height, which makes the bridge level. Each call overwrites the
        // last, so the searches don't depend on their order.
        for (mapPoint_t* point : m_bridge->m_pPoints) point->floorZ = bridgeZ;
        // The bridge's own x, y: it lies beside the region in the map.
        return CModelRegion_FindBridge(m_state, m_from, qelVec3(110, 50, pointZ));
    }
    qelRegion* m_bridge = nullptr;
};

TEST_F(Bridges, FoundBelowAndAboveTheSkippedOneAt08TimesTheHeight) {
    // The region's own floor lies 150 below the point.
    EXPECT_EQ(Find(120.0f, 150.0f), m_bridge) << "below the point, nearer than the floor";
    // The bridge is 150 + 10 = 160 below the point, and the region's own floor at 150 is nearer.
    EXPECT_EQ(Find(-10.0f, 150.0f), nullptr) << "farther than the region's own floor";
    EXPECT_EQ(Find(160.0f, 150.0f), nullptr) << "above the point, without a mover";
    // 0.8 times the mover's height of 80 is 64.
    AddMover(80.0f, 0.0f);
    EXPECT_EQ(Find(160.0f, 150.0f), m_bridge) << "above the point, within reach of the mover";
    EXPECT_EQ(Find(150.0f + 64.0f, 150.0f), nullptr) << "0.8 times the height above";
    // At 63 the bridge is found and at exactly 64 it is not, so the limit itself is out of reach.
    EXPECT_EQ(Find(150.0f + 63.0f, 150.0f), m_bridge);
    m_state.m_flags = 0;
    EXPECT_EQ(Find(120.0f, 150.0f), nullptr) << "without CF_CHECKLINKEDBRIDGES";
}

}  // namespace crossingTest
