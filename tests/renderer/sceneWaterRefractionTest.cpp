// The water refraction over the scene stand-in: a water quad moves the
// picture seen through it and leaves every pixel outside alone; without a
// refraction map the pass samples plain white; records whose buffers do not
// hold their counts are skipped with a message instead of an assertion.

#include <gtest/gtest.h>

#include <vector>

#include "postProcessPassScene.h"
#include "renderer/meshFormat.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhi.h"
#include "support/scopedCvar.h"

using namespace passtest;

namespace sceneWaterRefractionTest {

// Half the quad's side and its distance ahead: at a 90 degree field of view
// it covers the middle 40 % of the window's width.
constexpr float QUAD_HALF = 20.0f;
constexpr float QUAD_DISTANCE = 50.0f;

class WaterRefractionGL : public PassSceneTest {
protected:
    void SetUp() override {
        PassSceneTest::SetUp();
        m_scene.m_sceneColor = g_pRenderScene->m_sceneColor;
        m_scene.m_gBuffer = g_pRenderScene->m_gBuffer;
        const float h = QUAD_HALF;
        const qelMeshFormat::staticVertex_t vertices[4] = {{{h, 0, h}, {0, 0}, {0, 1, 0}},
                                                           {{-h, 0, h}, {1, 0}, {0, 1, 0}},
                                                           {{-h, 0, -h}, {1, 1}, {0, 1, 0}},
                                                           {{h, 0, -h}, {0, 1}, {0, 1, 0}}};
        // Counter-clockwise as the eye sees it: the pass culls back faces.
        const uint16 indices[6] = {0, 2, 1, 0, 3, 2};
        m_vertices = qelRHI::cState->CreateVertexBuffer(vertices, 4, sizeof(vertices[0]), RBU_STATIC);
        m_indices = qelRHI::cState->CreateIndexBuffer(indices, 6, sizeof(uint16), RBU_STATIC);
    }
    void TearDown() override {
        m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Clear();
        m_scene.m_sceneColor = nullptr;
        m_scene.m_gBuffer = nullptr;
        m_vertices = nullptr;
        m_indices = nullptr;
        PassSceneTest::TearDown();
    }
    sceneSurface_t Quad() const {
        sceneSurface_t surf;
        surf.pVertexBuffer = m_vertices.Get();
        surf.pIndiceBuffer = m_indices.Get();
        surf.nVerts = 4;
        surf.nTris = 6;
        surf.worldTransform.m[13] = -QUAD_DISTANCE;
        surf.view = &m_view;
        return surf;
    }
    // The quad's pixels, from the projection at 90 degrees.
    static bool UnderQuad(int x, int y) {
        const float halfX = W * 0.5f * QUAD_HALF / QUAD_DISTANCE;
        const float halfY = H * 0.5f * QUAD_HALF / QUAD_DISTANCE * (static_cast<float>(W) / H);
        return std::fabs(x + 0.5f - W * 0.5f) < halfX && std::fabs(y + 0.5f - H * 0.5f) < halfY;
    }

    qelRenderSceneLocal m_scene;
    qelRefCountPtr<qelRHIBuffer> m_vertices;
    qelRefCountPtr<qelRHIBuffer> m_indices;
};

TEST_P(WaterRefractionGL, AWaterQuadMovesThePictureInsideAndLeavesTheRestAlone) {
    ScopedCvar on(r_water_refraction, "1");
    m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Push(Quad());
    m_scene.DrawWaterRefraction(m_view);
    EXPECT_EQ(m_scene.m_refractedWaterDraws, 1u);
    const std::vector<uint8> after = SceneColor();
    Save(after, "refraction_after");
    int changedInside = 0, changedOutside = 0, borderline = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const bool changed = At(after, x, y) != ScenePixel(x, y);
            // The quad's edge pixels may fall either way.
            if (UnderQuad(x - 1, y) != UnderQuad(x + 1, y) || UnderQuad(x, y - 1) != UnderQuad(x, y + 1)) {
                borderline += changed;
                continue;
            }
            (UnderQuad(x, y) ? changedInside : changedOutside) += changed;
        }
    }
    EXPECT_GT(changedInside, 500);
    EXPECT_EQ(changedOutside, 0);
}

TEST_P(WaterRefractionGL, WithoutTheRefractionMapThePassSamplesWhite) {
    const qelTexture* white = g_renderResourcesLocal.LoadTextureFromFile(TEXTURE_WHITE, RTW_REPEAT, RTF_LINEAR);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(qelRenderSceneLocal::RefractionMap(), white->m_pTexture.Get());
}

TEST_P(WaterRefractionGL, RecordsWhoseBuffersFallShortAreSkippedWithAMessage) {
    ScopedCvar on(r_water_refraction, "1");
    qelRefCountPtr<qelRHIBuffer> shortIndices = qelRHI::cState->CreateIndexBuffer(nullptr, 3, 2, RBU_STATIC);
    sceneSurface_t faults[4] = {Quad(), Quad(), Quad(), Quad()};
    faults[0].pVertexBuffer = nullptr;
    faults[1].pIndiceBuffer = nullptr;
    faults[2].nVerts = 5;
    faults[3].pIndiceBuffer = shortIndices.Get();
    for (const sceneSurface_t& fault : faults) m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Push(fault);
    m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Push(Quad());
    rendertest::AssertionRecorder recorder;
    m_scene.DrawWaterRefraction(m_view);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(m_scene.m_refractedWaterDraws, 1u);
    const std::vector<std::string> warnings = recorder.Warnings();
    ASSERT_EQ(warnings.size(), 4u);
    for (const std::string& warning : warnings) {
        EXPECT_NE(warning.find("water record is skipped"), std::string::npos) << warning;
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, WaterRefractionGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneWaterRefractionTest