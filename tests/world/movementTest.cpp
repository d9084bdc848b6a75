// The movement component on the tile level: damping by the body's state,
// sinking under water, region currents, knockback, respawn, the water
// handlers and its save blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/dict.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/particles/particle.h"
#include "game/world/regionSet.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace movementTest {

// Exercises a movement component directly on the tile level. Each case fills the definition if it
// needs to, lets Body place and set up an actor, overwrites public fields, then runs one tick,
// handler or event and compares velocity, flags and origin. Body ticks only the world component,
// so the body's own first tick is left to the case. Definition keys have to be set before Body,
// because the set-up reads them. The save cases go through Reloaded and look at the component
// found on the restored actor.
class Movement : public TileLevel {
protected:
    // An actor in the lower triangle of the tile at that height, its
    // properties applied from an empty definition, its world ticked once.
    qelMovementComponent* Body(int32 tile, float z, qelActor** out = nullptr) {
        qelActor* actor = Place(InLower(tile, z), Lower(tile));
        auto* body = static_cast<qelMovementComponent*>(actor->AddComponent(&qelMovementComponent::s_runtimeClass));
        // Set before Spawn, which applies the properties from it. The component keeps the pointer,
        // and a respawn applies the same definition again.
        body->m_pDefinition = &m_definition;
        body->Spawn();
        body->SetupCallbacks();
        // The ground contact is worked out here, ahead of the body's first tick. The constructed
        // flags include falling, and a body placed on the floor loses that flag only in its own
        // tick.
        WorldOf(*actor)->Tick();
        if (out) *out = actor;
        return body;
    }
    // Fills the hit values that a knockback reads: the strength in slot 2 and the push in slots 3
    // to 5. The rest stays zero, so there is no particle and no radius unless the caller adds
    // them. The impulse is strength x push / 12.7: 127 with a push of 10 gives 100, and 1.27 with
    // a push of 1 gives 0.1.
    static qelDamageInfo Knock(float strength, const qelVec3& push, qelActor* inflictor) {
        qelDamageInfo info{};
        info.inflictor = inflictor;
        info.hitValues[2] = strength;
        info.hitValues[3] = push.x;
        info.hitValues[4] = push.y;
        info.hitValues[5] = push.z;
        return info;
    }

    // The body of the first actor after a save and load.
    qelMovementComponent* Reloaded(qelBlockArchive& save) {
        qelActor* restored = SaveAndReload(save);
        // Null when the load gave back no actor, so callers assert on the result before reading
        // it.
        if (!restored) return nullptr;
        return static_cast<qelMovementComponent*>(restored->FindComponent(&qelMovementComponent::s_runtimeClass));
    }

    // Empty at the start of each test, since the fixture is built anew. Bodies point at it rather
    // than own it, so it has to live as long as they do.
    qelDict m_definition;
};

// Construction and set-up give different values: friction is 0.8 in a bare component but 0.5 once
// the definition is applied, even with no friction key in it. Only the mass is given here, so the
// other values read from the body are the defaults.
TEST_F(Movement, ConstructedValuesAndTheAppliedDefaults) {
    qelMovementComponent constructed;
    EXPECT_FLOAT_EQ(constructed.friction, 0.8f);
    EXPECT_EQ(constructed.flags, uint32{MCF_FALLING | MCF_ALLOW_SLIDING});
    EXPECT_EQ(constructed.clipFlags, 0x28308045u);
    m_definition.Set("mass", "20");
    qelMovementComponent* body = Body(T_FLOOR, 0);
    EXPECT_FLOAT_EQ(body->friction, 0.5f);
    EXPECT_FLOAT_EQ(body->mass, 20.0f);
    EXPECT_FLOAT_EQ(body->waterFriction, 0.8f);
    EXPECT_FLOAT_EQ(body->waterGravity, 0.2f);
}

// One row of the damping table: the state before a single tick and the velocity after it. The
// flags to set are applied before the flags to clear, so a bit named in both ends up cleared.
struct dampCase_t {
    const char* name;
    float z;  // above the floor (0)
    uint32 setFlags;
    uint32 clearFlags;
    float airFriction;
    qelVec3 velocity;
    qelVec3 expected;
};

