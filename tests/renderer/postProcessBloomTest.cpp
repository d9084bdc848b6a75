// Bloom and saturation over the scene stand-in: what each does to the known
// picture, the values they hand their programs (read back from GL), the
// switches that leave the scene byte-identical, and the pooled targets that
// go back to the cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "game/mapInfo.h"
#include "renderer/postprocess/bloom.h"
#include "renderer/postprocess/saturation.h"
#include "renderer/postProcessPassScene.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

using namespace scenetest;

namespace postProcessBloomTest {

// A game playing the given map entry for the life of the guard.
class ScopedMap : public ScopedGame<> {
public:
    // The guard keeps only the address of the entry, so the map must be declared before the guard
    // and outlive it, as the tests below do.
    explicit ScopedMap(mapInfo_t& map) { (*this)->m_pCurrentMap = &map; }
};

// Programs that fail to link for the life of the guard.
class ScopedLinkFailure {
public:
    // The old flag is read in the initialiser list, before the body overwrites it.
    explicit ScopedLinkFailure(qelRHIShader* shader) : m_shader(shader), m_saved(shader->m_bLinkFailed) {
        m_shader->m_bLinkFailed = 1;
    }
    // Puts back the saved value rather than 0, so a program that had already failed to link still
    // counts as failed afterwards.
    ~ScopedLinkFailure() { m_shader->m_bLinkFailed = m_saved; }
    ScopedLinkFailure(const ScopedLinkFailure&) = delete;
    ScopedLinkFailure& operator=(const ScopedLinkFailure&) = delete;

private:
    qelRHIShader* m_shader;
    uint8 m_saved;
};

// The stand-in with the two passes' own programs built and linked.
class BloomSaturationSceneTest : public SceneStandInTest {
protected:
    // A fatal failure here keeps the test body from running. Without it, a program that did not
    // build would let the byte-identical tests pass for the wrong reason, since the pass would
    // then draw nothing.
    void SetUp() override {
        SceneStandInTest::SetUp();
        for (qelRHIShader* program : {g_postProcessBloom.Program(), g_postProcessBloom.m_pBlurProgram,
                                      g_postProcessSaturation.Program()}) {
            ASSERT_TRUE(program->m_bLoaded && !program->m_bLinkFailed) << program->GetName();
        }
    }
};

// A background column just right of the square, close enough to catch its glow, and the row
// through the square's middle.
constexpr int NEAR_SQUARE_X = SQUARE_X1 + 2, MID_Y = (SQUARE_Y0 + SQUARE_Y1) / 2;

class BloomGL : public BloomSaturationSceneTest {
protected:
    // The flag lives in the global scene and has no guard of its own, so it is cleared here too in
    // case a test ends before resetting it.
    void TearDown() override {
        g_pRenderScene->m_bWireframe = false;
        BloomSaturationSceneTest::TearDown();
    }

    // Draws onto whatever the scene colour holds, so a second call adds its glow to the first
    // one's. A test that compares two glows has to call FillScene in between.
    std::vector<uint8> ApplyBloom() {
        g_postProcessBloom.Apply(m_view);
        return SceneColor();
    }

    // Asks for both halves of one bloom level, the colour target and its texture. A level still in
    // use by the pass would make this false.
    bool CacheHoldsFree(int32 size) {
        const qelRenderTargetCacheKey target(size, size, 1, RBB_COLOR);
        const qelTextureCacheKey texture(size, size, 1, RTPF_RGB8, RTDF_RGB, RTF_LINEAR);
        return qelRenderTargetCache::FindFreeRenderTarget(target) && qelRenderTargetCache::FindFreeTexture(texture);
    }

