// The player's console commands ("floatcam", "spectate", "bugitgo") and
// settings.

#include <cmath>
#include <cstdlib>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

namespace {

// The mode's flag 0x2 is set by the single-player mode alone.
constexpr uint8 SINGLE_PLAYER_MODE_FLAG = 0x2;

bool Playing() { return qelGame::cLocal && qelGame::cLocal->GameState() == GS_LEVEL; }

// A setting change reaches each active local player. In a network game one message is sent per
// player, and only a non-client also writes the record here, so a client leaves its own record
// untouched. A host with two split-screen players sends two messages and updates two records.
void AutoSwitchChanged(qelCvar* cvar) {
    qelGameLocal* game = qelGame::cLocal;
    // The setting can change before a game exists; there are no records to update then.
    if (!game) return;
    const bool autoSwitch = cvar->GetBool();
    const netRole_t role = g_pNetwork->GetRole();
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!game->IsLocalPlayerActive(slot)) continue;
        qelPlayer* player = game->GetLocalPlayer(slot);
        if (g_pNetwork->IsNetworkGame()) {
            g_pNetwork->PushCommand(
                qelNetProtocol::Send::AutoSwitchWeapon(static_cast<uint8>(player->m_id), autoSwitch));
        }
        if (role != NETROLE_CLIENT) player->m_bAutoSwitch = autoSwitch ? 1 : 0;
    }
}

void Player_FloatCam_f() {
    const qelGameMode* mode = qelGame::cLocal->m_pGameModeObject.Get();
    if (!Playing() || !mode || !(mode->m_flags & SINGLE_PLAYER_MODE_FLAG)) return;
    qelPuppet* puppet = qelGame::cLocal->GetLocalPlayer(0)->Puppet();
    if (!puppet) return;
    // Toggles the flag, so the message below reports the state after the change.
    puppet->PlayerFlags ^= PF_DEATHCAMERA;
    g_pSystem->Printf((puppet->PlayerFlags & PF_DEATHCAMERA) ? "float cam on\n" : "float cam off\n");
}

void Player_Spectate_f() {
    if (!Playing()) return;
    qelGameLocal* game = qelGame::cLocal;
    // The command names no player and acts on local player 0, so it is refused when several share
    // the screen.
    if (game->CountActiveLocalPlayers() > 1) {
        g_pSystem->Printf("You cannot spectate in splitscreen mode\n");
        return;
    }
    const int32 id = game->GetLocalPlayer(0)->m_id;
    // Leaving play follows the same split as joining in qelPlayer::Tick: a client asks the host,
    // anyone else tells the mode. Pressing attack later brings the player back.
    if (g_pNetwork->GetRole() == NETROLE_CLIENT) {
        g_pNetwork->PushCommand(qelNetProtocol::Send::PlayerOutOfPlay(static_cast<uint8>(id)));
    } else if (qelGameMode* mode = game->m_pGameModeObject.Get()) {
        mode->SetPlayerOutOfPlay(id);
    }
}

// Puts local player 0 where a "bugit" line says, flying; the next tick ends
// the flight unless the fly cheat holds it. A number that is not finite
// would carry the puppet out of the world: the line is refused.
void Player_BugItGo_f() {
    if (!Playing()) return;
    // Eight counts the command's own name plus seven values.
    if (Cmd_Argc() != 8) {
        g_pSystem->Printf("bugitgo <x y z regionidx yaw pitch roll>\n");
        return;
    }
    float values[6];
    // Argument 4 is the region, read separately as an integer, so the floats skip it: values[3] is
    // argument 5, the yaw, then come pitch and roll.
    const int32 floatArgs[6] = {1, 2, 3, 5, 6, 7};
    for (int32 i = 0; i < 6; i++) {
        values[i] = static_cast<float>(std::atof(Cmd_Argv(floatArgs[i])));
        // All numbers are checked before the puppet is touched, so a refused line moves nothing.
        // Text that is no number passes as 0, because atof returns 0 for it.
        if (!std::isfinite(values[i])) {
            g_pSystem->Printf("bugitgo: %s is not a finite number\n", Cmd_Argv(floatArgs[i]));
            return;
        }
    }
    const int32 regionIndex = std::atoi(Cmd_Argv(4));
    qelPuppet* puppet = qelGame::cLocal->GetLocalPlayer(0)->Puppet();
    if (!puppet) return;
    auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    if (world) world->SetRegionIndex(regionIndex, true);
    puppet->vOrigin = qelVec3(values[0], values[1], values[2]);
    puppet->yaw = qelAngle::Wrap(values[3]);
    puppet->pitch = qelAngle::Wrap(values[4]);
    puppet->roll = qelAngle::Wrap(values[5]);
    // The area link is renewed only once both the region and the origin hold the new place.
    if (world) world->LinkArea();
    puppet->SetFlying(true);
}

qelCommand s_bugItGoCommand("bugitgo", Player_BugItGo_f);
qelCommand s_floatCamCommand("floatcam", Player_FloatCam_f);
qelCommand s_spectateCommand("spectate", Player_Spectate_f);

}  // namespace

// The handler carries a change to the players' records at once; the settings below pass none.
qelCvar g_autoswitchnewweapon("g_autoswitchnewweapon", "1", "Automatically switch to the weapon that was picked up",
                              CVF_BOOL | CVF_SAVED, 0.0f, 1.0f, AutoSwitchChanged);
qelCvar g_headbob("g_headbob", "1", "Enables head bobbing", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar g_turnbob("g_turnbob", "1", "Enables bobbing while turning", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar g_straferoll("g_straferoll", "1", "Enables rolling while strafing", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar g_underwaterbob("g_underwaterbob", "1", "Enables underwater head bobbing", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar g_netdamagesound("g_netdamagesound", "1",
                         "Play an acknowledgement sound when damaging a player in a netgame", CVF_BOOL | CVF_SAVED,
                         0.0f, 1.0f);

// Unlike AutoSwitchChanged, this writes every slot, remote and free ones included, and sends no
// message. A choice a remote player had made earlier is overwritten with the local setting.
void Player_CopyAutoSwitchToAll() {
    if (!qelGame::cLocal) return;
    const uint8 autoSwitch = g_autoswitchnewweapon.GetBool() ? 1 : 0;
    for (int32 id = 0; id < MAX_PLAYERS; id++) qelGame::cLocal->GetPlayer(id)->m_bAutoSwitch = autoSwitch;
}
