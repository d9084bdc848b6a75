// The scene stand-in the post-processing passes run on: its picture reads
// back as made, a copy through the scene colour's round trip changes no
// byte, and the deferred lighting's shadow buffer is made white only when
// shadows or ambient occlusion need it.

#include "renderer/sceneStandIn.h"

#include "renderer/scene/renderSceneCvars.h"
#include "support/scopedCvar.h"

using namespace scenetest;

namespace sceneStandInTest {

class SceneStandInGL : public SceneStandInTest {};

TEST_P(SceneStandInGL, CopyThroughTheSceneColourChangesNoByte) {
    const std::vector<uint8> before = SceneColor();
    for (int y : {0, SQUARE_Y0, H - 1}) {
        for (int x : {0, BAR_X0, SQUARE_X0, W - 1}) EXPECT_EQ(At(before, x, y), ScenePixel(x, y)) << x << "," << y;
    }
    qelRHI::cShaderManager->BindDefaultShader();
    PostProcess_ApplyToSceneColor();
    const std::vector<uint8> after = SceneColor();
    EXPECT_TRUE(before == after);
    EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
}

TEST_P(SceneStandInGL, ShadowBufferIsMadeWhiteOnlyForShadowsOrOcclusion) {
    struct Case {
        const char* shadowmaps;
        const char* mode;
        bool made;
    } cases[] = {{"1", "0", true}, {"0", "0", false}, {"0", "1", true}};
    // The ambient occlusion stands down for split screens, so the buffer
    // shows the white it was made with.
    ScopedLocalPlayers two(2);
    for (const Case& c : cases) {
        ScopedCvar shadowmaps(r_shadowmaps, c.shadowmaps);
        ScopedCvar mode(r_ambientOcclusionMode, c.mode);
        g_pRenderScene->ApplyAmbientOcclusion(m_view);
        ASSERT_EQ(g_pRenderScene->m_shadowBuffer.IsValid(), c.made) << c.shadowmaps << c.mode;
        if (!c.made) continue;
        const std::vector<uint8> shadow =
            ReadTexture(g_pRenderScene->m_shadowBuffer->m_colorTextures[0].Get(), static_cast<size_t>(W * H * 4));
        EXPECT_EQ(At(shadow, W / 2, H / 2), (Pixel{255, 255, 255, 255}));
    }
}

TEST(SceneStandIn, LocalPlayerGuardReportsItsCountAndRestoresTheGame) {
    qelGameLocal* const game = qelGame::cLocal;
    {
        ScopedLocalPlayers two(2);
        EXPECT_EQ(qelGame::cLocal->CountActiveLocalPlayers(), 2);
    }
    EXPECT_EQ(qelGame::cLocal, game);
}

INSTANTIATE_TEST_SUITE_P(Emulated, SceneStandInGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneStandInTest