// The shadow step under real GL: a box 64 high on a grey floor, seen from
// above, its map projected along a sun from the side (shadow direction
// (1, 0, -3): the shadow reaches 21 units past the box); the shadow darkens
// the mask beside the box (away from the sun) and leaves the box's top and
// the open floor alone. A cached caster is captured once over two frames;
// the step draws nothing without shadow maps, casters or a sun; the
// casters' routing, the cache's cap and how the volumes reach the stencil.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "core/statsOverlay.h"
#include "game/actors/actor.h"
#include "game/components/staticMeshComponent.h"
#include "math/mathlib.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/renderTargetCache.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneResolution.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/staticMesh.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/rhiShaderManager.h"
#include "support/glHook.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "forwardingResources.h"
#include "game/components/renderMeshComponent.h"
#include "meshWriter.h"
#include "renderer/skinnedMesh.h"

using namespace gltest;
using namespace rendertest;

namespace sceneShadowMapsTest {

constexpr int SCENE_SIZE = 256;
// Above the floor on the shadow's side, so that the box's top hides none
// of the floor its shadow falls on.
constexpr float EYE_X = 120.0f;
constexpr float EYE_HEIGHT = 300.0f;
constexpr float BOX_HALF = 32.0f;

constexpr const char* MATERIALS = R"(
material grey
{
    sort default
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
)";

// Records how each volume reaches the stencil buffer.
class RecordingShadowScene : public qelRenderSceneLocal {
public:
    struct stencilDraw_t {
        rhiStencilOp_t back[3];
        rhiStencilOp_t front[3];
        int32 reference;
    };
    void DrawShadowVolume(const qelFrustum& volume) override {
        const qelRHIState& state = *qelRHI::cState;
        stencilDraw_t draw;
        for (int i = 0; i < 3; i++) {
            draw.back[i] = state.m_stencilOpBack[i];
            draw.front[i] = state.m_stencilOpFront[i];
        }
        draw.reference = state.m_stencilRef;
        stencilDraws.push_back(draw);
        qelRenderSceneLocal::DrawShadowVolume(volume);
    }
    std::vector<stencilDraw_t> stencilDraws;
};

class ShadowMapsGL : public RendererGLTest {
protected:
    ShadowMapsGL() {
        const std::filesystem::path data(QEL_DATA_DIR);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "progs")) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().lexically_relative(data).generic_string();
            m_baseDir.Write(name, ReadDataFile(name));
        }
        static int s_instance = 0;
        m_suffix = std::to_string(++s_instance);
        m_baseDir.Write("materials/shadowtest.qmat", MATERIALS);
        WriteMesh("floor", "quad -512 -512 0 512 -512 0 512 512 0 -512 512 0\n");
        WriteMesh("box", "box -32 -32 0 32 32 64\n");
    }

    void WriteMesh(const std::string& name, const std::string& shape) {
        qelMeshDescription mesh;
        std::string error;
        ASSERT_TRUE(ParseMeshDescription("staticmesh\nsection materials/shadowtest/grey\n" + shape, mesh, error))
            << error;
        std::filesystem::create_directories(m_baseDir.Path() / "models");
        ASSERT_TRUE(WriteMeshFile(mesh, m_baseDir.File(MeshName(name)).c_str()));
    }
    std::string MeshName(const std::string& name) const { return "models/" + name + m_suffix + ".staticmesh"; }

    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
        m_savedScale = g_resolutionScale;
        g_resolutionScale.baseWidth = SCENE_SIZE;
        g_resolutionScale.baseHeight = SCENE_SIZE;
        SetUpViewFromAbove();
        m_scene.Init(m_view);
        m_floor = g_pRenderResources->LoadStaticMesh(MeshName("floor").c_str(), RBU_STATIC, false);
        m_box = g_pRenderResources->LoadStaticMesh(MeshName("box").c_str(), RBU_STATIC, false);
        ASSERT_TRUE(m_floor.IsValid());
        ASSERT_TRUE(m_box.IsValid());
        // Along (1, 0, -1): the shadow direction is (1, 0, -3), the box's
        // shadow reaches 64 / 3 units past its side at +x.
        const float sun[3] = {0.70710678f, 0.0f, -0.70710678f};
        SetSun(sun);
        g_renderSceneCounters = {};
    }

    void TearDown() override {
        m_scene.m_shadowBuffer = nullptr;
        m_scene.Shutdown();
        // Left in the registry, they would keep their material and its
        // textures past the registry's shutdown.
        m_floor = nullptr;
        m_box = nullptr;
        m_scene.m_sceneColor = nullptr;
        g_resolutionScale = m_savedScale;
        g_materialManager.Clear();
        qelRenderTargetCache::Clear();
        g_pRenderResources->Shutdown();
        g_sceneRenderSize = {0, 0};
    }

    // Each frame takes the sun from its pending copy.
    void SetSun(const float sun[3]) {
        for (int i = 0; i < 3; i++) m_scene.m_pendingLightDirection[i] = m_scene.m_lightDirection[i] = sun[i];
    }

    // 300 units above the floor looking straight down, 90 degrees across.
    void SetUpViewFromAbove() {
        m_view.m_origin = qelVec3(EYE_X, 0.0f, EYE_HEIGHT);
        m_view.m_width = m_view.m_height = static_cast<float>(SCENE_SIZE);
        m_view.m_aspect = 1.0f;
        m_view.m_zNear = 1.0f;
        m_view.m_zFar = 4096.0f;
        m_view.SetFov(90.0f);
        m_view.m_yaw = 0.0f;
        m_view.m_pitch = qelMath::HALF_PI;
        // The unturned view looks along -y: a quarter turn about x tips it down.
        m_view.m_orientation = qelQuat(-qelMath::HALF_PI, 0.0f, 0.0f);
        m_view.Setup();
        m_view.BuildFrustum();
        m_view.m_previous = m_view.m_current;
        qelVec3 centre;
        m_view.ProjectPoint(centre, qelVec3(EYE_X, 0, 0));
        ASSERT_NEAR(centre.x, SCENE_SIZE / 2, 1.0f);
        ASSERT_NEAR(centre.y, SCENE_SIZE / 2, 1.0f);
        ASSERT_TRUE(m_view.PointInFrontOfNear(qelVec3(EYE_X, 0, 0)));
    }

    // The window pixel (rows bottom first) that sees the world point.
    void PixelOf(const qelVec3& world, int& x, int& y) const {
        qelVec3 screen;
        m_view.ProjectPoint(screen, world);
        x = static_cast<int>(screen.x);
        y = SCENE_SIZE - 1 - static_cast<int>(screen.y);
        if (x <= 0 || x >= SCENE_SIZE - 1 || y <= 0 || y >= SCENE_SIZE - 1) {
            ADD_FAILURE() << "out of view: " << world.x << " " << world.y << " " << world.z;
            x = y = 0;
        }
    }

    sceneSurface_t Record(qelStaticMesh* mesh) const {
        sceneSurface_t surf;
        surf.material = mesh->m_sections[0].material.Get();
        surf.pVertexBuffer = mesh->m_pVertexBuffer.Get();
        surf.pIndiceBuffer = mesh->m_pIndexBuffer.Get();
        surf.nVerts = mesh->m_vertexCount;
        surf.nTris = mesh->m_indexCount;
        surf.view = &m_view;
        return surf;
    }

    // The G-buffer of the floor and the box, a white mask, then the step.
    // The box's caster may stand moved by the offset.
    std::vector<uint8> DrawFrame(bool boxCasts = true, const void* key = nullptr,
                                 const qelVec3& offset = qelVec3(0.0f, 0.0f, 0.0f)) {
        m_scene.BeginFrame(m_view);
        m_view.UploadViewBlock();
        m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT].Push(Record(m_floor.Get()));
        m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT].Push(Record(m_box.Get()));
        m_scene.SortVisibleLists();
        m_scene.DrawStaticSurfaces(m_view);
        m_scene.DrawSurfacesAndDecals(m_view);
        if (boxCasts) {
            const qelBBox bounds(qelVec3(-BOX_HALF, -BOX_HALF, 0) + offset, qelVec3(BOX_HALF, BOX_HALF, 64) + offset);
            qelMatrix identity;
            identity.Identity();
            identity.SetTranslation(offset);
            m_scene.AddStaticShadowCaster(key, m_box.Get(), bounds, identity, 256.0f);
        }
        for (const qelVec3& at : m_moreBoxCasters) {
            qelMatrix moved;
            moved.Identity();
            moved.SetTranslation(at);
            const qelBBox bounds(qelVec3(-BOX_HALF, -BOX_HALF, 0) + at, qelVec3(BOX_HALF, BOX_HALF, 64) + at);
            m_scene.AddStaticShadowCaster(nullptr, m_box.Get(), bounds, moved, 256.0f);
        }
        m_scene.m_shadowBuffer = qelRenderTargetCache::GetRenderTarget(SCENE_SIZE, SCENE_SIZE, RBB_COLOR);
        m_scene.m_shadowBuffer->AttachColor(
            0, qelRenderTargetCache::GetTexture(m_scene.m_shadowBuffer.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR),
            RTPF_RGBA8, 0);
        State().BindRenderTarget(m_scene.m_shadowBuffer.Get());
        State().SetClearColor(1, 1, 1, 1);
        State().Clear(RBB_COLOR);
        m_scene.DrawShadowMaps(m_view);
        std::vector<uint8> mask(static_cast<size_t>(SCENE_SIZE * SCENE_SIZE * 4));
        void* out = mask.data();
        m_scene.m_shadowBuffer->m_colorTextures[0]->ReadBack(&out);
        return mask;
    }

    static int Red(const std::vector<uint8>& mask, int x, int y) {
        return mask[static_cast<size_t>((y * SCENE_SIZE + x) * 4)];
    }
    int RedAt(const std::vector<uint8>& mask, const qelVec3& world) const {
        int x = 0, y = 0;
        PixelOf(world, x, y);
        return Red(mask, x, y);
    }

    std::string m_suffix;
    // Casters of the box mesh at these places as well, in no G-buffer.
    std::vector<qelVec3> m_moreBoxCasters;
    qelRenderView m_view;
    RecordingShadowScene m_scene;
    qelRefCountPtr<qelStaticMesh> m_floor;
    qelRefCountPtr<qelStaticMesh> m_box;
    qelResolutionScale m_savedScale;
    ScopedGame<> m_game;
};
INSTANTIATE_TEST_SUITE_P(Modes, ShadowMapsGL, testing::Values(false), ModeName);

