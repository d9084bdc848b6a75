#pragma once
// Last player standing: rounds of elimination. A round starts once two
// players have been playing for the waiting countdown; everyone respawns
// with the full arsenal and extra health, the dead sit the round out, and
// the last one alive wins it. The first to win as many rounds as the point
// limit wins the match. No match clock, no time limit, no dropped weapons.

#include "game/gameModes/gameModeNetwork.h"

class qelGameModeLMS : public qelGameModeDM {
    QEL_DECLARE_CLASS(qelGameModeLMS)
public:
    // Ticks of the wait before a round and after the pause between rounds.
    static constexpr int32 WAIT_TICKS = 900;
    static constexpr int32 ROUND_PAUSE_SECONDS = 5;
    static constexpr int32 MATCH_PAUSE_SECONDS = 10;
    static constexpr float RESPAWN_HEALTH = 250.0f;
    static constexpr int32 ARSENAL[] = {1, 3, 5, 8, 9, 10, 11, 15, 16, 19, 24, 27};
    static constexpr int32 NEW_ROUND_TICKS = 120;
    static constexpr int32 NEXT_ROUND_TICKS = 900;
    static constexpr int32 ROUND_WINNER_TICKS = 300;
    // The speed blend as the game comes back after a round's pause.
    static constexpr float RESUME_RATE = 150.0f;

    void Init() override;
    void Tick() override;
    void NewGame() override;
    void PreNewMap() override;
    const int32* MatchClock() override { return nullptr; }
    void PlayerKilled(int32 playerID, const qelDamageInfo* damage) override;
    void PlayerJoined(int32 playerID) override;
    void SetupPlayer(int32 playerID, int32 mapID) override;
    void SetPlayerOutOfPlay(int32 playerID) override;
    void SetPlayerInPlay(int32 playerID) override;
    void CheckDeadPlayer(int32 playerID) override;
    bool InIntermission() override { return m_bGameOver || m_bRoundOver; }
    bool IsGameOver() override { return m_bGameOver || m_bRoundOver; }
    void BeginIntermission(float seconds) override;
    void RoundReset() override;
    int32 RespawnPlayer(int32 playerID, int32 startIndex) override;
    void ScoreKill(int32 victimID, int32 killerID, int32 means) override;

    // Every playing player respawns, and the peers are told where.
    void StartRound();
    // With none or one left alive the round ends; one survivor wins it.
    void CheckRoundEnd();
    // -1: nobody survived.
    void EndRound(int32 winnerID);

    bool m_bRoundActive = false;
    bool m_bGameOver = false;
    bool m_bRoundOver = false;
    int32 m_countdown = WAIT_TICKS;
    // Per player id: takes part in the next round.
    bool m_bInRound[SCORE_ROWS] = {};

private:
    // The player's in-round mark, here and on the player's own machine.
    void MarkInRound(int32 playerID, bool inRound);
    void GiveArsenal(qelPlayer& player);
    void TickWaiting();

    qelDeltaFrame m_emptyFrame;
    qelDeltaFrame m_roundFrame;
};
