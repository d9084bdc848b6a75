// The generator component on the demo level: its waits, its holds, what it
// produces and how a removed product frees its slot, the network roles,
// triggers and saves. Waits are in mode time (0.25 a tick): an interval
// between 2 and 6 is 8 to 24 ticks.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/components/generatorComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "level/levelTestSupport.h"
#include "math/random.h"
#include "support/sessionInRole.h"
#include "support/particleTypes.h"

using namespace leveltest;

namespace generatorTest {

constexpr int32 CRATE = 1002;
constexpr int32 BLASTER_PICKUP = 1100;
constexpr int32 BULLETS_PICKUP = 1101;
const qelVec3 EAST_FLOOR(2400, 650, 0);

class Generator : public LoadedDemoLevelTest {
protected:
    void TearDown() override {
        m_game->GetPlayer(0)->m_puppet.Release();
        ForgetParticleTypes();
        LoadedDemoLevelTest::TearDown();
    }
    // Local player 0's puppet standing at the point, in the region there.
    qelPuppet* LocalPuppet(const qelVec3& at) {
        qelWorldComponent* world =
            AddCylinderActor<qelPuppet>(m_actors, at, 16.0f, 56.0f, World().FindRegionAtPoint(nullptr, at));
        auto* puppet = static_cast<qelPuppet*>(world->GetOwner());
        puppet->Health = 100.0f;
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
        return puppet;
    }
    template <typename Configure>
    qelGeneratorComponent* MakeGenerator(Configure configure) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        m_actors.push_back(actor);
        actor->vOrigin = EAST_FLOOR;
        actor->actorID = -1;
        auto* generator =
            static_cast<qelGeneratorComponent*>(actor->AddComponent(&qelGeneratorComponent::s_runtimeClass));
        generator->flags = GF_INITIALLY_ACTIVE | GF_INFINITE_TOTAL;
        generator->singleObjectType = CRATE;
        generator->maxActive = 1;
        generator->intervalTime1 = 2.0f;
        generator->intervalTime2 = 6.0f;
        configure(*generator);
        generator->Spawn();
        generator->SetupCallbacks();
        return generator;
    }
    static qelModeStateComponent& Modes(qelGeneratorComponent& generator) {
        return *static_cast<qelModeStateComponent*>(generator.GetOwner()->m_pModeStateComponent);
    }
    // The live actors of the type that the level did not place.
    std::vector<qelActor*> Products(int32 type) const {
        std::vector<qelActor*> found;
        for (qelActor* actor : Actors()) {
            if (actor->Type == type && (actor->Flags & AF_SPAWNEDINPLAY) && !actor->IsStale()) found.push_back(actor);
        }
        return found;
    }
    // Ticks the generator's owner until a product of the type appears;
    // the tick it appeared on, or -1.
    int32 TicksToProduce(qelGeneratorComponent& generator, int32 type, int32 limit) {
        const size_t before = Products(type).size();
        for (int32 tick = 1; tick <= limit; tick++) {
            generator.GetOwner()->Tick();
            if (Products(type).size() > before) return tick;
        }
        return -1;
    }
};

// Each wait is drawn between the two bounds; the first product appears
// after 8 to 24 ticks.
TEST_F(Generator, WaitsAreDrawnBetweenTheTwoIntervals) {
    qelMath::SetRandomSeed(1234);
    float lowest = 100.0f, highest = 0.0f;
    for (int32 i = 0; i < 300; i++) {
        qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent&) {});
        lowest = std::min(lowest, generator->interval);
        highest = std::max(highest, generator->interval);
        if (i < 20) {
            const int32 ticks = TicksToProduce(*generator, CRATE, 40);
            EXPECT_GE(ticks, 8);
            EXPECT_LE(ticks, 24);
        }
    }
    EXPECT_GE(lowest, 2.0f);
    EXPECT_LE(highest, 6.0f);
    EXPECT_LT(lowest, 2.1f);
    EXPECT_GT(highest, 5.9f);
}

