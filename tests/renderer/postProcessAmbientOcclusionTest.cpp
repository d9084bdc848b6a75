// The ambient-occlusion passes over the scene stand-in, with the game
// package's programs and noise texture: what each mode writes into the
// deferred lighting's shadow buffer around a depth step, when the passes
// stand down, the settings and kernel they draw with, the depth chain of
// SAO, the edge-preserving blur, and the pools staying flat over frames.
// Before and after pictures of the shadow buffer go to test-output/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "math/random.h"
#include "renderer/draw2D.h"
#include "renderer/image.h"
#include "renderer/postprocess/bilateralBlur.h"
#include "renderer/postprocess/sao.h"
#include "renderer/postprocess/ssao.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/postProcessPassScene.h"
#include "renderer/texture.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "support/scopedCvar.h"

using namespace scenetest;

namespace postProcessAmbientOcclusionTest {

// An untouched shadow buffer holds this in all four channels; occlusion lowers the colour from
// here.
constexpr uint8 WHITE = 255;
// A step well inside the occlusion radius (16 world units in every mode).
constexpr float SHALLOW_FAR_DEPTH = NEAR_DEPTH + 10.0f;
// Four bytes for each pixel of a scene-sized RGBA8 texture.
constexpr size_t SCENE_BYTES = static_cast<size_t>(W * H * 4);
// Fixed, so that the random sample kernel, and with it the darkening the thresholds below are set
// for, is the same in each run.
constexpr uint32 KERNEL_SEED = 20261213;

#ifdef QEL_GAME_PACKAGE

class AmbientOcclusionGL : public SceneStandInTest {
protected:
    // The package must be mounted before the passes look their programs up.
    // The kernel is drawn from the twister when the passes start: seeded
    // here, it does not depend on what the cases before drew.
    void SetUp() override {
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        qelMath::SeedTwister(KERNEL_SEED);
        SceneStandInTest::SetUp();
    }

    void TearDown() override {
        SceneStandInTest::TearDown();
        g_pPakFile->Shutdown();
    }

    // Depth near left of x = W / 2, far from there on, in both depth targets.
    static void UploadDepthStep(float nearDepth, float farDepth) {
        std::vector<float> depth(static_cast<size_t>(W * H));
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) depth[static_cast<size_t>(y * W + x)] = x < W / 2 ? nearDepth : farDepth;
        }
        // The half-size copy has its step at W / 4, the same place on the screen as W / 2 in the
        // full one, so a pass sees the same scene whichever of the two it samples.
        std::vector<float> half(static_cast<size_t>((W / 2) * (H / 2)));
        for (int y = 0; y < H / 2; y++) {
            for (int x = 0; x < W / 2; x++) half[static_cast<size_t>(y * (W / 2) + x)] = x < W / 4 ? nearDepth : farDepth;
        }
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_DEPTH), depth.data(), W, H);
        Upload(g_pRenderScene->HalfDepthTexture(), half.data(), W / 2, H / 2);
    }

    // A white shadow buffer as the deferred lighting makes it.
    void MakeWhiteShadowBuffer() {
        // Shadow maps on makes the scene create the buffer, and mode 0 keeps the occlusion passes
        // from drawing into it. Both settings end with this function, so a caller sets its own
        // mode afterwards.
        ScopedCvar shadowmaps(r_shadowmaps, "1");
        ScopedCvar mode(r_ambientOcclusionMode, "0");
        g_pRenderScene->ApplyAmbientOcclusion(m_view);
        ASSERT_TRUE(g_pRenderScene->m_shadowBuffer.IsValid());
    }

    // Needs a valid shadow buffer, so MakeWhiteShadowBuffer or ApplyAmbientOcclusion has to run
    // first.
    static std::vector<uint8> ShadowBuffer() {
        return ReadTexture(g_pRenderScene->m_shadowBuffer->m_colorTextures[0].Get(), SCENE_BYTES);
    }

    // Red alone stands for the grey value. The middle row is enough because the depth step runs
    // straight down the picture.
    static uint8 Grey(const std::vector<uint8>& pixels, int x) { return At(pixels, x, H / 2)[0]; }

    // Looks at alpha too, so a pass that changed nothing but alpha would also be noticed.
    static bool AllWhite(const std::vector<uint8>& pixels) {
        return std::all_of(pixels.begin(), pixels.end(), [](uint8 byte) { return byte == WHITE; });
    }

    // Runs the pass the scene would run for the mode over a white shadow
    // buffer and returns the buffer.
    std::vector<uint8> Occlude(const char* mode, const std::string& picture) {
        // The order matters: the helper runs in mode 0, so the wanted mode is set only after it.
        // The pass is then called directly, not through the scene, and its own mode check must let
        // it through: mode 3 belongs to SAO, modes 1 and 2 to SSAO. An empty picture name saves no
        // images.
        MakeWhiteShadowBuffer();
        const std::vector<uint8> before = ShadowBuffer();
        ScopedCvar aoMode(r_ambientOcclusionMode, mode);
        if (std::string(mode) == "3") {
            g_postProcessSAO.Apply(m_view);
        } else {
            g_postProcessSSAO.Apply(m_view);
        }
        std::vector<uint8> after = ShadowBuffer();
        if (!picture.empty()) {
            Save(before, picture + "_before");
            Save(after, picture + "_after");
        }
        return after;
    }
};

