// The receivers of the game setup messages. DoCommand has read the fields
// and checked the role; each receiver checks what the fields name before it
// acts, since they come from a peer. No received text is ever a format.

#include <cmath>

#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetEvents.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace Recv = qelNetProtocol::Recv;

namespace {

constexpr qelColor4b CONNECTED_COLOR = {255, 255, 0, 255};
constexpr qelColor4b VICTIM_IS_LOCAL_COLOR = {255, 0, 0, 255};
constexpr qelColor4b KILLER_IS_LOCAL_COLOR = {0, 255, 255, 255};
constexpr qelColor4b OBITUARY_COLOR = {0x56, 0x47, 0x2F, 0xFF};

// Null for an id past the records: such a message is read and ignored.
qelPlayer* Player(int32 id) {
    if (!qelGame::cLocal || id < 0 || id >= MAX_NETPLAYERS) return nullptr;
    return qelGame::cLocal->GetPlayer(id);
}

// The mode indexes the mode table; a time limit that is not a number would
// never end the match. A limit of 0 or less means none.
bool ReadSettings(qelNetFields& in, qelMPGameSettings& settings) {
    settings.gameMode = in.Byte();
    settings.mapName = in.String();
    settings.fragLimit = in.Int32();
    settings.pointLimit = in.Int32();
    settings.timeLimit = in.Float();
    return settings.gameMode >= qelMPGameSettings::FIRST_NETWORK_MODE &&
           settings.gameMode <= qelMPGameSettings::LAST_NETWORK_MODE && std::isfinite(settings.timeLimit);
}

// The settings become the current match and the game goes to its map; a
// map name the game refuses requests nothing.
void StartMatch(const qelMPGameSettings& received, bool objectsQueued) {
    qelGameLocal* game = qelGame::cLocal;
    if (!game || received.mapName.IsEmpty() || !game->CheckMapName(received.mapName.c_str())) return;
    qelMPGameSettings settings = received;
    const qelStr mapName = settings.mapName;
    qelMPGameSettings::Apply(settings);
    game->m_gameMode = settings.gameMode;
    game->m_bNewGamePending = 1;
    if (objectsQueued) game->m_bNetObjectsDirty = 1;
    game->ChangeMap(mapName.c_str());
}

}  // namespace

bool Recv::GameSettings(int32, qelNetFields& in) {
    qelMPGameSettings settings;
    if (!ReadSettings(in, settings)) return false;
    qelJoinSnapshot& join = g_pNetwork->joinState;
    join.settings = settings;
    join.pickups.Clear();
    join.particles.Clear();
    return true;
}

bool Recv::ObjectListEntry(int32, qelNetFields& in) {
    qelNetPickupEntry entry;
    entry.netID = in.Int16();
    entry.typeID = in.Int32();
    entry.origin = in.Vec3();
    g_pNetwork->joinState.pickups.Push(entry);
    return true;
}

bool Recv::SpawnObject(int32, qelNetFields& in) {
    g_pNetwork->joinState.particles.Push(in.ParticleSpawn());
    return true;
}

bool Recv::StartGame(int32, qelNetFields&) {
    StartMatch(g_pNetwork->joinState.settings, true);
    return true;
}

bool Recv::NetTickRate(int32 node, qelNetFields& in) {
    g_pNetwork->SetNodeTickRate(node, in.Byte());
    return true;
}

// The host passes on only a line about a player of the sending node, and
// to every client, the sender too: a client sees its own line when it
// comes back.
bool Recv::ChatMessage(int32 node, qelNetFields& in) {
    const uint8 id = in.Byte();
    const qelStr text = in.String();
    const qelPlayer* player = Player(id);
    if (!player) return true;
    if (g_pNetwork->IsServer()) {
        if (player->m_netNode != node) return true;
        g_pNetwork->PushCommand(qelNetProtocol::Send::ChatMessage(id, text));
    }
    NetGame_ShowChat(player->m_name, text);
    return true;
}

