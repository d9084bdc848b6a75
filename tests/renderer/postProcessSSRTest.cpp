// Reflections over the scene stand-in with the game's own programs: a
// reflective surface blends the reflected colour into the scene, the
// debugging switch shows the half-size image unblurred in place of the
// scene, the view carries half the size while the reflections are drawn and
// its own afterwards, nothing changes with the switches off, a failed
// program or two local players, and a hundred frames leave the pools alone.

#include <string>
#include <vector>

#include "renderer/batchedVertices.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/ssr.h"
#include "renderer/postProcessPassScene.h"
#include "renderer/sceneStandIn.h"
#include "support/scopedCvar.h"

using namespace scenetest;

namespace postProcessSSRTest {

const char* const PROGRAM_FILES[] = {
    "progs/reflection.shader",
    "progs/water_reflection.shader",
    "progs/reflectionTrace.inc",
    "progs/blur.shader",
};

// A scene with reflection surfaces that records how it was asked to draw
// them and, when asked to, draws a water plane below the eye.
class ReflectingScene : public qelRenderScene {
public:
    void DrawSurfacesForPass(qelRenderView& view) override {
        m_draws++;
        m_width = view.m_width;
        m_height = view.m_height;
        if (m_bWater) DrawWaterPlane(view);
    }
    bool HasReflectionSurfaces() const override { return true; }

    static void DrawWaterPlane(const qelRenderView& view) {
        constexpr float EXTENT = 5000.0f;
        constexpr float LEVEL = -20.0f;
        g_pMatrixStack->Load(0, view.m_current.projection);
        g_pMatrixStack->Load(1, view.m_current.modelView);
        const qelColor4b white = {255, 255, 255, 255};
        g_batchedVertices.AddVertex(-EXTENT, -EXTENT, LEVEL, 0.0f, 0.0f, white);
        g_batchedVertices.AddVertex(EXTENT, -EXTENT, LEVEL, 1.0f, 0.0f, white);
        g_batchedVertices.AddVertex(EXTENT, EXTENT, LEVEL, 1.0f, 1.0f, white);
        g_batchedVertices.AddVertex(-EXTENT, EXTENT, LEVEL, 0.0f, 1.0f, white);
        g_batchedVertices.AddTriangle(0, 1, 2);
        g_batchedVertices.AddTriangle(0, 2, 3);
        g_batchedVertices.DrawTriangles();
    }

    bool m_bWater = false;
    int m_draws = 0;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

// Left of the depth step the surface faces the eye and mirrors fully; to
// the right it does not reflect. The surface colour is green, the clear
// colour red: a ray mirrored straight back meets nothing and shows red.
constexpr Pixel REFLECTED = {255, 0, 0, 255};

class ReflectionsGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        m_savedScene = g_pRenderScene;
        g_pRenderScene = &m_scene;
        m_scene.CreateTargets(W, H);
        FillScene();
        FillSurfaces();
        m_scene.m_clearColor[0] = 1.0f;
    }

    void TearDown() override {
        m_scene.FreeTargets();
        g_pRenderScene = m_savedScene;
        SceneStandInTest::TearDown();
    }

    // Green surfaces, reflecting fully on the left half; the stand-in's
    // normals face the eye.
    static void FillSurfaces() {
        std::vector<uint8> colours(static_cast<size_t>(W * H * 4));
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                uint8* c = &colours[static_cast<size_t>((y * W + x) * 4)];
                c[1] = 255;
                c[3] = x < W / 2 ? 255 : 0;
            }
        }
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_COLOR), colours.data(), W, H);
    }

    ReflectingScene m_scene;
    qelRenderScene* m_savedScene = nullptr;
};

TEST_P(ReflectionsGL, ProgramsAreTheGamesOwnAndLink) {
    passtest::ExpectOwnProgramsLinked({g_postProcessSSR.Program(), g_postProcessSSR.m_pWaterReflectionProgram},
                                       {PROGRAM_FILES[0], PROGRAM_FILES[1]}, m_system.Warnings());
}

TEST_P(ReflectionsGL, ReflectiveSurfacesBlendIntoTheScene) {
    ScopedCvar ssr(r_ssr, "1");
    const std::vector<uint8> before = SceneColor();
    g_pRenderScene->ApplyReflections(m_view);
    const std::vector<uint8> after = SceneColor();
    Save(before, "ssr_before");
    Save(after, "ssr_after");

    const Pixel reflective = At(after, W / 4, H - 20);
    EXPECT_GT(reflective[0], BACKGROUND[0] + 100);
    EXPECT_LT(reflective[2], BACKGROUND[2] / 2);
    EXPECT_LT(reflective[1], BACKGROUND[1]) << "the surface colour is not what a ray away from everything shows";
    EXPECT_EQ(At(after, W - 20, H - 20), At(before, W - 20, H - 20)) << "a surface without reflectivity changed";
    EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
}