// "total" 0 without "bInfiniteTotal" never produces; "maxActive" 0 holds
// the wait for ever; a product counts against the limit until it is gone,
// and its slot frees on the next tick of an active generator only.
TEST_F(Generator, LimitsHoldTheWaitUntilAProductIsGone) {
    qelGeneratorComponent* none = MakeGenerator([](qelGeneratorComponent& g) { g.flags = GF_INITIALLY_ACTIVE; });
    EXPECT_EQ(TicksToProduce(*none, CRATE, 100), -1);

    qelGeneratorComponent* held = MakeGenerator([](qelGeneratorComponent& g) { g.maxActive = 0; });
    EXPECT_EQ(held->active.Length(), 0u);
    EXPECT_EQ(TicksToProduce(*held, CRATE, 100), -1);
    EXPECT_EQ(Modes(*held).ModeTime(), 0.0f);

    qelGeneratorComponent* one = MakeGenerator([](qelGeneratorComponent&) {});
    ASSERT_GT(TicksToProduce(*one, CRATE, 30), 0);
    ASSERT_EQ(one->ActiveCount(), 1);
    EXPECT_EQ(TicksToProduce(*one, CRATE, 60), -1) << "one alive at once";
    qelActor* crate = Products(CRATE).back();
    crate->Remove();
    ASSERT_TRUE(crate->IsStale());
    one->Toggle(false);
    one->GetOwner()->Tick();
    EXPECT_EQ(one->ActiveCount(), 1) << "an inactive generator gets no tick";
    one->Toggle(true);
    one->GetOwner()->Tick();
    EXPECT_EQ(one->ActiveCount(), 0);
    EXPECT_GT(TicksToProduce(*one, CRATE, 30), 0) << "the next follows";
}

// A client never produces; a host gives the product a network id and
// queues the pickup's spawn for its clients.
TEST_F(Generator, AClientNeverProducesAndAHostTellsItsClients) {
    {
        SessionInRole client(NETROLE_CLIENT);
        qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent&) {});
        EXPECT_EQ(TicksToProduce(*generator, CRATE, 60), -1);
    }
    SessionInRole host(NETROLE_HOST);
    qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent& g) { g.singleObjectType = BULLETS_PICKUP; });
    ASSERT_GT(TicksToProduce(*generator, BULLETS_PICKUP, 30), 0);
    ASSERT_EQ(host.commands.size(), 1u);
    const SessionInRole::QueuedMessage& command = host.commands[0];
    EXPECT_EQ(command.type, 19);
    ASSERT_EQ(command.data.size(), 2u + 4u + 12u);
    const std::vector<qelGameObject*> asked = host.Objects("NetObjAssignID");
    ASSERT_EQ(asked.size(), 1u) << "the product is given a network id";
    EXPECT_EQ(asked[0], Products(BULLETS_PICKUP).back());
    // The message carries the NETID the pool gave: a fresh host's first.
    EXPECT_EQ(asked[0]->NetID, 0);
    EXPECT_EQ(command.data[0] << 8 | command.data[1], 0) << "big-endian";
    EXPECT_EQ(command.data[2] << 24 | command.data[3] << 16 | command.data[4] << 8 | command.data[5], BULLETS_PICKUP);
}

