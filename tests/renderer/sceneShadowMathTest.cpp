// The shadow maps' calculations: map sides and formats, the shadow sun
// direction, the actors' sweep lengths, the sun volumes (their corners, a
// slanted sun, far clipping), the resolution under load, the cache's
// buckets and how a volume is counted into the stencil buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/sceneShadowCache.h"
#include "renderer/scene/sceneShadowCaster.h"
#include "rhi/rhiEnums.h"
#include "sceneTestView.h"
#include "support/scopedCvar.h"

namespace sceneShadowMathTest {

// Feeds the shadow functions tables of inputs and compares the sizes, directions, corners and
// modes they return with numbers worked out by hand. The volume tests share a fixture whose view
// supplies the far plane: they turn the sun's direction into an orientation, sweep a box along it,
// then compare corners or probe points. The half resolution test depends on the order of its
// calls, because the function it checks remembers its last answer.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The side is a power of two that covers the extent: 64.5 still gives 64, 65 gives 128, 300 gives
// 512. The maximum is 2048, halved for each step of the switch, so "3" caps 300 at 256. A full map
// takes the maximum whatever its extent. NaN, negative and even infinite extents give 64.
TEST(ShadowMapSize, SideFollowsTheExtentWithinSixtyFourAndTheMaximum) {
    struct Row {
        float extent;
        const char* maxResolution;
        bool full;
        int32 side;
    };
    const Row rows[] = {
        {40.0f, "0", false, 64},    {64.0f, "0", false, 64},     {64.5f, "0", false, 64},
        {65.0f, "0", false, 128},   {300.0f, "0", false, 512},   {300.0f, "3", false, 256},
        {300.0f, "2", false, 512},  {5000.0f, "0", false, 2048}, {5000.0f, "1", false, 1024},
        {10.0f, "0", true, 2048},   {10.0f, "3", true, 256},     {NaN, "0", false, 64},
        {INFINITY, "0", false, 64}, {-5.0f, "0", false, 64},
    };
    for (const Row& row : rows) {
        ScopedCvar maxResolution(r_shadowmapmaxresolution, row.maxResolution);
        EXPECT_EQ(qelRenderScene_ShadowMapSide(row.extent, row.full), row.side)
            << row.extent << " max " << row.maxResolution << " full " << row.full;
    }
}

TEST(ShadowMapSize, FormatFollowsThePixelFormatSwitch) {
    const std::pair<const char*, int32> rows[] = {{"0", RTPF_R32F}, {"1", RTPF_R16F}, {"2", RTPF_R8}, {"7", RTPF_R32F}};
    for (const auto& [value, format] : rows) {
        ScopedCvar pixelFormat(r_shadowmappixelformat, value);
        EXPECT_EQ(qelRenderScene_ShadowMapFormat(), format) << value;
    }
}

TEST(ShadowDirection, TheSunsHeightCountsThreefoldAndZeroStaysZero) {
    const float sun[3] = {0.6f, 0.0f, -0.8f};
    const qelVec3 d = qelRenderScene_ShadowSunDirection(sun);
    EXPECT_NEAR(d.x, 0.24254f, 1e-4f);
    EXPECT_NEAR(d.y, 0.0f, 1e-4f);
    EXPECT_NEAR(d.z, -0.97014f, 1e-4f);
    // A zero vector has no length to divide by; it must come back as zeros, not NaN.
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const qelVec3 zero = qelRenderScene_ShadowSunDirection(none);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(ShadowDirection, AnActorsSweepGrowsWithItsHeightAndTheSlope) {
    // 10 x 0.8 x 3 + 20.48; the slope adds (1 - 0.8) x 1024.
    EXPECT_NEAR(qelRenderScene_ActorShadowExtrusion(true, 10.0f, 0.0f, 1.0f, -0.8f), 44.48f, 1e-3f);
    EXPECT_NEAR(qelRenderScene_ActorShadowExtrusion(true, 10.0f, 0.0f, 0.8f, -0.8f), 249.28f, 1e-3f);
    // Without the flag neither height nor slope counts: the slope would add 204.8, but only the
    // constant 20.48 is left.
    EXPECT_NEAR(qelRenderScene_ActorShadowExtrusion(false, 10.0f, 0.0f, 0.8f, -0.8f), 20.48f, 1e-5f);
    // A height of -10 would take 24 off and leave -3.52; the height term stops at zero instead.
    EXPECT_NEAR(qelRenderScene_ActorShadowExtrusion(true, -10.0f, 0.0f, 1.0f, -0.8f), 20.48f, 1e-5f);
}

// Sorting makes the comparison independent of the order in which the volume stores its corners.
// Rounding comes first because the arrays compare x before y and z: an x of -10.00001 beside -10
// would otherwise decide the order.
std::vector<std::array<float, 3>> SortedCorners(const qelFrustum& volume) {
    std::vector<std::array<float, 3>> corners;
    for (const qelVec3& c : volume.corners) {
        corners.push_back({std::round(c.x * 100.0f) / 100.0f, std::round(c.y * 100.0f) / 100.0f,
                           std::round(c.z * 100.0f) / 100.0f});
    }
    std::sort(corners.begin(), corners.end());
    return corners;
}

class SunVolume : public testing::Test {
protected:
    void SetUp() override { SceneTest_SetUpView(m_view, 256); }
    qelRenderView m_view;
};

TEST_F(SunVolume, AStraightDownSunSweepsTheBoxDownByTheExtrusion) {
    const qelBBox bounds(qelVec3(-10, -10, -10), qelVec3(10, 10, 10));
    const qelMatrix orientation = qelRenderScene_SunVolumeOrientation(qelVec3(0, 0, -1));
    qelFrustum volume;
    EXPECT_FALSE(qelRenderScene_BuildSunShadowVolume(m_view, bounds, orientation, qelVec3(0, 0, 0), 50.0f, volume));
    std::vector<std::array<float, 3>> expected;
    for (float x : {-10.0f, 10.0f}) {
        for (float y : {-10.0f, 10.0f}) {
            // The top stays at 10 and the bottom moves from -10 to -60, down by the extrusion of
            // 50.
            for (float z : {-60.0f, 10.0f}) expected.push_back({x, y, z});
        }
    }
    std::sort(expected.begin(), expected.end());
    const std::vector<std::array<float, 3>> got = SortedCorners(volume);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        for (int a = 0; a < 3; a++) EXPECT_NEAR(got[i][a], expected[i][a], 0.01f) << i << " axis " << a;
    }
}

TEST_F(SunVolume, ASlantedSunKeepsEveryCornerOfTheBoundsAndReachesDownSun) {
    qelVec3 direction(0.6f, 0.3f, -0.8f);
    direction.NormalizeExact();
    const qelBBox bounds(qelVec3(-20, 5, 0), qelVec3(30, 40, 64));
    const qelMatrix orientation = qelRenderScene_SunVolumeOrientation(direction);
    // The down-sun face is +y of the volume's frame.
    const qelVec3 y(orientation.m[4], orientation.m[5], orientation.m[6]);
    EXPECT_NEAR(y.x, direction.x, 1e-5f);
    EXPECT_NEAR(y.y, direction.y, 1e-5f);
    EXPECT_NEAR(y.z, direction.z, 1e-5f);
    qelFrustum volume;
    qelRenderScene_BuildSunShadowVolume(m_view, bounds, orientation, bounds.Center(), 100.0f, volume);
    qelFrustum slack = volume;
    slack.Expand(0.01f);
    qelVec3 corners[8];
    bounds.GetCorners(corners);
    for (const qelVec3& corner : corners) {
        EXPECT_TRUE(slack.ContainsPoint(corner)) << corner.x << " " << corner.y << " " << corner.z;
        EXPECT_TRUE(slack.ContainsPoint(corner + direction * 99.0f));
        // The bounds measure about 87.8 units along the sun (50 x 0.575 + 35 x 0.287 + 64 x
        // 0.766), so a step of 100 up-sun leaves the volume from whichever corner it starts.
        EXPECT_FALSE(slack.ContainsPoint(corner - direction * 100.0f));
    }
}

TEST_F(SunVolume, CornersBeyondTheFarPlaneLandOnItPlusATenthTowardTheirPartner) {
    // The planes are built from the view's settings, so the new far distance needs Setup and
    // BuildFrustum to run again.
    m_view.m_zFar = 100.0f;
    m_view.Setup();
    m_view.BuildFrustum();
    // The view looks along -y: its far plane is y = -100.
    ASSERT_NEAR(m_view.PlaneDistance(VP_FAR, qelVec3(0, -100, 0)), 0.0f, 0.01f);
    const qelBBox bounds(qelVec3(-10, -105, -10), qelVec3(10, -85, 10));
    const qelMatrix orientation = qelRenderScene_SunVolumeOrientation(qelVec3(0, -1, 0));
    qelFrustum volume;
    EXPECT_TRUE(qelRenderScene_BuildSunShadowVolume(m_view, bounds, orientation, bounds.Center(), 50.0f, volume));
    // Swept to y = -155, pulled back onto -100 and a tenth of the 15 left
    // toward the near end at -85.
    for (const qelVec3& c : volume.corners) {
        EXPECT_NEAR(std::fabs(c.x), 10.0f, 0.01f);
        EXPECT_NEAR(std::fabs(c.z), 10.0f, 0.01f);
        EXPECT_TRUE(std::fabs(c.y + 85.0f) < 0.01f || std::fabs(c.y + 98.5f) < 0.01f) << c.y;
    }
}

// The sun view sits up-sun of the bounds by twice their x-y diagonal, looks
// along the direction, and its orthographic volume holds every corner.
TEST(ShadowMapView, TheSunViewLooksAlongTheSunAndHoldsTheBounds) {
    const qelVec3 directions[] = {{0.316228f, 0.0f, -0.948683f}, {0.0f, 0.0f, -1.0f}, {-0.6f, 0.48f, -0.64f}};
    const qelBBox bounds(qelVec3(-32, -32, 0), qelVec3(32, 32, 64));
    for (const qelVec3& direction : directions) {
        qelRenderView light;
        const float extent = qelRenderScene_SetupShadowMapView(light, direction, bounds);
        // The bounds are 64 by 64 in x and y, so the diagonal is 90.5 and the distance 181.0.
        const float distance = 2.0f * std::sqrt(64.0f * 64.0f * 2.0f);
        // The engine's square root is a close approximation.
        EXPECT_NEAR(light.m_origin.Distance(bounds.Center()), distance, 0.1f);
        // The centre lies straight ahead: on the eye's -z axis.
        const qelVec3 eye = light.m_current.modelView.TransformPoint(bounds.Center());
        EXPECT_NEAR(eye.x, 0.0f, 0.01f);
        EXPECT_NEAR(eye.y, 0.0f, 0.01f);
        EXPECT_NEAR(eye.z, -distance, 0.1f);
        qelVec3 corners[8];
        bounds.GetCorners(corners);
        for (const qelVec3& corner : corners) {
            for (int plane = 0; plane < VP_COUNT; plane++) {
                EXPECT_GE(light.PlaneDistance(plane, corner), -0.01f) << "plane " << plane;
            }
        }
        // The box seen along the sun is no wider than its diagonal.
        EXPECT_GE(extent, 64.0f);
        EXPECT_LE(extent, 64.0f * std::sqrt(3.0f) + 0.01f);
    }
}

// The steps must run in this order, since each answer depends on the one before: 4.0 ms turns half
// resolution on, 2.0 keeps it on, 1.5 turns it off and 1.6 leaves it off. The gap between the
// limits stops the maps from changing size at each small change in load.
TEST(ShadowResolution, HalfResolutionFollowsTheShadowTimeWithHysteresis) {
    // An earlier test may have left the state on, and then 3.9 ms would still answer half.
    qelRenderScene_ResetShadowResolution();
    {
        ScopedCvar scale(r_shadowmapresolutionscale, "2");
        const std::pair<double, bool> steps[] = {{3.9, false}, {4.0, true}, {2.0, true}, {1.5, false}, {1.6, false}};
        for (const auto& [milliseconds, half] : steps) {
            EXPECT_EQ(qelRenderScene_ShadowHalfResolution(milliseconds), half) << milliseconds;
        }
    }
    {
        // The value 1 forces half resolution even at 0 ms, and 0 below forbids it even at 10 ms.
        ScopedCvar scale(r_shadowmapresolutionscale, "1");
        for (double milliseconds : {0.0, 10.0}) EXPECT_TRUE(qelRenderScene_ShadowHalfResolution(milliseconds));
    }
    ScopedCvar scale(r_shadowmapresolutionscale, "0");
    for (double milliseconds : {0.0, 10.0}) EXPECT_FALSE(qelRenderScene_ShadowHalfResolution(milliseconds));
}

TEST(ShadowCache, KeysFallInTheBucketOfTheirSixtyFourBitMix) {
    sceneShadowCache_t cache;
    ASSERT_EQ(cache.BucketCount(), 53u);
    // The address serves only as a number and is not read through here; a fixed one makes its
    // bucket, 10 of 53, predictable.
    const void* key = reinterpret_cast<const void*>(uintptr_t(0x1000));
    cache.Add(key, shadowCacheEntry_t());
    ASSERT_NE(cache.GetBucket(10), nullptr);
    EXPECT_EQ(cache.GetBucket(10)->key.address, key);
    EXPECT_NE(cache.Find(key), nullptr);
    EXPECT_EQ(cache.Find(reinterpret_cast<const void*>(uintptr_t(0x2000))), nullptr);
}

// Counting depth passes works from outside. With the eye in or close to the volume, the near plane
// can cut away its front faces and spoil that count, so depth fails are counted instead. The box
// ends at x = 10: an eye at 13 still counts as near, one at 15 does not.
TEST(ShadowStencil, TheCameraNearTheVolumeCountsDepthFailsElseDepthPasses) {
    const qelFrustum volume(qelBBox(qelVec3(-10, -10, -10), qelVec3(10, 10, 10)));
    struct Row {
        qelVec3 eye;
        bool farClipped;
        bool footprint;
        shadowStencilMode_t mode;
    };
    const Row rows[] = {
        {{100, 0, 0}, true, true, SSM_DEPTH_PASS},   {{100, 0, 0}, false, false, SSM_DEPTH_PASS},
        {{13, 0, 0}, false, false, SSM_DEPTH_FAIL},  {{13, 0, 0}, true, true, SSM_DEPTH_FAIL},
        {{0, 0, 0}, true, false, SSM_DEPTH_FAIL},    {{15, 0, 0}, false, false, SSM_DEPTH_PASS},
    };
    for (const Row& row : rows) {
        // A footprint needs both a far clipped volume and an eye outside it: 13 and 100 ask for
        // one when clipped, 0 does not.
        EXPECT_EQ(qelRenderScene_ShadowNeedsFootprint(volume, row.farClipped, row.eye), row.footprint) << row.eye.x;
        EXPECT_EQ(qelRenderScene_ShadowStencilMode(volume, row.eye), row.mode) << row.eye.x;
    }
}

}  // namespace sceneShadowMathTest
