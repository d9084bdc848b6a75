// "LocalPlayer" and its inventory from scripts: each method answers as the
// record's own call, and indices outside the record answer 0 or false.

#include "game/gameDefs.h"
#include "game/player/player.h"
#include "game/sorvanGame.h"
#include "script/scriptValueSupport.h"

using namespace AngelScript;

namespace scriptPlayerTest {

// Gives the local player a small record with known numbers. Weapon 0 is owned and has no ammo
// attached. Weapon 1 is not owned, and draws on ammo 0 (3 shells) for its main fire and ammo 1 (no
// cells) for its alternate fire.
class ScriptPlayerTest : public ScriptValueTest {
protected:
    void SetUp() override {
        ScriptValueTest::SetUp();
        qelPlayer& player = Player();
        player.m_ammo.Empty();
        // The order of the pushes sets the indices: shells are 0 and cells are 1. Each entry
        // points at a member of this fixture, so the entries must be gone before the fixture is.
        player.m_ammo.Push({3, 0.0f, &m_shells});
        player.m_ammo.Push({0, 0.0f, &m_cells});
        player.m_weapons.Empty();
        player.m_weapons.PushNew()->owned = true;
        playerWeaponEntry_t* gun = player.m_weapons.PushNew();
        // These pointers are taken only after both ammo entries are in place. Pushing more ammo
        // below this point could leave them pointing at moved entries.
        gun->pAmmo = &player.m_ammo[0];
        gun->pAltAmmo = &player.m_ammo[1];
        player.m_currentWeapon = 0;
        player.m_cmd.buttons = BC_JUMP | BC_ALTFIRE;
        // Slots 1 and 9 get different times, so an answer from the wrong slot shows. Slot 9 is the
        // last one: the script's request for 10 must answer 0.
        player.m_cmd.buttonHeldTime[1] = 7;
        player.m_cmd.buttonHeldTime[9] = 4;
    }
    // The player belongs to the game and not to the fixture, so what the tests changed is put back
    // by hand. Weapons go before ammo because their entries point into it, and the base comes last
    // because Player() needs the local game.
    void TearDown() override {
        qelPlayer& player = Player();
        player.m_weapons.Empty();
        player.m_ammo.Empty();
        player.m_inventory.Reset();
        player.m_cmd = qelPlayerInput();
        player.m_pendingWeapon = -1;
        player.m_changeDelay = 0;
        ScriptValueTest::TearDown();
    }
    // Dereferences both the local game and its player 0 without a check, so it may be called only
    // while both exist.
    static qelPlayer& Player() { return *qelGame::cLocal->GetLocalPlayer(0); }