// A friction is the share of speed kept, not the share lost: 1 keeps everything and 0 stops the
// body. A weightless body at z speed 3 with air friction 0.5 is therefore left with 1.5.
// Horizontal speed in the air goes by the flags instead: with neither sliding nor a knockback
// under way it drops to 0 in one tick.
TEST_F(Movement, DampingByState) {
    const dampCase_t cases[] = {
        {"ground friction 0.5", 0, 0, 0, 0, {10, 0, 0}, {5, 0, 0}},
        {"falling loses the horizontal speed", 50, 0, MCF_ALLOW_SLIDING, 0, {4, 2, 0}, {0, 0, -0.5f}},
        {"falling and sliding keeps it", 50, MCF_ALLOW_SLIDING, 0, 0, {4, 2, 0}, {4, 2, -0.5f}},
        {"knocked back keeps it", 50, MCF_DISABLE_AIR_FRICTION_UNTIL_LAND, MCF_ALLOW_SLIDING, 0, {4, 2, 0},
         {4, 2, -0.5f}},
        {"landing zeroes z", 0, 0, 0, 1, {0, 0, 3}, {0, 0, 0}},
        {"weightless keeps z on landing", 0, MCF_NO_GRAVITY, 0, 1, {0, 0, 3}, {0, 0, 3}},
        {"weightless in the air damps z by air friction", 50, MCF_NO_GRAVITY, 0, 0.5f, {0, 0, 3}, {0, 0, 1.5f}},
    };
    for (const dampCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        qelMovementComponent* body = Body(T_FLOOR, c.z);
        // Changed after Body, whose set-up would otherwise decide the state the row wants to test.
        body->flags = (body->flags | c.setFlags) & ~c.clearFlags;
        body->airFriction = c.airFriction;
        body->velocity = c.velocity;
        body->Tick();
        EXPECT_FLOAT_EQ(body->velocity.x, c.expected.x);
        EXPECT_FLOAT_EQ(body->velocity.y, c.expected.y);
        EXPECT_FLOAT_EQ(body->velocity.z, c.expected.z);
        // The rows share one point of the tile, so each body goes before the next is placed there.
        body->GetOwner()->Remove();
    }
}

// Two ticks at friction 0.5 take 10 to 5 and then to 2.5. A third tick that ran would give 1.25,
// so an unchanged 2.5 shows that hiding the owner stops the damping.
TEST_F(Movement, GroundFrictionHalvesTwiceAndAHiddenOwnerIsNotTicked) {
    qelActor* actor = nullptr;
    qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
    body->velocity = qelVec3(10, 0, 0);
    body->Tick();
    body->Tick();
    EXPECT_FLOAT_EQ(body->velocity.x, 2.5f);
    EXPECT_EQ(body->flags & MCF_FALLING, 0u);
    actor->Flags |= AF_HIDDEN;
    body->Tick();
    EXPECT_FLOAT_EQ(body->velocity.x, 2.5f);
}

// The tick settles the underwater flag from the region, whatever was called before it. Antigravity
// sets it with no handler involved, while the two bodies given the same OnWaterEnter differ only
// in where they stand: deep water keeps the flag, dry floor drops it.
TEST_F(Movement, UnderwaterFromAntigravityKeptOnWaterClearedOnLand) {
    qelMovementComponent* floating = Body(T_ANTIGRAVITY, 0);
    floating->Tick();
    EXPECT_NE(floating->flags & MCF_UNDERWATER, 0u);

    qelMovementComponent* swimming = Body(T_DEEP, -64);
    swimming->OnWaterEnter();
    swimming->Tick();
    EXPECT_NE(swimming->flags & MCF_UNDERWATER, 0u);

    qelMovementComponent* dry = Body(T_FLOOR, 0);
    dry->OnWaterEnter();
    dry->Tick();
    EXPECT_EQ(dry->flags & MCF_UNDERWATER, 0u);
}

// Diving halves x and y but leaves z alone, so (4, 2, 1) becomes (2, 1, 1). The flag is checked
// straight after each handler, with no tick between to settle it.
TEST_F(Movement, WaterHandlers) {
    qelMovementComponent* body = Body(T_DEEP, -64);
    body->velocity = qelVec3(4, 2, 1);
    body->OnWaterDive();
    EXPECT_NE(body->flags & MCF_UNDERWATER, 0u);
    EXPECT_EQ(body->velocity, qelVec3(2, 1, 1));
    body->OnWaterExit();
    EXPECT_EQ(body->flags & MCF_UNDERWATER, 0u);
}

