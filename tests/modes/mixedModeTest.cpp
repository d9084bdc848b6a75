// The mixed mode over the stand-in game with the session as a host: the
// random weapon of every respawn from the engine generator's two draws, its
// ammunition, the switch to it, the level start's draw and a client that
// draws nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/gameModes/gameModeRNG.h"
#include "math/random.h"
#include "modes/matchRecorders.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

namespace mixedModeTest {

// The table must match the mode's own in content and order, since a draw picks by position. It
// includes 5, which the fixture leaves without ammunition, and 31, which it leaves undefined.
const int32 TABLE[19] = {3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 19, 25, 26, 27, 28, 29, 31};

// The first seed from 1 whose first random byte passes the test.
template <typename Test>
uint32 SeedWhoseFirstByte(Test test) {
    // Has no upper limit and ends at the first seed that passes, so the test must be one that some
    // byte can meet. It leaves the generator one draw further on; callers set the seed again
    // before using it.
    for (uint32 seed = 1;; seed++) {
        qelMath::SetRandomSeed(seed);
        if (test(qelMath::RandByte())) return seed;
    }
}

// What the two draws of a seed give: the weapon by the byte and the table.
int32 ExpectedWeapon(uint32 seed) {
    // Draws in the mode's order, byte first and then the integer, even when the byte alone
    // decides. A byte of 10 gives 21; with 11 and an integer of 20, 20 % 19 is 1 and TABLE[1]
    // gives 4.
    qelMath::SetRandomSeed(seed);
    const uint8 byte = qelMath::RandByte();
    const int32 r = qelMath::Rand();
    return byte > 10 ? TABLE[r % 19] : 21;
}

class MixedModeTest : public MatchFixture<qelGameModeRNG> {
protected:
    MixedModeTest() {
        // Weapons 0 to 30 are defined; 31 is not. Every weapon but 5 has an
        // ammo type whose maximum is 100 plus its index.
        std::string text;
        for (int32 i = 0; i <= 30; i++) text += "W" + std::to_string(i) + " " + std::to_string(i) + " { slot 1 }\n";
        const std::string weapons = m_dir.Write("weapons.txt", text);
        m_game->m_weaponDefs.LoadFile(weapons.c_str(), true);
        // A maximum that differs per weapon shows whose ammunition was filled: weapon 8 must end
        // at 108.
        for (int32 i = 0; i < 32; i++) m_types[i].max = 100 + i;
        Join(1);
        Player(1).m_netNode = 1;
        Arm(Player(1));
    }
    // Gives the player 32 empty weapon and ammunition entries, which also wipes what an earlier
    // case had given.
    void Arm(qelPlayer& player) {
        player.m_weapons.Empty();
        player.m_ammo.Empty();
        for (int32 i = 0; i < 32; i++) {
            player.m_weapons.Push(playerWeaponEntry_t());
            player.m_ammo.Push({0, 0.0f, &m_types[i]});
        }
        for (int32 i = 0; i < 32; i++) {
            // The addresses are taken in a second loop, once all records are in place, because a
            // growing array may move the ones it has. Weapon 5 is left without a pointer.
            if (i != 5) player.m_weapons[static_cast<uint32>(i)].pAmmo = &player.m_ammo[static_cast<uint32>(i)];
        }
    }
    TempDir m_dir;
    ammoInfo_t m_types[32];
};

TEST_F(MixedModeTest, TheRandomByteAndTheTableChooseTheWeaponAndItsAmmo) {
    const uint32 fallback = SeedWhoseFirstByte([](uint8 b) { return b == 10; });
    const uint32 table = SeedWhoseFirstByte([](uint8 b) { return b == 11; });
    uint32 noAmmo = 0;
    // Looks for a seed whose two draws together lead to weapon 5, the one without ammunition.
    for (uint32 seed = 1; !noAmmo; seed++) {
        if (ExpectedWeapon(seed) == 5) noAmmo = seed;
    }
    const struct {
        const char* name;
        uint32 seed;
        int32 amount;  // -1: the type's maximum
    } cases[] = {
        {"byte 10: the fallback with one round", fallback, 1},
        {"byte 11: the table", table, -1},
        {"a weapon without ammo: amount 0", noAmmo, 0},
    };
    for (const auto& c : cases) {
        const int32 weapon = ExpectedWeapon(c.seed);
        // The case's amount applies unless it is -1; then a table weapon such as 14 expects its
        // maximum, 114.
        const int32 amount = c.amount >= 0 ? c.amount : 100 + weapon;
        if (c.seed == fallback) {
            EXPECT_EQ(weapon, 21);
        }
        Arm(Player(1));
        Player(1).m_pendingWeapon = -1;
        Forget();
        // ExpectedWeapon has used up the seed's draws, so it is set again for the mode to repeat
        // them.
        qelMath::SetRandomSeed(c.seed);
        m_mode.RespawnWithRandomWeapon(1);
        EXPECT_TRUE(Player(1).HasWeapon(weapon)) << c.name;
        if (weapon != 5) {
            EXPECT_EQ(Player(1).m_ammo[static_cast<uint32>(weapon)].amount, amount) << c.name;
        }
        EXPECT_EQ(Player(1).m_pendingWeapon, weapon) << c.name;
        EXPECT_EQ(Player(1).m_changeDelay, 10) << c.name;
        // The order matters to the receiver: the weapon is given after the respawn and not to the
        // player as he was before it.
        ASSERT_EQ(Types(), (std::vector<uint8>{NETCMD_RESPAWNPLAYER, NETCMD_GIVEWEAPON})) << c.name;
        // The command carries three 32-bit values: player, weapon and amount. For the fallback
        // these are 1, 21 and 1.
        std::vector<uint8> expected = Int32Bytes(1);
        for (int32 value : {weapon, amount}) {
            const std::vector<uint8> bytes = Int32Bytes(value);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(m_net.Bytes(1), expected) << c.name;
    }
}

TEST_F(MixedModeTest, AnUndefinedWeaponIsPassedOverAfterBothDraws) {
    ScopedCvar dev(developer, "1");
    uint32 undefined = 0;
    for (uint32 seed = 1; !undefined; seed++) {
        if (ExpectedWeapon(seed) == 31) undefined = seed;
    }
    qelMath::SetRandomSeed(undefined);
    // Records the generator's state after one byte and one integer. The mode has to reach the same
    // state even though it gives nothing, so later draws do not depend on whether a weapon was
    // defined.
    qelMath::RandByte();
    qelMath::Rand();
    const uint64 afterTwoDraws = qelMath::GetRandomSeed();
    qelMath::SetRandomSeed(undefined);
    m_mode.RespawnWithRandomWeapon(1);
    EXPECT_EQ(qelMath::GetRandomSeed(), afterTwoDraws);
    EXPECT_EQ(Types(), std::vector<uint8>{NETCMD_RESPAWNPLAYER}) << "nothing sent";
    EXPECT_EQ(Player(1).m_pendingWeapon, -1);
    EXPECT_EQ(m_system.Warnings().back(),
              "qelGameModeRNG::RespawnWithRandomWeapon: weapon 31 has no definition; nothing given\n");
}

TEST_F(MixedModeTest, TheLevelStartAndTheRespawnOfTheDeadDrawToo) {
    m_mode.SetupPlayer(1, 0);
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_RESPAWNPLAYER, NETCMD_GIVEWEAPON}));
    Forget();
    qelPuppet* puppet = Player(1).Puppet();
    puppet->PlayerFlags |= PF_DEAD;
    // Dead since tick 0 and now at tick 181, the puppet is respawned by this one check, with a
    // weapon drawn as at the level start.
    puppet->gameTicks = 181;
    puppet->deathTick = 0;
    m_mode.CheckDeadPlayer(1);
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_RESPAWNPLAYER, NETCMD_GIVEWEAPON}));
}

TEST_F(MixedModeTest, AClientFollowsTheHostAndDrawsNothing) {
    m_net.SetRole(NETROLE_CLIENT);
    qelMath::SetRandomSeed(99);
    // Comparing the state from before and after catches a draw even if its result is thrown away.
    const uint64 seed = qelMath::GetRandomSeed();
    m_mode.RespawnPlayer(1, -1);
    m_mode.RespawnWithRandomWeapon(1);
    EXPECT_EQ(qelMath::GetRandomSeed(), seed);
    EXPECT_EQ(Player(1).m_pendingWeapon, -1);
    EXPECT_TRUE(m_net.commands.empty());
}

}  // namespace mixedModeTest
