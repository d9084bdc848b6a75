// The light-scatter pre-pass over the scene stand-in at 1/60 s a frame: the
// sun's visibility eased per frame as (1 - 4 dt)^n predicts, the sun point
// 11500 units against the sun's direction and 79.872 down, the half-size
// mask black where geometry stands and fog-coloured where the sky shows,
// and the cases that leave the visibility alone. Then auto exposure: the
// brightest channel's mean of the lit scene, a frame late.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "postProcessPassScene.h"
#include "renderer/postprocess/lightScatter.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhiShaderManager.h"
#include "support/scopedCvar.h"

using namespace passtest;

namespace sceneLightScatterTest {

qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

constexpr double FRAME = 1.0 / 60.0;
constexpr float FOG[3] = {0.2f, 0.4f, 0.6f};
// The empty depth of progs/world_clear: no surface.
constexpr float SKY_DEPTH = 1000000.0f;

class LightScatterMaskGL : public PassSceneTest {
protected:
    void SetUp() override {
        PassSceneTest::SetUp();
        // Visibility starts at zero without a mask, so whatever a test finds in either was made by
        // its own frames.
        Scene().m_sunVisibility = 0.0f;
        Scene().m_lightScatterSource = nullptr;
        Scene().m_bSunVisible = 1;
        for (int i = 0; i < 3; i++) Scene().m_fogColor[i] = FOG[i];
        // The sun straight behind the eye's back: its point lies ahead.
        const float direction[3] = {0.0f, 1.0f, 0.0f};
        std::copy(direction, direction + 3, Scene().m_lightDirection);
        // Far enough to see the sun point.
        m_view.m_zFar = 20000.0f;
        // Both calls come after the new far distance, so the matrices and the frustum are built
        // with it. The sun point at 11500 units then lies within the 20000.
        m_view.Setup();
        m_view.BuildFrustum();
    }
    // The tests work on the global scene, so every field SetUp changed is put back for the suites
    // that follow.
    void TearDown() override {
        Scene().m_sunVisibility = 0.0f;
        Scene().m_lightScatterSource = nullptr;
        Scene().m_bSunVisible = 0;
        const float down[3] = {0.0f, 0.0f, -1.0f};
        std::copy(down, down + 3, Scene().m_lightDirection);
        for (float& channel : Scene().m_fogColor) channel = 0.0f;
        PassSceneTest::TearDown();
    }

    void Frames(int count) {
        // Holds the frame time at 1/60 s for the whole loop, so each call eases the visibility by
        // 4/60 of what remains, a factor of 0.9333.
        ScopedFrameTime frame(FRAME);
        for (int i = 0; i < count; i++) Scene().DrawLightScatterMask(m_view);
    }
};

TEST_P(LightScatterMaskGL, WithoutTheSunTheShaftsFadeOverSixtySevenFramesAndTheTargetGoesAfter) {
    Scene().m_bSunVisible = 0;
    Scene().m_sunVisibility = 1.0f;
    Scene().m_lightScatterSource = PooledPicture(W / 2, H / 2, std::vector<uint8>(size_t(W / 2 * H / 2 * 4), 0));
    const float step = 1.0f - 4.0f / 60.0f;
    // Checks the test's own arithmetic: the factor to the power of 66 is about 0.0105 and to the
    // power of 67 about 0.0098. The limit of 0.01, below which the visibility drops to exactly
    // zero, falls between those two frames.
    ASSERT_GT(std::pow(step, 66.0f), 0.01f);
    ASSERT_LE(std::pow(step, 67.0f), 0.01f);
    Frames(66);
    EXPECT_NEAR(Scene().m_sunVisibility, std::pow(step, 66.0f), 1e-4f);
    EXPECT_TRUE(Scene().m_lightScatterSource.IsValid()) << "kept while the shafts still show";
    Frames(1);
    EXPECT_EQ(Scene().m_sunVisibility, 0.0f);
    // One more frame is needed: the call that brings the visibility to zero still keeps the
    // target, and the next lets it go.
    Frames(1);
    EXPECT_FALSE(Scene().m_lightScatterSource.IsValid());
}

// Eye distances of a target width x height: the right half shows the sky.
std::vector<float> HalfSky(int width, int height) {
    std::vector<float> depth(static_cast<size_t>(width * height));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The split follows the width passed in, so the picture serves the full-size and the
            // half-size distances alike.
            depth[static_cast<size_t>(y * width + x)] = x < width / 2 ? NEAR_DEPTH : SKY_DEPTH;
        }
    }
    return depth;
}

TEST_P(LightScatterMaskGL, ASunInViewRisesOverTenFramesAndMasksTheGeometry) {
    ScopedCvar scatter(r_lightscatter, "1");
    Upload(g_pRenderScene->GBufferTexture(GBUFFER_DEPTH), HalfSky(W, H).data(), W, H);
    Frames(10);
    // Rising from 0, the gap to 1 shrinks by 0.9333 a frame; after ten frames 0.5016 of it is
    // left. The line below pins the same result as a plain number.
    EXPECT_NEAR(Scene().m_sunVisibility, 1.0f - std::pow(1.0f - 4.0f / 60.0f, 10.0f), 1e-5f);
    EXPECT_NEAR(Scene().m_sunVisibility, 0.4984f, 1e-4f);
    ASSERT_TRUE(Scene().m_lightScatterSource.IsValid());
    qelRHIRenderTarget* source = Scene().m_lightScatterSource.Get();
    EXPECT_EQ(source->m_width, W / 2);
    EXPECT_EQ(source->m_height, H / 2);
    const std::vector<uint8> mask =
        ReadTexture(source->m_colorTextures[0].Get(), static_cast<size_t>(W / 2 * H / 2 * 4));
    // The mask is W / 2 wide, so this point lies a quarter in from its left edge and the next a
    // quarter in from its right, both well away from the border between geometry and sky.
    EXPECT_EQ(gltest::At(mask, W / 2, W / 8, H / 4), (Pixel{0, 0, 0, 255}));
    // The fog colour in bytes: 0.2, 0.4 and 0.6 times 255.
    EXPECT_EQ(gltest::At(mask, W / 2, W / 2 - W / 8, H / 4), (Pixel{51, 102, 153, 255}));
    EXPECT_EQ(Scene().m_bSubRender, 0u);
}

