// The platform component's cycle on a small level built by the map
// builder: a square floor and, far off, a lift square of its own set.
// Expected heights come from the move's own numbers (a full move takes
// 4 x max(moveTime, 1) ticks; the eased curve is (1 - cos(pi s)) / 2).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "core/cvar.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/world/region.h"
#include "level/levelTestSupport.h"
#include "math/angle.h"
#include "math/random.h"
#include "tools/map/mapBuilder.h"

using namespace leveltest;

namespace platformTest {

constexpr float PI = 3.14159265358979f;

const char* const LEVEL =
    "point f0 0 0 0\npoint f1 1000 0 0\npoint f2 1000 1000 0\npoint f3 0 1000 0\n"
    "point l0 3000 0 0\npoint l1 3200 0 0\npoint l2 3200 200 0\npoint l3 3000 200 0\n"
    "regionset floor {\nflag \"Draw Sun\"\n}\n"
    "regionset lift {\nflag \"Slope Test\"\n}\n"
    "rectangle floor f0 f1 f2 f3\n"
    "rectangle lift l0 l1 l2 l3\n";

const qelVec3 FLOOR_SPOT(500, 500, 0);
const qelVec3 LIFT_SPOT(3100, 100, 0);

class Platform : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        qelMapDescription description;
        const std::string text = LEVEL;
        MapDescription_Parse("platforms", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        ASSERT_TRUE(builder.Build(description, map));
        WriteMap("levels/platforms.map", map);
        ASSERT_TRUE(World().LoadMap("levels/platforms.map")) << Messages();
    }
    void TearDown() override {
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            delete actor;
        }
        LevelTest::TearDown();
    }

    // A box lift 100 x 100 x 20 at the point, in the region there, with
    // its cycle set up; the settings come before the set-up, as from a
    // definition.
    template <typename Configure>
    qelPlatformComponent* MakePlatform(const qelVec3& at, Configure configure) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        m_actors.push_back(actor);
        actor->vOrigin = at;
        actor->TID = 77;
        auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->SetRegion(World().FindRegionAtPoint(nullptr, at), false);
        auto* platform =
            static_cast<qelPlatformComponent*>(actor->AddComponent(&qelPlatformComponent::s_runtimeClass));
        platform->collisionType = PCT_BOX;
        platform->collisionWidth = 100.0f;
        platform->collisionLength = 100.0f;
        platform->collisionHeight = 20.0f;
        platform->vertDist = 100.0f;
        configure(*platform);
        platform->Spawn();
        platform->SetupCallbacks();
        return platform;
    }
    // A plain actor standing at the point, on the platform's ride.
    qelWorldComponent* AddRider(qelPlatformComponent& platform, const qelVec3& at) {
        qelWorldComponent* rider = AddCylinderActor(m_actors, at, 16.0f, 48.0f, World().FindRegionAtPoint(nullptr, at));
        Board(platform, *rider);
        return rider;
    }
    static void Board(qelPlatformComponent& platform, qelWorldComponent& rider) {
        rider.m_flags |= WCF_ON_PLATFORM;
        rider.m_platformRiderLink.LinkAtTail(platform.m_riders, nullptr);
        platform.flags |= PF_RIDDEN;
    }
    static void StepOff(qelWorldComponent& rider) {
        rider.m_flags &= static_cast<uint16>(~WCF_ON_PLATFORM);
        rider.m_platformRiderLink.Unlink();
    }
    static qelModeStateComponent& Modes(qelPlatformComponent& platform) {
        return *static_cast<qelModeStateComponent*>(platform.GetOwner()->m_pModeStateComponent);
    }
    static void Tick(qelPlatformComponent& platform, int32 ticks = 1) {
        for (int32 i = 0; i < ticks; i++) platform.GetOwner()->Tick();
    }
    static void Trigger(qelPlatformComponent& platform, int32 message) {
        qelActor* owner = platform.GetOwner();
        owner->TriggerMessageID = message;
        owner->Trigger(nullptr);
    }
    static float Z(const qelPlatformComponent& platform) { return platform.GetOwner()->vOrigin.z; }

    std::vector<qelActor*> m_actors;
};