    // These are set when the fixture is constructed, before SetUp. Tests that need another value
    // stack a second guard on the same cvar, and the value here returns when that guard goes.
    ScopedCvar m_bloom{r_bloom, "1"};
    ScopedCvar m_threshold{r_bloomthreshold, "0.7"};
    ScopedCvar m_alpha{r_bloomalpha, "1.0"};
};

TEST_P(BloomGL, BrightensOnlyTheBrightAreasAndRestoresTheState) {
    const std::vector<uint8> before = SceneColor();
    const std::vector<uint8> after = ApplyBloom();
    Save(before, "bloom_before");
    Save(after, "bloom_after");

    const Pixel glow = At(after, NEAR_SQUARE_X, MID_Y);
    for (int c = 0; c < 3; c++) EXPECT_GT(glow[c], BACKGROUND[c] + 8) << c;
    // The square is already full white, so added light must leave it exactly as it was.
    EXPECT_EQ(At(after, (SQUARE_X0 + SQUARE_X1) / 2, MID_Y), SQUARE);
    // Far from the square there is nothing above the threshold to spread.
    for (auto [x, y] : {std::pair{5, 5}, std::pair{W - 5, H - 5}, std::pair{BAR_X0 + 3, MID_Y}}) {
        EXPECT_EQ(At(after, x, y), At(before, x, y)) << x << "," << y;
    }

    // Bloom draws into square targets of 512, 256 and 128, so the viewport has to return to the
    // scene's size, and the blend functions to ordinary alpha blending, for whatever draws next.
    qelRHIState* state = qelRHI::cState;
    EXPECT_EQ(state->GetViewport()->width, W);
    EXPECT_EQ(state->GetViewport()->height, H);
    EXPECT_EQ(state->m_blendSrcColor, RBF_SRC_ALPHA);
    EXPECT_EQ(state->m_blendDstColor, RBF_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(state->m_depthMask, 1);
}

TEST_P(BloomGL, ProgramsReceiveTheThresholdAndTheLastBlurAxis) {
    ApplyBloom();
    EXPECT_FLOAT_EQ(UniformFloat(g_postProcessBloom.Program(), "uBloomThreshold"), 0.7f);
    // A GL uniform keeps the last value set, so only the final blur draw can be read back here;
    // the draws before it have been overwritten.
    qelRHIShader* blur = g_postProcessBloom.m_pBlurProgram;
    EXPECT_FLOAT_EQ(UniformFloat(blur, "uBlurRadius"), 1.0f);
    EXPECT_EQ(UniformInt(blur, "uBlurType"), 0);
    // The last draw blurs the 128 level back along y.
    EXPECT_FLOAT_EQ(UniformFloat(blur, "uSize"), 128.0f);
    EXPECT_EQ(UniformInt(blur, "uDirection"), 0);
}

// Each case turns off one condition and leaves the others on, so an unchanged picture can be put
// down to that condition alone. A null map means no game is playing, which by itself does not stop
// bloom.
TEST_P(BloomGL, SwitchesOffLeaveTheSceneByteIdentical) {
    const std::vector<uint8> before = SceneColor();
    mapInfo_t noBloom;
    noBloom.bEnableBloom = false;
    struct Case {
        const char* name;
        const char* bloom;
        bool wireframe;
        mapInfo_t* map;
        qelRHIShader* failing;
    } cases[] = {
        {"r_bloom off", "0", false, nullptr, nullptr},
        {"wireframe", "1", true, nullptr, nullptr},
        {"map without bloom", "1", false, &noBloom, nullptr},
        {"bright pass unlinked", "1", false, nullptr, g_postProcessBloom.Program()},
        {"blur unlinked", "1", false, nullptr, g_postProcessBloom.m_pBlurProgram},
    };
    for (const Case& c : cases) {
        ScopedCvar bloom(r_bloom, c.bloom);
        g_pRenderScene->m_bWireframe = c.wireframe;
        // The optionals build a guard only where the case asks for one and drop it at the end of
        // the round, before the next case starts.
        std::optional<ScopedMap> map;
        if (c.map) map.emplace(*c.map);
        std::optional<ScopedLinkFailure> failure;
        if (c.failing) failure.emplace(c.failing);
        EXPECT_TRUE(ApplyBloom() == before) << c.name;
        // An empty pool shows that the pass gave up before taking a target. Returned targets stay
        // counted, so one case that draws would also fail this check in the cases after it.
        EXPECT_EQ(qelRenderTargetCache::RenderTargets().Count(), 0u) << c.name;
        g_pRenderScene->m_bWireframe = false;
    }
    // The counter-check: with a default map entry and every switch on, the same scene does change.
    // Without it the loop would pass even if bloom never drew.
    mapInfo_t withBloom;
    ScopedMap map(withBloom);
    EXPECT_FALSE(ApplyBloom() == before);
}

TEST_P(BloomGL, TargetsAreTheThreeLevelsAndGoBackToTheCache) {
    ApplyBloom();
    // Returned entries still count. Three entries with three different sizes free mean that no
    // level was allocated twice and none is still held.
    EXPECT_EQ(qelRenderTargetCache::RenderTargets().Count(), 3u);
    EXPECT_EQ(qelRenderTargetCache::Textures().Count(), 3u);
    for (int32 size : {512, 256, 128}) EXPECT_TRUE(CacheHoldsFree(size)) << size;
}

// The opacity is clamped to 0..1, scaled by 255 and cut, not rounded: 0.1 gives 25.5 and so 25,
// 0.5 gives 127.5 and so 127, while 1.5 ends at 255 and -0.5 at 0.
TEST_P(BloomGL, CompositeGreyIsTheTruncatedOpacity) {
    struct Case {
        float alpha;
        uint8 grey;
    } cases[] = {{0.1f, 25}, {0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {-0.5f, 0}};
    for (const Case& c : cases) EXPECT_EQ(qelPostProcessBloom::CompositeGrey(c.alpha), c.grey) << c.alpha;

    // The glow over the background scales with the opacity.
    const int full = At(ApplyBloom(), NEAR_SQUARE_X, MID_Y)[2] - BACKGROUND[2];
    // Removes the first glow, which would otherwise be counted again in the second measurement.
    FillScene();
    ScopedCvar faint(r_bloomalpha, "0.1");
    const int tenth = At(ApplyBloom(), NEAR_SQUARE_X, MID_Y)[2] - BACKGROUND[2];
    // At 20 or less, a tenth would be at most 2 and the tolerance below would accept no glow at
    // all.
    EXPECT_GT(full, 20);
    EXPECT_NEAR(tenth, full / 10.0, 2.0);
}

TEST_P(BloomGL, ThresholdRisesWithAnEasedExposure) {
    struct Case {
        const char* threshold;
        float exposure;
        int frames;
        float expected;
    } cases[] = {
        {"0.7", 0.0f, 1, 0.7f},
        {"0.7", 0.1f, 60, 0.7f},    // at or below 0.1 adds nothing
        {"0.7", 0.55f, 1, 0.75f},   // halfway up the curve, a tenth of the way there
        {"0.7", 1.0f, 1, 0.8f},
        {"0.7", 1.0f, 200, 1.0f},   // saturates at 1
        {"0.9", 1.0f, 200, 1.0f},
    };
    for (const Case& c : cases) {
        ScopedCvar threshold(r_bloomthreshold, c.threshold);
        // Clears the easing left by the previous case. Carried over, the 0.05 gained at exposure
        // 0.55 would push the next case past its 0.8, which is 0.7 plus a tenth of the full rise.
        g_postProcessBloom.Init();
        g_postProcessBloom.m_fExposure = c.exposure;
        // Starts at 1 because ApplyBloom makes the last update itself; a case of one frame makes
        // none here.
        for (int i = 1; i < c.frames; i++) g_postProcessBloom.UpdateThreshold();
        ApplyBloom();
        EXPECT_NEAR(UniformFloat(g_postProcessBloom.Program(), "uBloomThreshold"), c.expected, 1e-5)
            << c.threshold << " " << c.exposure << " x" << c.frames;
    }
    // A dark frame after a bright one brings the threshold back down.
    g_postProcessBloom.m_fExposure = 0.0f;
    // The loop's guards are gone, so the fixture's 0.7 applies again. With a tenth of the way
    // covered per frame, 0.9 to the power 300 leaves far less than the 1e-5 allowed.
    for (int i = 0; i < 300; i++) g_postProcessBloom.UpdateThreshold();
    EXPECT_NEAR(g_postProcessBloom.UpdateThreshold(), 0.7f, 1e-5);
}

class SaturationGL : public BloomSaturationSceneTest {
protected:
    std::vector<uint8> ApplySaturation() {
        g_postProcessSaturation.Apply(m_view);
        return SceneColor();
    }

    // How colourful a pixel is, ignoring alpha: any grey gives 0, and (10, 40, 25) gives 30.
    static int Spread(const Pixel& p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}); }

    // A power of 1 is neutral, so in these tests a change of picture comes from the map entry
    // unless a test sets its own power.
    ScopedCvar m_saturation{r_saturation, "1"};
    ScopedCvar m_power{r_saturationpower, "1.0"};
};

TEST_P(SaturationGL, NoColourAndPowerOneLeaveTheSceneByteIdentical) {
    const std::vector<uint8> before = SceneColor();
    // Carries both a colour and a power, so the picture would change if either got through while
    // the pass is switched off or unlinked.
    mapInfo_t tinted;
    tinted.saturation_color[0] = 0.5f;
    tinted.saturation_power = 2.0f;
    struct Case {
        const char* name;
        const char* saturation;
        mapInfo_t* map;
        float exposure;
        bool unlinked;
    } cases[] = {
        {"no map", "1", nullptr, 0.0f, false},
        {"r_saturation off over a tinted map", "0", &tinted, 0.0f, false},
        {"bright frame", "0", nullptr, 1.0f, false},
        {"unlinked", "1", &tinted, 0.0f, true},
    };
    for (const Case& c : cases) {
        ScopedCvar saturation(r_saturation, c.saturation);
        std::optional<ScopedMap> map;
        if (c.map) map.emplace(*c.map);
        std::optional<ScopedLinkFailure> failure;
        if (c.unlinked) failure.emplace(g_postProcessSaturation.Program());
        g_postProcessSaturation.m_fExposure = c.exposure;
        // Whatever blending the previous pass left on.
        qelRHI::cState->SetBlend(true);
        EXPECT_TRUE(ApplySaturation() == before) << c.name;
    }
}

TEST_P(SaturationGL, TintsTowardsTheMapColour) {
    mapInfo_t red;
    red.saturation_color[0] = 0.5f;
    // Power 1 leaves the tint as the only effect to measure.
    red.saturation_power = 1.0f;
    ScopedMap map(red);
    const std::vector<uint8> before = SceneColor();
    const std::vector<uint8> after = ApplySaturation();
    Save(before, "saturation_before");
    Save(after, "saturation_after");

    const Pixel background = At(after, 5, 5);
    EXPECT_GT(background[0], BACKGROUND[0] + 30);
    EXPECT_EQ(background[1], BACKGROUND[1]);
    EXPECT_EQ(background[2], BACKGROUND[2]);
    // Plain addition of the colour would lift the black bar to red; it has to stay black, and the
    // white square white.
    EXPECT_EQ(At(after, BAR_X0 + 3, MID_Y), BAR);
    EXPECT_EQ(At(after, (SQUARE_X0 + SQUARE_X1) / 2, MID_Y), SQUARE);
    EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
}

TEST_P(SaturationGL, MapPowerSaturatesColoursAndLeavesGreys) {
    mapInfo_t vivid;
    vivid.saturation_power = 2.0f;
    ScopedMap map(vivid);
    const std::vector<uint8> after = ApplySaturation();
    // Black and white have a spread of 0, so there is nothing in them to amplify; the background
    // has some colour, and its spread must grow.
    EXPECT_GT(Spread(At(after, 5, 5)), Spread(BACKGROUND) + 20);
    EXPECT_EQ(At(after, BAR_X0 + 3, MID_Y), BAR);
    EXPECT_EQ(At(after, (SQUARE_X0 + SQUARE_X1) / 2, MID_Y), SQUARE);
}

// The cvar's power multiplies the map's, 1.5 x 2.0 = 3.0, and one frame at exposure 1 takes off
// 0.1, giving 2.9. With the switch off or no map, the cvar's 1.5 stands alone and the colour is
// zero. Exposure lowers the power but not the colour.
TEST_P(SaturationGL, ProgramReceivesTheMapValuesDampedByExposure) {
    mapInfo_t entry;
    entry.saturation_color[0] = 0.25f;
    entry.saturation_color[2] = 0.75f;
    entry.saturation_power = 2.0f;
    struct Case {
        const char* saturation;
        const char* power;
        bool map;
        float exposure;
        float expectedPower;
        std::vector<float> expectedColor;
    } cases[] = {
        {"1", "1.5", true, 0.0f, 3.0f, {0.25f, 0.0f, 0.75f, 0.0f}},
        {"1", "1.5", true, 1.0f, 2.9f, {0.25f, 0.0f, 0.75f, 0.0f}},
        {"0", "1.5", true, 0.0f, 1.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"1", "1.5", false, 0.0f, 1.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"1", "1.0", false, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}},  // never below 1
    };
    for (const Case& c : cases) {
        ScopedCvar saturation(r_saturation, c.saturation);
        ScopedCvar power(r_saturationpower, c.power);
        std::optional<ScopedMap> map;
        if (c.map) map.emplace(entry);
        // Restarts the easing, so each case sees exactly one frame of its own exposure. The 0.1
        // taken off in the second case would otherwise still lower the third.
        g_postProcessSaturation.Init();
        g_postProcessSaturation.m_fExposure = c.exposure;
        ApplySaturation();
        qelRHIShader* program = g_postProcessSaturation.Program();
        EXPECT_NEAR(UniformFloat(program, "uSaturationPower"), c.expectedPower, 1e-5) << c.saturation << c.map;
        // Exact comparison works because 0.25 and 0.75 have exact float forms.
        EXPECT_EQ(UniformFloats(program, "uSaturationColor", 4), c.expectedColor) << c.saturation << c.map;
    }
}

class BloomAndSaturationGL : public BloomSaturationSceneTest {};

TEST_P(BloomAndSaturationGL, PoolsDoNotGrowOverAHundredFrames) {
    ScopedCvar bloom(r_bloom, "1");
    mapInfo_t entry;
    // With no colour and a power of 1 the saturation would leave the scene as it is; the tint
    // gives it work in each frame.
    entry.saturation_color[1] = 0.2f;
    ScopedMap map(entry);
    const passtest::PoolSizes settled = passtest::ExpectPoolsSteadyOverAHundredFrames([this] {
        g_postProcessBloom.Apply(m_view);
        g_postProcessSaturation.Apply(m_view);
    });
    // A steady pool could still have settled too large, so the number itself is checked as well.
    EXPECT_EQ(settled.targets, 4u);  // three bloom levels and the saturation's scene-size copy
}

// Each fixture needs its own instantiation, as a TEST_P suite without one runs none of its tests.
INSTANTIATE_TEST_SUITE_P(Emulated, BloomGL, testing::Values(false), gltest::ModeName);
INSTANTIATE_TEST_SUITE_P(Emulated, SaturationGL, testing::Values(false), gltest::ModeName);
INSTANTIATE_TEST_SUITE_P(Emulated, BloomAndSaturationGL, testing::Values(false), gltest::ModeName);

}  // namespace postProcessBloomTest
