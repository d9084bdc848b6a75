// Deathmatch over a stand-in game, the program's session object in a role, a
// HUD and a sound layer that record: the limits and the winner, the match
// clock by game ticks, the intermission and what follows it, the scoring with
// its obituaries, the dropped weapon, and the announcer's lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/components/movementComponent.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/soundShaders/soundShader.h"
#include "modes/matchRecorders.h"
#include "math/random.h"
#include "network/mpGameSettings.h"
#include "network/netProtocol.h"
#include "renderer/scene/sceneActor.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"
#include "support/tempDir.h"
#include "text/textTestUtil.h"
#include "system/sound.h"

namespace deathmatchTest {

// Lies below the two other results a case can hold: ids from 0 up name a winner and -1 means a
// draw, so "the match goes on" needs a value of its own.
constexpr int32 NO_WINNER = -2;
// The largest int32. It is the duration expected for the winner's message on the HUD, and also the
// value an intermission count too large for an int32 is held at.
constexpr int32 FOREVER = 0x7FFFFFFF;

// Lines play for as many Tick calls of the announcer as the test says.
class LineSound : public qelSound {
public:
    // Puts itself in the global sound pointer and remembers the layer that was there, which the
    // destructor puts back. Objects of this class must therefore be destroyed in the reverse order
    // of their making.
    LineSound() : m_saved(g_pSound) { g_pSound = this; }
    ~LineSound() override { g_pSound = m_saved; }
    // Records the request and rearms the countdown from lineTicks, so a test sets lineTicks before
    // the line starts. Handles rise from 101, and the one countdown belongs to the newest handle;
    // an older line counts as ended once another starts.
    int32 StartSound(const char* name, const float*, float volume, float, float, float, int32 flags) override {
        started.emplace_back(name);
        volumes.push_back(volume);
        startFlags = flags;
        left = lineTicks;
        return ++handle;
    }
    // Asking is what makes time pass: each query about the newest handle uses up one unit, so
    // lineTicks = 3 answers true three times and then false. A query about another handle stops at
    // the first test and uses nothing.
    bool IsPlaying(int32 index) override { return index == handle && left-- > 0; }
    // Only records the handle. The countdown is left alone, so a stopped line would still be
    // reported as playing if someone asked about its handle.
    void StopSound(int32 index) override { stopped.push_back(index); }
    void SetVolume(int32 index, float value) override { setVolumes.emplace_back(index, value); }

    int32 lineTicks = 0;
    int32 left = 0;
    int32 handle = 100;
    int32 startFlags = 0;
    std::vector<std::string> started;
    std::vector<float> volumes;
    std::vector<int32> stopped;
    std::vector<std::pair<int32, float>> setVolumes;

private:
    qelSound* m_saved;
};

// The shared ground of the tests below: a host session, one active local player with id 0, and a
// deathmatch mode driven directly through its methods. Tests set up rows and players by hand, call
// the mode, then read what the recorders in m_net, m_hud and m_system kept.
class DeathmatchTest : public testing::Test {
protected:
    DeathmatchTest() {
        // The announcer speaks only in this game state with no state change pending, so its tests
        // depend on this line too.
        m_game->m_gameState = GS_LEVEL;
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        // Starts with all slots free, so a player counts in a test only after the test gives it
        // another state. The names P0, P1 and so on let the expected texts be built from the id.
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            Player(id).m_name = qelStr::Format("P%d", id);
            Player(id).m_state = PLAYER_FREE;
        }
        m_mode.Init();
        // With the flag at 1 an intermission ends in a new game; a test that wants the match to
        // end at the title sets it to 0 itself.
        SetNextMap(1);
        // Replaces the whole global object instead of calling Reset, because Reset keeps a pending
        // suicide, which would carry over from one test to the next.
        g_mpAnnouncer = qelMPAnnouncer();
        g_mpAnnouncer.m_bSuicidePending = false;
    }
    ~DeathmatchTest() override {
        // The players let go of their puppets before the game's objects are removed, so no player
        // record is left pointing at a removed puppet.
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).AttachPuppet(nullptr, id);
        // This global list is emptied here because the members, the mode among them, are destroyed
        // only after this body has run.
        g_pNetwork->genericDeltas.Empty();
        m_game->RemoveAllGameObjects();
        g_mpAnnouncer = qelMPAnnouncer();
    }

    qelPlayer& Player(int32 id) { return *m_game->GetPlayer(id); }
    static void SetNextMap(uint8 next) {
        qelMPGameSettings settings;
        settings.gameMode = 1;
        settings.nextMap = next;
        settings.mapName = "levels/demo.map";
        g_pNetwork->SetCurrentSettings(settings);
    }
    // Sets the state and the frags of one row and leaves its deaths as they were. The row belongs
    // to m_mode; the team mode of the later tests has its own scores.
    void Playing(int32 id, int32 frags, int32 state = PLAYER_INLEVEL) {
        Player(id).m_state = state;
        m_mode.m_scores[id][qelGameModeNetwork::SCORE_FRAGS] = frags;
    }
    // A kill is credited through the puppet that did the damage, so a killer needs one attached to
    // its player record. Each call builds a new puppet, even for a player that already has one.
    qelPuppet* GivePuppet(int32 id) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        Player(id).AttachPuppet(puppet, id);
        return puppet;
    }
    // Feeds a death to the mode the way damage would: source is the killer's actor, null for a
    // death nobody caused, and extra is the means of death, which comes out as the last value of
    // the obituary.
    void Kill(int32 victim, qelActor* source, int32 means = 3) {
        qelDamageInfo damage{};
        damage.source = source;
        damage.extra = means;
        m_mode.PlayerKilled(victim, &damage);
    }
    // Keeps the order of sending, so one comparison checks which commands went out, how many there
    // were and in what sequence.
    std::vector<uint8> Types() const {
        std::vector<uint8> types;
        for (const auto& command : m_net.commands) types.push_back(command.type);
        return types;
    }
    std::vector<std::string> ConsoleLines() {
        std::vector<std::string> lines;
        for (const gameMessage_t* m = m_game->Messages().Begin(); m != m_game->Messages().End(); m++) lines.emplace_back(m->text);
        return lines;
    }

    // Members are built in this order and destroyed in reverse, so the mode is made last, with the
    // game, the session and the recorders already in place, and goes first while they still exist.
    ScopedGame<MatchGame> m_game;
    SessionInRole m_net{NETROLE_HOST};
    RecordingSystem m_system;
    RecordingHud m_hud;
    qelGameModeDM m_mode;
};

// ---------------------------------------------------------------------------
// Limits and the winner

