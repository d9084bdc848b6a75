// The deferred decals' list: what is added, what the overlap limit and the
// list's size refuse, how passes age, fade and remove them, which count as
// unseen, the fade candidate, and when a decal is masked by the stencil.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "core/cvar.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/sceneTestView.h"
#include "support/scopedCvar.h"

namespace sceneDecalsTest {

// The test view looks along -y from the origin.
const qelVec3 AHEAD(0.0f, -200.0f, 0.0f);
const qelVec3 BEHIND(0.0f, 200.0f, 0.0f);
// A decal projected down (pitch pi/2) onto the floor ahead.
constexpr float DOWN = 1.5707964f;

// Without render resources: the decals carry no texture, and no GL is needed.
class SceneDecals : public testing::Test {
protected:
    void SetUp() override {
        m_savedResources = std::exchange(g_pRenderResources, nullptr);
        SceneTest_SetUpView(m_view, 256);
    }
    void TearDown() override {
        m_scene.FreeDecals();
        g_pRenderResources = m_savedResources;
    }

    void Add(const qelVec3& at, bool limitOverlap = false, float fadeDelay = 0.0f, bool expireUnseen = false,
             float size = 16.0f) {
        m_scene.AddDeferredDecal(at, 0.0f, DOWN, 0.0f, size, size, 32.0f, "textures/decals/none.png", expireUnseen,
                                 limitOverlap, fadeDelay, false);
    }
    uint32 Count() const { return m_scene.m_decals.Length(); }
    // Runs passes up to and including the given one (counted from 1).
    void PassUntil(int32 pass) {
        for (; m_passes < pass; m_passes++) m_scene.UpdateDecals(m_view);
    }

    qelRenderSceneLocal m_scene;
    qelRenderView m_view;
    int32 m_passes = 0;
    qelRenderResources* m_savedResources = nullptr;
};

TEST_F(SceneDecals, TheOverlapLimitCountsDecalsWhoseBoundsMeet) {
    struct Row {
        const char* limit;
        int32 placed;   // overlapping decals with the flag before the new one
        bool flag;
        uint32 total;   // after the new one
    } rows[] = {
        {"8", 7, true, 8}, {"8", 8, true, 8}, {"8", 8, false, 9}, {"1", 1, true, 1}, {"0", 1, true, 1}, {"0", 0, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.limit) + " " + std::to_string(row.placed) + " " + std::to_string(row.flag));
        m_scene.FreeDecals();
        ScopedCvar limit(r_maxoverlappingdeferreddecals, row.limit);
        for (int32 i = 0; i < row.placed; i++) Add(AHEAD + qelVec3(0.5f * static_cast<float>(i), 0.0f, 0.0f));
        ASSERT_EQ(Count(), static_cast<uint32>(row.placed));
        Add(AHEAD, row.flag);
        EXPECT_EQ(Count(), row.total);
    }
    // Apart from them: added whatever the count.
    Add(AHEAD + qelVec3(500.0f, 0.0f, 0.0f), true);
    EXPECT_EQ(Count(), 2u);
}

TEST_F(SceneDecals, BadNumbersAndEmptySizesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto add = [this](const qelVec3& at, float yaw, float size, float depth, const char* texture) {
        m_scene.AddDeferredDecal(at, yaw, DOWN, 0.0f, size, size, depth, texture, false, false, 0.0f, false);
    };
    add(qelVec3(nan, 0.0f, 0.0f), 0.0f, 16.0f, 32.0f, "t.png");
    add(AHEAD, inf, 16.0f, 32.0f, "t.png");
    add(AHEAD, 0.0f, nan, 32.0f, "t.png");
    add(AHEAD, 0.0f, 0.0f, 32.0f, "t.png");
    add(AHEAD, 0.0f, -4.0f, 32.0f, "t.png");
    add(AHEAD, 0.0f, 16.0f, 0.0f, "t.png");
    add(AHEAD, 0.0f, 16.0f, 32.0f, "");
    add(AHEAD, 0.0f, 16.0f, 32.0f, nullptr);
    EXPECT_EQ(Count(), 0u);
    {
        ScopedCvar off(r_showDeferredDecals, "0");
        add(AHEAD, 0.0f, 16.0f, 32.0f, "t.png");
        EXPECT_EQ(Count(), 0u);
    }
    add(AHEAD, 0.0f, 16.0f, 32.0f, "t.png");
    EXPECT_EQ(Count(), 1u);
}

TEST_F(SceneDecals, AFullListMakesRoomByItsOldestDecalThatWouldLeave) {
    // Two that never leave, then one that fades, then the rest to the limit.
    Add(AHEAD);
    Add(AHEAD);
    Add(AHEAD, false, 5.0f);
    const qelDeferredDecal* fades = m_scene.m_decals[2];
    while (Count() < qelRenderSceneLocal::MAX_DECALS) Add(AHEAD, false, 0.0f, true);
    const qelDeferredDecal* firstExpiring = m_scene.m_decals[3];
    Add(BEHIND, false, 0.0f, true);
    ASSERT_EQ(Count(), qelRenderSceneLocal::MAX_DECALS);
    EXPECT_NE(m_scene.m_decals[2], fades) << "the fading one went";
    EXPECT_EQ(m_scene.m_decals[2], firstExpiring);
    EXPECT_EQ(m_scene.m_decals.Last()->projector.view.m_origin, BEHIND);
    // A list of decals that never leave takes no more.
    m_scene.FreeDecals();
    while (Count() < qelRenderSceneLocal::MAX_DECALS) Add(AHEAD);
    Add(BEHIND);
    EXPECT_EQ(Count(), qelRenderSceneLocal::MAX_DECALS);
    EXPECT_EQ(m_scene.m_decals.Last()->projector.view.m_origin, AHEAD);
}

// A fade delay of 2 s at 60 passes a second: full alpha through pass 120,
// then 1/120 a pass (1/60 while the decal pass takes 2.4 ms or more), and
// gone on the first pass that finds the alpha at or below 0.
TEST_F(SceneDecals, FadingFollowsTheDelayAndThePassTime) {
    struct Row {
        double passTime;
        int32 removedOn;
    } rows[] = {{1.0, 242}, {2.4, 182}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.passTime);
        m_scene.FreeDecals();
        m_passes = 0;
        m_scene.m_deferredDecalTime = row.passTime;
        Add(AHEAD, false, 2.0f);
        ASSERT_EQ(Count(), 1u);
        EXPECT_TRUE(m_scene.m_decals[0]->fading);
        PassUntil(120);
        EXPECT_EQ(m_scene.m_decals[0]->alpha, 1.0f);
        PassUntil(121);
        EXPECT_LT(m_scene.m_decals[0]->alpha, 1.0f);
        PassUntil(row.removedOn - 1);
        EXPECT_EQ(Count(), 1u);
        PassUntil(row.removedOn);
        EXPECT_EQ(Count(), 0u);
    }
    m_scene.m_deferredDecalTime = 0.0;
}

TEST_F(SceneDecals, UnseenDecalsThatExpireGoAfterFiveHundredPasses) {
    Add(BEHIND, false, 0.0f, true);
    Add(BEHIND, false, 0.0f, false);                                // stays
    Add(AHEAD, false, 0.0f, true);                                  // seen: stays
    Add(qelVec3(0.0f, -2048.0f, 0.0f), false, 0.0f, true, 64.0f);   // too far: unseen
    Add(qelVec3(0.0f, -2000.0f, 0.0f), false, 0.0f, true, 64.0f);   // near enough
    PassUntil(1);
    EXPECT_EQ(m_scene.m_visibleDecals.Count(), 2u);
    EXPECT_EQ(m_scene.m_decals[3]->unseen, 1u);
    EXPECT_EQ(m_scene.m_decals[4]->unseen, 0u);
    PassUntil(500);
    EXPECT_EQ(Count(), 5u);
    PassUntil(501);
    ASSERT_EQ(Count(), 3u);
    EXPECT_EQ(m_scene.m_decals[0]->projector.view.m_origin, BEHIND);
    EXPECT_FALSE(m_scene.m_decals[0]->expireUnseen);
}

TEST_F(SceneDecals, TheOldestVisibleDecalOlderThanASecondAndAHalfIsTheFadeCandidate) {
    Add(AHEAD);
    Add(AHEAD + qelVec3(100.0f, 0.0f, 0.0f), false, 50.0f);  // already fading: never the candidate
    Add(BEHIND);                                             // unseen: never the candidate
    for (int32 pass = 1; pass <= 90; pass++) EXPECT_EQ(m_scene.UpdateDecals(m_view), nullptr) << pass;
    EXPECT_EQ(m_scene.UpdateDecals(m_view), m_scene.m_decals[0]);
}

// Width and height 32 and depth 64 make a box of 64 x 64 x 64 = 262,144:
// stencilled on a screen rectangle of 300 x 300 pixels (2.9 per pixel, not
// above the threshold 4) and on an empty one (counted as endless), drawn in
// its scissor alone on 200 x 200 (6.6) or with the camera inside the box.
TEST_F(SceneDecals, LargeDecalsOnScreenAreStencilled) {
    m_scene.AddDeferredDecal(AHEAD, 0.0f, DOWN, 0.0f, 32.0f, 32.0f, 64.0f, "t.png", false, false, 0.0f, false);
    ASSERT_EQ(Count(), 1u);
    qelDeferredDecal& decal = *m_scene.m_decals[0];
    ASSERT_NEAR(qelBoxVolume_Volume(decal.projector.volume), 262144.0f, 1.0f);
    struct Row {
        float side;
        bool inside;
        bool stencil;
    } rows[] = {{300.0f, false, true}, {200.0f, false, false}, {0.0f, false, true}, {300.0f, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        decal.rect = {10.0f, 10.0f, 10.0f + row.side, 10.0f + row.side};
        qelRenderView view = m_view;
        // The box runs 64 down from its origin, 32 to each side.
        if (row.inside) view.m_origin = AHEAD + qelVec3(2.0f, 2.0f, -20.0f);
        EXPECT_EQ(qelRenderSceneLocal::DecalUsesStencil(view, decal), row.stencil);
    }
}

}  // namespace sceneDecalsTest