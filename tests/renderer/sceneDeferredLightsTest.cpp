// The dynamic lights over the scene stand-in with the shipped program: the
// light matrix against points placed by hand, the uniforms as the program
// holds them, light added by the sphere rule at positions rebuilt from the
// G-buffer's eye distances, the scissor of a light seen from outside, and
// the lights that add nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/mathlib.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/sceneStandIn.h"
#include "rhi/rhiShaderManager.h"

using namespace scenetest;

namespace sceneDeferredLightsTest {

qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

sceneLight_t Light(const qelVec3& origin, const qelVec3& extents, const qelVec3& angles) {
    sceneLight_t light{};
    light.vOrigin = origin;
    light.vExtents = extents;
    light.angles = angles;
    light.vColor = qelVec3(1.0f, 1.0f, 1.0f);
    light.debugColor = {255, 153, 51, 255};
    light.falloff = 0.0f;
    light.ambience = 1.0f;
    light.inverse = 0;
    light.bounds = qelBBox(origin - extents, origin + extents);
    return light;
}

void ExpectPoint(const qelVec3& got, const qelVec3& expected, const char* what) {
    EXPECT_NEAR(got.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-3f) << what;
}

TEST(SceneLightMatrix, ScalesThenTurnsAboutZYXThenMovesToTheOrigin) {
    const qelVec3 origin(10.0f, 20.0f, 30.0f);
    const sceneLight_t turnedZ = Light(origin, qelVec3(100.0f, 200.0f, 300.0f), qelVec3(0.0f, 0.0f, qelMath::HALF_PI));
    const qelMatrix toLight = qelRenderSceneLocal::LightToWorld(turnedZ).Inverse();
    ExpectPoint(toLight.TransformPoint(qelVec3(10.0f, 120.0f, 30.0f)), qelVec3(1.0f, 0.0f, 0.0f), "along y");
    ExpectPoint(toLight.TransformPoint(qelVec3(-190.0f, 20.0f, 30.0f)), qelVec3(0.0f, 1.0f, 0.0f), "along -x");
    // Local x: scaled to 100, turned by z onto +y, then by x onto +z.
    const sceneLight_t turnedXZ =
        Light(origin, qelVec3(100.0f, 200.0f, 300.0f), qelVec3(qelMath::HALF_PI, 0.0f, qelMath::HALF_PI));
    ExpectPoint(qelRenderSceneLocal::LightToWorld(turnedXZ).TransformPoint(qelVec3(1.0f, 0.0f, 0.0f)),
                qelVec3(10.0f, 20.0f, 130.0f), "z turn first");
}

TEST(SceneLightMatrix, FlatOrBrokenVolumesAreNotDrawable) {
    const qelVec3 origin(0.0f, 0.0f, 0.0f);
    const qelVec3 angles(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(qelRenderSceneLocal::LightIsDrawable(Light(origin, qelVec3(1.0f, 1.0f, 1.0f), angles)));
    EXPECT_FALSE(qelRenderSceneLocal::LightIsDrawable(Light(origin, qelVec3(0.0f, 1.0f, 1.0f), angles)));
    EXPECT_FALSE(qelRenderSceneLocal::LightIsDrawable(Light(origin, qelVec3(1.0f, NAN, 1.0f), angles)));
    EXPECT_FALSE(
        qelRenderSceneLocal::LightIsDrawable(Light(origin, qelVec3(1.0f, 1.0f, 1.0f), qelVec3(INFINITY, 0.0f, 0.0f))));
}

// The stand-in's eye distances: 100 on the left half, 1000 on the right;
// every normal faces the eye. The surface colour is grey 100 and the lit
// scene starts black, so a pixel reads back what the lights added.
constexpr uint8 SURFACE_GREY = 100;

class DeferredLightsGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        // Rectangles are measured against the window here.
        m_savedOverride = g_sceneSizeOverride;
        g_sceneSizeOverride = {0, 0};
        m_view.BuildFrustum();
        const std::vector<uint8> grey(static_cast<size_t>(W * H * 4), SURFACE_GREY);
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_COLOR), grey.data(), W, H);
        Scene().m_lights.Clear();
        ClearScene();
    }
    void TearDown() override {
        Scene().m_lights.Clear();
        g_sceneSizeOverride = m_savedOverride;
        SceneStandInTest::TearDown();
    }

    qelSceneSize m_savedOverride = {0, 0};

    static void ClearScene() {
        const std::vector<uint8> black(static_cast<size_t>(W * H * 4), 0);
        Upload(g_pRenderScene->SceneColorTexture(), black.data(), W, H);
    }

    std::vector<uint8> Lit(const std::vector<sceneLight_t>& lights) {
        ClearScene();
        Scene().m_lights.Clear();
        for (const sceneLight_t& light : lights) Scene().m_lights.Push(light);
        g_renderSceneCounters = qelRenderSceneCounters();
        Scene().DrawLights(m_view);
        return SceneColor();
    }

    static qelRHIShader* Program() { return qelRHI::cShaderManager->FindShader("progs/deferred_lighting"); }
};