TEST_F(DeathmatchTest, LimitsDecideTheWinnerOnTheHost) {
    // The two limits choose differently. The frag limit takes the first id that has reached it: at
    // 20, P3 with 20 beats P5 with 21. The time limit takes the best score, and equal bests make a
    // draw, but a later higher score cancels the tie: 4, 4, 6 gives P3. The best may be negative,
    // so -2 beats -3.
    const struct {
        const char* name;
        int32 fragLimit;
        float timeLimit;
        float elapsed;
        bool inIntermission;
        std::vector<std::pair<int32, int32>> players;  // id, frags (in play)
        int32 winner;  // -1 a draw, NO_WINNER none
    } cases[] = {
        {"frag limit: the lowest id at or above it", 20, 0.0f, 0.0f, false, {{3, 20}, {5, 21}, {1, 19}}, 3},
        {"frag limit not reached", 20, 0.0f, 0.0f, false, {{3, 19}, {5, 19}}, NO_WINNER},
        {"time limit, the most frags tied", 0, 15.0f, 15.0f, false, {{1, 4}, {2, 4}}, -1},
        {"time limit, a tie then a higher player", 0, 15.0f, 15.0f, false, {{1, 4}, {2, 4}, {3, 6}}, 3},
        {"time limit, the best first then a tie below", 0, 15.0f, 15.0f, false, {{1, 7}, {2, 4}, {3, 4}}, 1},
        {"time limit, a negative best", 0, 15.0f, 15.0f, false, {{1, -2}, {2, -3}}, 1},
        {"time limit, nobody playing", 0, 15.0f, 15.0f, false, {}, -1},
        {"time not yet up", 0, 15.0f, 14.99f, false, {{1, 4}}, NO_WINNER},
        {"limits of 0 never end a match", 0, 0.0f, 100000.0f, false, {{1, 500}}, NO_WINNER},
        {"nothing during the intermission", 20, 15.0f, 30.0f, true, {{1, 50}}, NO_WINNER},
    };
    for (const auto& c : cases) {
        // Frees all slots and zeroes their frags, so no player of the case before stays in the
        // count. Player 8 then gets 99 frags out of play, which would win nearly all these cases
        // if it were counted.
        for (int32 id = 0; id < MAX_PLAYERS; id++) Playing(id, 0, PLAYER_FREE);
        Playing(8, 99, PLAYER_OUTOFPLAY);  // out of play: never counted
        for (const auto& [id, frags] : c.players) Playing(id, frags);
        m_mode.m_fragLimit = c.fragLimit;
        m_mode.m_timeLimit = c.timeLimit;
        m_mode.m_elapsedTime = c.elapsed;
        // Set for each case because a decided case leaves the flag on, and with the flag on
        // CheckLimits does nothing.
        m_mode.m_bIntermission = c.inIntermission;
        m_hud.messages.clear();
        m_net.commands.clear();

        m_mode.CheckLimits();
        if (c.winner == NO_WINNER) {
            // Compared with the starting value and not with false, so the same check serves the
            // case that is already in an intermission.
            EXPECT_EQ(m_mode.m_bIntermission, c.inIntermission) << c.name;
            EXPECT_TRUE(m_hud.messages.empty()) << c.name;
            EXPECT_TRUE(m_net.commands.empty()) << c.name;
            continue;
        }
        const std::string text = c.winner < 0 ? "Draw game" : "P" + std::to_string(c.winner) + " claims victory";
        EXPECT_TRUE(m_mode.m_bIntermission) << c.name;
        ASSERT_EQ(m_hud.messages.size(), 1u) << c.name;
        EXPECT_EQ(m_hud.messages[0].first, text) << c.name;
        EXPECT_EQ(m_hud.messages[0].second, FOREVER) << c.name;
        // The console gets the same words as the HUD, with a line end added.
        EXPECT_STREQ(m_game->Messages().Top().text, (text + "\n").c_str()) << c.name;
        // The winner's text must go out before the intermission command; the comparison fails if
        // the two are swapped.
        EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_HUDMESSAGE, NETCMD_BEGININTERMISSION})) << c.name;
    }
}

// The name holds printf conversions. If it were ever used as a format instead of an argument, "%s"
// and "%n" would be acted on and would read or write memory; the text must come through character
// for character.
TEST_F(DeathmatchTest, AWinnersNameIsShownAsText) {
    Player(2).m_name = "%s%n100%";
    Playing(2, 5);
    m_mode.m_fragLimit = 5;
    m_mode.CheckLimits();
    ASSERT_EQ(m_hud.messages.size(), 1u);
    EXPECT_EQ(m_hud.messages[0].first, "%s%n100% claims victory");
}

// 30 frags against a limit of 20 would end the match on a host, so the role alone is what holds
// the decision back here.
TEST_F(DeathmatchTest, AClientNeverDecidesAMatch) {
    m_net.SetRole(NETROLE_CLIENT);
    Playing(1, 30);
    m_mode.m_fragLimit = 20;
    m_mode.CheckLimits();
    EXPECT_FALSE(m_mode.m_bIntermission);
    EXPECT_TRUE(m_hud.messages.empty());
}

// ---------------------------------------------------------------------------
// The clock

// The single-precision sum of 1/60 first reaches the limit on this tick.
int32 TicksToReach(float limit) {
    // Has to stay a float that adds 1/60 step by step, as the expected ticks rest on the rounding
    // of each addition. Exact arithmetic would give 900 ticks for 15 seconds and 36000 for 600;
    // the float sum takes 901 and 36007.
    float elapsed = 0.0f;
    int32 ticks = 0;
    while (!(limit <= elapsed)) {
        elapsed += 1.0f / 60.0f;
        ticks++;
    }
    return ticks;
}

TEST_F(DeathmatchTest, TheTimeLimitEndsTheMatchOnTheTickTheFloatClockReachesIt) {
    const struct {
        float limit;
        int32 tick;
    } cases[] = {{15.0f, 901}, {600.0f, 36007}};
    for (const auto& c : cases) {
        // Checks the table against the plain sum first, so a failure here points to the arithmetic
        // and a failure further down points to the mode's clock.
        ASSERT_EQ(TicksToReach(c.limit), c.tick) << "the float sum itself";
        // Brings the clock back to zero and ends the intermission the previous limit left behind;
        // without it the second case would start with a stopped clock.
        m_mode.PreNewMap();
        m_mode.m_timeLimit = c.limit;
        // Stops one tick short of the limit. For 15 seconds that is 900 ticks, where the sum is
        // still just under 15 and the whole seconds read 14.
        for (int32 tick = 1; tick < c.tick; tick++) m_mode.Tick();
        EXPECT_FALSE(m_mode.m_bIntermission) << c.limit;
        EXPECT_EQ(m_mode.m_clockSeconds, static_cast<int32>(c.limit) - 1) << c.limit;
        m_mode.Tick();
        EXPECT_TRUE(m_mode.m_bIntermission) << c.limit << " on tick " << c.tick;
        EXPECT_EQ(m_mode.m_clockSeconds, static_cast<int32>(c.limit)) << c.limit;
        EXPECT_EQ(g_mpAnnouncer.m_remainingTimeMark, 0) << c.limit;

        const float elapsed = m_mode.m_elapsedTime;
        // 120 ticks stay well inside the 600 of the intermission, so the next match cannot start
        // and reset the clock while it is being watched.
        for (int32 tick = 0; tick < 120; tick++) m_mode.Tick();
        EXPECT_EQ(m_mode.m_elapsedTime, elapsed) << "the clock stops in the intermission";
        EXPECT_EQ(m_mode.m_clockSeconds, static_cast<int32>(c.limit));
        EXPECT_EQ(g_mpAnnouncer.m_remainingTimeMark, 0) << "the time left stays frozen";
    }
}

TEST_F(DeathmatchTest, TheTimerShowsTheClockWhichRunsWithoutALimitToo) {
    const qelArray<qelDeltaFrame*>& frames = m_mode.ReplicatedFrames();
    ASSERT_EQ(frames.Length(), 3u);
    // The address is compared, not the value: the timer is given the mode's own counter and so
    // follows it without being told of changes.
    EXPECT_EQ(m_mode.MatchClock(), &m_mode.m_clockSeconds);
    m_mode.m_timeLimit = 0.0f;
    m_mode.Tick();
    EXPECT_EQ(g_mpAnnouncer.m_remainingTimeMark, -1) << "without a time limit";
    EXPECT_EQ(m_mode.m_clockSeconds, 0);
    // With the tick above this makes 61, about 1.017 seconds. The extra tick keeps the result
    // clear of rounding right at the full second.
    for (int32 tick = 0; tick < 60; tick++) m_mode.Tick();
    EXPECT_EQ(m_mode.m_clockSeconds, 1) << "the clock runs without a limit too";
}

// ---------------------------------------------------------------------------
// The intermission

TEST_F(DeathmatchTest, TheIntermissionSlowsPlayAndCountsGameTicksToTheNextMatch) {
    // -1 declares a draw. The intermission lasts 10 seconds, which is 600 ticks at 60 a second,
    // and the speed change towards 0 gets half that number, 300, as its rate.
    m_mode.DeclareWinner(-1);
    EXPECT_EQ(m_mode.m_intermissionCountdown, 600);
    EXPECT_EQ(m_game->m_gameSpeedTarget, 0.0f);
    EXPECT_EQ(m_game->m_gameSpeedRate, 300.0f);
    EXPECT_TRUE(m_mode.InIntermission());
    EXPECT_TRUE(m_mode.IsGameOver());
    // Runs 599 of the 600 ticks. The pair of checks around the next Tick pins the change of match
    // to exactly the last one, so a count that is off by one either way fails.
    for (int32 tick = 1; tick < 600; tick++) m_mode.Tick();
    EXPECT_TRUE(m_game->newGames.empty()) << "599 ticks after";
    m_mode.Tick();
    EXPECT_EQ(m_game->newGames, std::vector<bool>{true}) << "a random map, 600 ticks after";
    EXPECT_EQ(m_net.Count("Shutdown"), 0);
}

// The scores printed here and the players the limits count are not the same set: P4, out of play,
// still gets its row although CheckLimits would pass it over. Rows come in order of id and may be
// negative.
TEST_F(DeathmatchTest, WithoutTheNextMapFlagTheGameEndsWithTheScores) {
    SetNextMap(0);
    Playing(1, 3);
    m_mode.m_scores[1][qelGameModeNetwork::SCORE_DEATHS] = 2;
    Playing(4, -1, PLAYER_OUTOFPLAY);
    Playing(6, 9, PLAYER_PRESENT);  // left the level: no row
    m_mode.BeginIntermission(10.0f);
    for (int32 tick = 0; tick < 600; tick++) m_mode.Tick();
    EXPECT_TRUE(m_game->newGames.empty());
    // The match ends for every machine: the clients are told, the title follows.
    EXPECT_EQ(m_net.Count("EndGame"), 1);
    EXPECT_EQ(m_net.Count("Shutdown"), 0);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    std::vector<std::string> scores;
    for (const std::string& line : ConsoleLines()) {
        // Asking rfind to search from position 0 makes it a test for the beginning of the line, so
        // other console lines are left out of the comparison.
        if (line.rfind("Score:", 0) == 0) scores.push_back(line);
    }
    const std::vector<std::string> expected = {"Score: P1 3 frags 2 deaths\n", "Score: P4 -1 frags 0 deaths\n"};
    EXPECT_EQ(scores, expected);
}

// A level that ends without an intermission prints nothing. After one, the end is reported for
// every player and PreNewMap follows, yet each score line may appear just once, and it must be
// printed while the rows still hold their numbers.
TEST_F(DeathmatchTest, TheLevelsEndPrintsAFinishedMatchOnceBeforeTheRowsGo) {
    Playing(2, 7);
    Playing(5, 1);
    m_mode.EndLevelPlayer(0, 0);
    EXPECT_TRUE(ConsoleLines().empty()) << "a match that did not finish";
    m_mode.BeginIntermission(10.0f);
    for (int32 id = 0; id < MAX_PLAYERS; id++) m_mode.EndLevelPlayer(id, 0);
    m_mode.PreNewMap();
    const std::vector<std::string> expected = {"Score: P2 7 frags 0 deaths\n", "Score: P5 1 frags 0 deaths\n"};
    EXPECT_EQ(ConsoleLines(), expected);
    EXPECT_FALSE(m_mode.m_bIntermission);
    // -1 means that no intermission is being counted; 0 would be a count that has run out.
    EXPECT_EQ(m_mode.m_intermissionCountdown, -1);
}

TEST_F(DeathmatchTest, AnIntermissionFromAMessageKeepsItsCountSane) {
    // The count is seconds times 60, cut to a whole number and kept between 0 and the largest
    // int32: 0.01 gives 0.6 and so 0, a negative or NaN gives 0. The rate is half the uncut
    // product but at least 1: 10 gives 300, 0.01 gives 0.3 and so 1, and 1e12 gives 3e13.
    const struct {
        float seconds;
        int32 countdown;
        float rate;
    } cases[] = {
        {10.0f, 600, 300.0f}, {0.01f, 0, 1.0f}, {-5.0f, 0, 1.0f}, {NAN, 0, 1.0f}, {1.0e12f, FOREVER, 3.0e13f},
    };
    for (const auto& c : cases) {
        // Puts the speed back so the rate read below was set by this case. The intermission itself
        // is not ended in between, so a repeated BeginIntermission must replace the running count.
        m_game->SetGameSpeed(1.0f, 1.0f);
        m_mode.BeginIntermission(c.seconds);
        EXPECT_EQ(m_mode.m_intermissionCountdown, c.countdown) << c.seconds;
        EXPECT_TRUE(m_mode.m_bIntermission);
        EXPECT_FLOAT_EQ(m_game->m_gameSpeedRate, c.rate) << c.seconds;
    }
}

// ---------------------------------------------------------------------------
// Scoring

TEST_F(DeathmatchTest, KillsScoreFragsDeathsAndObituariesByWhoIsLocal) {
    // The colour depends on the local player, id 0: red if it is the victim, cyan if it is the
    // killer, neutral if it is neither. The victim is tested first, which is why a local suicide
    // is red and not cyan.
    const qelColor4b neutral = {86, 71, 47, 255};
    const qelColor4b red = {255, 0, 0, 255};
    const qelColor4b cyan = {0, 255, 255, 255};
    const struct {
        const char* name;
        int32 victim;
        int32 killer;
        // In a suicide the victim and the killer are the same row, so both frag columns must hold
        // the same number, -1: the death costs one frag and gives none.
        int32 victimFrags, victimDeaths, killerFrags;
        qelColor4b color;
    } cases[] = {
        {"a kill between remote players", 2, 3, 0, 1, 1, neutral},
        {"the local player killed", 0, 3, 0, 1, 1, red},
        {"the local player kills", 2, 0, 0, 1, 1, cyan},
        {"a suicide goes below zero", 2, 2, -1, 1, -1, neutral},
        {"a local suicide", 0, 0, -1, 1, -1, red},
    };
    for (const auto& c : cases) {
        for (auto& row : m_mode.m_scores) row[0] = row[1] = 0;
        m_hud.obituaries.clear();
        m_net.commands.clear();
        Player(c.victim).m_state = PLAYER_INLEVEL;
        Kill(c.victim, GivePuppet(c.killer), 7);
        EXPECT_EQ(m_mode.m_scores[c.victim][0], c.victimFrags) << c.name;
        EXPECT_EQ(m_mode.m_scores[c.victim][1], c.victimDeaths) << c.name;
        EXPECT_EQ(m_mode.m_scores[c.killer][0], c.killerFrags) << c.name;
        ASSERT_EQ(m_hud.obituaries.size(), 1u) << c.name;
        const RecordingHud::Obituary& o = m_hud.obituaries[0];
        EXPECT_EQ(o.killer, "P" + std::to_string(c.killer)) << c.name;
        EXPECT_EQ(o.victim, "P" + std::to_string(c.victim)) << c.name;
        EXPECT_EQ(o.means, 7) << c.name;
        // Compares the colours byte by byte, so the alpha value has to match too.
        EXPECT_EQ(std::memcmp(&o.color, &c.color, sizeof(qelColor4b)), 0) << c.name;
        ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_OBITUARY}) << c.name;
        // The obituary carries the killer first and the victim second, the opposite of the order
        // in which Kill and ScoreKill take them.
        EXPECT_EQ(m_net.Bytes(0), (std::vector<uint8>{static_cast<uint8>(c.killer), static_cast<uint8>(c.victim), 7}))
            << c.name;
    }
}

// The first two kills have no puppet behind them, the third a puppet that belongs to no player.
// The direct calls then give ScoreKill a killer of 16, one past the last id, and a victim of -3.
// Ids index the score rows, so both have to be checked before a row is touched.
TEST_F(DeathmatchTest, DeathsWithoutAPlayersPuppetScoreNothing) {
    auto* enemy = qelObject::ConstructObject<qelActor>();
    auto* strayPuppet = qelObject::ConstructObject<qelPuppet>();  // no player record
    Kill(1, nullptr);
    Kill(1, enemy);
    Kill(1, strayPuppet);
    m_mode.ScoreKill(1, 16, 0);
    m_mode.ScoreKill(-3, 1, 0);
    for (const auto& row : m_mode.m_scores) {
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 0);
    }
    EXPECT_TRUE(m_hud.obituaries.empty());
    EXPECT_TRUE(m_net.commands.empty());
    // Five calls give three lines, in the order of the calls: one with -1 for the three kills,
    // then the bad killer and the bad victim.
    const std::vector<std::string> expected = {
        "qelGameModeNetwork::ScoreKill: player -1 is not a player id\n",
        "qelGameModeNetwork::ScoreKill: player 16 is not a player id\n",
        "qelGameModeNetwork::ScoreKill: player -3 is not a player id\n",
    };
    EXPECT_EQ(m_system.Warnings(), expected);
}

TEST_F(DeathmatchTest, TheKillThatReachesTheFragLimitEndsTheMatchAndLaterKillsCountNothing) {
    m_mode.m_fragLimit = 2;
    Player(1).m_state = PLAYER_INLEVEL;
    Player(2).m_state = PLAYER_INLEVEL;
    qelPuppet* killer = GivePuppet(1);
    Kill(2, killer);
    EXPECT_FALSE(m_mode.m_bIntermission);
    Kill(2, killer);
    EXPECT_TRUE(m_mode.m_bIntermission);
    // The obituary of the deciding kill goes out before the winner's message, so the limits are
    // tested after the kill has been scored and announced.
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_OBITUARY, NETCMD_OBITUARY, NETCMD_HUDMESSAGE,
                                           NETCMD_BEGININTERMISSION}));
    Kill(2, killer);
    EXPECT_EQ(m_mode.m_scores[1][0], 2) << "no score changes in the intermission";
    EXPECT_EQ(m_mode.m_scores[2][1], 2);
}

// The first kill is a suicide and the second comes from P3; both count towards the streak of the
// local player's deaths. The scores and obituaries stay untouched, since on a client they come
// from the host.
TEST_F(DeathmatchTest, OnAClientOnlyTheAnnouncersCountersMove) {
    m_net.SetRole(NETROLE_CLIENT);
    Kill(0, GivePuppet(0));
    Kill(0, GivePuppet(3));
    EXPECT_TRUE(g_mpAnnouncer.m_bSuicidePending);
    EXPECT_EQ(g_mpAnnouncer.m_deathStreak, 2);
    Kill(3, GivePuppet(0));
    EXPECT_EQ(g_mpAnnouncer.m_deathStreak, 0) << "a local kill ends the streak";
    for (const auto& row : m_mode.m_scores) EXPECT_EQ(row[1], 0);
    EXPECT_TRUE(m_hud.obituaries.empty());
}

// ---------------------------------------------------------------------------
// The dropped weapon

class DroppedWeaponTest : public DeathmatchTest {
protected:
    // The definitions cover the ways a weapon can lack a pickup. The player's list gets five
    // entries, 0 to 4, while definitions exist for 1 to 3, so index 4 is in the list without a
    // definition and index 40 is outside the list.
    DroppedWeaponTest() {
        const std::string path = m_dir.Write("weapons.txt",
                                             "Blaster 1 { pickupTypeID 1100 }\n"
                                             "Fists 2 { slot 0 }\n"
                                             "Bare 3 { pickupTypeID -1 }\n");
        m_game->m_weaponDefs.LoadFile(path.c_str(), true);
        m_puppet = GivePuppet(1);
        m_puppet->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
        Player(1).m_weapons.Empty();
        for (int32 i = 0; i < 5; i++) Player(1).m_weapons.Push(playerWeaponEntry_t());
        m_ammo.amount = 37;
        // The entry holds a pointer and not a copy, so the record is a member of the fixture and
        // lives as long as the test body does.
        Player(1).m_weapons[1].pAmmo = &m_ammo;
    }
    TempDir m_dir;
    HandingFactory m_factory;
    qelPuppet* m_puppet = nullptr;
    playerAmmo_t m_ammo;
};

