// The network modes' player states: joining, the level's set-up and end,
// going out of play and back, and the respawn of the dead.

#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

void ApplyOwnSkin(qelPlayer& player) { player.SetupSkin(player.m_skinName.c_str(), false); }

}  // namespace

void qelGameModeNetwork::PlayerJoined(int32 playerID) {
    qelPlayer* player = CheckedPlayer(playerID, "PlayerJoined");
    if (!player) return;
    player->m_state = PLAYER_INLEVEL;
    // Having no team makes the team mode's RespawnPlayer assign one, so this must come before the
    // respawn below.
    player->m_team = -1;
    RespawnAndBroadcast(playerID);
    ZeroScores(playerID);
    // RespawnAndBroadcast returns at once on a machine without authority, so there this call is
    // what applies the skin.
    ApplyOwnSkin(*player);
}

void qelGameModeNetwork::SetupPlayer(int32 playerID, int32 mapID) {
    qelPlayer* player = CheckedPlayer(playerID, "SetupPlayer");
    if (!player) return;
    player->ResetLifeState();
    player->BuildWeaponList();
    qelPuppet* puppet = player->Puppet();
    if (puppet) {
        puppet->ResetMovement();
        // ResetLifeState has run by now, so the puppet takes over the health value the player
        // starts with.
        puppet->Health = player->m_health;
    }
    qelGame::cLocal->SetPlayerActiveInGame(playerID);
    // The puppet's network id is the player id itself, so a message can name a player's puppet by
    // the player's number.
    if (puppet) g_pNetwork->NetObjAssignIDForce(puppet, playerID);
    if (g_pNetwork->IsPlayerConnected(playerID)) {
        player->m_state = PLAYER_INLEVEL;
        RespawnAndBroadcast(playerID);
        ZeroScores(playerID);
        ApplyOwnSkin(*player);
    } else {
        // A slot with nobody connected is freed here and gets neither a respawn nor a score reset.
        player->m_state = PLAYER_FREE;
        player->ResetActor();
    }
}

void qelGameModeNetwork::EndLevelPlayer(int32 playerID, int32 mapID) {
    qelPlayer* player = CheckedPlayer(playerID, "EndLevelPlayer");
    if (!player) return;
    player->ReleaseWeaponActors();
    player->m_puppet.Release();
    // Leaving PLAYER_INLEVEL takes the player out of CheckDeadPlayer and out of the weighing of
    // spawn spots until a later set-up or join puts him back.
    player->m_state = PLAYER_PRESENT;
    ZeroScores(playerID);
}

void qelGameModeNetwork::SetPlayerOutOfPlay(int32 playerID) {
    qelPlayer* player = CheckedPlayer(playerID, "SetPlayerOutOfPlay");
    // A repeated call ends here, so the actor is not reset twice and the peers get no second
    // message.
    if (!player || player->m_state == PLAYER_OUTOFPLAY) return;
    player->m_state = PLAYER_OUTOFPLAY;
    player->ResetActor();
    if (qelPuppet* puppet = player->Puppet()) puppet->Respawn(true);
    // CheckedPlayer has limited the id to 0 to 15, so the narrowing to a byte loses nothing.
    if (g_pNetwork->IsServer()) g_pNetwork->PushCommand(qelNetProtocol::Send::PlayerOutOfPlay(static_cast<uint8>(playerID)));
}

void qelGameModeNetwork::SetPlayerInPlay(int32 playerID) {
    qelPlayer* player = CheckedPlayer(playerID, "SetPlayerInPlay");
    // Only a player who was put out of play can come back this way; for one already in the level
    // nothing is reset or sent.
    if (!player || player->m_state != PLAYER_OUTOFPLAY) return;
    player->m_state = PLAYER_INLEVEL;
    RespawnAndBroadcast(playerID);
    ApplyOwnSkin(*player);
    if (qelPuppet* puppet = player->Puppet()) {
        puppet->PlayerFlags &= ~static_cast<uint32>(PF_RESPAWNWAIT);
        auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
        // The region is looked up from the puppet's position after the respawn, since a teleport
        // may just have moved it. On a client the respawn above does nothing, so the lookup uses
        // the position the puppet already has.
        qelRegion* region = g_pWorld ? g_pWorld->FindRegionAtPoint(nullptr, puppet->vOrigin) : nullptr;
        if (world && region) world->SetRegion(region, true);
    }
    if (g_pNetwork->IsServer()) g_pNetwork->PushCommand(qelNetProtocol::Send::PlayerInPlay(static_cast<uint8>(playerID)));
}

void qelGameModeNetwork::CheckDeadPlayer(int32 playerID) {
    qelGameLocal& game = *qelGame::cLocal;
    // No one is respawned while a state change is pending, outside a running level or during the
    // intermission.
    if (game.m_pendingGameState != GAMESTATE_NONE || game.GameState() != GS_LEVEL || InIntermission()) return;
    qelPlayer* player = CheckedPlayer(playerID, "CheckDeadPlayer");
    qelPuppet* puppet = player ? player->Puppet() : nullptr;
    if (!puppet || player->m_state != PLAYER_INLEVEL || !(puppet->PlayerFlags & PF_DEAD)) return;
    // The comparison is strict: a puppet that died at tick 1000 is still waiting at 1180 and
    // respawns at 1181.
    if (puppet->gameTicks - puppet->deathTick > RESPAWN_DELAY_TICKS) RespawnAndBroadcast(playerID);
}
