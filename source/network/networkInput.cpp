// The input exchange of a level being played. A client sends its local
// players' commands every tic in the command stream; the host queues them on
// its players and measures the round trip by a two-bit sequence the client
// echoes. The host answers every due client with a datagram of all playing
// players' commands, the client's acknowledged input and every node's
// latency. Input tics are signed 32-bit numbers carried as uint32.

#include <algorithm>

#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "game/player/playerNetInput.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

constexpr int32 TICS_PER_SECOND = 60;
constexpr int32 LATENCY_SUM_CAP = 65535;
constexpr int32 PING_SEQUENCE_MASK = 3;

bool Playing() { return qelGame::cLocal && qelGame::cLocal->m_gameState == GS_LEVEL; }

// One player entry of a state packet as read, applied only once the whole
// packet has read.
struct stateEntry_t {
    int32 id = 0;
    qelPlayerCmd command;
    uint8 flags = 0;
};

struct statePacket_t {
    int32 hostTic = 0;
    int32 inputAcked = 0;
    uint8 pingSequence = 0;
    int32 nodeCount = 0;
    uint8 nodes[MAX_NETNODES] = {};
    uint16 latencies[MAX_NETNODES] = {};
    int32 playerCount = 0;
    stateEntry_t players[MAX_NETPLAYERS];
};

// False when the packet is cut short or names more nodes or players than a
// session has.
bool ReadStatePacket(qelPacketBuffer& in, statePacket_t& packet) {
    packet.hostTic = in.ReadInt32();
    packet.inputAcked = in.ReadInt32();
    packet.pingSequence = in.ReadByte();
    packet.nodeCount = in.ReadByte();
    if (in.Error() || packet.nodeCount > MAX_NETNODES) return false;
    for (int32 i = 0; i < packet.nodeCount; i++) {
        packet.nodes[i] = in.ReadByte();
        packet.latencies[i] = static_cast<uint16>(in.ReadInt16());
    }
    while (!in.Error() && in.GetPosition() < in.GetLength()) {
        const int32 id = in.ReadByte();
        if (id >= MAX_NETPLAYERS) break;
        if (packet.playerCount == MAX_NETPLAYERS) return false;
        stateEntry_t& entry = packet.players[packet.playerCount++];
        entry.id = id;
        entry.command.Read(in);
        entry.flags = in.ReadByte();
    }
    return !in.Error();
}

// The five values the network form carries; the held-tick counters and the
// rest of the record stay the player's.
void TakeWireCommand(qelPlayerInput& to, const qelPlayerInput& from) {
    to.buttons = from.buttons;
    to.yawDelta = from.yawDelta;
    to.pitchDelta = from.pitchDelta;
    to.forwardMove = from.forwardMove;
    to.sideMove = from.sideMove;
}

}  // namespace

// ---- Client ----

void qelNetwork::SendInput() {
    Watch("SendInput");
    if (!IsClient() || !Playing() || !NetNode_IsValidIndex(static_cast<int32>(m_consolenode))) return;
    qelNetNode& own = NetNodes[m_consolenode];
    own.inputTic++;
    qelPacketBuffer message(PAYLOAD_BYTES);
    message.WriteByte(NETCMD_PLAYERINPUT);
    message.WriteUInt32(static_cast<uint32>(own.inputTic));
    message.WriteByte(own.pingSequence);
    // The host's acknowledgement comes from the peer: a number past what was
    // sent keeps nothing for prediction rather than a negative count.
    const int32 unacknowledged = std::max(0, own.inputTic - own.inputAcked);
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!qelGame::cLocal->IsLocalPlayerActive(slot) || !qelGame::cLocal->GetLocalPlayer(slot)) continue;
        netInput::WriteLocalSection(message, slot, unacknowledged);
    }
    PushCommand(message);
}

void qelNetwork::ReadPlayerStates(qelPacketBuffer& payload) {
    statePacket_t packet;
    const int32 host = static_cast<int32>(hostNode);
    const int32 own = static_cast<int32>(m_consolenode);
    if (!NetNode_IsValidIndex(host) || !NetNode_IsValidIndex(own) || !ReadStatePacket(payload, packet) ||
        packet.hostTic <= NetNodes[host].gameTic) {
        drops++;
        return;
    }
    NetNodes[host].gameTic = packet.hostTic;
    NetNodes[own].inputAcked = packet.inputAcked;
    NetNodes[own].pingSequence = packet.pingSequence;
    for (int32 i = 0; i < packet.nodeCount; i++) {
        if (NetNode_IsValidIndex(packet.nodes[i])) NetNodes[packet.nodes[i]].latency = packet.latencies[i];
    }
    if (!qelGame::cLocal) return;
    for (int32 i = 0; i < packet.playerCount; i++) {
        const stateEntry_t& entry = packet.players[i];
        qelPlayer* player = qelGame::cLocal->GetPlayer(entry.id);
        if (!player) continue;
        if (qelGame::cLocal->IsLocalPlayer(player)) {
            // A client that moves its own puppet keeps its own commands.
            if (!serverFlag) TakeWireCommand(player->m_cmd, entry.command);
            continue;
        }
        TakeWireCommand(player->m_cmd, entry.command);
        player->m_bAltAmmo = (entry.flags & qelPlayerCmd::CMD_ALTAMMO) ? 1 : 0;
    }
}

// ---- Host ----

void qelNetwork::ReadInput(int32 node, qelPacketBuffer& slot) {
    if (!IsNodeInUse(node)) return;
    qelNetNode& sender = NetNodes[node];
    const int32 inputTic = slot.ReadInt32();
    const uint8 pingSequence = slot.ReadByte();
    qelPlayer* players[qelNetFields::MAX_NODE_PLAYERS] = {};
    int32 count = 0;
    for (uint32 i = 0; i < sender.players.Length() && count < qelNetFields::MAX_NODE_PLAYERS; i++) {
        qelPlayer* player = qelGame::cLocal ? qelGame::cLocal->GetPlayer(sender.players[i]) : nullptr;
        if (player) players[count++] = player;
    }
    const bool newer = inputTic > sender.inputAcked;
    const char* reason = slot.Error() ? netInput::ILLEGAL_LENGTH : nullptr;
    if (!reason) reason = netInput::ReceiveSections(slot, inputTic, players, count, sender.inputAcked);
    if (reason) {
        DisconnectNode(node, reason);
        return;
    }
    if (!newer) return;
    if (pingSequence != sender.pingSequence) {
        sender.pingTics++;
        return;
    }
    sender.pingSequence = static_cast<uint8>((sender.pingSequence + 1) & PING_SEQUENCE_MASK);
    const int64 milliseconds = (int64(sender.pingTics) * 1000 + TICS_PER_SECOND - 1) / TICS_PER_SECOND;
    sender.samples[sender.sampleIndex] = static_cast<uint16>(std::min<int64>(milliseconds, 65535));
    sender.sampleIndex = static_cast<uint8>((sender.sampleIndex + 1) % qelNetNode::LATENCY_SAMPLES);
    int32 sum = 0;
    for (uint16 sample : sender.samples) sum += sample;
    sender.latency = static_cast<uint16>(std::min(sum, LATENCY_SUM_CAP) / qelNetNode::LATENCY_SAMPLES);
    sender.pingTics = 0;
}

void qelNetwork::WritePlayerStates(qelPacketBuffer& shared) const {
    int32 inUse = 0;
    for (int32 n = 0; n < MAX_NETNODES; n++) inUse += IsNodeProven(n) ? 1 : 0;
    shared.WriteByte(static_cast<uint8>(inUse));
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (!IsNodeProven(n)) continue;
        shared.WriteByte(static_cast<uint8>(n));
        shared.WriteInt16(static_cast<int16>(NetNodes[n].latency));
    }
    if (qelGame::cLocal) netInput::WriteEcho(shared);
}

void qelNetwork::SendPlayerStates() {
    if (!IsServer() || !Playing() || !NetNode_IsValidIndex(static_cast<int32>(m_consolenode))) return;
    qelPacketBuffer shared(PAYLOAD_BYTES);
    WritePlayerStates(shared);
    const int32 tic = qelGame::cLocal->m_tick;
    const qelNetNode& own = NetNodes[m_consolenode];
    qelPacketBuffer payload(PAYLOAD_BYTES);
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n == static_cast<int32>(m_consolenode) || !IsNodeInUse(n)) continue;
        const int32 divisor = std::max(NetNodes[n].tickMod, own.tickMod);
        if (divisor >= 2 && tic % divisor != 0) continue;
        payload.Clear();
        payload.WriteByte(DATAGRAM_INPUT);
        payload.WriteUInt32(static_cast<uint32>(tic));
        payload.WriteUInt32(static_cast<uint32>(NetNodes[n].inputAcked));
        payload.WriteByte(NetNodes[n].pingSequence);
        payload.AppendBuffer(shared);
        // At most 16 nodes and 16 players: far below a payload, never cut.
        if (payload.Error()) continue;
        SendPacketToNode(n, payload, true);
    }
}
