// The static meshes' cheat colours: dark grey for "darkcity", a hue along the
// world's diagonal otherwise, the fourth byte left alone; new buffers while
// a cheat is on, the vertex lighting rebuilt once it is off.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/cheats/cheatFlags.h"
#include "game/world/worldLocal.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/staticMesh.h"
#include "rendererGL.h"
#include "support/standInGame.h"

namespace renderWorldCheatColorsTest {

constexpr uint8 UNTOUCHED = 0x7f;

// The diagonal distance of a point s (1, 1, 1) from the origin is s sqrt 3.
qelMatrix AlongDiagonal(float distance) {
    qelMatrix m;
    const float s = distance / std::sqrt(3.0f);
    m.SetTranslation(qelVec3(s, s, s));
    return m;
}

std::vector<uint8> Fill(uint32 cheats, const qelMatrix& transform) {
    qelMeshFormat::staticVertex_t vertex = {};
    std::vector<uint8> colors(4, UNTOUCHED);
    qelRenderWorld_FillCheatColors(cheats, &vertex, 1, transform, colors.data());
    return colors;
}

// The engine's root of 3 is 0.09 % short, which moves a hue at distance d
// by under 0.001 d degrees: below 2 steps of a channel up to d = 420.
TEST(RenderWorldCheatColors, TheHueRunsAlongTheDiagonalAndTheFourthByteStays) {
    const struct {
        float distance;
        uint8 rgb[3];
    } cases[] = {
        {0.0f, {255, 0, 0}},    {120.0f, {0, 255, 0}},   {240.0f, {0, 0, 255}},
        {-180.0f, {0, 255, 255}},  // the distance counts both ways
        {420.0f, {255, 255, 0}},   // past a turn the hue starts again
    };
    for (const auto& c : cases) {
        const std::vector<uint8> colors = Fill(CHEAT_HUEVERTEXCOLORS, AlongDiagonal(c.distance));
        for (int i = 0; i < 3; i++) EXPECT_NEAR(colors[i], c.rgb[i], 2) << c.distance << " channel " << i;
        EXPECT_EQ(colors[3], UNTOUCHED) << c.distance;
    }
}

TEST(RenderWorldCheatColors, DarkCityPaintsEveryVertexDarkGreyOverTheHue) {
    const std::vector<uint8> colors = Fill(CHEAT_DARKCITY | CHEAT_HUEVERTEXCOLORS, AlongDiagonal(120.0f));
    EXPECT_EQ(colors, (std::vector<uint8>{5, 5, 5, UNTOUCHED}));
}

class LightingScene : public qelRenderSceneLocal {
public:
    void BuildVertexLighting(qelStaticMesh* mesh, qelRefCountPtr<qelRHIBuffer>& colorBuffer, const qelBBox&,
                             const qelMatrix&) override {
        builds.push_back(&colorBuffer);
    }
    std::vector<qelRefCountPtr<qelRHIBuffer>*> builds;
};

// One cell with one placement of a three-vertex mesh.
class RenderWorldCheatBuffers : public rendertest::RendererGLTest {
protected:
    void SetUp() override {
        rendertest::RendererGLTest::SetUp();
        m_mesh = new qelStaticMesh(m_meshList, "cheatColors");
        m_mesh->m_vertexCount = 3;
        for (int i = 0; i < 3; i++) m_mesh->m_vertices.Push(qelMeshFormat::staticVertex_t{});
        m_world.m_gridInfo.blockSize[0] = m_world.m_gridInfo.blockSize[1] = 1;
        qelGridSection* section = m_world.m_gridBounds.PushNew();
        m_placement = section->placements.PushNew();
        m_placement->mesh = m_mesh;
        m_savedWorld = g_pWorld;
        g_pWorld = &m_world;
        m_renderWorld = new qelRenderWorld(m_scene);
        m_scene.builds.clear();
    }
    void TearDown() override {
        delete m_renderWorld;
        g_pWorld = m_savedWorld;
        m_world.m_gridBounds.Clear();
        rendertest::RendererGLTest::TearDown();
    }
    std::vector<uint8> BufferBytes() const {
        std::vector<uint8> bytes(12);
        qglBindBuffer(GL_COPY_READ_BUFFER, m_placement->colorBuffer->m_handle);
        qglGetBufferSubData(GL_COPY_READ_BUFFER, 0, 12, bytes.data());
        qglBindBuffer(GL_COPY_READ_BUFFER, 0);
        return bytes;
    }

    ScopedGame<> m_game;
    qelWorldLocal m_world;
    qelWorld* m_savedWorld = nullptr;
    LightingScene m_scene;
    qelRenderWorld* m_renderWorld = nullptr;
    qelResourceNode m_meshList;
    qelRefCountPtr<qelStaticMesh> m_mesh;
    qelStaticMeshPlacement* m_placement = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Modes, RenderWorldCheatBuffers, testing::Bool());

TEST_P(RenderWorldCheatBuffers, ACheatGivesNewColoursOnceAndItsEndTheLightingBack) {
    m_renderWorld->UpdateCheatVertexColors();
    EXPECT_FALSE(m_placement->colorBuffer.IsValid()) << "no cheat, nothing to do";
    EXPECT_EQ(g_renderWorldCheatColors, 0);

    m_game->m_cheatFlags = CHEAT_DARKCITY;
    m_renderWorld->UpdateCheatVertexColors();
    ASSERT_TRUE(m_placement->colorBuffer.IsValid());
    EXPECT_EQ(g_renderWorldCheatColors, 1);
    const std::vector<uint8> bytes = BufferBytes();
    for (int v = 0; v < 3; v++) {
        for (int i = 0; i < 3; i++) EXPECT_EQ(bytes[4 * v + i], 5) << v;
    }
    const qelRHIBuffer* colored = m_placement->colorBuffer.Get();
    m_game->m_cheatFlags = CHEAT_HUEVERTEXCOLORS;
    m_renderWorld->UpdateCheatVertexColors();
    EXPECT_EQ(m_placement->colorBuffer.Get(), colored) << "the colours stay until every cheat is off";
    EXPECT_TRUE(m_scene.builds.empty());

    m_game->m_cheatFlags = 0;
    m_renderWorld->UpdateCheatVertexColors();
    EXPECT_EQ(g_renderWorldCheatColors, 0);
    EXPECT_EQ(m_scene.builds, std::vector<qelRefCountPtr<qelRHIBuffer>*>{&m_placement->colorBuffer});
}

}  // namespace renderWorldCheatColorsTest