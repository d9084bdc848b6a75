// The sky and the water refraction drawn over the scene stand-in: the
// layers in order 15 down to 0, none in wireframe or without valid fog,
// their programs linked from their own files; the refraction pass skipping
// when off, without water, and for skinned water.

#include <gtest/gtest.h>

#include <vector>

#include "postProcessPassScene.h"
#include "renderer/material.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhiShaderManager.h"
#include "support/scopedCvar.h"

using namespace passtest;

namespace sceneSkyDrawTest {

// Draws the sky and the water refraction through a scene that notes each layer's index and then
// passes the call on to the real drawing. The fixture starts the material manager on top of the
// shared pass scene and gives chosen layers a material of their own. The tests then read the
// results from the noted indices and from the scene's count of refracted water draws.
class RecordingSkyScene : public qelRenderSceneLocal {
public:
    void DrawSkyLayer(const qelRenderView& view, int32 index, qelRHIShader& program) override {
        drawn.push_back(index);
        qelRenderSceneLocal::DrawSkyLayer(view, index, program);
    }
    std::vector<int32> drawn;
};

class SkyDrawGL : public PassSceneTest {
protected:
    void SetUp() override {
        PassSceneTest::SetUp();
        g_materialManager.Init();
    }
    void TearDown() override {
        // The scene is a member and outlives this method, so its layers and water surfaces are
        // emptied first, while the material manager they depend on is still filled.
        for (sceneSkyLayer_t& layer : m_scene.m_skyLayers) layer = sceneSkyLayer_t();
        m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Clear();
        g_materialManager.Clear();
        PassSceneTest::TearDown();
    }
    // A drawable layer with a material of its own.
    void GiveLayer(int32 index) {
        sceneSkyLayer_t& layer = m_scene.SkyLayer(index);
        g_materialManager.LoadMaterial(layer.material, "_white");
        EXPECT_NE(layer.material.Get(), g_materialManager.DefaultMaterial());
        layer.tile = 2.0f;
        layer.speedScalar = 0.25f;
        layer.heightOffset = 2000.0f;
        layer.opacity = 200;
    }
    RecordingSkyScene m_scene;
};

TEST_P(SkyDrawGL, LayersAreDrawnFromFifteenDownToZeroAndNoneInWireframeOrWithoutFog) {
    // The layers are set up in rising order, so the falling order expected below can only come
    // from DrawSky.
    for (int32 index : {0, 4, 15}) GiveLayer(index);
    m_scene.SkyLayer(7).tile = 2.0f;  // no material: off
    m_scene.m_bFogValid = 1;
    m_scene.DrawSky(m_view);
    EXPECT_EQ(m_scene.drawn, (std::vector<int32>{15, 4, 0}));
    ExpectOwnProgram(qelRHI::cShaderManager->FindShader("progs/clouds"));
    ExpectOwnProgram(qelRHI::cShaderManager->FindShader("progs/sunspot"));

    m_scene.drawn.clear();
    // Each condition is tried alone: wireframe while the fog is still valid, then invalid fog with
    // wireframe off again. One check at the end covers both draws.
    m_scene.m_bWireframe = true;
    m_scene.DrawSky(m_view);
    m_scene.m_bWireframe = false;
    m_scene.m_bFogValid = 0;
    m_scene.DrawSky(m_view);
    EXPECT_TRUE(m_scene.drawn.empty());
}

TEST_P(SkyDrawGL, TheRefractionSkipsWhenOffWithoutWaterAndForSkinnedWater) {
    ExpectOwnProgram(qelRHI::cShaderManager->FindShader("progs/refraction"));
    // The targets belong to the shared scene and are only borrowed, so they are set back to null
    // at the end.
    m_scene.m_sceneColor = g_pRenderScene->m_sceneColor;
    m_scene.m_gBuffer = g_pRenderScene->m_gBuffer;
    {
        ScopedCvar on(r_water_refraction, "1");
        m_scene.DrawWaterRefraction(m_view);
    }
    const qelMatrix skin[1];
    sceneSurface_t* skinned = m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].PushNew();
    *skinned = sceneSurface_t();
    // A list of one matrix is what marks the surface as skinned.
    skinned->forwardSkinMatrices = {skin, 1};
    m_scene.DrawWaterRefraction(m_view);
    {
        ScopedCvar on(r_water_refraction, "1");
        m_scene.DrawWaterRefraction(m_view);
    }
    EXPECT_EQ(m_scene.m_refractedWaterDraws, 0u);
    m_scene.m_sceneColor = nullptr;
    m_scene.m_gBuffer = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Emulated, SkyDrawGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneSkyDrawTest
