// The weapon, ammo and health rules of the player record on weapons armed
// by hand: stepping and choosing weapons, giving and consuming ammo, giving
// health and the per-tick weapon step.

#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/extras/gallery.h"
#include "game/playerTestSupport.h"
#include "support/idleCinemaPlayer.h"
#include "support/playRecorders.h"

using namespace playertest;

namespace playerRulesTest {

// A cinema that is playing while it lives.
class PlayingCinema : public IdleCinemaPlayer {
public:
    // std::exchange installs this cinema and hands back the one it replaces, which the destructor
    // puts back. The code under test reads the global, so the cinema counts only inside the block
    // that declares it, and nested ones must end in reverse order, as scopes do.
    PlayingCinema() : m_pSaved(std::exchange(g_pCinemaPlayer, this)) { SetPlaying(true); }
    ~PlayingCinema() override { g_pCinemaPlayer = m_pSaved; }

private:
    qelCinemaPlayer* m_pSaved;
};

// The ammo types live in the fixture because the records that GiveAmmoTable makes hold pointers to
// them. PlayerTest::TearDown empties the ammo tables while these fields still exist.
class PlayerRulesTest : public PlayerTest {
protected:
    ammoInfo_t m_bullets{.max = 50, .initialAmount = 5};
    ammoInfo_t m_cells{.max = 10};
    // Half a second is exact in a float, so a test may compare the restarted timer with EXPECT_EQ.
    ammoInfo_t m_charge{.max = 1, .bRecharge = true, .rechargeTime = 0.5f};
};

// The walk from the current (or pending) weapon, wrapping, for a candidate:
// an actor, ammo, usable and owned.
TEST_F(PlayerRulesTest, NextAndPreviousStepToTheFirstCandidate) {
    struct row_t {
        const char* name;
        std::vector<bool> owned;
        int32 current;
        int32 pending;
        bool next;
        // -1 stands for a call that finds no candidate; it must then leave m_pendingWeapon and
        // m_changeDelay as they were.
        int32 expectedPending;
    };
    // The fourth row tells the two starting points apart: from the pending 2 the next is 3, while
    // from the current 0 it would be 1. In the fifth the walk goes 2, 3, 0 and ends on 1 itself,
    // so a full round includes the weapon it started from.
    const row_t rows[] = {
        {"next skips the unowned", {true, false, true, true}, 0, -1, true, 2},
        {"next wraps from the last", {true, true, false, true}, 3, -1, true, 0},
        {"previous wraps from 0", {true, true, false, true}, 0, -1, false, 3},
        {"the walk starts at the pending weapon", {true, true, true, true}, 0, 2, true, 3},
        {"only the current one: chosen again", {false, true, false, false}, 1, -1, true, 1},
        {"nothing owned: nothing changes", {false, false, false, false}, 1, -1, false, -1},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        // Arm only adds entries up to its index, so the list has to start empty for its length to
        // be that of the row.
        Player().m_weapons.Empty();
        for (int32 i = 0; i < static_cast<int32>(row.owned.size()); i++) Arm(i, 5, row.owned[i]);
        Player().m_currentWeapon = row.current;
        Player().m_pendingWeapon = row.pending;
        // ReleaseWeapons resets the pending and previous weapon but not this delay. Without the
        // reset, the 10 of an earlier row would still be there in the row that expects 0.
        Player().m_changeDelay = 0;
        row.next ? Player().NextWeapon() : Player().PrevWeapon();
        const bool chosen = row.expectedPending >= 0;
        EXPECT_EQ(Player().m_pendingWeapon, chosen ? row.expectedPending : row.pending);
        EXPECT_EQ(Player().m_changeDelay, chosen ? 10 : 0);
        ReleaseWeapons();
    }
}

// Priorities compare unsigned: -1 is 4294967295 and loses to 2147483647; of
// equal ones the higher index stays.
TEST_F(PlayerRulesTest, TheBestWeaponHasTheSmallestUnsignedPriority) {
    struct row_t {
        const char* name;
        std::vector<int32> priorities;
        int32 expected;
    };
    // In the first row the priority 5 stands at 2 and at 7, and 7 is expected. In the last one 10
    // is the smallest, so the middle weapon wins and neither the first nor the last index can pass
    // by chance.
    const row_t rows[] = {
        {"equal priorities: the higher index", {9, 9, 5, 9, 9, 9, 9, 5}, 7},
        {"-1 loses to the default", {-1, 0x7fffffff}, 1},
        {"the smallest", {30, 10, 20}, 1},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        for (int32 i = 0; i < static_cast<int32>(row.priorities.size()); i++) Arm(i, row.priorities[i]);
        // Choosing a weapon remembers the one being left, so the current index set here is the
        // value expected in m_previousWeapon. ReleaseWeapons puts both results back to -1 before
        // the next row.
        Player().m_currentWeapon = 0;
        Player().SelectBestWeapon();
        EXPECT_EQ(Player().m_pendingWeapon, row.expected);
        EXPECT_EQ(Player().m_previousWeapon, 0);
        ReleaseWeapons();
    }
}

TEST_F(PlayerRulesTest, AMountedPlayerNeitherStepsNorChoosesAndADeadOneAsksForNothing) {
    qelPuppet* puppet = GivePuppet();
    // The priorities are 10, 9 and 8, so weapon 2 would be the best choice and a step from any
    // weapon would find a candidate. Only the mounted flag can keep the pending weapon at -1.
    for (int32 i = 0; i < 3; i++) Arm(i, 10 - i);
    puppet->PlayerFlags |= PF_MOUNTED;
    Player().NextWeapon();
    Player().PrevWeapon();
    Player().SelectBestWeapon();
    EXPECT_EQ(Player().m_pendingWeapon, -1);
    EXPECT_EQ(Player().m_previousWeapon, -1);
    // The mounted flag goes first, so that the next two calls are turned down by the dead state
    // alone.
    puppet->PlayerFlags = 0;
    puppet->state = PS_DEAD;
    Player().ChangeWeapon(2);
    Player().NextWeapon();
    EXPECT_EQ(Player().m_pendingWeapon, -1);
    // The same ChangeWeapon(2) now succeeds with the state as the only difference, which shows
    // that the weapon itself could be chosen all along. A request sets the pending weapon and a
    // delay of 10; it does not switch yet.
    puppet->state = PS_GROUND;
    Player().ChangeWeapon(2);
    EXPECT_EQ(Player().m_pendingWeapon, 2);
    EXPECT_EQ(Player().m_changeDelay, 10);
}

// Land and water flags, and the multiplayer flag before everything, force
// included.
TEST_F(PlayerRulesTest, UsabilityFollowsTheWeaponsFlags) {
    // Land or water is judged by the puppet's state, so the test needs a puppet even though only
    // CanUseWeapon is called.
    qelPuppet* puppet = GivePuppet();
    struct row_t {
        const char* name;
        uint32 flags;
        uint8 state;
        uint8 mode;
        bool force;
        bool usable;
    };
    // Force lifts the land and water rule, as the third row shows against the second. It does not
    // lift the multiplayer rule: the sixth row is forced, on land and with a land weapon, and is
    // still refused.
    const row_t rows[] = {
        {"land weapon on land", WEAPON_ALLOWLAND, PS_GROUND, GM_SINGLEPLAYER, false, true},
        {"land weapon under water", WEAPON_ALLOWLAND, PS_UNDERWATER, GM_SINGLEPLAYER, false, false},
        {"forced under water", WEAPON_ALLOWLAND, PS_UNDERWATER, GM_SINGLEPLAYER, true, true},
        {"water weapon under water", WEAPON_ALLOWUNDERWATER, PS_UNDERWATER, GM_SINGLEPLAYER, false, true},
        {"water weapon on land", WEAPON_ALLOWUNDERWATER, PS_GROUND, GM_SINGLEPLAYER, false, false},
        {"single-player weapon in a match", WEAPON_ALLOWLAND, PS_GROUND, GM_DEATHMATCH, true, false},
        {"match weapon in a match", WEAPON_ALLOWLAND | WEAPON_ALLOWMULTIPLAYER, PS_GROUND, GM_DEATHMATCH, false, true},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        Arm(0, 1, true, row.flags);
        puppet->state = row.state;
        Game().m_gameMode = row.mode;
        EXPECT_EQ(Player().CanUseWeapon(0, row.force), row.usable);
        ReleaseWeapons();
    }
    // The last rows leave the mode at deathmatch, and PlayerTest's own TearDown steps do not touch
    // it.
    Game().m_gameMode = GM_SINGLEPLAYER;
}

TEST_F(PlayerRulesTest, GivingWeaponsAndAmmo) {
    GiveAmmoTable({&m_bullets, &m_cells});
    // These point into the player's ammo table, as the weapon entries do. Calling GiveAmmoTable
    // again would empty the table under them, so it has to come first and only once.
    playerAmmo_t* bullets = &Player().m_ammo[0];
    playerAmmo_t* cells = &Player().m_ammo[1];
    // Arming index 1 in an empty list also makes an entry 0, which gets no actor. With weapon 2
    // the list has three entries.
    qelPlayerWeapon* gun = Arm(1, 5, true, WEAPON_ALLOWLAND, bullets);
    gun->Type = 3001;
    Arm(2, 5, false, WEAPON_ALLOWLAND, cells);
    bullets->amount = 50;
    // The recorder stands before the first GiveWeapon so that both outcomes show: the refused
    // pickup must unlock nothing, and the accepted one exactly the actor type 3001 set above.
    recorders::GalleryUnlocks gallery;

    EXPECT_FALSE(Player().GiveWeapon(1, 10)) << "owned and full: nothing gained";
    EXPECT_EQ(bullets->amount, 50);
    EXPECT_TRUE(gallery.collected.empty());
    EXPECT_TRUE(Player().GiveWeapon(1, 0)) << "no ammo offered: owned again";
    EXPECT_EQ(gallery.collected, std::vector<int32>{3001});
    EXPECT_EQ(Player().m_pendingWeapon, -1) << "an owned weapon does not switch";
    // The list holds indices 0 to 2, so 7 and -1 lie outside it at either end and must be refused,
    // not looked up.
    EXPECT_FALSE(Player().GiveWeapon(7, 1));
    EXPECT_FALSE(Player().GiveWeapon(-1, 1));

    // 8 + 5 would be 13 and is cut to the 10 of m_cells. The weapon was not owned before, so this
    // call also sets the ownership and asks for the switch.
    cells->amount = 8;
    EXPECT_TRUE(Player().GiveWeapon(2, 5));
    EXPECT_EQ(cells->amount, 10) << "up to the type's max";
    EXPECT_TRUE(Player().HasWeapon(2));
    EXPECT_EQ(Player().m_pendingWeapon, 2) << "a new weapon with auto-switch";
    EXPECT_TRUE(Player().UsesAmmo(cells));

    EXPECT_FALSE(Player().GiveAmmo(cells, 1)) << "at the max";
    EXPECT_FALSE(Player().GiveAmmo(nullptr, 1));
    // 45 + 20 would be 65 and is cut to 50. Gaining only a part still returns true; false means
    // that nothing was gained, as with the full cells above.
    bullets->amount = 45;
    EXPECT_TRUE(Player().GiveAmmo(bullets, 20));
    EXPECT_EQ(bullets->amount, 50);
    // A record is found by the address of its type. m_charge is not in this table, so the answer
    // is null.
    EXPECT_EQ(Player().FindAmmo(&m_cells), cells);
    EXPECT_EQ(Player().FindAmmo(&m_charge), nullptr);
}

TEST_F(PlayerRulesTest, AWeaponWithoutAmmoAlwaysHasSomeAndRechargingAmmoNeverRunsOut) {
    GiveAmmoTable({&m_bullets, &m_charge});
    Arm(0);
    // This weapon has an alternate record and no primary one. A missing primary record counts as
    // having ammo although GetAmmo reports 0, whereas a missing alternate record, as on weapon 0,
    // counts as having none.
    Arm(1, 1, true, WEAPON_ALLOWLAND, nullptr, &Player().m_ammo[0]);
    Arm(2, 1, true, WEAPON_ALLOWLAND, &Player().m_ammo[1]);
    EXPECT_TRUE(Player().HasAmmo(0));
    EXPECT_FALSE(Player().HasAltAmmo(0));
    EXPECT_TRUE(Player().HasAmmo(1));
    EXPECT_FALSE(Player().HasAltAmmo(1)) << "no bullets";
    Player().m_ammo[0].amount = 1;
    EXPECT_TRUE(Player().HasAltAmmo(1));
    EXPECT_EQ(Player().GetAltAmmo(1), 1);
    EXPECT_EQ(Player().GetAmmo(1), 0);

    // ConsumeAmmo takes no weapon index and works on the current one. The amount is 0 before and
    // after, so for a recharging type the use shows in the timer alone.
    Player().m_currentWeapon = 2;
    Player().ConsumeAmmo(1);
    EXPECT_EQ(Player().m_ammo[1].amount, 0) << "never lowered";
    EXPECT_EQ(Player().m_ammo[1].rechargeTimer, 0.5f) << "the timer restarts";
    EXPECT_TRUE(Player().HasAmmo(2));
}

// Consuming the last primary ammo turns the alternate mode on when there is
// alternate ammo, else chooses the best weapon; the cheat consumes nothing.
TEST_F(PlayerRulesTest, ConsumingTheLastAmmo) {
    GiveAmmoTable({&m_bullets, &m_cells});
    playerAmmo_t* bullets = &Player().m_ammo[0];
    playerAmmo_t* cells = &Player().m_ammo[1];
    // Weapon 0 uses no ammo and so can always be chosen, but its 50 loses to the 10 of weapon 1.
    // It becomes the best weapon only once weapon 1 has run dry.
    Arm(0, 50);
    Arm(1, 10, true, WEAPON_ALLOWLAND, bullets, cells);
    Player().m_currentWeapon = 1;

    bullets->amount = 3;
    cells->amount = 2;
    // Asking for all 3 bullets would empty the record, so an amount still at 3 can only come from
    // the cheat flag.
    Game().m_cheatFlags = CHEAT_INFINITEAMMO;
    Player().ConsumeAmmo(3);
    EXPECT_EQ(bullets->amount, 3) << "the cheat";
    Game().m_cheatFlags = 0;
    // Using 5 of 3 stops at 0. The 2 cells left keep the weapon useful, so the alternate mode goes
    // on and no switch is asked for.
    Player().ConsumeAmmo(5);
    EXPECT_EQ(bullets->amount, 0) << "not below 0";
    EXPECT_EQ(Player().m_bAltAmmo, 1);
    EXPECT_EQ(Player().m_pendingWeapon, -1);

    Player().ConsumeAltAmmo(2);
    EXPECT_EQ(cells->amount, 0);
    EXPECT_EQ(Player().m_bAltAmmo, 0);
    EXPECT_EQ(Player().m_pendingWeapon, 0) << "both gone: the best weapon";
    EXPECT_EQ(Player().m_previousWeapon, 1);

    // Without this reset the 0 expected below could be left over from the first switch. The
    // current weapon is still 1, because nothing here runs the weapon step that carries a switch
    // out.
    Player().m_pendingWeapon = -1;
    bullets->amount = 1;
    cells->amount = 0;
    Player().ConsumeAmmo(1);
    EXPECT_EQ(Player().m_pendingWeapon, 0) << "no alternate ammo: the best weapon";
}

TEST_F(PlayerRulesTest, GivingHealth) {
    qelPuppet* puppet = GivePuppet();
    qelDict definition;
    struct row_t {
        const char* name;
        // Null leaves the key out of the definition; the rows then expect a base of 100 and a max
        // of 250.
        const char* health;
        const char* maxHealth;
        float before;
        float amount;
        bool capAtBase;
        bool given;
        float after;
    };
    // The sums before the cut are 115, 265 and 150, cut to 100, 250 and 120. An amount of 0 means
    // the base rather than nothing: 60 goes up to 100, but 160 is not brought down to it, and the
    // call returns false.
    const row_t rows[] = {
        {"capped at the base", nullptr, nullptr, 90.0f, 25.0f, true, true, 100.0f},
        {"to the max without the key", nullptr, nullptr, 240.0f, 25.0f, false, true, 250.0f},
        {"the definition's max", "80", "120", 100.0f, 50.0f, false, true, 120.0f},
        {"at the cap already", nullptr, nullptr, 100.0f, 5.0f, true, false, 100.0f},
        {"0 restores the base", nullptr, nullptr, 60.0f, 0.0f, true, true, 100.0f},
        {"0 above the base", nullptr, nullptr, 160.0f, 0.0f, false, false, 160.0f},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        // One dictionary serves every row, so it is emptied first; otherwise the 80 and 120 of the
        // third row would still apply to the fourth.
        definition.Empty();
        if (row.health) definition.Set("health", row.health);
        if (row.maxHealth) definition.Set("player.maxHealth", row.maxHealth);
        puppet->definition = &definition;
        puppet->Health = row.before;
        EXPECT_EQ(Player().GiveHealth(row.amount, row.capAtBase), row.given);
        EXPECT_EQ(puppet->Health, row.after);
    }
    // The dictionary is a local and dies with the test body, while the puppet is released later in
    // TearDown, so the pointer must not stay behind.
    puppet->definition = nullptr;
}

TEST_F(PlayerRulesTest, UnderwaterAndSurfaceWeapons) {
    qelPuppet* puppet = GivePuppet();
    // The land weapon has the smallest priority of the three, 1, so the choice must drop it for
    // its flags before it compares 3 with 9.
    qelPlayerWeapon* land = Arm(0, 1);
    Arm(1, 9, true, WEAPON_ALLOWUNDERWATER);
    Arm(2, 3, true, WEAPON_ALLOWUNDERWATER);
    Player().m_currentWeapon = 0;
    puppet->state = PS_UNDERWATER;
    Player().SelectUnderwaterWeapon();
    EXPECT_EQ(Player().m_pendingWeapon, 2) << "the smallest priority that works under water";
    EXPECT_EQ(Player().m_previousWeapon, 0);
    EXPECT_EQ(land->state, WEAPONSTATE_READY) << "a weapon without the lower animation is not lowered";

    // This stands in for a finished switch to the underwater weapon. m_previousWeapon still holds
    // the 0 remembered on the way down; the restore takes that as its target and then clears it to
    // -1.
    Player().m_currentWeapon = 2;
    Player().m_pendingWeapon = -1;
    puppet->state = PS_GROUND;
    Player().RestoreSurfaceWeapon();
    EXPECT_EQ(Player().m_pendingWeapon, 0) << "back to the remembered weapon";
    EXPECT_EQ(Player().m_previousWeapon, -1);
}

// The weapon step: idle in a cinema, for a dead puppet and under the
// respawn wait or a hidden weapon; otherwise the pending switch.
TEST_F(PlayerRulesTest, TheWeaponStepSwitchesToThePendingWeapon) {
    qelPuppet* puppet = GivePuppet();
    GiveAmmoTable({&m_bullets, &m_cells});
    qelPlayerWeapon* hands = Arm(0);
    // The alternate record starts at amount 0 and stays there, yet the mode is still expected to
    // be forced on after the switch.
    qelPlayerWeapon* gun = Arm(1, 5, true, WEAPON_ALLOWLAND, nullptr, &Player().m_ammo[1]);
    Player().m_currentWeapon = 0;
    struct row_t {
        const char* name;
        int32 actorFlags;
        uint32 playerFlags;
    };
    for (const row_t& row : {row_t{"dead", AF_DEAD, 0}, row_t{"respawn wait", 0, PF_RESPAWNWAIT},
                             row_t{"hidden weapon", 0, PF_HIDEWEAPON}}) {
        SCOPED_TRACE(row.name);
        puppet->Flags = row.actorFlags;
        puppet->PlayerFlags = row.playerFlags;
        Player().m_pendingWeapon = 1;
        Player().TickWeapons();
        EXPECT_EQ(Player().m_currentWeapon, 0);
        EXPECT_EQ(gun->state, WEAPONSTATE_READY) << "not raised";
    }
    puppet->Flags = 0;
    puppet->PlayerFlags = 0;
    {
        // The pending weapon is still 1 from the last row and the puppet's flags are clear, so the
        // cinema alone holds the switch back. The block ends before the next tick, which must go
        // through.
        PlayingCinema cinema;
        Player().TickWeapons();
        EXPECT_EQ(Player().m_currentWeapon, 0) << "a cinema";
    }
    // Switched on by hand while the hands are still current, so that two effects can be told
    // apart: the hands must remember 0, and the 1 seen afterwards must come from the gun.
    Player().m_bAltAmmo = 1;
    Player().TickWeapons();
    EXPECT_EQ(Player().m_currentWeapon, 1);
    EXPECT_EQ(Player().m_pendingWeapon, -1);
    EXPECT_EQ(hands->rememberedAltAmmo, 0) << "the release of attack turned the mode off first";
    EXPECT_EQ(gun->state, WEAPONSTATE_RAISING);
    EXPECT_EQ(Player().m_bAltAmmo, 1) << "only alternate ammo: the mode is forced on";
    // The first tick makes the switch and leaves the gun raising; the gun's own step finishes the
    // raise on this one.
    Player().TickWeapons();
    EXPECT_EQ(gun->state, WEAPONSTATE_READY) << "its step ran: a raise without animations ends at once";

    gun->m_weaponFlags |= WEAPON_HASSCOPE;
    Player().m_cmd.buttons = BC_ALTFIRE;
    Player().TickWeapons();
    EXPECT_TRUE(gun->m_weaponFlags & WEAPON_SCOPEON);
    Player().TickWeapons();
    EXPECT_FALSE(gun->m_weaponFlags & WEAPON_SCOPEON) << "each press toggles";
}

// A 0.5 s recharge ends on the 30th tick; a record two weapons share steps
// twice a tick.
TEST_F(PlayerRulesTest, RechargeTimersFallEveryTick) {
    GivePuppet();
    GiveAmmoTable({&m_charge});
    Arm(0, 1, true, WEAPON_ALLOWLAND, &Player().m_ammo[0]);
    // Thirty ticks for half a second means that each takes off a sixtieth of a second.
    Player().m_ammo[0].rechargeTimer = 0.5f;
    int32 ticks = 0;
    // The bound of 100 lets a timer that does not fall end in a failed count instead of an endless
    // loop.
    while (Player().m_ammo[0].rechargeTimer > 0.0f && ticks < 100) {
        Player().TickWeapons();
        ticks++;
    }
    EXPECT_EQ(ticks, 30);

    // The step goes through the weapons, not the ammo table, so the shared record loses two
    // sixtieths a tick and 30 ticks become 15.
    Arm(1, 1, true, WEAPON_ALLOWLAND, &Player().m_ammo[0]);
    Player().m_ammo[0].rechargeTimer = 0.5f;
    ticks = 0;
    while (Player().m_ammo[0].rechargeTimer > 0.0f && ticks < 100) {
        Player().TickWeapons();
        ticks++;
    }
    EXPECT_EQ(ticks, 15);
}

}  // namespace playerRulesTest
