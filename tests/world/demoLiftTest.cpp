// The demo level's lift, crate generator and smoke vent, ticked as the game
// ticks its objects from the level's start: a crate dropped on the lift
// rides a whole cycle on its top; the generator makes a crate, and after
// the test takes it away the next follows once the drawn wait has passed;
// the vent's smoke fills its region. Everything goes to
// test-output/demo_lift.txt: "lift tick top z" a tick, "gen tick",
// "removed tick" and "smoke n".

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/staticMeshComponent.h"
#include "renderer/material.h"
#include "renderer/staticMesh.h"
#include "game/gameLoop.h"
#include "game/world/region.h"
#include "level/levelTestSupport.h"
#include "support/particleTypes.h"

using namespace leveltest;

namespace demoLiftTest {

constexpr int32 LIFT = 1300;
constexpr int32 SMOKE_VENT = 1301;
constexpr int32 CRATE_GENERATOR = 1302;
constexpr int32 CRATE = 1002;
constexpr int32 RIDING_CRATE_TID = 4243;
// One cycle: a wait of 15, a move of 30, a wait of 15 and a move of 30,
// at 4 ticks each.
constexpr int32 CYCLE_TICKS = 4 * (15 + 30 + 15 + 30);
constexpr int32 SETTLE_TICKS = 20;

class DemoLift : public LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        ForgetParticleTypes();
        qelGame::cParticleManager->Init();
    }
    void TearDown() override {
        ForgetParticleTypes();
        LoadedDemoLevelTest::TearDown();
    }
    static qelActor* FirstOfType(int32 type) {
        for (qelActor* actor : Actors()) {
            if (actor->Type == type) return actor;
        }
        return nullptr;
    }
    // The level's start as the play loop runs it.
    static void BeginLevel() {
        for (qelActor* actor : Actors()) actor->SpawnComponents();
        for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
    }
    // Crates standing where the generator makes them.
    static std::vector<qelActor*> GeneratedCrates(const qelActor& generator) {
        std::vector<qelActor*> crates;
        for (qelActor* actor : Actors()) {
            if (actor->Type != CRATE || actor->IsStale() || actor->TID == RIDING_CRATE_TID) continue;
            const qelVec3 d = actor->vOrigin - generator.vOrigin;
            if (d.x * d.x + d.y * d.y < 1.0f) crates.push_back(actor);
        }
        return crates;
    }
};

// The lift looks like one: a metal plate on a post that reaches down as far
// as the lift rises, so at its top nothing shows under it but the post.
TEST_F(DemoLift, TheLiftIsAMetalPlateOnAPostAsLongAsItsRise) {
    qelActor* lift = FirstOfType(LIFT);
    ASSERT_NE(lift, nullptr);
    BeginLevel();
    auto* platform = static_cast<qelPlatformComponent*>(lift->m_pPlatformComponent);
    auto* look = static_cast<qelStaticMeshComponent*>(lift->m_pStaticMeshComponent);
    ASSERT_TRUE(platform && look && look->Mesh());
    const qelStaticMesh& mesh = *look->Mesh();
    ASSERT_GE(mesh.m_sections.Length(), 2u) << "the plate and the post";
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        ASSERT_TRUE(section.material.IsValid());
        EXPECT_EQ(section.material->m_surfaceType, 2u) << section.material->GetName() << ": metal";
    }
    EXPECT_FLOAT_EQ(mesh.m_mins[2], -platform->vertDist) << "the post fills the rise";
    EXPECT_FLOAT_EQ(mesh.m_maxs[2], platform->collisionHeight) << "the plate is as thick as it stands";
}

TEST_F(DemoLift, TheLiftCarriesACrateTheGeneratorRefillsAndTheVentSmokes) {
    qelActor* lift = FirstOfType(LIFT);
    qelActor* generator = FirstOfType(CRATE_GENERATOR);
    qelActor* vent = FirstOfType(SMOKE_VENT);
    ASSERT_TRUE(lift && generator && vent);
    BeginLevel();
    auto* platform = static_cast<qelPlatformComponent*>(lift->m_pPlatformComponent);
    ASSERT_NE(platform, nullptr);
    ASSERT_TRUE(platform->m_bActive) << "common flag 2 keeps it running from the start";

    // A crate dropped just above the slab's top lands on it and rides.
    const float top = lift->vOrigin.z + platform->collisionHeight;
    const qelVec3 drop(lift->vOrigin.x + 10.0f, lift->vOrigin.y - 10.0f, top + 4.0f);
    qelRegion* region = World().FindRegionAtPoint(nullptr, drop);
    ASSERT_NE(region, nullptr);
    qelActor* crate =
        g_pActorFactory->Spawn(CRATE, drop, 0, 0, 0, true, static_cast<int16>(World().RegionIndex(region)));
    ASSERT_NE(crate, nullptr);
    crate->TID = RIDING_CRATE_TID;
    // A crate's own moves pass through actors; this one's meet the lift.
    auto* body = static_cast<qelMovementComponent*>(crate->m_pMovementComponent);
    body->flags |= MCF_PROCESS_MOVEMENT;
    body->clipFlags &= ~static_cast<uint32>(CF_NOCLIPACTORS);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/demo_lift.txt");
    int32 tick = 0;
    int32 madeTick = -1;
    int32 removedTick = -1;
    int32 nextTick = -1;
    float lowest = 1e9f, highest = -1e9f, worstGap = 0.0f;
    // Watches the generator: the first crate is taken away at once, the
    // second ends the watch.
    auto watchGenerator = [&]() {
        const std::vector<qelActor*> made = GeneratedCrates(*generator);
        if (made.empty()) return;
        if (madeTick < 0) {
            madeTick = tick;
            out << "gen " << tick << "\n";
            made[0]->Remove();
            removedTick = tick;
            out << "removed " << tick << "\n";
        } else if (nextTick < 0 && removedTick >= 0) {
            nextTick = tick;
            out << "gen " << tick << "\n";
        }
    };
    for (; tick < SETTLE_TICKS; tick++) {
        qelGame::cLocal->TickGameObjects();
        watchGenerator();
    }
    for (int32 i = 0; i < CYCLE_TICKS + 4; i++, tick++) {
        qelGame::cLocal->TickGameObjects();
        watchGenerator();
        const float liftTop = lift->vOrigin.z + platform->collisionHeight;
        out << "lift " << tick << " " << liftTop << " " << crate->vOrigin.z << "\n";
        lowest = std::min(lowest, liftTop);
        highest = std::max(highest, liftTop);
        worstGap = std::max(worstGap, std::fabs(crate->vOrigin.z - liftTop));
    }
    EXPECT_NEAR(lowest, top, 0.01f);
    EXPECT_NEAR(highest, top + 128.0f, 0.01f) << "the whole travel";
    EXPECT_LE(worstGap, 0.01f) << "the crate rides on the top";
    EXPECT_NEAR(crate->vOrigin.x, drop.x, 0.01f);

    for (; nextTick < 0 && tick < 1000; tick++) {
        qelGame::cLocal->TickGameObjects();
        watchGenerator();
    }
    ASSERT_GE(madeTick, 0);
    EXPECT_LE(madeTick, 300);
    ASSERT_GE(nextTick, 0);
    EXPECT_GE(nextTick - removedTick, 80);
    EXPECT_LE(nextTick - removedTick, 161) << "the wait, and the tick that frees the slot";

    const qelRegion* ventRegion = World().FindRegionAtPoint(nullptr, vent->vOrigin);
    int32 smoke = 0;
    for (const qelParticle* p : LiveParticles()) smoke += (p->Owner() == vent && p->m_pRegion == ventRegion) ? 1 : 0;
    out << "smoke " << smoke << "\n";
    EXPECT_GT(smoke, 0);
}

}  // namespace demoLiftTest
