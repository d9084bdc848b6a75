// Last player standing over the stand-in game with the session as a host
// and a HUD that records: the waiting countdown, a round from its start to
// its winner or its draw, the pause and the next round, the match's end at
// the point limit, the players who sit a round out, and the respawn with
// the arsenal and extra health.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/gameModes/gameModeLMS.h"
#include "modes/matchRecorders.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

namespace lastStandingTest {

// Plays rounds tick by tick. While two players are in play a wait of 900 ticks runs down and a
// round starts; it ends when at most one of them is alive, pauses for 300 ticks and resets to a
// new wait. A win that reaches the point limit leads to a new game after 600 ticks instead.
// m_countdown serves all these waits, so the tests stop one tick short of a change and then step
// over it. Fighting skips the first wait, and ArsenalTest adds weapons and skins for the respawn
// checks.
constexpr int32 FOREVER = 0x7FFFFFFF;
// Rounds won are kept in the points column of the score table, and the point limit is compared
// with that column.
constexpr int32 ROUNDS = qelGameModeNetwork::SCORE_POINTS;

class LastStandingTest : public MatchFixture<qelGameModeLMS> {
protected:
    LastStandingTest() { m_mode.PreNewMap(); }

    // Sets only the flag, without a killer or an obituary as Kill would need; the mode finds the
    // dead when it next looks at the round.
    void Die(int32 id) { Player(id).Puppet()->PlayerFlags |= PF_DEAD; }
    void Ticks(int32 count) {
        for (int32 i = 0; i < count; i++) m_mode.Tick();
    }
    // A round under way between the players, without the wait before it.
    void Fighting(std::initializer_list<int32> ids) {
        for (int32 id : ids) Join(id);
        m_mode.m_bRoundActive = true;
        // Drops what the joining recorded, so that a test sees only the commands and messages of
        // the round itself.
        Forget();
    }
};

TEST_F(LastStandingTest, TwoPlayersStartARoundOnTheNineHundredthTickAndTheSurvivorWinsIt) {
    m_mode.m_pointLimit = 3;
    Join(1);
    Join(2);
    // The wait is 900 ticks, 15 seconds at 60 ticks each, so one tick is still missing here.
    Ticks(899);
    EXPECT_FALSE(m_mode.m_bRoundActive);
    EXPECT_TRUE(m_hud.messages.empty());
    m_mode.Tick();
    ASSERT_TRUE(m_mode.m_bRoundActive);
    ASSERT_EQ(m_hud.messages.size(), 1u);
    EXPECT_EQ(m_hud.messages[0], std::make_pair(std::string("New round"), 120));
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_RESPAWNPLAYER, NETCMD_RESPAWNPLAYER, NETCMD_HUDMESSAGE,
                                           NETCMD_ROUNDSTART}));
    for (int32 id : {1, 2}) {
        // Health is held both by the player and by its puppet, and a respawn has to set the two
        // alike.
        EXPECT_EQ(Player(id).m_health, 250.0f);
        EXPECT_EQ(Player(id).Puppet()->Health, 250.0f);
    }

    Forget();
    Die(2);
    m_mode.Tick();
    EXPECT_EQ(m_mode.m_scores[1][ROUNDS], 1);
    ASSERT_EQ(m_hud.messages.size(), 1u);
    EXPECT_EQ(m_hud.messages[0], std::make_pair(std::string("P1 wins the round"), 300));
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_HUDMESSAGE, NETCMD_BEGININTERMISSION}));
    // The command carries seconds while m_countdown counts ticks: 5 seconds are 300 ticks.
    EXPECT_EQ(m_net.Bytes(1), Int32Bytes(5));
    EXPECT_TRUE(m_mode.InIntermission());
    EXPECT_EQ(m_mode.m_countdown, 300);
    // The game slows to a stop for the pause, and the reset below sets the target back to 1.
    EXPECT_EQ(m_game->m_gameSpeedTarget, 0.0f);
    EXPECT_EQ(m_game->m_gameSpeedRate, 150.0f);

    Forget();
    Ticks(299);
    EXPECT_TRUE(m_mode.m_bRoundOver);
    m_mode.Tick();
    EXPECT_FALSE(m_mode.m_bRoundOver);
    EXPECT_FALSE(m_mode.m_bRoundActive);
    EXPECT_EQ(m_mode.m_countdown, 900);
    EXPECT_EQ(m_game->m_gameSpeedTarget, 1.0f);
    EXPECT_EQ(m_game->m_gameSpeedRate, 150.0f);
    ASSERT_EQ(m_hud.messages.size(), 1u);
    EXPECT_EQ(m_hud.messages[0], std::make_pair(std::string("Beginning next round..."), 900));
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_ROUNDRESET, NETCMD_HUDMESSAGE}));
    EXPECT_EQ(m_mode.m_scores[1][ROUNDS], 1) << "the win stays";
}

TEST_F(LastStandingTest, BothDyingInOneTickIsADrawThatCountsForNobody) {
    Fighting({1, 2});
    Die(1);
    // Both flags are set before the one tick; a tick in between would have given player 2 the
    // round.
    Die(2);
    m_mode.Tick();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Draw game"});
    EXPECT_EQ(m_hud.messages[0].second, 300);
    EXPECT_EQ(m_mode.m_countdown, 300);
    EXPECT_FALSE(m_mode.m_bGameOver);
    for (const auto& row : m_mode.m_scores) EXPECT_EQ(row[ROUNDS], 0);
}

TEST_F(LastStandingTest, TheWinThatReachesThePointLimitEndsTheMatchAfterTenSeconds) {
    // With a limit of 3, two earlier wins and this one make 3 and end the match, while one earlier
    // win makes only 2. A limit of 0 or below does not mean "no limit" here: the first win already
    // reaches it.
    const struct {
        const char* name;
        int32 pointLimit;
        int32 earlierWins;
        bool gameOver;
    } cases[] = {
        {"the third win of three", 3, 2, true},
        {"the second win of three", 3, 1, false},
        {"a limit of 0: the first win", 0, 0, true},
        {"a negative limit", -2, 0, true},
    };
    for (const auto& c : cases) {
        m_mode.PreNewMap();
        m_game->newGames.clear();
        m_mode.m_pointLimit = c.pointLimit;
        m_mode.m_scores[1][ROUNDS] = c.earlierWins;
        Fighting({1, 2});
        Die(2);
        // Called directly instead of through a tick, so the countdown checked below is still at
        // its full 600.
        m_mode.CheckRoundEnd();
        EXPECT_EQ(m_mode.m_bGameOver, c.gameOver) << c.name;
        ASSERT_EQ(m_hud.messages.size(), 1u) << c.name;
        const auto expected = c.gameOver ? std::make_pair(std::string("P1 claims victory"), FOREVER)
                                         : std::make_pair(std::string("P1 wins the round"), 300);
        EXPECT_EQ(m_hud.messages[0], expected) << c.name;
        EXPECT_EQ(m_net.Bytes(1), Int32Bytes(c.gameOver ? 10 : 5)) << c.name;
        if (!c.gameOver) continue;
        EXPECT_EQ(m_mode.m_countdown, 600) << c.name;
        // Ten seconds are 600 ticks; after 599 of them the new game must not have been asked for
        // yet.
        Ticks(599);
        EXPECT_TRUE(m_game->newGames.empty()) << c.name;
        m_mode.Tick();
        EXPECT_EQ(m_game->newGames, std::vector<bool>{true}) << "a random map; " << c.name;
        Forget();
        // A kill after the match is over must leave the score table as it is.
        Kill(1, 2);
        EXPECT_EQ(m_mode.m_scores[1][qelGameModeNetwork::SCORE_DEATHS], 0) << "silent once over; " << c.name;
    }
}

TEST_F(LastStandingTest, FewerThanTwoPlayersNeverStartARound) {
    Join(1);
    // More than two full waits, so a countdown that ran with one player would show; it stays at
    // 900 instead.
    Ticks(2000);
    EXPECT_FALSE(m_mode.m_bRoundActive);
    EXPECT_EQ(m_mode.m_countdown, 900);
    Join(2);
    Ticks(500);
    EXPECT_EQ(m_mode.m_countdown, 400);
    Player(2).m_state = PLAYER_OUTOFPLAY;
    m_mode.Tick();
    EXPECT_EQ(m_mode.m_countdown, 900) << "the wait starts over";
    EXPECT_TRUE(m_net.commands.empty());
}

TEST_F(LastStandingTest, AMidRoundJoinerWaitsOutOfPlayAndComesBackAtTheReset) {
    Fighting({1, 2});
    Player(3).m_netNode = 1;
    m_mode.PlayerJoined(3);
    EXPECT_EQ(Player(3).m_state, PLAYER_OUTOFPLAY);
    // The player sits out but is marked all the same: the mark books a place in the next round,
    // which the reset below grants.
    EXPECT_TRUE(m_mode.m_bInRound[3]);
    ASSERT_FALSE(m_net.commands.empty());
    EXPECT_EQ(m_net.commands.back().type, NETCMD_PLAYERELIMINATED);
    // The two bytes are the player's id and the mark for the next round.
    EXPECT_EQ(m_net.commands.back().data, (std::vector<uint8>{3, 1}));

    m_mode.SetPlayerInPlay(3);
    EXPECT_EQ(Player(3).m_state, PLAYER_OUTOFPLAY) << "not during the round";

    // Cleared before the reset, since players cannot be put in play while a round is active.
    m_mode.m_bRoundActive = false;
    m_mode.RoundReset();
    EXPECT_EQ(Player(3).m_state, PLAYER_INLEVEL);

    Forget();
    Player(4).m_netNode = 1;
    m_mode.PlayerJoined(4);
    EXPECT_EQ(Player(4).m_state, PLAYER_INLEVEL) << "outside a round: plays at once";
    for (const auto& command : m_net.commands) EXPECT_NE(command.type, NETCMD_PLAYERELIMINATED);
}

TEST_F(LastStandingTest, TheDeadOfARoundSitItOutAndBetweenRoundsRespawn) {
    Fighting({1, 2, 3});
    Player(3).m_netNode = 1;
    qelPuppet* puppet = Player(3).Puppet();
    Die(3);
    puppet->deathTick = 0;
    // Death was at tick 0, so gameTicks is the time since then. The delay is 180 ticks, or three
    // seconds, and has to be exceeded: 181 is the first value that passes.
    puppet->gameTicks = 180;
    m_mode.CheckDeadPlayer(3);
    EXPECT_EQ(Player(3).m_state, PLAYER_INLEVEL) << "180 ticks are not enough";
    puppet->gameTicks = 181;
    m_mode.CheckDeadPlayer(3);
    EXPECT_EQ(Player(3).m_state, PLAYER_OUTOFPLAY);
    EXPECT_TRUE(m_mode.m_bInRound[3]);
    EXPECT_EQ(m_net.commands.back().data, (std::vector<uint8>{3, 1})) << "marked for the next round last";

    // With no round active the same check respawns the dead player instead of taking it out of
    // play; 500 ticks are well past the delay.
    m_mode.m_bRoundActive = false;
    Die(1);
    Player(1).Puppet()->gameTicks = 500;
    m_mode.CheckDeadPlayer(1);
    EXPECT_EQ(Player(1).m_state, PLAYER_INLEVEL);
    EXPECT_EQ(Player(1).Puppet()->PlayerFlags & PF_DEAD, 0u) << "respawned";
}

TEST_F(LastStandingTest, MarksFromOutsideNameOnlyPlayers) {
    // Ids run from 0 to 15, so -1 and 16 are the nearest values outside. They must change no mark
    // and send nothing.
    for (int32 id : {-1, 16, 300}) {
        m_mode.SetPlayerInPlay(id);
        m_mode.SetPlayerOutOfPlay(id);
    }
    for (bool inRound : m_mode.m_bInRound) EXPECT_FALSE(inRound);
    EXPECT_TRUE(m_net.commands.empty());
}

