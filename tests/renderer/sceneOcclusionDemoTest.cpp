// The demo level as the build packed it, drawn through the whole frame from
// its player start, looking across the level, with occlusion queries on and
// off: the queries may only
// drop what cannot be seen, so the two pictures match, and only the pass
// that runs takes time. The pictures go to test-output/.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/actors/actorFactory.h"
#include "game/gameModes/gameMode.h"
#include "game/levelData/mapReader.h"
#include "game/player/player.h"
#include "game/world/worldLocal.h"
#include "math/mathlib.h"
#include "renderer/material.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/sceneStandIn.h"
#include "support/packedMap.h"
#include "support/scopedCvar.h"

using namespace scenetest;

namespace sceneOcclusionDemoTest {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 PLAYER_START = 100;
constexpr float EYE_HEIGHT = 64.0f;
constexpr int FRAMES = 60;
// A pixel counts as changed above this difference in any channel.
constexpr int LEVELS = 8;

int s_occlusionQueries = 0;
decltype(qglBeginQuery) s_realBeginQuery = nullptr;
void CountOcclusionQueries(GLenum target, GLuint id) {
    if (target == GL_SAMPLES_PASSED) s_occlusionQueries++;
    s_realBeginQuery(target, id);
}

class DemoOcclusionGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_materialManager.Init();
        g_pActorFactory->LoadDefinitions();
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
        m_game->m_gameState = GS_LEVEL;
        m_game->m_localPlayers = 1;
        ASSERT_TRUE(FindPlayerStart());
        ASSERT_TRUE(g_pWorld->LoadMap(DEMO));
        m_renderWorld = new qelRenderWorld;
        m_player = m_game->GetPlayer(0);
        m_player->m_pView = &m_eye;
        m_player->m_viewport = {0, 0, W, H};
    }

    void TearDown() override {
        if (m_player) m_player->m_pView = nullptr;
        delete m_renderWorld;
        g_pWorld->Unload();
        // The level's lightmap page, its sky layers and the shadow cache's
        // occlusion queries are GL objects: they must go while the context
        // lives, not with the scene at exit.
        g_pRenderScene->Shutdown();
        m_game->RemoveAllGameObjects();
        static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
        g_materialManager.Clear();
        SceneStandInTest::TearDown();
        g_pPakFile->Shutdown();
    }

    bool FindPlayerStart() {
        qelMapData map;
        if (!ReadPackedMap(DEMO, map)) return false;
        const mapActorEntry_t* start = FindMapActorOfType(map, PLAYER_START);
        if (!start) return false;
        m_start = qelVec3(start->header.origin[0], start->header.origin[1], start->header.origin[2]);
        return true;
    }

    void SetUpEye() {
        m_eye.m_origin = m_start + qelVec3(0.0f, 0.0f, EYE_HEIGHT);
        m_eye.m_width = static_cast<float>(W);
        m_eye.m_height = static_cast<float>(H);
        m_eye.m_aspect = m_eye.m_width / m_eye.m_height;
        m_eye.m_zNear = 1.0f;
        m_eye.SetFov(90.0f);
        LookAcrossTheLevel();
    }

    // Toward +x and +y, over the level's other three grid cells: the
    // eighth of a turn about z that points the view's near plane there.
    void LookAcrossTheLevel() {
        for (int32 k = 0; k < 8; k++) {
            m_eye.m_orientation = qelQuat(0.0f, 0.0f, static_cast<float>(k) * qelMath::PI / 4);
            m_eye.Setup();
            m_eye.BuildFrustum();
            const float* near = m_eye.m_planes[VP_NEAR];
            if (near[0] > 0.0f && near[1] > 0.0f && std::fabs(near[0] - near[1]) < 0.01f * near[0]) return;
        }
        ADD_FAILURE() << "no eighth of a turn looks toward +x and +y";
    }

    // The window after the frames, RGBA rows bottom first; the occlusion
    // queries GL began meanwhile.
    std::vector<uint8> DrawFrames(const std::string& name, int& queries) {
        s_occlusionQueries = 0;
        s_realBeginQuery = qglBeginQuery;
        qglBeginQuery = CountOcclusionQueries;
        for (int frame = 0; frame < FRAMES; frame++) {
            SetUpEye();
            if (frame == 0) m_eye.m_previous = m_eye.m_current;
            m_renderWorld->Draw(*m_player);
        }
        qglBeginQuery = s_realBeginQuery;
        queries = s_occlusionQueries;
        qelRHI::cState->UnbindRenderTarget();
        std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
        qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Save(pixels, name);
        return pixels;
    }

    ScopedGame<> m_game;
    qelRenderWorld* m_renderWorld = nullptr;
    qelPlayer* m_player = nullptr;
    qelRenderView m_eye;
    qelVec3 m_start;
};

TEST_P(DemoOcclusionGL, QueriesLoseNothingVisibleAndOnlyARunningPassIsTimed) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    int offQueries = 0;
    int onQueries = 0;
    g_occlusionProcessTime.GetMilliseconds();
    std::vector<uint8> off;
    {
        ScopedCvar queries(r_useocclusionquery, "0");
        off = DrawFrames("demo_occlusion_off", offQueries);
    }
    const double offTime = g_occlusionProcessTime.GetMilliseconds();
    const std::vector<uint8> on = DrawFrames("demo_occlusion_on", onQueries);
    const double onTime = g_occlusionProcessTime.GetMilliseconds();

    int changed = 0;
    for (size_t at = 0; at < on.size(); at += 4) {
        for (size_t c = 0; c < 3; c++) {
            if (std::abs(on[at + c] - off[at + c]) > LEVELS) {
                changed++;
                break;
            }
        }
    }
    EXPECT_LE(changed, W * H / 200) << changed << " pixels changed";
    EXPECT_EQ(offQueries, 0);
    EXPECT_GT(onQueries, 0);
    EXPECT_EQ(offTime, 0.0);
    EXPECT_GT(onTime, 0.0);
    std::printf("demo level: %d pixels changed, %.2f occlusion queries per frame\n", changed,
                static_cast<double>(onQueries) / FRAMES);
}

INSTANTIATE_TEST_SUITE_P(Emulated, DemoOcclusionGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneOcclusionDemoTest