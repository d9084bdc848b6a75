#include "game/player/playerWeapon.h"

#include "game/player/player.h"

static qelPlayerWeapons s_playerWeapons;
qelPlayerWeapons* g_pPlayerWeapons = &s_playerWeapons;

QEL_DEFINE_CLASS(qelPlayerWeapon, qelActor);

qelParticle* qelPlayerWeapon::FireParticle(int32 particleNumber) {
    m_fired.Push({weaponFireRecord_t::FIRE_PARTICLE, particleNumber, nullptr});
    return m_pNextFired;
}

void qelPlayerWeapon::OnFiredParticleFromAnim(qelParticle* particle) {
    m_fired.Push({weaponFireRecord_t::FIRED_FROM_ANIM, -1, particle});
}

qelActor* qelPlayerWeapon::OwnerPuppet() const {
    return m_pOwner ? static_cast<qelActor*>(m_pOwner->m_puppet.Get()) : nullptr;
}