// A pickup appears with the spawn particle's fall: a body of mass 10.24
// with the fall's frictions and flags; a crate keeps its own body.
TEST_F(Generator, APickupGetsTheFallOfAProduct) {
    qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent&) {});
    ASSERT_TRUE(generator->SpawnObject(BULLETS_PICKUP));
    qelActor* pickup = Products(BULLETS_PICKUP).back();
    ASSERT_TRUE(pickup->IsKindOf(qelPickup::s_runtimeClass));
    const auto* body = static_cast<const qelMovementComponent*>(pickup->m_pMovementComponent);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 10.24f);
    EXPECT_FLOAT_EQ(body->gravity, 0.675f);
    EXPECT_FLOAT_EQ(body->friction, 0.5f);
    EXPECT_FLOAT_EQ(body->airFriction, 0.5f);
    EXPECT_FLOAT_EQ(body->waterFriction, 0.95f);
    EXPECT_FLOAT_EQ(body->waterGravity, 0.2f);
    EXPECT_EQ(body->flags & 0x60u, 0x60u);
    EXPECT_EQ(pickup->vOrigin, EAST_FLOOR);
    EXPECT_EQ(generator->ActiveCount(), 1);

    ASSERT_TRUE(generator->SpawnObject(CRATE));
    EXPECT_FLOAT_EQ(static_cast<qelMovementComponent*>(Products(CRATE).back()->m_pMovementComponent)->mass, 20.0f);
    EXPECT_EQ(generator->ActiveCount(), 1) << "a product beyond the slots is not tracked";
}

// An unknown type warns with the Part's text and changes nothing; in the
// mixed mode a weapon pickup goes at once and the generator stops making it.
TEST_F(Generator, UnknownTypesWarnAndMixedModeRefusesWeapons) {
    qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent& g) { g.total = 3; });
    const int16 remaining = generator->remaining;
    EXPECT_FALSE(generator->SpawnObject(4242));
    EXPECT_NE(Messages().find("qelGeneratorComponent::SpawnObject: Unknown object type ID: (4242)\n"),
              std::string::npos)
        << Messages();
    EXPECT_EQ(generator->remaining, remaining);

    m_game->m_gameMode = 5;
    generator->singleObjectType = BLASTER_PICKUP;
    EXPECT_TRUE(generator->SpawnObject(BLASTER_PICKUP));
    EXPECT_TRUE(Products(BLASTER_PICKUP).empty());
    EXPECT_EQ(generator->singleObjectType, -1);
    EXPECT_EQ(generator->ActiveCount(), 0);
    m_game->m_gameMode = GM_SINGLEPLAYER;
}

// Message 2 switches off, hides and marks; 1 switches on and shows unless
// "bHidden"; a placed generator without "bInitiallyActive" starts off.
TEST_F(Generator, TriggersSwitchItOnAndOff) {
    qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent& g) { g.flags = GF_INFINITE_TOTAL; });
    EXPECT_FALSE(generator->m_bActive);
    qelActor* owner = generator->GetOwner();
    owner->actorID = 3;
    owner->TriggerMessageID = 1;
    owner->Trigger(nullptr);
    EXPECT_TRUE(generator->m_bActive);
    EXPECT_FALSE(owner->Flags & AF_HIDDEN);
    EXPECT_EQ(owner->m_pendingMark, 1) << "unmarked";
    owner->TriggerMessageID = 2;
    owner->Trigger(nullptr);
    EXPECT_FALSE(generator->m_bActive);
    EXPECT_TRUE(owner->Flags & AF_HIDDEN);
    EXPECT_EQ(owner->m_pendingMark, 0) << "marked";
}

// Placement lists pair items with weights; lists of unequal length pair up
// to the shorter with a warning naming the actor, and weights of 0 or less
// are passed over.
TEST_F(Generator, WeightedListsPairUpToTheShorterList) {
    auto* actor = qelObject::ConstructObject<qelActor>();
    m_actors.push_back(actor);
    actor->TID = 55;
    auto* generator = static_cast<qelGeneratorComponent*>(actor->AddComponent(&qelGeneratorComponent::s_runtimeClass));
    qelDict placement;
    placement.Set("weapon_item_1", "1100");
    placement.Set("weapon_weight_1", "5");
    placement.Set("weapon_item_2", "1101");
    placement.Set("weapon_weight_2", "0");
    placement.Set("weapon_item_3", "1001");
    placement.Set("weapon_weight_3", "2");
    placement.Set("weapon_item_4", "1002");
    placement.Set("ammo_item_1", "1101");
    placement.Set("ammo_weight_1", "-3");
    m_levelSystem.Forget();
    generator->LoadProperties(&placement);
    ASSERT_EQ(generator->weapon.Count(), 2u);
    EXPECT_EQ(generator->weapon.Item(0).value, 1100);
    EXPECT_EQ(generator->weapon.Item(1).value, 1001);
    EXPECT_EQ(generator->weapon.Item(1).weight, 2);
    EXPECT_EQ(generator->ammo.Count(), 0u);
    const std::vector<std::string> warnings = m_levelSystem.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("TID: 55"), std::string::npos) << warnings[0];
}

// A save keeps flags, interval, remaining count, the products and the three
// lists; a save with more products than the generator now allows keeps the
// first; the restored generator keeps its mode and interval without its
// set-up running again.
TEST_F(Generator, SavesRoundTripWithTheNestedLists) {
    qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent& g) { g.maxActive = 2; });
    generator->weapon.AddItem(BLASTER_PICKUP, 4);
    generator->health.AddItem(1001, 7);
    generator->ammo.AddItem(BULLETS_PICKUP, 1);
    generator->ammo.AddItem(BLASTER_PICKUP, 9);
    ASSERT_TRUE(generator->SpawnObject(CRATE));
    ASSERT_TRUE(generator->SpawnObject(BULLETS_PICKUP));
    generator->GetOwner()->Tick();
    // Saved under a smaller limit than it keeps slots for, as a damaged or
    // edited save may be.
    generator->maxActive = 1;
    qelBlockArchive archive(qelBlockArchive::NEW);
    generator->Serialize(archive);
    qelBlockArchive modesArchive(qelBlockArchive::NEW);
    Modes(*generator).Serialize(modesArchive);

    // Read back as a save load does: a new component finds its owner by id.
    qelActor* owner = generator->GetOwner();
    g_pSaveManager->RegisterObject(owner);
    auto* loaded = static_cast<qelGeneratorComponent*>(qelObject::ConstructObject(qelGeneratorComponent::s_runtimeClass));
    qelBlockArchive reading(archive);
    reading.SetCursor(-1);
    loaded->Deserialize(reading);
    ASSERT_FALSE(reading.HasFailed()) << reading.GetError();
    EXPECT_EQ(loaded->interval, generator->interval);
    EXPECT_EQ(loaded->remaining, generator->remaining);
    EXPECT_EQ(loaded->flags, generator->flags);
    ASSERT_EQ(loaded->ammo.Count(), 2u);
    EXPECT_EQ(loaded->ammo.Item(1).value, BLASTER_PICKUP);
    EXPECT_EQ(loaded->ammo.Item(1).weight, 9);
    EXPECT_EQ(loaded->health.Item(0).weight, 7);
    EXPECT_EQ(loaded->weapon.Item(0).value, BLASTER_PICKUP);
    // The saved limit of 1 keeps the first product's link.
    EXPECT_EQ(loaded->active.Length(), 1u);
    EXPECT_EQ(g_pSaveManager->PendingLinkCount(LINK_ACTOR), 1);

    // The mode state restored with it: the set-up does not run again, so
    // the interval drawn before the save stays.
    auto* modes = static_cast<qelModeStateComponent*>(qelObject::ConstructObject(qelModeStateComponent::s_runtimeClass));
    qelBlockArchive modesReading(modesArchive);
    modesReading.SetCursor(-1);
    modes->Deserialize(modesReading);
    ASSERT_FALSE(modesReading.HasFailed()) << modesReading.GetError();
    ASSERT_EQ(owner->m_pModeStateComponent, modes);
    owner->Flags |= AF_DESERIALIZED;
    loaded->SetupCallbacks();
    EXPECT_EQ(loaded->interval, generator->interval);
    EXPECT_EQ(modes->Mode(), GENERATOR_MODE_WAIT);
    EXPECT_EQ(modes->ModeTime(), Modes(*generator).ModeTime());
    g_pSaveManager->ClearObjectLinks();
}

