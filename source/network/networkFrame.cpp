// The session's per-frame service and the ways out of a session: the lobby
// steps that turn an online-service lobby into a game, the host's lobby data
// kept in step with the game, the end of a match, the leave that follows it,
// invitations, and the lobby's own events.

#include <algorithm>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"
#include "game/player/playerPrediction.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "network/netTraffic.h"
#include "social/socialLobby.h"
#include "system/system.h"

extern qelCvar sv_maxplayers;

namespace {

void Notify(const char* heading, const char* detail) {
    if (g_pMenuManager) g_pMenuManager->Notify(heading, detail, 0, nullptr);
}

void CloseAllMenus() {
    if (g_pMenuManager) g_pMenuManager->CloseAll();
}

// The lobby's events reach the program's one session.
class qelNetworkLobbyEvents : public qelSocialLobbyEvents {
public:
    void OnLobbyLeft(int32) override { g_pNetwork->OnLobbyLeft(); }
    void OnLobbyMemberLeft(uint64 member) override { g_pNetwork->OnLobbyMemberLeft(member); }
};

qelNetworkLobbyEvents s_lobbyEvents;

}  // namespace

qelSocialLobbyEvents* qelNetwork::LobbyEvents() { return &s_lobbyEvents; }

// Before anything else each frame: the player limit kept in range and the
// prediction's replay undone, so that the refusal, the receipt and the
// handshake see the real state.
void qelNetwork::RunFrame() {
    sv_maxplayers.SetInt(std::clamp(sv_maxplayers.GetInt(), 1, MAX_NETPLAYERS));
    debugOversizeCount = 0;
    PlayerPrediction_Restore();
    if (RefusedInDeveloperMode()) return;
    ReadLANReplies();
    if (leavePending) FinishLeaving();
    if (g_pSocialLobbyJoinListener && g_pSocialLobbyJoinListener->IsPending()) {
        const uint64 lobbyId = g_pSocialLobbyJoinListener->GetLobbyID();
        g_pSystem->Printf("Got join request for lobby %llu\n", static_cast<unsigned long long>(lobbyId));
        Shutdown();
        JoinLobby(lobbyId, false);
        g_pSocialLobbyJoinListener->Reset();
    }
    if (role == NETROLE_LOBBY) {
        LobbySteps();
        return;
    }
    if (role != NETROLE_CONNECTING && role != NETROLE_HOST && role != NETROLE_CLIENT) return;
    {
        qelNetTimer timer(g_netTraffic.receiveMicros);
        CheckForMessages();
    }
    // A handler may have changed the role: the step of the role now in force.
    if (role == NETROLE_CONNECTING) {
        ConnectStep();
    } else if (role == NETROLE_CLIENT) {
        ClientTimeOut();
    } else if (role == NETROLE_HOST) {
        HostTimeOuts();
        ResendAccepts();
        if (role == NETROLE_HOST && lobby && lobby->GetState() == qelSocialLobby::STATE_GAMERUNNING) UpdateLobbyData();
    }
}

// A failure ends the steps of the frame: after its Shutdown the lobby has
// been left, and the later steps would find nothing to ask.
void qelNetwork::LobbySteps() {
    if (!lobby) {
        NetGame_Error("Failed to call lobby service (lobbyManager == nullptr)\n");
        Notify("Failed to call lobby service", "No lobby service was actually assigned");
        Shutdown();
        return;
    }
    const int32 state = lobby->GetState();
    if (state == qelSocialLobby::STATE_UNINITED) {
        NetGame_Error("Failed to call lobby service (qelSocialLobby::STATE_UNINITED)\n");
        Notify("Failed to call lobby service", "No lobby service supported or it failed to latch");
        Shutdown();
        return;
    }
    if (state == qelSocialLobby::STATE_CREATEFAILED) {
        NetGame_Error("Failed to create lobby (qelSocialLobby::STATE_CREATEFAILED)\n");
        Notify("Failed to create lobby", "Lobby service failed to create the lobby");
        Shutdown();
        return;
    }
    if (state == qelSocialLobby::STATE_JOINFAILED) {
        NetGame_Error("Failed to join lobby (qelSocialLobby::STATE_JOINFAILED)\n");
        Notify("Failed to join lobby", "Lobby service failed to join the lobby");
        Shutdown();
        return;
    }
    if (state == qelSocialLobby::STATE_INLOBBY && lobby->userIsOwner()) {
        CloseAllMenus();
        SpawnManagedServer();
        lobby->setStartGame(true);
        if (qelGame::cLocal) qelGame::cLocal->NewMultiplayerGame(true);
        lobby->setGameStatus("qVersion", qelStr::Format(SOCIAL_LOBBY_VERSION_FORMAT, SOCIAL_LOBBY_VERSION[0],
                                                        SOCIAL_LOBBY_VERSION[1], SOCIAL_LOBBY_VERSION[2]));
        qelStr hash = PackageHash();
        hash.ToLower();
        lobby->setGameStatus("qQPF", hash.c_str());
        const qelStr mods = g_pPakFile ? g_pPakFile->GetModList(' ') : qelStr();
        lobby->setGameStatus("qModList", mods.c_str());
    }
    if (lobby->userIsOwner()) return;
    if (lobby->checkStartGame()) {
        CloseAllMenus();
        ConnectToLobbyOwner(lobby->getOwner());
        BeginConnect();
    }
}

