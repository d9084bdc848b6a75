// A figure with the patrol action on the demo level as the build packed it,
// with no players: it walks the three points of its path back and forth,
// stopping by each. The run is written to "test-output/figure_patrol.txt":
// the points as "point x y z", then one "tick mode x y z index" line a tick.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/pathComponent.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace figurePatrolTest {

constexpr int32 FIGURE = 2000;
constexpr int32 MAX_TICKS = 9000;
const qelVec3 POINTS[3] = {{2150.0f, 150.0f, 0.0f}, {2450.0f, 150.0f, 0.0f}, {2450.0f, 650.0f, 0.0f}};
const qelVec3 START(2150.0f, 650.0f, 0.0f);

class FigurePatrol : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    // A path point: an actor with a world component, in the level's region.
    static void AddRoute(qelActor* first) {
        qelDict route;
        route.Set("path_1", "31");
        route.Set("path_2", "32");
        route.Set("path_3", "33");
        route.Set("type", "0");
        first->AddComponent(&qelPathComponent::s_runtimeClass)->LoadProperties(&route);
    }
    // The figure as a level places it: the definition, then the level's
    // properties.
    static qelActor* PlaceFigure(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        qelActor* figure = g_pActorFactory->Spawn(FIGURE, START, 0.0f, 0.0f, 0.0f, false, -1);
        if (!figure) return nullptr;
        qelDict placement;
        for (const auto& pair : pairs) placement.Set(pair.first, pair.second);
        figure->AddComponent(&qelEnemyAIComponent::s_runtimeClass)->LoadProperties(&placement);
        auto* world = static_cast<qelWorldComponent*>(figure->m_pWorldComponent);
        if (!world || !world->FindRegionAtOrigin(START, false)) return nullptr;
        world->LinkArea();
        return figure;
    }
    static qelActor* AddPoint(const qelVec3& origin, int32 tid, float radius = 0.0f) {
        auto* point = new qelActor;
        point->TID = tid;
        point->vOrigin = origin;
        auto* world = static_cast<qelWorldComponent*>(point->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = radius;
        world->height = world->baseHeight = radius > 0.0f ? 72.0f : 0.0f;
        world->FindRegionAtOrigin(origin, false);
        world->LinkArea();
        return point;
    }
};

TEST_F(FigurePatrol, AFigureWalksItsPathBackAndForth) {
    ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    StartJobs(false);
    AddRoute(AddPoint(POINTS[0], 31));
    AddPoint(POINTS[1], 32);
    AddPoint(POINTS[2], 33);
    qelActor* figure = PlaceFigure({{"groundBehavior", "0"}, {"pathTID", "31"}});
    ASSERT_NE(figure, nullptr);
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
    auto* ai = static_cast<qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    const auto* modes = static_cast<qelModeStateComponent*>(figure->m_pModeStateComponent);
    ASSERT_TRUE(ai && modes);

    std::filesystem::create_directories("test-output");
    FILE* file = std::fopen("test-output/figure_patrol.txt", "w");
    ASSERT_NE(file, nullptr);
    for (const qelVec3& point : POINTS) std::fprintf(file, "point %f %f %f\n", point.x, point.y, point.z);
    const std::vector<int32> expected = {0, 1, 2, 1, 0};
    std::vector<int32> stops;
    int32 previousMode = -1;
    int32 tick = 0;
    for (; tick <= MAX_TICKS && stops.size() < expected.size(); tick++) {
        const int32 index = ai->m_pathFinder.m_pathState.pointIndex;
        std::fprintf(file, "%d %d %f %f %f %d\n", tick, modes->Mode(), figure->vOrigin.x, figure->vOrigin.y,
                     figure->vOrigin.z, index);
        GameTick();
        // Arriving, the figure idles and the path moves on to the next point.
        if (modes->Mode() == EAIM_IDLE && previousMode != EAIM_IDLE) {
            const int32 reached = index;
            const qelVec3& point = POINTS[reached];
            EXPECT_LE(std::hypot(figure->vOrigin.x - point.x, figure->vOrigin.y - point.y), 104.0f)
                << "stopped at tick " << tick << " by point " << reached;
            stops.push_back(reached);
        }
        previousMode = modes->Mode();
    }
    std::fclose(file);
    JobTask_WaitAndFree();
    EXPECT_EQ(stops, expected) << "after " << tick << " ticks";
}

// Hidden in the chase the figure closes a thirtieth of the way to its path
// target a tick, its spawn point with it, and shows itself at once when it
// touches the target.
TEST_F(FigurePatrol, TheTeleportChaseClosesInAndEndsOnTouchingItsTarget) {
    ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    StartJobs(false);
    qelActor* target = AddPoint(POINTS[0], 31, 16.0f);
    AddRoute(target);
    AddPoint(POINTS[1], 32);
    AddPoint(POINTS[2], 33);
    qelActor* figure = PlaceFigure({{"groundBehavior", "0"}, {"pathTID", "31"}, {"commonFlags", "64"}});
    ASSERT_NE(figure, nullptr);
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
    auto* ai = static_cast<qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    auto* modes = static_cast<qelModeStateComponent*>(figure->m_pModeStateComponent);
    ASSERT_TRUE(ai && modes);
    // The path target is the actor the AI is told to go for.
    ai->m_pOverrideTarget = target;
    modes->SetMode(EAIM_TELEPORT_CHASE);
    figure->Flags |= AF_HIDDEN;
    ai->m_fMiscTime = 3.0f;

    ai->MODE_TeleportChase();
    ASSERT_EQ(ai->m_pPathTarget.Get(), target);
    // Toward the point the path finder gave on the way to the target.
    const qelVec3 goal = ai->m_targetInfo.cPath.m_vTargetPos;
    EXPECT_NEAR(figure->vOrigin.x, START.x + (goal.x - START.x) / 30.0f, 0.01f);
    EXPECT_NEAR(figure->vOrigin.y, START.y + (goal.y - START.y) / 30.0f, 0.01f);
    EXPECT_LT(figure->vOrigin.y, START.y);
    EXPECT_EQ(ai->m_vSpawnOrigin, figure->vOrigin);
    EXPECT_FLOAT_EQ(ai->m_fMiscTime, 3.0f - 1.0f / 60.0f);
    EXPECT_EQ(modes->Mode(), EAIM_TELEPORT_CHASE);
    EXPECT_TRUE(figure->Flags & AF_HIDDEN);

    // The target just clear of it (radii 16 and 16): the next step touches it.
    const qelVec3 near(figure->vOrigin.x, figure->vOrigin.y - 32.5f, figure->vOrigin.z);
    target->vOrigin = near;
    auto* targetWorld = static_cast<qelWorldComponent*>(target->m_pWorldComponent);
    qelRegion* region = leveltest::World().FindRegionAtPoint(nullptr, near);
    ASSERT_NE(region, nullptr);
    targetWorld->SetRegion(region, false);
    targetWorld->LinkArea();
    ai->MODE_TeleportChase();
    EXPECT_EQ(modes->Mode(), EAIM_TELEPORT_IN) << "with " << ai->m_fMiscTime << " of the chase left";
    EXPECT_FALSE(figure->Flags & AF_HIDDEN);
    EXPECT_EQ(ai->m_vSpawnOrigin, figure->vOrigin);
    JobTask_WaitAndFree();
}

}  // namespace figurePatrolTest