// A pixel's eye distance over its distance from the eye, from the view's
// tangents (90 degrees high, the window's aspect wide).
float RayLength(int x, int y) {
    const float tanX = static_cast<float>(W) / static_cast<float>(H);
    const float nx = (x + 0.5f) / W * 2.0f - 1.0f, ny = (y + 0.5f) / H * 2.0f - 1.0f;
    return std::sqrt(1.0f + nx * nx * tanX * tanX + ny * ny);
}

TEST_P(DeferredLightsGL, TheSevenUniformsHoldTheLight) {
    sceneLight_t light = Light(qelVec3(10.0f, 20.0f, 30.0f), qelVec3(100.0f, 200.0f, 300.0f),
                               qelVec3(0.0f, 0.0f, qelMath::HALF_PI));
    light.vColor = qelVec3(0.25f, 0.5f, 0.75f);
    light.falloff = 0.3f;
    light.ambience = 0.2f;
    light.inverse = 1;
    Lit({light});
    const qelRHIShader* program = Program();
    EXPECT_EQ(UniformFloats(program, "uvLightPos", 3), (std::vector<float>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(UniformFloats(program, "light_info_vOrg", 3), (std::vector<float>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(UniformFloats(program, "light_info_cColor", 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_FLOAT_EQ(UniformFloat(program, "light_info_falloff"), 0.3f);
    EXPECT_FLOAT_EQ(UniformFloat(program, "light_info_ambience"), 0.2f);
    EXPECT_EQ(UniformInt(program, "light_info_inverse"), 1);
    // The matrix as the program applies it (column-major): world (10, 120,
    // 30) lands on light (1, 0, 0).
    const std::vector<float> m = UniformFloats(program, "light_mtxWorldToLight", 16);
    const float p[4] = {10.0f, 120.0f, 30.0f, 1.0f};
    for (int row = 0; row < 3; row++) {
        float sum = 0.0f;
        for (int k = 0; k < 4; k++) sum += m[static_cast<size_t>(k * 4 + row)] * p[k];
        EXPECT_NEAR(sum, row == 0 ? 1.0f : 0.0f, 1e-4f) << row;
    }
}

TEST_P(DeferredLightsGL, ACameraInsideTheGrownBoundsLightsTheWholeTarget) {
    // Bounds that end 50 units short of the eye: within the 64 of margin.
    sceneLight_t light = Light(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(5000.0f, 5000.0f, 5000.0f), qelVec3(0, 0, 0));
    light.bounds = qelBBox(qelVec3(50.0f, 50.0f, 50.0f), qelVec3(500.0f, 500.0f, 500.0f));
    qelScreenRect rect;
    EXPECT_FALSE(Scene().GetLightScreenRect(m_view, light, rect));
    const std::vector<uint8> pixels = Lit({light});
    for (int y : {0, H / 2, H - 1}) {
        for (int x : {0, W / 2 - 1, W / 2, W - 1}) EXPECT_NEAR(At(pixels, x, y)[0], SURFACE_GREY, 1) << x << "," << y;
    }
    EXPECT_EQ(g_renderSceneCounters.visibleDeferredLights, 1);
}

TEST_P(DeferredLightsGL, TheSphereRuleAttenuatesAndTheNormalTurnsAway) {
    // Radius 400 about the eye, falloff 1: a = sqrt(distance / 400) and
    // the light (1 - a), times n . l = eye distance / distance without
    // ambience. Only the near half (100 units) lies inside.
    struct Case {
        float ambience;
        bool facing;
    };
    for (const Case c : {Case{1.0f, false}, Case{0.0f, true}}) {
        sceneLight_t light = Light(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(400.0f, 400.0f, 400.0f), qelVec3(0, 0, 0));
        light.falloff = 1.0f;
        light.ambience = c.ambience;
        const std::vector<uint8> pixels = Lit({light});
        for (int x : {W / 4, W / 2 - 10, 5}) {
            const int y = H / 3;
            const float distance = NEAR_DEPTH * RayLength(x, y);
            const float a = std::sqrt(distance / 400.0f);
            const float expected = SURFACE_GREY * (1.0f - a) * (c.facing ? NEAR_DEPTH / distance : 1.0f);
            EXPECT_NEAR(At(pixels, x, y)[0], expected, 1.0f) << x << " ambience " << c.ambience;
        }
        EXPECT_EQ(At(pixels, W - 5, H / 3)[0], 0) << "the far half lies outside";
    }
}

TEST_P(DeferredLightsGL, ALightSeenFromOutsideIsCutToItsRectangle) {
    // Its volume reaches everything; its bounds, a small box straight ahead,
    // decide the scissor.
    sceneLight_t light = Light(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(5000.0f, 5000.0f, 5000.0f), qelVec3(0, 0, 0));
    light.bounds = qelBBox(qelVec3(-20.0f, -300.0f, -20.0f), qelVec3(20.0f, -200.0f, 20.0f));
    qelScreenRect rect;
    ASSERT_TRUE(Scene().GetLightScreenRect(m_view, light, rect));
    const std::vector<uint8> pixels = Lit({light});


    EXPECT_NEAR(At(pixels, W / 2 - 1, H / 2)[0], SURFACE_GREY, 1);
    EXPECT_EQ(At(pixels, 4, 4)[0], 0);
    EXPECT_EQ(At(pixels, W - 4, H - 4)[0], 0);
}

TEST_P(DeferredLightsGL, TwoLightsAddAndFlatInverseOrUnbuiltLightsAddNothing) {
    sceneLight_t light = Light(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(5000.0f, 5000.0f, 5000.0f), qelVec3(0, 0, 0));
    light.vColor = qelVec3(0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(At(Lit({light, light}), W / 2, H / 2)[0], SURFACE_GREY, 1);
    sceneLight_t flat = light;
    flat.vExtents.z = 0.0f;
    sceneLight_t inverse = light;
    inverse.inverse = 1;
    EXPECT_EQ(At(Lit({flat, inverse}), W / 2, H / 2)[0], 0);
    EXPECT_EQ(g_renderSceneCounters.visibleDeferredLights, 2);
    {
        qelRHIShader* program = Program();
        const uint8 saved = program->m_bLinkFailed;
        program->m_bLinkFailed = 1;
        EXPECT_EQ(At(Lit({light}), W / 2, H / 2)[0], 0);
        program->m_bLinkFailed = saved;
    }
}

TEST_P(DeferredLightsGL, TheOverlayOutlinesALightSeenFromOutsideInItsDebugColour) {
    // The box's near face, 200 ahead and 40 across, spans 0.1 of the
    // tangents either way: about 12 pixels round the middle each way.
    sceneLight_t outside = Light(qelVec3(0.0f, -250.0f, 0.0f), qelVec3(20.0f, 50.0f, 20.0f), qelVec3(0, 0, 0));
    sceneLight_t around = Light(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(300.0f, 300.0f, 300.0f), qelVec3(0, 0, 0));
    around.debugColor = {0, 255, 0, 255};
    Scene().m_lights.Push(outside);
    Scene().m_lights.Push(around);
    for (const bool on : {false, true}) {
        g_renderSceneSwitches.bShowDeferredLightRects = on;
        ClearScene();
        State().BindRenderTarget(g_pRenderScene->m_sceneColor.Get());
        qelRenderScene_SetSceneViewport();
        State().SetBlend(false);
        Scene().DrawLightRects(m_view);
        g_renderSceneSwitches.bShowDeferredLightRects = false;
        const std::vector<uint8> pixels = SceneColor();
        int outline = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const Pixel p = At(pixels, x, y);
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                ASSERT_EQ(p, (Pixel{255, 153, 51, 255})) << x << "," << y;
                EXPECT_NEAR(x, W / 2, 20) << y;
                EXPECT_NEAR(y, H / 2, 20) << x;
                outline++;
            }
        }
        if (on) {
            EXPECT_GT(outline, 4 * 16);
            EXPECT_EQ(At(pixels, W / 2, H / 2), (Pixel{0, 0, 0, 0})) << "only the outline";
        } else {
            EXPECT_EQ(outline, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, DeferredLightsGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneDeferredLightsTest