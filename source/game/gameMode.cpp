#include "game/gameMode.h"

#include "game/gameLoop.h"

QEL_DEFINE_ABSTRACT_CLASS(qelGameMode, qelObject);
QEL_DEFINE_CLASS(qelGameModeNetwork, qelGameMode);
QEL_DEFINE_CLASS(qelGameModeDM, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeTDM, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeFragTag, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeLMS, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeRNG, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeSP, qelGameMode);

const qelRuntimeClass* gameModeObjects[GAME_MODE_COUNT] = {
    &qelGameModeSP::s_runtimeClass,      &qelGameModeDM::s_runtimeClass,  &qelGameModeTDM::s_runtimeClass,
    &qelGameModeFragTag::s_runtimeClass, &qelGameModeLMS::s_runtimeClass, &qelGameModeRNG::s_runtimeClass,
};

void qelGameModeNetwork::ScheduleNewGame() { qelGame::cLocal->m_bNewGamePending = 1; }

void qelGameModeNetwork::EndLevel() { qelGame::cLocal->m_bNewGamePending = 1; }

void qelGameModeNetwork::InitNetworkMode(const char* title) {
    m_flags &= static_cast<uint8>(~(GMF_PAUSABLE | GMF_CHEATS_ALLOWED));
    m_title = title;
}

void qelGameModeDM::Init() { InitNetworkMode("Sor Match"); }
void qelGameModeTDM::Init() { InitNetworkMode("Team Sor Match"); }
void qelGameModeFragTag::Init() { InitNetworkMode("Frag Tag"); }
void qelGameModeLMS::Init() { InitNetworkMode("Last Sorvan Standing"); }
void qelGameModeRNG::Init() { InitNetworkMode("Sor Mix"); }

void qelGameModeSP::Init() {
    m_flags |= GMF_PAUSABLE | GMF_CHEATS_ALLOWED;
    m_title = "Singleplayer";
}

void qelGameModeSP::PreNewMap() {
    if (qelGame::cLocal->m_bNewGamePending) m_difficulty = m_pendingDifficulty;
}

void qelGameModeSP::MarkHubIntroPlayed(int32 hubID) {
    if (!HubIntroPlayed(hubID)) m_playedHubIntros.Push(hubID);
}

bool qelGameModeSP::HubIntroPlayed(int32 hubID) const {
    for (int32 id : m_playedHubIntros) {
        if (id == hubID) return true;
    }
    return false;
}
