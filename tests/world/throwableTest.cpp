// The throwable component on the packed demo level: a hand-made object on
// the start floor and demo figures (twenty joints, real enemy AI) from the
// factory as throwers. Only the object is ticked unless a test says so; the
// figure is posed once where it stands. Draws are replayed from the same
// seed in the test, and the launch is computed from the throw's own
// numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/throwableComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "math/angle.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"
#include "support/scopedCvar.h"

extern qelCvar g_desiredlocalplayers;

using namespace skinnedtest;

namespace throwableTest {

constexpr int32 FIGURE = 2000;
constexpr float PI = 3.14159265358979f;
const qelVec3 SPOT(600.0f, 200.0f, 0.0f);  // on the start floor, clear of the level's actors
constexpr float OBJECT_RADIUS = 16.0f;
constexpr float OBJECT_HEIGHT = 32.0f;

// Records the damage records an actor receives.
class DamageLog : public qelBindable {
public:
    void Listen(qelActor& actor) { actor.m_events.Add(qelMakeDelegate("OnPreDamage", this, &DamageLog::OnPreDamage)); }
    void OnPreDamage(void* info) { hits.push_back(*static_cast<qelDamageInfo*>(info)); }
    std::vector<qelDamageInfo> hits;
};

class Throwable : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
        m_levelSystem.Forget();
    }
    void TearDown() override {
        for (qelPlayer& player : m_game->m_players) player.Reset();
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }

    static qelWorldComponent* WorldOf(qelActor* actor) {
        return static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    }
    static qelMovementComponent* MovementOf(qelActor* actor) {
        return static_cast<qelMovementComponent*>(actor->m_pMovementComponent);
    }
    static qelModeStateComponent* Modes(qelActor* actor) {
        return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent);
    }
    static qelEnemyAIComponent* AI(qelActor* actor) {
        return static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }
    static qelThrowableComponent* ThrowableOf(qelActor* actor) {
        return static_cast<qelThrowableComponent*>(actor->FindComponent(&qelThrowableComponent::s_runtimeClass));
    }
    static void PlaceIn(qelActor* actor, const qelVec3& at) {
        actor->vOrigin = at;
        qelWorldComponent* world = WorldOf(actor);
        world->SetRegion(leveltest::World().FindRegionAtPoint(nullptr, at), false);
        world->LinkArea();
    }

    // The object: an actor with the throwable alone, spawned as the factory
    // would; the component brings its own body.
    qelThrowableComponent* MakeObject(const qelVec3& at = SPOT, qelActor* actor = nullptr) {
        if (!actor) actor = new qelActor;
        actor->Health = 100.0f;
        actor->AddComponent(&qelThrowableComponent::s_runtimeClass);
        actor->Spawn();
        actor->SpawnComponents();
        WorldOf(actor)->radius = OBJECT_RADIUS;
        WorldOf(actor)->height = OBJECT_HEIGHT;
        PlaceIn(actor, at);
        return ThrowableOf(actor);
    }
    // A demo figure at the point, posed where it stands.
    qelActor* MakeFigure(const qelVec3& at, float yaw = 0.0f) {
        qelActor* figure = g_pActorFactory->Spawn(FIGURE, at, yaw, 0, 0, true, -1);
        EXPECT_NE(figure, nullptr);
        Pose(figure);
        return figure;
    }
    void Pose(qelActor* figure) {
        for (int32 i = 0; i < 2; i++) {
            figure->m_pAnimTrackComponent->Tick();
            Render(figure)->Tick();
        }
    }
    // The mean of joints 10 and 19 in the world, from the figure's pose.
    static qelVec3 Hands(qelActor* figure) {
        const renderMeshPose_t& pose = Render(figure)->RenderSet();
        const qelVec3 a = pose.model.TransformPoint(pose.transforms[10].position);
        const qelVec3 b = pose.model.TransformPoint(pose.transforms[19].position);
        return (a + b) * 0.5f;
    }
    static void Touch(qelThrowableComponent* object, qelActor* toucher) {
        object->GetOwner()->m_events.InvokePointer("OnCollide", toucher);
    }
    // A figure takes the object: both in their carry modes.
    qelActor* CarriedBy(qelThrowableComponent* object, const qelVec3& at) {
        qelActor* figure = MakeFigure(at);
        Touch(object, figure);
        EXPECT_EQ(Modes(object->GetOwner())->Mode(), THROWABLE_MODE_CARRIED);
        return figure;
    }
    static void Tick(qelThrowableComponent* object, int32 ticks = 1) {
        for (int32 i = 0; i < ticks; i++) object->GetOwner()->Tick();
    }
    // The component's own warnings (a removed figure may warn of its sounds).
    std::vector<std::string> Warnings() const {
        std::vector<std::string> own;
        for (const std::string& line : m_levelSystem.Warnings()) {
            if (line.find("qelThrowableComponent") != std::string::npos) own.push_back(line);
        }
        return own;
    }
};