TEST_P(ShadowMapsGL, TheBoxShadowsTheFloorAwayFromTheSunAndNotItsTop) {
    ScopedCvar on(r_shadowmaps, "1");
    const std::vector<uint8> mask = DrawFrame();
    SaveReadback(mask, SCENE_SIZE, SCENE_SIZE, "shadow_mask_box");
    EXPECT_EQ(m_scene.m_shadowSteps, 1u) << m_system.All();
    const int open = RedAt(mask, qelVec3(-150, 0, 0));
    EXPECT_GE(open, 250);
    // Within 16 units of the side away from the sun (+x), on the floor.
    for (float y : {-20.0f, 0.0f, 20.0f}) {
        for (float x : {36.0f, 44.0f}) EXPECT_LE(RedAt(mask, qelVec3(x, y, 0)), open - 100) << x << " " << y;
    }
    // The top, the floor on the sun's side and past the shadow's end.
    EXPECT_GE(RedAt(mask, qelVec3(0, 0, 64)), open - 10);
    EXPECT_GE(RedAt(mask, qelVec3(-80, 0, 0)), open - 10);
    EXPECT_GE(RedAt(mask, qelVec3(70, 0, 0)), open - 10);
    EXPECT_EQ(g_renderSceneCounters.meshShadowCasters, 1);
    EXPECT_EQ(g_renderSceneCounters.visibleShadowCells, 1);
}