// One mode over one depth of the far side. The near side is at NEAR_DEPTH in each case, so
// farDepth alone decides whether the step lies within the radius.
struct StepCase {
    const char* name;
    const char* mode;
    float farDepth;
    bool darkened;  // the far side next to the step
};

// A step of 10 units is inside the radius of 16, so the far ground beside it is partly hidden by
// the near side and darkens. With the background at FAR_DEPTH the same edge must leave no dark
// rim.
TEST_P(AmbientOcclusionGL, DarkensTheFarSideOfAStepWithinTheRadiusOnly) {
    const StepCase cases[] = {
        {"ssao_quarter", "1", SHALLOW_FAR_DEPTH, true}, {"ssao_full", "2", SHALLOW_FAR_DEPTH, true},
        {"sao", "3", SHALLOW_FAR_DEPTH, true},
        // The stand-in's background lies 900 units behind: no halo.
        {"ssao_quarter_distant", "1", FAR_DEPTH, false}, {"ssao_full_distant", "2", FAR_DEPTH, false},
        {"sao_distant", "3", FAR_DEPTH, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        UploadDepthStep(NEAR_DEPTH, c.farDepth);
        // Taken before the pass, to compare with the scene colour after it.
        const std::vector<uint8> scene = SceneColor();
        const std::vector<uint8> shadow = Occlude(c.mode, std::string("ao_") + c.name);

        // The darkest of the first pixels past the step.
        uint8 darkest = WHITE;
        // The minimum over eight columns is used because noise and blur decide which of them comes
        // out darkest.
        for (int x = W / 2; x < W / 2 + 8; x++) darkest = std::min(darkest, Grey(shadow, x));
        if (c.darkened) {
            // The limits 220 and 250 lie well apart, so a faint trace of occlusion passes neither
            // as darkened nor as clear.
            EXPECT_LT(darkest, 220);
        } else {
            EXPECT_GE(darkest, 250);
        }
        // The near side looks across the step at nothing; flat ground away
        // from it occludes nothing.
        for (int x : {10, W / 2 - 10, W - 10}) EXPECT_GE(Grey(shadow, x), 250) << x;
        // Occlusion goes into the colour channels only, so alpha stays full even inside the
        // darkened strip.
        EXPECT_EQ(At(shadow, W / 2 + 2, H / 2)[3], WHITE);
        EXPECT_TRUE(SceneColor() == scene) << "only the shadow buffer is written";
        // The passes draw some steps into smaller targets, mode 1 at half the scene size for
        // example, and must set the viewport back to the full scene for whatever draws next.
        EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
        EXPECT_EQ(qelRHI::cState->GetViewport()->height, H);
    }
}

// Uses the shallow step that darkens the buffer in modes 1 to 3, so a buffer that stays white
// means that no pass drew, not that there was nothing to occlude.
TEST_P(AmbientOcclusionGL, WritesNothingInMode0WithTwoPlayersOrForTheOtherPassesMode) {
    UploadDepthStep(NEAR_DEPTH, SHALLOW_FAR_DEPTH);
    {
        ScopedCvar shadowmaps(r_shadowmaps, "1");
        ScopedCvar mode(r_ambientOcclusionMode, "0");
        g_pRenderScene->ApplyAmbientOcclusion(m_view);
        EXPECT_TRUE(AllWhite(ShadowBuffer())) << "mode 0";
    }
    {
        // With two local players the scene skips the passes in each of the three modes.
        ScopedLocalPlayers two(2);
        for (const char* mode : {"1", "2", "3"}) {
            ScopedCvar aoMode(r_ambientOcclusionMode, mode);
            g_pRenderScene->ApplyAmbientOcclusion(m_view);
            EXPECT_TRUE(AllWhite(ShadowBuffer())) << "two players, mode " << mode;
        }
    }
    // Each pass checks the mode itself.
    MakeWhiteShadowBuffer();
    {
        // Calls each pass directly while the other one's mode is set, which goes around the choice
        // made in ApplyAmbientOcclusion and leaves only the check inside the pass.
        ScopedCvar mode(r_ambientOcclusionMode, "3");
        g_postProcessSSAO.Apply(m_view);
    }
    {
        ScopedCvar mode(r_ambientOcclusionMode, "1");
        g_postProcessSAO.Apply(m_view);
    }
    EXPECT_TRUE(AllWhite(ShadowBuffer())) << "each pass outside its mode";
}

// What the SSAO program received and drew into.
struct SentCase {
    const char* name;
    const char* mode;
    const char* overrideSettings;
    const char* kernelSize;
    const char* radius;
    const char* downsamples;
    // What is left of the requested size after the preset or the limits of 1 and 128 are applied.
    int expectedKernelSize;
    float expectedRadius;
    int drawnShift;  // of the scene size
    // The step the blur is given: 1 at levels 0 and 1, 4 at level 3.
    float expectedStrides;
};

// The two preset rows set 32, 24 and 0 in the cvars and still expect the values of their mode, so
// a preset must ignore the cvars. The override rows test both limits: a kernel size of 500 is cut
// to 128, and 0 is raised to 1 so that at least one sample is taken. The radius of 40 passes
// through unchanged.
TEST_P(AmbientOcclusionGL, SSAOSendsTheClampedKernelSizeAllVectorsAndDrawsAtTheLevel) {
    const SentCase cases[] = {
        {"preset1", "1", "0", "32", "24", "0", 16, 16.0f, 1, 1.0f},
        {"preset2", "2", "0", "32", "24", "0", 9, 16.0f, 0, 1.0f},
        {"override500", "1", "1", "500", "40", "3", 128, 40.0f, 3, 4.0f},
        {"override0", "2", "1", "0", "24", "0", 1, 24.0f, 0, 1.0f},
    };
    const qelRHIShader* ssao = g_postProcessSSAO.Program();
    const qelRHIShader* blur = g_postProcessBilateralBlur.Program();
    for (const SentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCvar overrideSettings(r_ssaooverridesettings, c.overrideSettings);
        ScopedCvar kernelSize(r_ssaokernelsize, c.kernelSize);
        ScopedCvar radius(r_ssaooccluderadius, c.radius);
        ScopedCvar downsamples(r_ssaodownsamples, c.downsamples);
        // Empties the pool, so that a texture found below was made by this case and not left over
        // from an earlier one.
        qelRenderTargetCache::Clear();
        Occlude(c.mode, "");

        EXPECT_EQ(UniformInt(ssao, "uKernelSize"), c.expectedKernelSize);
        EXPECT_EQ(qelPostProcessSSAO::KernelSize(), c.expectedKernelSize);
        EXPECT_EQ(UniformFloat(ssao, "uOccludeRadius"), c.expectedRadius);
        // The last vector goes too, whatever size the kernel was built for.
        const std::vector<float> last = UniformFloats(ssao, "uSampleKernel[127]", 3);
        const qelVec3& kept = qelPostProcessSSAO::SampleKernel()[127];
        EXPECT_EQ(last, (std::vector<float>{kept.x, kept.y, kept.z}));
        // Rules out a match of zeros with zeros: an entry that was never filled would otherwise
        // pass the comparison above.
        EXPECT_GT(kept.UnitSq(), 0.0f);
        EXPECT_EQ(UniformFloat(blur, "uStrides"), c.expectedStrides);

        // The occlusion was drawn into a nearest-filtered texture of the
        // level's size; the blur draws into linear ones.
        const int width = W >> c.drawnShift;
        const int height = H >> c.drawnShift;
        EXPECT_NE(qelRenderTargetCache::FindFreeTexture({width, height, 1, RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST}),
                  nullptr);
        if (c.drawnShift == 0) {
            // At full size there must be no half-size nearest texture either, or the occlusion
            // would have been drawn at the wrong level as well.
            EXPECT_EQ(qelRenderTargetCache::FindFreeTexture({W / 2, H / 2, 1, RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST}),
                      nullptr);
        }
    }
}

// The noise turns the sample kernel differently from pixel to pixel. It has to repeat, since it is
// only 64 texels wide and is laid over a wider screen.
TEST_P(AmbientOcclusionGL, SSAOInitLoadsThePackagedNoiseToRepeatAndKeepsItOverShutdown) {
    qelTexture* noise = g_postProcessSSAO.NoiseTexture();
    ASSERT_NE(noise, nullptr);
    EXPECT_STREQ(noise->GetName(), "textures/special/noise.png");
    EXPECT_EQ(noise->Wrap(), static_cast<uint32>(RTW_REPEAT));
    EXPECT_EQ(noise->Filter(), static_cast<uint32>(RTF_LINEAR));
    EXPECT_NE(noise, g_pRenderResources->LoadTextureFromFile("_default", RTW_CLAMP, RTF_NEAREST)) << "made by the build";
    EXPECT_EQ(noise->m_width, 64);

    // Every texel a unit rotation about z.
    qelImage image;
    image.LoadFromFile("textures/special/noise.png");
    ASSERT_FALSE(image.IsEmpty());
    for (int32 y = 0; y < image.m_height; y++) {
        for (int32 x = 0; x < image.m_width; x++) {
            const uint8* texel = image.Pixel(x, y);
            // Maps a byte from 0..255 to -1..1. Rounding to a byte shifts each component by up to
            // 1/255, which moves the squared length by about 0.011 at most, hence the tolerance of
            // 0.02.
            const float c = texel[0] / 255.0f * 2.0f - 1.0f;
            const float s = texel[1] / 255.0f * 2.0f - 1.0f;
            ASSERT_NEAR(c * c + s * s, 1.0f, 0.02f) << x << "," << y;
            // 128 is the byte for zero, 127.5 rounded up, so the texel has no z part and the
            // rotation keeps the kernel on its side of the surface.
            ASSERT_EQ(texel[2], 128) << x << "," << y;
        }
    }

    g_pRenderPostProcess->Shutdown();
    EXPECT_EQ(g_postProcessSSAO.NoiseTexture(), noise);
    // Starts the passes again, so that TearDown finds them running as SetUp left them.
    g_pRenderPostProcess->Init();
    EXPECT_EQ(g_postProcessSSAO.NoiseTexture(), noise) << "the registry hands out the loaded texture again";
}

TEST_P(AmbientOcclusionGL, SAODepthChainHoldsTheStepAtItsSmallestLevel) {
    UploadDepthStep(NEAR_DEPTH, SHALLOW_FAR_DEPTH);
    // Without this, a target of the same small size from an earlier draw could be found below in
    // place of the one this pass used.
    qelRenderTargetCache::Clear();
    Occlude("3", "");
    int width = 0;
    int height = 0;
    // 320 / 32 = 10 and 240 / 32 = 7.5, cut down to 7.
    qelPostProcessSAO::MipLevelSize(5, W, H, width, height);
    ASSERT_EQ(width, 10);
    ASSERT_EQ(height, 7);
    // The smallest level's target went back with the chain attached.
    qelRHIRenderTarget* smallest = qelRenderTargetCache::FindFreeRenderTarget({width, height, 1, RBB_COLOR});
    ASSERT_NE(smallest, nullptr);
    qelRHITexture* chain = smallest->m_colorTextures[0].Get();
    ASSERT_NE(chain, nullptr);
    std::vector<float> level(static_cast<size_t>(width * height));
    qelRHI::cState->SetActiveTextureUnit(0);
    qelRHI::cState->BindTexture(chain);
    // Reads level 5 alone, one float for each texel. The vector has to be sized for exactly that
    // level, because GL writes the whole level without knowing how much room there is.
    qglGetTexImage(GL_TEXTURE_2D, 5, GL_RED, GL_FLOAT, level.data());
    // Texel x covers scene columns 32x..32x+31: the step at 160 is texel 5.
    for (int y : {0, height - 1}) {
        // Exact comparison works because the step falls on a texel border: texel 4 covers columns
        // 128 to 159 and texel 5 covers 160 to 191, so neither of them mixes the two depths.
        EXPECT_EQ(level[static_cast<size_t>(y * width + 4)], NEAR_DEPTH) << y;
        EXPECT_EQ(level[static_cast<size_t>(y * width + 5)], SHALLOW_FAR_DEPTH) << y;
        EXPECT_EQ(level[static_cast<size_t>(y * width + 0)], NEAR_DEPTH) << y;
        EXPECT_EQ(level[static_cast<size_t>(y * width + width - 1)], SHALLOW_FAR_DEPTH) << y;
    }
}

// Both cases blur the same black and white picture; only the depth behind it differs.
struct BlurEdgeCase {
    const char* name;
    float farDepth;
    bool edgeKept;
};

// The blur weighs neighbours by depth. Over the step, pixels 159 and 160 lie at different depths
// and must not mix, so they stay close to 0 and 255. On flat depth nothing separates them, and
// both must move towards grey.
TEST_P(AmbientOcclusionGL, BilateralBlurKeepsAnEdgeOnADepthStepAndSoftensOneWithout) {
    const BlurEdgeCase cases[] = {{"depthStep", SHALLOW_FAR_DEPTH, true}, {"flat", NEAR_DEPTH, false}};
    for (const BlurEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        UploadDepthStep(NEAR_DEPTH, c.farDepth);
        // Black left of the step, white right of it.
        qelRefCountPtr<qelRHIRenderTarget> target(qelRenderTargetCache::GetRenderTarget(W, H, RBB_COLOR));
        target->AttachColor(0, qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST),
                            RTPF_RGBA8, 0);
        std::vector<uint8> halves(SCENE_BYTES);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                for (int channel = 0; channel < 4; channel++) {
                    // Black is written to the colour channels only. Alpha is 255 everywhere, so
                    // the alpha check after the blur expects it unchanged.
                    halves[static_cast<size_t>((y * W + x) * 4 + channel)] = x < W / 2 && channel < 3 ? 0 : WHITE;
                }
            }
        }
        Upload(target->m_colorTextures[0].Get(), halves.data(), W, H);

        // Apply takes the target by reference and leaves the blurred result in it, so the size and
        // the texture are read from target again afterwards.
        g_postProcessBilateralBlur.Apply(target, 0, 1.0f);
        // Stops here on a wrong size, because the read below expects a full scene of bytes.
        ASSERT_EQ(target->m_width, W);
        const std::vector<uint8> blurred = ReadTexture(target->m_colorTextures[0].Get(), SCENE_BYTES);
        Save(blurred, std::string("bilateralBlur_") + c.name);
        if (c.edgeKept) {
            EXPECT_LE(Grey(blurred, W / 2 - 1), 2);
            EXPECT_GE(Grey(blurred, W / 2), 253);
        } else {
            EXPECT_GT(Grey(blurred, W / 2 - 1), 20);
            EXPECT_LT(Grey(blurred, W / 2), 235);
        }
        // Far from the edge each side is a single colour, so the blur must return it unchanged in
        // both cases.
        EXPECT_LE(Grey(blurred, 10), 2);
        EXPECT_GE(Grey(blurred, W - 10), 253);
        EXPECT_EQ(At(blurred, W / 2, H / 2)[3], WHITE);
        // Takes the texture off before the reference to the target goes out of scope, so the
        // target is not released with it still attached.
        target->Detach(0);
    }
}

// The level is held to 0..3: -1 draws at full size like 0, and 5 draws at W / 8 like 3. The target
// starts at full size each time, so the size read after Apply is the one the blur chose.
TEST_P(AmbientOcclusionGL, BilateralBlurDrawsAtTheLevelsSize) {
    const struct {
        int level;
        int width;
        int height;
    } cases[] = {{-1, W, H}, {0, W, H}, {1, W / 2, H / 2}, {2, W / 4, H / 4}, {3, W / 8, H / 8}, {5, W / 8, H / 8}};
    for (const auto& c : cases) {
        qelRefCountPtr<qelRHIRenderTarget> target(qelRenderTargetCache::GetRenderTarget(W, H, RBB_COLOR));
        target->AttachColor(0, qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST),
                            RTPF_RGBA8, 0);
        g_postProcessBilateralBlur.Apply(target, c.level, 1.0f);
        EXPECT_EQ(target->m_width, c.width) << c.level;
        EXPECT_EQ(target->m_height, c.height) << c.level;
        target->Detach(0);
    }
    // An empty reference must be accepted and stay empty: the blur neither reads through it nor
    // puts a target of its own there.
    qelRefCountPtr<qelRHIRenderTarget> none;
    g_postProcessBilateralBlur.Apply(none, 0, 1.0f);
    EXPECT_FALSE(none.IsValid());
}

// Goes through the scene's own entry point, so that creating the shadow buffer is part of each
// frame measured.
TEST_P(AmbientOcclusionGL, PoolsDoNotGrowOverAHundredFrames) {
    UploadDepthStep(NEAR_DEPTH, SHALLOW_FAR_DEPTH);
    for (const char* mode : {"1", "2", "3"}) {
        SCOPED_TRACE(mode);
        ScopedCvar aoMode(r_ambientOcclusionMode, mode);
        // Each mode starts from empty pools, so what one mode needs cannot hide growth in the
        // next.
        qelRenderTargetCache::Clear();
        passtest::ExpectPoolsSteadyOverAHundredFrames(
            [this] {
                g_pRenderScene->ApplyAmbientOcclusion(m_view);
                // Lets go of the shadow buffer at the end of a frame. Were it kept, its target
                // would stay in use and the next frame would not have to create one.
                g_pRenderScene->m_shadowBuffer = nullptr;
            },
            2);
    }
}

// The single value false runs each case once.
INSTANTIATE_TEST_SUITE_P(Emulated, AmbientOcclusionGL, testing::Values(false), gltest::ModeName);

#endif

struct SettingsCase {
    const char* name;
    const char* mode;
    const char* overrideSettings;
    ssaoSettings_t expected;
};