TEST_F(DroppedWeaponTest, OnlyAWeaponNamingAPickupDropsOne) {
    const struct {
        const char* name;
        int32 weapon;
        bool spawned;
    } cases[] = {
        {"pickup type 1100", 1, true},
        {"no pickup type in the definition", 2, false},
        {"pickup type -1", 3, false},
        {"no definition", 4, false},
        {"an index outside the list", 40, false},
    };
    for (const auto& c : cases) {
        // Cleared so that the number of spawns belongs to this weapon alone.
        m_factory.spawned.clear();
        Player(1).m_currentWeapon = c.weapon;
        m_factory.next = nullptr;
        m_mode.DropWeapon(1);
        EXPECT_EQ(m_factory.spawned.size(), c.spawned ? 1u : 0u) << c.name;
        if (c.spawned) {
            EXPECT_EQ(m_factory.spawned[0], 1100) << c.name;
        }
    }
}

// Two pickups are dropped. The first has no movement component, so the drop gives it one with the
// values below. The second brings its own, which must stay as it is, and has no ammo record behind
// it, so its ammo is left at 0.
TEST_F(DroppedWeaponTest, ADroppedPickupCarriesTheAmmoAndFallsWithItsOwnBody) {
    Player(1).m_currentWeapon = 1;
    auto* pickup = qelObject::ConstructObject<qelWeaponPickup>();
    m_factory.next = pickup;
    m_mode.DropWeapon(1);
    EXPECT_TRUE(m_factory.withComponents);
    EXPECT_EQ(pickup->vOrigin.x, 10.0f);
    EXPECT_EQ(pickup->vOrigin.y, 20.0f);
    EXPECT_EQ(pickup->vOrigin.z, 30.0f);
    EXPECT_EQ(pickup->giveAmmo, 37);
    auto* body = static_cast<qelMovementComponent*>(pickup->m_pMovementComponent);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 10.24f);
    EXPECT_FLOAT_EQ(body->gravity, 0.675f);
    EXPECT_FLOAT_EQ(body->friction, 0.5f);
    EXPECT_FLOAT_EQ(body->airFriction, 0.5f);
    EXPECT_FLOAT_EQ(body->waterFriction, 0.95f);
    EXPECT_FLOAT_EQ(body->waterGravity, 0.2f);
    // Both bits of the mask have to be set; the remaining flags are not looked at.
    EXPECT_EQ(body->flags & 0x60u, 0x60u);
    ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_SPAWNMODDEDWEAPON});
    const std::vector<uint8> bytes = m_net.Bytes(0);
    // 22 bytes in all: the pickup type lies at 2 to 5, then come 12 bytes, and the ammo lies at 18
    // to 21, which is where the two sums below read.
    ASSERT_EQ(bytes.size(), 2u + 4u + 12u + 4u);
    // Network order: the most significant byte first.
    EXPECT_EQ(bytes[2] << 24 | bytes[3] << 16 | bytes[4] << 8 | bytes[5], 1100);
    EXPECT_EQ(bytes[18] << 24 | bytes[19] << 16 | bytes[20] << 8 | bytes[21], 37);

    auto* second = qelObject::ConstructObject<qelWeaponPickup>();
    qelComponent* own = second->AddComponent(&qelMovementComponent::s_runtimeClass);
    m_factory.next = second;
    Player(1).m_weapons[1].pAmmo = nullptr;
    m_mode.DropWeapon(1);
    EXPECT_EQ(second->m_pMovementComponent, own) << "a body it has is kept";
    EXPECT_EQ(static_cast<qelMovementComponent*>(own)->gravity, qelMovementComponent::DEFAULT_GRAVITY);
    EXPECT_EQ(second->giveAmmo, 0) << "no ammo record: the pickup's own";
}

// A death without a killer scores nothing but still drops the weapon, so the drop cannot depend on
// the scoring. A client must not spawn one itself, because the host's command would then bring a
// second.
TEST_F(DroppedWeaponTest, AnyDeathDropsTheWeaponOnTheHostOnly) {
    Player(1).m_currentWeapon = 1;
    Kill(1, nullptr);
    EXPECT_EQ(m_factory.spawned.size(), 1u) << "a fall drops it too";
    m_net.SetRole(NETROLE_CLIENT);
    Kill(1, nullptr);
    EXPECT_EQ(m_factory.spawned.size(), 1u) << "the host tells the clients";
}

// ---------------------------------------------------------------------------
// The announcer

class AnnouncerTest : public DeathmatchTest {
protected:
    // The file names of the lines started, without the folder.
    std::vector<std::string> Lines() const {
        // Cuts off a fixed number of characters without looking at them, so it relies on all lines
        // coming from that folder. The timed match test compares one whole path to cover this.
        std::vector<std::string> names;
        for (const std::string& path : m_sound.started) names.push_back(path.substr(std::strlen("sounds/mp/")));
        return names;
    }
    // As a member of the derived fixture it is installed after the base constructor has run and
    // removed before the base destructor resets the announcer.
    LineSound m_sound;
};

// 36006 ticks are one fewer than the float clock needs for 600 seconds, so the match never ends in
// here. The seconds left are the limit minus the clock: the warning at 540 stands for 60 left, and
// "ten" at 590 for 10 left.
TEST_F(AnnouncerTest, ATimedMatchWarnsInTheLastMinuteThenCountsTheLastTenSeconds) {
    m_mode.m_timeLimit = 600.0f;
    std::vector<std::pair<std::string, int32>> heard;
    for (int32 tick = 0; tick < 36006; tick++) {
        m_mode.Tick();
        // A longer list after the tick means a line has just started, and it is stored with the
        // clock's second. The mode ticks first, so the announcer already has the mark of that same
        // second.
        const size_t before = m_sound.started.size();
        g_mpAnnouncer.Tick();
        if (m_sound.started.size() > before) heard.emplace_back(Lines().back(), m_mode.m_clockSeconds);
    }
    const std::vector<std::pair<std::string, int32>> expected = {
        {"DD_TIME_IS_RUNNING_OUT.WAV", 540}, {"DD_TEN.WAV", 590},   {"DD_NINE.WAV", 591}, {"DD_EIGHT.WAV", 592},
        {"DD_SEVEN.WAV", 593},              {"DD_SIX.WAV", 594},   {"DD_FIVE.WAV", 595}, {"DD_FOUR.WAV", 596},
        {"DD_THREE.WAV", 597},              {"DD_TWO.WAV", 598},   {"DD_ONE.WAV", 599},
    };
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(m_sound.startFlags, 5);
    EXPECT_EQ(m_sound.started[0], "sounds/mp/DD_TIME_IS_RUNNING_OUT.WAV");
}

