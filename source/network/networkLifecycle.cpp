// The session's start-up at the game's start, its return to the local role
// and its end.

#include <cstdlib>

#include "core/jobTask.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "game/player/player.h"
#include "network/network.h"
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

    if (const char* lobby = ArgumentAfter("+connect_lobby")) {
        g_pSystem->Printf("Fast tracking to lobby %llu\n", static_cast<unsigned long long>(std::strtoll(lobby, nullptr, 10)));
        // Joining needs the online service's lobbies: the game stays local.
        g_pSystem->Printf("No lobby service (+connect_lobby)\n");
        return false;
    }
    if (const char* host = ArgumentAfter("-connect")) {
        if (ResolveServer(host, DEFAULT_PORT)) {
            BeginConnect();
            return true;
        }
    }
    return false;
}

void qelNetwork::ResetSession() {
    // Unbinding every player record from its node and binding the local
    // players to the own node (with their names and skins) wait for the
    // session to replace the game's own set-up of local players.
    Player_CopyAutoSwitchToAll();
    hostNode = 0;
    role = NETROLE_LOCAL;
    // Every node ends free; the player records keep their bindings.
    for (int32 n = 0; n < MAX_NETNODES; n++) ClearNode(n);
}

void qelNetwork::Shutdown() {
    Watch("Shutdown");
    if (role == NETROLE_LOCAL) return;
    // The eight disconnect datagrams per peer go out through the datagram
    // layer, which comes with the reliable command stream.
    ClearObjectPool();
    JobTask_WaitAndFree();
    ReleaseTransport();
    ResetSession();
    if (qelGame::cLocal) {
        qelGame::cLocal->m_pendingGameState = GAMESTATE_TITLE;
        qelGame::cLocal->m_bNetworkGame = false;
    }
}

static qelNetwork s_network;
qelNetwork* g_pNetwork = &s_network;
