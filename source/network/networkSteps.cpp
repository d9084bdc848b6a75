// The session's per-frame and per-tick steps. The input and delta exchanges
// come with their own issues; until then those steps are the least that is
// true of a session that sends neither.

#include <algorithm>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"
#include "game/player/playerPrediction.h"
#include "network/network.h"
#include "network/netTraffic.h"
#include "system/system.h"

extern qelCvar cl_maxresendqueue;
extern qelCvar sv_maxplayers;

// Before anything else each frame: the player limit kept in range and the
// prediction's replay undone, so that the refusal, the receipt and the
// handshake see the real state.
void qelNetwork::RunFrame() {
    sv_maxplayers.SetInt(std::clamp(sv_maxplayers.GetInt(), 1, MAX_NETPLAYERS));
    debugOversizeCount = 0;
    PlayerPrediction_Restore();
    if (RefusedInDeveloperMode()) return;
    ReadLANReplies();
    // Finishing leaves, join requests and the lobby steps come with the
    // lobby flow.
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
    }
}

bool qelNetwork::RefusedInDeveloperMode() {
    if (!developerRefused && developer.GetBool()) {
        developerRefused = true;
        g_pSystem->Printf("Developer mode enabled, network service has been disabled!\n");
    }
    if (!developerRefused) return false;
    if (role != NETROLE_LOCAL) {
        if (g_pMenuManager) {
            g_pMenuManager->Notify("qelNetwork aborted",
                                   "Developer mode enabled, network service has been disabled!\nRestart the program "
                                   "with developer mode disabled to enable networking.",
                                   0, nullptr);
        }
        Shutdown();
    }
    return true;
}

void qelNetwork::ApplyDeltas() { Watch("ApplyDeltas"); }

void qelNetwork::SendTic() {
    Watch("SendTic");
    if (!IsNetgame()) return;
    if (cl_maxresendqueue.GetInt() < 1) cl_maxresendqueue.SetInt(1);
    // The game waits for the last tic's send jobs before this tic begins;
    // their copies are reused from here on.
    JobTask_WaitAndFree();
    threadPacketsUsed = 0;
    const int32 tic = qelGame::cLocal ? qelGame::cLocal->m_tick : 0;
    const int32 own = static_cast<int32>(m_consolenode);
    if (!NetNode_IsValidIndex(own)) return;
    if (IsServer()) SendPlayerStates();
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        const bool peer = IsClient() ? n == static_cast<int32>(hostNode) : n != own && IsNodeInUse(n);
        if (!peer) continue;
        // A node that asked for fewer updates gets them on every divisor-th tic.
        const int32 divisor = std::max(NetNodes[n].tickMod, NetNodes[own].tickMod);
        if (divisor >= 2 && tic % divisor != 0) continue;
        CycleAndSend(n);
        // The host's delta datagrams come with the delta exchange.
    }
}

bool qelNetwork::IsHostResponsive() const {
    if (role != NETROLE_CLIENT || !NetNode_IsValidIndex(static_cast<int32>(hostNode))) return true;
    return NetNodes[hostNode].silentTics < HOST_SILENT_TICS;
}

void qelNetwork::InvitePlayer() { Watch("InvitePlayer"); }

void qelNetwork::ResetNodesForNewGame() {
    Watch("ResetNodesForNewGame");
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n != static_cast<int32>(m_consolenode)) NetNodes[n].ready = false;
    }
}
