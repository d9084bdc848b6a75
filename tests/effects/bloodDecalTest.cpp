// Blood decals: the cvar gate, the counts, and the angles a facing gives.

#include <gtest/gtest.h>

#include <cmath>

#include "effects/decalScene.h"
#include "game/collision/cmodel_trace.h"
#include "game/decals/bloodDecals.h"
#include "math/random.h"
#include "renderer/scene/renderSceneCvars.h"
#include "support/scopedCvar.h"

namespace bloodDecalTest {

constexpr float HALF_PI = 1.5707964f;

// A random draw moves the seed, so an equal seed afterwards shows that the switched-off calls
// return before they draw anything.
TEST(BloodDecals, SwitchedOffTheyDrawAndTraceNothing) {
    DecalScene scene;
    qelCModelTrace trace;
    ScopedCvar off(r_showDeferredDecals, "0");
    const uint64 seed = qelMath::GetRandomSeed();
    Decals_AddBloodSplat(qelVec3(0, 0, 0), qelVec3(0, 0, -1), 10.0f, true, false);
    Decals_SpawnBloodSpray(trace, qelVec3(0, 0, 0), qelVec3(0, 0, -1), 100.0f, 1.0f, 0.0f, false);
    Decals_SpawnBloodSplats(trace, qelVec3(0, 0, 0), qelVec3(0, 0, -1), 100.0f, 1.0f, 0.0f, 4, true, false);
    EXPECT_TRUE(scene.decals.empty());
    EXPECT_EQ(qelMath::GetRandomSeed(), seed) << "no draws";
}

// Each row pairs a facing with its angles. Yaw turns from +y towards +x, so +y gives 0 and +x
// gives half pi. Pitch is negative for a splat facing up and positive for one facing down.
TEST(BloodDecals, ASplatFacingUpOrDownAndItsSizes) {
    DecalScene scene;
    struct Row {
        qelVec3 facing;
        float yaw, pitch;
    } rows[] = {{{0, 0, 1}, 0.0f, -HALF_PI}, {{0, 0, -1}, 0.0f, HALF_PI}, {{0, 1, 0}, 0.0f, 0.0f},
                {{1, 0, 0}, HALF_PI, 0.0f}};
    for (const Row& row : rows) {
        Decals_AddBloodSplat(qelVec3(1, 2, 3), row.facing, 12.0f, true, true);
        ASSERT_FALSE(scene.decals.empty());
        // The scene keeps the decals of all rows, so the newest one at the back belongs to this
        // row.
        const decal_t& d = scene.decals.back();
        EXPECT_NEAR(d.yaw, row.yaw, 1e-5f);
        EXPECT_NEAR(d.pitch, row.pitch, 1e-5f);
        // No seed is set here, so either size may come up; the roll below is likewise checked only
        // against its range of minus pi to pi.
        EXPECT_TRUE(d.width == 64.0f || d.width == 80.0f);
        EXPECT_EQ(d.width, d.height);
        EXPECT_EQ(d.depth, 12.0f);
        EXPECT_EQ(d.fadeDelay, 60.0f);
        EXPECT_TRUE(d.expireUnseen);
        EXPECT_TRUE(d.limitOverlap);
        EXPECT_TRUE(d.greenBlood);
        // With a start position of 0, rfind can match only at the front, which makes this a prefix
        // test.
        EXPECT_EQ(d.texture.rfind("textures/decals/decal_blood_splat", 0), 0u);
        EXPECT_GE(d.roll, -3.1416f);
        EXPECT_LE(d.roll, 3.1416f);
    }
}

TEST(BloodDecals, NoHitNoDecalAndACountOfZeroNothing) {
    DecalScene scene;
    qelCModelTrace trace;
    // No level: every trace misses.
    Decals_SpawnBloodSpray(trace, qelVec3(0, 0, 0), qelVec3(0, 0, -1), 100.0f, 0.0f, 0.0f, false);
    Decals_SpawnBloodSplats(trace, qelVec3(0, 0, 0), qelVec3(0, 0, -1), 100.0f, 0.0f, 0.0f, 3, true, false);
    EXPECT_TRUE(scene.decals.empty());
    // Taken after the two missing calls, so that draws made by them do not count against the call
    // with a count of 0.
    const uint64 seed = qelMath::GetRandomSeed();
    Decals_SpawnBloodSplats(trace, qelVec3(0, 0, 0), qelVec3(0, 0, -1), 100.0f, 1.0f, 5.0f, 0, true, false);
    EXPECT_EQ(qelMath::GetRandomSeed(), seed);
    EXPECT_TRUE(scene.decals.empty());
}

}  // namespace bloodDecalTest
