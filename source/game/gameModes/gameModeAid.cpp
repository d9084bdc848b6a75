// The companion's aid at the save hub: full health or full ammunition, each
// once per checkpoint of the last level warp. The save hub's menu asks
// whether an option is still open, plays its cinematic and gives the aid.

#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "system/system.h"

namespace {

constexpr int32 AID_HEALTH = 0;

qelGameLocal& Game() { return *qelGame::cLocal; }

// The option of the checkpoint, open (0) when first asked about.
uint8& Option(qelHashMap<int32, uint8>& options, int32 checkpoint) {
    auto* node = options.Find(checkpoint);
    if (!node) node = options.Add(checkpoint, 0);
    return node->value;
}

template <typename F>
void ForEachLocalPlayer(F&& give) {
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!Game().IsLocalPlayerActive(slot)) continue;
        if (qelPlayer* player = Game().GetLocalPlayer(slot)) give(*player);
    }
}

}  // namespace

bool qelGameModeSP::CanVeylaGiveHealth() {
    const bool open = Option(m_healthOptions, m_checkpointID) == 0;
    g_pSystem->DPrintf("qelGameModeSP::CanVeylaGiveHealth: Health option for checkpoint %i: %i\n", m_checkpointID,
                       open ? 1 : 0);
    return open;
}

bool qelGameModeSP::CanVeylaGiveAmmo() {
    const bool open = Option(m_ammoOptions, m_checkpointID) == 0;
    g_pSystem->DPrintf("qelGameModeSP::CanVeylaGiveAmmo: Ammo option for checkpoint %i: %i\n", m_checkpointID,
                       open ? 1 : 0);
    return open;
}

// Given whether or not the option was used: the menu decides what it offers.
void qelGameModeSP::GiveVeylaHelp(int32 kind) {
    if (kind == AID_HEALTH) {
        ForEachLocalPlayer([](qelPlayer& player) { player.GiveHealth(0.0f, false); });
        Option(m_healthOptions, m_checkpointID) = 1;
        return;
    }
    ForEachLocalPlayer([](qelPlayer& player) {
        for (playerAmmo_t& ammo : player.m_ammo) {
            if (ammo.info) ammo.amount = ammo.info->max;
        }
    });
    Option(m_ammoOptions, m_checkpointID) = 1;
    g_pSystem->DPrintf("qelGameModeSP::GiveVeylaHelp: Ammo option for checkpoint %i: %i\n", m_checkpointID, 0);
}