TEST_P(ShadowMapsGL, ACachedCasterIsCapturedOnceAndTheSecondFrameCountsAHit) {
    ScopedCvar on(r_shadowmaps, "1");
    const int key = 0;
    const std::vector<uint8> first = DrawFrame(true, &key);
    EXPECT_EQ(m_scene.m_shadowCache.Count(), 1u);
    EXPECT_EQ(g_renderSceneCounters.cachedStaticShadows, 0);
    const qelRHITexture* captured = m_scene.m_shadowCache.Find(&key)->value.shadowMap.Get();
    const std::vector<uint8> second = DrawFrame(true, &key);
    EXPECT_EQ(m_scene.m_shadowCache.Count(), 1u);
    // Counted afresh each frame.
    EXPECT_EQ(g_renderSceneCounters.cachedStaticShadows, 1);
    EXPECT_EQ(g_renderSceneCounters.meshShadowCasters, 1);
    EXPECT_EQ(m_scene.m_shadowCache.Find(&key)->value.shadowMap.Get(), captured);
    // The cached map shades as the fresh one did.
    EXPECT_EQ(first, second);
    m_scene.Shutdown();
    EXPECT_EQ(m_scene.m_shadowCache.Count(), 0u);
}

TEST_P(ShadowMapsGL, NoStepWithoutShadowMapsCastersSunOrPrograms) {
    {
        ScopedCvar off(r_shadowmaps, "0");
        DrawFrame();
    }
    ScopedCvar on(r_shadowmaps, "1");
    DrawFrame(false);
    const float none[3] = {0.0f, 0.0f, 0.0f};
    SetSun(none);
    const std::vector<uint8> sunless = DrawFrame();
    EXPECT_EQ(m_scene.m_shadowSteps, 0u);
    int notWhite = 0;
    for (uint8 byte : sunless) notWhite += byte != 255;
    EXPECT_EQ(notWhite, 0);
}

