// The region queries of collision on regions built in code: heights on a
// vertical plane, steepness at the Slope Test threshold, the ceiling fit,
// and the push out of an edge.

#include <gtest/gtest.h>

#include <cmath>

#include "game/collision/cmodel_region.h"
#include "game/levelData/regionFlags.h"
#include "support/worldBuilder.h"

namespace regionQueryTest {

TEST(RegionQuery, VerticalFloorOrCeilingGivesTheMeanHeight) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    // A vertical triangle: its points share x and y pairs along one line.
    builder.AddRegion(builder.AddPoint(0, 0, 0, 30), builder.AddPoint(100, 0, 30, 60), builder.AddPoint(50, 0, 90, 0));
    builder.Finish();
    const qelRegion& region = world.m_regions[0];
    ASSERT_EQ(region.m_floorPlane.normal.z, 0.0f);
    ASSERT_EQ(region.m_ceilingPlane.normal.z, 0.0f);
    EXPECT_FLOAT_EQ(region.GetFloorHeight(qelVec3(500, 20, 0)), 40.0f);
    EXPECT_FLOAT_EQ(region.GetCeilingHeight(qelVec3(-7, 3, 0)), 30.0f);
    EXPECT_EQ(region.MaxFloorHeight(), 90.0f);
    EXPECT_EQ(region.MinFloorHeight(), 0.0f);
    EXPECT_TRUE(region.BelowAnyVertex(89.9f));
    EXPECT_FALSE(region.BelowAnyVertex(90.0f));
}

TEST(RegionQuery, CeilingHeightFollowsTheCeilingPlane) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    builder.AddRegion(builder.AddPoint(0, 0, 0, 200), builder.AddPoint(100, 0, 0, 200),
                      builder.AddPoint(0, 100, 100, 300));
    builder.Finish();
    EXPECT_NEAR(world.m_regions[0].GetCeilingHeight(qelVec3(20, 50, 0)), 250.0f, 1e-3f);
}

// A slope whose floor normal z is the given value.
bool SteepWithNormalZ(float z, uint16 flags) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    // Rising along y by tan(acos(z)) per unit.
    const float rise = std::sqrt(1.0f - z * z) / z;
    builder.AddRegion(builder.AddPoint(0, 0, 0), builder.AddPoint(100, 0, 0), builder.AddPoint(0, 100, 100 * rise));
    builder.Finish();
    qelRegion& region = world.m_regions[0];
    region.m_flags = flags;
    EXPECT_NEAR(region.m_floorPlane.normal.z, z, 1e-5f);
    return region.IsSteep();
}

TEST(RegionQuery, SlopeTestDecidesByTheNormalWhateverWallSays) {
    EXPECT_TRUE(SteepWithNormalZ(0.5f, RSF_SLOPETEST));
    EXPECT_FALSE(SteepWithNormalZ(0.51f, RSF_SLOPETEST));
    EXPECT_FALSE(SteepWithNormalZ(0.51f, RSF_SLOPETEST | RSF_WALL));
    EXPECT_TRUE(SteepWithNormalZ(0.9f, RSF_WALL));
    EXPECT_FALSE(SteepWithNormalZ(0.3f, 0));
}

TEST(RegionQuery, FitsUnderCeilingWhenEveryFloorIsBelowSomeCeiling) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    builder.AddTriangle(qelVec3(0, 0, 10), qelVec3(100, 0, 20), qelVec3(0, 100, 30));
    const int16 a = builder.AddPoint(0, 0, 0, 25);
    const int16 b = builder.AddPoint(100, 0, 0, 31);
    builder.AddRegion(a, b, builder.AddPoint(0, 100, 0, 5));
    builder.Finish();
    EXPECT_TRUE(world.m_regions[0].FitsUnderCeiling(world.m_regions[1]));
    world.m_points[4].ceilingZ = 30.0f;  // 30 is not below 30
    EXPECT_FALSE(world.m_regions[0].FitsUnderCeiling(world.m_regions[1]));
}

TEST(RegionQuery, PushOutOfEdgeMovesAtLeastOneUnitInsideTheSpanOnly) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    builder.AddRegion(builder.AddPoint(0, 0, 0), builder.AddPoint(100, 0, 0), builder.AddPoint(0, 100, 0));
    builder.Finish();
    // Edge 1 runs from (100, 0) to (0, 0); inward is +y.
    const qelRegion& region = world.m_regions[0];
    const struct {
        float x, y, expectedY;
    } cases[] = {{50, -0.5f, 0.5f}, {50, -3.0f, 0.0f}, {50, 2.0f, 2.0f}, {150, -3.0f, -3.0f}, {-1, -3.0f, -3.0f}};
    for (const auto& c : cases) {
        qelVec3 point(c.x, c.y, 7);
        CModelRegion_PushOutOfEdge(point, region.m_edges[1], region.m_edgePlanes[1]);
        // The edge's unit normal and its plane both come from the fast
        // inverse square root (about 0.2 % each).
        EXPECT_NEAR(point.y, c.expectedY, 0.004f * std::fabs(c.y) + 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(point.x, c.x, 1e-4f);
        EXPECT_EQ(point.z, 7.0f);
    }
}

TEST(RegionQuery, SteepFacingNeedsClimbAndAWallAgainstTheYaw) {
    qelWorldLocal world;
    WorldBuilder builder(world);
    // A wall rising along +y: its floor normal points to -y (z about 0.1).
    builder.AddRegion(builder.AddPoint(0, 0, 0), builder.AddPoint(100, 0, 0), builder.AddPoint(0, 100, 1000));
    builder.Finish();
    qelRegion& region = world.m_regions[0];
    region.m_flags = RSF_CLIMB;
    EXPECT_TRUE(region.IsSteepFacing(0.0f)) << "yaw 0 faces +y, into the wall";
    EXPECT_FALSE(region.IsSteepFacing(qelMath::PI));
    region.m_flags = 0;
    EXPECT_FALSE(region.IsSteepFacing(0.0f));
}

}  // namespace regionQueryTest