    // The limit of 10 leaves room for the 3 + 4 = 7 shells that GiveWeapon brings about, so the
    // cap does not affect that sum.
    ammoInfo_t m_shells{.max = 10};
    ammoInfo_t m_cells{.max = 5};
};

TEST_F(ScriptPlayerTest, EachMethodAnswersAsTheRecord) {
    // All the plain questions come before GiveWeapon and ConsumeAmmo, because those two work on
    // the state being asked about. Moving a question below them would change its answer:
    // GetAmmo(1) is 3 before the gift and 7 after it.
    ASSERT_EQ(RunScript("uint16 buttons, held, lastHeld, heldPast, heldNegative;\n"
                        "int current, ammo, alt, ammoPast, altNegative;\n"
                        "bool has0, has1, hasPast, hasAmmo, hasAlt, hasAmmoPast, hasAltNegative;\n"
                        "bool noActor, noWeapon, given, givenPast;\n"
                        "int ammoAfter, currentAfter;\n"
                        "void run() {\n"
                        "  buttons = LocalPlayer.Buttons();\n"
                        "  held = LocalPlayer.ButtonHeldTime(1);\n"
                        "  lastHeld = LocalPlayer.ButtonHeldTime(9);\n"
                        "  heldPast = LocalPlayer.ButtonHeldTime(10);\n"
                        "  heldNegative = LocalPlayer.ButtonHeldTime(-1);\n"
                        "  current = LocalPlayer.CurrentWeaponID();\n"
                        "  ammo = LocalPlayer.GetAmmo(1);\n"
                        "  alt = LocalPlayer.GetAltAmmo(1);\n"
                        "  ammoPast = LocalPlayer.GetAmmo(2);\n"
                        "  altNegative = LocalPlayer.GetAltAmmo(-1);\n"
                        "  has0 = LocalPlayer.HasWeapon(0);\n"
                        "  has1 = LocalPlayer.HasWeapon(1);\n"
                        "  hasPast = LocalPlayer.HasWeapon(2);\n"
                        "  hasAmmo = LocalPlayer.HasAmmo(1);\n"
                        "  hasAlt = LocalPlayer.HasAltAmmo(1);\n"
                        "  hasAmmoPast = LocalPlayer.HasAmmo(2);\n"
                        "  hasAltNegative = LocalPlayer.HasAltAmmo(-1);\n"
                        "  noActor = LocalPlayer.Actor() is null;\n"
                        "  noWeapon = LocalPlayer.WeaponActor() is null;\n"
                        "  givenPast = LocalPlayer.GiveWeapon(2, 1);\n"
                        "  given = LocalPlayer.GiveWeapon(1, 4);\n"
                        "  LocalPlayer.ConsumeAmmo(1);\n"
                        "  ammoAfter = LocalPlayer.GetAmmo(1);\n"
                        "  currentAfter = LocalPlayer.CurrentWeaponID();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<uint16>("buttons"), BC_JUMP | BC_ALTFIRE);
    EXPECT_EQ(TestGlobal<uint16>("held"), 7);
    EXPECT_EQ(TestGlobal<uint16>("lastHeld"), 4);
    // Index 10 is one past the last slot and -1 is below the first, so both ends of the range are
    // tried.
    EXPECT_EQ(TestGlobal<uint16>("heldPast"), 0);
    EXPECT_EQ(TestGlobal<uint16>("heldNegative"), 0);
    EXPECT_EQ(TestGlobal<int>("current"), 0);
    EXPECT_EQ(TestGlobal<int>("ammo"), 3);
    // A true reading, since the cells entry holds none. The two zeros after it come from indices
    // outside the record, and the number alone does not tell these cases apart.
    EXPECT_EQ(TestGlobal<int>("alt"), 0);
    EXPECT_EQ(TestGlobal<int>("ammoPast"), 0);
    EXPECT_EQ(TestGlobal<int>("altNegative"), 0);
    EXPECT_TRUE(TestGlobal<bool>("has0"));
    EXPECT_FALSE(TestGlobal<bool>("has1"));
    EXPECT_FALSE(TestGlobal<bool>("hasPast"));
    // True although weapon 1 is not owned: the answer follows the ammo the entry points at, not
    // ownership.
    EXPECT_TRUE(TestGlobal<bool>("hasAmmo"));
    EXPECT_FALSE(TestGlobal<bool>("hasAlt"));
    EXPECT_FALSE(TestGlobal<bool>("hasAmmoPast"));
    EXPECT_FALSE(TestGlobal<bool>("hasAltNegative"));
    // The fixture sets up neither actor, and the script receives null handles that it can test.
    EXPECT_TRUE(TestGlobal<bool>("noActor"));
    EXPECT_TRUE(TestGlobal<bool>("noWeapon"));
    EXPECT_FALSE(TestGlobal<bool>("givenPast"));
    EXPECT_TRUE(TestGlobal<bool>("given"));
    EXPECT_EQ(TestGlobal<int>("ammoAfter"), 7) << "3 + 4; the unarmed current weapon consumes nothing";
    // Giving a weapon does not switch to it at once. The current weapon stays 0, and the request
    // waits in m_pendingWeapon.
    EXPECT_EQ(TestGlobal<int>("currentAfter"), 0);
    EXPECT_TRUE(Player().HasWeapon(1));
    EXPECT_EQ(Player().m_pendingWeapon, 1) << "a new weapon: the switch is asked for";
}

TEST_F(ScriptPlayerTest, TheInventoryGivesTakesAndCounts) {
    // Take returns how many are left, so two of item 5 give 1 and then 0. Taking an item that is
    // not there also gives 0. Item 8 is given just before Reset because the entry for 5 is already
    // gone by then, and Reset would otherwise have nothing to remove.
    ASSERT_EQ(RunScript("bool gaveNone, pickedBefore, pickedAfter;\n"
                        "int count, takenFirst, takenLast, takenMissing, takenNone, countAfter;\n"
                        "void run() {\n"
                        "  qPlayerInventory@ items = LocalPlayer.Inventory();\n"
                        "  gaveNone = items.Give(-1);\n"
                        "  items.Give(5);\n"
                        "  items.Give(5);\n"
                        "  count = items.GetCount(5);\n"
                        "  takenFirst = items.Take(5);\n"
                        "  pickedBefore = items.HasBeenPickedUpBefore(5);\n"
                        "  takenLast = items.Take(5);\n"
                        "  pickedAfter = items.HasBeenPickedUpBefore(5);\n"
                        "  countAfter = items.GetCount(5);\n"
                        "  takenMissing = items.Take(6);\n"
                        "  takenNone = items.Take(-1);\n"
                        "  items.Give(8);\n"
                        "  items.Reset();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_FALSE(TestGlobal<bool>("gaveNone"));
    EXPECT_EQ(TestGlobal<int>("count"), 2);
    EXPECT_EQ(TestGlobal<int>("takenFirst"), 1);
    // HasBeenPickedUpBefore follows the entry and is no lasting history: it is true while one item
    // remains and false once the last is taken.
    EXPECT_TRUE(TestGlobal<bool>("pickedBefore"));
    EXPECT_EQ(TestGlobal<int>("takenLast"), 0) << "the last one: the entry goes";
    EXPECT_FALSE(TestGlobal<bool>("pickedAfter"));
    EXPECT_EQ(TestGlobal<int>("countAfter"), 0);
    EXPECT_EQ(TestGlobal<int>("takenMissing"), 0);
    EXPECT_EQ(TestGlobal<int>("takenNone"), 0);
    // Read from the player's own record, not through the script.
    EXPECT_EQ(Player().m_inventory.EntryCount(), 0u) << "Reset empties it";
}

}  // namespace scriptPlayerTest
