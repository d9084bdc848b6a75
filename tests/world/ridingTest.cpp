// The riding component on the tile level: a mount of radius 40 that a
// player's puppet touches, plain enemies of radius 24 (a reach of 32 from
// the rider) with a mode table long enough for the crushed mode, the
// dismount's jump and the mount's way home, and the save.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/components/modeStateComponent.h"
#include "game/components/ridingComponent.h"
#include "game/screenShake/screenShake.h"
#include "world/puppetSupport.h"

using namespace worldtest;

namespace ridingTest {

constexpr float MOUNT_RADIUS = 40.0f;
constexpr float ENEMY_RADIUS = 24.0f;
// A whole number that floats hold exactly, so an enemy can be placed right on the limit.
constexpr float REACH = (MOUNT_RADIUS + ENEMY_RADIUS) * 0.5f;  // 32
constexpr int32 OVERRIDE_WEAPON = 1;
// Differs from the override weapon, so a mix-up of the two shows. Both are valid indices in the
// list of three weapons that the dead rider's test sets up.
constexpr int32 OWN_WEAPON = 2;
constexpr int32 KNOCKBACK_SFX = 901;
constexpr int32 CRUSH_SFX = 902;

// Ids 0 to 46 without handlers: the crushed mode is the last.
const modeInfo_t* EnemyModes() {
    // The table is static because each enemy's mode component is handed this pointer; it is filled
    // on the first call and shared by all later enemies.
    static std::vector<modeInfo_t> table = [] {
        std::vector<modeInfo_t> records(47);
        // Each record's id equals its index, so mode 46 is the same whether found by position or
        // by id.
        for (int32 i = 0; i < 47; i++) records[static_cast<size_t>(i)].id = i;
        return records;
    }();
    return table.data();
}

// The damage records an actor's "OnDeath" carries.
class DeathLog : public qelBindable {
public:
    void Listen(qelActor& actor) { actor.m_events.Add(qelMakeDelegate("OnDeath", this, &DeathLog::OnDeath)); }
    std::vector<qelDamageInfo> deaths;

private:
    // The record is copied, since the tests read it after the call that sent it has returned and
    // the sender's own record may be gone.
    void OnDeath(void* info) { deaths.push_back(*static_cast<qelDamageInfo*>(info)); }
};

// Places mounts, enemies and a rider by hand on the tile level. The tests start a ride with
// OnCollide and drive it with Tick on the riding component alone, so whatever changes between two
// checks comes from that component and not from a running game loop.
class Riding : public PuppetLevel {
protected:
    void SetUp() override {
        PuppetLevel::SetUp();
        m_definition.Set("overrideWeapon", std::to_string(OVERRIDE_WEAPON).c_str());
        m_definition.Set("knockbackSfx", std::to_string(KNOCKBACK_SFX).c_str());
        m_definition.Set("crushSfx", std::to_string(CRUSH_SFX).c_str());
        m_definition.Set("minKnockbackVelocity", "1.0");
    }

