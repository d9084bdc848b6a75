// Starting a network session: hosting a UDP server, resolving and connecting
// to one, and the own node with the local players bound to it.

#include <cstring>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"
#include "game/player/player.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "network/networkSDL/udpSDL.h"
#include "social/online/socialP2POnline.h"
#include "social/socialLobby.h"
#include "social/socialManager.h"
#include "system/system.h"

extern qelCvar g_autoswitchnewweapon;
extern qelCvar cl_networktickmod;
extern qelCvar sv_networkmode;

namespace {

const char* const NAME_PLACEHOLDER = "0-length name placeholder";

qelGameLocal* Game() { return qelGame::cLocal; }

void CloseAllMenus() {
    if (g_pMenuManager) g_pMenuManager->CloseAll();
}

void RequestNetworkScreen() {
    if (Game() && Game()->m_gameState != GAMESTATE_NETWORK) Game()->m_pendingGameState = GAMESTATE_NETWORK;
}

int32 ActiveLocalSlots() {
    int32 count = 0;
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) count += Game() && Game()->IsLocalPlayerActive(slot);
    return count;
}

// A host refuses a request with a skin longer than any name it takes as a
// malformed one. No skin is named so: the player joins with the skin's
// default, told so before anything is sent, rather than not at all.
void KeepSkinsSendable() {
    for (int32 i = 0; i < ActiveLocalSlots(); i++) {
        qelCvar* skin = Player_SkinCvar(i);
        if (!skin || std::strlen(skin->GetValue()) <= static_cast<size_t>(qelNetHandshake::MAX_NAME_CHARS)) continue;
        g_pSystem->Warning("%s is longer than the %d characters a host takes: joining with the skin %s\n", skin->name,
                           qelNetHandshake::MAX_NAME_CHARS, skin->defaultValue);
        skin->Set(skin->defaultValue);
    }
}

}  // namespace

bool qelNetwork::IsPlayerConnected(int32 playerId) const {
    if (playerId < 0 || playerId >= MAX_NETPLAYERS || !Game()) return false;
    if (IsNetgame()) return IsNodeProven(Game()->GetPlayer(playerId)->m_netNode);
    return playerId < MAX_LOCALPLAYERS && Game()->IsLocalPlayerActive(playerId);
}

// ---- The own node ----

void qelNetwork::SetLocalNode(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    ClearNode(node);
    m_consolenode = static_cast<uint32>(node);
    qelNetNode& own = NetNodes[node];
    own.state = NETN_LOCAL;
    own.ready = true;
    if (Game()) {
        for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
            if (Game()->IsLocalPlayerActive(slot)) own.players.Push(slot);
        }
        for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) Game()->SetLocalPlayer(slot, slot);
    }
    own.SetTickMod(cl_networktickmod.GetInt());
}

void qelNetwork::BindLocalPlayers() {
    if (!Game() || !NetNode_IsValidIndex(static_cast<int32>(m_consolenode))) return;
    const qelNetNode& own = NetNodes[m_consolenode];
    // The ids come from the host's accept when this machine is a client: a
    // count that does not match the local slots is refused, not bound.
    const int32 localCount = ActiveLocalSlots();
    if (localCount != static_cast<int32>(own.players.Length())) {
        g_pSystem->Warning("Local players not bound: %d local players, %u player ids\n", localCount,
                           own.players.Length());
        return;
    }
    for (int32 i = 0; i < localCount; i++) {
        const int32 id = own.players[static_cast<uint32>(i)];
        if (id < 0 || id >= MAX_NETPLAYERS) continue;
        Game()->SetLocalPlayer(i, id);
        qelPlayer* player = Game()->GetPlayer(id);
        player->m_name = LocalPlayerName(i);
        player->m_skinName = Player_SkinCvar(i)->GetValue();
        player->m_netNode = static_cast<int32>(m_consolenode);
        player->m_bAutoSwitch = g_autoswitchnewweapon.GetBool() ? 1 : 0;
        PushCommand(qelNetProtocol::Send::AutoSwitchWeapon(static_cast<uint8>(id), player->m_bAutoSwitch != 0));
    }
}

qelStr qelNetwork::LocalPlayerName(int32 localSlot) {
    return PrintablePlayerName(qelStr(g_pSocialManager->GetUserName(localSlot)));
}

qelStr qelNetwork::PrintablePlayerName(qelStr serviceName) {
    serviceName.ReplaceUnprintable();
    // A host refuses a longer name as a malformed request; a long login name
    // is no reason to be refused.
    if (serviceName.Length() > qelNetHandshake::MAX_NAME_CHARS) serviceName.Truncate(qelNetHandshake::MAX_NAME_CHARS);
    if (serviceName.IsEmpty()) serviceName = NAME_PLACEHOLDER;
    return serviceName;
}

// ---- Starts ----

void qelNetwork::ReleaseTransport() {
    if (transport && socket) {
        transport->FreeSocketPacket(packet, socket);
    } else if (transport && packet) {
        transport->FreePacket(packet);
    }
    socket = nullptr;
    packet = nullptr;
}

void qelNetwork::ResetDeltaStatistics() {
    drops = 0;
    largestDelta = 0;
    lastDelta = 0;
    debugOversizeCount = 0;
    oversizeTotal = 0;
}

