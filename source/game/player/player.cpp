#include "game/player/player.h"

qelPlayerInput g_playerInputs[4];

void qelPlayer::Reset() {
    m_cmd = qelPlayerCmd();
    m_prevCmd = qelPlayerCmd();
    m_state = PLAYER_FREE;
    m_puppet.Release();
}

// A local game predicts nothing: there are no states to free or reset until
// the network client keeps them.
void PlayerPrediction_Free() {}
void PlayerPrediction_Reset() {}