// A line is prompted by the mark moving down to a number, so the first mark ever set prompts
// nothing. "Ten" lasts five queries; 9 arrives during it and is replaced by 8 before the voice is
// free, so "nine" is dropped instead of being said late.
TEST_F(AnnouncerTest, ANumberWhoseSecondPassesDuringALineGivesWayToTheNext) {
    m_sound.lineTicks = 5;
    g_mpAnnouncer.SetRemainingTime(10);
    g_mpAnnouncer.Tick();
    EXPECT_TRUE(m_sound.started.empty()) << "a first mark of 10 is no count";
    g_mpAnnouncer.SetRemainingTime(11);
    g_mpAnnouncer.SetRemainingTime(10);
    g_mpAnnouncer.Tick();
    g_mpAnnouncer.SetRemainingTime(9);
    g_mpAnnouncer.Tick();
    g_mpAnnouncer.SetRemainingTime(8);
    for (int32 tick = 0; tick < 10; tick++) g_mpAnnouncer.Tick();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"DD_TEN.WAV", "DD_EIGHT.WAV"}));
    // The same mark again is no change and is not repeated, and 0 has no line of its own.
    g_mpAnnouncer.SetRemainingTime(8);
    g_mpAnnouncer.SetRemainingTime(0);
    for (int32 tick = 0; tick < 10; tick++) g_mpAnnouncer.Tick();
    EXPECT_EQ(Lines().size(), 2u) << "a second said once; nothing for 0";
}

// All lines are made pending before the announcer's first Tick, so the order heard is the
// announcer's own and not that of arrival: the time warning is raised before the join, yet the
// join is heard first.
TEST_F(AnnouncerTest, PendingLinesPlayOneAtATimeInTheirOrder) {
    const char* const joins[] = {
        "DD_A_NEW_FIGHTER_HAS_ENTERED_THE_ARENA.WAV",       "DD_A_NEW_GLADIATOR_HAS_JOINED_THE_BATTLE.WAV",
        "DD_A_NEW_SOLDIER_HAS_SET_FOOT_INTO_THE_ARENA.WAV", "DD_A_NEW_CHAMPION_ARRIVES.WAV",
        "DD_A_NEW_CHAMPION_HAS_STEPPED_INTO_THE_STADIUM.WAV", "DD_A_NEW_COMBATANT_HAS_JOINED_THE_FRAY.WAV",
    };
    // Fixes the draw among the variants of a line so that runs repeat. The checks still accept any
    // variant, so they do not depend on how the generator works.
    qelMath::SetRandomSeed(7);
    m_sound.lineTicks = 3;
    g_mpAnnouncer.SetRemainingTime(61);
    g_mpAnnouncer.SetRemainingTime(60);
    g_mpAnnouncer.m_bJoinPending = true;
    Player(1).m_state = PLAYER_INLEVEL;
    // Nine deaths by P1 and one suicide make a streak of ten, since a suicide counts as a death
    // too. Once the lines have played the streak is back at 0.
    for (int32 death = 0; death < 9; death++) Kill(0, GivePuppet(1));
    Kill(0, GivePuppet(0));  // the tenth: a suicide
    EXPECT_EQ(g_mpAnnouncer.m_deathStreak, 10);
    // Four lines of three ticks each need far fewer than 40, so the rest of the loop shows that
    // nothing further is said.
    for (int32 tick = 0; tick < 40; tick++) g_mpAnnouncer.Tick();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(std::find(std::begin(joins), std::end(joins), lines[0]), std::end(joins)) << lines[0];
    EXPECT_EQ(lines[1], "DD_TIME_IS_RUNNING_OUT.WAV");
    EXPECT_TRUE(lines[2] == "DD_YOUR_LACK_OF_SKILL_DISGUSTS_ME.WAV" ||
                lines[2] == "DD_YOUR_LACK_OF_SKILLS_DISGUSTS_ME.WAV")
        << lines[2];
    EXPECT_TRUE(lines[3] == "DD_PATHETIC.WAV" || lines[3] == "DD_PITIFUL.WAV") << lines[3];
    EXPECT_EQ(g_mpAnnouncer.m_deathStreak, 0);
}

TEST_F(AnnouncerTest, AVolumeChangeReachesThePlayingLineOnTheNextTick) {
    ScopedCvar volume(g_voicevolume, "0.8");
    m_sound.lineTicks = 100;
    g_mpAnnouncer.m_bTimePending = true;
    g_mpAnnouncer.Tick();
    ASSERT_EQ(m_sound.volumes.size(), 1u);
    EXPECT_FLOAT_EQ(m_sound.volumes[0], 0.8f);
    g_mpAnnouncer.Tick();
    // Drops whatever the tick before may have set, so the next check sees whether an unchanged
    // volume is sent again. The line lasts 100 queries and is still playing throughout.
    m_sound.setVolumes.clear();
    g_mpAnnouncer.Tick();
    EXPECT_TRUE(m_sound.setVolumes.empty()) << "unchanged";
    g_voicevolume.Set("0.25");
    g_mpAnnouncer.Tick();
    ASSERT_EQ(m_sound.setVolumes.size(), 1u);
    EXPECT_EQ(m_sound.setVolumes[0].first, m_sound.handle);
    EXPECT_FLOAT_EQ(m_sound.setVolumes[0].second, 0.25f);
}

TEST_F(AnnouncerTest, NothingPlaysWithoutAClockOrOutsideThePlayLoop) {
    for (int32 tick = 0; tick < 120; tick++) {
        m_mode.Tick();
        g_mpAnnouncer.Tick();
    }
    EXPECT_EQ(g_mpAnnouncer.m_remainingTimeMark, -1);
    EXPECT_TRUE(m_sound.started.empty()) << "no time limit";

    g_mpAnnouncer.m_bTimePending = true;
    // The two conditions are tried one at a time: first a change is pending while the game is
    // still in the level, then nothing is pending but the state is another. The waiting line must
    // survive both and play once the level is back.
    m_game->m_pendingGameState = GAMESTATE_TITLE;
    g_mpAnnouncer.Tick();
    m_game->m_pendingGameState = GAMESTATE_NONE;
    m_game->m_gameState = GAMESTATE_TITLE;
    g_mpAnnouncer.Tick();
    EXPECT_TRUE(m_sound.started.empty()) << "a loop change pending, then another loop";
    m_game->m_gameState = GS_LEVEL;
    g_mpAnnouncer.Tick();
    EXPECT_EQ(Lines(), std::vector<std::string>{"DD_TIME_IS_RUNNING_OUT.WAV"});
}

// Reset ends the voice and clears the streak and the countdown, but a suicide still waiting to be
// announced has to outlive it.
TEST_F(AnnouncerTest, AResetStopsThePlayingLineAndKeepsASuicide) {
    m_sound.lineTicks = 100;
    g_mpAnnouncer.m_bTimePending = true;
    g_mpAnnouncer.Tick();
    g_mpAnnouncer.m_bSuicidePending = true;
    g_mpAnnouncer.m_deathStreak = 4;
    g_mpAnnouncer.m_countdownPending = 3;
    g_mpAnnouncer.Reset();
    EXPECT_EQ(m_sound.stopped, std::vector<int32>{m_sound.handle});
    EXPECT_EQ(g_mpAnnouncer.m_voice, -1);
    EXPECT_EQ(g_mpAnnouncer.m_deathStreak, 0);
    EXPECT_EQ(g_mpAnnouncer.m_countdownPending, 0);
    EXPECT_TRUE(g_mpAnnouncer.m_bSuicidePending);
}

