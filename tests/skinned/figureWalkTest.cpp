// The demo enemy from the game's package on the demo level: it walks by
// root motion for 120 ticks with job tasks on and with them off, the two
// runs draw the same poses, and the walk is written to
// "test-output/figure_walk.txt": the 120 root origins, then the last pose's
// node positions, one "x y z" line each.

#include <cstdio>
#include <filesystem>

#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace figureWalkTest {

constexpr int32 FIGURE = 2000;
constexpr int32 WALK = 2010;
constexpr int32 TICKS = 120;

struct Walk {
    std::vector<qelVec3> origins;
    std::vector<std::string> renderSets;
    std::vector<qelVec3> lastNodes;
};

class FigureWalk : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    Walk Play(bool useTasks) {
        StartJobs(useTasks);
        Walk walk;
        // On the start floor, facing along it.
        qelActor* figure = g_pActorFactory->Spawn(FIGURE, qelVec3(300, 400, 0), 0.0f, 0, 0, true, -1);
        EXPECT_NE(figure, nullptr);
        if (!figure) return walk;
        qelRenderMeshComponent* render = Render(figure);
        EXPECT_NE(render, nullptr);
        EXPECT_NE(render ? render->Mesh() : nullptr, nullptr);
        if (!render || !render->Mesh()) return walk;
        EXPECT_EQ(figure->m_pComponents[0], figure->m_pWorldComponent) << "world, track, then render mesh";
        EXPECT_NE(static_cast<qelWorldComponent*>(figure->m_pWorldComponent)->Region(), nullptr)
            << "it walks in a region: with collision";
        // Its AI would turn it toward the player: the walk here is the
        // animation's alone.
        figure->EnableComponent("qelEnemyAIComponent", false);
        figure->EnableComponent("qelModeStateComponent", false);
        render->Flags() &= ~RMCF_HEADTRACK;
        Track(figure)->Set(WALK, 0.0f, ANF_LOOP | ANF_ROOTMOTION);
        for (int32 tick = 0; tick < TICKS; tick++) {
            GameTick();
            walk.origins.push_back(figure->vOrigin);
            const renderMeshPose_t& set = render->RenderSet();
            std::string bytes;
            for (const qelMatrix& m : set.nodeMatrices) bytes.append(reinterpret_cast<const char*>(m.m), sizeof(m.m));
            bytes.append(reinterpret_cast<const char*>(set.model.m), sizeof(set.model.m));
            walk.renderSets.push_back(bytes);
        }
        JobTask_WaitAndFree();
        const auto* world = static_cast<qelWorldComponent*>(figure->m_pWorldComponent);
        EXPECT_NE(world->Region(), nullptr) << "relinked where the walk ends";
        const renderMeshPose_t& last = render->RenderSet();
        for (const nodeTransform_t& node : last.transforms) walk.lastNodes.push_back(node.position * last.model);
        m_game->RemoveAllGameObjects();
        return walk;
    }
};

TEST_F(FigureWalk, TheDemoEnemyWalksByRootMotionWithTasksOnAndOffAlike) {
    ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    const Walk off = Play(false);
    const Walk on = Play(true);
    ASSERT_EQ(off.origins.size(), size_t(TICKS));
    ASSERT_EQ(on.renderSets.size(), off.renderSets.size());
    for (int32 tick = 0; tick < TICKS; tick++) {
        EXPECT_EQ(on.renderSets[size_t(tick)], off.renderSets[size_t(tick)]) << "tick " << tick + 1;
        EXPECT_EQ(on.origins[size_t(tick)], off.origins[size_t(tick)]) << "tick " << tick + 1;
    }
    // The walk's root moves 64 units over frames 0 to 23 (16 in the first six)
    // and plays 0.4 frames a tick: after 120 ticks two passes and two frames,
    // 2 x 64 + 2 x 16 / 6 units, scaled by the drawn scale (row lengths taken
    // with the fast inverse square root, 0.2% short). At yaw 0 the figure
    // faces and walks along +y, the forward vector (sin yaw, cos yaw).
    // Its movement friction damps only its own velocity, never the stride.
    const qelVec3 travelled = off.origins.back() - qelVec3(300, 400, 0);
    EXPECT_NEAR(travelled.y, (128.0f + 32.0f / 6.0f) * 0.9983f, 0.1f);
    EXPECT_NEAR(travelled.x, 0.0f, 1e-3f);
    EXPECT_EQ(travelled.z, 0.0f);
    ASSERT_EQ(off.lastNodes.size(), 20u);

    std::filesystem::create_directories("test-output");
    FILE* file = std::fopen("test-output/figure_walk.txt", "w");
    ASSERT_NE(file, nullptr);
    for (const qelVec3& p : off.origins) std::fprintf(file, "%f %f %f\n", p.x, p.y, p.z);
    for (const qelVec3& p : off.lastNodes) std::fprintf(file, "%f %f %f\n", p.x, p.y, p.z);
    std::fclose(file);
}

}  // namespace figureWalkTest
