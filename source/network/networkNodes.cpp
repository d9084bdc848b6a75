// The session's node table: sixteen peers, node 0 the host's on every
// machine. Indexes arrive from peers' datagrams and from menus, so every one
// is checked before it is used.

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/menu/uiMenuManager.h"
#include "game/player/player.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

extern qelCvar g_autoswitchnewweapon;

namespace {

constexpr qelColor4b DISCONNECT_COLOR = {255, 255, 255, 255};

bool IsValidPlayerId(int32 id) { return id >= 0 && id < MAX_NETPLAYERS; }

qelPlayer* PlayerRecord(int32 id) {
    if (!qelGame::cLocal || !IsValidPlayerId(id)) return nullptr;
    return qelGame::cLocal->GetPlayer(id);
}

}  // namespace

void qelNetwork::ClearNode(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    NetNodes[node].Clear();
    InitDeltaFrames(node);
}

void qelNetwork::ResetNodeRings(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    NetNodes[node].inRing.Reset();
    NetNodes[node].outRing.Reset();
    InitDeltaFrames(node);
}

// Bits 0-47: the UDP host and port; the bits above may differ between two
// forms of one peer's address.
bool qelNetwork::SameAddress(netAddress_t a, netAddress_t b) {
    constexpr netAddress_t HOST_AND_PORT = 0xFFFFFFFFFFFFull;
    return a == b || (a & HOST_AND_PORT) == (b & HOST_AND_PORT);
}

int32 qelNetwork::FindNodeByAddress(netAddress_t address) const {
    for (int32 i = 0; i < MAX_NETNODES; i++) {
        const qelNetNode& node = NetNodes[i];
        if (node.state == NETN_FREE) continue;
        if (SameAddress(node.address, address)) return i;
    }
    return -1;
}

bool qelNetwork::IsServerAddress(netAddress_t address) const { return SameAddress(address, serverAddress); }

int32 qelNetwork::FindFreeNode() const {
    for (int32 i = 1; i < MAX_NETNODES; i++) {
        if (NetNodes[i].state == NETN_FREE) return i;
    }
    return -1;
}

int32 qelNetwork::AllocNode(netAddress_t address) {
    int32 node = FindFreeNode();
    if (node < 0) {
        g_pSystem->Printf("Got new connect but no nodes free\n");
        return -1;
    }
    ClearNode(node);
    NetNodes[node].state = NETN_INGAME;
    NetNodes[node].address = address;
    g_pSystem->Printf("Got new connect, node %d, (%llx)\n", node, static_cast<unsigned long long>(address));
    return node;
}

void qelNetwork::SetupNode(int32 node, const qelArray<int32>& playerIds, netAddress_t address) {
    if (!NetNode_IsValidIndex(node)) return;
    // A peer names its players: more than the session holds, or an id
    // outside the records, is refused whole.
    bool valid = playerIds.Length() <= static_cast<uint32>(MAX_NETPLAYERS);
    for (int32 id : playerIds) valid = valid && IsValidPlayerId(id);
    if (!valid) {
        g_pSystem->Warning("Node %d refused: %u player ids, each must be 0-%d and at most %d of them\n", node,
                           playerIds.Length(), MAX_NETPLAYERS - 1, MAX_NETPLAYERS);
        return;
    }
    if (transport) transport->AddPeer(address);
    qelNetNode& peer = NetNodes[node];
    peer.state = NETN_INGAME;
    peer.players = playerIds;
    for (int32 id : playerIds) {
        if (qelPlayer* player = PlayerRecord(id)) player->m_netNode = node;
    }
}

void qelNetwork::SetNodeReady(int32 node) {
    if (NetNode_IsValidIndex(node)) NetNodes[node].ready = true;
}

void qelNetwork::SetNodeTickRate(int32 node, int32 divisor) {
    if (NetNode_IsValidIndex(node)) NetNodes[node].SetTickMod(divisor);
}

uint8 qelNetwork::CountPlayers() const {
    uint32 count = 0;
    for (const qelNetNode& node : NetNodes) {
        if (node.state != NETN_FREE && !node.awaitingProof) count += node.players.Length();
    }
    return static_cast<uint8>(count);
}

void qelNetwork::GetPlayerNames(qelArray<qelStr>& names) const {
    for (const qelNetNode& node : NetNodes) {
        if (node.state == NETN_FREE || node.awaitingProof) continue;
        for (int32 id : node.players) {
            if (qelPlayer* player = PlayerRecord(id)) names.Push(player->m_name);
        }
    }
}

void qelNetwork::DisconnectNode(int32 node, const char* reason) {
    if (!NetNode_IsValidIndex(node)) return;
    if (role == NETROLE_CLIENT && node == static_cast<int32>(hostNode)) {
        NetGame_Printf("Disconnected from Server: %s\n", reason);
        Shutdown();
        if (g_pMenuManager) g_pMenuManager->Notify("Disconnected from Server", reason, 0, nullptr);
        return;
    }
    if (!IsNodeInUse(node) || node == static_cast<int32>(m_consolenode)) return;
    qelNetNode& peer = NetNodes[node];
    // An unproven node was never shown to anyone: it leaves as quietly.
    const bool shown = !peer.awaitingProof;
    peer.state = NETN_FREE;
    peer.ready = false;
    peer.awaitingProof = false;
    // A peer never shown may have been forged: it is neither told anything
    // nor kept, or forged nodes let go would push the players who left out
    // of the list, and those resuming would be taken for hostile.
    if (role == NETROLE_HOST && shown) RememberDeparted(peer.address, peer.key, reason);
    // Every one of the node's players, player 0 too: a record left bound to
    // a freed node would be taken for the next client's.
    const bool playing = qelGame::cLocal && qelGame::cLocal->m_gameState == GAMESTATE_PLAY;
    for (int32 id : peer.players) {
        qelPlayer* player = PlayerRecord(id);
        if (!player) continue;
        if (shown) {
            // Written to the log as well: the host's record of who left and
            // why (a time-out above all) outlives the HUD's lines.
            g_pSystem->Log("Player %s disconnected: %s\n", player->m_name.c_str(), reason);
            if (g_pHud) {
                const qelStr name = g_pHud->ShownPlayerName(player->m_name);
                g_pHud->AddMessage(qelStr::Format("Player %s disconnected: %s", name.c_str(), reason), DISCONNECT_COLOR);
            }
        }
        player->m_state = PLAYER_FREE;
        player->m_netNode = -1;
        player->m_bAutoSwitch = g_autoswitchnewweapon.GetBool() ? 1 : 0;
        if (playing) player->ResetActor();
    }
    // The rings and the address stay until the node is handed out again.
    if (role == NETROLE_HOST && shown) PushCommand(qelNetProtocol::Send::PlayerDisconnected(static_cast<uint8>(node), reason));
}
