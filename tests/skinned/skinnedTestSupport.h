#pragma once
// Skinned actors under real GL: meshes written by the mesh writer and
// animation files by the animation writer into the test's base folder,
// actors built from the real components in a stand-in game, and the ticks
// the game object runs (wait for the tasks, tick every object, submit).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/jobTask.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/animation/animManager.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/events/event.h"
#include "game/particles/particleManager.h"
#include "support/particleTypes.h"
#include "level/levelTestSupport.h"
#include "meshWriter.h"
#include "renderer/skinnedMesh.h"
#include "support/eventTrails.h"
#include "support/scopedCvar.h"
#include "system/parallelJobManager.h"

namespace skinnedtest {

using qelMeshFormat::skinnedNode_t;
using qelMeshFormat::skinnedVertex_t;

inline skinnedNode_t Node(int8 parent, uint8 flags = 0, uint8 kind = 0, int32 partMask = 1) {
    skinnedNode_t node{};
    node.parent = parent;
    node.flags = flags;
    node.kind = kind;
    node.partMask = partMask;
    return node;
}

// A mesh of the given nodes with one triangle on each node, a unit box
// around its joint.
inline qelMeshDescription MeshOf(const std::vector<skinnedNode_t>& nodes) {
    qelMeshDescription mesh;
    mesh.skinned = true;
    mesh.nodes = nodes;
    qelMeshDescription::section_t section{"materials/skin", {}};
    for (uint16 n = 0; n < nodes.size(); n++) {
        const uint16 first = static_cast<uint16>(mesh.vertices.size());
        mesh.vertices.push_back({{-1, -1, -1}, {0, 0}, {0, 0, 1}, n, 0});
        mesh.vertices.push_back({{1, 1, 1}, {1, 0}, {0, 0, 1}, n, 0});
        mesh.vertices.push_back({{1, -1, 0}, {0, 1}, {0, 0, 1}, n, 0});
        section.indices.insert(section.indices.end(), {first, uint16(first + 1), uint16(first + 2)});
    }
    mesh.sections.push_back(section);
    return mesh;
}

// A chain of three nodes: 0 the root, 1 its child, 2 the child of 1.
inline qelMeshDescription ThreeNodes() { return MeshOf({Node(-1), Node(0, 1), Node(1)}); }

// A figure of twenty nodes shaped like the demo's: a head range (3, 4) and
// two hot points.
inline qelMeshDescription TwentyNodes() {
    const int8 parents[20] = {-1, 0, 1, 2, 3, 2, 5, 6, 7, 2, 9, 10, 11, 0, 13, 14, 0, 16, 17, 12};
    std::vector<skinnedNode_t> nodes;
    for (int8 parent : parents) nodes.push_back(Node(parent));
    nodes[4].flags = 1;  // the head
    qelMeshDescription mesh = MeshOf(nodes);
    mesh.head[0] = 3, mesh.head[1] = 4, mesh.head[2] = 2;
    mesh.hotPoints = {{{0, 4, 2}, 1, 4, 0, 0, 0}, {{11, 9, 0}, 2, 19, 0, 0, 0}};
    return mesh;
}

struct AnimShape {
    int32 id;
    uint32 frames;
    float rate;
    uint32 nodes;
};

// An animation whose node n at frame f is translated by (n + f, 2f, 3n + f / 2)
// and turned about z by 0.05 f radians, with a root yaw of 0.01 f.
inline anim_s MakeAnim(const AnimShape& shape) {
    anim_s anim;
    anim.id = shape.id;
    anim.numFrames = shape.frames;
    anim.numNodes = shape.nodes;
    anim.frameRate = shape.rate;
    anim.loopFrame = -1;
    anim.loopKeyScale = 1.0f;
    anim.blendIn = 1.0f;
    for (uint32 n = 0; n < shape.nodes; n++) {
        animKey_s* base = anim.basePose.PushNew();
        base->translation = qelVec3(0, 0, 0);
        qelArray<animKey_s>& keys = *anim.frames.PushNew();
        for (uint32 f = 0; f < shape.frames; f++) {
            animKey_s* key = keys.PushNew();
            key->translation = qelVec3(float(n + f), 2.0f * float(f), 3.0f * float(n) + 0.5f * float(f));
            const float half = 0.025f * float(f);
            key->rotation = qelQuat(0, 0, std::sin(half), std::cos(half));
        }
    }
    for (uint32 f = 0; f < shape.frames; f++) anim.yaw.Push(0.01f * float(f));
    return anim;
}

inline animAction_s Action(uint16 frame, uint16 type, float arg0 = 0.0f) {
    animAction_s action;
    action.frame = frame;
    action.type = type;
    action.args[0] = arg0;
    return action;
}

// Over the level fixture of written files, or (Base = PackedDemoLevelTest)
// over the demo level as the build packed it.
template <class Base>
class SkinnedTestOver : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        qelActionEvent::Recorded().Clear();
        ForgetParticleTypes();
        // Poses at once unless a test starts the job threads.
        m_useTasks = std::make_unique<ScopedCvar>(jobs_useTasks, "0");
        JobTask_WaitAndFree();
    }
    void TearDown() override {
        StopJobs();
        ForgetParticleTypes();
        m_useTasks.reset();
        Base::TearDown();
        qelAnimManager::Shutdown();
    }

    std::string WriteMesh(const qelMeshDescription& mesh, const std::string& name) {
        std::filesystem::create_directories((this->m_baseDir.Path() / name).parent_path());
        EXPECT_TRUE(WriteMeshFile(mesh, this->m_baseDir.File(name).c_str()));
        return name;
    }
    std::string WriteAnims(std::vector<anim_s> anims, const std::string& name) {
        animBlock_s block;
        for (anim_s& anim : anims) {
            block.ids.Push(anim.id);
            *block.anims.PushNew() = anim;
        }
        std::filesystem::create_directories((this->m_baseDir.Path() / name).parent_path());
        EXPECT_TRUE(qelAnimManager::WriteAnimFile(&block, this->m_baseDir.File(name).c_str()));
        return name;
    }

    // An actor with (optionally) a world component, a track and a render
    // mesh of that mesh and animation file, spawned.
    qelActor* MakeActor(const std::string& mesh, const std::string& anims, bool world = false,
                        const qelVec3& origin = qelVec3(0, 0, 0), qelActor* actor = nullptr) {
        if (!actor) actor = new qelActor;
        actor->vOrigin = origin;
        // By record: the test program links only the engine objects it names.
        if (world) actor->AddComponent(&qelWorldComponent::s_runtimeClass);
        actor->AddComponent("qelAnimTrackComponent", false);
        auto* render = static_cast<qelRenderMeshComponent*>(actor->AddComponent("qelRenderMeshComponent", false));
        qelDict keys;
        if (!mesh.empty()) keys.Set("mesh", mesh.c_str());
        if (!anims.empty()) keys.Set("anim", anims.c_str());
        render->LoadProperties(&keys);
        actor->Spawn();
        actor->SpawnComponents();
        return actor;
    }
    static qelAnimTrackComponent* Track(qelActor* actor) {
        return static_cast<qelAnimTrackComponent*>(actor->m_pAnimTrackComponent);
    }
    static qelRenderMeshComponent* Render(qelActor* actor) {
        return static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent);
    }

    // One game tick as the game object runs it.
    void GameTick() {
        JobTask_WaitAndFree();
        this->m_game->TickGameObjects();
        JobTask_Submit();
    }
    void StartJobs(bool useTasks) {
        StopJobs();
        m_useTasks.reset();
        m_useTasks = std::make_unique<ScopedCvar>(jobs_useTasks, useTasks ? "1" : "0");
        g_pParallelJobManager->Init();
        JobTask_Init();
        m_jobsStarted = true;
    }
    void StopJobs() {
        if (!m_jobsStarted) return;
        JobTask_WaitAndFree();
        JobTask_Shutdown();
        g_pParallelJobManager->Shutdown();
        m_useTasks.reset();
        m_useTasks = std::make_unique<ScopedCvar>(jobs_useTasks, "0");
        JobTask_WaitAndFree();
        m_jobsStarted = false;
    }

    bool m_jobsStarted = false;
    std::unique_ptr<ScopedCvar> m_useTasks;
    ScopedEventTrails m_trails;
};

using SkinnedTest = SkinnedTestOver<leveltest::LevelTest>;

}  // namespace skinnedtest