// ---------------------------------------------------------------------------
// Team deathmatch

class TeamTest : public DeathmatchTest {
protected:
    TeamTest() { m_teams.Init(); }
    // Repeats what the base destructor does because that one runs after m_teams has been
    // destroyed; the list has to be emptied while this mode still exists.
    ~TeamTest() override { g_pNetwork->genericDeltas.Empty(); }
    // Players in play on the teams, ids from 1 up.
    void Teams(std::vector<int32> teams) {
        // The first entry belongs to player 1, the second to player 2 and so on, which leaves the
        // local player 0 out. Team 0 is red, 1 is blue and -1 is no team.
        for (size_t i = 0; i < teams.size(); i++) {
            Player(static_cast<int32>(i) + 1).m_state = PLAYER_INLEVEL;
            Player(static_cast<int32>(i) + 1).m_team = teams[i];
        }
    }
    qelGameModeTDM m_teams;
};

TEST_F(TeamTest, TeamScoresDecideTheMatch) {
    const struct {
        const char* name;
        int32 fragLimit;
        float timeLimit;
        int32 red, blue;
        const char* text;  // null: the match goes on
    } cases[] = {
        {"red at the frag limit", 20, 0.0f, 20, 3, "Red Team claims victory"},
        {"blue at the frag limit", 20, 0.0f, 19, 20, "Blue Team claims victory"},
        {"both at it: red is tested first", 20, 0.0f, 21, 22, "Red Team claims victory"},
        {"time up, red 2 blue 0", 0, 15.0f, 2, 0, "Red Team claims victory"},
        {"time up, blue ahead", 0, 15.0f, 0, 2, "Blue Team claims victory"},
        {"time up, equal", 0, 15.0f, 4, 4, "Draw game"},
        {"limits of 0", 0, 0.0f, 99, 0, nullptr},
    };
    for (const auto& c : cases) {
        m_teams.m_bIntermission = false;
        m_teams.m_fragLimit = c.fragLimit;
        m_teams.m_timeLimit = c.timeLimit;
        // The clock stands at 15 seconds in all cases, so a time limit of 15 is up and one of 0 is
        // switched off.
        m_teams.m_elapsedTime = 15.0f;
        m_teams.m_redScore = c.red;
        m_teams.m_blueScore = c.blue;
        m_hud.messages.clear();
        m_teams.CheckLimits();
        if (!c.text) {
            EXPECT_TRUE(m_hud.messages.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(m_hud.messages.size(), 1u) << c.name;
        EXPECT_EQ(m_hud.messages[0].first, c.text) << c.name;
    }
}

TEST_F(TeamTest, TheClockAndTheTeamScoresTravelAfterTheRows) {
    // One frame more than the three of plain deathmatch, the additional one being for the team
    // scores.
    EXPECT_EQ(m_teams.ReplicatedFrames().Length(), 4u);
    EXPECT_STREQ(m_teams.m_title, "Team Sor Match");
    EXPECT_TRUE(m_teams.IsTeamGame());
    m_teams.m_redScore = 3;
    m_teams.m_blueScore = -2;
    m_teams.PreNewMap();
    EXPECT_EQ(m_teams.m_redScore, 0);
    EXPECT_EQ(m_teams.m_blueScore, 0);
}

TEST_F(TeamTest, KillsScoreForTheKillersTeamAndSuicidesCostTheVictims) {
    const struct {
        const char* name;
        int32 killerTeam, victimTeam;
        bool suicide;
        int32 red, blue;
    } cases[] = {
        {"red kills blue", 0, 1, false, 1, 0},
        {"a team kill still counts", 1, 1, false, 0, 1},
        {"a suicide goes below zero", 0, 0, true, -1, 0},
        {"a killer without a team scores for none", -1, 0, false, 0, 0},
        {"a team number from nowhere scores for none", 7, 0, false, 0, 0},
        {"a suicide without a team", 5, 5, true, 0, 0},
    };
    for (const auto& c : cases) {
        m_teams.m_redScore = m_teams.m_blueScore = 0;
        Player(1).m_team = c.killerTeam;
        Player(2).m_team = c.victimTeam;
        const int32 victim = c.suicide ? 1 : 2;
        // The victim comes first and the killer second. In a suicide both are player 1, and the
        // victim's team set on player 2 plays no part.
        m_teams.ScoreKill(victim, 1, 0);
        EXPECT_EQ(m_teams.m_redScore, c.red) << c.name;
        EXPECT_EQ(m_teams.m_blueScore, c.blue) << c.name;
    }
}

// Players without a team are not counted, so two reds and two without a team send the newcomer to
// blue. An empty game is a tie of 0 to 0 and is settled by the draw.
TEST_F(TeamTest, ANewPlayerJoinsTheSmallerTeamOrACoinTossesTheirEquality) {
    const struct {
        std::vector<int32> teams;
        uint32 seed;
        int32 expected;  // -1: the generator's draw
    } cases[] = {
        {{0, 0}, 1, 1}, {{1}, 1, 0}, {{0, 1, 1, 0}, 3, -1}, {{0, 1, 1, 0}, 4, -1}, {{}, 5, -1}, {{0, 0, -1, -1}, 6, 1},
    };
    for (const auto& c : cases) {
        for (int32 id = 1; id < MAX_PLAYERS; id++) Player(id).m_state = PLAYER_FREE;
        Teams(c.teams);
        qelMath::SetRandomSeed(c.seed);
        // Takes the draw that AssignTeam is expected to take and seeds again so it gets the same
        // one. This holds as long as AssignTeam uses the lowest bit of the first RandByte and
        // draws nothing before it.
        const int32 expected = c.expected >= 0 ? c.expected : qelMath::RandByte() & 1;
        qelMath::SetRandomSeed(c.seed);
        m_net.commands.clear();
        Player(9).m_team = -1;
        m_teams.AssignTeam(9);
        EXPECT_EQ(Player(9).m_team, expected) << c.seed;
        ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_SETTEAM}) << c.seed;
        EXPECT_EQ(m_net.Bytes(0)[0], 9);
    }
}

// A respawn moves a player only when the teams differ by more than one: 3 against 1 becomes 2
// against 2, while at 2 against 1 a move would just turn the imbalance round. A player without a
// team is given one first of all.
TEST_F(TeamTest, ARespawnGivesATeamAndBalancingMovesFromTheLargerTeam) {
    const struct {
        const char* name;
        std::vector<int32> teams;  // player 1 respawns
        const char* balance;
        int32 expected;
    } cases[] = {
        {"no team: the smaller one", {-1, 0, 0}, "1", 1},
        {"3 against 1, balancing on", {0, 0, 0, 1}, "1", 1},
        {"3 against 1, balancing off", {0, 0, 0, 1}, "0", 0},
        {"2 against 1 stays", {0, 0, 1}, "1", 0},
    };
    for (const auto& c : cases) {
        ScopedCvar balance(sv_forcebalanceteams, c.balance);
        for (int32 id = 1; id < MAX_PLAYERS; id++) Player(id).m_state = PLAYER_FREE;
        Teams(c.teams);
        m_teams.RespawnPlayer(1, -1);
        EXPECT_EQ(Player(1).m_team, c.expected) << c.name;
    }
}

