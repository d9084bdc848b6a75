// The weapon selection commands of the bindings on weapons armed by hand:
// "weapon", "weaponslot", "weapnext", "weapprev" and "changeammotype", the
// wheel's turning direction they ask for and the SelectWeapon message a
// network game sends after a change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/playerTestSupport.h"
#include "support/playRecorders.h"

using namespace playertest;

namespace weaponCommandsTest {

// The HUD's wheel resets: "wheel <player> back" or "wheel <player> forward".
class WheelRecorder : public recorders::HudRecorder {
public:
    using HudRecorder::HudRecorder;
    // The player id goes into the text, so one log comparison shows whose wheel turned, which way
    // and how often: a backward turn for player 1 reads "wheel 1 back".
    void ResetWeaponSelect(qelPlayer* player, bool backward) override {
        Note("wheel " + std::to_string(player->m_id) + (backward ? " back" : " forward"));
    }
};

// The defaults describe an owned weapon in slot 1 with 5 rounds, no alternate record and the
// largest int32 as priority, so a table row names just the fields its case depends on.
struct weaponSpec_t {
    int32 slot = 1;
    int32 priority = 0x7fffffff;
    bool owned = true;
    int32 ammo = 5;
    int32 altAmmo = -1;  // -1 no alternate ammo record
};

class WeaponCommandsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // ArmAll overwrites this global, so a copy is taken before the test touches it and
        // TearDown puts it back; otherwise the slot lists of one test would reach the next.
        m_savedTables = g_weaponTables;
        Game().m_gameState = GS_LEVEL;
        Game().SetLocalPlayer(0, 0);
        // Device 1 and player 1 are paired here, which is what lets a command issued with device 1
        // act on the second player.
        Game().SetLocalPlayer(1, 1);
        GivePuppet(0);
    }
    void TearDown() override {
        g_weaponTables = m_savedTables;
        PlayerTest::TearDown();
    }

    // Arms player 0 with the weapons in order (ammo records of its own) and
    // fills the slot lists from their slots, as the weapon tables are built.
    void ArmAll(const std::vector<weaponSpec_t>& specs, int32 current) {
        // The weapons go before the ammo list is emptied, because they hold pointers to the
        // records in it.
        ReleaseWeapons();
        Player().m_ammo.Empty();
        // Two infos per weapon, the primary at i * 2 and the alternate at i * 2 + 1, so three
        // weapons need six. The vector gets its full size before any address is taken, since
        // growing it later would leave the records pointing at freed memory.
        m_ammo.assign(specs.size() * 2, ammoInfo_t{.max = 100});
        for (size_t i = 0; i < specs.size(); i++) {
            Player().m_ammo.Push({specs[i].ammo, 0.0f, &m_ammo[i * 2]});
            Player().m_ammo.Push({specs[i].altAmmo, 0.0f, &m_ammo[i * 2 + 1]});
        }
        // Arming waits for a second loop: the weapons take addresses of elements in the player's
        // ammo list, so all records must be in place before the first address is taken.
        for (size_t i = 0; i < specs.size(); i++) {
            // An alternate amount of 0 still gives the weapon a record, an empty one, while a
            // negative amount gives it none. The record is pushed in both cases, which keeps the i
            // * 2 arithmetic right: weapon 2 has records 4 and 5.
            playerAmmo_t* alt = specs[i].altAmmo >= 0 ? &Player().m_ammo[uint32(i * 2 + 1)] : nullptr;
            qelPlayerWeapon* weapon = Arm(int32(i), specs[i].priority, specs[i].owned, WEAPON_ALLOWLAND,
                                          &Player().m_ammo[uint32(i * 2)], alt);
            weapon->slot = specs[i].slot;
        }
        g_weaponTables.numWeapons = int32(specs.size());
        // Each list holds the indices of its weapons in ascending order and is padded with -1 up
        // to the weapon count. Weapons in slots 1, 2, 1 give slot 1 the list 0, 2, -1 and slot 2
        // the list 1, -1, -1.
        for (int32 s = 0; s < WEAPON_SLOT_COUNT; s++) {
            g_weaponTables.slots[s].Clear();
            for (size_t i = 0; i < specs.size(); i++) {
                if (specs[i].slot == s) g_weaponTables.slots[s].Push(int32(i));
            }
            while (g_weaponTables.slots[s].Length() < specs.size()) g_weaponTables.slots[s].Push(-1);
        }
        Player().m_currentWeapon = current;
        // A pending weapon of -1 means that no change is asked for, so a test can tell an ignored
        // command from one that chose weapon 0.
        Player().m_pendingWeapon = -1;
        Player().m_changeDelay = 0;
        // Log and messages are cleared last, so nothing noted while arming counts against the
        // command under test.
        m_log.clear();
        m_network.commands.clear();
    }

    // The log must stay declared before the HUD that is constructed with it, as members are
    // initialized in declaration order.
    recorders::Log m_log;
    WheelRecorder m_hud{m_log};
    SessionInRole m_network;
    std::vector<ammoInfo_t> m_ammo;
    weaponTables_t m_savedTables;
};

