// The demo level's barrel thrown by a test enemy: a demo figure walks into
// it, carries it, and throws it at the actor it sees; the barrel flies
// spinning and comes to rest on the start floor. The figure stands where it
// took the barrel (its pose is kept up, its thinking is not run), so the
// throw is the barrel's own. Each tick goes to test-output/throw_arc.txt as
// "tick mode x y z pitch vx vy vz" until the barrel rests.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "game/ai/enemyAIComponent.h"
#include "game/collision/clipInfo.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/throwableComponent.h"
#include "game/world/region.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace demoThrowTest {

constexpr int32 BARREL = 1305;
constexpr int32 FIGURE = 2000;
constexpr int32 MAX_TICKS = 600;

class DemoThrow : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
        for (qelActor* actor : Actors()) actor->SpawnComponents();
        for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
    }
    void TearDown() override {
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }
    static qelActor* FirstOfType(int32 type) {
        for (qelActor* actor : Actors()) {
            if (actor->Type == type) return actor;
        }
        return nullptr;
    }
    static qelWorldComponent* WorldOf(qelActor* actor) {
        return static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    }
    static int32 ModeOf(qelActor* actor) {
        return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent)->Mode();
    }
    // The figure's pose follows its track; its enemy AI does not run.
    static void PoseTick(qelActor* figure) {
        figure->m_pAnimTrackComponent->Tick();
        Render(figure)->Tick();
    }
};

// The launch from the throw's own numbers: g from the first draw, the speed
// scaled by the distance to the seen actor, the lift by g, the second draw
// raising it.
qelVec3 ExpectedLaunch(const qelVec3& from, const qelVec3& seen, const qelVec3& aim, float r1, float r2) {
    const double g = (1.0 - r1) * 3.5 + 2.0 * r1;
    const double d = std::sqrt(double(seen.x - from.x) * (seen.x - from.x) + double(seen.y - from.y) * (seen.y - from.y) +
                               double(seen.z - from.z) * (seen.z - from.z));
    const double m = d / 15.36 / 60.0 * g;
    const double b = 15.36 / (g * 3.8);
    const double dx = aim.x - from.x, dy = aim.y - from.y, dz = aim.z - from.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return qelVec3(static_cast<float>(dx / length * m * 15.0), static_cast<float>(dy / length * m * 15.0),
                   static_cast<float>(b + 2.56 * (1.0 - r2)));
}

float Draw() { return static_cast<float>(qelMath::Rand() % 10000) * 0.0001f; }

TEST_F(DemoThrow, AFigureCarriesTheBarrelAndThrowsItAtWhatItSees) {
    qelActor* barrel = FirstOfType(BARREL);
    ASSERT_NE(barrel, nullptr) << "the demo level carries the barrel";
    ASSERT_NE(barrel->FindComponent(&qelThrowableComponent::s_runtimeClass), nullptr);
    const auto* mesh = static_cast<const qelStaticMeshComponent*>(barrel->m_pStaticMeshComponent);
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->Mesh(), nullptr) << "models/effects/barrel.staticmesh";
    ASSERT_NE(WorldOf(barrel)->Region(), nullptr);
    EXPECT_EQ(ModeOf(barrel), THROWABLE_MODE_IDLE);
    const qelVec3 lay = barrel->vOrigin;

    // The test enemy west of the barrel, facing it; what it sees stands on
    // the start floor to the east, away from the level's own figure.
    qelActor* figure = g_pActorFactory->Spawn(FIGURE, lay + qelVec3(-60, 0, 0), 1.5707964f, 0, 0, true, -1);
    ASSERT_NE(figure, nullptr);
    qelActor* seen = g_pActorFactory->Spawn(FIGURE, qelVec3(800, 160, 0), 0.0f, 0, 0, true, -1);
    ASSERT_NE(seen, nullptr);
    qelAITargetInfo& sight =
        static_cast<qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass))->m_targetInfo.cSight;
    sight.SetTarget(seen);
    sight.SetPoint(seen->vOrigin, figure->vOrigin);

    // It walks into the barrel.
    int32 steps = 0;
    while (ModeOf(barrel) == THROWABLE_MODE_IDLE && steps < 20) {
        qelClipInfo clip;
        WorldOf(figure)->MoveAndCollide(clip, qelVec3(4, 0, 0), CF_CHARACTER);
        steps++;
    }
    ASSERT_EQ(ModeOf(barrel), THROWABLE_MODE_CARRIED) << "the touch";
    EXPECT_EQ(ModeOf(figure), qelThrowableComponent::THROWER_MODE_PICKUP);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/throw_arc.txt");
    qelMath::SetRandomSeed(1305);
    int32 carried = 0;
    int32 flying = 0;
    bool launchChecked = false;
    float lastPitch = barrel->pitch;
    int32 pitchChanges = 0;
    int32 tick = 0;
    for (; tick < MAX_TICKS; tick++) {
        const int32 modeBefore = ModeOf(barrel);
        const uint64 seed = qelMath::GetRandomSeed();
        PoseTick(figure);
        barrel->Tick();
        const int32 mode = ModeOf(barrel);
        const qelVec3 v = static_cast<qelMovementComponent*>(barrel->m_pMovementComponent)->velocity;
        out << tick << " " << mode << " " << barrel->vOrigin.x << " " << barrel->vOrigin.y << " " << barrel->vOrigin.z
            << " " << barrel->pitch << " " << v.x << " " << v.y << " " << v.z << "\n";
        if (mode == THROWABLE_MODE_CARRIED) carried++;
        if (modeBefore == THROWABLE_MODE_CARRIED && mode == THROWABLE_MODE_FLYING) {
            // The launch, from the draws of the seed as it stood.
            const uint64 after = qelMath::GetRandomSeed();
            qelMath::RestoreRandomSeed(seed);
            const float r1 = Draw();
            const float r2 = Draw();
            EXPECT_EQ(qelMath::GetRandomSeed(), after) << "two draws";
            qelMath::RestoreRandomSeed(after);
            const qelVec3 expected = ExpectedLaunch(barrel->vOrigin, seen->vOrigin, sight.m_vTargetPos, r1, r2);
            EXPECT_NEAR(v.x, expected.x, std::fabs(expected.x) * 0.002f + 1e-4f);
            EXPECT_NEAR(v.y, expected.y, std::fabs(expected.y) * 0.002f + 1e-4f);
            EXPECT_NEAR(v.z, expected.z, 1e-4f);
            launchChecked = true;
        }
        if (modeBefore == THROWABLE_MODE_FLYING && mode == THROWABLE_MODE_FLYING) {
            flying++;
            if (barrel->pitch != lastPitch) pitchChanges++;
        }
        lastPitch = barrel->pitch;
        if (launchChecked && mode == THROWABLE_MODE_IDLE && v.UnitSq() < 0.0125f) break;
    }
    out.close();

    // The 77th tick of the carry is the throw's: 76 ticks in mode 1.
    EXPECT_EQ(carried, 76);
    EXPECT_TRUE(launchChecked);
    EXPECT_GT(flying, 3);
    EXPECT_EQ(pitchChanges, flying) << "it spins every flying tick";
    ASSERT_LT(tick, MAX_TICKS) << "it comes to rest";
    EXPECT_EQ(ModeOf(barrel), THROWABLE_MODE_IDLE);
    qelRegion* region = WorldOf(barrel)->Region();
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(barrel->vOrigin.z, region->GetFloorHeight(barrel->vOrigin), 0.5f) << "on the floor";
    EXPECT_FALSE(WorldOf(barrel)->m_flags & WCF_NONSOLID);
    const float thrown = std::hypot(barrel->vOrigin.x - lay.x, barrel->vOrigin.y - lay.y);
    EXPECT_GT(thrown, 50.0f) << "it landed away from where it lay, toward what the figure sees";
    EXPECT_GT(barrel->vOrigin.x, lay.x);
}

}  // namespace demoThrowTest
