#pragma once
// The base of the five network modes and the five modes themselves: the
// score table and the limits of a match, every player's command processing
// by the machine's network role, the spawn spots, the common respawn, the
// player-state operations, the replicated score frames and the per-view HUD
// widgets. Rules run where the authority is (a local game or the host); a
// client mirrors the host through the score frames and the game messages.

#include "game/gameModes/gameMode.h"
#include "network/deltaFrame.h"

class qelHudTimerWidget;
class qelPuppet;
class qelPlayer;
class qelGameLocal;

class qelGameModeNetwork : public qelGameMode {
    QEL_DECLARE_CLASS(qelGameModeNetwork)
public:
    static constexpr int32 SCORE_ROWS = 16;
    static constexpr int32 LOCAL_VIEWS = 4;
    enum scoreColumn_t : int32 { SCORE_FRAGS = 0, SCORE_DEATHS = 1, SCORE_POINTS = 2 };
    static constexpr int32 ACTOR_MP_PLAYER_START = 1120;
    // A dead player waits more than this many of its puppet's ticks.
    static constexpr int32 RESPAWN_DELAY_TICKS = 180;
    // Frames a text shown to every local player stays on screen.
    static constexpr int32 ANNOUNCE_TICKS = 120;

    ~qelGameModeNetwork() override;

    void Tick() override;
    void NewGame() override;
    void PreNewMap() override;
    void BeginLevel() override;
    // A puppet for the player at the level's first network start; null (with
    // the mode's message through the game's Error) when there is none.
    qelActor* FindPlayerStart(int32 playerID) override;
    void ScheduleNewGame() override;
    void EndLevel() override;
    void PlayerJoined(int32 playerID) override;
    void SetupPlayer(int32 playerID, int32 mapID) override;
    void EndLevelPlayer(int32 playerID, int32 mapID) override;
    void SetPlayerOutOfPlay(int32 playerID) override;
    void SetPlayerInPlay(int32 playerID) override;
    void CheckDeadPlayer(int32 playerID) override;
    bool IsNetworkGame() override { return true; }
    bool IsNetworkGame2() override { return true; }
    // The common respawn; a start index of -1 chooses a spot. Answers the
    // index used (-1 when the level has no spot: the puppet stays put).
    int32 RespawnPlayer(int32 playerID, int32 startIndex) override;

    // Appends every spawn spot of the level in object-list order: warp
    // destinations outside teleport regions and the network starts, each
    // with a region.
    void CollectSpawnSpots();
    static void CollectSpawnSpots(qelArray<qelActor*>& spots);
    // The spot farthest from the nearest other living, playing puppet; a
    // random one (the engine generator) when no other player lives; -1
    // without spots.
    int32 ChooseSpawnSpot(const qelPlayer& player);
    // The index of the spot whose nearest living player (other than the
    // ignored one) is farthest; a random one when nobody lives or every
    // spot has someone on it; -1 without spots.
    static int32 FarthestFromTheLiving(const qelArray<qelActor*>& spots, const qelPlayer* ignored);
    // On the host or in a local game: respawns the player at a chosen spot
    // and tells the peers where. The player-state operations respawn
    // through it, so a mode that arms its players on the way overrides it.
    virtual void RespawnAndBroadcast(int32 playerID);
    // The health icon, the ammo, the match timer (only with a time limit and
    // a clock) and the frag counter of the local view.
    void AddPlayerHudWidgets(int32 view, const int32* matchClock);
    // On a client that joined a running game: the pickups and particles the
    // host told of, spawned once the level is loaded.
    void SpawnPendingNetObjects();
    // A text for every local player, also on the console as it is.
    void AnnounceToAll(const char* text, int32 ticks = ANNOUNCE_TICKS);

    // The match clock in seconds the timer widget shows; null for a mode
    // without one.
    virtual const int32* MatchClock() { return nullptr; }

    const qelArray<qelActor*>& SpawnSpots() const { return m_spawnSpots; }
    const qelArray<qelDeltaFrame*>& ReplicatedFrames() const { return m_frames; }

    // Per player id: frags, deaths and the mode's own count (points).
    int32 m_scores[SCORE_ROWS][3] = {};
    int32 m_fragLimit = 0;
    int32 m_pointLimit = 0;
    // Seconds; 0 or less: none.
    float m_timeLimit = 0.0f;
    // Per local view: the frag count its counter showed last.
    int32 m_lastSeenFrags[LOCAL_VIEWS] = {};
    // Seconds of the intermission left, below 0 outside one: the modes with
    // an intermission count it and answer InIntermission from it.
    float m_intermission = -1.0f;

    // One per program: the widgets of each local view.
    static qelSharedPtr<qelHudTimerWidget> s_viewTimers[LOCAL_VIEWS];
    static qelSharedPtr<qelHudSlideIconWidget<int32>> s_viewFragCounters[LOCAL_VIEWS];

protected:
    // Network modes neither pause nor take cheats; the frames start empty
    // and the score columns are registered.
    void InitNetworkMode(const char* title);
    // A frame of one score column of every row.
    void AddScoreColumnFrame(qelDeltaFrame& frame, int32 column);
    // The player record of an id from a message or a damage record; null
    // (with a warning naming the operation) outside 0..15.
    static qelPlayer* CheckedPlayer(int32 playerID, const char* operation);
    // Zeroes the player's score row.
    void ZeroScores(int32 playerID);
    // The index of the actor's region in the world; -1 without one.
    static int32 RegionIndexOf(const qelActor& actor);
    // The common respawn; particles riding on the puppet are let go unless
    // the mode keeps them.
    int32 RespawnCommon(int32 playerID, int32 startIndex, bool detachParticles);
    // A weapon the definitions name; the first ask about a missing one is
    // reported in developer mode.
    static bool WeaponDefined(int32 weapon, const char* operation);
    // The maximum of the weapon's ammo type; 0 for a weapon without ammo.
    static int32 AmmoMaximum(const qelPlayer& player, int32 weapon);
    // Between the puppet's movement reset and its skin in every respawn.
    virtual void AfterMovementReset(qelPuppet& puppet) {}
    // The frames the mode replicates, in the order they travel.
    qelArray<qelDeltaFrame*> m_frames{4};
    qelDeltaFrame m_fragFrame;
    qelDeltaFrame m_deathFrame;
    qelArray<qelActor*> m_spawnSpots{64};

private:
    void FlashFragCounters();
    void SpawnPendingObjects();
    void SpawnPendingParticles();
    void ForgetFrames();
};

class qelGameModeDM : public qelGameModeNetwork {
    QEL_DECLARE_CLASS(qelGameModeDM)
public:
    static constexpr int32 INTERMISSION_SECONDS = 10;
    static constexpr int32 TICKS_PER_SECOND = 60;
    static constexpr float TICK_SECONDS = 1.0f / 60.0f;
    // A winner's text stays until something replaces it.
    static constexpr int32 WINNER_TICKS = 0x7FFFFFFF;
    static constexpr qelColor4b OBITUARY_DEFAULT = {86, 71, 47, 255};
    static constexpr qelColor4b OBITUARY_LOCAL_VICTIM = {255, 0, 0, 255};
    static constexpr qelColor4b OBITUARY_LOCAL_KILLER = {0, 255, 255, 255};

    void Init() override;
    void Tick() override;
    void PreNewMap() override;
    void EndLevelPlayer(int32 playerID, int32 mapID) override;
    void PlayerKilled(int32 playerID, const qelDamageInfo* damage) override;
    bool InIntermission() override { return m_bIntermission; }
    bool IsGameOver() override { return m_bIntermission; }
    void BeginIntermission(float seconds) override;
    const int32* MatchClock() override { return &m_clockSeconds; }