// An actor with the box as its static mesh casts a static shadow with no
// cache key and the component's sweep, unless hidden or its bounds' centre
// lies over 4096 units from the view.
TEST_P(ShadowMapsGL, ActorsWithAStaticMeshBecomeStaticCastersWithinRange) {
    auto* actor = qelObject::ConstructObject<qelActor>();
    auto* component =
        static_cast<qelStaticMeshComponent*>(actor->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
    component->SetMesh(MeshName("box").c_str());
    ASSERT_NE(component->Mesh(), nullptr);
    actor->Flags |= AF_CASTSHADOW;
    auto placeAt = [&](float distance) {
        // The box's centre is 32 above its origin.
        actor->vOrigin = m_view.m_origin + qelVec3(distance, 0.0f, -32.0f);
        component->UpdateTransform();
    };
    struct Row {
        float distance;
        bool hidden;
        uint32 casters;
    } rows[] = {{100.0f, false, 1}, {4095.0f, false, 1}, {4097.0f, false, 0}, {100.0f, true, 0}};
    for (const Row& row : rows) {
        m_scene.BeginFrame(m_view);
        placeAt(row.distance);
        actor->Flags = row.hidden ? (actor->Flags | AF_HIDDEN) : (actor->Flags & ~AF_HIDDEN);
        m_scene.AddShadowCaster(m_view, actor);
        ASSERT_EQ(m_scene.m_shadowCasters.Count(), row.casters) << row.distance << " hidden " << row.hidden;
        EXPECT_EQ(m_scene.m_actorShadowCasters.Count(), 0u);
        if (row.casters == 0) continue;
        const shadowCaster_t& caster = m_scene.m_shadowCasters[0];
        EXPECT_EQ(caster.cacheKey, nullptr);
        EXPECT_EQ(caster.mesh, component->Mesh());
        EXPECT_EQ(caster.extrusion, qelStaticMeshComponent::DEFAULT_CLIP_PLANE);
    }
    // Bounds that are not numbers make no caster.
    m_scene.BeginFrame(m_view);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    qelMatrix identity;
    identity.Identity();
    m_scene.AddStaticShadowCaster(nullptr, m_box.Get(), qelBBox(qelVec3(nan, 0, 0), qelVec3(1, 1, 1)), identity, 10.0f);
    m_scene.AddStaticShadowCaster(nullptr, m_box.Get(), qelBBox(qelVec3(0, 0, 0), qelVec3(INFINITY, 1, 1)), identity,
                                  10.0f);
    EXPECT_EQ(m_scene.m_shadowCasters.Count(), 0u);
    // Without the flag the actor has no shadow bounds.
    m_scene.BeginFrame(m_view);
    placeAt(100.0f);
    actor->Flags &= ~(AF_CASTSHADOW | AF_HIDDEN);
    m_scene.AddShadowCaster(m_view, actor);
    EXPECT_EQ(m_scene.m_shadowCasters.Count(), 0u);
    m_game->RemoveAllGameObjects();
}

// The game's data without the program that folds the shadows into the mask.
class ShadowMapsWithoutAProgramGL : public ShadowMapsGL {
protected:
    ShadowMapsWithoutAProgramGL() { std::filesystem::remove(m_baseDir.File("progs/shadow/shadowPresent.shader")); }
};
INSTANTIATE_TEST_SUITE_P(Modes, ShadowMapsWithoutAProgramGL, testing::Values(false), ModeName);

TEST_P(ShadowMapsWithoutAProgramGL, AMissingProgramLeavesTheMaskWhite) {
    ScopedCvar on(r_shadowmaps, "1");
    // Programs keep their names for the whole test program: one an earlier
    // test read from its file is read again, from a folder without it.
    qelRHI::cShaderManager->ReloadShaders();
    const std::vector<uint8> mask = DrawFrame();
    EXPECT_EQ(m_scene.m_shadowSteps, 0u);
    int notWhite = 0;
    for (uint8 byte : mask) notWhite += byte != 255;
    EXPECT_EQ(notWhite, 0);
    // Later tests find the program as the game ships it.
    m_baseDir.Write("progs/shadow/shadowPresent.shader", ReadDataFile("progs/shadow/shadowPresent.shader"));
    qelRHI::cShaderManager->ReloadShaders();
}

TEST_P(ShadowMapsGL, TheVolumeCountsDepthPassesFromAfarAndDepthFailsFromInside) {
    ScopedCvar on(r_shadowmaps, "1");
    DrawFrame();
    ASSERT_EQ(m_scene.stencilDraws.size(), 1u);
    const auto& pass = m_scene.stencilDraws[0];
    EXPECT_EQ(pass.reference, 128);
    EXPECT_EQ(pass.front[2], RSO_INCR);
    EXPECT_EQ(pass.back[2], RSO_DECR);
    EXPECT_EQ(pass.front[1], RSO_KEEP);

    // The eye inside the box's volume.
    m_scene.stencilDraws.clear();
    m_view.m_origin = qelVec3(40.0f, 0.0f, 10.0f);
    m_view.Setup();
    m_view.BuildFrustum();
    DrawFrame();
    ASSERT_EQ(m_scene.stencilDraws.size(), 1u);
    const auto& fail = m_scene.stencilDraws[0];
    EXPECT_EQ(fail.front[1], RSO_INCR);
    EXPECT_EQ(fail.back[1], RSO_DECR);
    EXPECT_EQ(fail.front[2], RSO_KEEP);
}

TEST_P(ShadowMapsGL, AFarClippedVolumeSeenFromOutsideMarksItsFootprintFirst) {
    ScopedCvar on(r_shadowmaps, "1");
    m_view.m_zFar = 250.0f;
    m_view.Setup();
    m_view.BuildFrustum();
    DrawFrame();
    ASSERT_EQ(m_scene.stencilDraws.size(), 2u);
    EXPECT_EQ(m_scene.stencilDraws[0].reference, 1);
    EXPECT_EQ(m_scene.stencilDraws[0].front[2], RSO_REPLACE);
    EXPECT_EQ(m_scene.stencilDraws[1].reference, 128);
}

// The stencil write masks each draw of the step met, by program.
struct StencilMaskDraw {
    std::string program;
    GLint front;
    GLint back;
};
std::vector<StencilMaskDraw> s_stencilMaskDraws;

void RecordStencilMask(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    const qelRHIShader* shader = g_rhiShaderManagerGL.ActiveShader();
    StencilMaskDraw draw = {shader ? shader->GetName() : "", -1, -1};
    qglGetIntegerv(GL_STENCIL_WRITEMASK, &draw.front);
    qglGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &draw.back);
    s_stencilMaskDraws.push_back(draw);
    ScopedGLHook<qglDrawElements>::Real()(mode, count, type, indices);
}