struct moveCase_t {
    const char* name;
    float moveTime;
    int32 motionStyle;
    int32 moveTicks;  // mode-1 ticks until the end is reached
};

// 0.25 / 15 added 60 times in single precision stays a hair under 1, so the
// eased 15 passes its end on the 61st tick.
const moveCase_t MOVE_CASES[] = {
    {"moveTime 0", 0.0f, 0, 4},
    {"moveTime 0.5", 0.5f, 0, 4},
    {"moveTime 1", 1.0f, 0, 4},
    {"eased 15", 15.0f, 0, 61},
    {"linear 15", 15.0f, 1, 61},
};

// Mode 0 passes at once (no delay), then the fraction climbs; the owner
// follows one tick behind (it moves before the mode state counts).
TEST_F(Platform, MovesTakeFourTimesTheMoveTimeAndFollowTheirCurve) {
    for (const moveCase_t& c : MOVE_CASES) {
        SCOPED_TRACE(c.name);
        qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [&](qelPlatformComponent& p) {
            p.moveTime = c.moveTime;
            p.motionStyle = c.motionStyle;
            p.returnDelayTime = 100.0f;
        });
        Tick(*platform);
        ASSERT_EQ(Modes(*platform).Mode(), PLATFORM_MODE_OUT);
        std::vector<float> heights;
        int32 ticks = 0;
        while (Modes(*platform).Mode() == PLATFORM_MODE_OUT && ticks < 200) {
            Tick(*platform);
            ticks++;
            heights.push_back(Z(*platform));
        }
        EXPECT_EQ(ticks, c.moveTicks);
        Tick(*platform);
        EXPECT_FLOAT_EQ(Z(*platform), 100.0f) << "at the end";
        if (c.moveTicks < 60) continue;
        // heights[k] holds the fraction after k steps of 1/60.
        const float half = heights[30];
        EXPECT_NEAR(half, 50.0f, 0.01f) << "half way at tick 30 either way";
        const float quarter = heights[15];
        const float expected = c.motionStyle == 0 ? 100.0f * (1.0f - std::cos(PI * 0.25f)) * 0.5f : 25.0f;
        EXPECT_NEAR(quarter, expected, 0.01f);
    }
}

// Flag 0x10 waits at the start for message 1 (mode 1 at once) or 6 (the
// trigger delay first, 4 ticks per unit); each message is announced.
TEST_F(Platform, AWaitingPlatformStartsOnItsTrigger) {
    const qelStr savedDeveloper = developer.GetValue();
    developer.Set("1");
    qelPlatformComponent* now = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_START_WAITS_FOR_TRIGGER;
        p.trigDelayTime = 5.0f;
    });
    qelPlatformComponent* later = MakePlatform(FLOOR_SPOT + qelVec3(200, 0, 0), [](qelPlatformComponent& p) {
        p.flags = PF_START_WAITS_FOR_TRIGGER;
        p.trigDelayTime = 5.0f;
    });
    Tick(*now, 40);
    Tick(*later, 40);
    EXPECT_EQ(Modes(*now).Mode(), PLATFORM_MODE_AT_START);
    EXPECT_EQ(Modes(*now).ModeTime(), 0.0f) << "held";
    m_levelSystem.developerLines.clear();
    Trigger(*now, 1);
    EXPECT_EQ(Modes(*now).Mode(), PLATFORM_MODE_OUT);
    Trigger(*later, 6);
    EXPECT_EQ(later->flags & PF_START_TRIGGERED, PF_START_TRIGGERED);
    int32 ticks = 0;
    while (Modes(*later).Mode() == PLATFORM_MODE_AT_START && ticks < 100) {
        Tick(*later);
        ticks++;
    }
    EXPECT_EQ(ticks, 20);
    ASSERT_EQ(m_levelSystem.developerLines.size(), 2u);
    EXPECT_EQ(m_levelSystem.developerLines[0], "Platform TID: 77 recieved trigger msg 1\n");
    EXPECT_EQ(m_levelSystem.developerLines[1], "Platform TID: 77 recieved trigger msg 6\n");
    developer.Set(savedDeveloper.c_str());
}

