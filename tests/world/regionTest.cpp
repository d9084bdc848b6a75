// Regions built in code: the derived edges and planes of a known triangle,
// the inside test on and off its border, and the floor height.

#include <gtest/gtest.h>

#include <cmath>

#include "support/worldBuilder.h"

namespace regionTest {

// The fast inverse square root with one Newton step is good to about 0.2 %.
constexpr float FAST_UNIT = 2e-3f;
// About 0.7071, the size of each part of a unit vector that leans at 45 degrees, as the normals of
// edge 2, the floor and the ceiling do.
const float HALF_SQRT2 = std::sqrt(0.5f);

// P0 (0, 0), P1 (100, 0), P2 (0, 100) counter-clockwise; the floor rises
// with y (floor z = y), the ceiling lies 200 above the floor at P0 and P1
// and at 300 over P2.
class KnownTriangle : public testing::Test {
protected:
    void SetUp() override {
        WorldBuilder builder(m_world);
        builder.AddRegion(builder.AddPoint(0, 0, 0, 200), builder.AddPoint(100, 0, 0, 200),
                          builder.AddPoint(0, 100, 100, 300));
        builder.Finish();
        // Taken only after Finish, when nothing more is added to the region array that could move
        // the region this points at.
        m_region = &m_world.m_regions[0];
    }

    qelWorldLocal m_world;
    qelRegion* m_region = nullptr;
};

// The default tolerance of 0 makes EXPECT_NEAR demand equality. That holds for starts, ends,
// deltas and raw normals, which are sums and differences of whole coordinates; unit normals need
// FAST_UNIT.
void ExpectVec2(const qelVec2& actual, float x, float y, float tolerance = 0.0f) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

// The edges run around the triangle against the order of its points, so the inside lies to the
// right of each one. The raw normal is the delta (dx, dy) turned to (dy, -dx) at the same length:
// edge 2 with delta (100, -100) gets (-100, -100), which points inward.
TEST_F(KnownTriangle, EdgesRunFromP0ToP2FromP1ToP0AndFromP2ToP1) {
    const regionEdge_t* edges = m_region->m_edges;
    ExpectVec2(edges[0].start, 0, 0);
    ExpectVec2(edges[0].end, 0, 100);
    ExpectVec2(edges[0].delta, 0, 100);
    ExpectVec2(edges[0].normal, 100, 0);
    ExpectVec2(edges[0].unitNormal, 1, 0, FAST_UNIT);

    ExpectVec2(edges[1].start, 100, 0);
    ExpectVec2(edges[1].end, 0, 0);
    ExpectVec2(edges[1].delta, -100, 0);
    ExpectVec2(edges[1].normal, 0, 100);
    ExpectVec2(edges[1].unitNormal, 0, 1, FAST_UNIT);

    ExpectVec2(edges[2].start, 0, 100);
    ExpectVec2(edges[2].end, 100, 0);
    ExpectVec2(edges[2].delta, 100, -100);
    ExpectVec2(edges[2].normal, -100, -100);
    ExpectVec2(edges[2].unitNormal, -HALF_SQRT2, -HALF_SQRT2, FAST_UNIT);
}

// A plane's distance is normal · point - d. For edge 2 at (20, 20) that is -28.3 + 70.7 = 42.4,
// positive and so inside.
TEST_F(KnownTriangle, EdgePlanesAreVerticalAndFaceInward) {
    const qelPlane* planes = m_region->m_edgePlanes;
    const qelVec3 normals[3] = {{1, 0, 0}, {0, 1, 0}, {-HALF_SQRT2, -HALF_SQRT2, 0}};
    // Through the edge's end: x = 0, y = 0, and x + y = 100.
    const float distances[3] = {0.0f, 0.0f, -100.0f * HALF_SQRT2};
    for (int e = 0; e < 3; e++) {
        EXPECT_NEAR(planes[e].normal.x, normals[e].x, FAST_UNIT) << e;
        EXPECT_NEAR(planes[e].normal.y, normals[e].y, FAST_UNIT) << e;
        EXPECT_EQ(planes[e].normal.z, 0.0f) << e;
        // An error of 0.2 % in the normal is multiplied by coordinates of up to 100, so d may be
        // off by 0.2.
        EXPECT_NEAR(planes[e].d, distances[e], 100.0f * FAST_UNIT) << e;
        EXPECT_GT(planes[e].Distance(qelVec3(20, 20, 0)), 0.0f) << "the inside is in front";
    }
}

// The tolerance of 1e-6 is far tighter than FAST_UNIT: these normals must be more exact than those
// of the edges, since floor heights are worked out from them.
TEST_F(KnownTriangle, TheFloorFacesUpAndTheCeilingDown) {
    const qelPlane& floor = m_region->m_floorPlane;
    EXPECT_NEAR(floor.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(floor.normal.y, -HALF_SQRT2, 1e-6f);
    EXPECT_NEAR(floor.normal.z, HALF_SQRT2, 1e-6f);
    EXPECT_NEAR(floor.d, 0.0f, 1e-4f);

    // The ceiling z = 200 + y: normal (0, 1, -1) / sqrt 2 through (0, 0, 200).
    const qelPlane& ceiling = m_region->m_ceilingPlane;
    EXPECT_NEAR(ceiling.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ceiling.normal.y, HALF_SQRT2, 1e-6f);
    EXPECT_NEAR(ceiling.normal.z, -HALF_SQRT2, 1e-6f);
    EXPECT_NEAR(ceiling.d, -200.0f * HALF_SQRT2, 1e-3f);

    EXPECT_EQ(m_region->m_bounds.min, qelVec3(0, 0, 0));
    // The box spans the floor points alone: z ends at 100, the floor at P2, although the ceiling
    // there is at 300.
    EXPECT_EQ(m_region->m_bounds.max, qelVec3(100, 100, 100));
    // The z of the query point plays no part; with floor z = y, the answer for y = 30 is 30 even
    // from a height of 500.
    EXPECT_NEAR(m_region->GetFloorHeight(qelVec3(20, 30, 500)), 30.0f, 1e-4f);
    EXPECT_NEAR(m_region->GetFloorHeight(qelVec3(-50, 70, 0)), 70.0f, 1e-4f) << "the plane goes on outside";
}

// A point on an edge that two regions share is therefore inside both, and a lookup has to choose
// between them. The test is flat: z = 1000 lies far above the ceiling and changes nothing.
TEST_F(KnownTriangle, PointsOnTheBorderAreInside) {
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {20, 20, true},    {0, 50, true},    {50, 0, true},      {50, 50, true},  // on edges 0, 1 and 2
        {0, 0, true},      {100, 0, true},   {0, 100, true},                      // corners
        {-0.01f, 50, false}, {50, -0.01f, false}, {50.01f, 50, false}, {200, 200, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_region->PointInside(qelVec3(c.x, c.y, 1000)), c.inside) << c.x << ", " << c.y;
    }
    EXPECT_EQ(m_region->m_pRegionSet, &m_world.m_regionSets[0]);
    EXPECT_EQ(m_region->m_areaLink.m_pOwner, m_region);
    // A lone triangle has no neighbour, and a missing link is a null pointer.
    EXPECT_EQ(m_region->m_pLinks[0], nullptr);
}

// Solving the plane for z divides by normal.z, which is 0 here, so the height falls back to (0 +
// 30 + 90) / 3 = 40 wherever the query point lies.
TEST(Region, AFloorNormalWithoutZGivesTheMeanHeight) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    // Three points over one line: the floor plane stands upright.
    builder.AddTriangle(qelVec3(0, 0, 0), qelVec3(100, 0, 30), qelVec3(200, 0, 90));
    builder.Finish();
    const qelRegion& region = world.m_regions[0];
    EXPECT_EQ(region.m_floorPlane.normal.z, 0.0f);
    EXPECT_FLOAT_EQ(region.GetFloorHeight(qelVec3(0, 0, 0)), 40.0f);
    EXPECT_FLOAT_EQ(region.GetFloorHeight(qelVec3(-500, 800, 0)), 40.0f);
}

