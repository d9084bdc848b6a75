// The actor passes that are not plain surfaces, over real GL: the view
// weapon's sections in sort order through its zoomed lens, the scope
// overlay, the shock layer's blending and depth range, the cloak and outline
// passes without their programs, and the outline of a static-mesh actor read
// back from the scene colour.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "renderer/matrixStack.h"
#include "renderer/sceneActorGL.h"
#include "renderer/sceneTestView.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhiShaderManager.h"
#include "support/glHook.h"
#include "support/scopedCvar.h"

using namespace actortest;
using rendertest::AssertionRecorder;

namespace sceneActorPassesTest {

using gltest::H;
using gltest::W;
constexpr double PI = 3.14159265358979323846;

struct BlendState {
    GLfloat depthRange[2];
    GLint source;
    GLint destination;
    GLboolean depthMask;
};

// One draw: its index count and the state it ran with.
struct DrawRecord {
    int32 indices;
    float projectionY;
    bool blend;
    BlendState state;
};
std::vector<DrawRecord> s_draws;

BlendState CurrentBlendState() {
    BlendState state{};
    qglGetFloatv(GL_DEPTH_RANGE, state.depthRange);
    qglGetIntegerv(GL_BLEND_SRC_RGB, &state.source);
    qglGetIntegerv(GL_BLEND_DST_RGB, &state.destination);
    qglGetBooleanv(GL_DEPTH_WRITEMASK, &state.depthMask);
    return state;
}

void RecordDraw(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    s_draws.push_back({count, g_pMatrixStack->Top(0)->m[5], qglIsEnabled(GL_BLEND) == GL_TRUE, CurrentBlendState()});
    ScopedGLHook<qglDrawElements>::Real()(mode, count, type, indices);
}

// The projection's y scale for a vertical field of view in degrees.
double ProjectionY(double fov) { return 1.0 / std::tan(fov * PI / 360.0); }

class SceneActorPassesGL : public SceneActorGL {
protected:
    void SetUp() override {
        SceneActorGL::SetUp();
        m_savedScale = g_resolutionScale;
        // The view fills the window and the scene, as a lone player's
        // viewport does: screen rectangles measured in the view are scene
        // pixels.
        g_resolutionScale.baseWidth = W;
        g_resolutionScale.baseHeight = H;
        m_savedOverride = std::exchange(g_sceneSizeOverride, qelSceneSize{W, H});
        SceneTest_SetUpView(m_view, H);
        m_view.m_width = static_cast<float>(W);
        m_view.m_aspect = static_cast<float>(W) / static_cast<float>(H);
        m_view.SetFov(90.0f);
        m_view.Setup();
        m_view.BuildFrustum();
        Scene().Init(m_view);
        Scene().BeginFrame(m_view);
        Scene().DrawStaticSurfaces(m_view);
    }
    void TearDown() override {
        m_game->GetLocalPlayer(0)->SetWeaponActor(nullptr);
        g_resolutionScale = m_savedScale;
        g_sceneSizeOverride = m_savedOverride;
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
    qelSceneSize m_savedOverride = {0, 0};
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
        EXPECT_EQ(draw.state.depthRange[0], 0.0f);
        EXPECT_NEAR(draw.state.depthRange[1], 0.999992f, 1e-7f);
        EXPECT_TRUE(draw.blend);
        EXPECT_EQ(draw.state.source, GL_ONE);
        EXPECT_EQ(draw.state.destination, GL_ONE);
        EXPECT_EQ(draw.state.depthMask, GL_FALSE);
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

// An outlined pickup shows only a static mesh: its silhouette goes into the
// mask through the static-mesh program, and the edge colour lies around it.
TEST_P(SceneActorPassesGL, OutlinedStaticMeshActorIsOutlined) {
    // The triangle seen from the eye, in pixels (120 to a unit of slope,
    // rows from the bottom): its base 182 ahead spans x 138.9..181.1 on the
    // line y = 120, its tip 118 ahead is at (160, 185.1).
    qelStaticMeshComponent* component = MakeStaticMeshActor(qelVec3(0.0f, -150.0f, 0.0f));
    ASSERT_NE(component->Mesh(), nullptr);
    m_actor->fxState.running = true;
    m_actor->fxState.outlineOn = true;
    m_actor->fxState.outlineColor = qelVec3(255.0f, 64.0f, 0.0f);
    m_actor->fxState.outlineThickness = 2.5f;
    Scene().AddActors(m_view, m_actor);
    ASSERT_EQ(Scene().m_actors[qelRenderSceneLocal::AL_OUTLINED].Count(), 1);

    std::vector<uint8> black(static_cast<size_t>(W * H * 4), 0);
    Scene().SceneColorTexture()->Get2DTexture()->Upload(black.data(), 0, 0, W, H);
    AssertionRecorder recorder;
    Scene().DrawEdgeOutlines(m_view);
    EXPECT_TRUE(recorder.boxes.empty()) << recorder.boxes.front();

    std::vector<uint8> after(static_cast<size_t>(W * H * 4));
    void* out = after.data();
    Scene().SceneColorTexture()->ReadBack(&out);
    rendertest::SaveReadback(after, W, H, "scene_outline_static_mesh");
    const auto at = [&](int x, int y) { return gltest::At(after, W, x, y); };
    const gltest::Pixel edge = {255, 64, 0, 255};
    int edged = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) edged += at(x, y) == edge;
    }
    // The outline runs round a perimeter of about 175 pixels, 2 to 3 wide.
    EXPECT_GT(edged, 175 * 2);
    EXPECT_LT(edged, 175 * 4);
    // Below the base's first covered row (120): 1 and 2 pixels off are
    // edge, 3 is beyond the thickness; 5 above the tip is clear too.
    EXPECT_EQ(at(160, 119), edge);
    EXPECT_EQ(at(160, 118), edge);
    EXPECT_EQ(at(160, 117)[0], 0);
    EXPECT_EQ(at(160, 190)[0], 0);
    for (const int y : {135, 150, 170}) EXPECT_EQ(at(160, y)[0], 0) << "inside, row " << y;
}

INSTANTIATE_TEST_SUITE_P(Modes, SceneActorPassesGL, testing::Bool(), gltest::ModeName);

}  // namespace sceneActorPassesTest