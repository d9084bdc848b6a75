// The particle pass over real GL: which live particles it draws into the
// scene colour, which it hands on to the trail pass and the lens flares, and
// the owner-only particles that follow their player's view.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/cheats/cheatFlags.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/worldLocal.h"
#include "postProcessPassScene.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/lensFlares.h"
#include "renderer/material.h"
#include "renderer/sprite.h"
#include "renderer/staticMesh.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhiShaderManager.h"
#include "support/standInGame.h"

using namespace passtest;

namespace sceneParticlesDrawTest {

qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

// In front of the stand-in's near surface (eye distance 100) at the left
// half's centre: the view looks along -y with its right toward -x.
const qelVec3 IN_VIEW(25.0f, -50.0f, 0.0f);
const qelVec3 BEHIND_THE_VIEW(0.0f, 200.0f, 0.0f);
constexpr Pixel BLACK = {0, 0, 0, 255};

class ParticlePassGL : public PassSceneTest {
protected:
    void SetUp() override {
        PassSceneTest::SetUp();
        m_view.BuildFrustum();
        qelSprite::frame_t frame;
        frame.width = frame.height = 16;
        frame.u0 = frame.v0 = 0.0f;
        frame.u1 = frame.v1 = 1.0f;
        m_sheet.m_frames.Push(frame);
        m_info.shader = "progs/particle";
        m_info.visibilityType = 4;
        m_info.extraScale = 100.0f;
        m_info.whiteColor2 = qelVec3(1.0f, 1.0f, 1.0f);
    }
    void TearDown() override {
        Scene().m_trailLists.Clear();
        Scene().m_lensFlareSources.Clear();
        g_renderSceneSwitches.bHideDrawFx = false;
        m_game->RemoveAllGameObjects();
        PassSceneTest::TearDown();
    }

    // A started white particle as the manager's spawn leaves it.
    qelParticle* Particle(const qelVec3& origin) {
        auto* particle = qelObject::ConstructObject<qelParticle>();
        particle->vOrigin = origin;
        particle->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        particle->m_pInfo = &m_info;
        particle->m_pSprite = &m_sheet;
        particle->m_life = 10.0f;
        particle->m_delay = -1.0f;
        for (float& c : particle->m_white) c = 1.0f;
        particle->LinkLiveBefore(qelParticle::LiveListHead());
        return particle;
    }

    // The pass over a black scene colour: how many pixels it changed.
    int DrawnPixels(qelRenderView& view) {
        std::vector<uint8> black(static_cast<size_t>(W * H * 4), 0);
        for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
        Upload(g_pRenderScene->SceneColorTexture(), black.data(), W, H);
        qelRHI::cState->BindRenderTarget(Scene().m_sceneColor.Get());
        qelRenderScene_SetSceneViewport();
        Scene().m_trailLists.Clear();
        Scene().m_lensFlareSources.Clear();
        Scene().DrawParticles(view);
        const std::vector<uint8> pixels = SceneColor();
        int changed = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) changed += At(pixels, x, y) != BLACK ? 1 : 0;
        }
        return changed;
    }

    ScopedGame<> m_game;
    qelSprite m_sheet;
    particleInfo_s m_info;
};

// Each row is one particle in view with its trail list linked, changed in
// one way; a drawn particle changes a few hundred pixels.
TEST_P(ParticlePassGL, OnlyStartedVisibleParticlesWithADefinitionAreDrawn) {
    struct Row {
        const char* what;
        bool drawn;
        bool trails;
    } rows[] = {
        {"started", true, true},     {"delay above 0", false, false}, {"visibility type 3", false, true},
        {"hidedrawfx", false, false}, {"no definition", false, true},   {"stale", false, true},
        {"wireframe view", false, false}, {"pen-and-ink view", true, true},
    };
    for (const Row& row : rows) {
        const std::string what = row.what;
        qelParticle* particle = Particle(IN_VIEW);
        qelGameObjectNode trail;
        trail.LinkBefore(particle->TrailList());
        particleInfo_s kindThree = m_info;
        kindThree.visibilityType = 3;
        if (what == "delay above 0") particle->m_delay = 0.5f;
        if (what == "visibility type 3") particle->m_pInfo = &kindThree;
        if (what == "hidedrawfx") g_renderSceneSwitches.bHideDrawFx = true;
        // Pen and ink sets the wireframe switch too, but keeps its depth.
        Scene().m_bWireframe = what == "wireframe view" || what == "pen-and-ink view";
        m_game->m_cheatFlags = what == "pen-and-ink view" ? CHEAT_SUPERSOR_BLACK : 0;
        if (what == "no definition") particle->m_pInfo = nullptr;
        if (what == "stale") particle->bStale = true;
        const int drawn = DrawnPixels(m_view);
        if (row.drawn) {
            EXPECT_GT(drawn, 200) << what;
        } else {
            EXPECT_EQ(drawn, 0) << what;
        }
        EXPECT_EQ(Scene().m_trailLists.Count(), row.trails ? 1u : 0u) << what;
        // Nor does a particle that has not started light anything.
        Scene().m_lights.Clear();
        particle->m_pInfo = &m_info;
        if (what == "delay above 0") {
            Scene().AddParticleLight(m_view, particle);
            EXPECT_EQ(Scene().m_lights.Count(), 0u);
        }
        g_renderSceneSwitches.bHideDrawFx = false;
        Scene().m_bWireframe = false;
        m_game->m_cheatFlags = 0;
        trail.Unlink();
        particle->UnlinkLive();
        particle->m_pInfo = nullptr;
    }
}

