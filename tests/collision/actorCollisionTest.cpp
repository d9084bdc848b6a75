// The actor and static object passes on the packed demo level, with the
// collision state prepared as a move prepares it: a mover of radius 10 and
// height 64 on the start floor (flat at 0, x and y 0..800), other actors
// with world and platform components linked into the actor tree. The
// network role comes from a stand-in network.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_actor.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "level/levelTestSupport.h"
#include "support/sessionInRole.h"

using namespace leveltest;

namespace actorCollisionTest {

// Counts the touches an actor is told of; may trace from inside its handler.
class TouchListener : public qelBindable {
public:
    explicit TouchListener(qelActor& actor) : m_actor(actor) {
        actor.m_events.Add(qelMakeDelegate("OnTouch", this, &TouchListener::OnTouch));
    }
    void OnTouch(void* instigator) {
        instigators.push_back(static_cast<qelActor*>(instigator));
        queryInProgress = qelCModelQuery::InProgress();
        if (!traceFrom) return;
        auto* world = static_cast<qelWorldComponent*>(m_actor.m_pWorldComponent);
        qelClipInfo clip;
        world->m_cmodel.Trace(clip, traceFrom, m_actor.vOrigin + qelVec3(0, 0, 32),
                              m_actor.vOrigin + qelVec3(300, 0, 32), CF_RAYCAST | CF_COLLIDEFLOOR, &m_actor, 0.0f);
    }

    std::vector<qelActor*> instigators;
    bool queryInProgress = true;
    qelRegion* traceFrom = nullptr;

private:
    qelActor& m_actor;
};

class ActorPass : public LoadedDemoLevelTest {
protected:
    static constexpr float MOVER_RADIUS = 10.0f;
    static constexpr float MOVER_HEIGHT = 64.0f;

    // An actor with a world component at the origin, in its region, linked
    // into the actor tree by its cylinder.
    qelWorldComponent* AddActor(const qelVec3& origin, float radius, float height, float touchRadius = 0.0f) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        m_actors.push_back(actor);
        actor->vOrigin = origin;
        auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = radius;
        world->height = height;
        world->touchRadius = touchRadius;
        world->m_pRegion = World().FindRegionAtPoint(nullptr, origin + qelVec3(0, 0, 1));
        Relink(world);
        return world;
    }
    static void Relink(qelWorldComponent* world) {
        const qelVec3& o = world->GetOwner()->vOrigin;
        const float r = qelMath::Max(world->radius, world->touchRadius);
        world->m_areaLink.Link(World().m_actorNodes, qelBBox(o - qelVec3(r, r, 0), o + qelVec3(r, r, world->height)));
    }
    qelPlatformComponent* AddPlatform(qelWorldComponent* world, int32 kind) {
        auto* platform = static_cast<qelPlatformComponent*>(
            world->GetOwner()->AddComponent(&qelPlatformComponent::s_runtimeClass));
        platform->collisionType = kind;
        return platform;
    }
    // The mover standing at the origin, about to move by d.
    void Prepare(const qelVec3& origin, const qelVec3& d, uint32 flags) {
        if (!m_mover) m_mover = AddActor(origin, MOVER_RADIUS, MOVER_HEIGHT);
        m_mover->GetOwner()->vOrigin = origin;
        Relink(m_mover);
        m_clip.Clear();
        m_state.m_pClipInfo = &m_clip;
        m_state.m_pCollider = m_mover;
        m_state.m_pMoverActor = m_mover->GetOwner();
        m_state.m_flags = flags;
        m_state.m_start = origin;
        m_state.m_end = origin + d;
        m_state.m_velocity = d;
        m_state.m_height = MOVER_HEIGHT;
        m_state.m_moveBounds = m_mover->GetMoveBounds(d, true, true);
    }
    void Move(const qelVec3& origin, const qelVec3& d, uint32 flags = CF_CHARACTER) {
        Prepare(origin, d, flags);
        CModelActor_ClipActors(m_state);
    }

