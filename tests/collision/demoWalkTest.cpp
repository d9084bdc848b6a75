// Moves on the packed demo level: collide events between two actors on
// the start floor (flat at 0, x and y 0..800), and a walk of 3,600 ticks
// by a fixed list of displacements (tests/support/demoWalk.h), written to
// test-output/demo_walk.txt and checked against the map as read from the
// package: after every move the region holds the origin's x, y (in
// doubles from the map's points) and is never deep water.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "level/levelTestSupport.h"
#include "support/demoWalk.h"

using namespace leveltest;

namespace demoWalkTest {

struct WalkStep {
    qelVec3 origin;
    int32 region;
};

class DemoMoves : public LoadedDemoLevelTest {
protected:
    qelWorldComponent* AddActor(const qelVec3& origin, float radius, float height) {
        return AddCylinderActor(m_actors, origin, radius, height,
                                World().FindRegionAtPoint(nullptr, origin + qelVec3(0, 0, 1)));
    }

    // Inside the region's triangle (borders within 0.01), in doubles.
    bool Holds(int32 region, double x, double y) const {
        const mapRegion_t& r = m_map.regions[static_cast<uint32>(region)];
        for (int32 i = 0; i < 3; i++) {
            const mapPoint_t& a = m_map.points[static_cast<uint32>(r.points[i])];
            const mapPoint_t& b = m_map.points[static_cast<uint32>(r.points[(i + 1) % 3])];
            const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            if (cross < -0.01 * std::hypot(b.x - a.x, b.y - a.y)) return false;
        }
        return true;
    }
    bool DeepWater(int32 region) const {
        const mapRegion_t& r = m_map.regions[static_cast<uint32>(region)];
        const uint32 flags = m_map.regionSets[static_cast<uint32>(r.region_id)].flags;
        return (flags & RSF_WATER) && !(flags & RSF_SHALLOWWATER);
    }

