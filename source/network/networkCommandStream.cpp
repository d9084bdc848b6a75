// The reliable command stream: numbered slots of messages per peer node,
// resent every tic until the peer acknowledges them and run by the receiver
// once each, in number order. A client talks only to its host; the host to
// every client node.

#include <climits>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

extern qelCvar cl_maxresendqueue;

namespace {

// Room a slot keeps for its block entry's slot number and byte count.
constexpr int32 ENTRY_FRAMING = 8;

}  // namespace

bool qelNetwork::LoopChangePending() {
    return qelGame::cLocal && qelGame::cLocal->m_pendingGameState != GAMESTATE_NONE;
}

// ---- Queueing ----

void qelNetwork::PushCommand(const qelPacketBuffer& message) {
    if (role == NETROLE_CLIENT) {
        PushCommandToNode(static_cast<int32>(hostNode), message);
    } else if (role == NETROLE_HOST) {
        for (int32 n = 0; n < MAX_NETNODES; n++) {
            if (n != static_cast<int32>(m_consolenode)) PushCommandToNode(n, message);
        }
    }
}

void qelNetwork::PushCommandToNode(int32 node, const qelPacketBuffer& message) {
    if (role != NETROLE_HOST && role != NETROLE_CLIENT) return;
    if (message.GetLength() == 0 || message.Error()) return;
    if (!IsNodeInUse(node) || node == static_cast<int32>(m_consolenode)) return;
    // An unproven node is told nothing: once proven it hears the game as
    // a node joining then would.
    if (NetNodes[node].awaitingProof) return;
    // A slot holds one such message at most; a longer one would wait in
    // front of the stream for ever.
    if (message.GetLength() > MAX_COMMAND_BYTES) {
        g_pSystem->Warning("Message of %d bytes not queued for node %d: a message holds at most %d bytes\n",
                           message.GetLength(), node, MAX_COMMAND_BYTES);
        return;
    }
    if (watcher) watcher->OnCommandQueued(node, message);
    qelNetNode& peer = NetNodes[node];
    qelPacketBuffer* slot = peer.outRing.Slot(peer.outCurrent);
    if (!slot) return;
    const int32 reached = slot->GetLength() + message.GetLength() + ENTRY_FRAMING;
    if (reached > qelNetCommandRing::SLOT_BYTES) {
        g_pSystem->DPrintf("node %i cycled nettic %i (reached %i)\n", node, peer.outCurrent, reached);
        peer.outCurrent++;
        slot = peer.outRing.Slot(peer.outCurrent);
        // The ring has come round to a slot the peer has not acknowledged.
        if (slot->GetLength() > 0) {
            DisconnectNode(node, "More than 1024 commands in stack");
            return;
        }
    }
    slot->AppendBuffer(message);
}

// ---- Sending ----

void qelNetwork::CycleAndSend(int32 node) {
    if (!IsNodeInUse(node) || !NetNodes[node].outRing.Slot(0)) return;
    qelNetNode& peer = NetNodes[node];
    qelPacketBuffer block(PAYLOAD_BYTES);
    qelPacketBuffer entry(PAYLOAD_BYTES);
    peer.resendOverflow = false;
    block.WriteByte(DATAGRAM_COMMANDS);
    bool pending = false;
    int32 sent = 0;
    for (int32 i = peer.outAcked + 1; i <= peer.outCurrent;) {
        const qelPacketBuffer& slot = *peer.outRing.Slot(i);
        if (slot.GetLength() == 0) break;
        entry.Clear();
        entry.WriteUInt32(static_cast<uint32>(i));
        entry.WriteVarInt(static_cast<uint64>(slot.GetLength()));
        entry.AppendBuffer(slot);
        if (entry.Error()) {
            NetGame_Error("qelNetwork::CycleAndSend: Ran out of network space to push commands!\n");
            Shutdown();
            return;
        }
        if (!block.HasRoom(entry.GetLength())) {
            SendPacketToNode(node, block, true);
            sent++;
            block.Clear();
            block.WriteByte(DATAGRAM_COMMANDS);
            // Enough old slots for this tic: on to those never sent.
            if (sent >= cl_maxresendqueue.GetInt() && i < peer.outUnsent) {
                peer.resendOverflow = true;
                pending = false;
                i = peer.outUnsent;
                continue;
            }
        }
        block.AppendBuffer(entry);
        pending = true;
        i++;
    }
    if (pending) SendPacketToNode(node, block, true);
    if (peer.outRing.Slot(peer.outCurrent)->GetLength() > 0) {
        peer.outCurrent++;
        peer.outUnsent = peer.outCurrent;
    }
}

void qelNetwork::SendCommandAck(int32 node) {
    if (!IsNodeInUse(node)) return;
    qelPacketBuffer ack(1 + 4 + 4);
    ack.WriteByte(DATAGRAM_COMMAND_ACK);
    ack.WriteInt32(NetNodes[node].inExecuted);
    // A client echoes the proof of its accept in every acknowledgement: the
    // host counts it as a peer only once one has come through.
    if (role == NETROLE_CLIENT) ack.WriteUInt32(acceptProof);
    SendPacketToNode(node, ack, false);
}

// ---- Receiving ----

// The block is read through once before anything is stored, so that one
// whose entries run past its end or past a slot stores nothing.
void qelNetwork::ReadCommands(int32 node, qelPacketBuffer& payload) {
    if (!IsNodeInUse(node) || !NetNodes[node].inRing.Slot(0)) return;
    const int32 start = payload.GetPosition();
    while (payload.GetPosition() < payload.GetLength() && !payload.Error()) {
        payload.ReadInt32();
        const uint64 count = payload.ReadVarInt();
        if (payload.Error()) {
            DropMalformed(node, "a command entry's slot number or byte count is cut short");
            DisconnectNode(node, "Malformed packet");
            return;
        }
        const int64 left = payload.GetLength() - payload.GetPosition();
        if (count > uint64(qelNetCommandRing::SLOT_BYTES) || int64(count) > left) {
            DropMalformed(node, qelStr::Format("a command entry of %llu bytes with %lld left in a slot of %d",
                                               static_cast<unsigned long long>(count), static_cast<long long>(left),
                                               qelNetCommandRing::SLOT_BYTES));
            payload.Skip(payload.GetCapacity() + 1);  // the sticky error tells the caller
            return;
        }
        payload.Skip(static_cast<int32>(count));
    }
    payload.Rewind();
    payload.Skip(start);

    qelNetNode& peer = NetNodes[node];
    while (payload.GetPosition() < payload.GetLength() && !payload.Error()) {
        const uint32 number = static_cast<uint32>(payload.ReadInt32());
        const auto count = static_cast<int32>(payload.ReadVarInt());
        // A number past the int32 range counts as long since executed.
        if (number > uint32(INT_MAX) || static_cast<int32>(number) <= peer.inExecuted) {
            payload.Skip(count);
            continue;
        }
        if (int64(number) - peer.inCounter > qelNetCommandRing::SLOTS) {
            DropMalformed(node, qelStr::Format("slot %u is more than %d ahead of slot %d", number,
                                               qelNetCommandRing::SLOTS, peer.inCounter));
            DisconnectNode(node, "Node advanced way to quickly (sent advanced message far bigger than 1024 tics)");
            return;
        }
        qelPacketBuffer& slot = *peer.inRing.Slot(static_cast<int32>(number));
        if (slot.GetLength() == 0) {
            payload.ReadBuffer(slot, count);
        } else {
            payload.Skip(count);
        }
    }
}

bool qelNetwork::ReadCommandAck(int32 node, qelPacketBuffer& payload) {
    if (!IsNodeInUse(node)) return false;
    qelNetNode& peer = NetNodes[node];
    const uint32 acked = static_cast<uint32>(payload.ReadInt32());
    if (payload.Error()) {
        DropMalformed(node, "an acknowledgement without its slot number");
        return false;
    }
    if (role == NETROLE_HOST && peer.awaitingProof) {
        const uint32 echoed = static_cast<uint32>(payload.ReadInt32());
        if (payload.Error()) {
            CountHostile("an unproven node's acknowledgement without its proof");
            return false;
        }
        if (!TakeProof(node, echoed)) return false;
    }
    if (acked > static_cast<uint32>(peer.outCurrent)) {
        datagramsDropped++;
        const char* format = "Illegal acknowledgment recieved (recv %d, have %d)\n";
        if (role == NETROLE_HOST) {
            NetGame_Warning(format, static_cast<int32>(acked), peer.outCurrent);
        } else {
            NetGame_Printf(format, static_cast<int32>(acked), peer.outCurrent);
        }
        return false;
    }
    while (peer.outAcked < static_cast<int32>(acked)) {
        peer.outAcked++;
        if (qelPacketBuffer* slot = peer.outRing.Slot(peer.outAcked)) slot->Clear();
    }
    return true;
}

void qelNetwork::ExecuteCommands() {
    Watch("ExecuteCommands");
    if (!IsNetgame() || LoopChangePending()) return;
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        qelNetNode& peer = NetNodes[n];
        if (peer.state != NETN_INGAME && peer.state != NETN_LOBBY) continue;
        if (!peer.inRing.Slot(0)) continue;
        for (;;) {
            qelPacketBuffer& slot = *peer.inRing.Slot(peer.inCounter + 1);
            if (slot.GetLength() == 0) break;
            // The deltas made before this slot are due before it runs.
            if (IsClient()) ReadDeltas();
            qelNetProtocol::DoCommand(n, slot);
            // A message that changes the loop leaves the rest of its slot,
            // and every later one, for the first tic after the change.
            if (LoopChangePending() || !IsNetgame()) return;
            if (peer.state == NETN_FREE) break;
            slot.Clear();
            peer.inCounter++;
            peer.inExecuted = peer.inCounter;
        }
        SendCommandAck(n);
    }
}

// ---- Chat ----

void qelNetwork::SendChat(const qelStr& text) {
    if (text.Length() > MAX_CHAT_CHARS) {
        NetGame_Warning("Chat message too big to send (maximum size 512)\n");
        return;
    }
    qelGameLocal* game = qelGame::cLocal;
    if (!game) return;
    const int32 id = game->GetLocalPlayerID(0);
    PushCommand(qelNetProtocol::Send::ChatMessage(static_cast<uint8>(id), text));
    if (role != NETROLE_HOST && role != NETROLE_LOCAL) return;
    const qelPlayer* player = game->GetLocalPlayer(0);
    if (player) NetGame_ShowChat(player->m_name, text);
}

void qelNetwork::TransmitToAll() {
    qelPacketBuffer& message = qelNetProtocol::ScriptSendBuffer();
    qelNetProtocol::Send::CloseScriptMessage(message);
    const char* cause = nullptr;
    if (role != NETROLE_HOST) {
        cause = "only the host sends script messages";
    } else if (message.Error()) {
        cause = "the message overflowed its buffer or its header was refused";
    } else if (message.GetLength() == 0 || message.GetData()[0] != NETCMD_SCRIPTMESSAGE) {
        cause = "the buffer does not start with a script header";
    } else if (message.GetLength() > MAX_COMMAND_BYTES) {
        cause = "the message is longer than a command slot holds";
    }
    if (cause) {
        g_pSystem->Warning("NetSend: nothing sent: %s\n", cause);
        return;
    }
    PushCommand(message);
}