    // A ray 32 up along +x from 100 before the actor to 100 past it hits its
    // cylinder of radius 10.24; a trace has no mover: the cylinder is widened by 4.
    void ExpectRayHits(qelWorldComponent* actor, float y) {
        const float x = actor->GetOwner()->vOrigin.x;
        const qelVec3 start(x - 100, y, 32);
        EXPECT_TRUE(m_state.Trace(m_clip, World().FindRegionAtPoint(nullptr, start), start, {x + 100, y, 32},
                                  CF_RAYCAST, nullptr, 0.0f));
        EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
        EXPECT_EQ(m_clip.pContactCollider, actor);
        EXPECT_NEAR(m_clip.vInterceptVector.x, x - 14.24f, 1e-3f);
    }

    SessionInRole m_network;
    qelWorldComponent* m_mover = nullptr;
    qelCModelTrace m_state;
    qelClipInfo m_clip;
};

TEST_F(ActorPass, TracesHitCylindersButNeverTouch) {
    qelWorldComponent* other = AddActor({650, 650, 0}, 10.24f, 64.0f, 50.0f);
    TouchListener listener(*other->GetOwner());
    ExpectRayHits(other, 650);
    EXPECT_TRUE(listener.instigators.empty());
}

// The level's placements lie far from the start floor (y 0..800): the
// actor tree must still reach an actor standing there.
TEST_F(ActorPass, AnActorOnTheStartFloorAwayFromEveryPlacementIsHit) {
    qelWorldComponent* other = AddActor({400, 150, 0}, 10.24f, 64.0f);
    ExpectRayHits(other, 150);
    std::vector<qelActor*> seen;
    CModelActor_WalkAreaNodes(World().m_actorNodes, qelBBox(qelVec3(390, 140, 0), qelVec3(410, 160, 64)),
                              [&](void* owner) { seen.push_back(static_cast<qelActor*>(owner)); });
    EXPECT_NE(std::find(seen.begin(), seen.end(), other->GetOwner()), seen.end()) << "found by the area walk";
}

TEST_F(ActorPass, TouchesOnlyLocallyOrOnTheHost) {
    qelWorldComponent* other = AddActor({620, 650, 0}, 10.24f, 64.0f, 20.0f);
    TouchListener listener(*other->GetOwner());
    for (auto [role, touches] : {std::pair{NETROLE_LOCAL, 1u}, std::pair{NETROLE_HOST, 1u},
                                 std::pair{NETROLE_CLIENT, 0u}}) {
        m_network.SetRole(role);
        listener.instigators.clear();
        // Moving away: only the origins before the move are near enough.
        Move({600, 650, 0}, {-50, 0, 0});
        ASSERT_EQ(listener.instigators.size(), touches) << "role " << role;
        EXPECT_EQ(m_clip.pContactCollider, touches ? other : nullptr) << "role " << role;
        if (touches) {
            EXPECT_EQ(listener.instigators[0], m_mover->GetOwner());
            EXPECT_FALSE(listener.queryInProgress) << "told once the pass had ended";
        }
    }
}

TEST_F(ActorPass, TheOriginsBeforeTheMoveDecideTheTouch) {
    qelWorldComponent* other = AddActor({700, 650, 0}, 10.24f, 64.0f, 20.0f);
    TouchListener listener(*other->GetOwner());
    // Straight through it: a collision, but the origins are 100 apart.
    Move({600, 650, 0}, {200, 0, 0});
    EXPECT_TRUE(listener.instigators.empty());
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
    Move({600, 650, 0}, {200, 0, 0}, CF_CHARACTER | CF_TESTONLY);
    EXPECT_TRUE(listener.instigators.empty()) << "a test move touches nothing";
    // A dead mover neither touches nor collides.
    m_mover->GetOwner()->Flags |= AF_DEAD;
    Move({690, 650, 0}, {-50, 0, 0});
    Move({600, 650, 0}, {200, 0, 0});
    EXPECT_TRUE(listener.instigators.empty());
    EXPECT_EQ(m_clip.clipResult, 0u);
}

TEST_F(ActorPass, AMoverWithATouchRadiusTouchesItself) {
    Prepare({600, 650, 0}, {-50, 0, 0}, CF_CHARACTER);
    m_mover->touchRadius = 5.0f;
    TouchListener listener(*m_mover->GetOwner());
    CModelActor_ClipActors(m_state);
    ASSERT_EQ(listener.instigators.size(), 1u);
    EXPECT_EQ(listener.instigators[0], m_mover->GetOwner());
}

struct CorpseCase {
    const char* name;
    int32 type;
    uint32 flags;
    bool collides;
};
void PrintTo(const CorpseCase& c, std::ostream* os) { *os << c.name; }

class Corpses : public ActorPass, public testing::WithParamInterface<CorpseCase> {};

TEST_P(Corpses, DeadActorsArePassedThroughUnlessAsked) {
    const CorpseCase& c = GetParam();
    qelWorldComponent* other = AddActor({700, 650, 0}, 10.24f, 64.0f);
    other->GetOwner()->Flags |= AF_DEAD;
    other->GetOwner()->Type = c.type;
    Move({600, 650, 0}, {200, 0, 0}, c.flags);
    EXPECT_EQ(m_clip.clipResult, c.collides ? static_cast<uint32>(CR_OBJECT) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Corpses,
                         testing::Values(CorpseCase{"dead", 1002, CF_CHARACTER, false},
                                         CorpseCase{"dead_collidecorpses", 1002, CF_CHARACTER | CF_COLLIDECORPSES, true},
                                         CorpseCase{"type_20000", 20000, CF_CHARACTER | CF_COLLIDECORPSES, false}),
                         [](const testing::TestParamInfo<CorpseCase>& info) { return std::string(info.param.name); });

TEST_F(ActorPass, AMoverBelowTheBaseMeetsItAsIfItReachedDown) {
    // Floating 100 up; the mover's feet pass at 50 (its head at 114).
    AddActor({700, 650, 100}, 10.24f, 64.0f);
    Move({600, 650, 50}, {200, 0, 0});
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
    EXPECT_NEAR(m_clip.vInterceptVector.x, 700.0f - 10.24f - MOVER_RADIUS, 1e-3f);
    // Above its top the mover passes.
    Move({600, 650, 170}, {200, 0, 0});
    EXPECT_EQ(m_clip.clipResult, 0u);
}

// The other actor's box is its sweep for its own velocity. Its cylinder
// floats 300 over its origin, beyond the box of standing still (up to
// 64 + 64 + 20.24); rising by 100 a tick its box reaches the mover passing
// at 290 (whose bounds reach down to 226).
TEST_F(ActorPass, AnActorsBoxFollowsItsOwnVelocity) {
    qelWorldComponent* other = AddActor({700, 650, 0}, 10.24f, 64.0f);
    other->heightOffset = 300.0f;
    Move({600, 650, 290}, {200, 0, 0});
    EXPECT_EQ(m_clip.clipResult, 0u) << "standing still, its box lies below the mover's";

    auto* body = static_cast<qelMovementComponent*>(
        other->GetOwner()->AddComponent(&qelMovementComponent::s_runtimeClass));
    body->velocity = qelVec3(0.0f, 0.0f, 100.0f);
    Move({600, 650, 290}, {200, 0, 0});
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
    EXPECT_EQ(m_clip.pContactCollider, other);
    EXPECT_NEAR(m_clip.vInterceptVector.x, 700.0f - 10.24f - MOVER_RADIUS, 1e-3f);
    // What the pass leaves cached for the tick is that sweep: 100 up, then
    // the height and the height again above it.
    EXPECT_FLOAT_EQ(other->m_moveBounds.max.z, 100.0f + 64.0f + 64.0f);
}

TEST_F(ActorPass, NonSolidActorsAndShapelessCylinderPlatformsAreIgnored) {
    qelWorldComponent* other = AddActor({700, 650, 0}, 10.24f, 64.0f);
    other->m_flags |= WCF_NONSOLID;
    Move({600, 650, 0}, {200, 0, 0});
    EXPECT_EQ(m_clip.clipResult, 0u);
    other->m_flags &= ~WCF_NONSOLID;
    qelPlatformComponent* platform = AddPlatform(other, PCT_CYLINDER);
    platform->collisionRadius = 0.0f;
    platform->collisionHeight = 64.0f;
    Move({600, 650, 0}, {200, 0, 0});
    EXPECT_EQ(m_clip.clipResult, 0u) << "not even the world component's cylinder";
    EXPECT_EQ(m_clip.pPlatform, nullptr);
}

TEST_F(ActorPass, BoxPlatformStoodOverOrRunInto) {
    qelWorldComponent* other = AddActor({700, 650, 0}, 10.24f, 64.0f);
    qelPlatformComponent* platform = AddPlatform(other, PCT_BOX);
    platform->collisionWidth = 100.0f;
    platform->collisionLength = 100.0f;
    platform->collisionHeight = 20.0f;
    // Standing on top, stepping along it.
    Move({700, 650, 20}, {5, 0, 0});
    EXPECT_EQ(m_clip.pPlatform, platform);
    EXPECT_EQ(m_clip.pContactCollider, nullptr);
    EXPECT_EQ(m_clip.clipResult, 0u);
    // Walking into its side at x 650.
    Move({600, 650, 0}, {100, 0, 0});
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
    EXPECT_EQ(m_clip.impactType, 0);
    EXPECT_EQ(m_clip.pContactCollider, other);
    EXPECT_EQ(m_clip.pPlatform, nullptr);
    EXPECT_NEAR(m_clip.fraction, 0.5f, 1e-4f);
    EXPECT_NEAR(m_clip.vContactNormal.x, -1.0f, 1e-4f);
    // An inactive platform is passed.
    platform->m_bActive = false;
    Move({600, 650, 0}, {100, 0, 0});
    EXPECT_EQ(m_clip.clipResult, 0u);
}

TEST_F(ActorPass, FloorRegionPlatformOfTheMoversRegionSet) {
    qelWorldComponent* other = AddActor({700, 650, 0}, 10.24f, 64.0f);
    qelPlatformComponent* platform = AddPlatform(other, PCT_FLOOR_REGION);
    Move({600, 650, 0}, {5, 0, 0});
    EXPECT_EQ(m_clip.pPlatform, platform);
    EXPECT_EQ(m_clip.clipResult, 0u);
}

TEST_F(ActorPass, PushOutHalfTheOverlap) {
    qelWorldComponent* other = AddActor({620, 650, 0}, 20.0f, 100.0f);
    (void)other;
    Prepare({600, 650, 0}, {0, 0, 1}, CF_CHARACTER);
    CModelActor_ClipActors(m_state);
    EXPECT_EQ(m_clip.clipResult, 0u);
    // Combined radius 30, the end 20 from the centre: out by (30 - 20) / 2.
    EXPECT_NEAR(m_state.m_velocity.x, -5.0f, 1e-4f);
    EXPECT_NEAR(m_state.m_velocity.y, 0.0f, 1e-4f);
    EXPECT_EQ(m_state.m_end, qelVec3(600, 650, 1)) << "the end stays";
}

TEST_F(ActorPass, GreaseSlideTurnsAQuarterOfTheSpeed) {
    Prepare({680, 650, 0}, {8, 0, 6}, CF_CHARACTER);
    // The contact 20 left of the centre, met at the start.
    CModelActor_GreaseSlide(m_state, {700, 650, 0}, {680, 650, 4});
    EXPECT_NEAR(m_state.m_velocity.x, 8.0f, 1e-5f);
    EXPECT_NEAR(m_state.m_velocity.y, -2.5f, 1e-5f);
    EXPECT_NEAR(m_state.m_velocity.z, 6.0f, 1e-5f);
    // Already going that way round: a quarter more of it, against it.
    m_state.m_velocity = qelVec3(0, 8, 6);
    CModelActor_GreaseSlide(m_state, {700, 650, 0}, {680, 650, 4});
    EXPECT_NEAR(m_state.m_velocity.y, 8.0f + 2.5f, 1e-5f);
}

TEST_F(ActorPass, ATouchHandlerThatTracesRunsAfterTheQuery) {
    qelWorldComponent* other = AddActor({620, 650, 0}, 10.24f, 64.0f, 20.0f);
    TouchListener listener(*other->GetOwner());
    listener.traceFrom = other->m_pRegion;
    qelClipInfo before;
    {
        // The query as a move runs it: the actor pass, then the region walk.
        const qelCModelQuery move;
        Prepare({600, 650, 0}, {-50, 0, 0}, CF_CHARACTER & ~CF_USEWALLRADIUS);
        CModelActor_ClipActors(m_state);
        CModelRegion_WalkRegions(m_state, m_mover->m_pRegion);
        EXPECT_TRUE(listener.instigators.empty()) << "not while the query holds the collision state";
        before = m_clip;
        ASSERT_GT(m_state.m_regionList.Count(), 0u);
        EXPECT_TRUE(World().TestRegionBitOf(m_mover->m_pRegion));
    }
    ASSERT_EQ(listener.instigators.size(), 1u);
    EXPECT_FALSE(listener.queryInProgress);
    EXPECT_EQ(m_clip.pContactCollider, before.pContactCollider);
    EXPECT_EQ(m_clip.fraction, before.fraction);
    EXPECT_EQ(m_clip.clipResult, before.clipResult);
    EXPECT_EQ(m_state.m_regionList[0], m_mover->m_pRegion) << "the move's lists are its own";
}

TEST_F(ActorPass, ARemovedActorIsNotToldOfItsTouch) {
    qelWorldComponent* other = AddActor({620, 650, 0}, 10.24f, 64.0f, 20.0f);
    TouchListener listener(*other->GetOwner());
    {
        const qelCModelQuery move;
        Move({600, 650, 0}, {-50, 0, 0});
        other->GetOwner()->bStale = true;
    }
    EXPECT_TRUE(listener.instigators.empty());
    other->GetOwner()->bStale = false;
}

TEST_F(ActorPass, APlatformIsFiledInTheActorTreeByItsShape) {
    qelAreaNode* root = World().m_actorNodes.Root();
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->IsLeaf());
    // 30 beyond the root's split: the cylinder lies on one side of it, the
    // platform's box across it.
    qelVec3 at(600, 650, 0);
    at[root->m_axis] = root->m_split + 30.0f;
    qelWorldComponent* world = AddActor(at, 10.24f, 64.0f);
    world->LinkArea();
    EXPECT_NE(world->m_areaLink.m_pNode, root) << "a plain actor goes deeper";
    qelPlatformComponent* platform = AddPlatform(world, PCT_BOX);
    platform->collisionWidth = platform->collisionLength = 200.0f;
    platform->collisionHeight = 20.0f;
    world->LinkArea();
    EXPECT_EQ(world->m_areaLink.m_pNode, root);
}

