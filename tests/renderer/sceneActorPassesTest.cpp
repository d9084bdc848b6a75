// The actor passes that are not plain surfaces, over real GL: the view
// weapon's sections in sort order through its zoomed lens, the scope
// overlay, the shock layer's blending and depth range, the cloak and outline
// passes without their programs, and the outline of a static-mesh actor read
// back from the scene colour.

#include <cmath>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "renderer/matrixStack.h"
#include "renderer/sceneActorGL.h"
#include "renderer/sceneTestView.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhiShaderManager.h"
#include "support/glHook.h"
#include "support/scopedCvar.h"

using namespace actortest;
using rendertest::AssertionRecorder;

namespace {

constexpr int SIZE = 256;
constexpr double PI = 3.14159265358979323846;

// One draw: its index count and the state it ran with.
struct DrawRecord {
    int32 indices;
    float projectionY;
    GLfloat depthRange[2];
    GLint blendSource;
    GLint blendDestination;
    bool blend;
    GLboolean depthMask;
};
std::vector<DrawRecord> s_draws;

struct BlendState {
    GLfloat depthRange[2];
    GLint source;
    GLint destination;
    GLboolean depthMask;
};

BlendState CurrentBlendState() {
    BlendState state{};
    qglGetFloatv(GL_DEPTH_RANGE, state.depthRange);
    qglGetIntegerv(GL_BLEND_SRC_RGB, &state.source);
    qglGetIntegerv(GL_BLEND_DST_RGB, &state.destination);
    qglGetBooleanv(GL_DEPTH_WRITEMASK, &state.depthMask);
    return state;
}

void RecordDraw(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    const BlendState state = CurrentBlendState();
    s_draws.push_back({count, g_pMatrixStack->Top(0)->m[5], {state.depthRange[0], state.depthRange[1]}, state.source,
                       state.destination, qglIsEnabled(GL_BLEND) == GL_TRUE, state.depthMask});
    ScopedGLHook<qglDrawElements>::Real()(mode, count, type, indices);
}

// The projection's y scale for a vertical field of view in degrees.
double ProjectionY(double fov) { return 1.0 / std::tan(fov * PI / 360.0); }

class SceneActorPassesGL : public SceneActorGL {
protected:
    void SetUp() override {
        SceneActorGL::SetUp();
        m_savedScale = g_resolutionScale;
        g_resolutionScale.baseWidth = SIZE;
        g_resolutionScale.baseHeight = SIZE;
        SceneTest_SetUpView(m_view, SIZE);
        Scene().Init(m_view);
        Scene().BeginFrame(m_view);
        Scene().DrawStaticSurfaces(m_view);
    }
    void TearDown() override {
        m_game->GetLocalPlayer(0)->SetWeaponActor(nullptr);
        g_resolutionScale = m_savedScale;
        SceneActorGL::TearDown();
    }

    // The pass's draws, recorded.
    template <typename F>
    static const std::vector<DrawRecord>& Record(F&& pass) {
        s_draws.clear();
        ScopedGLHook<qglDrawElements> hook(RecordDraw);
        pass();
        return s_draws;
    }

    static std::vector<int32> IndexCounts() {
        std::vector<int32> counts;
        for (const DrawRecord& draw : s_draws) counts.push_back(draw.indices);
        return counts;
    }