// Reads the settings without drawing, so it needs neither the game package nor a GL fixture and
// stays outside the #ifdef.
TEST(SSAOSettings, PresetsByModeUnlessOverridden) {
    // These three values stay set for all the cases. The first two must come out as the presets in
    // spite of them, and only the override may return them.
    ScopedCvar kernelSize(r_ssaokernelsize, "500");
    ScopedCvar radius(r_ssaooccluderadius, "40");
    ScopedCvar downsamples(r_ssaodownsamples, "3");
    const SettingsCase cases[] = {
        {"mode1", "1", "0", {16, 16.0f, 1}},
        {"mode2", "2", "0", {9, 16.0f, 0}},
        // The limits apply when the pass draws.
        {"override", "2", "1", {500, 40.0f, 3}},
    };
    for (const SettingsCase& c : cases) {
        ScopedCvar mode(r_ambientOcclusionMode, c.mode);
        ScopedCvar overrideSettings(r_ssaooverridesettings, c.overrideSettings);
        const ssaoSettings_t settings = qelPostProcessSSAO::Settings();
        EXPECT_EQ(settings.kernelSize, c.expected.kernelSize) << c.name;
        EXPECT_EQ(settings.occludeRadius, c.expected.occludeRadius) << c.name;
        EXPECT_EQ(settings.downsampleLevel, c.expected.downsampleLevel) << c.name;
    }
}

