// The demo enemy's chase on the demo level as the build packed it: player
// 0's puppet stands on the plateau and the placed figure, once the level
// has begun and it is woken, walks up the slope to it. The run is written to
// "test-output/figure_chase.txt", one "tick mode x y z region" line a tick
// from tick 0 (before the first).

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "game/ai/enemyAIComponent.h"
#include "game/components/movementComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace figureChaseTest {

constexpr int32 FIGURE = 2000;
constexpr int32 MAX_TICKS = 1800;
constexpr float REACHED = 150.4f;
const qelVec3 PLATEAU(1400.0f, 600.0f, 128.0f);

class FigureChase : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    qelPuppet* StandPuppet() {
        qelPlayer* player = m_game->GetPlayer(0);
        player->m_state = PLAYER_INLEVEL;
        auto* puppet = new qelPuppet;
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = 16.0f;
        world->height = world->baseHeight = 72.0f;
        // The puppet's tick moves it through its movement component.
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        puppet->vOrigin = PLATEAU;
        world->FindRegionAtOrigin(PLATEAU, false);
        world->LinkArea();
        player->m_puppet = puppet;
        return puppet;
    }
    static qelActor* PlacedFigure() {
        for (qelActor* actor : Actors()) {
            if (actor->Type == FIGURE) return actor;
        }
        return nullptr;
    }
};

float HorizontalDistance(const qelVec3& a, const qelVec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(FigureChase, ThePlacedFigureWalksUpTheSlopeToThePlayer) {
    ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    StartJobs(false);
    qelActor* figure = PlacedFigure();
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass), nullptr) << "the level gives it its AI";
    qelPuppet* puppet = StandPuppet();
    ASSERT_NE(static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->Region(), nullptr) << "on the plateau";
    // As the play loop begins a level.
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
    // It waits for its wake message, which the level sends once a pickup is
    // taken from the start floor.
    figure->TriggerMessageID = 1;
    figure->Trigger(puppet);
    const auto* modes = static_cast<qelModeStateComponent*>(figure->m_pModeStateComponent);
    const auto* world = static_cast<qelWorldComponent*>(figure->m_pWorldComponent);
    const float startDistance = HorizontalDistance(figure->vOrigin, PLATEAU);

    std::filesystem::create_directories("test-output");
    FILE* file = std::fopen("test-output/figure_chase.txt", "w");
    ASSERT_NE(file, nullptr);
    int32 tick = 0;
    for (;; tick++) {
        std::fprintf(file, "%d %d %f %f %f %d\n", tick, modes->Mode(), figure->vOrigin.x, figure->vOrigin.y,
                     figure->vOrigin.z, world->RegionIndex());
        if (HorizontalDistance(figure->vOrigin, PLATEAU) <= REACHED || tick == MAX_TICKS) break;
        GameTick();
    }
    std::fclose(file);
    JobTask_WaitAndFree();
    EXPECT_LE(HorizontalDistance(figure->vOrigin, PLATEAU), REACHED)
        << "after " << tick << " ticks, from " << startDistance << " away";
    EXPECT_GT(figure->vOrigin.z, 64.0f) << "up the slope";
}

}  // namespace figureChaseTest