    qelResolutionScale m_savedScale;
};

TEST_P(SceneActorPassesGL, ViewWeaponDrawsItsSectionsInSortOrderThroughItsZoomedLens) {
    struct Row {
        const char* name;
        const char* showWeapons;
        bool pathTrack;
        float zoom;
        std::vector<int32> indices;
        double fov;
    };
    // The weapon's sections, in file order: translucent (3 indices), default
    // (6), masked (9). Lens: 47.5 - 0.6418919 x zoom degrees.
    const Row rows[] = {
        {"unzoomed", "1", false, 0.0f, {6, 9, 3}, 47.5},
        {"zoomed by 10", "1", false, 10.0f, {6, 9, 3}, 47.5 - 6.418919},
        {"r_showweapons 0", "0", false, 0.0f, {}, 0.0},
        {"while the path track plays", "1", true, 0.0f, {}, 0.0},
    };
    qelRenderMeshComponent* render = MakeActor(qelVec3(0.0f, 0.0f, 0.0f), "models/weapon.skinnedmesh");
    ASSERT_NE(render->Mesh(), nullptr);
    render->Flags() = RMCF_RENDER_AS_WEAPON;
    Scene().m_actors[qelRenderSceneLocal::AL_WEAPONS].Push(m_actor);
    for (const Row& row : rows) {
        ScopedCvar show(r_showweapons, row.showWeapons);
        ScopedPathTrack track(row.pathTrack);
        m_view.m_zoom = row.zoom;
        Record([&] { Scene().DrawViewWeapons(m_view); });
        EXPECT_EQ(IndexCounts(), row.indices) << row.name;
        for (const DrawRecord& draw : s_draws) {
            EXPECT_NEAR(draw.projectionY, ProjectionY(row.fov), 1e-4 * ProjectionY(row.fov)) << row.name;
        }
    }
}

TEST_P(SceneActorPassesGL, ScopeOverlayNeedsTheScopeFlagAndProgress) {
    struct Row {
        const char* name;
        uint32 flags;
        float progress;
        size_t draws;
    };
    const Row rows[] = {
        {"scope raised halfway", WEAPON_HASSCOPE, 0.5f, 2},
        {"no scope flag", 0, 0.5f, 0},
        {"not raised", WEAPON_HASSCOPE, 0.0f, 0},
    };
    auto* weapon = new qelPlayerWeapon;
    m_actors.push_back(weapon);
    weapon->m_pOverlayModel = g_pRenderResources->LoadStaticMesh("models/records.staticmesh", RBU_STATIC, false);
    ASSERT_TRUE(weapon->m_pOverlayModel.IsValid());
    m_game->GetLocalPlayer(0)->SetWeaponActor(weapon);
    for (const Row& row : rows) {
        weapon->m_weaponFlags = row.flags;
        weapon->m_zoomProgress = row.progress;
        Record([&] { Scene().DrawWeaponScope(m_view); });
        ASSERT_EQ(s_draws.size(), row.draws) << row.name;
        for (const DrawRecord& draw : s_draws) {
            EXPECT_NEAR(draw.projectionY, ProjectionY(45.7), 1e-4 * ProjectionY(45.7)) << row.name;
        }
    }
}

// The shock layer is added (one, one) without writing depth, its depth
// range just short of the far end; the state is put back afterwards. A
// listed actor without a render mesh is reported and passed over.
TEST_P(SceneActorPassesGL, ShockLayerIsAddedJustInFrontOfItsSurfaces) {
    qelRenderMeshComponent* render = MakeActor(qelVec3(0.0f, -150.0f, 0.0f));
    render->Flags() = RMCF_SHOCKED;
    qelActor* shocked = m_actor;
    auto* bare = new qelActor;
    m_actors.push_back(bare);
    Scene().m_actors[qelRenderSceneLocal::AL_SHOCK].Push(bare);
    Scene().m_actors[qelRenderSceneLocal::AL_SHOCK].Push(shocked);

    EXPECT_TRUE(Record([&] { Scene().DrawShockedActors(m_view); }).empty()) << "no shock material";
    Scene().m_shockMaterial = render->Mesh()->m_sections[0].material;
    AssertionRecorder recorder;
    Record([&] { Scene().DrawShockedActors(m_view); });
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_NE(recorder.boxes[0].find("Condition: pActor->RenderMeshComponent()\n"), std::string::npos);
    ASSERT_EQ(s_draws.size(), 2u) << "both sections of the actor with a mesh";
    for (const DrawRecord& draw : s_draws) {
        EXPECT_EQ(draw.depthRange[0], 0.0f);
        EXPECT_NEAR(draw.depthRange[1], 0.999992f, 1e-7f);
        EXPECT_TRUE(draw.blend);
        EXPECT_EQ(draw.blendSource, GL_ONE);
        EXPECT_EQ(draw.blendDestination, GL_ONE);
        EXPECT_EQ(draw.depthMask, GL_FALSE);
    }
    const BlendState after = CurrentBlendState();
    EXPECT_EQ(after.depthRange[0], 0.0f);
    EXPECT_EQ(after.depthRange[1], 1.0f);
    EXPECT_EQ(after.source, GL_SRC_ALPHA);
    EXPECT_EQ(after.destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(after.depthMask, GL_TRUE);
}

// Each program in turn is made one that did not build: the pass that needs
// it draws nothing; built again, the pass draws.
TEST_P(SceneActorPassesGL, CloakAndOutlinePassesAreSkippedWithoutTheirPrograms) {
    struct Row {
        const char* program;
        bool cloak;
    };
    const Row rows[] = {
        {"progs/cloak", true},
        {"progs/writeSkinnedDepth", false},
        {"progs/writeStaticMeshDepth", false},
        {"progs/edgeDetection", false},
    };
    MakeActor(qelVec3(0.0f, -150.0f, 0.0f));
    m_actor->fxState.running = true;
    m_actor->fxState.outlineOn = true;
    m_actor->fxState.outlineThickness = 2.0f;
    Scene().m_actors[qelRenderSceneLocal::AL_CLOAKED].Push(m_actor);
    Scene().m_actors[qelRenderSceneLocal::AL_OUTLINED].Push(m_actor);
    for (const Row& row : rows) {
        const auto pass = [&] {
            if (row.cloak) {
                Scene().DrawCloakedActors(m_view);
            } else {
                Scene().DrawEdgeOutlines(m_view);
            }
        };
        qelRHIShader* program = qelRHI::cShaderManager->FindShader(row.program);
        ASSERT_FALSE(program->m_bLinkFailed) << row.program;
        program->m_bLinkFailed = true;
        EXPECT_TRUE(Record(pass).empty()) << row.program;
        program->m_bLinkFailed = false;
        EXPECT_FALSE(Record(pass).empty()) << row.program;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SceneActorPassesGL, testing::Bool(), gltest::ModeName);

}  // namespace