TEST_P(LightScatterMaskGL, OnceTheFrameHandsTheEyeDistancesBackTheHalfSizeOnesMask) {
    ScopedCvar scatter(r_lightscatter, "1");
    // The full-size distances show no sky at all, so a fog-coloured right half can only come from
    // the half-size ones.
    const std::vector<float> everywhereNear(static_cast<size_t>(W * H), NEAR_DEPTH);
    Upload(g_pRenderScene->GBufferTexture(GBUFFER_DEPTH), everywhereNear.data(), W, H);
    Upload(g_pRenderScene->HalfDepthTexture(), HalfSky(W / 2, H / 2).data(), W / 2, H / 2);
    // This reference keeps the texture alive while it is detached from the G-buffer.
    qelRefCountPtr<qelRHITexture> handedBack = g_pRenderScene->m_gBuffer->m_colorTextures[GBUFFER_DEPTH];
    g_pRenderScene->m_gBuffer->Detach(GBUFFER_DEPTH);
    Frames(1);
    // Attached again before the first ASSERT, which would leave the test at once and the G-buffer
    // without its distances.
    g_pRenderScene->m_gBuffer->AttachColor(GBUFFER_DEPTH, handedBack.Get(), RTPF_R32F, 0);
    ASSERT_TRUE(Scene().m_lightScatterSource.IsValid());
    const std::vector<uint8> mask = ReadTexture(Scene().m_lightScatterSource->m_colorTextures[0].Get(),
                                                static_cast<size_t>(W / 2 * H / 2 * 4));
    EXPECT_EQ(gltest::At(mask, W / 2, W / 8, H / 4), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(gltest::At(mask, W / 2, W / 2 - W / 8, H / 4), (Pixel{51, 102, 153, 255}));
}

TEST_P(LightScatterMaskGL, TheSunPointLiesAgainstTheDirectionAndBelowTheEye) {
    ScopedCvar scatter(r_lightscatter, "1");
    // Straight ahead and 79.872 down: 79.872 / 11500 of the half-height
    // tangent (1) below the middle of the screen.
    Frames(1);
    EXPECT_NEAR(Scene().m_sunScreenPosition.x, 0.5f, 1e-4f);
    // Screen y grows downward, so a point below the eye lies past 0.5: half of 79.872 / 11500 adds
    // about 0.0035.
    EXPECT_NEAR(Scene().m_sunScreenPosition.y, 0.5f + 0.5f * 79.872f / 11500.0f, 1e-4f);
    // A sky that sets its height lifts the point by it.
    Scene().m_skyHeight = 79.872f;
    Frames(1);
    // TearDown does not reset this field, so it goes back to zero here, ahead of the checks.
    Scene().m_skyHeight = 0.0f;
    EXPECT_NEAR(Scene().m_sunScreenPosition.x, 0.5f, 1e-4f);
    EXPECT_NEAR(Scene().m_sunScreenPosition.y, 0.5f, 1e-4f);
}

TEST_P(LightScatterMaskGL, OffTwoPlayersOrNoSunspotProgramLeaveTheShaftsAsTheyAre) {
    for (const char* when : {"r_lightscatter 0", "two players", "sunspot unbuilt"}) {
        const std::string w = when;
        ScopedCvar scatter(r_lightscatter, w == "r_lightscatter 0" ? "0" : "1");
        ScopedLocalPlayers players(w == "two players" ? 2 : 1);
        qelRHIShader* sunspot = qelRHI::cShaderManager->FindShader("progs/sunspot");
        const uint8 saved = sunspot->m_bLinkFailed;
        sunspot->m_bLinkFailed = w == "sunspot unbuilt" ? 1 : 0;
        // A value between the two ends: a step toward 1 and a step toward 0 would both show.
        Scene().m_sunVisibility = 0.25f;
        Frames(3);
        // Restored before the checks and before the next round, which looks up the same program.
        sunspot->m_bLinkFailed = saved;
        EXPECT_EQ(Scene().m_sunVisibility, 0.25f) << when;
        EXPECT_FALSE(Scene().m_lightScatterSource.IsValid()) << when;
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, LightScatterMaskGL, testing::Values(false), gltest::ModeName);

// ---------------------------------------------------------------------------
// Auto exposure

class AutoExposureGL : public PassSceneTest {
protected:
    // The read-back buffer the scene makes when it starts.
    void SetUp() override {
        PassSceneTest::SetUp();
        Scene().m_readBackBuffer = State().CreatePixelBuffer(nullptr, 48, RBU_STREAM, false);
    }
    void TearDown() override {
        Scene().m_readBackBuffer = nullptr;
        PassSceneTest::TearDown();
    }
    static void FillScene(uint8 r, uint8 g, uint8 b) {
        // Filling with 255 first leaves the alpha opaque, as the loop writes only the three
        // colours.
        std::vector<uint8> rows(static_cast<size_t>(W * H * 4), 255);
        for (size_t i = 0; i < rows.size(); i += 4) {
            rows[i] = r;
            rows[i + 1] = g;
            rows[i + 2] = b;
        }
        Upload(g_pRenderScene->SceneColorTexture(), rows.data(), W, H);
    }
    std::pair<float, float> Measure() {
        // No mean can be negative, so a value left unwritten by the call stands out.
        float saturation = -1.0f;
        float bloom = -1.0f;
        Scene().UpdateAutoExposure(saturation, bloom);
        return {saturation, bloom};
    }
};

TEST_P(AutoExposureGL, TheBrightestChannelsMeanArrivesAFrameLate) {
    FillScene(128, 128, 128);
    // The result is dropped because it comes from before this picture; the call is made to start
    // the read-back that the next one returns.
    Measure();
    const auto grey = Measure();
    EXPECT_NEAR(grey.first, 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(grey.second, 0.50196f, 1e-5f);
    FillScene(255, 0, 0);
    // The frame reads what the GPU wrote a frame before, never waiting.
    EXPECT_NEAR(Measure().first, 0.50196f, 1e-5f);
    const auto red = Measure();
    // The channel means of pure red are 1, 0 and 0, and the largest counts. An average over the
    // channels would give a third.
    EXPECT_FLOAT_EQ(red.first, 1.0f);
    EXPECT_FLOAT_EQ(red.second, 1.0f);
}

TEST_P(AutoExposureGL, WithoutAutoExposureBothPassesGetNothing) {
    FillScene(255, 255, 255);
    // Leaves a white picture's mean of 1 ready to be read, so the zeros below can only come from
    // the setting.
    Measure();
    ScopedCvar off(r_autoexposure, "0");
    const auto off_ = Measure();
    EXPECT_EQ(off_.first, 0.0f);
    EXPECT_EQ(off_.second, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Emulated, AutoExposureGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneLightScatterTest
