// The particle emitter on the demo level: where and in which region its
// smoke starts, with and without a world component on its owner, and that
// an inactive one emits nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/actors/actor.h"
#include "game/components/particleEmitterComponent.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "level/levelTestSupport.h"
#include "support/particleTypes.h"

using namespace leveltest;

namespace particleEmitterTest {

constexpr float HALF_PI = 1.57079632679f;

class ParticleEmitter : public LoadedDemoLevelTest {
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
    // An owner at the point, turned by the yaw, with a smoke emitter at the
    // offset and, when asked, a world component in the region there.
    qelParticleEmitterComponent* Emitter(const qelVec3& at, float yaw, const qelVec3& offset, bool world) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        m_actors.push_back(actor);
        actor->vOrigin = at;
        actor->yaw = yaw;
        if (world) {
            auto* component =
                static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
            component->SetRegion(World().FindRegionAtPoint(nullptr, at), false);
        }
        auto* emitter = static_cast<qelParticleEmitterComponent*>(
            actor->AddComponent(&qelParticleEmitterComponent::s_runtimeClass));
        emitter->particle = "particles/smoke.particle";
        emitter->offset = offset;
        return emitter;
    }
    static std::vector<qelParticle*> Emitted(const qelActor* owner) {
        std::vector<qelParticle*> found;
        for (qelParticle* p : LiveParticles()) {
            if (p->Owner() == owner) found.push_back(p);
        }
        return found;
    }
};

// Yaw 0 faces +y and yaw pi/2 +x: the offset's forward 100 lands 100 east.
TEST_F(ParticleEmitter, EmitsAtTheTurnedOffsetInItsRegion) {
    qelParticleEmitterComponent* emitter = Emitter({400, 400, 40}, HALF_PI, {0, 100, 10}, false);
    emitter->Tick();
    const std::vector<qelParticle*> smoke = Emitted(emitter->GetOwner());
    ASSERT_FALSE(smoke.empty());
    const qelVec3 point(500, 400, 50);
    for (const qelParticle* p : smoke) {
        EXPECT_LT(p->vOrigin.Distance(point), 0.01f);
        EXPECT_EQ(p->m_pRegion, World().FindRegionAtPoint(nullptr, point));
        EXPECT_EQ(p->m_flags & 0x404, 0x404);
        // The yaw's quarter turn about z, no pitch nor roll.
        EXPECT_NEAR(std::fabs(p->m_rotation.z), std::sin(HALF_PI / 2), 1e-4f);
        EXPECT_NEAR(std::fabs(p->m_rotation.w), std::cos(HALF_PI / 2), 1e-4f);
    }
}

TEST_F(ParticleEmitter, OutsideEveryRegionOrInactiveNothingStarts) {
    qelParticleEmitterComponent* outside = Emitter({-5000, -5000, 0}, 0.0f, {0, 0, 0}, false);
    outside->Tick();
    EXPECT_TRUE(Emitted(outside->GetOwner()).empty());

    qelParticleEmitterComponent* idle = Emitter({400, 400, 40}, 0.0f, {0, 0, 0}, false);
    // The owner's tick runs active components only.
    idle->Toggle(false);
    idle->GetOwner()->Tick();
    EXPECT_TRUE(Emitted(idle->GetOwner()).empty());
    idle->Toggle(true);
    idle->GetOwner()->Tick();
    EXPECT_FALSE(Emitted(idle->GetOwner()).empty()) << "active again";
}

// North of the start floor (y 800) there is no region at x 400: alone the
// point is nowhere, through the owner's world component it starts in the
// floor's region where the trace toward it stopped, at the point itself.
TEST_F(ParticleEmitter, APointBehindAWallTakesTheRegionWhereTheTraceStopped) {
    const qelVec3 point(400, 1000, 40);
    const qelRegion* nearest = World().FindRegionAtPoint(nullptr, point);
    ASSERT_TRUE(!nearest || !nearest->PointInside(point)) << "the lookup gives the nearest region at most";
    qelParticleEmitterComponent* bare = Emitter({400, 700, 40}, 0.0f, {0, 300, 0}, false);
    bare->Tick();
    EXPECT_TRUE(Emitted(bare->GetOwner()).empty());

    qelParticleEmitterComponent* walled = Emitter({400, 700, 40}, 0.0f, {0, 300, 0}, true);
    qelRegion* floor = World().FindRegionAtPoint(nullptr, qelVec3(400, 700, 40));
    ASSERT_NE(floor, nullptr);
    walled->Tick();
    const std::vector<qelParticle*> smoke = Emitted(walled->GetOwner());
    ASSERT_FALSE(smoke.empty());
    for (const qelParticle* p : smoke) {
        EXPECT_EQ(p->m_pRegion, floor);
        EXPECT_LT(p->vOrigin.Distance(point), 0.01f);
    }
}

// The demo level's smoke vent by the pool: spawned with the level, it puffs
// smoke into the jump pad's floor region from its first ticks.
TEST_F(ParticleEmitter, TheDemoSmokeVentPuffsByThePool) {
    qelActor* vent = nullptr;
    for (qelActor* actor : Actors()) {
        if (actor->Type == 1301) vent = actor;
    }
    ASSERT_NE(vent, nullptr);
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    const qelRegion* region = World().FindRegionAtPoint(nullptr, vent->vOrigin);
    ASSERT_TRUE(region && region->PointInside(vent->vOrigin));
    for (int32 tick = 0; tick < 10; tick++) m_game->TickGameObjects();
    int32 smoke = 0;
    for (const qelParticle* p : Emitted(vent)) smoke += p->m_pRegion == region ? 1 : 0;
    EXPECT_GT(smoke, 0);
}

}  // namespace particleEmitterTest