// A definition that names no program draws with the particle program in
// the normal view and in pen and ink alike, whatever the pass before left
// bound (here one that paints black): near, a white particle shows white;
// beyond the fog's far distance it is faded out and leaves the scene as it
// was.
TEST_P(ParticlePassGL, ADefinitionWithoutAProgramIsColouredAndFadedAlikeInEveryView) {
    constexpr Pixel GREY = {128, 128, 128, 255};
    m_info.shader = "";
    m_info.visibilityType = 0;
    qelParticle* particle = Particle(IN_VIEW);
    const float distance = IN_VIEW.Distance(m_view.m_origin);
    const float fogFarBefore = Scene().m_fogFar;
    auto drawnOverGrey = [&](float fogFar) {
        std::vector<uint8> grey(static_cast<size_t>(W * H * 4), 128);
        for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
        Upload(g_pRenderScene->SceneColorTexture(), grey.data(), W, H);
        qelRHI::cState->BindRenderTarget(Scene().m_sceneColor.Get());
        qelRenderScene_SetSceneViewport();
        Scene().m_fogFar = fogFar;
        qelRHI::cShaderManager->FindShader("progs/black")->Bind();
        Scene().DrawParticles(m_view);
        return SceneColor();
    };
    for (const bool penAndInk : {false, true}) {
        const char* view = penAndInk ? "pen-and-ink view" : "normal view";
        Scene().m_bWireframe = penAndInk;
        m_game->m_cheatFlags = penAndInk ? uint32{CHEAT_SUPERSOR_BLACK} : 0u;
        const std::vector<uint8> near = drawnOverGrey(distance * 100.0f);
        const std::vector<uint8> far = drawnOverGrey(distance * 0.9f);
        int white = 0, changed = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const Pixel p = At(near, x, y);
                white += p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
                changed += At(far, x, y) != GREY;
            }
        }
        EXPECT_GT(white, 200) << view;
        EXPECT_EQ(changed, 0) << view;
    }
    Scene().m_bWireframe = false;
    Scene().m_fogFar = fogFarBefore;
    m_game->m_cheatFlags = 0;
    particle->UnlinkLive();
    particle->m_pInfo = nullptr;
}

