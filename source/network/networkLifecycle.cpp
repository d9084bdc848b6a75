// The session's start-up at the game's start, its return to the local role
// and its end.

#include <cstdlib>

#include "core/cmd.h"
#include "core/jobTask.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "game/player/player.h"
#include "network/network.h"
#include "social/socialLobby.h"
#include "system/system.h"

namespace {

// The value after a command-line switch, or null when the switch or its
// value is missing.
const char* ArgumentAfter(const char* name) {
    const int32 index = g_pSystem->CheckParam(name);
    if (index <= 0 || index + 1 >= g_pSystem->ArgCount()) return nullptr;
    return g_pSystem->ArgValues()[index + 1];
}

}  // namespace

void qelNetwork::BeginStartUp() {
    startUpPending = true;
    deferredStarts.Empty();
}

bool qelNetwork::DeferStart() {
    if (!startUpPending) return false;
    // Quoted again as the console would read it; a quote inside an argument
    // could not be, and none of these commands takes one.
    qelStr line;
    for (int32 i = 0; i < Cmd_Argc(); i++) {
        line += i ? " \"" : "\"";
        for (const char* c = Cmd_Argv(i); *c; c++) {
            if (*c != '"') line += *c;
        }
        line += "\"";
    }
    deferredStarts.Push(line);
    return true;
}

void qelNetwork::RunDeferredStarts(bool commandLineStarted) {
    qelArray<qelStr> lines(deferredStarts);
    deferredStarts.Empty();
    for (const qelStr& line : lines) {
        if (commandLineStarted) {
            g_pSystem->Printf("%s: not run, the command line started a session\n", line.c_str());
            continue;
        }
        Cmd_ExecuteString(line.c_str(), 0);
    }
}

bool qelNetwork::Init() {
    Watch("Init");
    for (int32 n = 0; n < MAX_NETNODES; n++) ClearNode(n);
    m_consolenode = 0;
    NetNodes[0].state = NETN_LOCAL;
    NetNodes[0].ready = true;
    hostNode = 0;
    serverFlag = false;
    ResetDeltaStatistics();
    ClearObjectPool();
    ResetSession();

    bool connecting = false;
    if (const char* lobbyText = ArgumentAfter("+connect_lobby")) {
        const uint64 lobbyId = static_cast<uint64>(std::strtoll(lobbyText, nullptr, 10));
        g_pSystem->Printf("Fast tracking to lobby %llu\n", static_cast<unsigned long long>(lobbyId));
        JoinLobby(lobbyId, false);
        connecting = true;
    } else if (const char* host = ArgumentAfter("-connect")) {
        if (ResolveServer(host, DEFAULT_PORT)) {
            BeginConnect();
            connecting = true;
        }
    }
    // Invitations and join requests reach the frame service from now on,
    // and the lobby's own events the session.
    g_pSocialLobbyJoinListener->SetEnabled(true);
    g_pSocialLobbyEvents = LobbyEvents();
    // What the configurations asked for runs now, as if typed.
    startUpPending = false;
    RunDeferredStarts(connecting);
    return connecting || role != NETROLE_LOCAL;
}

void qelNetwork::ResetSession() {
    if (qelGame::cLocal) {
        for (int32 id = 0; id < MAX_PLAYERS; id++) qelGame::cLocal->GetPlayer(id)->m_netNode = -1;
    }
    Player_CopyAutoSwitchToAll();
    SetLocalNode(0);
    BindLocalPlayers();
    hostNode = 0;
    role = NETROLE_LOCAL;
    // Every node ends free, the own node too: the player records keep the
    // bindings, names and skins just given.
    for (int32 n = 0; n < MAX_NETNODES; n++) ClearNode(n);
}

void qelNetwork::Shutdown() {
    Watch("Shutdown");
    if (role == NETROLE_LOCAL) return;
    RememberPeersOfEndingServer();
    SendDisconnects();
    ClearObjectPool();
    JobTask_WaitAndFree();
    // Send jobs queued this tic but not yet submitted would run after the
    // socket is gone: their copies are emptied, which they take as nothing
    // to send.
    for (qelPacketBuffer* copy : threadPackets) copy->Clear();
    threadPacketsUsed = 0;
    ReleaseTransport();
    if (lobby) {
        lobby->leave();
        lobby->cleanUp();
    }
    ResetSession();
    if (qelGame::cLocal) {
        qelGame::cLocal->m_pendingGameState = GAMESTATE_TITLE;
        qelGame::cLocal->m_bNetworkGame = false;
    }
}

// A host's clients are told with the disconnects; should those be lost, a
// server started next on the same socket (a new map) tells them again.
void qelNetwork::RememberPeersOfEndingServer() {
    if (role != NETROLE_HOST) return;
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n == static_cast<int32>(m_consolenode) || !IsNodeProven(n)) continue;
        RememberDeparted(NetNodes[n].address, NetNodes[n].key, "");
    }
}

// Nothing goes out in the lobby or connecting role.
void qelNetwork::SendDisconnects() {
    qelPacketBuffer payload(DISCONNECT_PAYLOAD_BYTES);
    for (int32 pass = 0; pass < DISCONNECT_REPEATS; pass++) {
        for (int32 n = 0; n < MAX_NETNODES; n++) {
            const bool peer = role == NETROLE_CLIENT ? n == static_cast<int32>(hostNode)
                                                     : role == NETROLE_HOST && n != static_cast<int32>(m_consolenode);
            if (!peer || !IsNodeInUse(n)) continue;
            payload.Clear();
            payload.WriteByte(DATAGRAM_DISCONNECT);
            SendPacketToNode(n, payload, false);
        }
    }
}

static qelNetwork s_network;
qelNetwork* g_pNetwork = &s_network;
