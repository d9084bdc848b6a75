// The surface records of an actor's skinned mesh over real GL: the list the
// actor's effect sends each section to, the colour override and the record's
// buffers, counts and transform, from a mesh the mesh writer made.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "framework/dict.h"
#include "game/actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "meshWriter.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/skinnedMesh.h"
#include "support/standInGame.h"

using namespace rendertest;

namespace {

qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

constexpr const char* MATERIALS = R"(
material skin
{
    sort default
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
)";

class SceneActorRecordsGL : public RendererGLTest {
protected:
    SceneActorRecordsGL() {
        m_baseDir.Write("materials/actorrecords.qmat", MATERIALS);
        qelMeshDescription mesh;
        mesh.skinned = true;
        qelMeshFormat::skinnedNode_t node{};
        node.parent = -1;
        node.partMask = 1;
        mesh.nodes = {node};
        mesh.vertices = {{{-1, -1, 0}, {0, 0}, {0, 0, 1}, 0, 0},
                         {{1, -1, 0}, {1, 0}, {0, 0, 1}, 0, 0},
                         {{0, 1, 0}, {0, 1}, {0, 0, 1}, 0, 0}};
        mesh.sections.push_back({"materials/actorrecords/skin", {0, 1, 2}});
        mesh.sections.push_back({"materials/actorrecords/skin", {2, 1, 0}});
        std::filesystem::create_directories(m_baseDir.Path() / "models");
        EXPECT_TRUE(WriteMeshFile(mesh, m_baseDir.File("models/records.skinnedmesh").c_str()));
    }

    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
    }
    void TearDown() override {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        if (m_actor) {
            m_actor->ReleaseComponents();
            m_actor->Unlink();
            delete m_actor;
        }
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
    }

    qelRenderMeshComponent* MakeActor() {
        m_actor = new qelActor;
        m_actor->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
        m_actor->AddComponent(&qelAnimTrackComponent::s_runtimeClass);
        auto* render = static_cast<qelRenderMeshComponent*>(m_actor->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
        qelDict keys;
        keys.Set("mesh", "models/records.skinnedmesh");
        render->LoadProperties(&keys);
        m_actor->Spawn();
        m_actor->SpawnComponents();
        return render;
    }

    qelActor* m_actor = nullptr;
    qelRenderView m_view;
    ScopedGame<> m_game;
};

TEST_P(SceneActorRecordsGL, EffectChoosesTheListAndTheOverrideColour) {
    using L = qelRenderSceneLocal;
    struct Row {
        const char* name;
        bool running;
        float opacity;
        float strength;
        L::surfaceList_t list;
        bool colorOverride;
        float color[4];
    };
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    // The effect's colour is (255, 51, 0) throughout.
    const Row rows[] = {
        {"no effect", false, 128.0f, 255.0f, L::SL_ACTOR_DEFAULT, false, {0, 0, 0, 0}},
        {"half opaque", true, 128.0f, 0.0f, L::SL_ACTOR_TRANSLUCENT, true, {0, 0, 0, 128.0f / 255.0f}},
        {"opaque, no strength", true, 255.0f, 0.0f, L::SL_ACTOR_DEFAULT, false, {0, 0, 0, 1}},
        {"opaque, full strength", true, 255.0f, 255.0f, L::SL_ACTOR_DEFAULT, true, {1, 0.2f, 0, 1}},
        {"opaque, a fifth", true, 255.0f, 51.0f, L::SL_ACTOR_DEFAULT, true, {0.2f, 0.04f, 0, 1}},
        // Not a number counts as 0: fully transparent.
        {"opacity not a number", true, NaN, 255.0f, L::SL_ACTOR_TRANSLUCENT, true, {1, 0.2f, 0, 0}},
    };
    qelRenderMeshComponent* render = MakeActor();
    ASSERT_NE(render->Mesh(), nullptr);
    qelSkinnedMesh& mesh = *render->Mesh();
    render->AltTexture() = 3;
    for (const Row& row : rows) {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        m_actor->fxState.running = row.running;
        m_actor->fxState.opacity = row.opacity;
        m_actor->fxState.colorWeight = row.strength;
        m_actor->fxState.color = qelVec3(255.0f, 51.0f, 0.0f);
        Scene().AddActorMesh(m_view, *m_actor, mesh);
        qelStack<sceneSurface_t>& list = Scene().m_surfaces[row.list];
        ASSERT_EQ(list.Count(), 2) << row.name;
        for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
            EXPECT_EQ(surf->bColorOverride, row.colorOverride ? 1 : 0) << row.name;
            for (int i = 0; i < 4; i++) EXPECT_NEAR(surf->overrideColor[i], row.color[i], 1e-6f) << row.name << i;
            EXPECT_EQ(surf->nVerts, 3) << row.name;
            EXPECT_EQ(surf->nTris, 3) << row.name;
            EXPECT_EQ(surf->textureIndex, 3) << row.name;
            EXPECT_TRUE(surf->IsSkinned()) << row.name;
            EXPECT_EQ(surf->bOwnLighting, 1) << row.name;
            EXPECT_EQ(surf->pVertexBuffer, mesh.m_pVertexBuffer.Get()) << row.name;
        }
        EXPECT_EQ(list[0].pIndiceBuffer, mesh.m_sections[0].indexBuffer.Get()) << row.name;
        EXPECT_EQ(list[1].pIndiceBuffer, mesh.m_sections[1].indexBuffer.Get()) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SceneActorRecordsGL, testing::Bool(), gltest::ModeName);

}  // namespace
