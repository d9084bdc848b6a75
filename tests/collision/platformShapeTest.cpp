// The platform component's shape queries, the world component's move
// bounds and the area-tree walk of the actor pass. Expected boxes are
// worked out by hand from the sizes: a turn by pi mirrors x and y.

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/object.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/collision/cmodel_actor.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "level/levelTestSupport.h"
#include "math/mathlib.h"

using namespace leveltest;

namespace platformShapeTest {

void ExpectNear(const qelVec3& actual, const qelVec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

class ShapeOwner : public testing::Test {
protected:
    ShapeOwner() {
        m_actor = qelObject::ConstructObject<qelActor>();
        m_world = static_cast<qelWorldComponent*>(m_actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        m_platform = static_cast<qelPlatformComponent*>(m_actor->AddComponent(&qelPlatformComponent::s_runtimeClass));
    }
    ~ShapeOwner() override {
        m_actor->ReleaseComponents();
        delete m_actor;
    }
    // A box 100 along x, 40 along y, 30 high, its offset (10, 0, 5).
    void MakeBox(const qelVec3& origin, float yaw) {
        m_actor->vOrigin = origin;
        m_actor->yaw = yaw;
        m_platform->collisionType = PCT_BOX;
        m_platform->collisionWidth = 100.0f;
        m_platform->collisionLength = 40.0f;
        m_platform->collisionHeight = 30.0f;
        m_platform->collisionOffset = qelVec3(10, 0, 5);
    }

    qelActor* m_actor;
    qelWorldComponent* m_world;
    qelPlatformComponent* m_platform;
};

TEST_F(ShapeOwner, PropertiesAreRegisteredInOrderAndParseOnce) {
    const char* names[] = {"commonFlags", "collisionType", "collisionRadius", "collisionHeight", "collisionLength",
                           "collisionWidth", "collisionOffset", "flags", "trigDelayTime", "horizDir", "horizDist",
                           "hoverAmplitude", "hoverPeriod", "motionStyle", "moveTime", "returnDelayTime", "rotation",
                           "rotationType", "specialDelay", "specialSinkDist", "specialSinkTime", "startOffset", "type",
                           "vertDist"};
    ASSERT_EQ(m_platform->m_pProperties.Length(), std::size(names));
    for (uint32 i = 0; i < std::size(names); i++) {
        EXPECT_STREQ(m_platform->m_pProperties[i]->m_pName, names[i]);
        EXPECT_TRUE(m_platform->m_pProperties[i]->m_flags & PF_PARSE_ONCE) << names[i];
    }
    qelDict dict;
    dict.Set("collisionType", "2");
    dict.Set("collisionOffset", "1 2 3");
    dict.Set("startOffset", "0.5");
    m_platform->LoadProperties(&dict);
    EXPECT_EQ(m_platform->collisionType, 2);
    EXPECT_EQ(m_platform->collisionOffset, qelVec3(1, 2, 3));
    m_actor->vOrigin = qelVec3(7, 8, 9);
    m_actor->yaw = 0.25f;
    m_platform->Spawn();
    EXPECT_EQ(m_platform->moveFraction, 0.5f);
    EXPECT_NEAR(m_platform->hoverPhase, qelMath::PI, 1e-5f) << "half a turn";
    EXPECT_EQ(m_platform->startPosition, qelVec3(7, 8, 9));
    EXPECT_EQ(m_platform->startYaw, 0.25f);
}

TEST_F(ShapeOwner, BoundsAreTheShapeTurnedByYawPlusPi) {
    MakeBox({600, 150, 20}, 0.0f);
    // Local x -40..60, y -20..20, z 5..35; turned by pi: x -60..40.
    const qelBBox bounds = m_platform->GetBounds();
    ExpectNear(bounds.min, {540, 130, 25}, "min");
    ExpectNear(bounds.max, {640, 170, 55}, "max");
    // A quarter turn more swaps the sizes along x and y.
    m_platform->collisionOffset = qelVec3(0, 0, 5);
    m_actor->yaw = qelMath::HALF_PI;
    const qelBBox turned = m_platform->GetBounds();
    ExpectNear(turned.min, {580, 100, 25}, "turned min");
    ExpectNear(turned.max, {620, 200, 55}, "turned max");
    // A cylinder is its square.
    m_platform->collisionType = PCT_CYLINDER;
    m_platform->collisionRadius = 25.0f;
    const qelBBox cylinder = m_platform->GetBounds();
    ExpectNear(cylinder.min, {575, 125, 25}, "cylinder min");
    ExpectNear(cylinder.max, {625, 175, 55}, "cylinder max");
}

TEST_F(ShapeOwner, CollisionBoxHasTheEightTurnedCorners) {
    MakeBox({600, 150, 20}, 0.0f);
    const qelFrustum box = m_platform->GetCollisionBox();
    // The corner order of a box volume, local (x0 -40, x1 60, y0 -20,
    // y1 20, z0 5, z1 35), each mirrored in x and y by the turn.
    const float x0 = -40, x1 = 60, y0 = -20, y1 = 20, z0 = 5, z1 = 35;
    const qelVec3 local[8] = {{x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0},
                              {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {x0, y1, z0}};
    for (int i = 0; i < 8; i++) {
        ExpectNear(box.corners[i], qelVec3(600 - local[i].x, 150 - local[i].y, 20 + local[i].z), "corner");
    }
}

TEST_F(ShapeOwner, SurfaceHeightIsTheTopOfTheShape) {
    MakeBox({600, 150, 20}, 0.7f);
    EXPECT_NEAR(m_platform->GetSurfaceHeight({600, 150, 0}), 55.0f, 1e-3f);
    EXPECT_NEAR(m_platform->GetSurfaceHeight({3000, -70, 900}), 55.0f, 1e-3f) << "the top's plane, anywhere";
    // The bottom on the floor moves only the bottom.
    m_platform->commonFlags = PCF_BOTTOM_ON_FLOOR;
    EXPECT_NEAR(m_platform->GetSurfaceHeight({600, 150, 0}), 55.0f, 1e-3f);
    EXPECT_NEAR(m_platform->GetBounds().min.z, 20.0f, 1e-3f) << "no region: the origin's height";
}

TEST_F(ShapeOwner, MoveBoundsAreKeptWithinATickUnlessForced) {
    m_actor->vOrigin = qelVec3(100, 200, 50);
    m_world->radius = 10.0f;
    m_world->wallRadius = 5.0f;
    m_world->height = 60.0f;
    m_actor->gameTicks = 5;
    const qelBBox first = m_world->GetMoveBounds({30, -20, -40}, true, false);
    // Reach 10 + 5 + 256 across; the height below, above and once more.
    ExpectNear(first.min, {100 - 271, 180 - 271, 10 - 60}, "min");
    ExpectNear(first.max, {130 + 271, 200 + 271, 110 + 60}, "max");
    const qelBBox again = m_world->GetMoveBounds({0, 0, 0}, false, false);
    ExpectNear(again.min, first.min, "kept");
    const qelBBox forced = m_world->GetMoveBounds({0, 0, 0}, false, true);
    ExpectNear(forced.min, {100 - 266, 200 - 266, -10}, "forced");
    ExpectNear(forced.max, {100 + 266, 200 + 266, 170}, "forced");
    m_actor->gameTicks = 6;
    ExpectNear(m_world->GetMoveBounds({0, 0, 100}, false, false).max, {366, 466, 270}, "next tick");
    m_actor->gameTicks = 0;
    m_world->GetMoveBounds({0, 0, 0}, false, false);
    ExpectNear(m_world->GetMoveBounds({0, 0, 100}, false, false).max, {366, 466, 270}, "tick 0 never keeps");
}

// A region of the demo level's slope (x 800..1200, floor 0 to 128).
class FloorPlatform : public PackedDemoLevelTest {
protected:
    void TearDown() override {
        if (m_actor) {
            m_actor->ReleaseComponents();
            delete m_actor;
        }
        PackedDemoLevelTest::TearDown();
    }
    qelActor* m_actor = nullptr;
};

TEST_F(FloorPlatform, WithoutAShapeTheRegionsFloorIsTheSurface) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    m_actor = qelObject::ConstructObject<qelActor>();
    auto* world = static_cast<qelWorldComponent*>(m_actor->AddComponent(&qelWorldComponent::s_runtimeClass));
    auto* platform = static_cast<qelPlatformComponent*>(m_actor->AddComponent(&qelPlatformComponent::s_runtimeClass));
    m_actor->vOrigin = qelVec3(900, 400, 32);
    world->m_pRegion = World().FindRegionAtPoint(nullptr, m_actor->vOrigin + qelVec3(0, 0, 1));
    ASSERT_NE(world->m_pRegion, nullptr);
    EXPECT_NEAR(platform->GetSurfaceHeight({1000, 400, 0}), 64.0f, 1e-3f);
    // The moving floor's box tops out at the floor under its owner.
    const qelBBox bounds = platform->GetBounds();
    EXPECT_NEAR(bounds.max.z, 32.0f, 1e-3f);
    EXPECT_NEAR(bounds.min.z, 32.0f - qelPlatformComponent::FLOOR_REGION_REACH, 1e-2f);
    EXPECT_NEAR(bounds.max.x, 900.0f + qelPlatformComponent::FLOOR_REGION_REACH, 1e-2f);
    // A box whose bottom reaches the floor.
    platform->collisionType = PCT_BOX;
    platform->collisionWidth = platform->collisionLength = 20.0f;
    platform->collisionHeight = 50.0f;
    platform->commonFlags = PCF_BOTTOM_ON_FLOOR;
    m_actor->vOrigin.z = 40.0f;
    EXPECT_NEAR(platform->GetBounds().min.z, 32.0f, 1e-3f);
    EXPECT_NEAR(platform->GetBounds().max.z, 90.0f, 1e-3f);
}

// A full tree of ten levels: 1,023 nodes in the 1,024 of the pool.
TEST(ActorNodes, AFullTreeIsWalkedWithoutOverflowingTheQueue) {
    qelAreaNodeTree tree(qelAreaNodeTree::ACTOR_DEPTH, qelAreaNodeTree::ACTOR_BUDGET);
    tree.AllocateForActors();
    const qelBBox world(qelVec3(0, 0, 0), qelVec3(40960, 40960, 1000));
    tree.BuildNode(0, world, false);
    ASSERT_EQ(tree.m_dwNodesUsed, 1023u);
    // One object in every node.
    std::vector<qelAreaLink> links(tree.m_dwNodesUsed);
    std::vector<int> ids(links.size());
    for (uint32 i = 0; i < links.size(); i++) {
        ids[i] = static_cast<int>(i);
        links[i].m_pOwner = &ids[i];
        links[i].LinkAtHead(tree.m_pPool[i].m_objects, &tree.m_pPool[i]);
    }
    std::vector<int> seen;
    const int32 read = CModelActor_WalkAreaNodes(tree, world, [&](void* owner) { seen.push_back(*static_cast<int*>(owner)); });
    EXPECT_EQ(read, 1023);
    EXPECT_EQ(seen.size(), 1023u);
    // Bounds in one corner read the nodes down that corner and their near
    // neighbours only, and visit the objects of the nodes they overlap.
    seen.clear();
    const int32 corner = CModelActor_WalkAreaNodes(tree, qelBBox(qelVec3(10, 10, 0), qelVec3(20, 20, 10)),
                                                   [&](void* owner) { seen.push_back(*static_cast<int*>(owner)); });
    EXPECT_LT(corner, 64);
    EXPECT_EQ(seen.size(), 10u) << "one node per level holds the corner";
    for (qelAreaLink& link : links) link.Unlink();
}

}  // namespace platformShapeTest