    // On the host or in a local game outside the intermission: a player in
    // play at the frag limit wins (the lowest id first); past the time limit
    // the most frags win, a tie for the most is a draw.
    void CheckLimits();
    // Starts the intermission and shows who won (-1: a draw) everywhere.
    void DeclareWinner(int32 playerID);
    // The frag and death bookkeeping of a kill by a player (the victim
    // itself for a suicide) and its obituary.
    virtual void ScoreKill(int32 victimID, int32 killerID, int32 means);
    // Leaves the dead player's current weapon where the puppet fell.
    void DropWeapon(int32 playerID);

    float m_elapsedTime = 0.0f;
    int32 m_clockSeconds = 0;
    // Game ticks left in the intermission; -1 outside one.
    int32 m_intermissionCountdown = -1;
    // From a match's end until the next map.
    bool m_bIntermission = false;

protected:
    // Counts a kill for the announcer of this machine's players.
    static void CountLocalKill(int32 victimID, int32 killerID);
    const char* PlayerName(int32 playerID);
    // The name of the winner's text: a player's, or a team's.
    virtual qelStr WinnerText(int32 winner);
    // The winner when the time has run out; -1 for a draw.
    virtual int32 TimeLimitWinner();
    // The winner at the frag limit; -1 for none yet.
    virtual int32 FragLimitWinner();
    // The host's or local game's frags and deaths of a kill.
    virtual void CountKill(int32 victimID, int32 killerID);
    // The obituary everywhere and in this machine's HUD.
    void ReportKill(int32 victimID, int32 killerID, int32 means);
    // The end of a finished match's pause: the next match on a random map,
    // or the end of the network game with the scores.
    void FinishMatch();
    // An intermission's length from a message: never negative, never past
    // what a tick count holds.
    static int32 IntermissionTicks(float seconds);

    qelDeltaFrame m_clockFrame;

private:
    void TickIntermission();
    void PrintFinalScores();
    // Once per match that reached its intermission.
    bool m_bScoresPrinted = false;
};

// Deathmatch between two teams: every frag also counts for the killer's
// team and the limits are tested on the team scores.
class qelGameModeTDM : public qelGameModeDM {
    QEL_DECLARE_CLASS(qelGameModeTDM)
public:
    enum team_t : int32 { TEAM_NONE = -1, TEAM_RED = 0, TEAM_BLUE = 1 };

    void Init() override;
    void PreNewMap() override;
    bool IsTeamGame() override { return true; }
    // A player without a team gets one first; with balancing on, a player
    // on the larger team by more than one is moved.
    int32 RespawnPlayer(int32 playerID, int32 startIndex) override;
    // Team 0 or 1 for a player 0-15; a client asks the host.
    void ChangeTeam(int32 playerID, int32 team) override;
    // The smaller team, or a coin toss between equal ones; the host tells
    // the peers.
    void AssignTeam(int32 playerID);
    void BalanceTeams(int32 playerID);

    int32 m_redScore = 0;
    int32 m_blueScore = 0;

    // The effect program that shows a puppet's team colour.
    static constexpr const char* TEAM_EFFECT = "_eventPlayerColour";

protected:
    qelStr WinnerText(int32 team) override;
    int32 TimeLimitWinner() override;
    int32 FragLimitWinner() override;
    void CountKill(int32 victimID, int32 killerID) override;

private:
    // Players in play on each team, but for the one excepted (-1: none).
    void CountTeams(int32 counts[2], int32 exceptID);
    // The score of a team 0 or 1; null for anything else.
    int32* TeamScore(int32 team);
    void RefuseTeamChange(int32 playerID, const char* text);
    // Every machine shows the team it knows of the puppet.
    void ShowTeam(const qelPlayer& player);
    qelDeltaFrame m_teamFrame;
};

// The modes built on deathmatch, for every user of the game modes.
#include "game/gameModes/gameModeFragTag.h"
#include "game/gameModes/gameModeLMS.h"
#include "game/gameModes/gameModeRNG.h"
