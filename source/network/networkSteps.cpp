// The session's per-frame and per-tick steps, the messages it queues for its
// peers and its networked objects. The parts that carry datagrams, messages
// and deltas between machines come with their own issues; until then each
// step here is the least that is true of a session that sends nothing.

#include "game/actors/actor.h"
#include "network/network.h"

void qelNetwork::RunFrame() {}

void qelNetwork::ExecuteCommands() { Watch("ExecuteCommands"); }

void qelNetwork::SendInput() { Watch("SendInput"); }

void qelNetwork::ApplyDeltas() { Watch("ApplyDeltas"); }

void qelNetwork::SendTic() { Watch("SendTic"); }

bool qelNetwork::IsHostResponsive() const {
    if (role != NETROLE_CLIENT || !NetNode_IsValidIndex(static_cast<int32>(hostNode))) return true;
    return NetNodes[hostNode].silentTics < HOST_SILENT_TICS;
}

void qelNetwork::InvitePlayer() { Watch("InvitePlayer"); }

void qelNetwork::PushCommand(const qelNetCommand& command) {
    if (role == NETROLE_CLIENT) {
        PushCommandToNode(static_cast<int32>(hostNode), command);
    } else if (role == NETROLE_HOST) {
        for (int32 n = 0; n < MAX_NETNODES; n++) {
            if (n != static_cast<int32>(m_consolenode)) PushCommandToNode(n, command);
        }
    }
}

void qelNetwork::PushCommandToNode(int32 node, const qelNetCommand& command) {
    if (role != NETROLE_HOST && role != NETROLE_CLIENT) return;
    if (!IsNodeInUse(node) || node == static_cast<int32>(m_consolenode)) return;
    if (watcher) watcher->OnCommandQueued(node, command);
}

void qelNetwork::SendChat(const qelStr& text) {
    m_lastChat = text;
    m_chatCount++;
}

void qelNetwork::ResetNodesForNewGame() {
    Watch("ResetNodesForNewGame");
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n != static_cast<int32>(m_consolenode)) NetNodes[n].ready = false;
    }
}

void qelNetwork::SendSimOnDamage(qelActor* target, const qelDamageInfo& info) {
    if (watcher) watcher->OnObjectStep("SendSimOnDamage", target);
}

void qelNetwork::SendSimOnDeath(qelActor* actor, const qelDamageInfo& info) {
    if (watcher) watcher->OnObjectStep("SendSimOnDeath", actor);
}

bool qelNetwork::NetObjRemove(qelGameObject* object) {
    if (object) object->NetID = -1;
    return true;
}

int32 qelNetwork::NetObjAssignID(qelGameObject* object) {
    if (watcher) watcher->OnObjectStep("NetObjAssignID", object);
    return -1;
}

void qelNetwork::NetObjClearPool() {
    Watch("NetObjClearPool");
    ClearObjectPool();
}

void qelNetwork::ClearObjectPool() {}

void qelNetwork::NetObjApplyLatestDelta(qelGameObject* object) {
    if (watcher) watcher->OnObjectStep("NetObjApplyLatestDelta", object);
}

// A stand-in for the datagram layer, which comes with the reliable command
// stream: it frames the payload (checksum, key mask) and sends it to the
// node's address. Until then no datagram leaves the machine; the watcher
// sees what would.
void qelNetwork::SendPacketToNode(int32 node, qelPacketBuffer& payload, bool mayThread) {
    if (!IsNodeInUse(node)) return;
    if (watcher) watcher->OnDatagramToNode(node, payload);
}
