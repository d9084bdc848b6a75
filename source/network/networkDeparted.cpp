// What a host says to peers that are no longer, or not yet, players: a peer
// it let go that still speaks is told why, a repeated request from a
// player's address draws the accept again, paced, and a refused player is
// named in the log. Every answer here goes to an address that anyone can
// forge datagrams from, so none is longer than what came in, and none goes
// out more than once a second.

#include "framework/kstring.h"
#include "network/network.h"
#include "system/system.h"

namespace {

constexpr uint64 PACE_MS = 1000;
constexpr uint64 REFUSAL_LOG_MS = 1000;

// Never 0, which means never.
uint64 Stamp(uint64 now) { return now ? now : 1; }

}  // namespace

// ---- Peers let go ----

void qelNetwork::RememberDeparted(netAddress_t address, uint32 key, const char* reason) {
    departedPeer_t* entry = nullptr;
    for (departedPeer_t& peer : departedPeers) {
        if (peer.inUse && SameAddress(peer.address, address)) entry = &peer;
    }
    if (!entry) {
        entry = &departedPeers[nextDepartedPeer];
        nextDepartedPeer = (nextDepartedPeer + 1) % DEPARTED_PEERS;
    }
    *entry = departedPeer_t{};
    entry->address = address;
    entry->key = key;
    entry->reason = reason ? reason : "";
    entry->inUse = true;
    entry->tell = true;
}

void qelNetwork::DepartedByItself(netAddress_t address) {
    for (departedPeer_t& peer : departedPeers) {
        if (peer.inUse && SameAddress(peer.address, address)) peer.tell = false;
    }
}

bool qelNetwork::FromDepartedPeer(qelPacketBuffer& datagram, netAddress_t sender, int32 wireBytes) {
    for (departedPeer_t& peer : departedPeers) {
        if (!peer.inUse || !SameAddress(peer.address, sender) || !CheckDatagram(datagram, peer.key)) continue;
        datagramsDropped++;
        departedDatagrams++;
        TellDeparted(peer, datagram, wireBytes);
        return true;
    }
    return false;
}

void qelNetwork::TellDeparted(departedPeer_t& peer, const qelPacketBuffer& payload, int32 wireBytes) {
    // Its own leave needs no answer.
    if (!peer.tell || payload.GetLength() == 0 || payload.GetData()[0] == DATAGRAM_DISCONNECT) return;
    const uint64 now = WallMilliseconds();
    if (peer.toldMs != 0 && now - peer.toldMs < PACE_MS) return;
    qelPacketBuffer notice(PAYLOAD_BYTES);
    notice.WriteByte(DATAGRAM_DISCONNECT);
    if (!peer.reason.IsEmpty()) {
        notice.WriteString(qelNetHandshake::DROPPED_REASON);
        notice.WriteString(peer.reason);
    }
    // A short datagram waits for a longer one: the peer sends many.
    if (notice.Error() || notice.GetLength() + CRC_BYTES > wireBytes) return;
    peer.toldMs = Stamp(now);
    SendPacketToAddress(peer.address, notice, peer.key);
}

// ---- Repeated requests ----

void qelNetwork::AnswerRepeatedRequest(int32 node, int32 requestBytes) {
    if (!IsNodeInUse(node) || node == static_cast<int32>(m_consolenode)) return;
    qelPacketBuffer accept(PAYLOAD_BYTES);
    BuildAccept(node, accept);
    if (accept.GetLength() + CRC_BYTES > requestBytes) return;
    qelNetNode& peer = NetNodes[node];
    // An unproven node's accepts are paced as they are sent.
    if (!peer.awaitingProof) {
        const uint64 now = WallMilliseconds();
        if (peer.repeatAnsweredMs != 0 && now - peer.repeatAnsweredMs < PACE_MS) return;
        peer.repeatAnsweredMs = Stamp(now);
    }
    SendPacketToNode(node, accept, false);
}

// ---- Refused players ----

void qelNetwork::LogRefusedPlayer(netAddress_t address, const qelStr& name, const char* reason) {
    refusedPlayers++;
    refusedUnlogged++;
    const qelStr who = name.IsEmpty() ? qelStr("a machine without players") : qelStr(qelStr::Format("player %s", name.c_str()));
    const qelStr where = AddressText(address);
    lastRefusal = qelStr::Format("refused %s from %s: %s", who.c_str(), where.c_str(), reason);
    LogHeldRefusal();
}

// A refusal within a second of the last line waits for that second to end:
// a host that refuses nobody after it would otherwise never name it.
void qelNetwork::LogHeldRefusal() {
    if (refusedUnlogged == 0) return;
    const uint64 now = WallMilliseconds();
    if (lastRefusalLogMs != 0 && now - lastRefusalLogMs < REFUSAL_LOG_MS) return;
    lastRefusalLogMs = Stamp(now);
    g_pSystem->Printf("qelNetwork: %s (%d refused since the last line, %d in all)\n", lastRefusal.c_str(),
                      refusedUnlogged, refusedPlayers);
    refusedUnlogged = 0;
}

// ---- Addresses as text ----

qelStr qelNetwork::MachineText(netAddress_t machine) const {
    if (transportKind == NETTRANSPORT_MANAGED) return qelStr::Format("user %llu", static_cast<unsigned long long>(machine));
    // The IPv4 host in bits 0-31, in network byte order.
    return qelStr::Format("%u.%u.%u.%u", static_cast<uint32>(machine & 0xFF), static_cast<uint32>((machine >> 8) & 0xFF),
                          static_cast<uint32>((machine >> 16) & 0xFF), static_cast<uint32>((machine >> 24) & 0xFF));
}

qelStr qelNetwork::AddressText(netAddress_t address) const {
    if (transportKind == NETTRANSPORT_MANAGED) return MachineText(address);
    // The port in bits 32-47, in network byte order.
    const uint32 port = static_cast<uint32>(((address >> 32) & 0xFF) << 8 | ((address >> 40) & 0xFF));
    return qelStr::Format("%s:%u", MachineText(address).c_str(), port);
}

void qelNetwork::CountHeldRequest(netAddress_t machine) {
    heldRequests_t* free = nullptr;
    for (heldRequests_t& entry : heldRequests) {
        if (entry.count > 0 && entry.machine == machine) {
            entry.count++;
            return;
        }
        if (!free && entry.count == 0) free = &entry;
    }
    if (!free) return;
    free->machine = machine;
    free->count = 1;
}