// The plane 20 units below the eye is in front of the near wall (100 units
// away, left half) only below row 96 (rows counted from the bottom). Close to the horizon the water mirrors
// most: on the left the wall, whose surface colour is green; on the right
// (walls 1000 away) rays climb out of the window and show the clear colour,
// red. Above the horizon the scene stays as it was.
TEST_P(ReflectionsGL, WaterSurfacesReflectTheSceneAboveThem) {
    ScopedCvar water(r_water_reflection, "1");
    m_scene.m_bWater = true;
    const std::vector<uint8> before = SceneColor();
    g_postProcessSSR.Apply(m_view);
    const std::vector<uint8> after = SceneColor();
    Save(before, "water_reflection_before");
    Save(after, "water_reflection_after");
    EXPECT_EQ(m_scene.m_draws, 1);
    const Pixel nearWall = At(after, W / 4, 92);
    EXPECT_GT(nearWall[1] - nearWall[0], BACKGROUND[1] - BACKGROUND[0] + 20) << "no green from the wall in the water";
    const Pixel farWall = At(after, W * 7 / 8, 105);
    EXPECT_GT(farWall[0], farWall[1] + 40) << "no clear colour where the rays leave the window";
    EXPECT_EQ(At(after, W / 4, H - 2), At(before, W / 4, H - 2));
}

TEST_P(ReflectionsGL, ShowSwitchReplacesTheSceneWithTheUnblurredImage) {
    ScopedCvar ssr(r_ssr, "1");
    ScopedCvar show(r_showssr, "1");
    g_postProcessSSR.Apply(m_view);
    const std::vector<uint8> after = SceneColor();
    Save(after, "ssr_show_after");
    // Half-size pixels keep their hard border: the last reflective pair of
    // columns and the first plain one.
    EXPECT_EQ(At(after, W / 2 - 1, H / 2), REFLECTED);
    EXPECT_EQ(At(after, W / 2, H / 2), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(At(after, W - 1, H - 1), (Pixel{0, 0, 0, 0})) << "the scene shows through";
}

TEST_P(ReflectionsGL, ViewCarriesHalfTheSizeWhileReflectionsAreDrawn) {
    struct Case {
        const char* ssr;
        const char* water;
        int surfaceDraws;
    } cases[] = {{"0", "1", 1}, {"1", "1", 1}, {"1", "0", 0}};
    for (const Case& c : cases) {
        ScopedCvar ssr(r_ssr, c.ssr);
        ScopedCvar water(r_water_reflection, c.water);
        m_scene.m_draws = 0;
        m_scene.m_width = m_scene.m_height = 0.0f;
        g_postProcessSSR.Apply(m_view);
        EXPECT_EQ(m_scene.m_draws, c.surfaceDraws) << c.ssr << c.water;
        if (c.surfaceDraws) {
            EXPECT_EQ(m_scene.m_width, float(W / 2));
            EXPECT_EQ(m_scene.m_height, float(H / 2));
        }
        EXPECT_EQ(m_view.m_width, float(W));
        EXPECT_EQ(m_view.m_height, float(H));
    }
}

TEST_P(ReflectionsGL, NothingChangesWhenTheFrameSkipsReflections) {
    struct Case {
        const char* name;
        const char* ssr;
        const char* water;
        int players;
        bool programFails;
    } cases[] = {
        {"both switches off", "0", "0", 1, false},
        {"two local players", "1", "1", 2, false},
        {"reflection program failed", "1", "1", 1, true},
    };
    const std::vector<uint8> before = SceneColor();
    for (const Case& c : cases) {
        ScopedCvar ssr(r_ssr, c.ssr);
        ScopedCvar water(r_water_reflection, c.water);
        ScopedLocalPlayers players(c.players);
        qelRHIShader* program = g_postProcessSSR.Program();
        program->m_bLinkFailed = c.programFails;
        m_scene.m_draws = 0;
        g_pRenderScene->ApplyReflections(m_view);
        program->m_bLinkFailed = 0;
        EXPECT_EQ(m_scene.m_draws, 0) << c.name;
        EXPECT_TRUE(SceneColor() == before) << c.name;
    }
}

TEST_P(ReflectionsGL, PoolsKeepTheirSizeOverAHundredFrames) {
    ScopedCvar ssr(r_ssr, "1");
    ScopedCvar water(r_water_reflection, "1");
    passtest::ExpectPoolsSteadyOverAHundredFrames([this] { g_postProcessSSR.Apply(m_view); });
}

INSTANTIATE_TEST_SUITE_P(Emulated, ReflectionsGL, testing::Values(false), gltest::ModeName);

}  // namespace postProcessSSRTest