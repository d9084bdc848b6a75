#pragma once
// The voice that comments on a multiplayer match for this machine's own
// players: it greets a new player, warns when a minute is left, counts the
// last ten seconds, mocks a suicide and scolds a long run of deaths. The
// modes and the network raise its pending flags; its tick plays at most one
// line at a time. Nothing of it travels over the network.

#include "core/types.h"

class qelMPAnnouncer {
public:
    static constexpr int32 WARNING_SECONDS = 60;
    static constexpr int32 COUNTDOWN_FROM = 10;
    static constexpr int32 DEATH_STREAK_LINE = 10;
    // Start flags of a voice line in the sound layer.
    static constexpr int32 VOICE_FLAGS = 5;
    static constexpr const char* FOLDER = "sounds/mp/";

    qelMPAnnouncer() { Reset(); }

    // Clears what is pending (not a suicide) and stops a line still playing.
    void Reset();
    // The seconds left of a timed match; -1 when the match has no clock.
    // Raising the time (a new match) starts the warning and the countdown
    // over.
    void SetRemainingTime(int32 seconds);
    // Once a game tick; acts only in the play loop with no loop change
    // pending.
    void Tick();
    // Starts the file of the announcer's folder at the voice volume.
    void Play(const char* file);

    bool m_bJoinPending = false;
    bool m_bTimePending = false;
    bool m_bSuicidePending = false;
    int32 m_remainingTimeMark = -1;
    // 1..10: the number to say; 0 none.
    int32 m_countdownPending = 0;
    // Deaths of local players since a local player last killed another.
    int32 m_deathStreak = 0;
    // The sound handle of the line playing; -1 none.
    int32 m_voice = -1;

    // The volume last applied to a playing line; -1 before the first.
    static float s_appliedVolume;

private:
    void FollowVolume();
    void PlayNextLine();
};

extern qelMPAnnouncer g_mpAnnouncer;
