// The weapon definitions from test packages: the global tables that the
// game's start builds, the weapon list a reset gives every player, and the
// weapon actors a player's puppet gets, filled from the definition keys.

#include <cmath>

#include "game/playerTestSupport.h"

using namespace playertest;

namespace weaponDefinitionsTest {

const char* const AMMO =
    "shells { max 50 }\n"
    "cells { max 20 bRecharge 1 rechargeTime 0.5 }\n";

class WeaponDefinitionsTest : public PlayerTest {
protected:
    // Every test gets the same ammo and actor definitions and supplies just its weapons. Loading
    // also builds the global weapon tables, so they can be checked without spawning anything.
    void Load(const std::string& weapons) {
        LoadDefinitions({{"defs/weaponInfo.txt", weapons},
                         {"defs/ammoInfo.txt", AMMO},
                         {"defs/actors/weapons.txt", WEAPON_ACTORS}});
    }
    // Player 0 with a puppet, its weapon list built and its actors spawned.
    void Spawn() {
        // The order matters: the actors are spawned for a puppet and from the weapon list, so both
        // must exist before SpawnWeapons runs.
        GivePuppet();
        Player().BuildWeaponList();
        Player().SpawnWeapons();
    }
    // The copy includes the -1 padding, so a comparison checks the length of the list as well as
    // its weapons.
    std::vector<int32> Slot(int32 slot) const {
        const qelArray<int32>& table = g_weaponTables.slots[slot];
        return std::vector<int32>(table.begin(), table.end());
    }
};

TEST_F(WeaponDefinitionsTest, SlotsTakeTheirWeaponsInDefinitionOrder) {
    std::string weapons;
    // Twelve weapons go into slot 3 and three more follow, which makes 15 definitions and
    // therefore 15 entries in each slot list checked below.
    for (int32 i = 0; i < 12; i++) weapons += "w" + std::to_string(i) + " " + std::to_string(i) + " { slot 3 }\n";
    weapons += "past 12 { slot 12 }\nnone 13 { slot -1 }\nother 14 { slot 0 }\n";
    Load(weapons);
    std::vector<int32> three(15, -1);
    for (int32 i = 0; i < 12; i++) three[i] = i;
    EXPECT_EQ(Slot(3), three);
    // Weapon 14 is alone in slot 0. Weapons 12 and 13 ask for slots 12 and -1, which do not exist,
    // and must not turn up in a neighbouring list such as that of slot 0 or 11.
    std::vector<int32> zero(15, -1);
    zero[0] = 14;
    EXPECT_EQ(Slot(0), zero);
    for (int32 slot : {1, 2, 4, 11}) EXPECT_EQ(Slot(slot), std::vector<int32>(15, -1)) << slot;
}

// A later weapon naming the same type sets its initial amount; a reset
// fills every ammo record to it and makes the last owned default current.
TEST_F(WeaponDefinitionsTest, TheWeaponListComesFromTheDefinitions) {
    Load("hands 0 { actor 3000 owned 1 defaultWeapon 1 }\n"
         "gun 1 { actor 3001 ammo \"shells\" initialAmmoAmount 4 altAmmo \"cells\" initialAltAmmoAmount 2 }\n"
         "shotgun 2 { actor 3001 ammo \"shells\" initialAmmoAmount 7 owned 1 defaultWeapon 1 }\n"
         "match 3 { actor 3001 onlyMultiplayer 1 owned 1 }\n");
    const ammoInfo_t* shells = g_ammoInfoList.Find("shells");
    const ammoInfo_t* cells = g_ammoInfoList.Find("cells");
    ASSERT_NE(shells, nullptr);
    // The gun sets shells to 4 and the shotgun after it to 7, so the later value stands; cells are
    // named once and keep the gun's 2.
    EXPECT_EQ(shells->initialAmount, 7);
    EXPECT_EQ(cells->initialAmount, 2);
    EXPECT_EQ(g_weaponTables.ammo[1], shells);
    EXPECT_EQ(g_weaponTables.altAmmo[1], cells);
    EXPECT_EQ(g_weaponTables.ammo[0], nullptr);

    for (qelPlayer& player : Game().m_players) {
        ASSERT_EQ(player.WeaponCount(), 4);
        // The gun and the shotgun both use shells, so they point to the same record and share one
        // count instead of each having its own.
        EXPECT_EQ(player.m_weapons[1].pAmmo, player.m_weapons[2].pAmmo) << "one record per type";
        EXPECT_EQ(player.m_weapons[1].pAmmo->info, shells);
    }
    Player().Reset();
    // The hands and the shotgun are both owned defaults, and the later of them, index 2, becomes
    // current.
    EXPECT_EQ(Player().m_currentWeapon, 2);
    EXPECT_TRUE(Player().HasWeapon(0));
    EXPECT_FALSE(Player().HasWeapon(1));
    EXPECT_FALSE(Player().HasWeapon(3)) << "only in a match";
    // The gun is not owned but still reports 7 rounds, since the amount belongs to the ammo record
    // and not to the weapon.
    EXPECT_EQ(Player().GetAmmo(1), 7);
    EXPECT_EQ(Player().GetAltAmmo(1), 2);
    EXPECT_TRUE(Player().HasAmmo(0)) << "no ammo: always loaded";
    // Ownership depends on the game mode at the time the list is built, so the list has to be
    // rebuilt before the change of mode shows.
    Game().m_gameMode = GM_DEATHMATCH;
    Player().BuildWeaponList();
    EXPECT_FALSE(Player().HasWeapon(0)) << "not allowed in a match";
    Game().m_gameMode = GM_SINGLEPLAYER;
    EXPECT_TRUE(m_messages.Warnings().empty()) << m_messages.All();
}

TEST_F(WeaponDefinitionsTest, TheKeysFillTheSpawnedWeapons) {
    Load("hands 0 { actor 3000 }\n"
         "gun 1 { actor 3001 allowLand 0 allowUnderwater 1 hasScope 1 maxTrackingDegrees 90 priority 4\n"
         "  projectileParticle 12 scopeRotateAxis 2 ammoConsumption 3 charMeshIndex 1 offset \"1 2 3\"\n"
         "  readySound \"ready\" slot 5 pickupTypeID 1003 maxRoll 0.5 scopeScale \"2 2 2\" }\n");
    Spawn();
    qelPlayerWeapon* hands = Player().WeaponActorAt(0);
    qelPlayerWeapon* gun = Player().WeaponActorAt(1);
    ASSERT_NE(hands, nullptr);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(hands->m_pOwner, &Player());
    EXPECT_EQ(hands->m_weaponFlags, WEAPON_ALLOWLAND) << "absent flag keys keep the new weapon's";
    // Without a priority key a weapon gets the largest int32, so within a slot it loses to any
    // weapon with a smaller positive priority, such as the gun's 4.
    EXPECT_EQ(hands->priority, 0x7fffffff);
    EXPECT_EQ(hands->m_scopeScale, qelVec3(0.0f, 0.0f, 0.0f));
    // Each flag key sets or clears its own bit: allowLand 0 removes the land flag a new weapon
    // starts with, and the two keys set to 1 add theirs.
    EXPECT_EQ(gun->m_weaponFlags, WEAPON_ALLOWUNDERWATER | WEAPON_HASSCOPE);
    // The key is in degrees and the field in radians: 90 x pi / 180 = 1.5707963.
    EXPECT_FLOAT_EQ(gun->maxTrackingAngle, 1.5707963f);
    EXPECT_EQ(gun->priority, 4);
    EXPECT_EQ(gun->projectileParticle, 12);
    EXPECT_EQ(gun->altProjectileParticle, -1);
    EXPECT_EQ(gun->m_scopeRotateAxis, SCOPE_AXIS_Z);
    EXPECT_EQ(gun->ammoConsumption, 3);
    EXPECT_EQ(gun->charMeshIndex, 1);
    EXPECT_EQ(gun->m_offset, qelVec3(1.0f, 2.0f, 3.0f));
    EXPECT_STREQ(gun->readySound.c_str(), "ready");
    EXPECT_EQ(gun->slot, 5);
    EXPECT_EQ(gun->pickupTypeID, 1003);
    EXPECT_EQ(gun->maxRoll, 0.5f);
    EXPECT_FALSE(Player().CanUseWeapon(1, false)) << "allowLand 0: not on land";
    // The test's weapon actors carry no components: they stay idle, warned.
    const std::vector<std::string> idle = {"Weapon actor type 3000 has no script component and stays idle\n",
                                           "Weapon actor type 3001 has no script component and stays idle\n"};
    EXPECT_EQ(m_messages.Warnings(), idle);
}

// Definitions come from mods: what the game cannot use is a warning, the
// field keeping its default or the entry its actor-less place.
TEST_F(WeaponDefinitionsTest, FaultsInTheDefinitionsWarnAndKeepDefaults) {
    // The values lie outside what the fields accept: 40000 and -40000 do not fit a signed 16-bit
    // number, 256 does not fit a byte, and 3 is past the last axis, 2. Each is refused outright
    // and not cut down to fit, so 256 does not become 0 by wrapping but by default.
    Load("hands 0 { actor 3000 projectileParticle 40000 scopeRotateAxis 3 ammoConsumption 256 charMeshIndex -40000 }\n"
         "crate 1 { actor 3002 ammo \"rockets\" altAmmo \"plasma\" }\n"
         "ghost 2 { actor 4444 }\n");
    Spawn();
    const qelPlayerWeapon* hands = Player().WeaponActorAt(0);
    ASSERT_NE(hands, nullptr);
    EXPECT_EQ(hands->projectileParticle, -1);
    EXPECT_EQ(hands->m_scopeRotateAxis, SCOPE_AXIS_X);
    EXPECT_EQ(hands->ammoConsumption, 0);
    EXPECT_EQ(hands->charMeshIndex, -1);
    // The unusable entries keep their index and have a null actor, so callers of WeaponActorAt
    // must expect null even for a defined weapon.
    EXPECT_EQ(Player().WeaponActorAt(1), nullptr);
    EXPECT_EQ(Player().WeaponActorAt(2), nullptr);
    EXPECT_EQ(g_weaponTables.ammo[1], nullptr);
    EXPECT_TRUE(Player().HasAmmo(1)) << "an undefined ammo: none used";
    // The whole list is compared in order: the ammo names are reported while the tables are built,
    // the actor faults later, weapon by weapon, during the spawn.
    const std::vector<std::string> expected = {
        "Undefined ammo: rockets\n",
        "Undefined alt ammo: plasma\n",
        "Weapon actor type 3000 has no script component and stays idle\n",
        "Weapon 0: projectileParticle 40000 is out of range and is ignored\n",
        "Weapon 0: scopeRotateAxis 3 is out of range and is ignored\n",
        "Weapon 0: ammoConsumption 256 is out of range and is ignored\n",
        "Weapon 0: charMeshIndex -40000 is out of range and is ignored\n",
        "Weapon 1: actor type 3002 is no qelPlayerWeapon\n",
        "Weapon 2: actor type 4444 is no qelPlayerWeapon\n",
    };
    EXPECT_EQ(m_messages.Warnings(), expected);
}

TEST_F(WeaponDefinitionsTest, WithoutWeaponsTheStartAndTheSpawnWarn) {
    Load("");
    GivePuppet();
    Player().SpawnWeapons();
    // The same warning is expected twice, once from the start and once from SpawnWeapons.
    const std::vector<std::string> expected(2, "WARNING: No weapons exist in database!\n");
    EXPECT_EQ(m_messages.Warnings(), expected);
    EXPECT_EQ(Player().WeaponCount(), 0);
}

}  // namespace weaponDefinitionsTest
