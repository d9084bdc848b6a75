// The announcer's pending lines and the one line it plays at a time.

#include "game/mpAnnouncer/mpAnnouncer.h"

#include "core/cvar.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/soundShaders/soundShader.h"
#include "math/random.h"
#include "system/sound.h"

namespace {

const char* const JOIN_LINES[] = {
    "DD_A_NEW_FIGHTER_HAS_ENTERED_THE_ARENA.WAV",    "DD_A_NEW_GLADIATOR_HAS_JOINED_THE_BATTLE.WAV",
    "DD_A_NEW_SOLDIER_HAS_SET_FOOT_INTO_THE_ARENA.WAV", "DD_A_NEW_CHAMPION_ARRIVES.WAV",
    "DD_A_NEW_CHAMPION_HAS_STEPPED_INTO_THE_STADIUM.WAV", "DD_A_NEW_COMBATANT_HAS_JOINED_THE_FRAY.WAV",
};
const char* const SUICIDE_LINES[] = {"DD_PATHETIC.WAV", "DD_PITIFUL.WAV"};
const char* const TIME_LINE = "DD_TIME_IS_RUNNING_OUT.WAV";
// Entry n - 1 says n.
const char* const COUNTDOWN_LINES[] = {
    "DD_ONE.WAV", "DD_TWO.WAV",   "DD_THREE.WAV", "DD_FOUR.WAV", "DD_FIVE.WAV",
    "DD_SIX.WAV", "DD_SEVEN.WAV", "DD_EIGHT.WAV", "DD_NINE.WAV", "DD_TEN.WAV",
};
const char* const STREAK_LINES[] = {"DD_YOUR_LACK_OF_SKILL_DISGUSTS_ME.WAV", "DD_YOUR_LACK_OF_SKILLS_DISGUSTS_ME.WAV"};

const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};

// True only in the play state with no change of state waiting, so lines raised during a load stay
// pending until play begins.
bool InPlayLoop() {
    const qelGameLocal* game = qelGame::cLocal;
    return game && game->m_pendingGameState == GAMESTATE_NONE && game->m_gameState == GAMESTATE_PLAY;
}

}  // namespace

qelMPAnnouncer g_mpAnnouncer;
float qelMPAnnouncer::s_appliedVolume = -1.0f;

void qelMPAnnouncer::Reset() {
    m_bJoinPending = false;
    m_bTimePending = false;
    m_remainingTimeMark = -1;
    m_countdownPending = 0;
    m_deathStreak = 0;
    // The constructor calls Reset too; m_voice is already -1 by then, so the test stops before the
    // sound system is touched.
    if (m_voice != -1 && g_pSound && g_pSound->IsPlaying(m_voice)) g_pSound->StopSound(m_voice);
    m_voice = -1;
}

// Compares the new time with the last one, so a line is raised on the crossing only. Going from 61
// to 60 raises the warning, and 11 to 10 raises the number 10. A first call with 45 after -1
// raises nothing, as does a jump up from 5 to 600.
void qelMPAnnouncer::SetRemainingTime(int32 seconds) {
    const int32 previous = m_remainingTimeMark;
    if (seconds > m_remainingTimeMark || seconds == -1) m_remainingTimeMark = seconds;
    if (m_remainingTimeMark == -1) return;
    if (seconds <= WARNING_SECONDS && previous > WARNING_SECONDS) m_bTimePending = true;
    // A newer number replaces one not yet spoken, so the count stays current while another line
    // plays. Zero is not spoken.
    if (seconds <= COUNTDOWN_FROM && previous > seconds && seconds > 0) m_countdownPending = seconds;
    m_remainingTimeMark = seconds;
}

void qelMPAnnouncer::Tick() {
    if (!InPlayLoop() || !g_pSound) return;
    if (m_voice != -1) {
        FollowVolume();
        return;
    }
    PlayNextLine();
}

void qelMPAnnouncer::FollowVolume() {
    // The tick that finds the line finished only frees the handle; the next line starts on a later
    // tick.
    if (!g_pSound->IsPlaying(m_voice)) {
        m_voice = -1;
        return;
    }
    const float volume = g_voicevolume.GetFloat();
    if (volume == s_appliedVolume) return;
    s_appliedVolume = volume;
    g_pSound->SetVolume(m_voice, volume);
}

// Starts at most one line, in fixed priority: join, time warning, countdown, death streak,
// suicide. Flags further down stay raised for later calls.
void qelMPAnnouncer::PlayNextLine() {
    if (m_bJoinPending) {
        m_bJoinPending = false;
        // The 6 must match the number of entries in JOIN_LINES.
        Play(JOIN_LINES[qelMath::Rand() % 6]);
    } else if (m_bTimePending) {
        m_bTimePending = false;
        Play(TIME_LINE);
    } else if (m_countdownPending > 0 && m_countdownPending <= COUNTDOWN_FROM) {
        const int32 number = m_countdownPending;
        m_countdownPending = 0;
        // The range test above keeps the index within the table: 10 reads entry 9.
        Play(COUNTDOWN_LINES[number - 1]);
    } else if (m_deathStreak >= DEATH_STREAK_LINE) {
        m_deathStreak = 0;
        Play(STREAK_LINES[qelMath::Rand() & 1]);
    } else if (m_bSuicidePending) {
        m_bSuicidePending = false;
        Play(SUICIDE_LINES[qelMath::Rand() & 1]);
    }
}

void qelMPAnnouncer::Play(const char* file) {
    if (!g_pSound || !file) return;
    const qelStr path(qelStr::Format("%s%s", FOLDER, file));
    m_voice = g_pSound->StartSound(path.c_str(), ORIGIN, g_voicevolume.GetFloat(), 0.0f, 0.0f, 0.0f, VOICE_FLAGS);
}
