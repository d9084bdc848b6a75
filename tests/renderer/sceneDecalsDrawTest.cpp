// Deferred decals drawn with the shipped program over the scene stand-in:
// a decal projected onto the near surface colours its projection in the
// G-buffer's colour and nothing beyond it, turned, green, or half faded,
// and leaves the attachment's alpha (the reflective power) as it was.

#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "postProcessPassScene.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhiShaderManager.h"
#include "support/craftedPNG.h"

using namespace passtest;

namespace sceneDecalsDrawTest {

qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

constexpr uint8 GREY = 100;
constexpr uint8 REFLECTIVE = 77;
// The stand-in's view looks along -y from the origin with its right toward
// -x, 90 degrees from bottom to top of H = 240 pixels: the near surface
// (eye distance 100, left half) lies in the plane y = -100 at 1.2 pixels a
// unit, and the point (50, -100, 0) shows at column 160 - 60, row 120.
const qelVec3 DECAL_ORIGIN(50.0f, -50.0f, 0.0f);
constexpr float YAW_ALONG_MINUS_Y = 3.14159265f;
constexpr int CENTRE_X = 100, CENTRE_Y = 120;
// 40 units across: 24 pixels each way from the centre; the middles of the
// texture's two texels lie halfway out.
constexpr float DECAL_SIZE = 40.0f;
constexpr int HALF_PIXELS = 24;
constexpr int TEXEL = 12;

class DecalsGL : public PassSceneTest {
protected:
    void SetUp() override {
        PassSceneTest::SetUp();
        m_view.BuildFrustum();
        // Left red, right blue.
        const std::vector<uint8> raw = {0, 255, 0, 0, 255, 0, 0, 255, 255};
        const std::vector<uint8> png = CraftedPNG(2, 1, 8, PNG_COLOR_TYPE_RGBA, false, raw);
        m_baseDir.Write("textures/decals/test.png", std::string(png.begin(), png.end()));
    }
    static void FillGrey() {
        std::vector<uint8> grey(static_cast<size_t>(W * H * 4));
        for (size_t i = 0; i < grey.size(); i += 4) {
            grey[i] = grey[i + 1] = grey[i + 2] = GREY;
            grey[i + 3] = REFLECTIVE;
        }
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_COLOR), grey.data(), W, H);
    }
    void TearDown() override {
        Scene().FreeDecals();
        PassSceneTest::TearDown();
    }
    // The decal pass as the surface step runs it, into the G-buffer.
    std::vector<uint8> Draw(float rotation, bool green, float alpha) {
        FillGrey();
        Scene().FreeDecals();
        Scene().AddDeferredDecal(DECAL_ORIGIN, YAW_ALONG_MINUS_Y, 0.0f, rotation, DECAL_SIZE, DECAL_SIZE, 100.0f,
                                 "textures/decals/test.png", false, false, 0.0f, green);
        EXPECT_EQ(Scene().m_decals.Length(), 1u);
        if (Scene().m_decals.Length() == 1) Scene().m_decals[0]->alpha = alpha;
        qelRHI::cState->BindRenderTarget(Scene().m_gBuffer.Get());
        qelRenderScene_SetSceneViewport();
        Scene().DrawDeferredDecals(m_view);
        return ReadTexture(g_pRenderScene->GBufferTexture(GBUFFER_COLOR), static_cast<size_t>(W * H * 4));
    }
};

TEST_P(DecalsGL, ADecalColoursItsProjectionAndNothingBeyond) {
    ExpectOwnProgram(qelRHI::cShaderManager->FindShader("progs/decalProjection"));
    const std::vector<uint8> pixels = Draw(0.0f, false, 1.0f);
    Save(pixels, "decal_projected.png");
    const Pixel centre = At(pixels, CENTRE_X, CENTRE_Y);
    EXPECT_NEAR(centre[0], 128, 12) << "the texture's red and blue, blended across";
    EXPECT_NEAR(centre[2], 128, 12);
    EXPECT_LT(centre[1], 10);
    EXPECT_EQ(centre[3], REFLECTIVE) << "the reflective power stays";
    // Its two halves: red on one side, blue on the other.
    const Pixel a = At(pixels, CENTRE_X - TEXEL, CENTRE_Y);
    const Pixel b = At(pixels, CENTRE_X + TEXEL, CENTRE_Y);
    EXPECT_GT(std::abs(a[0] - b[0]), 200);
    EXPECT_GT(std::abs(a[2] - b[2]), 200);
    // Beyond the projection, across the surface and on the far half.
    const Pixel untouched = {GREY, GREY, GREY, REFLECTIVE};
    for (const auto& [x, y] : {std::pair{CENTRE_X + HALF_PIXELS + 4, CENTRE_Y},
                               std::pair{CENTRE_X, CENTRE_Y - HALF_PIXELS - 4},
                               std::pair{CENTRE_X, CENTRE_Y + HALF_PIXELS + 4}, std::pair{W - 40, CENTRE_Y}}) {
        EXPECT_EQ(At(pixels, x, y), untouched) << x << " " << y;
    }
    int changed = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) changed += At(pixels, x, y) != untouched ? 1 : 0;
    }
    // The projection is 48 x 48 pixels.
    EXPECT_GT(changed, 45 * 45);
    EXPECT_LE(changed, 50 * 50);
}