bool Recv::PrintMessage(int32, qelNetFields& in) {
    const uint32 packed = in.UInt32();
    const qelStr text = in.String();
    const qelColor4b color = {uint8(packed), uint8(packed >> 8), uint8(packed >> 16), uint8(packed >> 24)};
    if (qelGame::cLocal) qelGame::cLocal->Printf(color, "%s", text.c_str());
    return true;
}

bool Recv::HudMessage(int32, qelNetFields& in) {
    const qelStr text = in.String();
    const int32 tics = in.Int32();
    if (g_pHud) g_pHud->MessageToAll(text.c_str(), tics);
    return true;
}

bool Recv::Obituary(int32, qelNetFields& in) {
    const uint8 killerId = in.Byte();
    const uint8 victimId = in.Byte();
    // A kill by no weapon (-1) travels as the byte 255.
    const int32 means = static_cast<int8>(in.Byte());
    const qelPlayer* killer = Player(killerId);
    const qelPlayer* victim = Player(victimId);
    if (!killer || !victim || !g_pHud) return true;
    qelColor4b color = OBITUARY_COLOR;
    if (qelGame::cLocal->IsLocalPlayerID(victimId)) {
        color = VICTIM_IS_LOCAL_COLOR;
    } else if (qelGame::cLocal->IsLocalPlayerID(killerId)) {
        color = KILLER_IS_LOCAL_COLOR;
    }
    g_pHud->Notify(killer->m_name, victim->m_name, means, color);
    return true;
}

bool Recv::PlayerConnected(int32, qelNetFields& in) {
    const uint8 id = in.Byte();
    const qelStr name = in.String();
    const qelStr skin = in.String();
    const int32 team = in.Int32();
    qelPlayer* player = Player(id);
    if (!player) return true;
    player->m_name = name;
    player->m_skinName = skin;
    player->m_team = team;
    if (qelGame::cLocal->m_gameState == GAMESTATE_PLAY && g_pHud) {
        const qelStr shown = g_pHud->ShownPlayerName(name);
        g_pHud->AddMessage(qelStr::Format("Player %s connected", shown.c_str()), CONNECTED_COLOR);
    }
    if (qelGame::cLocal->m_gameState == GAMESTATE_PLAY) gameModeNet::AnnouncePlayerJoined();
    return true;
}

bool Recv::NodePlayers(int32, qelNetFields& in) {
    const uint8 node = in.Byte();
    const qelArray<int32> listed = in.PlayerList();
    const netAddress_t address = static_cast<netAddress_t>(in.Int64());
    if (listed.Length() > static_cast<uint32>(qelNetFields::MAX_NODE_PLAYERS)) return false;
    if (!NetNode_IsValidIndex(node)) return true;
    qelArray<int32> players(16);
    for (int32 id : listed) {
        qelPlayer* player = Player(id);
        if (!player) continue;
        player->m_netNode = node;
        players.Push(id);
    }
    if (node != static_cast<int32>(g_pNetwork->m_consolenode)) g_pNetwork->SetupNode(node, players, address);
    return true;
}

bool Recv::PlayerDisconnected(int32, qelNetFields& in) {
    const uint8 node = in.Byte();
    const qelStr reason = in.String();
    if (NetNode_IsValidIndex(node)) g_pNetwork->DisconnectNode(node, reason.c_str());
    return true;
}

bool Recv::NewGame(int32, qelNetFields& in) {
    qelMPGameSettings settings;
    if (!ReadSettings(in, settings)) return false;
    StartMatch(settings, false);
    return true;
}

bool Recv::EndGame(int32, qelNetFields&) {
    if (qelGame::cLocal) qelGame::cLocal->m_pendingGameState = GAMESTATE_TITLE;
    g_pNetwork->leavePending = true;
    return true;
}

bool Recv::ClientReady(int32 node, qelNetFields&) {
    g_pNetwork->SetNodeReady(node);
    return true;
}
