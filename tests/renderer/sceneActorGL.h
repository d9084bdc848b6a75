#pragma once
// Actors over real GL for the scene's actor tests: the shipped programs, a
// few materials and meshes the mesh writer made, actors carrying them, and
// guards for the cinema's path track and for failed checks.
//
// Meshes (a triangle 64 units across, its tip raised 64 over the origin):
//   models/records.skinnedmesh, models/records.staticmesh: two "skin"
//     sections, the triangle once each way round;
//   models/filler.skinnedmesh, models/attached.skinnedmesh: copies of the
//     skinned one under names of their own, to attach;
//   models/blended.staticmesh: a "skin" and a "glass" (translucent) section;
//   models/weapon.skinnedmesh: sections "glass" (1 triangle), "skin" (2)
//     and "masked" (3), in that order.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "meshWriter.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/renderTargetCache.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneResolution.h"
#include "renderer/scopedPathTrack.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "support/standInGame.h"

namespace actortest {

inline qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

constexpr const char* MATERIALS = R"(
material skin
{
    sort default
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
material masked
{
    sort masked
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
material glass
{
    sort translucent
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
)";

class SceneActorGL : public rendertest::RendererGLTest {
protected:
    SceneActorGL() {
        const std::filesystem::path data(QEL_DATA_DIR);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "progs")) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().lexically_relative(data).generic_string();
            m_baseDir.Write(name, ReadDataFile(name));
        }
        m_baseDir.Write("materials/actorrecords.qmat", MATERIALS);
        std::filesystem::create_directories(m_baseDir.Path() / "models");
        qelMeshDescription mesh;
        mesh.skinned = true;
        qelMeshFormat::skinnedNode_t node{};
        node.parent = -1;
        node.partMask = 1;
        mesh.nodes = {node};
        mesh.vertices = {{{-32, -32, 0}, {0, 0}, {0, 0, 1}, 0, 0},
                         {{32, -32, 0}, {1, 0}, {0, 0, 1}, 0, 0},
                         {{0, 32, 64}, {0, 1}, {0, 0, 1}, 0, 0}};
        mesh.sections = {{Material("skin"), {0, 1, 2}}, {Material("skin"), {2, 1, 0}}};
        for (const char* name : {"records", "filler", "attached"}) Write(mesh, std::string(name) + ".skinnedmesh");
        mesh.sections = {{Material("glass"), {0, 1, 2}},
                         {Material("skin"), {0, 1, 2, 2, 1, 0}},
                         {Material("masked"), {0, 1, 2, 2, 1, 0, 0, 1, 2}}};
        Write(mesh, "weapon.skinnedmesh");

        mesh.skinned = false;
        mesh.nodes.clear();
        mesh.sections = {{Material("skin"), {0, 1, 2}}, {Material("skin"), {2, 1, 0}}};
        Write(mesh, "records.staticmesh");
        mesh.sections = {{Material("skin"), {0, 1, 2}}, {Material("glass"), {2, 1, 0}}};
        Write(mesh, "blended.staticmesh");
    }

    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
    }
    void TearDown() override {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            actor->Unlink();
            delete actor;
        }
        for (qelStack<qelActor*>& list : Scene().m_actors) list.Clear();
        Scene().Shutdown();
        Scene().m_sceneColor = nullptr;
        qelRenderTargetCache::Clear();
        g_sceneRenderSize = {0, 0};
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
    }

    static std::string Material(const char* name) { return std::string("materials/actorrecords/") + name; }

    void Write(const qelMeshDescription& mesh, const std::string& name) {
        EXPECT_TRUE(WriteMeshFile(mesh, m_baseDir.File("models/" + name).c_str())) << name;
    }

    // An actor of the class (owned by the fixture) showing the skinned mesh.
    template <class ActorT = qelActor>
    qelRenderMeshComponent* MakeActor(const qelVec3& origin = qelVec3(0.0f, 0.0f, 0.0f),
                                      const char* mesh = "models/records.skinnedmesh") {
        m_actor = new ActorT;
        m_actors.push_back(m_actor);
        m_actor->vOrigin = origin;
        m_actor->AddComponent(&qelAnimTrackComponent::s_runtimeClass);
        auto* render = static_cast<qelRenderMeshComponent*>(m_actor->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
        qelDict keys;
        keys.Set("mesh", mesh);
        render->LoadProperties(&keys);
        m_actor->Spawn();
        m_actor->SpawnComponents();
        return render;
    }

    // An actor showing the static mesh, unscaled.
    qelStaticMeshComponent* MakeStaticMeshActor(const qelVec3& origin,
                                                const char* mesh = "models/records.staticmesh") {
        m_actor = new qelActor;
        m_actors.push_back(m_actor);
        m_actor->vOrigin = origin;
        m_actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        auto* component =
            static_cast<qelStaticMeshComponent*>(m_actor->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        component->SetMesh(mesh);
        return component;
    }

    qelActor* m_actor = nullptr;
    std::vector<qelActor*> m_actors;
    qelRenderView m_view;
    ScopedGame<> m_game;
};

}  // namespace actortest