// A projection quad that could write the stencil, under a program that
// discards, must be shaded over the whole screen before the stencil test;
// written to by no draw, the stencil is tested first and the screen outside
// the volume costs no shading. Each caster's volume still writes it, and so
// does every clear after the step.
TEST_P(ShadowMapsGL, TheProjectionQuadsOnlyReadTheStencilAndEveryVolumeStillMarksIt) {
    ScopedCvar on(r_shadowmaps, "1");
    m_moreBoxCasters = {qelVec3(0.0f, 150.0f, 0.0f)};
    s_stencilMaskDraws.clear();
    std::vector<uint8> mask;
    {
        ScopedGLHook<qglDrawElements> hook(RecordStencilMask);
        mask = DrawFrame();
    }
    int projections = 0;
    for (const StencilMaskDraw& draw : s_stencilMaskDraws) {
        if (draw.program != "progs/shadow/shadowProject") continue;
        projections++;
        EXPECT_EQ(draw.front, 0);
        EXPECT_EQ(draw.back, 0);
    }
    EXPECT_EQ(projections, 2);
    ASSERT_EQ(m_scene.stencilDraws.size(), 2u);
    GLint after = 0;
    qglGetIntegerv(GL_STENCIL_WRITEMASK, &after);
    EXPECT_EQ(after & 0xFF, 0xFF);
    // Both boxes shadow the floor beside them, away from the sun.
    const int open = RedAt(mask, qelVec3(-150, 0, 0));
    for (float y : {0.0f, 150.0f}) EXPECT_LE(RedAt(mask, qelVec3(40, y, 0)), open - 100) << y;
    EXPECT_GE(RedAt(mask, qelVec3(40, 75, 0)), open - 10);
}