    std::vector<WalkStep> Walk() {
        qelWorldComponent* walker = AddActor(demowalk::Start(), demowalk::RADIUS, demowalk::HEIGHT);
        qelActor* owner = walker->GetOwner();
        std::vector<WalkStep> steps;
        qelClipInfo clip;
        for (const qelVec3& d : demowalk::Displacements()) {
            walker->MoveAndCollide(clip, d, CF_CHARACTER);
            owner->gameTicks++;
            walker->Tick();
            steps.push_back({owner->vOrigin, walker->RegionIndex()});
        }
        walker->m_regionLink.Unlink();
        walker->m_areaLink.Unlink();
        return steps;
    }

};

TEST_F(DemoMoves, OnCollideFiresOnTheHitOwnerThenOnTheMover) {
    qelWorldComponent* other = AddActor({650, 650, 0}, 10.24f, 64.0f);
    qelWorldComponent* mover = AddActor({550, 650, 0}, 10.0f, 64.0f);
    other->m_flags |= WCF_INVOKE_COLLIDE_CALLBACK;
    mover->m_flags |= WCF_INVOKE_COLLIDE_CALLBACK;
    struct Log : public qelBindable {
        std::vector<std::pair<qelActor*, qelActor*>>* order;
        qelActor* self;
        void Collide(void* with) { order->push_back({self, static_cast<qelActor*>(with)}); }
    };
    std::vector<std::pair<qelActor*, qelActor*>> order;
    Log otherLog{{}, &order, other->GetOwner()}, moverLog{{}, &order, mover->GetOwner()};
    other->GetOwner()->m_events.Add(qelMakeDelegate("OnCollide", &otherLog, &Log::Collide));
    mover->GetOwner()->m_events.Add(qelMakeDelegate("OnCollide", &moverLog, &Log::Collide));
    qelClipInfo clip;
    EXPECT_TRUE(mover->MoveAndCollide(clip, {100, 0, 0}, CF_CHARACTER));
    ASSERT_EQ(clip.pContactCollider, other);
    const std::vector<std::pair<qelActor*, qelActor*>> expected = {{other->GetOwner(), mover->GetOwner()},
                                                                    {mover->GetOwner(), other->GetOwner()}};
    EXPECT_EQ(order, expected);
    // Only the flagged side hears of it.
    order.clear();
    mover->m_flags &= static_cast<uint16>(~WCF_INVOKE_COLLIDE_CALLBACK);
    mover->GetOwner()->vOrigin = qelVec3(550, 650, 0);
    mover->MoveAndCollide(clip, {100, 0, 0}, CF_CHARACTER);
    EXPECT_EQ(order, (std::vector<std::pair<qelActor*, qelActor*>>{{other->GetOwner(), mover->GetOwner()}}));
}

// Moves a bystander when touched, from inside the mover's move.
class MovesAnotherOnTouch : public qelBindable {
public:
    MovesAnotherOnTouch(qelActor& touched, qelWorldComponent* bystander) : m_bystander(bystander) {
        touched.m_events.Add(qelMakeDelegate("OnTouch", this, &MovesAnotherOnTouch::OnTouch));
    }
    void OnTouch(void*) {
        qelClipInfo clip;
        m_bystander->MoveAndCollide(clip, {0, -40, 0}, CF_CHARACTER);
        touches++;
    }
    int32 touches = 0;

private:
    qelWorldComponent* m_bystander;
};

TEST_F(DemoMoves, ATouchHandlerThatMovesAnotherActorLeavesTheMoveAsItWas) {
    qelVec3 origins[2];
    qelClipInfo clips[2];
    for (int32 run = 0; run < 2; run++) {
        const float x = run == 0 ? 0.0f : 100.0f;
        qelWorldComponent* touched = AddActor({x + 650, 650, 0}, 10.24f, 64.0f);
        touched->touchRadius = 30.0f;
        qelWorldComponent* bystander = AddActor({x + 600, 720, 0}, 10.0f, 64.0f);
        qelWorldComponent* mover = AddActor({x + 615, 650, 0}, 10.0f, 64.0f);
        std::unique_ptr<MovesAnotherOnTouch> handler;
        if (run == 1) handler = std::make_unique<MovesAnotherOnTouch>(*touched->GetOwner(), bystander);
        EXPECT_TRUE(mover->MoveAndCollide(clips[run], {-60, 30, 0}, CF_CHARACTER));
        origins[run] = mover->GetOwner()->vOrigin - qelVec3(x, 0, 0);
        if (run == 1) {
            EXPECT_EQ(handler->touches, 1);
            EXPECT_NEAR(bystander->GetOwner()->vOrigin.y, 680.0f, 1e-3f) << "the handler's move ran";
        }
    }
    EXPECT_EQ(origins[1], origins[0]);
    EXPECT_EQ(clips[1].clipResult, clips[0].clipResult);
    EXPECT_EQ(clips[1].fraction, clips[0].fraction);
    EXPECT_EQ(clips[1].vInterceptVector - qelVec3(100, 0, 0), clips[0].vInterceptVector);
}

// The collision cylinder of the box at (2600, 400): 40 wide, 64 high.
TEST_F(DemoMoves, TheStandingObjectIsKeptOnlyByAZeroMove) {
    constexpr float TOP = 64.0f;
    // The static pass offers the top to an end within 0.1 of it; the owner
    // stands on it only within 0.05.
    for (auto [z, stands] : {std::pair{63.92f, false}, std::pair{63.96f, true}}) {
        qelWorldComponent* probe = AddActor({2600, 400, 70}, 10.0f, 48.0f);
        qelClipInfo clip;
        probe->MoveAndCollide(clip, {0, 0, z - 70}, CF_CHARACTER | CF_CANLANDONOBJECTS);
        EXPECT_NE(clip.pStaticObject, nullptr) << z;
        EXPECT_EQ(probe->m_pStandingObject != nullptr, stands) << z;
        EXPECT_NEAR(probe->floorHeight, stands ? TOP : 0.0f, 1e-4f) << z;
        probe->m_regionLink.Unlink();
        probe->m_areaLink.Unlink();
        probe->GetOwner()->Flags |= AF_DEAD;
    }
    qelWorldComponent* mover = AddActor({2600, 400, 70}, 10.0f, 48.0f);
    qelClipInfo clip;
    mover->MoveAndCollide(clip, {0, 0, -6}, CF_CHARACTER | CF_CANLANDONOBJECTS);
    ASSERT_NE(mover->m_pStandingObject, nullptr);
    EXPECT_NEAR(mover->GetOwner()->vOrigin.z, TOP, 1e-4f);
    // The tick keeps the top as the floor and lifts the owner onto it.
    mover->GetOwner()->vOrigin.z = TOP - 1.0f;
    mover->Tick();
    EXPECT_NEAR(mover->floorHeight, TOP, 1e-4f);
    EXPECT_NEAR(mover->GetOwner()->vOrigin.z, TOP, 1e-4f);
    mover->MoveAndCollide(clip, qelVec3(), CF_CHARACTER | CF_CANLANDONOBJECTS);
    EXPECT_NE(mover->m_pStandingObject, nullptr) << "a zero move keeps it";
    mover->MoveAndCollide(clip, {2, 0, 0}, CF_CHARACTER);
    EXPECT_EQ(mover->m_pStandingObject, nullptr) << "any other move drops it";
    mover->Tick();
    EXPECT_NEAR(mover->floorHeight, 0.0f, 1e-4f);
}

// A moving floor in the slope's region: its surface is the slope's plane,
// rising 128 over x 800..1200, so at x just under 800 it lies under the start
// floor by 0.32 per unit. A moving floor carries movers of its own region set
// only, and the start floor has a set of its own (its tag wakes the figure):
// for this edge the rider's region is taken into the slope's set.
TEST_F(DemoMoves, LandingOnAPlatformJustUnderTheFloor) {
    qelWorldComponent* carrier = AddActor({1000, 400, 64}, 10.0f, 16.0f);
    qelRegion* startFloor = World().FindRegionAtPoint(nullptr, qelVec3(799, 650, 1));
    ASSERT_NE(startFloor, nullptr);
    ASSERT_NE(carrier->m_pRegion, nullptr);
    const int16 startFloorSet = startFloor->m_map.region_id;
    startFloor->m_map.region_id = carrier->m_pRegion->m_map.region_id;
    auto* platform = static_cast<qelPlatformComponent*>(
        carrier->GetOwner()->AddComponent(&qelPlatformComponent::s_runtimeClass));
    platform->collisionType = PCT_FLOOR_REGION;
    platform->m_bActive = true;
    // 799.98: the surface 0.0064 under the floor; 799.96: 0.0128 under.
    for (auto [x, lands] : {std::pair{799.98f, true}, std::pair{799.96f, false}}) {
        qelWorldComponent* rider = AddActor({799, 650, 0}, 10.0f, 48.0f);
        qelClipInfo clip;
        rider->MoveAndCollide(clip, {x - 799.0f, 0, -1}, CF_CHARACTER);
        ASSERT_EQ(clip.pPlatform, platform) << x;
        const float surface = 128.0f * (x - 800.0f) / 400.0f;
        EXPECT_EQ((rider->m_flags & WCF_ON_PLATFORM) != 0, lands) << x;
        EXPECT_EQ(rider->m_platformActor.Get(), lands ? carrier->GetOwner() : nullptr) << x;
        EXPECT_EQ(rider->m_platformRiderLink.IsLinked(), lands) << x;
        if (lands) {
            EXPECT_NEAR(rider->floorHeight, surface, 1e-4f);
            EXPECT_TRUE(platform->flags & PF_RIDDEN);
            EXPECT_EQ(platform->m_riders.m_pPrev, &rider->m_platformRiderLink) << "at the tail of the riders";
        }
        rider->m_platformRiderLink.Unlink();
        rider->m_platformActor.Release();
        rider->m_regionLink.Unlink();
        rider->m_areaLink.Unlink();
        rider->GetOwner()->Flags |= AF_DEAD;
    }
    startFloor->m_map.region_id = startFloorSet;
}

// The bridge walkway stands 200 over the start floor (x 100..700, y
// 300..500): a move on either level settles into the region of its own.
TEST_F(DemoMoves, MovesOverAndUnderTheBridgeKeepTheirLevel) {
    for (float z : {200.0f, 0.0f}) {
        qelWorldComponent* walker = AddActor({400, 400, z}, 10.0f, 48.0f);
        walker->SetRegion(World().FindRegionAtPoint(nullptr, qelVec3(400, 400, z + 1)), false);
        walker->Tick();
        const int32 before = walker->RegionIndex();
        // The floor under the walkway lists it: settling there walks the loop.
        if (z == 0.0f) {
            ASSERT_NE(walker->Region()->m_bridges.Length(), 0u);
        }
        qelClipInfo clip;
        for (int32 i = 0; i < 10; i++) {
            walker->MoveAndCollide(clip, {5, 3, -1}, CF_CHARACTER);
            walker->Tick();
        }
        EXPECT_NEAR(walker->GetOwner()->vOrigin.x, 450.0f, 1e-3f) << z;
        EXPECT_NEAR(walker->GetOwner()->vOrigin.z, z, 1e-3f) << z;
        const mapRegion_t& region = m_map.regions[static_cast<uint32>(walker->RegionIndex())];
        const mapRegion_t& start = m_map.regions[static_cast<uint32>(before)];
        EXPECT_EQ(region.region_id, start.region_id) << "the same set: bridge or floor, z " << z;
        EXPECT_TRUE(Holds(walker->RegionIndex(), 450, 430)) << z;
        walker->m_regionLink.Unlink();
        walker->m_areaLink.Unlink();
        walker->GetOwner()->Flags |= AF_DEAD;
    }
}

// "spawnactor" places where the pawn's near-position test move ends.
TEST_F(DemoMoves, TheSpawnTracerAnswersThroughThePawnsWorldComponent) {
    qelWorldComponent* pawn = AddActor({400, 650, 0}, 10.0f, 48.0f);
    qelVec3 end;
    int16 region = -1;
    ASSERT_TRUE(g_pSpawnTracer->TraceToward(pawn->GetOwner(), {700, 650, 0}, end, region));
    EXPECT_NEAR(end.x, 700.0f, 1e-3f);
    EXPECT_NEAR(end.y, 650.0f, 1e-3f);
    EXPECT_TRUE(Holds(region, 700, 650));
    EXPECT_EQ(pawn->GetOwner()->vOrigin, qelVec3(400, 650, 0)) << "a test move";
    auto* bare = qelObject::ConstructObject<qelActor>();
    m_actors.push_back(bare);
    EXPECT_FALSE(g_pSpawnTracer->TraceToward(bare, {700, 650, 0}, end, region)) << "no world component";
}

TEST_F(DemoMoves, AWalkOfThreeThousandSixHundredTicks) {
    const std::vector<WalkStep> first = Walk();
    const std::vector<WalkStep> second = Walk();
    ASSERT_EQ(first.size(), static_cast<size_t>(demowalk::TICKS));
    ASSERT_EQ(second.size(), first.size());

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/demo_walk.txt");
    out << "# tick x y z region\n";
    std::set<int32> regions;
    double travelled = 0.0;
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    qelVec3 previous = demowalk::Start();
    for (size_t i = 0; i < first.size(); i++) {
        const WalkStep& step = first[i];
        char line[128];
        std::snprintf(line, sizeof(line), "%zu %.3f %.3f %.3f %d\n", i, step.origin.x, step.origin.y, step.origin.z,
                      step.region);
        out << line;
        SCOPED_TRACE(line);
        ASSERT_EQ(step.origin, second[i].origin) << "the second run differs";
        ASSERT_EQ(step.region, second[i].region);
        ASSERT_GE(step.region, 0);
        ASSERT_TRUE(Holds(step.region, step.origin.x, step.origin.y));
        ASSERT_FALSE(DeepWater(step.region));
        regions.insert(step.region);
        travelled += std::sqrt((step.origin - previous).UnitSq());
        previous = step.origin;
        minX = std::min(minX, static_cast<double>(step.origin.x));
        maxX = std::max(maxX, static_cast<double>(step.origin.x));
        minY = std::min(minY, static_cast<double>(step.origin.y));
        maxY = std::max(maxY, static_cast<double>(step.origin.y));
    }
    // East past the steps and north onto the jump pad.
    EXPECT_GE(maxX - minX, 2000.0);
    EXPECT_GE(maxY, 800.0);
    EXPECT_GE(travelled, 2000.0);
    EXPECT_GE(regions.size(), 8u);
    std::printf("walk: %.0f units over %zu regions, x %.0f..%.0f, y %.0f..%.0f\n", travelled, regions.size(), minX,
                maxX, minY, maxY);
}

}  // namespace demoWalkTest