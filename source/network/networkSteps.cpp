// The session's per-tick steps: the command blocks and delta datagrams of a
// tic, and whether the host still takes this client's input.

#include <algorithm>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"
#include "game/player/playerPrediction.h"
#include "network/network.h"
#include "system/system.h"

extern qelCvar cl_maxresendqueue;
extern qelCvar sv_maxplayers;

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
        // A client still loading gets command blocks, no deltas.
        if (IsServer() && IsNodeInUse(n) && IsNodeReady(n)) SendDeltas(n);
    }
}

bool qelNetwork::IsHostResponsive() const {
    if (role != NETROLE_CLIENT || !NetNode_IsValidIndex(static_cast<int32>(m_consolenode))) return true;
    const qelNetNode& own = NetNodes[m_consolenode];
    return own.inputTic - own.inputAcked < HOST_SILENT_TICS;
}

void qelNetwork::ResetNodesForNewGame() {
    Watch("ResetNodesForNewGame");
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n != static_cast<int32>(m_consolenode)) NetNodes[n].ready = false;
    }
}