    // A mount in the floor tile's lower triangle, its definition the
    // fixture's (null for none).
    qelRidingComponent* Mount(const qelDict* definition, qelActor** out = nullptr,
                              const qelVec3& at = qelVec3(120, 20, 0)) {
        // Position, region, radius and definition are all in place before the spawn calls, because
        // spawning reads the definition and takes the current place as the mount's home. Setting
        // any of them later would leave the component with other values.
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = at;
        // Angles other than 0 that floats hold exactly, so a rider who takes them over can be told
        // from one who keeps its own.
        actor->yaw = 1.25f;
        actor->pitch = 0.125f;
        // Set so that a test can see mounting clear it.
        actor->Flags |= AF_IMPORTANT;
        qelWorldComponent* world = WorldOf(*actor);
        world->radius = MOUNT_RADIUS;
        world->SetRegionIndex(Lower(T_FLOOR), false);
        auto* riding = static_cast<qelRidingComponent*>(actor->AddComponent(&qelRidingComponent::s_runtimeClass));
        // The component keeps a pointer to the dictionary, not a copy, so the dictionary has to be
        // alive when the spawn calls below read it.
        riding->m_pDefinition = definition;
        actor->Spawn();
        actor->SpawnComponents();
        world->LinkArea();
        if (out) *out = actor;
        return riding;
    }
    // A plain enemy filed into the actor tree.
    qelActor* Enemy(const qelVec3& at, bool withAI = true) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = at;
        actor->Health = 50.0f;
        // An enemy does not go through Spawn here, so its stale mark is cleared by hand.
        actor->bStale = false;
        qelWorldComponent* world = WorldOf(*actor);
        world->radius = ENEMY_RADIUS;
        world->SetRegionIndex(Lower(T_FLOOR), false);
        // The knockback writes its velocity and air friction into this component, and the crushed
        // mode goes to the mode component below; a killed enemy is checked on both.
        actor->AddComponent(&qelMovementComponent::s_runtimeClass);
        auto* modes = static_cast<qelModeStateComponent*>(actor->AddComponent(&qelModeStateComponent::s_runtimeClass));
        modes->SetModeTable(EnemyModes(), 47);
        // The ride kills only actors with an enemy AI, so leaving it out gives a bystander that
        // must be spared.
        if (withAI) actor->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
        // Comes last, so the enemy is filed with its final position, radius and region.
        world->LinkArea();
        return actor;
    }
    // A puppet of player 0 riding the mount, its own weapon 2 in hand.
    qelPuppet* MountedRider(qelRidingComponent& riding) {
        qelPuppet* rider = Spawn(T_FLOOR);
        // Must be set before the touch, which stores the weapon in hand as the one to give back
        // later.
        Player().m_currentWeapon = OWN_WEAPON;
        // Mounting moves the puppet onto the mount, so with the default place the rider is at
        // (120, 20, 0) afterwards, wherever Spawn put it.
        riding.OnCollide(rider);
        return rider;
    }
    static int32 Mode(qelActor& actor) {
        // There is no null check, so the actor needs a mode component.
        return static_cast<qelModeStateComponent*>(actor.m_pModeStateComponent)->Mode();
    }
    // Counts the live shake emitters at exactly this position. Emitters of earlier cases may still
    // be there, so callers compare the counts before and after a tick.
    static int32 ShakesAt(const qelVec3& origin) {
        int32 count = 0;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (object->IsKindOf(qelScreenShakeEmitter::s_runtimeClass) && !object->IsStale() &&
                object->vOrigin == origin) {
                count++;
            }
        }
        return count;
    }
    int32 WarningsContaining(const std::string& text) {
        int32 count = 0;
        for (const std::string& warning : m_levelSystem.Warnings()) count += warning.find(text) != std::string::npos;
        return count;
    }

    // Mounts point at this dictionary. As a member of the fixture it is destroyed only after
    // TearDown.
    qelDict m_definition;
};