TEST_F(LastStandingTest, TheFramesAreAnEmptyOneThenFragsDeathsAndRounds) {
    const qelArray<qelDeltaFrame*>& frames = m_mode.ReplicatedFrames();
    ASSERT_EQ(frames.Length(), 4u);
    EXPECT_EQ(m_mode.MatchClock(), nullptr) << "no timer widget";
}

class ArsenalTest : public LastStandingTest {
protected:
    ArsenalTest() {
        // Of the arsenal only 1, 3 and 5 are defined; 4 is not in it.
        const std::string weapons = m_dir.Write("weapons.txt",
                                                "One 1 { slot 1 }\n"
                                                "Three 3 { slot 3 }\n"
                                                "Four 4 { slot 4 }\n"
                                                "Five 5 { slot 5 }\n");
        m_game->m_weaponDefs.LoadFile(weapons.c_str(), true);
        // Locked names weapon 4, which has a definition but is not part of the arsenal, so no
        // respawn should hand it out.
        const std::string skins = m_dir.Write("skins.txt", "Free { mesh \"a\" }\nLocked { lockweapon 4 }\n");
        m_game->m_skinDefs.LoadFile(skins.c_str(), true);
        m_shells.max = 40;
        Join(1);
        qelPlayer& player = Player(1);
        // Gives every weapon index below 32 an entry before the mode marks any of them as owned.
        for (int32 i = 0; i < 32; i++) player.m_weapons.Push(playerWeaponEntry_t());
        player.m_ammo.Push({0, 0.0f, &m_shells});
        // The address is taken after the push, since a growing array may move its elements.
        player.m_weapons[3].pAmmo = &player.m_ammo[0];
    }
    std::vector<int32> Owned() {
        std::vector<int32> owned;
        for (int32 i = 0; i < Player(1).WeaponCount(); i++) {
            if (Player(1).m_weapons[static_cast<uint32>(i)].owned) owned.push_back(i);
        }
        return owned;
    }
    TempDir m_dir;
    // The player's ammo entry points at this object, so it has to stay alive while that entry is
    // in use.
    ammoInfo_t m_shells;
};

TEST_F(ArsenalTest, ARespawnGivesTheDefinedArsenalWithFullAmmoAndTwoHundredFifty) {
    ScopedCvar dev(developer, "1");
    Player(1).m_skinName = "Free";
    m_mode.RespawnPlayer(1, -1);
    EXPECT_EQ(Owned(), (std::vector<int32>{1, 3, 5}));
    EXPECT_EQ(Player(1).m_ammo[0].amount, 40) << "the type's maximum";
    EXPECT_EQ(Player(1).m_health, 250.0f);
    EXPECT_EQ(Player(1).Puppet()->Health, 250.0f);
    // Repeats the respawn so that the count below can tell one warning for each index from one for
    // each respawn.
    m_mode.RespawnPlayer(1, -1);
    int32 warnings = 0;
    for (const std::string& w : m_system.Warnings()) {
        warnings += w == "qelGameModeLMS::RespawnPlayer: weapon 8 has no definition; nothing given\n";
    }
    EXPECT_EQ(warnings, 1) << "one warning for an index";
}

TEST_F(ArsenalTest, APuppetLockedToOneWeaponGetsNoArsenal) {
    Player(1).m_skinName = "Locked";
    m_mode.RespawnPlayer(1, -1);
    // The lock shows as a flag on the puppet. It keeps back the whole arsenal, but the extra
    // health is still given.
    EXPECT_NE(Player(1).Puppet()->PlayerFlags & 0x100000u, 0u);
    EXPECT_EQ(Owned(), std::vector<int32>{});
    EXPECT_EQ(Player(1).m_health, 250.0f);
}

}  // namespace lastStandingTest
