// The build's data check builds every map's level script as the play loop
// builds it: the game's own package passes, and the same package with a
// level script that does not build, or without the file its map names,
// fails naming the script.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dataCheckRun.h"
#include "support/tempDir.h"

namespace levelScriptDataCheckTest {

constexpr const char* DEMO_SCRIPT = "scripts/levels/demo.txt";

TEST(LevelScriptDataCheck, TheGamesPackagePasses) {
    TempDir dir;
    EXPECT_EQ(RunDataCheck(dir, QEL_GAME_PACKAGE), 0) << dir.Read("check.txt");
}

TEST(LevelScriptDataCheck, ALevelScriptThatDoesNotBuildOrIsMissingFailsTheCheck) {
    TempDir dir;
    const std::string broken = RepackedGame(dir, DEMO_SCRIPT, "$script 1\n{\n    noSuchFunction();\n}\n");
    EXPECT_EQ(RunDataCheck(dir, broken), 1);
    EXPECT_NE(dir.Read("check.txt").find("scripts/levels/demo.txt: the level script does not build"),
              std::string::npos)
        << dir.Read("check.txt");

    const std::string missing = RepackedGame(dir, DEMO_SCRIPT, std::nullopt);
    EXPECT_EQ(RunDataCheck(dir, missing), 1);
    EXPECT_NE(dir.Read("check.txt").find("scripts/levels/demo.txt: the level script of levels/demo.map is missing"),
              std::string::npos)
        << dir.Read("check.txt");
}

// The weapons the game's start walks must run from 0 without gaps and name
// ammo types and player-weapon actors that exist.
TEST(WeaponDataCheck, WeaponsOutOfOrderOrNamingWhatDoesNotExistFailTheCheck) {
    struct row_t {
        const char* weapons;
        const char* message;
    };
    const row_t rows[] = {
        {"a 0 { actor 3000 }\nb 2 { actor 3001 }\n", "weapon 1 is missing"},
        {"a 0 { actor 3000 ammo \"ammo_missiles\" }\n", "weapon 0 names the undefined ammo \"ammo_missiles\""},
        {"a 0 { actor 3000 altAmmo \"ammo_gel\" }\n", "weapon 0 names the undefined altAmmo \"ammo_gel\""},
        {"a 0 { actor 20000 }\n", "weapon 0: actor type 20000 is no qelPlayerWeapon"},
    };
    for (const row_t& row : rows) {
        TempDir dir;
        const std::string package = RepackedGame(dir, "defs/weaponInfo.txt", row.weapons);
        EXPECT_EQ(RunDataCheck(dir, package), 1) << row.weapons << dir.Read("check.txt");
        EXPECT_NE(dir.Read("check.txt").find(row.message), std::string::npos) << dir.Read("check.txt");
    }
}

// A weapon or ammo pickup that names what the game does not know could never
// be taken.
TEST(PickupDataCheck, PickupsNamingNoKnownWeaponOrAmmoFailTheCheck) {
    struct row_t {
        const char* pickups;
        const char* message;
    };
    const row_t rows[] = {
        {"Gun 1100 { className \"qelWeaponPickup\" pickup.weapon.definition 7 }\n",
         "actor Gun (1100): weapon pickup names no known weapon (7)"},
        {"Box 1101 { className \"qelAmmoPickup\" pickup.ammo.definition \"ammo_gel\" }\n",
         "actor Box (1101): ammo pickup names no known ammo type (\"ammo_gel\")"},
        {"Box 1101 { className \"qelAmmoPickup\" }\n", "actor Box (1101): ammo pickup names no known ammo type (\"\")"},
    };
    for (const row_t& row : rows) {
        TempDir dir;
        const std::string package = RepackedGame(dir, "defs/actors/pickups.txt", row.pickups);
        EXPECT_EQ(RunDataCheck(dir, package), 1) << row.pickups << dir.Read("check.txt");
        EXPECT_NE(dir.Read("check.txt").find(row.message), std::string::npos) << dir.Read("check.txt");
    }
}

}  // namespace levelScriptDataCheckTest