struct holdCase_t {
    const char* name;
    uint32 flags;
    int32 waitMode;
    bool ridden;  // the state in which the platform holds
};

const holdCase_t HOLD_CASES[] = {
    {"0x100 waits for a rider at the start", PF_START_WAITS_FOR_RIDER, PLATFORM_MODE_AT_START, false},
    {"0x400 waits while ridden at the start", PF_START_WAITS_WHILE_RIDDEN, PLATFORM_MODE_AT_START, true},
    {"0x200 waits for a rider at the end", PF_END_WAITS_FOR_RIDER, PLATFORM_MODE_AT_END, false},
    {"0x800 waits while ridden at the end", PF_END_WAITS_WHILE_RIDDEN, PLATFORM_MODE_AT_END, true},
};

// Each waiting flag holds its mode in one rider state and lets go in the
// other; the rider boards and steps off the ride itself.
TEST_F(Platform, WaitsHoldByRiders) {
    for (const holdCase_t& c : HOLD_CASES) {
        SCOPED_TRACE(c.name);
        qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [&](qelPlatformComponent& p) {
            p.flags = c.flags;
            p.trigDelayTime = 1.0f;
            p.returnDelayTime = 1.0f;
        });
        if (c.waitMode == PLATFORM_MODE_AT_END) {
            Trigger(*platform, 1);
            Tick(*platform, 5);
            ASSERT_EQ(Modes(*platform).Mode(), PLATFORM_MODE_AT_END);
        }
        qelWorldComponent* rider = AddRider(*platform, FLOOR_SPOT + qelVec3(10, 10, 0));
        if (!c.ridden) StepOff(*rider);
        Tick(*platform, 20);
        EXPECT_EQ(Modes(*platform).Mode(), c.waitMode) << "held";
        if (c.ridden) {
            StepOff(*rider);
        } else {
            Board(*platform, *rider);
        }
        Tick(*platform, 6);
        EXPECT_NE(Modes(*platform).Mode(), c.waitMode) << "let go";
        StepOff(*rider);
    }
}

// With 0x4000 the move out goes on only while someone rides: the rider
// moves up with it and the ride stops when the last one steps off.
TEST_F(Platform, AMoveWhileRiddenStopsWhenTheLastRiderStepsOff) {
    qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_OUT_MOVES_WHEN_RIDDEN;
        p.moveTime = 10.0f;
        p.motionStyle = 1;
    });
    qelWorldComponent* rider = AddRider(*platform, FLOOR_SPOT + qelVec3(20, 0, 20));
    Tick(*platform, 11);
    const float carried = Z(*platform);
    EXPECT_NEAR(carried, 100.0f * 9.0f / 40.0f, 1e-3f) << "9 steps of 1/40 applied";
    EXPECT_NEAR(rider->GetOwner()->vOrigin.z, carried + 20.0f, 1e-3f) << "the rider stands on the top";
    StepOff(*rider);
    Tick(*platform, 10);
    EXPECT_FALSE(platform->flags & PF_RIDDEN) << "cleared with the last rider";
    const float stopped = Z(*platform);
    EXPECT_NEAR(stopped, carried + 100.0f / 40.0f, 1e-3f) << "the step counted before it left shows once";
    Board(*platform, *rider);
    Tick(*platform, 3);
    EXPECT_GT(Z(*platform), stopped) << "goes on when one lands";
}