TEST_P(ShadowMapsGL, CachedMapsStopAtTheCapWithOneWarning) {
    ScopedCvar on(r_shadowmaps, "1");
    m_scene.m_shadowCacheBytes = SHADOW_CACHE_BYTES - 1;
    const int keys[2] = {0, 0};
    DrawFrame(true, &keys[0]);
    DrawFrame(true, &keys[1]);
    EXPECT_EQ(m_scene.m_shadowCache.Count(), 0u);
    int warnings = 0;
    for (const std::string& warning : m_system.Warnings()) warnings += warning.find("shadow cache") != std::string::npos;
    EXPECT_EQ(warnings, 1) << m_system.All();
    // Leaving the level lets the next one cache again, and warn again.
    m_scene.Shutdown();
    EXPECT_EQ(m_scene.m_shadowCacheBytes, 0u);
    EXPECT_FALSE(m_scene.m_bShadowCacheFullWarned);
}

// A query whose answer the test sets; it counts its resets.
class FixedQuery : public qelRHIOcclusionQuery {
public:
    explicit FixedQuery(qelRefResourceList& list) : qelRHIOcclusionQuery(list) {}
    bool GetResult(int32) override { return occluded; }
    void Reset() override { resets++; }
    bool occluded = false;
    int32 resets = 0;
};

// A cached entry is skipped while its query reports it occluded and the
// camera stays out of its volume grown by 64; a cached caster whose volume
// left the view resets its entry's query and draws nothing.
TEST_P(ShadowMapsGL, OccludedCachedEntriesAreSkippedAndCulledOnesResetTheirQuery) {
    ScopedCvar on(r_shadowmaps, "1");
    ScopedCvar queries(r_useocclusionquery, "1");
    ASSERT_TRUE(m_scene.UseOcclusionQueries());
    const int key = 0;
    const std::vector<uint8> captured = DrawFrame(true, &key);
    ASSERT_EQ(m_scene.m_shadowCache.Count(), 1u);
    shadowCacheEntry_t& entry = m_scene.m_shadowCache.Find(&key)->value;
    qelRefResourceList list;
    qelRefCountPtr<FixedQuery> query(new FixedQuery(list));
    entry.query = query.Get();
    // The camera, 300 above the floor, lies far out of the box's volume.
    qelFrustum grown = entry.volume;
    grown.Expand(64.0f);
    ASSERT_FALSE(grown.ContainsPoint(m_view.m_origin));

    query->occluded = true;
    const std::vector<uint8> skipped = DrawFrame(true, &key);
    EXPECT_EQ(g_renderSceneCounters.cachedStaticShadows, 0);
    EXPECT_EQ(g_renderSceneCounters.meshShadowCasters, 0);
    int notWhite = 0;
    for (uint8 byte : skipped) notWhite += byte != 255;
    EXPECT_EQ(notWhite, 0);

    query->occluded = false;
    EXPECT_EQ(DrawFrame(true, &key), captured);
    EXPECT_EQ(g_renderSceneCounters.cachedStaticShadows, 1);
    EXPECT_EQ(query->resets, 0);

    // Moved 3000 units aside, its volume leaves the view.
    DrawFrame(true, &key, qelVec3(3000.0f, 0.0f, 0.0f));
    EXPECT_EQ(query->resets, 1);
    EXPECT_EQ(g_renderSceneCounters.meshShadowCasters, 0);
    entry.query = nullptr;
}

// Skinned meshes made in memory, handed out under any name.
class MemorySkinnedMeshes : public ForwardingResources {
public:
    MemorySkinnedMeshes() : ForwardingResources(g_pRenderResources), m_skinned(new qelSkinnedMesh(m_list, "skinned")) {
        g_pRenderResources = this;
    }
    ~MemorySkinnedMeshes() override { g_pRenderResources = m_real; }
    qelSkinnedMesh* LoadSkinnedMesh(const char*, bool) override { return m_skinned.Get(); }

    qelResourceNode m_list;
    qelRefCountPtr<qelSkinnedMesh> m_skinned;
};