TEST_F(ActorPass, ThePlatformStoodOnRaisesTheFloor) {
    qelWorldComponent* rider = AddActor({600, 650, 30}, 10.0f, 64.0f);
    qelWorldComponent* lift = AddActor({610, 650, 0}, 10.24f, 64.0f);
    qelPlatformComponent* platform = AddPlatform(lift, PCT_BOX);
    platform->collisionWidth = platform->collisionLength = 100.0f;
    platform->collisionHeight = 30.0f;
    rider->Tick();
    EXPECT_EQ(rider->floorHeight, 0.0f) << "the region's floor";
    rider->m_platformActor = lift->GetOwner();
    rider->Tick();
    EXPECT_NEAR(rider->floorHeight, 30.0f, 1e-4f);
    // A surface below the region's floor leaves the floor alone.
    lift->GetOwner()->vOrigin.z = -50.0f;
    rider->Tick();
    EXPECT_EQ(rider->floorHeight, 0.0f);
    rider->m_platformActor.Release();
}

// The demo's first block: a collision cylinder of radius 40 and height 64
// at (200, 400, 0).
TEST_F(ActorPass, StaticCylindersStopAMoveAndCarryALanding) {
    Prepare({100, 400, 0}, {100, 0, 0}, CF_CHARACTER);
    CModelActor_ClipStatics(m_state);
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
    ASSERT_NE(m_clip.pStaticObject, nullptr);
    EXPECT_EQ(m_clip.pStaticObject->map.origin, qelVec3(200, 400, 0));
    EXPECT_NEAR(m_clip.fraction, (200.0f - 40.0f - MOVER_RADIUS - 100.0f) / 100.0f, 1e-4f);

    Prepare({100, 400, 0}, {100, 0, 0}, CF_CHARACTER | CF_NOCLIPSTATICS);
    CModelActor_ClipStatics(m_state);
    EXPECT_EQ(m_clip.clipResult, 0u);
    EXPECT_EQ(m_clip.pStaticObject, nullptr);

    for (auto [below, lands] : {std::pair{0.05f, true}, std::pair{0.2f, false}}) {
        Prepare({200, 400, 70}, {0, 0, -6 - below}, CF_CHARACTER | CF_CANLANDONOBJECTS);
        m_mover->floorHeight = 0.0f;
        CModelActor_ClipStatics(m_state);
        EXPECT_EQ(m_clip.pStaticObject != nullptr, lands) << below << " below the top";
        if (lands) {
            EXPECT_EQ(m_clip.vContactNormal, qelVec3(0, 0, 1));
        }
    }
}

}  // namespace actorCollisionTest