// Type 1 makes a particle of its particle type, a type id naming a particle
// file (not the file's place among those loaded), at the owner in its
// region; every production counts down the remaining count, a type that
// names no file or none at all included.
TEST_F(Generator, TypeOneMakesAParticleOfItsTypeID) {
    constexpr int32 SPARK = 37;
    ForgetParticleTypes();
    WriteParticleTypes(m_baseDir, {3, SPARK});
    qelGeneratorComponent* generator = MakeGenerator([](qelGeneratorComponent& g) {
        g.generatorType = GENERATOR_PARTICLES;
        g.particleType = SPARK;
        g.singleObjectType = -1;
    });
    qelActor* owner = generator->GetOwner();
    int32 ticks = 0;
    while (LiveParticles().empty() && ticks < 40) {
        owner->Tick();
        ticks++;
    }
    EXPECT_GE(ticks, 8);
    EXPECT_LE(ticks, 24);
    std::vector<qelParticle*> made = LiveParticles();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->ParticleType(), SPARK);
    EXPECT_EQ(made[0]->Owner(), owner);
    EXPECT_EQ(made[0]->m_pRegion, World().FindRegionAtPoint(nullptr, EAST_FLOOR));
    EXPECT_NEAR(made[0]->vOrigin.x, EAST_FLOOR.x, 0.01f);
    EXPECT_NEAR(made[0]->vOrigin.y, EAST_FLOOR.y, 0.01f);
    EXPECT_TRUE(Products(CRATE).empty());
    DeleteLiveParticles();

    const struct {
        int16 type;
        size_t particles;
    } rows[] = {{SPARK, 1}, {99, 0}, {-1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        generator->particleType = row.type;
        const int16 remaining = generator->remaining;
        generator->MODE_Produce();
        EXPECT_EQ(LiveParticles().size(), row.particles);
        EXPECT_EQ(generator->remaining, remaining - 1);
        DeleteLiveParticles();
    }
}

// Type 2 in single player: each candidate list draws by weight, then the
// final list weighs every candidate 100. A draw takes the first item whose
// running sum reaches int((1 - d) x total), d in [0, 1) in steps of 1/10000:
// of weights 10 and 30 the first is drawn while that threshold is 0..10,
// that is for d above 29/40, 27.5% of the draws; of two candidates of 100
// each the first takes d above 99/200, 50.5%. A small health pack (25) is a
// candidate only while it leaves the body below 100.
TEST_F(Generator, TypeTwoDrawsPickupsByWeight) {
    constexpr int32 HEALTH_PACK = 1001;
    constexpr int32 DRAWS = 400;
    const struct {
        const char* name;
        uint32 lists;
        float health;
        std::map<int32, double> shares;
    } rows[] = {
        {"weapons only", GF_RANDOM_WEAPON, 50.0f, {{BLASTER_PICKUP, 0.275}, {BULLETS_PICKUP, 0.725}}},
        {"weapon or health", GF_RANDOM_WEAPON | GF_RANDOM_HEALTH, 50.0f,
         {{HEALTH_PACK, 0.505}, {BLASTER_PICKUP, 0.495 * 0.275}, {BULLETS_PICKUP, 0.495 * 0.725}}},
        {"health at 74", GF_RANDOM_HEALTH, 74.0f, {{HEALTH_PACK, 1.0}}},
        {"health at 75", GF_RANDOM_HEALTH, 75.0f, {}},
    };
    qelPuppet* puppet = LocalPuppet(qelVec3(400, 400, 0));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        puppet->Health = row.health;
        qelGeneratorComponent* generator = MakeGenerator([&](qelGeneratorComponent& g) {
            g.generatorType = GENERATOR_RANDOM_PICKUPS;
            g.singleObjectType = -1;
            g.flags |= row.lists;
            g.weapon.AddItem(BLASTER_PICKUP, 10);
            g.weapon.AddItem(BULLETS_PICKUP, 30);
            g.health.AddItem(HEALTH_PACK, 5);
        });
        qelMath::SetRandomSeed(2024);
        m_levelSystem.Forget();
        std::map<int32, int32> counts;
        int32 made = 0;
        for (int32 i = 0; i < DRAWS; i++) {
            generator->MODE_Produce();
            for (int32 type : {BLASTER_PICKUP, BULLETS_PICKUP, HEALTH_PACK}) {
                for (qelActor* product : Products(type)) {
                    counts[type]++;
                    made++;
                    product->Remove();
                }
            }
        }
        EXPECT_EQ(made, row.shares.empty() ? 0 : DRAWS) << "one pickup a production";
        for (const auto& [type, share] : row.shares) {
            // Four standard deviations of the count either way.
            const double expected = share * DRAWS;
            const double spread = 4.0 * std::sqrt(DRAWS * share * (1.0 - share)) + 0.5;
            EXPECT_NEAR(counts[type], expected, spread) << "type " << type;
        }
        EXPECT_TRUE(m_levelSystem.Warnings().empty()) << "an empty draw is no unknown type";
    }
}