// An actor drawn by a render mesh becomes an actor caster, unless its last
// query found it occluded; so does a static mesh's become a static caster.
TEST_P(ShadowMapsGL, RenderMeshesBecomeActorCastersAndOccludedActorsNone) {
    MemorySkinnedMeshes meshes;
    auto* skinned = qelObject::ConstructObject<qelActor>();
    auto* render =
        static_cast<qelRenderMeshComponent*>(skinned->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
    render->InitBoneOffsets("any");
    ASSERT_NE(render->Mesh(), nullptr);
    skinned->Flags |= AF_CASTSHADOW | AF_FULLSHADOWRESOLUTION;
    skinned->vOrigin = m_view.m_origin + qelVec3(50.0f, 0.0f, -100.0f);
    render->UpdateTransform();

    auto* fixed = qelObject::ConstructObject<qelActor>();
    auto* component =
        static_cast<qelStaticMeshComponent*>(fixed->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
    component->SetMesh(MeshName("box").c_str());
    ASSERT_NE(component->Mesh(), nullptr);
    fixed->Flags |= AF_CASTSHADOW;
    fixed->vOrigin = m_view.m_origin + qelVec3(100.0f, 0.0f, -100.0f);
    component->UpdateTransform();

    struct Row {
        const char* what;
        qelActor* actor;
        bool occluded;
        uint32 actorCasters;
        uint32 staticCasters;
    } rows[] = {
        {"render mesh", skinned, false, 1, 0},
        {"render mesh occluded", skinned, true, 0, 0},
        {"static mesh", fixed, false, 0, 1},
        {"static mesh occluded", fixed, true, 0, 0},
    };
    // Each component made its query when it was made.
    ASSERT_NE(render->OcclusionQuery(), nullptr);
    ASSERT_NE(component->OcclusionQuery(), nullptr);
    for (const Row& row : rows) {
        qelRHIOcclusionQuery* query = row.actor == skinned ? render->OcclusionQuery() : component->OcclusionQuery();
        query->m_bLastOccluded = row.occluded;
        m_scene.BeginFrame(m_view);
        m_scene.AddShadowCaster(m_view, row.actor);
        EXPECT_EQ(m_scene.m_actorShadowCasters.Count(), row.actorCasters) << row.what;
        EXPECT_EQ(m_scene.m_shadowCasters.Count(), row.staticCasters) << row.what;
        if (row.actorCasters == 1) {
            const actorShadowCaster_t& caster = m_scene.m_actorShadowCasters[0];
            EXPECT_EQ(caster.component, render);
            EXPECT_TRUE(caster.bFullResolution);
            EXPECT_EQ(caster.origin, skinned->vOrigin);
        }
        if (row.staticCasters == 1) EXPECT_EQ(m_scene.m_shadowCasters[0].cacheKey, nullptr);
    }
    m_game->RemoveAllGameObjects();
}

// The rows an overlay was handed, by label.
class RecordingOverlay : public qelStatsOverlay {
public:
    void DrawLine(const qelStatsLine& line) override {
        if (line.label) rows[line.label] = line.value.c_str();
    }
    std::map<std::string, std::string> rows;
};

// "statscene" after frames of a cached caster shows the cache hit and the
// shadow step's own GPU time, which the step collects when it next starts.
TEST_P(ShadowMapsGL, TheSceneStatisticsShowTheCachedShadowAndTheShadowTime) {
    ScopedCvar on(r_shadowmaps, "1");
    const int key = 0;
    for (int frame = 0; frame < 2 || (frame < 20 && !(g_shadowTime.GetMilliseconds() > 0.0)); frame++) {
        DrawFrame(true, &key);
        qglFinish();
    }
    RecordingOverlay overlay;
    qelStatsOverlay* saved = std::exchange(g_pStatsOverlay, &overlay);
    g_renderSceneSwitches.bStatScene = true;
    qelRenderScene_PrintStats();
    g_renderSceneSwitches.bStatScene = false;
    g_pStatsOverlay = saved;
    EXPECT_EQ(overlay.rows["Cached Static Shadows"], "1");
    EXPECT_EQ(overlay.rows["Mesh Shadow Casters"], "1");
    ASSERT_EQ(overlay.rows.count("Shadow Time"), 1u);
    EXPECT_GT(std::atof(overlay.rows["Shadow Time"].c_str()), 0.0) << overlay.rows["Shadow Time"];
}

}  // namespace sceneShadowMapsTest