// The world has one region set, points 0 to 2 and regions 0 and 1, so the first index past the end
// is 1, 3 and 2 in turn. Only a link may be -1, meaning no neighbour; a set or a point must exist.
TEST(Region, SetUpRejectsARecordThatNamesWhatDoesNotExist) {
    struct Case {
        const char* name;
        int16 regionSet;
        int16 point;
        int16 link;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", 0, 2, 1, true},       {"no link", 0, 2, -1, true},   {"set -1", -1, 2, 1, false},
        {"set past", 1, 2, 1, false},   {"point -1", 0, -1, 1, false}, {"point past", 0, 3, 1, false},
        {"link past", 0, 2, 2, false},
    };
    for (const Case& c : cases) {
        qelWorldLocal world;
        WorldBuilder builder(world);
        builder.AddTriangle(qelVec3(0, 0, 0), qelVec3(1, 0, 0), qelVec3(0, 1, 0));
        builder.AddRegion(0, 1, 2);
        builder.Finish();
        // The record is changed after Finish and set up a second time, so each case starts from a
        // valid world and differs only in the values written here.
        qelRegion& region = world.m_regions[0];
        region.m_map.region_id = c.regionSet;
        region.m_map.points[2] = c.point;
        region.m_map.links[1] = c.link;
        EXPECT_EQ(world.SetupRegion(region), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(region.m_pLinks[1], c.link < 0 ? nullptr : &world.m_regions[1]) << c.name;
        }
    }
}

}  // namespace regionTest
