// The mixed mode's random weapon on every respawn.

#include "game/gameModes/gameModeRNG.h"

#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

// A puppet in this movement state is held by another actor and keeps the
// weapon in its hands.
constexpr uint8 PUPPET_STATE_HELD = 8;

}  // namespace

void qelGameModeRNG::Init() {
    qelGameModeDM::Init();
    m_title = "Sor Mix";
}

void qelGameModeRNG::RespawnWithRandomWeapon(int32 playerID) {
    if (!g_pNetwork->IsAuthority()) return;
    qelPlayer* player = CheckedPlayer(playerID, "RespawnWithRandomWeapon");
    if (!player) return;
    qelGameModeDM::RespawnAndBroadcast(playerID);
    qelPuppet* puppet = player->Puppet();
    if (puppet && (puppet->PlayerFlags & PF_WEAPONLOCKED)) return;
    // Both draws are made every time, so the host's sequence stays the same
    // whichever weapon comes out.
    const uint8 byte = qelMath::RandByte();
    const uint32 draw = static_cast<uint32>(qelMath::Rand());
    int32 weapon = FALLBACK_WEAPON;
    int32 amount = FALLBACK_AMOUNT;
    if (byte > FALLBACK_THRESHOLD) {
        weapon = WEAPON_TABLE[draw % WEAPON_COUNT];
        amount = AmmoMaximum(*player, weapon);
    }
    if (!WeaponDefined(weapon, "qelGameModeRNG::RespawnWithRandomWeapon")) return;
    player->GiveWeapon(weapon, amount);
    if ((!puppet || puppet->state != PUPPET_STATE_HELD) && player->CanUseWeapon(weapon, false)) {
        player->m_pendingWeapon = weapon;
        player->m_changeDelay = SWITCH_DELAY;
    }
    if (g_pNetwork->IsServer()) {
        g_pNetwork->PushCommand(qelNetProtocol::Send::GiveWeapon(playerID, weapon, amount));
    }
}