// The engine generator's draws as the throw takes them, from a seed.
float Draw() { return static_cast<float>(qelMath::Rand() % 10000) * 0.0001f; }

// The body the component gives its owner (kept from a movement component
// that was there, but for the air friction), the touch callback and the
// lying mode, solid.
TEST_F(Throwable, SpawnGivesTheBodyAndLiesStill) {
    qelThrowableComponent* plain = MakeObject();
    qelActor* owner = plain->GetOwner();
    const qelMovementComponent* body = MovementOf(owner);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 30.72f);
    EXPECT_FLOAT_EQ(body->gravity, 0.65f);
    EXPECT_FLOAT_EQ(body->friction, 0.25f);
    EXPECT_FLOAT_EQ(body->waterFriction, 0.4f);
    EXPECT_FLOAT_EQ(body->waterGravity, 0.35f);
    EXPECT_FLOAT_EQ(body->airFriction, 0.98f);
    EXPECT_TRUE(WorldOf(owner)->m_flags & WCF_INVOKE_COLLIDE_CALLBACK);
    ASSERT_NE(Modes(owner), nullptr);
    EXPECT_EQ(Modes(owner)->Mode(), THROWABLE_MODE_IDLE);
    const struct {
        int32 mode;
        uint32 animation;
    } modes[] = {{0, 12000}, {1, 12010}, {2, 12020}};
    for (const auto& m : modes) {
        const modeInfo_t* record = Modes(owner)->ModeRecord(m.mode);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->clipFlags, 0x230cb05u);
        EXPECT_EQ(record->animation, m.animation);
    }
    WorldOf(owner)->m_flags |= WCF_NONSOLID;
    Tick(plain);
    EXPECT_FALSE(WorldOf(owner)->m_flags & WCF_NONSOLID) << "lying objects are solid";

    auto* heavy = new qelActor;
    auto* own = static_cast<qelMovementComponent*>(heavy->AddComponent(&qelMovementComponent::s_runtimeClass));
    own->mass = 99.0f;
    own->gravity = 2.0f;
    MakeObject(SPOT + qelVec3(100, 0, 0), heavy);
    EXPECT_EQ(MovementOf(heavy), own);
    EXPECT_FLOAT_EQ(own->mass, 99.0f);
    EXPECT_FLOAT_EQ(own->gravity, 2.0f);
    EXPECT_FLOAT_EQ(own->airFriction, 0.98f);
}

// Only a living enemy with a mode state, neither taking nor throwing
// something already, takes the object: it enters its pick-up mode and
// becomes the object's target.
TEST_F(Throwable, OnlyAFreeLivingEnemyTakesTheObject) {
    const struct {
        const char* name;
        int32 enemyMode;  // -1: a plain actor, no enemy
        bool dead;
        bool takes;
    } cases[] = {
        {"idle enemy", 0, false, true},      {"enemy picking up", 21, false, false},
        {"enemy throwing", 22, false, false}, {"dead enemy", 0, true, false},
        {"plain actor", -1, false, false},
    };
    float x = 300.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qelThrowableComponent* object = MakeObject(qelVec3(x, 150, 0));
        qelActor* toucher = nullptr;
        if (c.enemyMode < 0) {
            toucher = new qelActor;
            toucher->Health = 100.0f;
        } else {
            toucher = MakeFigure(qelVec3(x, 100, 0));
            Modes(toucher)->SetMode(c.enemyMode);
        }
        if (c.dead) toucher->Flags |= AF_DEAD;
        Touch(object, toucher);
        qelActor* owner = object->GetOwner();
        EXPECT_EQ(Modes(owner)->Mode(), c.takes ? THROWABLE_MODE_CARRIED : THROWABLE_MODE_IDLE);
        EXPECT_EQ(owner->GetTarget(), c.takes ? toucher : nullptr);
        EXPECT_EQ(object->Thrower(), c.takes ? toucher : nullptr);
        if (c.enemyMode >= 0 && !c.dead) {
            EXPECT_EQ(Modes(toucher)->Mode(), c.takes ? 21 : c.enemyMode);
        }
        x += 100.0f;
    }
}

// The carry tick by tick: it lies still until 0.3 s (the 18th tick), then
// moves a sixtieth of the way toward the hands each tick, non-solid; the
// spin grows until 0.7875 s (from the 48th tick it shrinks) and it is
// thrown at 1.275 s, on the 77th tick.
TEST_F(Throwable, TheCarryFollowsTheHandsAndThrowsOnTheSeventySeventhTick) {
    qelThrowableComponent* object = MakeObject();
    qelActor* owner = object->GetOwner();
    qelActor* figure = CarriedBy(object, SPOT + qelVec3(-40, 0, 0));
    figure->yaw = 2.0f;
    owner->yaw = -2.5f;
    const qelVec3 hands = Hands(figure) + qelVec3(0, 0, OBJECT_HEIGHT);
    const qelVec3 lay = owner->vOrigin;
    float spin = 0.0f;
    int32 tick = 0;
    while (Modes(owner)->Mode() == THROWABLE_MODE_CARRIED && tick < 200) {
        const qelVec3 before = owner->vOrigin;
        const float blendBefore = object->blend;
        Tick(object);
        tick++;
        if (Modes(owner)->Mode() != THROWABLE_MODE_CARRIED) break;
        EXPECT_TRUE(WorldOf(owner)->m_flags & WCF_NONSOLID) << tick;
        if (tick < 18) {
            EXPECT_EQ(owner->vOrigin, lay) << tick;
            EXPECT_EQ(object->spin, 0.0f) << tick;
            continue;
        }
        spin += tick < 48 ? 0.0058177644f : -0.0058177644f;
        EXPECT_FLOAT_EQ(object->spin, spin) << tick;
        EXPECT_FLOAT_EQ(object->blend, std::fmin(blendBefore + 1.0f / 60.0f, 1.0f)) << tick;
        // Across the floor it moves only by the blend; gravity pulls at it
        // between blends, so its height is only seen to rise.
        const qelVec3 goal = before + (hands - before) * object->blend;
        EXPECT_NEAR(owner->vOrigin.x, goal.x, 0.01f) << tick;
        EXPECT_NEAR(owner->vOrigin.y, goal.y, 0.01f) << tick;
        EXPECT_GT(owner->vOrigin.z, lay.z) << tick;
        // 2 - (-2.5) = 4.5 turns back by a whole turn.
        EXPECT_NEAR(object->yawOffset, 4.5f - 2.0f * PI, 1e-5f) << tick;
    }
    EXPECT_EQ(tick, 77);
    EXPECT_EQ(Modes(owner)->Mode(), THROWABLE_MODE_FLYING);
}

// The launch: a thrower in its throw mode uses the fixed factors and one
// draw; one that sees an actor scales by the distance with two draws; one
// that sees nothing throws blind with one draw. The thrower entering its
// throw mode launches a carried object at once.
TEST_F(Throwable, TheLaunchTakesTheThrowersFactorsAndItsDraws) {
    const struct {
        const char* name;
        bool throwMode;
        bool seesActor;
        int32 draws;
    } cases[] = {
        {"thrower throwing", true, false, 1},
        {"aimed at a seen actor", false, true, 2},
        {"blind", false, false, 1},
    };
    float y = 150.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qelThrowableComponent* object = MakeObject(qelVec3(700, y, 0));
        qelActor* owner = object->GetOwner();
        qelActor* figure = CarriedBy(object, qelVec3(660, y, 0));
        qelActor* seen = MakeFigure(qelVec3(300, y + 250, 0));
        qelAITargetInfo& sight = AI(figure)->m_targetInfo.cSight;
        sight.SetTarget(c.seesActor ? seen : nullptr);
        const qelVec3 aim(320, y + 270, 40);
        sight.SetPoint(aim, figure->vOrigin);

        qelMath::SetRandomSeed(4242);
        if (c.throwMode) {
            Modes(figure)->SetMode(22);
            object->Tick();
        } else {
            Modes(owner)->SetMode(THROWABLE_MODE_FLYING);
        }
        ASSERT_EQ(Modes(owner)->Mode(), THROWABLE_MODE_FLYING);
        const qelVec3 launched = MovementOf(owner)->velocity;
        const int32 after = qelMath::Rand();

        qelMath::SetRandomSeed(4242);
        float m = 8.533f, b = 5.9733f;
        if (c.throwMode) {
            m = 0.8533f, b = 3.4133f;
        } else if (c.seesActor) {
            const float r = Draw();
            const float g = (1.0f - r) * 3.5f + 2.0f * r;
            const double d = std::sqrt(double(seen->vOrigin.x - owner->vOrigin.x) * (seen->vOrigin.x - owner->vOrigin.x) +
                                       double(seen->vOrigin.y - owner->vOrigin.y) * (seen->vOrigin.y - owner->vOrigin.y) +
                                       double(seen->vOrigin.z - owner->vOrigin.z) * (seen->vOrigin.z - owner->vOrigin.z));
            m = static_cast<float>(d / 15.36 / 60.0) * g;
            b = 15.36f / (g * 3.8f);
        }
        const float r2 = Draw();
        const double dx = aim.x - owner->vOrigin.x, dy = aim.y - owner->vOrigin.y, dz = aim.z - owner->vOrigin.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The direction is normalised by the fast inverse square root: a
        // relative error well under 0.2 percent.
        EXPECT_NEAR(launched.x, dx / length * m * 15.0, std::fabs(dx / length * m * 15.0) * 0.002 + 1e-4);
        EXPECT_NEAR(launched.y, dy / length * m * 15.0, std::fabs(dy / length * m * 15.0) * 0.002 + 1e-4);
        EXPECT_NEAR(launched.z, b + 2.56f * (1.0f - r2), 1e-4f);
        EXPECT_EQ(after, qelMath::Rand()) << "the throw took " << c.draws << " draws";
        y += 200.0f;
    }
}

// One flying tick: the spin grows by s / 10.24 degrees over eight, a
// fifteenth of it turns the pitch; the yaw offset's fifteenth turns yaw
// back and roll on, each wrapped.
TEST_F(Throwable, TheFlightSpinsPitchesAndTurns) {
    qelThrowableComponent* object = MakeObject();
    qelActor* owner = object->GetOwner();
    Modes(owner)->SetMode(THROWABLE_MODE_FLYING);
    MovementOf(owner)->velocity = qelVec3(3, 4, 12);  // speed 13
    object->spin = 0.5f;
    object->yawOffset = -3.0f;
    owner->pitch = 3.1f;
    owner->yaw = 3.1f;
    owner->roll = -3.1f;
    object->MODE_FlyingTick();
    const double spin = 0.5 + 13.0 / 10.24 * 0.017453292 * 0.125;
    auto wrap = [](double a) { return a > PI ? a - 2.0 * PI : (a < -PI ? a + 2.0 * PI : a); };
    EXPECT_NEAR(object->spin, spin, 1e-6);
    EXPECT_NEAR(owner->pitch, wrap(3.1 + spin / 15.0), 1e-5);
    EXPECT_NEAR(owner->yaw, wrap(3.1 + 3.0 / 15.0), 1e-5);
    EXPECT_NEAR(owner->roll, wrap(-3.1 - 3.0 / 15.0), 1e-5);
    EXPECT_FALSE(WorldOf(owner)->m_flags & WCF_NONSOLID) << "no thrower: solid";
}