TEST(SSAOKernel, SeededTwisterGivesTheSameHemisphereDrawnZThenYThenX) {
    constexpr int SIZE = 16;
    constexpr uint32 SEED = 20261213;
    qelMath::SeedTwister(SEED);
    qelPostProcessSSAO::BuildKernel(SIZE);
    // A copy, because BuildKernel writes into the same static array and the second build below
    // would overwrite the values to compare with.
    const std::vector<qelVec3> first(qelPostProcessSSAO::SampleKernel(), qelPostProcessSSAO::SampleKernel() + SIZE);

    qelMath::SeedTwister(SEED);
    // The draws must be made in this order, since each one takes the next number of the twister. z
    // is used as drawn, from 0 up, which keeps the samples in the upper half, while y and x are
    // spread over -1 to 1.
    const float z = qelMath::RandTwisterFloat();
    const float y = qelMath::RandTwisterFloat() * 2.0f - 1.0f;
    const float x = qelMath::RandTwisterFloat() * 2.0f - 1.0f;
    const float length = std::sqrt(x * x + y * y + z * z);
    // Entry 0 is scaled by 0.1 + 0.9 x 0.25^2.
    EXPECT_NEAR(first[0].x, x / length * 0.15625f, 1e-6f);
    EXPECT_NEAR(first[0].y, y / length * 0.15625f, 1e-6f);
    EXPECT_NEAR(first[0].z, z / length * 0.15625f, 1e-6f);

    for (int i = 0; i < SIZE; i++) {
        // The scale grows with the square of the index, which gathers the early samples near the
        // centre. Entries 0 to 4 share the floor of 0.25 and have length 0.15625; entry 8 has 0.1
        // + 0.9 x 0.25 = 0.325, and entry 15 about 0.891.
        const float s = std::max(i / 16.0f, 0.25f);
        EXPECT_NEAR(std::sqrt(first[i].UnitSq()), 0.1f + 0.9f * s * s, 1e-5f) << i;
        EXPECT_GE(first[i].z, 0.0f) << i;
    }

    // The same seed must repeat the kernel exactly, so these comparisons allow no tolerance.
    qelMath::SeedTwister(SEED);
    qelPostProcessSSAO::BuildKernel(SIZE);
    for (int i = 0; i < SIZE; i++) {
        EXPECT_EQ(qelPostProcessSSAO::SampleKernel()[i].x, first[i].x) << i;
        EXPECT_EQ(qelPostProcessSSAO::SampleKernel()[i].y, first[i].y) << i;
        EXPECT_EQ(qelPostProcessSSAO::SampleKernel()[i].z, first[i].z) << i;
    }
}

// Odd sizes round down: 1080 / 32 = 33.75 gives 33. Level 0 is the scene size itself.
TEST(SAODepthChain, LevelSizesHalveWithIntegerDivision) {
    const struct {
        int sceneWidth, sceneHeight, level, width, height;
    } cases[] = {{1920, 1080, 0, 1920, 1080}, {1920, 1080, 1, 960, 540}, {1920, 1080, 5, 60, 33}, {320, 240, 5, 10, 7}};
    for (const auto& c : cases) {
        int width = 0;
        int height = 0;
        qelPostProcessSAO::MipLevelSize(c.level, c.sceneWidth, c.sceneHeight, width, height);
        EXPECT_EQ(width, c.width) << c.sceneWidth << " level " << c.level;
        EXPECT_EQ(height, c.height) << c.sceneHeight << " level " << c.level;
    }
}

}  // namespace postProcessAmbientOcclusionTest