// A null expectedWheel stands for an empty log, that is, no wheel reset at all.
struct commandRow_t {
    const char* name;
    std::vector<weaponSpec_t> weapons;
    int32 current;
    const char* command;
    int32 expectedPending;  // -1: nothing changes
    const char* expectedWheel;
};

const weaponSpec_t SLOT1{.slot = 1};
const weaponSpec_t SLOT2{.slot = 2};
const weaponSpec_t UNOWNED1{.slot = 1, .owned = false};
const weaponSpec_t EMPTY1{.slot = 1, .ammo = 0};

TEST_F(WeaponCommandsTest, WeaponAndWeaponSlotChooseAsTheTableSays) {
    // Two rows traced: in slots 1, 2, 1, 1 the list of slot 1 is 0, 2, 3, -1, so from weapon 3 the
    // search wraps to 0, a lower index, and the wheel turns back. Among priorities 0x7fffffff, -5
    // and 400 the last wins, because -5 read as unsigned is 0xfffffffb, the largest of the three.
    const commandRow_t rows[] = {
        {"weapon: another owned one", {SLOT1, SLOT1, SLOT1}, 0, "weapon 2", 2, "wheel 0 forward"},
        {"weapon: a lower one turns back", {SLOT1, SLOT1, SLOT1}, 2, "weapon 1", 1, "wheel 0 back"},
        {"weapon: the current one", {SLOT1, SLOT1}, 1, "weapon 1", -1, nullptr},
        {"weapon: the count", {SLOT1, SLOT1}, 0, "weapon 2", -1, nullptr},
        {"weapon: negative", {SLOT1, SLOT1}, 0, "weapon -1", -1, nullptr},
        {"weapon: unowned", {SLOT1, UNOWNED1}, 0, "weapon 1", -1, nullptr},
        {"weapon: no number", {SLOT1, SLOT1}, 0, "weapon", -1, nullptr},
        // In the current weapon's slot: the next usable one in slot order.
        {"slot cycles forward", {SLOT1, SLOT2, SLOT1, SLOT1}, 0, "weaponslot 1", 2, "wheel 0 forward"},
        {"slot skips the unowned", {SLOT1, UNOWNED1, SLOT1}, 0, "weaponslot 1", 2, "wheel 0 forward"},
        {"slot skips the one without ammo", {SLOT1, EMPTY1, SLOT1}, 0, "weaponslot 1", 2, "wheel 0 forward"},
        {"slot wraps to the head", {SLOT1, SLOT2, SLOT1, SLOT1}, 3, "weaponslot 1", 0, "wheel 0 back"},
        {"slot: only the current one usable", {SLOT1, UNOWNED1, SLOT2}, 0, "weaponslot 1", -1, nullptr},
        // Another slot: the lowest priority as unsigned, the earliest on ties.
        {"other slot: lowest priority",
         {SLOT1, {.slot = 2, .priority = 9}, {.slot = 2, .priority = 3}, {.slot = 2, .priority = 5}},
         0, "weaponslot 2", 2, "wheel 0 forward"},
        {"other slot: 0x7fffffff and negatives lose",
         {SLOT1, {.slot = 2, .priority = 0x7fffffff}, {.slot = 2, .priority = -5}, {.slot = 2, .priority = 400}},
         0, "weaponslot 2", 3, "wheel 0 forward"},
        {"other slot: the earliest of equals",
         {SLOT1, {.slot = 2, .priority = 7}, {.slot = 2, .priority = 7}}, 0, "weaponslot 2", 1, "wheel 0 forward"},
        {"other slot, below the current one", {SLOT2, SLOT2, SLOT1}, 2, "weaponslot 2", 0, "wheel 0 back"},
        {"alternate ammo alone makes a candidate",
         {SLOT1, {.slot = 2, .ammo = 0}, {.slot = 2, .ammo = 0, .altAmmo = 3}}, 0, "weaponslot 2", 2,
         "wheel 0 forward"},
        {"slot 12", {SLOT1, SLOT2}, 0, "weaponslot 12", -1, nullptr},
        {"slot -1", {SLOT1, SLOT2}, 0, "weaponslot -1", -1, nullptr},
        {"an empty slot", {SLOT1, SLOT2}, 0, "weaponslot 5", -1, nullptr},
    };
    for (const commandRow_t& row : rows) {
        SCOPED_TRACE(row.name);
        ArmAll(row.weapons, row.current);
        Cmd_ExecuteString(row.command, 0);
        EXPECT_EQ(Player().m_pendingWeapon, row.expectedPending);
        // The command just records the wanted weapon as pending; the current one stays as it was
        // when the command returns.
        EXPECT_EQ(Player().m_currentWeapon, row.current);
        EXPECT_EQ(m_log, row.expectedWheel ? recorders::Log{row.expectedWheel} : recorders::Log{});
        // A single-player game tells nobody.
        EXPECT_TRUE(m_network.commands.empty());
    }
}

