// The single-player campaign over a stand-in game: a new game's lives, life
// force turning into lives, the death without and with cinematics, the
// respawn, the game over and the way back to the title.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/assertDumps.h"
#include "framework/dict.h"
#include "game/actors/actorSounds.h"
#include "game/components/renderMeshComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/sorvanHud.h"
#include "game/mapInfo.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "support/idleCinemaPlayer.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

namespace singlePlayerModeTest {

// A bit of the game's m_cheatFlags; the three constants after it are bits of the puppet's
// PlayerFlags.
constexpr uint32 INFINITE_LIVES = 0x20;
constexpr uint32 NO_DEATH_CINEMATIC = 0x8000;
constexpr uint32 DEATH_CINEMATIC = 0x40000;
constexpr uint32 OUT_OF_PLAY = 0x80000;

std::vector<std::string>* g_calls = nullptr;

// Voices and the return to the title go into the same list as cinemas and sounds, so a test can
// check their order against each other.
class CampaignGame : public StandInGame {
public:
    void PlayVoice(int32 voiceID) override { g_calls->push_back("voice " + std::to_string(voiceID)); }
    void ReturnToTitle() override { g_calls->push_back("ReturnToTitle"); }
};

// Plays every cinematic it is given a name for, until the test ends it.
class PlayingCinemas : public IdleCinemaPlayer {
public:
    // Takes the place of the global cinema player and remembers the previous one, which the
    // destructor puts back so that the global never points at a dead object.
    PlayingCinemas() : m_pSaved(std::exchange(g_pCinemaPlayer, this)) {}
    ~PlayingCinemas() override { g_pCinemaPlayer = m_pSaved; }
    void StartCinemaWithCallback(const char* name, cinemaCallback_t done) override {
        // Recorded before plays is looked at, so a test can see that a cinema was asked for even
        // when it is made not to start.
        g_calls->push_back(std::string("cinema ") + name);
        if (!plays || !name || !*name) return;
        m_bPlaying = true;
        callback = done;
    }
    // The cinema ends and its callback runs.
    void End() {
        m_bPlaying = false;
        ASSERT_NE(callback, nullptr);
        // The callback is cleared before it runs, not after. The end of a death cinema starts the
        // regeneration cinema, which stores a new callback here; clearing afterwards would wipe
        // that one and the next End would fail.
        std::exchange(callback, nullptr)();
    }
    // Set to false to make every later start fail; a cinema that is already playing can still be
    // ended.
    bool plays = true;
    cinemaCallback_t callback = nullptr;

private:
    qelCinemaPlayer* m_pSaved;
};

// Swaps itself in for the global sound player for as long as it lives. Only sounds played by index
// are recorded; the other calls do nothing.
class ExtraLifeSounds : public qelActorSounds {
public:
    ExtraLifeSounds() : m_pSaved(std::exchange(g_pActorSounds, this)) {}
    ~ExtraLifeSounds() override { g_pActorSounds = m_pSaved; }
    void PlaySound(int32 index, qelActor*, const qelVec3&, bool) override {
        g_calls->push_back("sound " + std::to_string(index));
    }
    void PlaySoundByName(const char*, qelActor*, const qelVec3&, bool) override {}
    void StopSound(qelActor*) override {}
    void StopLoopingSounds(qelActor*) override {}

private:
    qelActorSounds* m_pSaved;
};

// Ticks of 1/60 s, summed in single precision as the mode sums them, until
// a timer counted down from the seconds reaches 0.
int32 CountdownTicks(float seconds) {
    float left = seconds;
    int32 ticks = 0;
    while (left > 0.0f) {
        left -= 1.0f / 60.0f;
        ticks++;
    }
    return ticks;
}

// Ticks until time counted up from 0 reaches the seconds.
int32 CountUpTicks(float seconds) {
    float time = 0.0f;
    int32 ticks = 0;
    // Reaching the seconds exactly also ends the loop. For 8 seconds it gives 480, so here the
    // rounding costs no extra tick.
    while (time < seconds) {
        time += 1.0f / 60.0f;
        ticks++;
    }
    return ticks;
}

// A single-player mode with one active player, a puppet and a map, in the play state. Tests kill
// the player with Kill, then move time on with Ticks or end the cinemas by hand, and read the
// outcome from the mode's fields and m_calls.
class SinglePlayerModeTest : public testing::Test {
protected:
    SinglePlayerModeTest() {
        g_calls = &m_calls;
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->CreateSinglePlayerMode();
        m_mode = m_game->SinglePlayerMode();
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        // Slots 0 and 2 to 5 hold a different name for each kind of death, so the recorded call
        // tells which was picked. Slot 6 is the regeneration that follows a death cinema. Slot 1
        // is left unset.
        m_puppet->deathCinematics[0] = "cinemas/ground.cin";
        m_puppet->deathCinematics[2] = "cinemas/fall.cin";
        m_puppet->deathCinematics[3] = "cinemas/lava.cin";
        m_puppet->deathCinematics[4] = "cinemas/hazard.cin";
        m_puppet->deathCinematics[5] = "cinemas/drown.cin";
        m_puppet->deathCinematics[6] = "cinemas/regen.cin";
        // The render mesh the death shows the body with.
        m_puppet->AddComponent(&qelRenderMeshComponent::s_runtimeClass);
        Player()->AttachPuppet(m_puppet, 0);
        m_game->m_gameState = GAMESTATE_PLAY;
        m_map.bNoCinematicDeaths = false;
        m_game->m_pCurrentMap = &m_map;
    }
    ~SinglePlayerModeTest() override {
        // The HUD is a global that the game over hides, so it is shown again for the next test.
        g_sorvanHud.SetHidden(false);
        // m_map is declared after m_game and so is destroyed before it; the game must not keep a
        // pointer to it until then.
        m_game->m_pCurrentMap = nullptr;
        // The player lets go of the puppet before the game's objects are removed.
        Player()->AttachPuppet(nullptr, 0);
        m_game->RemoveAllGameObjects();
        g_calls = nullptr;
    }

