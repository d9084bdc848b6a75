#include "game/player/player.h"

#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"

void qelPlayer::Reset() {
    m_cmd = qelPlayerInput();
    m_prevCmd = qelPlayerInput();
    m_state = PLAYER_FREE;
    m_bAltAmmo = 0;
    m_viewOffset.Clear();
    m_zoomAmount = 0.0f;
    m_lightTime = 0.0f;
    m_puppet.Release();
    m_weapon.Release();
}

qelPlayerWeapon* qelPlayer::WeaponActor() const {
    qelGameObject* weapon = m_weapon.Get();
    return weapon && weapon->IsKindOf(qelPlayerWeapon::s_runtimeClass) ? static_cast<qelPlayerWeapon*>(weapon) : nullptr;
}

void qelPlayer::SetWeaponActor(qelPlayerWeapon* weapon) {
    m_weapon.Assign(weapon);
    if (weapon) weapon->m_pOwner = this;
}

int32 qelPlayer::CurrentWeaponID() const {
    const qelPlayerWeapon* weapon = WeaponActor();
    return weapon ? weapon->m_weaponID : -1;
}

uint32 qelPlayer::WeaponFlags(int32 weaponID) const {
    const qelPlayerWeapon* weapon = WeaponActor();
    return weapon && weapon->m_weaponID == weaponID && weaponID >= 0 ? weapon->m_entryFlags : 0;
}

void qelPlayer::AttachPuppet(qelActor* puppet, int32 playerID) {
    m_puppet.Assign(puppet);
    m_id = playerID;
    if (puppet && puppet->IsKindOf(qelPuppet::s_runtimeClass)) static_cast<qelPuppet*>(puppet)->m_pPlayer = this;
}

namespace {

playerPredictionRecord_t s_prediction;

}  // namespace

// A local game predicts nothing: there are no states to free or reset until
// the network client keeps them.
void PlayerPrediction_Free() {}
void PlayerPrediction_Reset() { s_prediction = playerPredictionRecord_t(); }

void PlayerPrediction_AddCommand(const qelPlayerInput& command, int32 unacknowledged) {
    s_prediction.calls++;
    s_prediction.unacknowledged = unacknowledged;
    qelPlayerCmd::CopyInput(s_prediction.command, command);
}

const playerPredictionRecord_t& PlayerPrediction_Recorded() { return s_prediction; }
