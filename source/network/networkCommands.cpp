// The network console commands and variables: start, join and leave network
// games, send chat, and tune the session.

#include <cstdlib>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/gameLoop.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "network/netTraffic.h"
#include "system/system.h"

extern qelCvar sv_map;

qelCvar sv_maxplayers("sv_maxplayers", "16", "Maximum number of players allowed in the server", CVF_INT, 1.0f, 16.0f);
// 2-4 are the online service's lobby games, so the range reaches 4.
qelCvar sv_networkmode("sv_networkmode", "0", "The internal networking method", CVF_INT | CVF_HIDDEN, 0.0f, 4.0f);
qelCvar cl_maxresendqueue("cl_maxresendqueue", "1",
                          "The number of prtocol packets the server will try to resend in a single frame", CVF_INT,
                          0.0f, 1.0f);
qelCvar cl_multithreadpackets("cl_multithreadpackets", "1",
                              "Multithread the compression->encryption->transmission of network packets",
                              CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar cl_networktickmod("cl_networktickmod", "1",
                          "The modulation speed of network commands (1/60Hz = more responsive, 4/15Hz = less "
                          "bandwidth usage)",
                          CVF_INT | CVF_SAVED, 0.0f, 1.0f, qelNetwork::OnTickModChanged);
qelCvar net_lognet("net_lognet", "0", "Logs all network traffic to net.log", CVF_BOOL, 0.0f, 1.0f);

void qelNetwork::OnTickModChanged(qelCvar* cvar) {
    const int32 divisor = cvar->GetInt();
    // Out of range: the value is set once more and that change applies it.
    if (divisor < qelNetNode::MIN_TICKMOD) {
        cvar->SetInt(qelNetNode::MIN_TICKMOD);
        return;
    }
    if (divisor > qelNetNode::MAX_TICKMOD) {
        cvar->SetInt(qelNetNode::MAX_TICKMOD);
        return;
    }
    g_pNetwork->SetNodeTickRate(static_cast<int32>(g_pNetwork->m_consolenode), divisor);
    g_pNetwork->PushCommand(qelNetProtocol::Send::NetTickRate(static_cast<uint8>(divisor)));
}

namespace {

// A session asked for by the configurations that the game's start-up runs
// waits for the network's own start-up, which would otherwise undo it.
bool DeferredUntilStartUp() { return g_pNetwork->DeferStart(); }

void StartServerGame(bool randomMap) {
    g_pNetwork->Shutdown();
    if (g_pNetwork->SpawnServer() == 0 && qelGame::cLocal) qelGame::cLocal->NewMultiplayerGame(randomMap);
}

// The overlay for the eye; the counters' line for a measured run.
void Net_StatNetwork_f() {
    g_pNetwork->showStats = !g_pNetwork->showStats;
    g_pSystem->Printf("%s", g_netTraffic.Report().c_str());
}

void Net_SpawnIPServer_f() {
    if (DeferredUntilStartUp()) return;
    g_pNetwork->SpawnServer();
}

void Net_ConnectIP_f() {
    const int32 port = Cmd_Argc() > 2 ? std::atoi(Cmd_Argv(2)) : qelNetwork::DEFAULT_PORT;
    if (Cmd_Argc() < 2 || port < 1 || port > 0xFFFF) {
        g_pSystem->Printf("connectip <hostname/IP> [port = %i]\n", qelNetwork::DEFAULT_PORT);
        return;
    }
    if (DeferredUntilStartUp()) return;
    if (g_pNetwork->ResolveServer(Cmd_Argv(1), static_cast<uint16>(port))) g_pNetwork->BeginConnect();
}

void Net_Shutdown_f() { g_pNetwork->Shutdown(); }

void Net_TestNetGame_f() {
    if (DeferredUntilStartUp()) return;
    StartServerGame(true);
}

void Net_NetMap_f() {
    if (Cmd_Argc() < 2) {
        g_pSystem->Printf("netmap <map file>\n");
        return;
    }
    if (DeferredUntilStartUp()) return;
    sv_map.Set(Cmd_Argv(1));
    StartServerGame(false);
}

void Net_Say_f() {
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("say \"message\"\n");
        return;
    }
    const qelStr message(Cmd_Argv(1));
    if (!message.IsEmpty()) g_pNetwork->SendChat(message);
}

qelCommand s_statNetworkCommand("statnetwork", Net_StatNetwork_f);
qelCommand s_spawnIPServerCommand("spawnipserver", Net_SpawnIPServer_f);
qelCommand s_connectIPCommand("connectip", Net_ConnectIP_f);
qelCommand s_netShutdownCommand("netshutdown", Net_Shutdown_f);
qelCommand s_testNetGameCommand("testnetgame", Net_TestNetGame_f);
qelCommand s_netMapCommand("netmap", Net_NetMap_f);
qelCommand s_sayCommand("say", Net_Say_f);

}  // namespace