    qelPlayer* Player() { return m_game->GetLocalPlayer(0); }
    // Reports the death straight to the mode, as player 0 with the player's own puppet as target;
    // PlayerKilled changes nothing for another target. No hits are dealt, so the flags alone
    // decide how the death goes.
    void Kill(uint32 damageFlags) {
        qelDamageInfo damage{};
        damage.target = m_puppet;
        damage.flags = damageFlags;
        m_mode->PlayerKilled(0, &damage);
    }
    // Only the mode is ticked, not the whole game. Each tick counts as 1/60 of a second.
    void Ticks(int32 n) {
        for (int32 i = 0; i < n; i++) m_mode->Tick();
    }
    // Looks for an exact match anywhere in the list and says nothing about order; tests that need
    // the order compare m_calls itself or its last entry.
    bool Called(const std::string& call) const {
        for (const std::string& c : m_calls) {
            if (c == call) return true;
        }
        return false;
    }

    std::vector<std::string> m_calls;
    // Declared after m_calls and before m_cinemas and m_map, so it is built after the list and
    // destroyed after the other two.
    ScopedGame<CampaignGame> m_game;
    PlayingCinemas m_cinemas;
    mapInfo_t m_map;
    qelGameModeSP* m_mode = nullptr;
    qelPuppet* m_puppet = nullptr;
};

TEST_F(SinglePlayerModeTest, ANewGameStartsWithThreeLivesOrOneAtTheHardestDifficulty) {
    // Lives are matched by index: only difficulty 3 starts with one.
    const int8 difficulties[] = {0, 1, 2, 3};
    const uint8 lives[] = {3, 3, 3, 1};
    for (int32 i = 0; i < 4; i++) {
        m_mode->m_difficulty = difficulties[i];
        // Neither 3 nor 1, so a count that NewGame left alone would fail in every row. The fields
        // after it are likewise given values a fresh game doesn't have, and that is done again in
        // each pass because NewGame has just cleared them.
        m_mode->m_lives = 7;
        m_mode->m_lifeForce = 42;
        m_mode->m_warpID = 5;
        m_mode->m_checkpointID = 6;
        m_mode->m_checkpointLevelID = 7;
        m_mode->m_bNoSave = 1;
        m_mode->m_bGameOver = true;
        m_mode->m_gameOverTime = 2.0f;
        m_mode->m_secretsFound = 3;
        m_mode->m_deathTimer = 1.5f;
        m_mode->m_warpPoints.Push(qelWarpPoint{1, 2, 3});
        m_mode->m_itemCounts.Push(qelItemCount{0, 1201, 2});
        m_mode->m_objectiveTables.Add(0, qelArray<qelMissionObjective>(16));
        m_mode->MarkHubIntroPlayed(4);
        m_mode->m_finishedBossLevels.Add(5, 1);
        m_mode->m_healthOptions.Add(6, 1);
        m_mode->m_ammoOptions.Add(7, 1);
        m_mode->m_secretMasks.Add(8, 0x3);
        // The counters are static and not part of the mode object, so a new mode would not reset
        // them; NewGame has to do it, and may touch only the count.
        qelGameModeSP::s_secretsCounter.count = 9;
        qelGameModeSP::s_killsCounter.count = 9;
        qelGameModeSP::s_quickKillsCounter.count = 9;
        Player()->m_name = "Someone";
        // A slow target with a slow rate: NewGame must reset both, as a target of 1 alone would be
        // approached only gradually.
        m_game->SetGameSpeed(0.25f, 0.01f);

        m_mode->NewGame();
        EXPECT_EQ(m_mode->m_lives, lives[i]) << "difficulty " << int(difficulties[i]);
        EXPECT_EQ(m_mode->m_lifeForce, 0);
        EXPECT_EQ(m_mode->m_warpID, -1);
        EXPECT_EQ(m_mode->m_checkpointID, -1);
        EXPECT_EQ(m_mode->m_checkpointLevelID, -1);
        EXPECT_EQ(m_mode->m_bNoSave, 0);
        EXPECT_FALSE(m_mode->m_bGameOver);
        EXPECT_EQ(m_mode->m_gameOverTime, 0.0f);
        EXPECT_EQ(m_mode->m_secretsFound, 0);
        EXPECT_EQ(m_mode->m_deathTimer, 0.0f);
        EXPECT_EQ(m_mode->m_warpPoints.Length(), 0u);
        EXPECT_EQ(m_mode->m_itemCounts.Length(), 0u);
        for (uint64 count : {m_mode->m_objectiveTables.Count(), m_mode->m_hubIntrosPlayed.Count(),
                             m_mode->m_finishedBossLevels.Count(), m_mode->m_healthOptions.Count(),
                             m_mode->m_ammoOptions.Count(), m_mode->m_secretMasks.Count()}) {
            EXPECT_EQ(count, 0u);
        }
        EXPECT_EQ(qelGameModeSP::s_secretsCounter.count, 0);
        EXPECT_EQ(qelGameModeSP::s_killsCounter.count, 0);
        EXPECT_EQ(qelGameModeSP::s_quickKillsCounter.count, 0);
        EXPECT_STREQ(Player()->m_name.c_str(), "Sorvan");
        EXPECT_EQ(m_game->m_gameSpeedTarget, 1.0f);
        EXPECT_EQ(m_game->m_gameSpeedRate, 1.0f) << "at once";
        EXPECT_EQ(m_puppet->Health, Player()->m_health);
    }
    // The counters' targets and achievements stay.
    EXPECT_EQ(qelGameModeSP::s_secretsCounter.target, 30);
    EXPECT_EQ(qelGameModeSP::s_secretsCounter.achievement, 11);
    EXPECT_EQ(qelGameModeSP::s_killsCounter.target, 50);
    EXPECT_EQ(qelGameModeSP::s_killsCounter.achievement, 10);
    EXPECT_EQ(qelGameModeSP::s_quickKillsCounter.target, 20);
    EXPECT_EQ(qelGameModeSP::s_quickKillsCounter.achievement, 0);
}

// The opening cinema plays right after: its trace is for developers and puts
// nothing on the player's screen.
TEST_F(SinglePlayerModeTest, ANewGameTracesItselfOnlyAsADeveloperLine) {
    RecordingSystem system;
    // The difference is checked, not zero, so messages queued by the set-up don't matter.
    const uint32 messagesBefore = m_game->m_messages.Count();
    m_mode->NewGame();
    EXPECT_EQ(m_game->m_messages.Count(), messagesBefore) << "nothing on the HUD";
    EXPECT_EQ(system.All(), "") << "nothing in the ordinary log";
    ASSERT_EQ(system.developerLines.size(), 1u);
    EXPECT_EQ(system.developerLines[0], "-----qelGameModeSP::NewGame: Initializing a new game-----\n");
}

TEST_F(SinglePlayerModeTest, LifeForceTurnsIntoLivesUpToNine) {
    ExtraLifeSounds sounds;
    struct row_t {
        const char* name;
        uint8 lives;
        uint8 force;
        int32 amount;
        bool taken;
        uint8 livesAfter;
        uint8 forceAfter;
        int32 extraLifeSounds;
    };
    // A hundred units make a life, and nine lives is the limit. From 8 lives and 50, adding 250
    // makes 300: one life takes 100, the remaining 200 can't become lives and is cut to 99. From 2
    // lives and 50 the same 300 gives three lives and leaves 0. The sum of 300 doesn't fit the
    // byte the force is stored in. At nine lives an amount that would reach 100 is refused whole,
    // so 95 plus 5 stays 95.
    const row_t rows[] = {
        {"nine lives take what fits", 9, 95, 4, true, 9, 99, 0},
        {"nine lives refuse what does not", 9, 95, 5, false, 9, 95, 0},
        {"exactly a hundred gives a life", 3, 60, 40, true, 4, 0, 1},
        {"a hundred and five at nine lives", 9, 0, 105, false, 9, 0, 0},
        {"two lives at once past a byte", 8, 50, 250, true, 9, 99, 1},
        {"three lives at once", 2, 50, 250, true, 5, 0, 3},
        {"a little", 3, 10, 5, true, 3, 15, 0},
    };
    for (const row_t& row : rows) {
        m_calls.clear();
        m_mode->m_lives = row.lives;
        m_mode->m_lifeForce = row.force;
        EXPECT_EQ(m_mode->AddLifeForce(row.amount), row.taken) << row.name;
        EXPECT_EQ(m_mode->m_lives, row.livesAfter) << row.name;
        EXPECT_EQ(m_mode->m_lifeForce, row.forceAfter) << row.name;
        int32 played = 0;
        // One sound is expected for each life gained, not one for each pickup; the list is cleared
        // at the start of every row.
        for (const std::string& call : m_calls) played += call == "sound 15005" ? 1 : 0;
        EXPECT_EQ(played, row.extraLifeSounds) << row.name;
    }
}

TEST_F(SinglePlayerModeTest, ADeathWithoutACinematicWaitsThreeSecondsThenRespawns) {
    const int32 ticks = CountdownTicks(3.0f);
    EXPECT_EQ(ticks, 181);  // 180 steps of 1/60 leave a little above 0 in single precision
    struct row_t {
        const char* name;
        const char* showDeath;
        bool noCinematicDeaths;
        bool bossLevel;
        uint32 puppetFlags;
    };
    // Each row has exactly one reason to skip the cinematic, with the others left permitting it,
    // so each reason is shown to be enough alone.
    const row_t rows[] = {
        {"g_showplayerdeath 0", "0", false, false, 0},
        {"a map without cinematic deaths", "1", true, false, 0},
        {"a boss level", "1", false, true, 0},
        {"a puppet that dies without one", "1", false, false, NO_DEATH_CINEMATIC},
    };
    for (const row_t& row : rows) {
        ScopedCvar show(g_showplayerdeath, row.showDeath);
        // Both map flags are written in every row, so a reason from the row before doesn't carry
        // over.
        m_map.bNoCinematicDeaths = row.noCinematicDeaths;
        m_map.bBossLevel = row.bossLevel;
        m_calls.clear();
        m_mode->m_lives = 3;
        m_puppet->PlayerFlags = row.puppetFlags;
        Kill(0);
        EXPECT_EQ(m_mode->m_deathTimer, 3.0f) << row.name;
        // With no damage flags this is the cinema that would have been played.
        EXPECT_FALSE(Called("cinema cinemas/ground.cin")) << row.name;
        // Stops one tick short: the life must not be taken until the timer has run out.
        Ticks(ticks - 1);
        EXPECT_GT(m_mode->m_deathTimer, 0.0f) << row.name;
        EXPECT_EQ(m_mode->m_lives, 3) << row.name;
        Ticks(1);
        // Exactly 0, although the last subtraction overshoots: the timer is not left negative.
        EXPECT_EQ(m_mode->m_deathTimer, 0.0f) << row.name;
        EXPECT_EQ(m_mode->m_lives, 2) << row.name;
        // The voice follows the lives that remain after the death: 2 left gives 1002, and 1 left
        // gives 1001.
        EXPECT_TRUE(Called("voice 1002")) << row.name;
        EXPECT_EQ(m_puppet->Health, qelPlayer::BASE_HEALTH) << row.name;
    }
}

TEST_F(SinglePlayerModeTest, TheDamageChoosesTheDeathCinematicAndTheRegenerationFollowsIt) {
    struct row_t {
        uint32 damageFlags;
        const char* cinematic;
    };
    // When several flags are set, the order is 0x80, then 0x20, then 0x10, then 0x100. All four
    // together therefore give the fall, 0x20 with 0x10 gives drown, and 0x10 with 0x100 gives
    // lava. No flag gives the ground cinema.
    const row_t rows[] = {
        {0, "cinema cinemas/ground.cin"},      {0x80, "cinema cinemas/fall.cin"},
        {0x20, "cinema cinemas/drown.cin"},    {0x10, "cinema cinemas/lava.cin"},
        {0x100, "cinema cinemas/hazard.cin"},  {0x80 | 0x20 | 0x10 | 0x100, "cinema cinemas/fall.cin"},
        {0x20 | 0x10, "cinema cinemas/drown.cin"}, {0x10 | 0x100, "cinema cinemas/lava.cin"},
    };
    for (const row_t& row : rows) {
        m_calls.clear();
        m_mode->m_lives = 3;
        // Clears what the previous row's death left in the flags, so the check for the cinematic
        // bit sees only this death.
        m_puppet->PlayerFlags = 0;
        Kill(row.damageFlags);
        // Compares the whole list: the death starts one cinema and nothing else yet.
        ASSERT_EQ(m_calls, std::vector<std::string>{row.cinematic}) << row.damageFlags;
        EXPECT_TRUE(m_puppet->PlayerFlags & DEATH_CINEMATIC);
        // With a cinema running the timer is not used; the cinema's callback carries the death on.
        EXPECT_EQ(m_mode->m_deathTimer, 0.0f);
        EXPECT_EQ(m_puppet->vScale.x, 0.5f);
        // The puppet's own name for a ground death stays.
        EXPECT_STREQ(m_puppet->deathCinematics[0].c_str(), "cinemas/ground.cin");
        // Ending the death cinema takes the life and starts the regeneration. Ending that one,
        // further down, finishes the respawn with its voice.
        m_cinemas.End();
        EXPECT_EQ(m_mode->m_lives, 2);
        EXPECT_EQ(m_calls.back(), "cinema cinemas/regen.cin");
        EXPECT_FALSE(Called("voice 1002")) << "the respawn waits for the regeneration";
        m_cinemas.End();
        EXPECT_EQ(m_calls.back(), "voice 1002");
    }
}

TEST_F(SinglePlayerModeTest, ADeathCinematicThatDoesNotStartStillEndsInARespawn) {
    // The request is still recorded, but nothing plays and no callback is kept, so the mode has to
    // fall back on the 3 second timer or the player would stay dead.
    m_cinemas.plays = false;
    m_mode->m_lives = 3;
    Kill(0x80);
    EXPECT_FALSE(m_puppet->PlayerFlags & DEATH_CINEMATIC);
    EXPECT_EQ(m_mode->m_deathTimer, 3.0f);
    Ticks(CountdownTicks(3.0f));
    EXPECT_EQ(m_mode->m_lives, 2);
    EXPECT_TRUE(Called("voice 1002"));

    // A death cinematic that played, a regeneration that does not: the
    // respawn runs at once.
    m_cinemas.plays = true;
    m_calls.clear();
    Kill(0);
    // Switched off only after the death cinema has started, so that one still ends normally and it
    // is the regeneration that fails to start.
    m_cinemas.plays = false;
    m_cinemas.End();
    EXPECT_EQ(m_mode->m_lives, 1);
    EXPECT_TRUE(Called("cinema cinemas/regen.cin"));
    // No ticks were run since the kill, so the voice shows that the respawn didn't wait for a
    // timer. The lives went from 2 to 1.
    EXPECT_TRUE(Called("voice 1001"));
}

TEST_F(SinglePlayerModeTest, InfiniteLivesNeverLowerTheCount) {
    ScopedCvar show(g_showplayerdeath, "0");
    m_game->m_cheatFlags |= INFINITE_LIVES;
    // With one life the very first death would be a game over if the cheat were ignored.
    m_mode->m_lives = 1;
    for (int32 death = 0; death < 3; death++) {
        Kill(0);
        Ticks(CountdownTicks(3.0f));
        EXPECT_EQ(m_mode->m_lives, 1);
        EXPECT_FALSE(m_mode->m_bGameOver);
    }
    EXPECT_TRUE(Called("voice 1001"));
}

TEST_F(SinglePlayerModeTest, TheLastLifeEndsInGameOverAndEightSecondsLaterTheTitle) {
    ScopedCvar show(g_showplayerdeath, "0");
    m_mode->m_lives = 1;
    // This and the next two lines set the opposite of what the way to the title must leave behind,
    // so the later checks can't pass by chance.
    m_game->m_bNewGamePending = 0;
    m_game->m_bNetworkGame = true;
    m_game->m_pendingGameState = GAMESTATE_NONE;
    Kill(0);
    Ticks(CountdownTicks(3.0f));
    EXPECT_EQ(m_mode->m_lives, 0);
    EXPECT_TRUE(m_mode->m_bGameOver);
    EXPECT_TRUE(m_mode->IsGameOver());
    EXPECT_TRUE(m_puppet->PlayerFlags & OUT_OF_PLAY);
    EXPECT_FALSE(m_puppet->PlayerFlags & DEATH_CINEMATIC);
    EXPECT_TRUE(m_puppet->Flags & AF_HIDDEN);
    EXPECT_TRUE(g_sorvanHud.m_bHidden);
    // With no life left there is no respawn, so the voice that would go with 0 lives isn't played.
    EXPECT_FALSE(Called("voice 1000"));

    const int32 ticks = CountUpTicks(8.0f);
    EXPECT_EQ(ticks, 480);
    // The tick that ended the death already counted the game over's first.
    EXPECT_EQ(m_mode->m_gameOverTime, 1.0f / 60.0f);
    // One of the 480 ticks is already counted, so 478 more make 479, just short of 8 seconds. The
    // single tick after that is the 480th and asks for the title.
    Ticks(ticks - 2);
    EXPECT_NE(m_game->m_pendingGameState, GAMESTATE_TITLE);
    Ticks(1);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_EQ(m_game->m_bNewGamePending, 1);
    EXPECT_FALSE(m_game->m_bNetworkGame);
    // The mode drops its game over state in the same tick that asks for the title.
    EXPECT_FALSE(m_mode->m_bGameOver);
    EXPECT_FALSE(Called("ReturnToTitle")) << "the standard game object goes back itself";

    // With no lives at all a death is a game over, not 255 lives.
    m_mode->m_lives = 0;
    // Called directly, without a kill or a wait, to reach the end of a death with the count
    // already at 0.
    m_mode->FinishDeath();
    EXPECT_EQ(m_mode->m_lives, 0);
    EXPECT_TRUE(m_mode->m_bGameOver);
}

TEST_F(SinglePlayerModeTest, TheRespawnRestoresTheDefinitionsScale) {
    ScopedCvar show(g_showplayerdeath, "0");
    qelDict withScale;
    withScale.Set("initialScale", "1 2 3");
    qelDict without;
    struct row_t {
        const qelDict* definition;
        qelVec3 scale;
    };
    // A definition without the key gives a scale of 0; the puppet doesn't go back to the scale it
    // had before the death.
    const row_t rows[] = {{&withScale, qelVec3(1.0f, 2.0f, 3.0f)}, {&without, qelVec3(0.0f, 0.0f, 0.0f)}};
    for (const row_t& row : rows) {
        m_puppet->definition = row.definition;
        m_mode->m_lives = 3;
        Kill(0);
        // The death itself sets this scale, so the later check shows that the respawn replaced it.
        EXPECT_EQ(m_puppet->vScale.x, 0.5f);
        Ticks(CountdownTicks(3.0f));
        EXPECT_EQ(m_puppet->vScale, row.scale);
    }
    // The definitions are locals of this test, while the puppet lives until the fixture is torn
    // down, so the pointer is cleared first.
    m_puppet->definition = nullptr;
}

TEST_F(SinglePlayerModeTest, AnotherTargetThanThePlayersPuppetChangesNothing) {
    // Collects failed assertions so that the test can go on and count them.
    AssertDumps dumps;
    qelDamageInfo damage{};
    damage.target = nullptr;
    m_mode->m_lives = 3;
    m_mode->PlayerKilled(0, &damage);
    // The null target raises one assertion, and the mode returns before it starts a timer or a
    // cinema.
    EXPECT_EQ(dumps.Conditions().size(), 1u);
    EXPECT_EQ(m_mode->m_deathTimer, 0.0f);
    EXPECT_TRUE(m_calls.empty());
    m_mode->PlayerKilled(1, &damage);  // another player: not this mode's
    // The target is still null, so a count that stays at 1 shows that the player index is checked
    // before the target.
    EXPECT_EQ(dumps.Conditions().size(), 1u);
}

TEST_F(SinglePlayerModeTest, EndingTheLevelClearsTheDeathTimer) {
    ScopedCvar show(g_showplayerdeath, "0");
    m_mode->m_lives = 3;
    Kill(0);
    ASSERT_GT(m_mode->m_deathTimer, 0.0f);
    // The life is taken when the timer runs out and not at the kill, so clearing the timer cancels
    // the loss as well as the respawn.
    m_mode->EndLevel();
    EXPECT_EQ(m_mode->m_deathTimer, 0.0f);
    // Long enough for the old timer to have run out, had it still been counting.
    Ticks(CountdownTicks(3.0f));
    EXPECT_EQ(m_mode->m_lives, 3);
}

TEST_F(SinglePlayerModeTest, PickupsAreCountedPerHubAndNotWithoutOne) {
    m_mode->CountPickup(1201);
    EXPECT_EQ(m_mode->m_itemCounts.Length(), 0u) << "no hub, no count";
    // Both hubs are added before a pointer to either is taken, since a growing array may move its
    // elements.
    m_game->m_hubInfoList.PushNew();
    m_game->m_hubInfoList.PushNew();
    // The hub's position in the list becomes the hubIndex of the entry, so this one counts as hub
    // 1.
    m_game->m_pCurrentHub = &m_game->m_hubInfoList[1];
    for (int32 item : {1201, 1201, 1300}) m_mode->CountPickup(item);
    m_game->m_pCurrentHub = &m_game->m_hubInfoList[0];
    // The same item as before but in hub 0: it must open a new entry and not raise the count of
    // hub 1.
    m_mode->CountPickup(1201);
    m_game->m_pCurrentHub = nullptr;

    // Entries stand in the order of their first pickup, not sorted by hub. The two pickups of 1201
    // in hub 1 share one entry with count 2.
    const qelItemCount expected[] = {{1, 1201, 2}, {1, 1300, 1}, {0, 1201, 1}};
    ASSERT_EQ(m_mode->m_itemCounts.Length(), 3u);
    for (uint32 i = 0; i < 3; i++) {
        EXPECT_EQ(m_mode->m_itemCounts[i].hubIndex, expected[i].hubIndex) << i;
        EXPECT_EQ(m_mode->m_itemCounts[i].itemID, expected[i].itemID) << i;
        EXPECT_EQ(m_mode->m_itemCounts[i].count, expected[i].count) << i;
    }
}

}  // namespace singlePlayerModeTest