// Speeds at or below 0.05 end the flight; a squared speed below 0.0125
// does not move the object at all.
TEST_F(Throwable, SlowObjectsRestAndTinySpeedsDoNotMove) {
    const struct {
        float speed;
        bool rests;
    } rests[] = {{0.05f, true}, {0.0501f, false}, {0.0f, true}};
    for (const auto& c : rests) {
        qelThrowableComponent* object = MakeObject();
        qelActor* owner = object->GetOwner();
        qelActor* figure = CarriedBy(object, SPOT + qelVec3(-40, 0, 0));
        Modes(owner)->SetMode(THROWABLE_MODE_FLYING);
        MovementOf(owner)->velocity = qelVec3(0, c.speed, 0);
        object->MODE_FlyingTick();
        EXPECT_EQ(Modes(owner)->Mode(), c.rests ? THROWABLE_MODE_IDLE : THROWABLE_MODE_FLYING) << c.speed;
        EXPECT_EQ(owner->GetTarget(), c.rests ? nullptr : figure) << c.speed;
        EXPECT_EQ(object->Thrower(), c.rests ? nullptr : figure) << c.speed;
        owner->Remove();
    }
    const struct {
        qelVec3 velocity;
        bool moves;
    } moves[] = {{qelVec3(0.1f, 0.04f, 0), false}, {qelVec3(0.1f, 0.05f, 0), true}};
    for (const auto& c : moves) {
        qelThrowableComponent* object = MakeObject(SPOT + qelVec3(0, 0, 40));
        qelActor* owner = object->GetOwner();
        MovementOf(owner)->velocity = c.velocity;
        const qelVec3 before = owner->vOrigin;
        object->Tick();
        EXPECT_EQ(owner->vOrigin != before, c.moves) << c.velocity.x << " " << c.velocity.y;
    }
}

// In flight the thrower is let go of once it is more than four radius sums
// away across the floor; the object is solid from the next tick on.
TEST_F(Throwable, AFarThrowerIsLetGoAndTheObjectTurnsSolid) {
    const float reach = 4.0f * (16.0f + OBJECT_RADIUS);  // the figure's radius is 16
    const struct {
        float distance;
        bool kept;
    } cases[] = {{reach, true}, {reach + 0.5f, false}};
    for (const auto& c : cases) {
        qelThrowableComponent* object = MakeObject();
        qelActor* owner = object->GetOwner();
        qelActor* figure = CarriedBy(object, SPOT + qelVec3(-40, 0, 0));
        Modes(owner)->SetMode(THROWABLE_MODE_FLYING);
        figure->vOrigin = owner->vOrigin + qelVec3(0, -c.distance, 500);  // height does not count
        MovementOf(owner)->velocity = qelVec3(0, 1, 0);
        object->MODE_FlyingTick();
        EXPECT_EQ(object->Thrower() != nullptr, c.kept) << c.distance;
        EXPECT_TRUE(WorldOf(owner)->m_flags & WCF_NONSOLID) << "non-solid on the tick it lets go";
        object->MODE_FlyingTick();
        EXPECT_EQ((WorldOf(owner)->m_flags & WCF_NONSOLID) != 0, c.kept) << c.distance;
        owner->Remove();
    }
}

