// Light shafts over the scene stand-in with the shipped program: light is
// added around the sun and nowhere far from it, nothing changes without the
// switch, a visible sun or a source (and the source then stays with the
// scene), the exposure uniform is the cvar over a hundred, the shafts fade
// towards the screen's corners, and the pass hands back every pooled object.

#include <cmath>

#include "postProcessPassScene.h"
#include "renderer/postprocess/lightScatter.h"
#include "support/scopedCvar.h"

using namespace passtest;

namespace postProcessLightScatterTest {

constexpr int SOURCE_W = W / 2, SOURCE_H = H / 2;

// The sun a quarter of the way in from the top left; rows of the scene are
// counted from the bottom.
constexpr float SUN_X = 0.25f, SUN_Y = 0.25f;
constexpr int SUN_PIXEL_X = 80, SUN_PIXEL_Y = H - 60;

// A black half-size source with a white disc of the given radius (in source
// pixels) around the sun, or white all over for a radius below 0.
std::vector<uint8> SunSource(float radius) {
    std::vector<uint8> rows(static_cast<size_t>(SOURCE_W * SOURCE_H * 4), 0);
    const float cx = SUN_X * SOURCE_W, cy = (1.0f - SUN_Y) * SOURCE_H;
    for (int y = 0; y < SOURCE_H; y++) {
        for (int x = 0; x < SOURCE_W; x++) {
            const bool lit = radius < 0.0f || std::hypot(x + 0.5f - cx, y + 0.5f - cy) <= radius;
            for (int c = 0; c < 4; c++) rows[static_cast<size_t>((y * SOURCE_W + x) * 4 + c)] = lit ? 255 : 0;
        }
    }
    return rows;
}

class LightScatterGL : public PassSceneTest {
protected:
    void SetUp() override {
        PassSceneTest::SetUp();
        m_saved = {g_pRenderScene->m_sunScreenPosition, g_pRenderScene->m_sunVisibility};
    }
    void TearDown() override {
        g_pRenderScene->m_sunScreenPosition = m_saved.position;
        g_pRenderScene->m_sunVisibility = m_saved.visibility;
        PassSceneTest::TearDown();
    }

    static void PrepareSun(float x, float y, float visibility, const std::vector<uint8>& source) {
        g_pRenderScene->m_sunScreenPosition = {x, y, 0.5f};
        g_pRenderScene->m_sunVisibility = visibility;
        g_pRenderScene->m_lightScatterSource = PooledPicture(SOURCE_W, SOURCE_H, source);
    }

    // The scene colour all black, so that what the pass adds reads back as is.
    static void BlackScene() {
        const std::vector<uint8> black(static_cast<size_t>(W * H * 4), 0);
        Upload(g_pRenderScene->SceneColorTexture(), black.data(), W, H);
    }

    struct {
        qelVec3 position;
        float visibility;
    } m_saved{};
    ScopedCvar m_switch{r_lightscatter, "1"};
};

TEST_P(LightScatterGL, ProgramBuildsFromItsOwnSource) { ExpectOwnProgram(g_postProcessLightScatter.Program()); }

TEST_P(LightScatterGL, AddsLightAroundTheSunAndNoneFarFromIt) {
    PrepareSun(SUN_X, SUN_Y, 1.0f, SunSource(6.0f));
    const std::vector<uint8> before = SceneColor();
    g_postProcessLightScatter.Apply(m_view);
    const std::vector<uint8> after = SceneColor();
    Save(before, "lightScatter_before");
    Save(after, "lightScatter_after");

    const Pixel sunBefore = At(before, SUN_PIXEL_X, SUN_PIXEL_Y);
    const Pixel sun = At(after, SUN_PIXEL_X, SUN_PIXEL_Y);
    const Pixel near = At(after, SUN_PIXEL_X + 30, SUN_PIXEL_Y);
    const Pixel farther = At(after, SUN_PIXEL_X + 60, SUN_PIXEL_Y);
    for (int c = 0; c < 3; c++) {
        EXPECT_GE(sun[c], sunBefore[c] + 60) << c;
        EXPECT_GT(near[c], sunBefore[c]) << c;
        EXPECT_GE(near[c], farther[c]) << c;
    }
    EXPECT_GT(near[0], farther[0]);
    // The mirror image of the sun's row and the far corner get nothing.
    EXPECT_EQ(At(after, SUN_PIXEL_X, H - 1 - SUN_PIXEL_Y), At(before, SUN_PIXEL_X, H - 1 - SUN_PIXEL_Y));
    EXPECT_EQ(At(after, W - 1, 0), At(before, W - 1, 0));
    // The scene renderer makes a new source for the next frame.
    EXPECT_FALSE(g_pRenderScene->m_lightScatterSource.IsValid());
    EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
    EXPECT_EQ(qelRHI::cState->m_blendSrcColor, RBF_SRC_ALPHA);
    EXPECT_EQ(qelRHI::cState->m_blendDstColor, RBF_ONE_MINUS_SRC_ALPHA);
}

TEST_P(LightScatterGL, DrawsNothingWithoutSwitchSunOrSourceAndKeepsTheSource) {
    struct Case {
        const char* name;
        const char* lightscatter;
        float visibility;
        bool source;
    } cases[] = {
        {"switch off", "0", 1.0f, true},
        {"visibility 0", "1", 0.0f, true},
        {"visibility below 0", "1", -0.5f, true},
        {"no source", "1", 1.0f, false},
    };
    for (const Case& c : cases) {
        ScopedCvar lightscatter(r_lightscatter, c.lightscatter);
        PrepareSun(SUN_X, SUN_Y, c.visibility, SunSource(6.0f));
        if (!c.source) g_pRenderScene->m_lightScatterSource = nullptr;
        const qelRHIRenderTarget* source = g_pRenderScene->m_lightScatterSource.Get();
        const std::vector<uint8> before = SceneColor();
        g_postProcessLightScatter.Apply(m_view);
        EXPECT_TRUE(SceneColor() == before) << c.name;
        EXPECT_EQ(g_pRenderScene->m_lightScatterSource.Get(), source) << c.name;
        g_pRenderScene->m_lightScatterSource = nullptr;
    }
}

TEST_P(LightScatterGL, SendsTheSunAndTheExposureOverAHundred) {
    ScopedCvar exposure(r_lightscatterexposure, "0.25");
    PrepareSun(SUN_X, 0.75f, 1.0f, SunSource(6.0f));
    g_postProcessLightScatter.Apply(m_view);
    const qelRHIShader* program = g_postProcessLightScatter.Program();
    EXPECT_FLOAT_EQ(UniformFloat(program, "uExposure"), 0.0025f);
    EXPECT_EQ(UniformFloats(program, "uLightCoordinate", 3), (std::vector<float>{SUN_X, 0.75f, 0.5f}));
}

// The alpha of the shafts by the formula with an exact square root.
int ExpectedFade(float x, float y, float visibility) {
    const double d = std::hypot(2.0 * x - 1.0, 2.0 * y - 1.0);
    const double t = std::min(1.0, 0.5 * std::pow(d, 1.25));
    return static_cast<int>((1.0 - t) * visibility * 255.0);
}

TEST(LightScatterFade, FullInTheMiddleFadingTowardsTheEdges) {
    struct Case {
        float x, y, visibility;
        int expected;
    } cases[] = {
        {0.5f, 0.5f, 1.0f, 255},   {0.5f, 0.5f, 0.5f, 127}, {0.0f, 0.0f, 1.0f, 58},
        {1.0f, 1.0f, 1.0f, 58},    {1.0f, 0.5f, 1.0f, 127}, {2.0f, 0.5f, 1.0f, 0},
        {0.3f, 0.8f, 0.8f, ExpectedFade(0.3f, 0.8f, 0.8f)}, {0.5f, 0.5f, 2.0f, 255},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(qelPostProcessLightScatter::EdgeFade(c.x, c.y, c.visibility), c.expected, 1)
            << c.x << "," << c.y << " visibility " << c.visibility;
    }
}

// Over a source lit everywhere the shafts add the same light to every pixel,
// so the added light follows the fade alone: a corner sun adds 58/255 of
// what a centred one does.
TEST_P(LightScatterGL, CornerSunAddsTheFadedShareOfTheLight) {
    ScopedCvar exposure(r_lightscatterexposure, "0.1");
    BlackScene();
    PrepareSun(0.5f, 0.5f, 1.0f, SunSource(-1.0f));
    g_postProcessLightScatter.Apply(m_view);
    const int centred = At(SceneColor(), W / 2, H / 2)[0];
    ASSERT_GT(centred, 100);
    ASSERT_LT(centred, 250);

    BlackScene();
    PrepareSun(0.0f, 0.0f, 1.0f, SunSource(-1.0f));
    g_postProcessLightScatter.Apply(m_view);
    const std::vector<uint8> corner = SceneColor();
    Save(corner, "lightScatter_cornerSun");
    EXPECT_NEAR(At(corner, W / 2, H / 2)[0], centred * 58.0 / 255.0, 2.0);
    EXPECT_NEAR(At(corner, W - 10, 10)[1], centred * 58.0 / 255.0, 2.0);
}

TEST_P(LightScatterGL, PoolsDoNotGrowOverAHundredFrames) {
    ExpectPoolsSteadyOverAHundredFrames([this] {
        PrepareSun(SUN_X, SUN_Y, 1.0f, SunSource(6.0f));
        g_postProcessLightScatter.Apply(m_view);
    });
}

INSTANTIATE_TEST_SUITE_P(Emulated, LightScatterGL, testing::Values(false), gltest::ModeName);

}  // namespace postProcessLightScatterTest