TEST_F(Movement, AtRestUnderWaterTheBodySinksSlowerNearTheFloor) {
    // Deep water: floor -128, surface 0. The sink speed moves a sixth of the
    // way to the water gravity (0.2), then loses 1 / max(2, height / 8).
    qelMovementComponent* high = Body(T_DEEP, -64);
    // Only 4 above the floor: 4 / 8 is 0.5, which the lower bound raises to 2, so half the speed
    // is lost. The other body is 64 up and loses an eighth.
    qelMovementComponent* low = Body(T_DEEP, -124);
    for (qelMovementComponent* body : {high, low}) {
        body->flags |= MCF_UNDERWATER;
        body->Tick();
    }
    // About 0.0333, from a sink speed of 0. The high body ends near -0.0292 and the low one near
    // -0.0167.
    const float first = 0.2f / 6.0f;
    EXPECT_FLOAT_EQ(high->velocity.z, -(first - first / 8.0f));
    EXPECT_FLOAT_EQ(low->velocity.z, -(first - first / 2.0f));
    // Moving faster than 0.1 a tick it only damps.
    qelMovementComponent* moving = Body(T_DEEP, -64);
    moving->flags |= MCF_UNDERWATER;
    moving->velocity = qelVec3(1, 0, 0);
    moving->Tick();
    // Water friction 0.8 keeps four fifths of the speed, and z stays 0 because no sinking is
    // added.
    EXPECT_EQ(moving->velocity, qelVec3(0.8f, 0, 0));
}

TEST_F(Movement, RegionCurrents) {
    qelRegionSet& set = *Region(Lower(T_FLOOR))->m_pRegionSet;
    set.currentStrength = 10;
    set.currentDirection[0] = 127;
    set.flags2 = RSF2_CURRENT;
    qelMovementComponent* body = Body(T_FLOOR, 0);
    body->Tick();
    EXPECT_EQ(body->current, qelVec3());  // out of water without "Stay In Current"

    set.flags2 = RSF2_CURRENT | RSF2_STAYINCURRENT;
    body->Tick();
    // target = 3 x 10 x 0.5 x (1 - friction 0.5) = 7.5, blend 10 x 0.075.
    EXPECT_FLOAT_EQ(body->current.x, 7.5f * 0.75f);
    // The body was at rest, so its whole velocity is the current that was added: 5.625.
    EXPECT_FLOAT_EQ(body->velocity.x, 7.5f * 0.75f);
    EXPECT_EQ(body->current.z, 0.0f);

    set.currentStrength = 0;  // blend 0 keeps the previous current
    body->Tick();
    EXPECT_FLOAT_EQ(body->current.x, 7.5f * 0.75f);

    // At this strength the counter-clockwise swirl takes 5 degrees, about 0.087 radians, off the
    // yaw in one tick. The yaw is read just before, as the turn is relative to it.
    set.currentStrength = 9;
    set.flags2 = RSF2_CURRENT | RSF2_STAYINCURRENT | RSF2_CURRENTSWIRLCCW;
    const float yaw = body->GetOwner()->yaw;
    body->Tick();
    EXPECT_NEAR(body->GetOwner()->yaw, yaw - 10.0f * 0.5f * 0.017453292f, 1e-6f);
}

TEST_F(Movement, CurrentsTurnTheOwnerAndCarryZUnderWater) {
    qelRegionSet& set = *Region(Lower(T_DEEP))->m_pRegionSet;
    set.currentStrength = 1;
    set.currentDirection[1] = 127;
    set.currentDirection[2] = 127;
    set.flags2 = RSF2_CURRENT | RSF2_ORIENTCAMERA;
    qelMovementComponent* body = Body(T_DEEP, -64);
    body->GetOwner()->yaw = 1.0f;
    body->Tick();
    // Toward +y is yaw 0 (atan2(x, y)); the turn is 0.75 of the way.
    EXPECT_NEAR(body->GetOwner()->yaw, 0.25f, 1e-5f);
    // target = 3 x 1 x 0.5 x (1 - 0.8) = 0.3; blend 0.075; z then 0.2 further.
    const float z1 = 0.3f * 0.075f;
    // 0.3 x 0.075 is 0.0225 for y. Under water z goes a further fifth of the remaining 0.2775, to
    // 0.078.
    EXPECT_FLOAT_EQ(body->current.y, z1);
    EXPECT_FLOAT_EQ(body->current.z, z1 + (0.3f - z1) * 0.2f);
}

TEST_F(Movement, KnockbackIsCappedByMassAndLiftsTheOwner) {
    qelActor* actor = nullptr;
    qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
    body->Tick();  // lands: a falling body takes no knockback
    qelActor* inflictor = Place(actor->vOrigin + qelVec3(100, 0, 0), Lower(T_FLOOR));
    const float z = actor->vOrigin.z;
    qelDamageInfo info = Knock(127, qelVec3(0, 10, 0), inflictor);
    // Sent as an event rather than by a direct call, so the binding made in SetupCallbacks is
    // covered too.
    actor->m_events.InvokePointer("OnDamage", &info);
    // Forward impulse 100 along (1, 0, 0), held to mass x 0.25. Lengths
    // and directions go through the engine's one-step inverse square root,
    // good to 0.2%.
    const qelVec3& v = body->velocity;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_NEAR(length, 2.56f, 2.56f * 0.002f);
    EXPECT_NEAR(v.x, length, 1e-6f);
    // The lift is applied to the origin at once, not through the velocity, which has no upward
    // part here. The flag checked next is the one that keeps horizontal speed in the air until
    // landing.
    EXPECT_FLOAT_EQ(actor->vOrigin.z, z + 12.288f);
    EXPECT_NE(body->flags & MCF_DISABLE_AIR_FRICTION_UNTIL_LAND, 0u);
}

TEST_F(Movement, ParticleKnockbackFallsOffWithDistance) {
    qelActor* actor = nullptr;
    qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
    // Raises the cap to 1000 x 0.25 = 250, far above this impulse, so only the fall-off with
    // distance shows.
    body->mass = 1000.0f;
    body->Tick();
    qelParticle particle;
    particle.vOrigin = actor->vOrigin - qelVec3(100, 0, 0);
    qelDamageInfo info = Knock(1.27f, qelVec3(0, 1, 0), nullptr);
    // With no inflictor the direction comes from the particle: it lies 100 units towards -x, and
    // the body is pushed towards +x. The scale is 64 / 100 / 2.56 = 0.25, leaving 0.025.
    info.particle = &particle;
    info.radius = 64.0f;
    body->OnDamage(&info);
    // Impulse 0.1 forward, scaled by 64 / 100 / 2.56.
    EXPECT_NEAR(body->velocity.x, 0.1f * 0.25f, 0.1f * 0.25f * 0.002f);
    EXPECT_EQ(body->velocity.y, 0.0f);
}

TEST_F(Movement, KnockbacksThatChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        const char* name;
        uint32 flags;
        float strength;
        qelVec3 push;
    } cases[] = {
        {"falling", MCF_FALLING, 127, {0, 10, 0}},
        {"weightless", MCF_NO_GRAVITY, 127, {0, 10, 0}},
        {"zero push", 0, 127, {0, 0, 0}},
        {"zero strength", 0, 0, {0, 10, 0}},
        {"strength not a number", 0, nan, {0, 10, 0}},
        {"push infinite", 0, 127, {0, inf, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qelActor* actor = nullptr;
        qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
        // Replaces the flags outright. A new body is still falling, which would refuse the
        // knockback by itself and hide the condition the row is about.
        body->flags = c.flags;
        const qelVec3 origin = actor->vOrigin;
        qelDamageInfo info = Knock(c.strength, c.push, nullptr);
        body->OnDamage(&info);
        EXPECT_EQ(body->velocity, qelVec3());
        // A refused knockback must also leave no air friction flag and no lift, so flags and
        // origin are compared as well as velocity.
        EXPECT_EQ(body->flags, c.flags);
        EXPECT_EQ(actor->vOrigin, origin);
        actor->Remove();
    }
}

// Respawn applies the definition again: gravity returns to the 0.675 given there and friction,
// which has no key, to its default 0.5. Of the flags set before it, only MCF_PROCESS_MOVEMENT
// survives, and sliding is switched back on.
TEST_F(Movement, RespawnResetsPropertiesFlagsAndVelocity) {
    qelActor* actor = nullptr;
    m_definition.Set("gravity", "0.675");
    qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
    body->gravity = 3.0f;
    body->friction = 0.9f;
    body->flags = MCF_NO_GRAVITY | MCF_UNDERWATER | MCF_PROCESS_MOVEMENT;
    body->velocity = qelVec3(1, 2, 3);
    actor->m_events.Invoke("OnRespawn");
    EXPECT_FLOAT_EQ(body->gravity, 0.675f);
    EXPECT_FLOAT_EQ(body->friction, 0.5f);
    EXPECT_EQ(body->flags, uint32{MCF_ALLOW_SLIDING | MCF_PROCESS_MOVEMENT});
    EXPECT_EQ(body->velocity, qelVec3());
}

TEST_F(Movement, SavedLoadedAndSavedAgainGivesTheSameBytes) {
    qelMovementComponent* body = Body(T_FLOOR, 50);
    body->Tick();
    // Set after the tick, which would otherwise change them before the save.
    body->sinkSpeed = 0.125f;
    body->velocity = qelVec3(1.5f, -2, 3);
    body->current = qelVec3(9, 9, 9);
    body->clipFlags = 7;
    // Copied now, because the original body is not read again once the level has been reloaded.
    const uint32 flags = body->flags;
    qelBlockArchive first;
    qelMovementComponent* loaded = Reloaded(first);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->sinkSpeed, 0.125f);
    EXPECT_EQ(loaded->velocity, qelVec3(1.5f, -2, 3));
    EXPECT_EQ(loaded->flags, flags);
    EXPECT_EQ(loaded->current, qelVec3());             // rebuilt by the next tick
    EXPECT_EQ(loaded->clipFlags, 0x28308045u);          // the constructed value
    // Equal bytes on the second save show that what was written came back complete and in the same
    // form.
    EXPECT_EQ(Bytes(SaveList()), Bytes(first));
}

// The check works on each component alone: the x that is not a number becomes 0 while the valid y
// of 2 is kept.
TEST_F(Movement, ARestoredVelocityThatIsNotFiniteReadsAsZero) {
    qelMovementComponent* body = Body(T_FLOOR, 0);
    body->sinkSpeed = std::numeric_limits<float>::infinity();
    body->velocity = qelVec3(std::numeric_limits<float>::quiet_NaN(), 2, 0);
    qelBlockArchive first;
    qelMovementComponent* loaded = Reloaded(first);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->sinkSpeed, 0.0f);
    EXPECT_EQ(loaded->velocity, qelVec3(0, 2, 0));
}

TEST_F(Movement, AShortSaveBlockFailsTheLoadNamingIt) {
    qelActor* actor = nullptr;
    qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
    qelBlockArchive save = CutSave(*actor, *body, -1, true);
    m_game->RemoveAllGameObjects();
    // Clears the messages so far, so the text found below can only come from this load.
    m_levelSystem.Forget();
    EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save));
    EXPECT_NE(m_levelSystem.All().find("qelMovementComponent: the flags block"), std::string::npos)
        << m_levelSystem.All();
}

TEST_F(Movement, AMoveWritesTheClippedVelocityAndATestMoveRestoresIt) {
    qelActor* actor = nullptr;
    qelMovementComponent* body = Body(T_FLOOR, 2, &actor);
    qelWorldComponent* world = WorldOf(*actor);
    // A marker unlike both the requested move and the travelled one, so a test move that left its
    // own velocity behind would show.
    body->velocity = qelVec3(9, 9, 9);
    const qelVec3 start = actor->vOrigin;
    qelClipInfo clip;
    world->TestMove(clip, qelVec3(5, 0, -10), body->clipFlags);
    EXPECT_EQ(body->velocity, qelVec3(9, 9, 9));
    EXPECT_EQ(actor->vOrigin, start);

    world->MoveAndCollide(clip, qelVec3(5, 0, -10), body->clipFlags);
    // The floor 2 below stops the fall: the velocity is what was travelled.
    EXPECT_EQ(body->velocity, actor->vOrigin - start);
    EXPECT_GT(body->velocity.z, -10.0f);
    EXPECT_GE(actor->vOrigin.z, 0.0f);
}

TEST_F(Movement, TheMoveBoundsOfAMovingActorCoverItsVelocity) {
    qelActor* actor = nullptr;
    qelMovementComponent* body = Body(T_FLOOR, 0, &actor);
    qelWorldComponent* world = WorldOf(*actor);
    // Replaces the flags, so the body is neither falling nor sliding. With both frictions at 1 the
    // velocity stays exactly (6, -4, 0) through the tick.
    body->flags = MCF_PROCESS_MOVEMENT;
    body->airFriction = 1.0f;
    body->velocity = qelVec3(6, -4, 0);
    body->friction = 1.0f;
    body->Tick();
    // From the new origin on by the velocity, widened by radius + 256.
    const qelVec3& at = actor->vOrigin;
    EXPECT_FLOAT_EQ(at.x, 150.0f + 6.0f);
    // 266.24 in all. The actor goes from x 150 to 156 and would reach 162 next, so x runs from 156
    // - 266.24 to 162 + 266.24. In y it moves down from 50 to 46 and then 42, so the velocity
    // extends the lower bound instead.
    const float reach = 10.24f + 256.0f;
    EXPECT_FLOAT_EQ(world->m_moveBounds.max.x, 150.0f + 12.0f + reach);
    EXPECT_FLOAT_EQ(world->m_moveBounds.min.x, 150.0f + 6.0f - reach);
    EXPECT_FLOAT_EQ(world->m_moveBounds.min.y, 50.0f - 8.0f - reach);
    EXPECT_FLOAT_EQ(world->m_moveBounds.max.y, 50.0f - 4.0f + reach);
}

}  // namespace movementTest