void qelNetwork::UpdateLobbyData() {
    const int32 players = CountPlayers();
    if (players != lastLobbyPlayers) {
        lastLobbyPlayers = players;
        lobby->setGameStatus("qPlayers", qelStr::Format("%d", players));
    }
    const int32 maxPlayers = sv_maxplayers.GetInt();
    if (maxPlayers != lastLobbyMaxPlayers) {
        lastLobbyMaxPlayers = maxPlayers;
        lobby->setGameStatus("qMaxPlayers", qelStr::Format("%d", maxPlayers));
    }
    const qelStr map = CurrentMapName();
    if (map != lastLobbyMap) {
        lastLobbyMap = map;
        lobby->setGameStatus("qMap", map.c_str());
    }
    const qelStr mode = CurrentModeTitle();
    if (mode != lastLobbyGameMode) {
        lastLobbyGameMode = mode;
        lobby->setGameStatus("qGamemode", mode.c_str());
    }
}

// ---- Leaving ----

void qelNetwork::EndGame() {
    Watch("EndGame");
    if (role == NETROLE_CLIENT) {
        leavePending = true;
    } else if (role == NETROLE_HOST) {
        if (lobby) lobby->setStartGame(false);
        PushCommand(qelNetProtocol::Send::EndGame());
        leavePending = true;
    }
    if (qelGame::cLocal) qelGame::cLocal->m_pendingGameState = GAMESTATE_TITLE;
}

// The leave is done once the session is local again; a new session lowers
// the flag when it starts as well.
void qelNetwork::FinishLeaving() {
    Watch("FinishLeaving");
    if (role <= NETROLE_LOCAL) {
        leavePending = false;
        return;
    }
    leavePending = true;
    if (role == NETROLE_CLIENT) {
        qelPacketBuffer payload(DISCONNECT_PAYLOAD_BYTES);
        for (int32 pass = 0; pass < DISCONNECT_REPEATS; pass++) {
            payload.Clear();
            payload.WriteByte(DATAGRAM_DISCONNECT);
            SendPacketToNode(static_cast<int32>(hostNode), payload, false);
        }
    }
    if (role == NETROLE_HOST) {
        for (int32 n = 0; n < MAX_NETNODES; n++) {
            if (n != static_cast<int32>(m_consolenode) && IsNodeInUse(n)) return;
        }
    }
    ClearObjectPool();
    JobTask_WaitAndFree();
    for (qelPacketBuffer* copy : threadPackets) copy->Clear();
    threadPacketsUsed = 0;
    ReleaseTransport();
    transportKind = NETTRANSPORT_NONE;
    ResetSession();
    if (qelGame::cLocal) qelGame::cLocal->m_bNetworkGame = false;
    leavePending = false;
}

void qelNetwork::InvitePlayer(uint64 userId) {
    Watch("InvitePlayer");
    if (role != NETROLE_HOST && role != NETROLE_CLIENT) {
        Notify("Cannot invite players", "Cannot invite a player while not in a network game");
        return;
    }
    if (lobby && transportKind == NETTRANSPORT_MANAGED) {
        lobby->invite(userId);
        return;
    }
    Notify("Cannot invite players",
           lobby ? "Cannot invite a player in a UDP/IP game" : "Cannot invite a player in an UDP/IP game");
}

void qelNetwork::OnLobbyLeft() {
    if (role != NETROLE_HOST && role != NETROLE_CLIENT) return;
    const bool host = role == NETROLE_HOST;
    NetGame_Printf("Lobby shutdown\n");
    Shutdown();
    Notify(host ? "The lobby was shutdown (unexpectedly?)" : "The host closed the lobby", "");
}

void qelNetwork::OnLobbyMemberLeft(uint64 memberId) {
    if (role != NETROLE_HOST) return;
    // A user id is a whole address: no part of it is a port to be masked.
    for (int32 node = 0; node < MAX_NETNODES; node++) {
        if (node == static_cast<int32>(m_consolenode) || !IsNodeInUse(node)) continue;
        if (NetNodes[node].address != static_cast<netAddress_t>(memberId)) continue;
        DisconnectNode(node, "Left the lobby (service)");
        return;
    }
}