// In single player an object generator beyond the fog of the local
// player's region holds its wait (from exactly the fog's distance on);
// nearer, without a puppet in a region, for particles or in another game
// mode it produces. The demo level's sets fog out at 8192, beyond the level.
TEST_F(Generator, BeyondTheFogInSinglePlayerTheWaitHolds) {
    ForgetParticleTypes();
    WriteParticleTypes(m_baseDir, {3});
    // 600 units south of the generator, on the same floor.
    qelPuppet* puppet = LocalPuppet(EAST_FLOOR - qelVec3(0, 600, 0));
    auto* puppetWorld = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    qelRegionSet* set = puppetWorld->m_pRegion->m_pRegionSet;
    EXPECT_EQ(set->fogFar, 8192.0f);
    const struct {
        const char* name;
        float fogFar;
        int32 type;
        uint8 gameMode;
        bool inRegion;
        bool holds;
    } rows[] = {
        {"the level's fog", 8192.0f, GENERATOR_OBJECTS, GM_SINGLEPLAYER, true, false},
        {"just inside the fog", 601.0f, GENERATOR_OBJECTS, GM_SINGLEPLAYER, true, false},
        {"at the fog", 600.0f, GENERATOR_OBJECTS, GM_SINGLEPLAYER, true, true},
        {"beyond the fog", 100.0f, GENERATOR_OBJECTS, GM_SINGLEPLAYER, true, true},
        {"no region", 100.0f, GENERATOR_OBJECTS, GM_SINGLEPLAYER, false, false},
        {"particles", 100.0f, GENERATOR_PARTICLES, GM_SINGLEPLAYER, true, false},
        {"deathmatch", 100.0f, GENERATOR_OBJECTS, GM_DEATHMATCH, true, false},
    };
    qelRegion* region = puppetWorld->m_pRegion;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        set->fogFar = row.fogFar;
        puppetWorld->m_pRegion = row.inRegion ? region : nullptr;
        m_game->m_gameMode = row.gameMode;
        qelGeneratorComponent* generator = MakeGenerator([&](qelGeneratorComponent& g) {
            g.generatorType = row.type;
            g.particleType = 3;
        });
        const size_t particles = LiveParticles().size();
        const int32 ticks = TicksToProduce(*generator, CRATE, 30);
        const bool produced = ticks > 0 || LiveParticles().size() > particles;
        EXPECT_EQ(produced, !row.holds);
        if (row.holds) {
            EXPECT_EQ(Modes(*generator).ModeTime(), 0.0f) << "held, not waiting";
        }
        generator->Toggle(false);
        for (qelActor* crate : Products(CRATE)) crate->Remove();
    }
    puppetWorld->m_pRegion = region;
    set->fogFar = 8192.0f;
    m_game->m_gameMode = GM_SINGLEPLAYER;
}

}  // namespace generatorTest