// A particle of flag 0x200 follows its owner's view: drawn there although
// its own origin lies behind the camera, and nowhere else.
TEST_P(ParticlePassGL, AnOwnerViewParticleShowsInItsOwnersViewOnly) {
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    m_game->SetLocalPlayerActive(0, true);
    m_game->SetLocalPlayer(0, 0);
    qelPlayer& owner = *m_game->GetLocalPlayer(0);
    owner.AttachPuppet(puppet, 0);
    qelParticle* particle = Particle(BEHIND_THE_VIEW);
    particle->m_flags = PARTICLE_OWNER_VIEW;
    particle->SetOwner(puppet);
    // The view at the origin is unturned: the offset is where it shows.
    ASSERT_EQ(m_view.m_origin, qelVec3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(m_view.m_yaw, 0.0f);
    ASSERT_EQ(m_view.m_pitch, 0.0f);
    particle->m_spawnOffset = IN_VIEW;
    qelRenderView elsewhere;

    owner.m_pView = &m_view;
    const int inOwnersView = DrawnPixels(m_view);
    owner.m_pView = &elsewhere;
    const int inAnotherView = DrawnPixels(m_view);
    // Without the flag the particle behind the camera is culled.
    particle->m_flags = 0;
    owner.m_pView = &m_view;
    const int unflagged = DrawnPixels(m_view);
    owner.m_pView = nullptr;
    owner.AttachPuppet(nullptr, 0);
    EXPECT_GT(inOwnersView, 200);
    EXPECT_EQ(inAnotherView, 0);
    EXPECT_EQ(unflagged, 0);
}

// Takes the place of the effect block: keeps what each draw put in it.
class RecordingFxBlock : public qelRHIUniformBuffer {
public:
    RecordingFxBlock() : qelRHIUniformBuffer("fxParams", sizeof(fxParams_t), [](qelArray<qelRHIUniformMember>&) {}) {}
    void Update(const void* data, uint32 offset, uint32 size) override {
        if (offset == 0 && size == sizeof(fxParams_t)) updates.push_back(*static_cast<const fxParams_t*>(data));
    }
    std::vector<fxParams_t> updates;
};

// A particle draws as green blood only when it carries both blood flags;
// its softening distance goes with it.
TEST_P(ParticlePassGL, GreenBloodNeedsBothBloodFlags) {
    m_info.softness = 0.5f;
    qelParticle* particle = Particle(IN_VIEW);
    particle->m_scale = 8.0f;
    qelSharedPtr<qelRHIUniformBuffer> real = g_fxParamsBlock;
    auto* recording = new RecordingFxBlock;
    g_fxParamsBlock = qelSharedPtr<qelRHIUniformBuffer>(recording);
    const struct {
        uint16 flags;
        int32 green;
    } rows[] = {{0, 0}, {FXF_BLOOD, 0}, {FXF_ALTERNATE_BLOOD, 0}, {FXF_BLOOD | FXF_ALTERNATE_BLOOD, 1}};
    for (const auto& row : rows) {
        particle->m_flags = row.flags;
        recording->updates.clear();
        EXPECT_TRUE(Scene().DrawParticle(m_view, *particle));
        ASSERT_EQ(recording->updates.size(), 1u) << row.flags;
        EXPECT_EQ(recording->updates[0].greenBlood, row.green) << row.flags;
        EXPECT_EQ(recording->updates[0].softness, 64.0f) << "1024 / 8 x 0.5";
    }
    g_fxParamsBlock = real;
}

// A flare shows unless the segment from its particle to the eye meets a
// level mesh: the particle's own trace, through static meshes and actor
// parts with polygons and no radius, decides.
TEST_P(ParticlePassGL, AFlareBehindAWallIsHidden) {
    // Definitions stay known by name for the whole run (emptied when the
    // renderer shuts down): this one gets its element afresh.
    constexpr const char* FLARE = "lensflares/particle_pass.qlf";
    qelLensFlares* definition = qelLensFlares::Parse(FLARE);
    definition->m_elements.Resize(0);
    qelLensFlares::element_t* element = definition->m_elements.PushNew();
    element->material = g_materialManager.DefaultMaterial();
    element->scale = 8.0f;
    particleInfo_s flared = m_info;
    flared.bLensFlares = 1;
    flared.lensflares = FLARE;
    qelParticle* particle = Particle(IN_VIEW);
    particle->m_pInfo = &flared;
    auto flareDraws = [&] {
        Scene().m_lensFlareSources.Clear();
        Scene().m_lensFlareSources.Push(particle);
        const int32 before = qelRHI::cState->m_drawCalls;
        Scene().DrawLensFlares(m_view);
        return qelRHI::cState->m_drawCalls - before;
    };
    qelWorldLocal world;
    qelWorld* saved = std::exchange(g_pWorld, &world);
    qelGridSection* section = world.m_gridBounds.PushNew();
    section->bounds = qelBBox(qelVec3(-1000, -1000, -1000), qelVec3(1000, 1000, 1000));
    const int32 open = flareDraws();
    EXPECT_EQ(particle->m_trace.m_flags, 0x10060u);
    EXPECT_EQ(open, 1) << "one element";

    // A wall across the segment, in the plane y = -25, facing the particle.
    qelResourceNode materials, meshes;
    auto* mesh = new qelStaticMesh(meshes, "wall");
    qelStaticMesh::section_t* part = mesh->m_sections.PushNew();
    part->material = new qelMaterial(materials, "materials/wall");
    const qelVec3 corners[3] = {{-100, -25, -100}, {100, -25, -100}, {0, -25, 100}};
    for (const qelVec3& p : corners) {
        mesh->m_indices.Push(static_cast<uint16>(mesh->m_vertices.Length()));
        mesh->m_vertices.Push(qelMeshFormat::staticVertex_t{{p.x, p.y, p.z}, {0, 0}, {0, 0, 1}});
    }
    part->firstIndex = 0;
    part->indexCount = 3;
    for (int32 axis = 0; axis < 3; axis++) {
        part->mins[axis] = axis == 1 ? -25.0f : -100.0f;
        part->maxs[axis] = axis == 1 ? -25.0f : 100.0f;
    }
    mesh->m_vertexCount = 3;
    qelStaticMeshPlacement* placement = section->placements.PushNew();
    placement->mesh = mesh;
    placement->modelMatrix = qelMatrix();
    placement->map.boundsMin = qelVec3(-100, -26, -100);
    placement->map.boundsMax = qelVec3(100, -24, 100);
    const int32 behindTheWall = flareDraws();
    EXPECT_EQ(behindTheWall, 0);
    placement->mesh = nullptr;
    definition->m_elements.Resize(0);
    world.m_gridBounds.Clear();
    g_pWorld = saved;
    particle->UnlinkLive();
    particle->m_pInfo = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Emulated, ParticlePassGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneParticlesDrawTest