// The delta exchange: the host's per-node delta datagram, the client's
// queue of received ones applied in tic order once the command stream has
// caught up with each, and the acknowledgements. Every datagram comes from
// a peer: counts and identifiers are checked against what is there before
// anything is read or indexed.

#include <algorithm>
#include <climits>

#include "game/gameLoop.h"
#include "game/player/playerPrediction.h"
#include "network/netGameText.h"
#include "network/network.h"
#include "system/system.h"

namespace {

// The widest varint of a 32-bit count.
constexpr int32 COUNT_BYTES = 5;

// An identifier as the warnings print it.
int32 Printable(uint64 id) { return id > uint64(INT_MAX) ? INT_MAX : static_cast<int32>(id); }

}  // namespace

bool qelNetwork::InPlayLoop() { return qelGame::cLocal && qelGame::cLocal->m_gameState == GAMESTATE_PLAY; }

// ---- The host's side ----

void qelNetwork::SendDeltas(int32 node) {
    static qelPacketBuffer s_datagram(PAYLOAD_BYTES);
    static qelPacketBuffer s_objects(PAYLOAD_BYTES);
    static qelPacketBuffer s_generics(PAYLOAD_BYTES);
    qelNetNode& peer = NetNodes[node];
    peer.deltaTic++;
    s_datagram.Clear();
    s_datagram.WriteByte(DATAGRAM_DELTA);
    s_datagram.WriteInt32(peer.outCurrent - 1);
    s_datagram.WriteInt32(peer.deltaTic);

    // Every frame set records a frame for every delta tic, written or not:
    // frame n after a ring's baseline is always the one of baseline tic + n.
    s_objects.Resize(PAYLOAD_BYTES - s_datagram.GetLength() - COUNT_BYTES);
    s_objects.Clear();
    uint32 count = 0;
    for (uint32 id = 0; id < NetObjPool.Length(); id++) {
        qelNetObjEntry& entry = NetObjPool[id];
        if (!entry.pGameObj) continue;
        const bool written = entry.delta->WriteDelta(node, s_objects, id);
        entry.delta->PushFrame(node, !written);
        count += written ? 1 : 0;
    }
    s_datagram.WriteVarInt(count);
    s_datagram.AppendBuffer(s_objects);

    const int32 left = s_datagram.GetCapacity() - s_datagram.GetLength();
    bool genericWritten = false;
    s_generics.Resize(std::max(left, 1));
    s_generics.Clear();
    for (uint32 index = 0; index < genericDeltas.Length(); index++) {
        qelDeltaFrame* frame = genericDeltas[index];
        if (!frame) continue;
        const bool written = left > 0 && frame->WriteDelta(node, s_generics, index);
        frame->PushFrame(node, !written);
        genericWritten |= written;
    }
    if (genericWritten) s_datagram.AppendBuffer(s_generics);

    if (count == 0 && !genericWritten) return;
    lastDelta = s_datagram.GetLength();
    largestDelta = std::max(largestDelta, lastDelta);
    SendPacketToNode(node, s_datagram, true);
}

bool qelNetwork::ReadDeltaAck(int32 node, qelPacketBuffer& payload) {
    // Between loops the frame sets are about to be replaced.
    if (!InPlayLoop() || LoopChangePending()) return false;
    qelNetNode& peer = NetNodes[node];
    const int32 tic = payload.ReadInt32();
    if (payload.Error()) {
        DropMalformed(node, "a delta acknowledgement without its tic");
        return false;
    }
    if (tic > peer.deltaTic) {
        datagramsDropped++;
        NetGame_Warning("Illegal delta acknowledgment recieved (recv %d, have %d)\n", tic, peer.deltaTic);
        return false;
    }
    if (tic > peer.deltaAcked) {
        const int32 previous = peer.deltaAcked;
        for (qelNetObjEntry& entry : NetObjPool) entry.delta->Acknowledge(node, previous);
        for (qelDeltaFrame* frame : genericDeltas) {
            if (frame) frame->Acknowledge(node, previous);
        }
        peer.deltaAcked = tic;
    }
    return true;
}

// ---- The client's side ----

bool qelNetwork::ReceiveDelta(qelPacketBuffer& payload) {
    lastDelta = payload.GetLength();
    largestDelta = std::max(largestDelta, lastDelta);
    const int32 protocol = payload.ReadInt32();
    const int32 tic = payload.ReadInt32();
    if (payload.Error()) {
        drops++;
        DropMalformed(static_cast<int32>(hostNode), "a delta datagram without its protocol and tic");
        return false;
    }
    const int32 inCounter = NetNodes[hostNode].inCounter;
    if (protocol < inCounter) {
        g_pSystem->Printf("NETM_DELTA: Discarded unusable message (got protocol %i, currently protocol %i)\n",
                          protocol, inCounter);
        drops++;
        return false;
    }
    const int32 current = NetNodes[m_consolenode].deltaTic;
    if (tic <= current) {
        g_pSystem->Printf("NETM_DELTA: Discarded late message (got tic %i, currently tic %i)\n", tic, current);
        drops++;
        return false;
    }
    // A host that sends faster than this client runs its tics cannot grow
    // the queue without bound: the oldest waiting datagram gives way.
    if (queuedDeltas.Length() >= static_cast<uint32>(MAX_QUEUED_DELTAS)) {
        delete queuedDeltas[0];
        queuedDeltas.Remove(0);
        drops++;
    }
    qelQueuedDelta* queued = new qelQueuedDelta;
    queued->message.SetData(payload.GetData(), payload.GetLength());
    queued->message.Skip(payload.GetPosition());
    queued->protocol = protocol;
    queued->tic = tic;
    queuedDeltas.Push(queued);
    return true;
}

void qelNetwork::ClearQueuedDeltas() {
    for (qelQueuedDelta* queued : queuedDeltas) delete queued;
    queuedDeltas.Empty();
}

void qelNetwork::ReadDeltas() {
    if (!InPlayLoop() || LoopChangePending()) {
        ClearQueuedDeltas();
        return;
    }
    for (uint32 i = 0; i < queuedDeltas.Length() && IsClient();) {
        qelQueuedDelta* queued = queuedDeltas[i];
        const int32 inCounter = NetNodes[hostNode].inCounter;
        qelNetNode& own = NetNodes[m_consolenode];
        if (queued->protocol < inCounter) {
            g_pSystem->Printf("qelNetwork::ReadDeltas: Message became unusable (got protocol %i, currently protocol %i)\n",
                              queued->protocol, inCounter);
            drops++;
        } else if (queued->tic <= own.deltaTic) {
            g_pSystem->Printf("qelNetwork::ReadDeltas: Message became late (got tic %i, currently tic %i)\n",
                              queued->tic, own.deltaTic);
            drops++;
        } else if (queued->protocol > inCounter) {
            // Made after command slots that have not run here yet.
            i++;
            continue;
        } else {
            own.deltaTic = queued->tic;
            queuedDeltas.Remove(i);
            const bool whole = ReadDeltaEntries(queued->message);
            delete queued;
            // A value applied may have ended the session.
            if (!IsClient()) return;
            if (whole) {
                own.deltaAcked = own.deltaTic;
                qelPacketBuffer ack(1 + 4);
                ack.WriteByte(DATAGRAM_DELTA_ACK);
                ack.WriteInt32(own.deltaAcked);
                SendPacketToNode(static_cast<int32>(hostNode), ack, false);
            }
            continue;
        }
        delete queued;
        queuedDeltas.Remove(i);
    }
}

bool qelNetwork::ReadDeltaEntries(qelPacketBuffer& message) {
    const int32 host = static_cast<int32>(hostNode);
    const uint64 count = message.ReadVarInt();
    // Every entry takes at least its id and its mask.
    const int64 left = message.GetLength() - message.GetPosition();
    if (message.Error() || count > uint64(left)) {
        drops++;
        g_pSystem->Printf("qelNetwork::ReadDeltas: %llu objects announced in %lld bytes, network is out of phase!\n",
                          static_cast<unsigned long long>(count), static_cast<long long>(left));
        return false;
    }
    for (uint64 k = 0; k < count; k++) {
        const uint64 id = message.ReadVarInt();
        if (message.Error()) break;
        if (id >= NetObjPool.Length()) {
            drops++;
            g_pSystem->Printf("qelNetwork::ReadDeltas: NetObjPool %i is too big for this pool, network is out of phase!\n",
                              Printable(id));
            return false;
        }
        qelNetObjEntry& entry = NetObjPool[static_cast<uint32>(id)];
        if (!entry.pGameObj) {
            drops++;
            g_pSystem->Printf("qelNetwork::ReadDeltas: NetObjPool pGameObj %i is NULL, network is out of phase!\n",
                              Printable(id));
            return false;
        }
        // A refused entry is counted and warned by the frame set.
        if (!entry.delta->ReadDelta(host, message, static_cast<int32>(id))) return false;
    }
    while (!message.Error() && message.GetPosition() < message.GetLength()) {
        const uint64 index = message.ReadVarInt();
        if (message.Error()) break;
        if (index >= genericDeltas.Length()) {
            drops++;
            g_pSystem->Printf(
                "qelNetwork::ReadDeltas: NetGenericDelta %i is too big for this pool, something hasn't been setup!\n",
                Printable(index));
            return false;
        }
        qelDeltaFrame* frame = genericDeltas[static_cast<uint32>(index)];
        if (!frame) {
            drops++;
            g_pSystem->Printf("qelNetwork::ReadDeltas: NetGenericDelta %i is NULL, network is out of phase!\n",
                              Printable(index));
            return false;
        }
        if (!frame->ReadDelta(host, message, static_cast<int32>(index))) return false;
    }
    if (message.Error()) {
        drops++;
        g_pSystem->Printf("qelNetwork::ReadDeltas: Message cut short, network is out of phase!\n");
        return false;
    }
    return true;
}

void qelNetwork::ApplyDeltas() {
    Watch("ApplyDeltas");
    if (IsClient() && InPlayLoop()) {
        ReadDeltas();
        // A value's callback may end the session and empty the pool: the
        // pool is looked at afresh for every entry.
        for (uint32 id = 0; id < NetObjPool.Length() && IsClient(); id++) {
            if (!NetObjPool[id].pGameObj) continue;
            const qelSharedPtr<qelDeltaFrame> frame = NetObjPool[id].delta;
            frame->ApplyReceived();
        }
        for (uint32 index = 0; index < genericDeltas.Length() && IsClient(); index++) {
            if (genericDeltas[index]) genericDeltas[index]->ApplyReceived();
        }
        if (IsClient()) PlayerPrediction_Predict();
        return;
    }
    if (IsServer() && debugOversizeCount >= 1) {
        g_pSystem->Printf("qelNetwork Notice: debugOversizeCount was %i\n", debugOversizeCount);
        oversizeTotal += debugOversizeCount;
    }
}