void qelNetwork::OpenUDP(uint16 socketPort) {
    ReleaseTransport();
    transport = &g_networkUDPSDL;
    transportKind = NETTRANSPORT_UDP;
    socket = transport->OpenDefaultSocket(socketPort);
    packet = transport->AllocDefaultPacket();
}

int32 qelNetwork::SpawnServer() {
    if (Game()) Game()->SetupLocalPlayers();
    port = DEFAULT_PORT;
    OpenUDP(port);
    // A second server on this machine, or any other owner of the port,
    // leaves no socket: saying the server runs would be untrue.
    if (!socket || !packet) {
        g_pSystem->Warning("Server not spawned: port %d could not be opened\n", port);
        ReleaseTransport();
        return -1;
    }
    g_pSystem->Printf("Server spawned on port %d\n", port);
    BecomeHost();
    return 0;
}

void qelNetwork::BecomeHost() {
    role = NETROLE_HOST;
    lastLobbyPlayers = 0;
    lastLobbyMaxPlayers = 0;
    lastLobbyMap.Clear();
    lastLobbyGameMode.Clear();
    m_consolenode = 0;
    SetLocalNode(0);
    BindLocalPlayers();
    serverFlag = true;
    ResetDeltaStatistics();
    // A ban lasts as long as the server it was made on, and so does the
    // secret of its challenges.
    banList.Empty();
    DrawChallengeSecret();
    leavePending = false;
}

bool qelNetwork::ResolveServer(const char* host, uint16 serverPort) {
    transport = &g_networkUDPSDL;
    transportKind = NETTRANSPORT_UDP;
    const bool resolved = transport->ResolveHost(serverAddress, host, serverPort);
    OpenUDP(0);
    if (packet) packet->SetAddress(serverAddress);
    return resolved;
}

void qelNetwork::ConnectToAddress(netAddress_t address) {
    serverAddress = address;
    OpenUDP(0);
    if (packet) packet->SetAddress(serverAddress);
    BeginConnect();
    CloseAllMenus();
}

int32 qelNetwork::BeginConnect() {
    RequestNetworkScreen();
    if (Game()) Game()->SetupLocalPlayers();
    KeepSkinsSendable();
    ResetNodeRings(static_cast<int32>(hostNode));
    role = NETROLE_CONNECTING;
    connectionKey = PickConnectionKey();
    connectChallenge = 0;
    connectTimer = 0.0f;
    connectAttempts = 0;
    ResetDeltaStatistics();
    leavePending = false;
    // A join hears the running game afresh.
    joinState = qelJoinSnapshot();
    return 0;
}

void qelNetwork::HostGame() {
    if (GetRole() != NETROLE_LOCAL) return;
    const int32 mode = sv_networkmode.GetInt();
    if (mode == 0) {
        transportKind = NETTRANSPORT_NONE;
        CloseAllMenus();
        if (Game()) Game()->SetupLocalPlayers();
        if (Game()) Game()->NewMultiplayerGame(true);
        return;
    }
    if (mode == 1) {
        CloseAllMenus();
        if (SpawnServer() == 0 && Game()) Game()->NewMultiplayerGame(true);
        return;
    }
    // Lobby games: 2 public, 3 and 4 private (no second service exists, so 4
    // is the platform's lobby too). The game starts once the lobby exists.
    RequestNetworkScreen();
    lobby = g_pSocialLobby;
    useSecondLobby = false;
    leavePending = false;
    lobby->CreateNew(mode == 2 ? qelSocialLobby::LOBBY_TYPE_PUBLIC : qelSocialLobby::LOBBY_TYPE_PRIVATE);
    role = NETROLE_LOBBY;
    CloseAllMenus();
}

// The UDP server's start on the online service's transport: peers are users.
int32 qelNetwork::SpawnManagedServer() {
    if (Game()) Game()->SetupLocalPlayers();
    port = DEFAULT_PORT;
    ReleaseTransport();
    transport = &g_networkUDPOnline;
    transportKind = NETTRANSPORT_MANAGED;
    socket = transport->OpenDefaultSocket(port);
    packet = transport->AllocDefaultPacket();
    g_pSystem->Printf("Server spawned on managed socket\n");
    BecomeHost();
    return 0;
}

int32 qelNetwork::ConnectToLobbyOwner(netAddress_t ownerId) {
    ReleaseTransport();
    transportKind = NETTRANSPORT_MANAGED;
    transport = &g_networkUDPOnline;
    serverAddress = ownerId;
    socket = transport->OpenDefaultSocket(0);
    packet = transport->AllocDefaultPacket();
    if (packet) packet->SetAddress(serverAddress);
    return 1;
}

// No second lobby service exists: either flag joins through the platform's.
void qelNetwork::JoinLobby(uint64 lobbyId, bool) {
    if (GetRole() != NETROLE_LOCAL) return;
    leavePending = false;
    RequestNetworkScreen();
    lobby = g_pSocialLobby;
    useSecondLobby = false;
    role = NETROLE_LOBBY;
    lobby->JoinNew(lobbyId);
    CloseAllMenus();
}