// A flying object hits a living actor once, 5 hits within 2.5, and lies
// down; never itself nor its thrower. Only a local player's view is
// kicked, on springs 2, 3 and 4, by draws of the twister in degrees.
TEST_F(Throwable, AFlyingObjectHitsOthersAndKicksOnlyALocalView) {
    ScopedCvar players(g_desiredlocalplayers, "1");
    m_game->SetupLocalPlayers();
    qelPlayer* player = m_game->GetLocalPlayer(0);
    ASSERT_NE(player, nullptr);
    auto* local = qelObject::ConstructObject<qelPuppet>();
    local->Health = 100.0f;
    player->AttachPuppet(local, 0);
    ASSERT_TRUE(m_game->IsLocalPlayerActor(local));
    auto* stranger = new qelActor;
    stranger->Health = 100.0f;

    qelThrowableComponent* object = MakeObject();
    qelActor* owner = object->GetOwner();
    qelActor* figure = CarriedBy(object, SPOT + qelVec3(-40, 0, 0));
    DamageLog ownerLog, figureLog, strangerLog, localLog;
    ownerLog.Listen(*owner);
    figureLog.Listen(*figure);
    strangerLog.Listen(*stranger);
    localLog.Listen(*local);

    Modes(owner)->SetMode(THROWABLE_MODE_FLYING);
    Touch(object, owner);
    Touch(object, figure);
    EXPECT_TRUE(ownerLog.hits.empty());
    EXPECT_TRUE(figureLog.hits.empty());
    EXPECT_EQ(Modes(owner)->Mode(), THROWABLE_MODE_FLYING);

    Touch(object, stranger);
    ASSERT_EQ(strangerLog.hits.size(), 1u);
    const qelDamageInfo& hit = strangerLog.hits[0];
    EXPECT_EQ(hit.inflictor, owner);
    EXPECT_EQ(hit.source, owner);
    EXPECT_EQ(hit.target, stranger);
    EXPECT_EQ(hit.particle, nullptr);
    EXPECT_FLOAT_EQ(hit.hits, 5.0f);
    EXPECT_FLOAT_EQ(hit.radius, 2.5f);
    EXPECT_EQ(hit.flags, 1u);
    EXPECT_EQ(hit.boneID, -1);
    EXPECT_EQ(hit.extra, -1);
    EXPECT_FLOAT_EQ(stranger->Health, 95.0f);
    EXPECT_EQ(Modes(owner)->Mode(), THROWABLE_MODE_IDLE);
    for (int32 i = 2; i <= 4; i++) EXPECT_EQ(local->viewSprings[i].velocity, 0.0f) << "no kick for others";

    Modes(owner)->SetMode(THROWABLE_MODE_FLYING);
    qelMath::SeedTwister(77);
    Touch(object, local);
    ASSERT_EQ(localLog.hits.size(), 1u);
    qelMath::SeedTwister(77);
    const float ranges[3][2] = {{-8, 8}, {-20, -10}, {-8, 8}};
    for (int32 i = 0; i < 3; i++) {
        const float expected = qelMath::RandRangeTwister(ranges[i][0], ranges[i][1]) * 0.017453292f;
        EXPECT_FLOAT_EQ(local->viewSprings[2 + i].velocity, expected) << "spring " << 2 + i;
        EXPECT_GE(local->viewSprings[2 + i].velocity, ranges[i][0] * 0.017453292f);
        EXPECT_LE(local->viewSprings[2 + i].velocity, ranges[i][1] * 0.017453292f);
    }
}

// Throwers that cannot carry on: one removed mid-carry, and figures whose
// definition lacks what the carry needs (a render mesh, twenty joints).
// The object is left idle where it is, with at most one warning naming the
// actor, and the same actor is not taken again.
TEST_F(Throwable, AThrowerThatCannotCarryLeavesTheObjectWhereItIs) {
    qelThrowableComponent* object = MakeObject();
    qelActor* owner = object->GetOwner();
    qelActor* figure = CarriedBy(object, SPOT + qelVec3(-40, 0, 0));
    Tick(object, 30);
    const qelVec3 held = owner->vOrigin;
    ASSERT_NE(held, SPOT);
    figure->Remove();
    figure->Release();  // the list walk's release of a removed actor still counted
    Tick(object);
    EXPECT_EQ(Modes(owner)->Mode(), THROWABLE_MODE_IDLE);
    EXPECT_EQ(owner->GetTarget(), nullptr);
    EXPECT_EQ(object->Thrower(), nullptr);
    EXPECT_NEAR(owner->vOrigin.x, held.x, 1e-3f);
    EXPECT_NEAR(owner->vOrigin.y, held.y, 1e-3f);
    EXPECT_TRUE(Warnings().empty());

    // Three joints, and no render mesh at all.
    const std::string mesh = WriteMesh(ThreeNodes(), "models/small.skinnedmesh");
    auto* small = new qelActor;
    small->Health = 50.0f;
    small->TID = 31;
    small->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    MakeActor(mesh, "", true, SPOT + qelVec3(200, -40, 0), small);
    Pose(small);
    auto* bare = new qelActor;
    bare->Health = 50.0f;
    bare->TID = 32;
    bare->AddComponent(&qelWorldComponent::s_runtimeClass);
    bare->AddComponent(&qelAnimTrackComponent::s_runtimeClass);
    bare->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    bare->Spawn();
    bare->SpawnComponents();
    const struct {
        qelActor* thrower;
        const char* named;
        int32 ticks;  // until the carry gives up
    } cases[] = {{small, "actor (TID: 31)", 18}, {bare, "actor (TID: 32)", 0}};
    float x = 200.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        m_levelSystem.Forget();
        qelThrowableComponent* dropped = MakeObject(SPOT + qelVec3(x, 0, 0));
        qelActor* lying = dropped->GetOwner();
        const qelVec3 lay = lying->vOrigin;
        Touch(dropped, c.thrower);
        Tick(dropped, c.ticks);
        EXPECT_EQ(Modes(lying)->Mode(), THROWABLE_MODE_IDLE);
        EXPECT_EQ(lying->vOrigin, lay);
        EXPECT_EQ(lying->GetTarget(), nullptr);
        Touch(dropped, c.thrower);
        Tick(dropped, 30);
        EXPECT_EQ(Modes(lying)->Mode(), THROWABLE_MODE_IDLE) << "not taken again";
        const std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.named), std::string::npos) << warnings[0];
        x += 100.0f;
    }
}

