// The cheat commands that give: every weapon but those kept from cheats,
// the match weapons, full ammo, and one inventory item, on weapon, ammo and
// actor definitions read from a test package.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/cheatTestSupport.h"

namespace giftCommandsTest {

using cheattest::ACHIEVEMENTS_WARNING;
using cheattest::CheatToggleTest;

// Runs the giving console commands against a player built from a small weapon and ammo table, then
// compares ownership, ammo counts, HUD lines and the number of announcements. The fixture loads
// the definitions first, and only then builds the player's weapon list and spawns the weapons from
// them. Weapon indexes in the tests are the numbers in GIFT_WEAPONS: 1 is the gun with both kinds
// of ammunition, 2 the one withheld from cheats.
const char* const GIFT_AMMO = "shells { max 50 }\ncells { max 20 }\n";
const char* const GIFT_WEAPONS =
    "hands 0 { actor 3000 owned 1 defaultWeapon 1 }\n"
    "gun 1 { actor 3001 ammo \"shells\" initialAmmoAmount 4 altAmmo \"cells\" initialAltAmmoAmount 2 }\n"
    "keepsake 2 { actor 3001 noCheatGiveWeapons 1 }\n"
    "match 3 { actor 3001 onlyMultiplayer 1 allowMultiplayer 1 }\n";

class CheatGiftTest : public CheatToggleTest {
protected:
    void SetUp() override {
        CheatToggleTest::SetUp();
        LoadDefinitions({{"defs/weaponInfo.txt", GIFT_WEAPONS},
                         {"defs/ammoInfo.txt", GIFT_AMMO},
                         {"defs/actors/weapons.txt", playertest::WEAPON_ACTORS}});
        GivePuppet();
        Player().BuildWeaponList();
        Player().SpawnWeapons();
        Game().m_gameState = GS_LEVEL;
        // Drops what the set-up itself logged, so that the exact comparisons below see only what a
        // test's own commands produce.
        Forget();
    }
    // One flag per weapon index, so a single comparison shows both what was given and what was
    // held back.
    std::vector<bool> Owned() {
        std::vector<bool> owned;
        for (int32 i = 0; i < Player().WeaponCount(); i++) owned.push_back(Player().HasWeapon(i));
        return owned;
    }
};

TEST_F(CheatGiftTest, GiveWeaponsSkipsTheKeepsakeAndFillsAltAmmoNeverAbove) {
    ASSERT_EQ(Owned(), (std::vector<bool>{true, false, false, false}));
    // Starts at 5, below the cells maximum of 20, so the 20 expected later can only come from the
    // command.
    Player().m_weapons[1].pAltAmmo->amount = 5;
    Cmd_ExecuteString("giveweapons", 0);
    EXPECT_FALSE(Player().HasWeapon(2)) << "marked noCheatGiveWeapons";
    EXPECT_TRUE(Player().HasWeapon(1));
    EXPECT_EQ(Player().GetAmmo(1), 50);
    EXPECT_EQ(Player().GetAltAmmo(1), 20);
    EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll [cheatmsg_allweapons] 120"});
    EXPECT_EQ(Announcements(), 1);

    Player().m_weapons[1].pAltAmmo->amount = 25;
    Cmd_ExecuteString("giveweapons", 0);
    EXPECT_EQ(Player().GetAltAmmo(1), 25) << "a count above the maximum is left alone";
}

TEST_F(CheatGiftTest, GiveMPWeaponsGivesOnlyTheMatchWeapons) {
    Cmd_ExecuteString("givempweapons", 0);
    EXPECT_EQ(Owned(), (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(HudLines().empty());
    EXPECT_EQ(Announcements(), 1);
}

TEST_F(CheatGiftTest, GiveAmmoFillsEveryCount) {
    // Only the hands are owned at this point, so the gun's counts must fill to 50 and 20 although
    // the player does not have the gun.
    Player().m_weapons[1].pAmmo->amount = 3;
    Player().m_weapons[1].pAltAmmo->amount = 1;
    Cmd_ExecuteString("giveammo", 0);
    EXPECT_EQ(Player().GetAmmo(1), 50);
    EXPECT_EQ(Player().GetAltAmmo(1), 20);
    EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll GOT ALL AMMO\n 120"});
    EXPECT_EQ(Announcements(), 1);
}

TEST_F(CheatGiftTest, GiveInventoryCountsTheItemEvenWithoutADefinition) {
    // No loaded definition has this number. The count still rises to 1, but the usage line is
    // printed in place of a HUD message and nothing is announced.
    Cmd_ExecuteString("giveinventory 99999", 0);
    EXPECT_EQ(Player().m_inventory.GetCount(99999), 1);
    EXPECT_EQ(m_system.All(), std::string(ACHIEVEMENTS_WARNING) + "giveinventory <actor type id>\n");
    EXPECT_TRUE(HudLines().empty());
    EXPECT_EQ(Announcements(), 0);

    Forget();
    Cmd_ExecuteString("giveinventory 3000", 0);
    EXPECT_EQ(Player().m_inventory.GetCount(3000), 1);
    EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll RECEIVED Hands\n 120"});
    EXPECT_EQ(Announcements(), 1);

    Forget();
    Cmd_ExecuteString("giveinventory", 0);
    EXPECT_EQ(m_system.All(), "giveinventory <actor type id>\n");
}

}  // namespace giftCommandsTest