TEST_F(Riding, SpawnReadsTheDefinitionAndMarksTheMountsOwnAI) {
    qelActor* actor = nullptr;
    qelRidingComponent* riding = Mount(&m_definition, &actor);
    EXPECT_EQ(riding->overrideWeapon, OVERRIDE_WEAPON);
    EXPECT_EQ(riding->knockbackSfx, KNOCKBACK_SFX);
    EXPECT_EQ(riding->crushSfx, CRUSH_SFX);
    EXPECT_EQ(riding->homePosition, qelVec3(120, 20, 0));
    EXPECT_EQ(riding->homeRegion, Lower(T_FLOOR));
    // Mount() does not set this flag; the component does so itself, as it relies on being told of
    // touches.
    EXPECT_TRUE(WorldOf(*actor)->m_flags & WCF_INVOKE_COLLIDE_CALLBACK);

    // With no keys at all the three ids become -1, meaning none, and the knockback speed becomes
    // 1.
    const qelDict empty;
    qelRidingComponent* bare = Mount(&empty);
    EXPECT_EQ(bare->overrideWeapon, -1);
    EXPECT_EQ(bare->knockbackSfx, -1);
    EXPECT_EQ(bare->crushSfx, -1);
    EXPECT_EQ(bare->minKnockbackVelocity, 1.0f);

    auto* creature = qelObject::ConstructObject<qelActor>();
    auto* ai = static_cast<qelEnemyAIComponent*>(creature->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
    // SetupCallbacks is called directly, without a spawn. The AI was added first, so it is there
    // to be found and marked.
    creature->AddComponent(&qelRidingComponent::s_runtimeClass)->SetupCallbacks();
    EXPECT_EQ(ai->m_aiFlags & 0x80000u, 0x80000u);
}

// Each refused case breaks one condition and keeps the others, so a refusal can have only one
// cause. A refused touch must leave the mount visible and the player's pending weapon alone.
TEST_F(Riding, ATouchMountsOnlyAPuppetNotRidingAlready) {
    struct {
        const char* name;
        bool weapon;
        bool puppet;
        uint32 riderFlags;
        bool mounts;
    } cases[] = {
        {"a puppet mounts", true, true, 0, true},
        {"no weapon id", false, true, 0, false},
        {"already riding another creature", true, true, PF_MOUNTED, false},
        {"not a puppet", true, false, 0, false},
    };
    for (const auto& c : cases) {
        const qelDict noWeapon;
        qelActor* mount = nullptr;
        qelRidingComponent* riding = Mount(c.weapon ? &m_definition : &noWeapon, &mount);
        qelPuppet* puppet = Spawn(T_FLOOR);
        // Set after Spawn and before the touch; PF_MOUNTED stands for a ride on some other
        // creature, as this mount has no rider yet.
        puppet->PlayerFlags = c.riderFlags;
        Player().m_currentWeapon = OWN_WEAPON;
        // Reset in each round, because the successful mount of the first case leaves the override
        // weapon pending for the same player.
        Player().m_pendingWeapon = -1;
        qelActor* toucher = c.puppet ? static_cast<qelActor*>(puppet) : Enemy(qelVec3(100, 10, 0));
        m_levelSystem.Forget();
        // Each touch of a mount without a weapon says so.
        riding->OnCollide(toucher);
        // After a successful mount the second touch finds the puppet already riding and must
        // change nothing. On a mount without a weapon it warns again, which gives the count of 2.
        riding->OnCollide(toucher);
        EXPECT_EQ(WarningsContaining("qelRidingComponent::OnCollide: Component has no weapon ID!\n"),
                  c.weapon ? 0 : 2)
            << c.name;
        ASSERT_EQ(riding->Rider() != nullptr, c.mounts) << c.name;
        if (!c.mounts) {
            EXPECT_FALSE(mount->Flags & AF_HIDDEN) << c.name;
            EXPECT_EQ(Player().m_pendingWeapon, -1) << c.name;
            continue;
        }
        EXPECT_EQ(riding->Rider(), puppet);
        // One comparison checks both bits: hidden is now set and important is cleared.
        EXPECT_EQ(mount->Flags & (AF_HIDDEN | AF_IMPORTANT), AF_HIDDEN);
        EXPECT_TRUE(WorldOf(*mount)->m_flags & WCF_NONSOLID);
        EXPECT_EQ(puppet->vOrigin, qelVec3(120, 20, 0));
        EXPECT_EQ(puppet->yaw, 1.25f);
        EXPECT_EQ(puppet->pitch, 0.125f);
        EXPECT_EQ(WorldOf(*puppet)->RegionIndex(), Lower(T_FLOOR));
        EXPECT_TRUE(puppet->PlayerFlags & PF_MOUNTED);
        EXPECT_EQ(riding->previousWeapon, OWN_WEAPON);
        // Mounting asks for the weapon instead of putting it in hand: the id goes into the pending
        // slot with a delay of 10.
        EXPECT_EQ(Player().m_pendingWeapon, OVERRIDE_WEAPON);
        EXPECT_EQ(Player().m_changeDelay, 10);
    }
}

// Both limits count as reached: a distance of exactly (40 + 24) / 2 = 32 kills and 32.5 does not;
// a speed of 1.0 knocks back and 0.99 only crushes.
TEST_F(Riding, EnemiesWithinHalfTheRadiusSumAreCrushedOrKnockedBack) {
    struct {
        const char* name;
        float distance;
        float riderSpeed;  // along x
        bool killed;
        bool knockback;
    } cases[] = {
        {"exactly half the radius sum", REACH, 0.0f, true, false},
        {"a little farther", REACH + 0.5f, 0.0f, false, false},
        {"below the knockback speed", 10.0f, 0.99f, true, false},
        {"at the knockback speed", 10.0f, 1.0f, true, true},
    };
    // The rider faces 0.5 radians while moving along x, so the checks can tell whether the push
    // follows the facing or the movement.
    const float yaw = 0.5f;
    for (const auto& c : cases) {
        qelRidingComponent* riding = Mount(&m_definition);
        qelPuppet* rider = MountedRider(*riding);
        rider->yaw = yaw;
        Body(*rider).velocity = qelVec3(c.riderSpeed, 0.0f, 0.0f);
        // Measured from the rider, whom mounting has just moved. The survivor of the second case
        // stays at 32.5 from this same spot, out of reach of the later riders too, so it adds no
        // sound or shake to their cases.
        qelActor* enemy = Enemy(rider->vOrigin + qelVec3(c.distance, 0.0f, 0.0f));
        DeathLog log;
        log.Listen(*enemy);
        // The log keeps its entries over the cases, and the checks below compare the whole list.
        m_sounds.played.clear();
        const int32 shakesBefore = ShakesAt(rider->vOrigin);

        riding->Tick();

        ASSERT_EQ(log.deaths.size(), c.killed ? 1u : 0u) << c.name;
        if (!c.killed) {
            EXPECT_EQ(enemy->Health, 50.0f) << c.name;
            EXPECT_TRUE(m_sounds.played.empty()) << c.name;
            continue;
        }
        const qelDamageInfo& info = log.deaths[0];
        // The enemy had 50 health and the record says 1 hit, so the kill sets the health to 0
        // outright and does not subtract the hits.
        EXPECT_EQ(enemy->Health, 0.0f) << c.name;
        EXPECT_TRUE(enemy->Flags & AF_DEAD) << c.name;
        EXPECT_EQ(Mode(*enemy), 46) << c.name;
        EXPECT_EQ(info.inflictor, rider);
        EXPECT_EQ(info.source, rider);
        // The record names the rider as inflictor and source but no target, so a listener to
        // "OnDeath" can't learn from it who died.
        EXPECT_EQ(info.target, nullptr);
        EXPECT_EQ(info.hits, 1.0f);
        EXPECT_EQ(info.radius, 1.0f);
        EXPECT_EQ(info.hitValues[0], 1.0f);
        EXPECT_EQ(info.hitValues[1], 1.0f);
        EXPECT_EQ(info.hitValues[2], 0.0f);
        EXPECT_EQ(info.boneID, -1);
        EXPECT_EQ(info.extra, -1);
        const qelMovementComponent& body = *static_cast<qelMovementComponent*>(enemy->m_pMovementComponent);
        if (c.knockback) {
            // The flags tell the two deaths apart: 4 for a knockback, 1 for a plain crush.
            EXPECT_EQ(info.flags, 4u) << c.name;
            // The push is 10 along the rider's facing (sin yaw, cos yaw), here about (4.79, 8.78),
            // plus 20 upward. The rider's own speed only decides whether there is a push, not how
            // strong it is.
            EXPECT_NEAR(body.velocity.x, 10.0 * std::sin(0.5), 1e-5) << c.name;
            EXPECT_NEAR(body.velocity.y, 10.0 * std::cos(0.5), 1e-5) << c.name;
            EXPECT_EQ(body.velocity.z, 20.0f) << c.name;
            EXPECT_EQ(body.airFriction, 0.5f) << c.name;
            EXPECT_EQ(m_sounds.played, std::vector<int32>{KNOCKBACK_SFX}) << c.name;
            EXPECT_EQ(ShakesAt(rider->vOrigin), shakesBefore + 1) << "a shake on the rider";
        } else {
            EXPECT_EQ(info.flags, 1u) << c.name;
            EXPECT_EQ(m_sounds.played, std::vector<int32>{CRUSH_SFX}) << c.name;
            EXPECT_EQ(ShakesAt(rider->vOrigin), shakesBefore) << c.name;
        }
    }
}

// Everything stands 5 units from the rider or closer, well inside the reach of 32, so distance
// spares no one here.
TEST_F(Riding, HiddenDeadAndAILessActorsTheRiderAndTheMountAreSpared) {
    qelActor* mount = nullptr;
    qelRidingComponent* riding = Mount(&m_definition, &mount);
    qelPuppet* rider = MountedRider(*riding);
    const qelVec3 near = rider->vOrigin + qelVec3(5, 0, 0);
    Enemy(near)->Flags |= AF_HIDDEN;
    qelActor* dead = Enemy(near);
    dead->Flags |= AF_DEAD;
    qelActor* plain = Enemy(near, false);
    // The mount and the rider get an enemy AI so that the lack of one is not what saves them.
    mount->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    rider->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    DeathLog log;
    for (qelActor* actor : {static_cast<qelActor*>(rider), mount, dead, plain}) log.Listen(*actor);
    riding->Tick();
    EXPECT_TRUE(log.deaths.empty());
    // An actor without AI must not even lose health, which the empty death log alone would not
    // show.
    EXPECT_EQ(plain->Health, 50.0f);
    EXPECT_FALSE(mount->Flags & AF_DEAD);
}

TEST_F(Riding, ADeadRiderGetsItsPreviousWeaponBackEachTick) {
    qelRidingComponent* riding = Mount(&m_definition);
    qelPuppet* rider = MountedRider(*riding);
    // The list gets exactly the entries 0 to 2, all owned, so that the previous weapon 2 is one
    // the player can be given.
    Player().m_weapons.Empty();
    for (int32 i = 0; i < 3; i++) Player().m_weapons.PushNew()->owned = true;
    rider->Flags |= AF_DEAD;
    for (int32 tick = 0; tick < 2; tick++) {
        // Put back to the override weapon before each tick, so the second round shows that the
        // weapon is restored again and not just once.
        Player().m_currentWeapon = OVERRIDE_WEAPON;
        riding->Tick();
        // Unlike mounting and dismounting, which go through the pending weapon, this changes the
        // current weapon at once.
        EXPECT_EQ(Player().m_currentWeapon, OWN_WEAPON) << tick;
        EXPECT_EQ(riding->Rider(), rider) << "still riding";
    }
}

// The ride ends when a tick finds PF_MOUNTED cleared on the rider. The mount first takes over the
// rider's place and yaw; only then is the rider thrown clear, or the mount would appear where the
// rider lands.
TEST_F(Riding, TheDismountJumpsTheRiderBackAndUpAndShowsTheMountWhereItWas) {
    qelActor* mount = nullptr;
    qelRidingComponent* riding = Mount(&m_definition, &mount);
    qelPuppet* rider = MountedRider(*riding);
    const float yaw = 3.0f;
    const qelVec3 at(150, 40, 8);
    rider->yaw = yaw;
    rider->pitch = 0.25f;
    rider->vOrigin = at;
    // Mounting left weapon 1 pending with a delay of 10. Both are reset here so that the values
    // checked at the end can only come from the dismount.
    Player().m_pendingWeapon = -1;
    Player().m_changeDelay = 0;
    rider->PlayerFlags &= ~static_cast<uint32>(PF_MOUNTED);

    riding->Tick();

    EXPECT_EQ(riding->Rider(), nullptr);
    EXPECT_EQ(mount->vOrigin, at);
    EXPECT_EQ(mount->yaw, yaw);
    // The pitch is levelled: the rider looked up or down by 0.25, but the mount does not inherit
    // it.
    EXPECT_EQ(mount->pitch, 0.0f);
    EXPECT_FALSE(mount->Flags & AF_HIDDEN);
    EXPECT_FALSE(WorldOf(*mount)->m_flags & WCF_NONSOLID);

    // The rider moves back by both full radii plus 20.48, so the two bodies do not overlap when
    // the mount turns solid again.
    const double back = WorldOf(*rider)->radius + MOUNT_RADIUS + 20.48;
    EXPECT_NEAR(rider->vOrigin.x, 150.0 - back * std::sin(3.0), 1e-3);
    // With a yaw of 3 the cosine is about -0.99, so moving backward raises y; a wrong sign would
    // show here most clearly.
    EXPECT_NEAR(rider->vOrigin.y, 40.0 - back * std::cos(3.0), 1e-3);
    EXPECT_NEAR(rider->vOrigin.z, 8.0 + 163.84, 1e-3);
    const qelMovementComponent& body = Body(*rider);
    // The throw is 3.584 backward along the facing and 4.48 upward, about (-0.51, 3.55, 4.48) for
    // this yaw.
    EXPECT_NEAR(body.velocity.x, -3.584 * std::sin(3.0), 1e-5);
    EXPECT_NEAR(body.velocity.y, -3.584 * std::cos(3.0), 1e-5);
    EXPECT_NEAR(body.velocity.z, 4.48, 1e-6);
    EXPECT_TRUE(body.flags & MCF_DISABLE_AIR_FRICTION_UNTIL_LAND);
    // All the bits of 0x130 have to be set; other flags may be too.
    EXPECT_EQ(rider->PlayerFlags & 0x130u, 0x130u);
    EXPECT_EQ(rider->state, PS_AIR);
    EXPECT_EQ(rider->Mode(), 5);
    EXPECT_EQ(Player().m_pendingWeapon, OWN_WEAPON);
    EXPECT_EQ(Player().m_changeDelay, 10);
}

// The floor tile is the counter-example: there the mount stays where it was left, while from the
// other two tiles it returns to (120, 20, 0) and to its home region.
TEST_F(Riding, LeftOverADamagingFloorOrAPitTheMountGoesHomeWithoutEvents) {
    for (int32 tile : {T_DAMAGE, T_DEATH_PIT, T_FLOOR}) {
        qelActor* mount = nullptr;
        qelRidingComponent* riding = Mount(&m_definition, &mount);
        qelPuppet* rider = MountedRider(*riding);
        rider->vOrigin = InLower(tile, 0);
        // Position and region are stored apart, so both are moved; the dismount hands the mount
        // the rider's region along with its position.
        WorldOf(*rider)->SetRegionIndex(Lower(tile), false);
        EventLog events;
        // Listening starts after the mounting, so an empty log speaks for the dismount and the way
        // home alone.
        events.Listen(WorldOf(*mount)->m_delegates);
        rider->PlayerFlags &= ~static_cast<uint32>(PF_MOUNTED);
        riding->Tick();
        const bool home = tile != T_FLOOR;
        EXPECT_EQ(mount->vOrigin, home ? qelVec3(120, 20, 0) : InLower(tile, 0)) << tile;
        EXPECT_EQ(WorldOf(*mount)->RegionIndex(), Lower(home ? T_FLOOR : tile)) << tile;
        EXPECT_EQ(events.Joined(), "") << tile;
    }
}

TEST_F(Riding, APuppetWithoutTheComponentsOfARideIsRefusedWithOneWarning) {
    qelActor* mount = nullptr;
    qelRidingComponent* riding = Mount(&m_definition, &mount);
    // Spawned puppets get their body and modes from their definition; this
    // one has only a world component.
    auto* puppet = new qelPuppet;
    // These two numbers turn up in the warning text below, which ties the warning to this puppet.
    puppet->TID = 31;
    puppet->Type = 7;
    Player().AttachPuppet(puppet, 0);
    // Called for its effect, the result is dropped: it gives the puppet its world component.
    WorldOf(*puppet);
    m_levelSystem.Forget();
    riding->OnCollide(puppet);
    riding->OnCollide(puppet);
    riding->Tick();
    // The refusal comes before anything is changed: no rider is stored, the puppet is not marked
    // as mounted and the mount stays visible.
    EXPECT_EQ(riding->Rider(), nullptr);
    EXPECT_FALSE(puppet->PlayerFlags & PF_MOUNTED);
    EXPECT_FALSE(mount->Flags & AF_HIDDEN);
    // Two touches and a tick give one warning, unlike the missing weapon id, which is reported at
    // each touch.
    EXPECT_EQ(WarningsContaining("actor (TID: 31, type 7) has no movement component"), 1) << m_levelSystem.All();
}

TEST_F(Riding, TheSaveRoundTripsAndARiderIdNamingNoPuppetRestoresAsNone) {
    qelActor* mount = nullptr;
    qelRidingComponent* riding = Mount(&m_definition, &mount);
    MountedRider(*riding);
    // Changed after the spawn to values found neither in the definition nor among the defaults, so
    // they can only come back through the save. Floats hold them exactly, which lets the checks
    // ask for equality.
    riding->homePosition = qelVec3(1.5f, -2.25f, 3.0f);
    riding->minKnockbackVelocity = 2.5f;
    const qelBlockArchive first = SaveList();
    // Destroys the mount and the rider, so the pointers taken above must not be used from here on;
    // the loaded objects are searched for anew.
    m_game->RemoveAllGameObjects();
    qelBlockArchive reading(first);
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(reading)) << m_levelSystem.All();
    qelRidingComponent* loaded = nullptr;
    qelPuppet* restoredRider = nullptr;
    qActorIterator it;
    for (qelActor* actor = it.GetNext(); actor; actor = it.GetNext()) {
        if (auto* found = static_cast<qelRidingComponent*>(actor->FindComponent(&qelRidingComponent::s_runtimeClass))) {
            loaded = found;
        }
        if (actor->IsKindOf(qelPuppet::s_runtimeClass)) restoredRider = static_cast<qelPuppet*>(actor);
    }
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(restoredRider, nullptr);
    // The rider is saved as an id, so the loaded component has to point at the newly built puppet
    // and not at the old address.
    EXPECT_EQ(loaded->Rider(), restoredRider);
    EXPECT_EQ(loaded->overrideWeapon, OVERRIDE_WEAPON);
    EXPECT_EQ(loaded->previousWeapon, OWN_WEAPON);
    EXPECT_EQ(loaded->knockbackSfx, KNOCKBACK_SFX);
    EXPECT_EQ(loaded->crushSfx, CRUSH_SFX);
    EXPECT_EQ(loaded->minKnockbackVelocity, 2.5f);
    EXPECT_EQ(loaded->homePosition, qelVec3(1.5f, -2.25f, 3.0f));
    EXPECT_EQ(loaded->homeRegion, Lower(T_FLOOR));

    // The id of the mount itself names no puppet.
    loaded->m_pRider = loaded->GetOwner();
    const qelBlockArchive second = SaveList();
    m_game->RemoveAllGameObjects();
    qelBlockArchive again(second);
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(again)) << m_levelSystem.All();
    qActorIterator it2;
    loaded = nullptr;
    for (qelActor* actor = it2.GetNext(); actor; actor = it2.GetNext()) {
        if (auto* found = static_cast<qelRidingComponent*>(actor->FindComponent(&qelRidingComponent::s_runtimeClass))) {
            loaded = found;
        }
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Rider(), nullptr);
}