TEST_P(DecalsGL, TurnedGreenAndFaded) {
    // A quarter turn moves the halves from the sides to top and bottom.
    const std::vector<uint8> turned = Draw(1.5707964f, false, 1.0f);
    const Pixel left = At(turned, CENTRE_X - TEXEL, CENTRE_Y), right = At(turned, CENTRE_X + TEXEL, CENTRE_Y);
    const Pixel top = At(turned, CENTRE_X, CENTRE_Y + TEXEL), bottom = At(turned, CENTRE_X, CENTRE_Y - TEXEL);
    EXPECT_LT(std::abs(left[0] - right[0]), 40);
    EXPECT_GT(std::abs(top[0] - bottom[0]), 200);

    // Green blood swaps red and green.
    const std::vector<uint8> plain = Draw(0.0f, false, 1.0f);
    const std::vector<uint8> green = Draw(0.0f, true, 1.0f);
    const Pixel p = At(plain, CENTRE_X - TEXEL, CENTRE_Y), g = At(green, CENTRE_X - TEXEL, CENTRE_Y);
    EXPECT_GT(std::abs(p[0] - p[2]), 200) << "one of the texture's two colours";
    EXPECT_EQ(g[0], p[1]);
    EXPECT_EQ(g[1], p[0]);
    EXPECT_EQ(g[2], p[2]);

    // At fade 0.5, half the way from the grey.
    const std::vector<uint8> half = Draw(0.0f, false, 0.5f);
    const Pixel h = At(half, CENTRE_X - TEXEL, CENTRE_Y);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(h[c], (p[c] + GREY) / 2.0, 2.0) << c;
    EXPECT_EQ(h[3], REFLECTIVE);
}

// The pass draws into the colour attachment alone, pass after pass: the
// depth it reads (attachment 0) stays as it was, and a second and third
// pass colour the projection as the first did.
TEST_P(DecalsGL, EveryPassColoursTheProjectionAndLeavesTheDepth) {
    const std::vector<uint8> depthBefore =
        ReadTexture(g_pRenderScene->GBufferTexture(GBUFFER_DEPTH), static_cast<size_t>(W * H * 4));
    const std::vector<uint8> first = Draw(0.0f, false, 1.0f);
    const Pixel left = At(first, CENTRE_X - TEXEL, CENTRE_Y);
    EXPECT_GT(left[0] + left[2], 200) << "the first pass coloured the projection";
    for (int pass = 2; pass <= 3; pass++) {
        const std::vector<uint8> again = Draw(0.0f, false, 1.0f);
        EXPECT_TRUE(again == first) << "pass " << pass;
    }
    const std::vector<uint8> depthAfter =
        ReadTexture(g_pRenderScene->GBufferTexture(GBUFFER_DEPTH), static_cast<size_t>(W * H * 4));
    EXPECT_TRUE(depthAfter == depthBefore);
}

// A program that failed to link draws nothing, yet the passes still age,
// fade and remove the decals: after a fade delay of 2 s (120 passes) the
// alpha drops 1/120 a pass, and the pass after it reaches 0 removes it.
TEST_P(DecalsGL, WithoutTheProgramAgesStillAdvance) {
    qelRHIShader* program = qelRHI::cShaderManager->FindShader("progs/decalProjection");
    ASSERT_NE(program, nullptr);
    FillGrey();
    Scene().FreeDecals();
    Scene().AddDeferredDecal(DECAL_ORIGIN, YAW_ALONG_MINUS_Y, 0.0f, 0.0f, DECAL_SIZE, DECAL_SIZE, 100.0f,
                             "textures/decals/test.png", false, false, 2.0f, false);
    ASSERT_EQ(Scene().m_decals.Length(), 1u);
    Scene().m_deferredDecalTime = 0.0;
    const uint8 linked = program->m_bLinkFailed;
    program->m_bLinkFailed = 1;
    qelRHI::cState->BindRenderTarget(Scene().m_gBuffer.Get());
    qelRenderScene_SetSceneViewport();
    for (int pass = 1; pass < 242; pass++) Scene().DrawDeferredDecals(m_view);
    const uint32 before = Scene().m_decals.Length();
    const float alpha = before == 1 ? Scene().m_decals[0]->alpha : -1.0f;
    Scene().DrawDeferredDecals(m_view);
    program->m_bLinkFailed = linked;
    EXPECT_EQ(before, 1u);
    EXPECT_NEAR(alpha, 1.0f - 121.0f / 120.0f, 1e-4f) << "passes 121 to 241 each took 1/120";
    EXPECT_EQ(Scene().m_decals.Length(), 0u);
    const std::vector<uint8> pixels =
        ReadTexture(g_pRenderScene->GBufferTexture(GBUFFER_COLOR), static_cast<size_t>(W * H * 4));
    EXPECT_EQ(At(pixels, CENTRE_X, CENTRE_Y), (Pixel{GREY, GREY, GREY, REFLECTIVE}));
}

INSTANTIATE_TEST_SUITE_P(Emulated, DecalsGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneDecalsDrawTest