#include "game/player/player.h"

#include "game/player/puppet.h"

qelPlayerInput g_playerInputs[4];

void qelPlayer::Reset() {
    m_cmd = qelPlayerCmd();
    m_prevCmd = qelPlayerCmd();
    m_state = PLAYER_FREE;
    m_puppet.Release();
}

void qelPlayer::AttachPuppet(qelActor* puppet, int32 playerID) {
    m_puppet.Assign(puppet);
    m_id = playerID;
    if (puppet && puppet->IsKindOf(qelPuppet::s_runtimeClass)) static_cast<qelPuppet*>(puppet)->m_pPlayer = this;
}

// A local game predicts nothing: there are no states to free or reset until
// the network client keeps them.
void PlayerPrediction_Free() {}
void PlayerPrediction_Reset() {}