// The four numbers round trip; a missing block fails the load with its
// name; a restored object finds its thrower through its saved target. The
// loaded components join the saved owner, which frees them.
TEST_F(Throwable, SavesRoundTripAndAreSizeChecked) {
    qelThrowableComponent* object = MakeObject();
    qelActor* owner = object->GetOwner();
    qelActor* figure = CarriedBy(object, SPOT + qelVec3(-40, 0, 0));
    object->yawOffset = -1.25f;
    object->spin = 0.375f;
    object->blend = 0.5f;
    object->time = 1.0f;
    qelBlockArchive archive(qelBlockArchive::NEW);
    object->Serialize(archive);
    // Read back as a save load does: a new component finds its owner by id.
    g_pSaveManager->RegisterObject(owner);

    auto* loaded =
        static_cast<qelThrowableComponent*>(qelObject::ConstructObject(qelThrowableComponent::s_runtimeClass));
    qelBlockArchive reading(archive);
    reading.SetCursor(-1);
    loaded->Deserialize(reading);
    ASSERT_FALSE(reading.HasFailed()) << reading.GetError();
    EXPECT_EQ(loaded->yawOffset, -1.25f);
    EXPECT_EQ(loaded->spin, 0.375f);
    EXPECT_EQ(loaded->blend, 0.5f);
    EXPECT_EQ(loaded->time, 1.0f);

    qelBlockArchive damaged(qelBlockArchive::NEW);
    object->qelComponent::Serialize(damaged);
    damaged.Write(1.0f);
    damaged.Write(2.0f);
    damaged.Write(3.0f);  // and no time: blocks are padded to four bytes, so a short one is a missing one
    auto* refused =
        static_cast<qelThrowableComponent*>(qelObject::ConstructObject(qelThrowableComponent::s_runtimeClass));
    qelBlockArchive readingDamaged(damaged);
    readingDamaged.SetCursor(-1);
    refused->Deserialize(readingDamaged);
    EXPECT_TRUE(readingDamaged.HasFailed());
    EXPECT_NE(std::string(readingDamaged.GetError()).find("time block"), std::string::npos)
        << readingDamaged.GetError();

    // Restored: the owner's target names the thrower, and no set-up runs.
    auto* restored = new qelActor;
    restored->SetTarget(figure);
    restored->Flags |= AF_DESERIALIZED;
    auto* again =
        static_cast<qelThrowableComponent*>(restored->AddComponent(&qelThrowableComponent::s_runtimeClass));
    restored->SpawnComponents();
    EXPECT_EQ(again->Thrower(), figure);
    EXPECT_EQ(Modes(restored)->Mode(), -1) << "the saved mode comes from the mode state's own blocks";
    g_pSaveManager->ClearObjectLinks();
}

}  // namespace throwableTest