TEST_F(WeaponCommandsTest, MountedPlayersKeepTheirWeapon) {
    for (const char* command : {"weapon 1", "weaponslot 1", "weapnext", "weapprev"}) {
        SCOPED_TRACE(command);
        // With two usable weapons in one slot, each of the four commands would otherwise choose
        // weapon 1, so a pending value of -1 can be put down to the mount.
        ArmAll({SLOT1, SLOT1}, 0);
        Player().Puppet()->PlayerFlags |= PF_MOUNTED;
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(Player().m_pendingWeapon, -1);
        EXPECT_TRUE(m_log.empty());
    }
}

TEST_F(WeaponCommandsTest, TheIssuingDevicesPlayerChanges) {
    GivePuppet(1);
    Arm(0, 5, true, WEAPON_ALLOWLAND, nullptr, nullptr, 1);
    Arm(1, 5, true, WEAPON_ALLOWLAND, nullptr, nullptr, 1);
    // Player 0 is armed last because ArmAll also fills the slot lists both players' commands use
    // and clears the log.
    ArmAll({SLOT1, SLOT1}, 0);
    Cmd_ExecuteString("weapon 1", 1);
    EXPECT_EQ(Player(1).m_pendingWeapon, 1);
    EXPECT_EQ(Player(0).m_pendingWeapon, -1);
    EXPECT_EQ(m_log, recorders::Log{"wheel 1 forward"});
}