// A moving floor (type 0) raises its regions and its riders straight up;
// its yaw turns, but neither it nor its riders move sideways or turn.
TEST_F(Platform, AMovingFloorRaisesItsRegionsAndNeverMovesSideways) {
    qelPlatformComponent* platform = MakePlatform(LIFT_SPOT, [](qelPlatformComponent& p) {
        p.collisionType = PCT_FLOOR_REGION;
        p.horizDist = 300.0f;
        p.horizDir = 1.0f;
        p.rotation = 2.0f;
        p.moveTime = 1.0f;
        p.returnDelayTime = 100.0f;
    });
    qelWorldComponent* rider = AddRider(*platform, LIFT_SPOT + qelVec3(50, 40, 0));
    rider->floorHeight = 0.0f;
    const qelVec3 riderStart = rider->GetOwner()->vOrigin;
    const float riderYaw = rider->GetOwner()->yaw;
    Tick(*platform, 8);
    qelRegion* lift = World().FindRegionAtPoint(nullptr, LIFT_SPOT);
    for (const mapPoint_t* point : lift->m_pPoints) EXPECT_FLOAT_EQ(point->floorZ, 100.0f);
    EXPECT_FLOAT_EQ(lift->GetFloorHeight(LIFT_SPOT), 100.0f) << "the Slope Test plane follows";
    EXPECT_EQ(platform->GetOwner()->vOrigin, qelVec3(LIFT_SPOT.x, LIFT_SPOT.y, 100.0f));
    EXPECT_FLOAT_EQ(platform->GetOwner()->yaw, qelAngle::Wrap(2.0f));
    const qelVec3& riderNow = rider->GetOwner()->vOrigin;
    EXPECT_EQ(riderNow.x, riderStart.x);
    EXPECT_EQ(riderNow.y, riderStart.y);
    EXPECT_FLOAT_EQ(riderNow.z, 100.0f);
    EXPECT_EQ(rider->GetOwner()->yaw, riderYaw);
    EXPECT_TRUE(World().FindRegionAtPoint(nullptr, FLOOR_SPOT)->GetFloorHeight(FLOOR_SPOT) == 0.0f)
        << "another set's floor stays";
}

// A turning box carries its rider round with it: the rider's offset turns
// the way the owner's facing does (yaw 0 faces +y, a quarter turn +x), and
// its yaw turns by as much.
TEST_F(Platform, ATurningLiftTurnsItsRidersOffsetAndYaw) {
    qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.vertDist = 0.0f;
        p.rotation = PI / 2.0f;
        p.moveTime = 1.0f;
        p.motionStyle = 1;
        p.collisionWidth = 400.0f;
        p.collisionLength = 400.0f;
    });
    qelWorldComponent* rider = AddRider(*platform, FLOOR_SPOT + qelVec3(100, 0, 20));
    rider->GetOwner()->yaw = 0.25f;
    Tick(*platform, 6);
    EXPECT_NEAR(platform->GetOwner()->yaw, PI / 2.0f, 1e-5f);
    const qelVec3 offset = rider->GetOwner()->vOrigin - platform->GetOwner()->vOrigin;
    // Facing +y turned to +x: +x turns to -y.
    EXPECT_NEAR(offset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(offset.y, -100.0f, 1e-3f);
    EXPECT_NEAR(rider->GetOwner()->yaw, 0.25f + PI / 2.0f, 1e-5f);
}

// A puppet riding a rising lift keeps its eye at rest above its feet: the
// lift lifts the eye with the body, so the spring (which closes a gap below
// rest slowly) has nothing to close, and the body's fall speed is cancelled.
// Going down, the lift leaves the eye and the body's speed alone.
TEST_F(Platform, APuppetsEyeRisesWithTheLiftAndIsLeftToFallBehindIt) {
    constexpr float REST = 40.0f;
    constexpr float FALLING = -2.0f;
    qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.moveTime = 10.0f;
        p.motionStyle = 1;
        p.returnDelayTime = 1.0f;
    });
    qelWorldComponent* world = AddCylinderActor<qelPuppet>(m_actors, FLOOR_SPOT + qelVec3(10, 0, 20), 16.0f, 48.0f,
                                                            World().FindRegionAtPoint(nullptr, FLOOR_SPOT));
    auto* puppet = static_cast<qelPuppet*>(world->GetOwner());
    auto* body = static_cast<qelMovementComponent*>(puppet->AddComponent(&qelMovementComponent::s_runtimeClass));
    auto* eye = static_cast<qelPlayerSpringBobComponent*>(
        puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    puppet->springBob = eye;
    eye->destViewHeight = REST;
    eye->ResetViewHeight();
    Board(*platform, *world);

    // Up in steps of 2.5 (linear, 4 x 10 ticks) until the wait at the end,
    // the body one tick behind the move.
    float worstLag = 0.0f;
    int32 rises = 0;
    for (int32 tick = 0; tick < 100 && Modes(*platform).Mode() != PLATFORM_MODE_AT_END; tick++) {
        body->velocity.z = FALLING;
        const float before = puppet->vOrigin.z;
        Tick(*platform);
        if (puppet->vOrigin.z > before) {
            rises++;
            EXPECT_EQ(body->velocity.z, 0.0f) << "tick " << tick;
        }
        eye->Tick();
        worstLag = std::max(worstLag, std::fabs(puppet->vOrigin.z + REST - eye->viewHeight));
    }
    ASSERT_EQ(Modes(*platform).Mode(), PLATFORM_MODE_AT_END);
    Tick(*platform);
    eye->Tick();
    EXPECT_GE(rises, 40);
    EXPECT_NEAR(puppet->vOrigin.z, 120.0f, 1e-3f) << "on the top at the end";
    EXPECT_NEAR(eye->viewHeight, 120.0f + REST, 1e-3f);
    EXPECT_LE(worstLag, 1e-3f) << "the eye kept its rest height all the way up";

    // Down: a step of the return lowers the body, not the eye.
    while (Modes(*platform).Mode() != PLATFORM_MODE_BACK) Tick(*platform);
    const float eyeBefore = eye->viewHeight;
    body->velocity.z = FALLING;
    Tick(*platform);
    EXPECT_LT(puppet->vOrigin.z, 120.0f);
    EXPECT_EQ(eye->viewHeight, eyeBefore);
    EXPECT_EQ(body->velocity.z, FALLING) << "a fall is not cancelled going down";
}

// The special motion: a sink without time drops at once; a sink that stays
// counts 1 a tick, one that rises 0.25; the delay counts only while ridden
// with 0x4000000, so a positive delay never ends without it; a shake stays
// within its reach; 0x2000000 hides a sunk platform for good.
TEST_F(Platform, SpecialMotionSinksShakesAndHides) {
    qelPlatformComponent* drop = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_SINK_AND_STAY;
        p.specialSinkDist = 40.0f;
        p.trigDelayTime = 1000.0f;
        p.vertDist = 0.0f;
    });
    Tick(*drop, 2);
    EXPECT_EQ(drop->specialState, PSS_SINK_AND_STAY);
    EXPECT_FLOAT_EQ(Z(*drop), -40.0f) << "the whole depth at once";

    qelPlatformComponent* stay = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_SINK_AND_STAY;
        p.specialSinkTime = 10.0f;
        p.trigDelayTime = 1000.0f;
    });
    Tick(*stay, 4);
    EXPECT_FLOAT_EQ(stay->specialTimer, 3.0f) << "1 a tick after the tick that started it";

    qelPlatformComponent* rise = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_SINK_AND_RISE;
        p.specialSinkTime = 1.0f;
        p.specialSinkDist = 40.0f;
        p.trigDelayTime = 1000.0f;
    });
    Tick(*rise, 3);
    EXPECT_EQ(rise->specialState, PSS_SINK);
    EXPECT_FLOAT_EQ(rise->specialTimer, 0.5f);
    Tick(*rise, 3);
    EXPECT_EQ(rise->specialState, PSS_RISE) << "down after four steps, then up again";
    Tick(*rise, 5);
    EXPECT_EQ(rise->specialState, PSS_NONE);
    EXPECT_FLOAT_EQ(rise->specialOffset.z, 0.0f);

    qelPlatformComponent* delayed = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_SINK_AND_RISE;
        p.specialDelay = 1.0f;
        p.trigDelayTime = 1000.0f;
    });
    Tick(*delayed, 30);
    EXPECT_EQ(delayed->specialState, PSS_NONE) << "a positive delay without 0x4000000 never ends";

    qelMath::SetRandomSeed(7);
    qelPlatformComponent* shake = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_SINK_AND_RISE | PF_SHAKE_FIRST;
        p.specialSinkTime = 100.0f;
        p.trigDelayTime = 1000.0f;
    });
    Tick(*shake, 2);
    EXPECT_EQ(shake->specialState, PSS_SINK) << "one tick of shaking";
    const qelVec3 shaken = shake->specialOffset;
    EXPECT_LE(std::fabs(shaken.x), 0.512f);
    EXPECT_LE(std::fabs(shaken.y), 0.512f);
    EXPECT_TRUE(shaken.x != 0.0f || shaken.y != 0.0f);
    Tick(*shake, 3);
    EXPECT_EQ(shake->specialOffset.x, shaken.x) << "the sideways offsets stay";

    qelPlatformComponent* hide = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.flags = PF_SINK_AND_RISE | PF_HIDE_WHEN_SUNK;
        p.specialSinkTime = 1.0f;
        p.specialSinkDist = 40.0f;
        p.trigDelayTime = 1000.0f;
    });
    qelComponent* mesh = hide->GetOwner()->AddComponent(&qelRenderMeshComponent::s_runtimeClass);
    Tick(*hide, 20);
    EXPECT_EQ(hide->specialState, PSS_SINK) << "never rises";
    EXPECT_FALSE(mesh->m_bActive);
    EXPECT_FLOAT_EQ(Z(*hide), -40.0f);
}

// Inactive (after the level's start without common flag 0x2) a platform
// hears only messages 4 and 5; enabled, message 1 starts it and fires
// "OnPlatformStart", the return fires "OnPlatformReturn".
TEST_F(Platform, TheLevelsStartDisablesUntilEnabledAndBothEventsFire) {
    qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.trigDelayTime = 1000.0f;
        p.returnDelayTime = 0.0f;
        p.moveTime = 1.0f;
    });
    std::vector<std::string> events;
    struct listener_t : qelBindable {
        std::vector<std::string>* events;
        void Start(void*) { events->push_back("start"); }
        void Return(void*) { events->push_back("return"); }
    } listener;
    listener.events = &events;
    platform->m_delegates.Add(qelMakeDelegate("OnPlatformStart", &listener, &listener_t::Start));
    platform->m_delegates.Add(qelMakeDelegate("OnPlatformReturn", &listener, &listener_t::Return));
    platform->GetOwner()->m_events.Invoke("OnPostBeginLevel");
    EXPECT_FALSE(platform->m_bActive);
    EXPECT_TRUE(static_cast<qelWorldComponent*>(platform->GetOwner()->m_pWorldComponent)->m_flags & WCF_NONSOLID);
    for (int32 message : {1, 2, 3, 6, 7, 8}) Trigger(*platform, message);
    EXPECT_EQ(Modes(*platform).Mode(), PLATFORM_MODE_AT_START);
    EXPECT_EQ(platform->flags & (PF_START_TRIGGERED | PF_RETURN_TRIGGERED), 0u);
    Trigger(*platform, 4);
    EXPECT_TRUE(platform->m_bActive && Modes(*platform).m_bActive);
    Trigger(*platform, 1);
    EXPECT_EQ(Modes(*platform).Mode(), PLATFORM_MODE_OUT);
    Tick(*platform, 12);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "return"}));
}