// The last block is the home region, the one before it the home position, and the rider block lies
// five before the last. A block that is too short or absent fails the whole load, and the message
// names it.
TEST_F(Riding, AShortOrMissingSaveBlockFailsTheLoadNamingIt) {
    struct {
        int32 fromEnd;
        bool dropLast;
        const char* named;
    } cases[] = {{0, true, "the home region block"}, {5, false, "the rider block"}, {1, false, "the home position block"}};
    for (const auto& c : cases) {
        qelActor* mount = nullptr;
        qelRidingComponent* riding = Mount(&m_definition, &mount);
        // This first archive serves only to count the component's blocks.
        qelBlockArchive fields(qelBlockArchive::NEW);
        riding->Serialize(fields);
        // Turns a distance from the end into an index: with n blocks, 1 gives n - 2 and 5 gives n
        // - 6. When the last block is dropped instead, -1 means that none is cut short.
        const int32 cut = c.dropLast ? -1 : fields.GetBlockCount() - 1 - c.fromEnd;
        qelBlockArchive save = CutSave(*mount, *riding, cut, c.dropLast);
        m_game->RemoveAllGameObjects();
        // Forgets earlier messages, so that the text found below comes from this load.
        m_levelSystem.Forget();
        EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save)) << c.named;
        EXPECT_NE(m_levelSystem.All().find(std::string("qelRidingComponent: ") + c.named), std::string::npos)
            << m_levelSystem.All();
    }
}

}  // namespace ridingTest
