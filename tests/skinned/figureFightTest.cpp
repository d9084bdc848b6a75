// The demo enemy's fight on the demo level as the build packed it: player
// 0's puppet (health 100) stands at the player start and the placed figure,
// once the level has begun and it is woken, walks up to it and swings at
// it. The run is written to "test-output/figure_fight.txt", one "tick mode
// anim x y health" line a tick.

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace figureFightTest {

constexpr int32 FIGURE = 2000;
constexpr int32 PLAYER_START = 100;
constexpr int32 TICKS = 1200;
constexpr int32 BLOW = 4000;
constexpr uint32 SEED = 7;
// The swing starts when the path distance, measured to a point the two
// radii (16 + 16) beyond the puppet, less the reach 0.675 x 32 = 21.6, is at
// most the reach plus the combat radius 48: centre to centre 2 x 21.6 + 48 - 32.
constexpr float SWING_DISTANCE = 2.0f * 21.6f + 48.0f - 32.0f;
// Target distances go through the fast inverse square root, which comes out
// at most 0.18% short of the exact one: of the 91.2 compared, 0.17.
constexpr float FAST_ROOT_SLACK = 91.2f * 0.0018f;

class FigureFight : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void TearDown() override {
        m_game->GetPlayer(0)->m_puppet = nullptr;
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }
    qelPuppet* StandPuppetAtStart() {
        qelActor* start = Find(PLAYER_START);
        if (!start) return nullptr;
        qelPlayer* player = m_game->GetPlayer(0);
        player->m_state = PLAYER_INLEVEL;
        auto* puppet = new qelPuppet;
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = 16.0f;
        world->height = world->baseHeight = 72.0f;
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        puppet->Health = 100.0f;
        puppet->vOrigin = start->vOrigin;
        puppet->yaw = start->yaw;
        world->FindRegionAtOrigin(puppet->vOrigin, false);
        world->LinkArea();
        player->m_puppet = puppet;
        return puppet;
    }
    static qelActor* Find(int32 type) {
        for (qelActor* actor : Actors()) {
            if (actor->Type == type && !actor->IsStale()) return actor;
        }
        return nullptr;
    }
};

float Distance(const qelActor* a, const qelActor* b) {
    return std::hypot(a->vOrigin.x - b->vOrigin.x, a->vOrigin.y - b->vOrigin.y);
}

TEST_F(FigureFight, TheFigureWalksUpAndSwingsAtThePlayerFromArmsLength) {
    ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    StartJobs(false);
    qelActor* figure = Find(FIGURE);
    ASSERT_NE(figure, nullptr);
    qelPuppet* puppet = StandPuppetAtStart();
    ASSERT_NE(puppet, nullptr);
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
    // It waits for its wake message, which the level sends once a pickup is
    // taken from the start floor.
    figure->TriggerMessageID = 1;
    figure->Trigger(puppet);
    const auto* ai = static_cast<const qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->m_wCombatAnimFlags, 1) << "the packed definition's combat flags";
    EXPECT_EQ(ai->m_fAttackCombatRadius, 48.0f) << "and radius";
    const auto* modes = static_cast<const qelModeStateComponent*>(figure->m_pModeStateComponent);
    const auto* track = static_cast<const qelAnimTrackComponent*>(figure->m_pAnimTrackComponent);

    std::filesystem::create_directories("test-output");
    FILE* file = std::fopen("test-output/figure_fight.txt", "w");
    ASSERT_NE(file, nullptr);
    qelMath::SetRandomSeed(SEED);
    int32 blowsLanded = 0;
    int32 blowTicks = 0;
    float firstSwingDistance = -1.0f;
    int32 previousMode = modes->Mode();
    int32 previousAnim = track->PlayingID();
    for (int32 tick = 0; tick < TICKS; tick++) {
        const float healthBefore = puppet->Health;
        GameTick();
        const int32 mode = modes->Mode();
        const int32 anim = track->PlayingID();
        std::fprintf(file, "%d %d %d %f %f %f\n", tick, mode, anim, figure->vOrigin.x, figure->vOrigin.y,
                     puppet->Health);
        if (mode == EAIM_ATTACK_COMBAT && previousMode != EAIM_ATTACK_COMBAT) {
            const float distance = Distance(figure, puppet);
            if (firstSwingDistance < 0.0f) firstSwingDistance = distance;
            EXPECT_LE(distance, SWING_DISTANCE + FAST_ROOT_SLACK) << "a swing begun at tick " << tick;
        }
        if (mode == EAIM_ATTACK_COMBAT && anim == BLOW) blowTicks++;
        // The blow's frame runs in the tick's animation step; the think may
        // change the mode after it (once the puppet has fallen, say).
        if (puppet->Health < healthBefore) {
            blowsLanded++;
            EXPECT_TRUE(previousMode == EAIM_ATTACK_COMBAT || mode == EAIM_ATTACK_COMBAT)
                << "health taken at tick " << tick << " outside a swing";
            EXPECT_TRUE(previousAnim == BLOW || anim == BLOW) << "health taken at tick " << tick;
        }
        previousMode = mode;
        previousAnim = anim;
    }
    std::fclose(file);
    JobTask_WaitAndFree();
    EXPECT_GE(blowsLanded, 2) << "it swings again and again";
    EXPECT_GT(blowTicks, 0) << "playing the blow";
    EXPECT_GT(firstSwingDistance, 32.0f) << "from an arm's length, not pressed against the puppet";
    EXPECT_LT(puppet->Health, 100.0f) << "its blows land";
}

}  // namespace figureFightTest