// A save keeps the move and the riders: the loaded platform resolves its
// rider ids on its next tick, each at most once, and drops ids that match
// no actor.
TEST_F(Platform, SavesRoundTripWithRidersResolvedOnTheNextTick) {
    qelPlatformComponent* platform = MakePlatform(FLOOR_SPOT, [](qelPlatformComponent& p) {
        p.moveTime = 10.0f;
        p.flags = PF_SINK_AND_RISE;
        p.specialSinkTime = 50.0f;
        p.specialSinkDist = 10.0f;
    });
    qelWorldComponent* rider = AddRider(*platform, FLOOR_SPOT + qelVec3(10, 0, 20));
    Tick(*platform, 7);
    qelBlockArchive archive(qelBlockArchive::NEW);
    platform->Serialize(archive);

    // Read back as a save load does: a new component finds its owner by id.
    g_pSaveManager->RegisterObject(platform->GetOwner());
    auto* loaded = static_cast<qelPlatformComponent*>(qelObject::ConstructObject(qelPlatformComponent::s_runtimeClass));
    qelBlockArchive reading(archive);
    reading.SetCursor(-1);
    loaded->Deserialize(reading);
    ASSERT_FALSE(reading.HasFailed()) << reading.GetError();
    EXPECT_EQ(loaded->moveFraction, platform->moveFraction);
    EXPECT_EQ(loaded->specialTimer, platform->specialTimer);
    EXPECT_EQ(loaded->specialState, platform->specialState);
    EXPECT_EQ(loaded->currentPosition, platform->currentPosition);
    ASSERT_EQ(loaded->m_pendingRiders.Length(), 1u);
    EXPECT_EQ(loaded->m_pendingRiders[0], static_cast<uint32>(rider->GetOwner()->objID));
    EXPECT_EQ(loaded->RiderCount(), 0) << "until the next tick";

    // A second actor under the same id (as a damaged save may give) and an
    // id of nobody: the rider joins once, the rest is dropped.
    qelWorldComponent* twin = AddCylinderActor(m_actors, FLOOR_SPOT, 16.0f, 48.0f, rider->m_pRegion);
    twin->GetOwner()->objID = rider->GetOwner()->objID;
    loaded->m_pendingRiders.Push(static_cast<uint32>(rider->GetOwner()->objID));
    loaded->m_pendingRiders.Push(999999u);
    loaded->Tick();
    EXPECT_EQ(loaded->RiderCount(), 1);
    EXPECT_EQ(platform->RiderCount(), 0) << "the rider left the old ring";
    EXPECT_EQ(loaded->m_pendingRiders.Length(), 0u);
    g_pSaveManager->ClearObjectLinks();
}

// Placement data may give a moving floor where there is no region: it has
// no shape, and says so once, instead of stopping the game.
TEST_F(Platform, AMovingFloorOutsideEveryRegionIsShapelessWithOneWarning) {
    qelPlatformComponent* platform = MakePlatform(qelVec3(-9000, -9000, 0), [](qelPlatformComponent& p) {
        p.collisionType = PCT_FLOOR_REGION;
        p.collisionOffset = qelVec3(1, 2, 3);
    });
    auto* world = static_cast<qelWorldComponent*>(platform->GetOwner()->m_pWorldComponent);
    world->SetRegion(nullptr, false);
    world->m_pRegion = nullptr;
    m_levelSystem.Forget();
    const qelBBox box = platform->GetLocalBox();
    EXPECT_EQ(box.min, qelVec3(1, 2, 3));
    EXPECT_EQ(box.max, qelVec3(1, 2, 3));
    platform->GetBounds();
    Tick(*platform, 3);
    int32 warnings = 0;
    for (const std::string& w : m_levelSystem.Warnings()) warnings += w.find("no shape") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

}  // namespace platformTest