TEST_F(TeamTest, BalancingRefusesAChangeThatMakesThreeAgainstOne) {
    ScopedCvar balance(sv_forcebalanceteams, "1");
    // Another node makes player 4 a remote player, who has to be told by a network message instead
    // of a line on this machine's console.
    Player(4).m_netNode = 1;
    const struct {
        const char* name;
        int32 player;
        bool refused;
    } cases[] = {
        {"a remote player: told on its node", 4, true},
        {"the local player: told here", 0, true},
    };
    for (const auto& c : cases) {
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).m_state = PLAYER_FREE;
        // Two red and one blue, with the tested player added to blue, is 2 against 2. Its change
        // to red would make 3 against 1, so it must remain on team 1.
        Teams({0, 0, 1});
        Player(c.player).m_state = PLAYER_INLEVEL;
        Player(c.player).m_team = 1;
        m_net.commands.clear();
        m_game->Messages().Clear();
        m_teams.ChangeTeam(c.player, 0);
        EXPECT_EQ(Player(c.player).m_team, 1) << c.name;
        const std::string text = "You cannot unbalance teams while sv_forcebalanceteams is 1";
        if (c.player == 0) {
            EXPECT_TRUE(m_net.commands.empty()) << c.name;
            ASSERT_EQ(m_game->Messages().Count(), 1u) << c.name;
            EXPECT_EQ(m_game->Messages().Top().text, text + "\n");
            EXPECT_EQ(m_game->Messages().Top().color.r, 255);
            EXPECT_EQ(m_game->Messages().Top().color.g, 0);
        } else {
            ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_PRINTMESSAGE}) << c.name;
            const std::vector<uint8> bytes = m_net.Bytes(0);
            // The message begins with its colour, opaque red as four bytes. The text is searched
            // for in the whole message, so the test does not depend on what else surrounds it.
            EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8>{255, 0, 0, 255}));
            EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(text), std::string::npos);
        }
    }
}

TEST_F(TeamTest, AnEvenChangeMovesThePlayerAndTellsEveryone) {
    ScopedCvar balance(sv_forcebalanceteams, "1");
    Teams({0, 1, 1, 1});  // player 4 going red makes 2 against 2
    m_teams.ChangeTeam(4, 0);
    EXPECT_EQ(Player(4).m_team, 0);
    // Searches for the line instead of taking the newest, as the change also causes a respawn and
    // other lines may follow it.
    const gameMessage_t* line = std::find_if(m_game->Messages().Begin(), m_game->Messages().End(),
                                             [](const gameMessage_t& m) { return std::strcmp(m.text, "P4 changed to team red\n") == 0; });
    ASSERT_NE(line, m_game->Messages().End());
    EXPECT_EQ(line->color.r, 255) << "yellow";
    EXPECT_EQ(line->color.g, 255);
    EXPECT_EQ(line->color.b, 0);
    // The new team has to reach the clients before the respawn command, so that the player comes
    // back already on the right side.
    EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_SETTEAM, NETCMD_PRINTMESSAGE, NETCMD_RESPAWNPLAYER}));

    m_net.commands.clear();
    m_teams.ChangeTeam(4, 2);
    m_teams.ChangeTeam(16, 1);
    EXPECT_TRUE(m_net.commands.empty()) << "no such team or player";
}

// The game's own effect file: its team program must give the drawn puppet
// the team's colour on the host and on a client alike.
TEST_F(TeamTest, EachPuppetIsDrawnInItsTeamsColour) {
    // The package has to be mounted before LoadAll, which reads the effects from it, and it stays
    // mounted until the test ends.
    const MountedPackage effects({{"actorfx/player.qafx", ReadWholeFile(std::string(QEL_DATA_DIR) + "/actorfx/player.qafx")}});
    g_pActorFxManager->LoadAll();
    qelPuppet* puppet = GivePuppet(1);
    const struct {
        const char* name;
        netRole_t role;
        int32 team;
        bool shown;
        float r, g, b;
    } cases[] = {
        {"host, red", NETROLE_HOST, 0, true, 255.0f, 20.0f, 20.0f},
        {"host, moved to blue", NETROLE_HOST, 1, true, 20.0f, 20.0f, 255.0f},
        {"client, no team yet", NETROLE_CLIENT, -1, false, 0.0f, 0.0f, 0.0f},
        {"client, red", NETROLE_CLIENT, 0, true, 255.0f, 20.0f, 20.0f},
    };
    for (const auto& c : cases) {
        m_net.SetRole(c.role);
        Player(1).m_team = c.team;
        // The respawn is what puts the team's effect on the puppet, after the team has been set.
        // On a client it must not hand out a team: with -1 the puppet stays without an effect.
        m_teams.RespawnPlayer(1, -1);
        // Through a whole pulse of the program, the colour stays the team's.
        for (int32 tick = 0; tick < 70; tick++) {
            puppet->fxState.Run(*puppet);
            // Reads the effect as the scene would draw it, after the program has run for this
            // tick. The strength may move between 96 and 160 during the pulse, while the colour
            // has to stay exact.
            const sceneActorEffect_t drawn = qelRenderScene_ActorEffect(*puppet);
            ASSERT_EQ(drawn.active, c.shown) << c.name << " tick " << tick;
            if (!c.shown) continue;
            ASSERT_EQ(drawn.color[0], c.r) << c.name << " tick " << tick;
            ASSERT_EQ(drawn.color[1], c.g) << c.name << " tick " << tick;
            ASSERT_EQ(drawn.color[2], c.b) << c.name << " tick " << tick;
            ASSERT_GE(drawn.strength, 96.0f) << c.name;
            ASSERT_LE(drawn.strength, 160.0f) << c.name;
            ASSERT_FALSE(puppet->fxState.outlineOn) << c.name;
        }
    }
    // The effect manager is global, so the effects loaded here are taken out again for the tests
    // that follow.
    g_pActorFxManager->Clear();
}

// Player 3 is not a local player, so nothing is sent for it. For player 0 a request goes out and
// the local record stays at no team until the host answers.
TEST_F(TeamTest, AClientAsksTheHostOnlyForItsOwnPlayers) {
    m_net.SetRole(NETROLE_CLIENT);
    m_teams.ChangeTeam(3, 1);
    EXPECT_TRUE(m_net.commands.empty());
    m_teams.ChangeTeam(0, 1);
    ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_TEAMCHANGEREQUEST});
    EXPECT_EQ(Player(0).m_team, -1) << "the host decides";
}

}  // namespace deathmatchTest