TEST_F(WeaponCommandsTest, AClientSendsTheChangeAfterEachCommand) {
    m_network.SetRole(NETROLE_CLIENT);
    Player().m_id = 0;
    const struct {
        const char* command;
        int32 current;
        int32 pending;
    } rows[] = {{"weapon 2", 0, 2}, {"weaponslot 1", 0, 1}, {"weapnext", 0, 1}, {"weapprev", 0, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // From weapon 0, "weaponslot 1" finds weapons 1 and 2 with equal priority and takes the
        // earlier one, while "weapprev" has nothing below 0 and wraps to 2.
        ArmAll({SLOT2, SLOT1, SLOT1}, row.current);
        Cmd_ExecuteString(row.command, 0);
        ASSERT_EQ(Player().m_pendingWeapon, row.pending);
        // This is an ASSERT because the checks after it read the first message, which must exist.
        ASSERT_EQ(m_network.commands.size(), 1u);
        EXPECT_EQ(m_network.commands[0].type, 31);
        // Player id byte, then the weapon as a big-endian int32.
        EXPECT_EQ(m_network.Bytes(0), (std::vector<uint8>{0, 0, 0, 0, uint8(row.pending)}));
    }
    // Nothing changed: nothing sent.
    ArmAll({SLOT2, SLOT1, SLOT1}, 0);
    // Weapon 0 is already the current one, so the command leaves nothing pending and there is no
    // change to tell.
    Cmd_ExecuteString("weapon 0", 0);
    EXPECT_TRUE(m_network.commands.empty());
}

TEST_F(WeaponCommandsTest, NextAndPreviousTurnTheWheelTheirWay) {
    // Starting on the middle weapon gives both directions a neighbour without wrapping, so the
    // wheel's direction agrees with the index.
    ArmAll({SLOT1, SLOT1, SLOT1}, 1);
    Cmd_ExecuteString("weapnext", 0);
    EXPECT_EQ(Player().m_pendingWeapon, 2);
    Player().m_pendingWeapon = -1;
    Cmd_ExecuteString("weapprev", 0);
    EXPECT_EQ(Player().m_pendingWeapon, 0);
    EXPECT_EQ(m_log, (recorders::Log{"wheel 0 forward", "wheel 0 back"}));
}

TEST_F(WeaponCommandsTest, ChangeAmmoTypeFlipsAndFlipsBack) {
    // The weapon has no alternate ammo record, yet the flag flips; the command does not depend on
    // one and leaves the wheel alone.
    ArmAll({SLOT1}, 0);
    Player().m_bAltAmmo = 0;
    Cmd_ExecuteString("changeammotype", 0);
    EXPECT_EQ(Player().m_bAltAmmo, 1);
    Cmd_ExecuteString("changeammotype", 0);
    EXPECT_EQ(Player().m_bAltAmmo, 0);
    EXPECT_TRUE(m_log.empty());
}

// Outside a level, without a puppet or without weapons every command
// leaves the player as it was.
TEST_F(WeaponCommandsTest, NothingOutsideALevelWithoutAPuppetOrWeapons) {
    const char* commands[] = {"weapon 1", "weaponslot 1", "weaponslot 2", "weapnext", "weapprev", "changeammotype"};
    // Situation 0 leaves the level, 1 takes the puppet away and 2 removes the weapons. The three
    // weapons armed before give each selection command a target, so nothing but the situation can
    // stop it.
    for (int situation = 0; situation < 3; situation++) {
        for (const char* command : commands) {
            SCOPED_TRACE(std::string(command) + " situation " + std::to_string(situation));
            ArmAll({SLOT1, SLOT1, SLOT2}, 0);
            // A network role is set so that an unwanted change would also show up as a message; a
            // single-player game sends none in any case.
            m_network.SetRole(NETROLE_HOST);
            Player().m_bAltAmmo = 0;
            if (situation == 0) Game().m_gameState = GAMESTATE_TITLE;
            if (situation == 1) Player().m_puppet.Release();
            if (situation == 2) ReleaseWeapons();
            Cmd_ExecuteString(command, 0);
            EXPECT_EQ(Player().m_pendingWeapon, -1);
            if (situation != 2) EXPECT_EQ(Player().m_bAltAmmo, 0);
            EXPECT_TRUE(m_log.empty());
            EXPECT_TRUE(m_network.commands.empty());
            // The level and the puppet are restored for the next round; the weapons need no such
            // step, as ArmAll arms them anew.
            Game().m_gameState = GS_LEVEL;
            if (!Player().Puppet()) GivePuppet(0);
        }
    }
}

}  // namespace weaponCommandsTest
