// The datagram layer: framing (checksum and key mask), connection keys, the
// three sends, the send jobs of the threaded path and the receipt of every
// waiting datagram. Received bytes come from anyone who can reach the
// socket: each is checked before it is read, and none reaches an assertion.

#include <cstring>

#include "core/assert.h"
#include "core/cvar.h"
#include "core/jobTask.h"
#include "framework/hash.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "math/random.h"
#include "network/network.h"
#include "network/netTraffic.h"
#include "system/parallelJobList.h"
#include "system/randomWord.h"
#include "system/system.h"

extern qelCvar net_lognet;
extern qelCvar cl_multithreadpackets;

namespace {

// Byte i is masked with byte i mod 4 of the key, the most significant first.
void MaskBytes(uint8* bytes, int32 count, uint32 key) {
    for (int32 i = 0; i < count; i++) bytes[i] ^= static_cast<uint8>(key >> (24 - 8 * (i & 3)));
}

void PutCRC(uint8* out, uint32 crc) {
    for (int32 i = 0; i < qelNetwork::CRC_BYTES; i++) out[i] = static_cast<uint8>(crc >> (24 - 8 * i));
}

// The datagram of a payload (at most one slot) in caller memory; its length.
int32 FrameInto(uint8 (&out)[qelNetwork::DATAGRAM_BYTES], const qelPacketBuffer& payload, uint32 key) {
    const int32 n = payload.GetLength();
    if (n > 0) std::memcpy(out + qelNetwork::CRC_BYTES, payload.GetData(), static_cast<size_t>(n));
    PutCRC(out, Crc32_Compute(out + qelNetwork::CRC_BYTES, static_cast<uint64>(n)));
    MaskBytes(out + qelNetwork::CRC_BYTES, n, key);
    return qelNetwork::CRC_BYTES + n;
}

// The send job of one node's datagram: it owns its copy of the payload until
// the next tic's wait, and touches nothing else of the session but the
// socket's raw send, which is safe beside the main thread's receives. It
// allocates nothing from the engine heap, which is the main thread's.
class qelNetSendJob : public qelJobTask {
public:
    qelNetSendJob(netAddress_t address, qelPacketBuffer* copy, uint32 key, qelNetworkSocket* socket)
        : qelJobTask(copy), m_address(address), m_key(key), m_pSocket(socket) {}

    void Execute() override {
        auto* copy = static_cast<qelPacketBuffer*>(m_pObject);
        if (copy->GetLength() == 0) return;  // the session ended first
        const uint8 type = copy->GetData()[0];
        copy->Compress();
        uint8 datagram[qelNetwork::DATAGRAM_BYTES];
        const int32 length = FrameInto(datagram, *copy, m_key);
        if (m_pSocket->SendPacket(datagram, length, m_address, -1) > 0) {
            g_netTraffic.CountSent(length);
            g_netTraffic.CountSentType(type, length);
        }
    }

private:
    netAddress_t m_address;
    uint32 m_key;
    qelNetworkSocket* m_pSocket;
};

bool JobsTakeTasks() {
    const qelParallelJobList* list = JobTask_GetJobList();
    return JobTask_UseTasks() && list && !list->IsSubmitted();
}

}  // namespace

qelNetwork::~qelNetwork() {
    ReleaseLANSocket();
    for (qelPacketBuffer* copy : threadPackets) delete copy;
    ClearQueuedDeltas();
}

// ---- Framing ----

void qelNetwork::BuildDatagram(qelPacketBuffer& out, const qelPacketBuffer& payload, uint32 key) {
    out.Resize(DATAGRAM_BYTES);
    out.Clear();
    if (payload.Error() || payload.GetLength() > PAYLOAD_BYTES) {
        // The write that cannot fit leaves the output in error.
        out.Skip(DATAGRAM_BYTES + 1);
        return;
    }
    uint8 datagram[DATAGRAM_BYTES];
    const int32 length = FrameInto(datagram, payload, key);
    out.SetData(datagram, length);
}

bool qelNetwork::CheckDatagram(qelPacketBuffer& received, uint32 key) {
    const int32 n = received.GetLength() - CRC_BYTES;
    if (received.Error() || n < 0 || n > PAYLOAD_BYTES) return false;
    const uint8* bytes = received.GetData();
    uint32 crc = 0;
    for (int32 i = 0; i < CRC_BYTES; i++) crc = (crc << 8) | bytes[i];
    uint8 payload[PAYLOAD_BYTES];
    if (n > 0) std::memcpy(payload, bytes + CRC_BYTES, static_cast<size_t>(n));
    MaskBytes(payload, n, key);
    if (Crc32_Compute(payload, static_cast<uint64>(n)) != crc) return false;
    received.Resize(PAYLOAD_BYTES);
    received.SetData(payload, n);
    return true;
}

bool qelNetwork::DecompressPacket(qelPacketBuffer& received) {
    const int32 position = received.GetPosition();
    qelPacketBuffer scratch(PAYLOAD_BYTES);
    if (position < 0 || !scratch.SetData(received.GetData() + position, received.GetLength() - position)) return false;
    if (!scratch.Decompress()) return false;
    received = scratch;
    return true;
}

// The key travels in the request under the public default key, so it keeps
// out only those who never saw a request: at least it is not guessable from
// the clock, as a checksum of the date text was.
uint32 qelNetwork::DrawRandomWord() const {
    if (drawKey) return drawKey();
    return static_cast<uint32>(Sys_RandomWord());
}

uint32 qelNetwork::PickConnectionKey() {
    uint32 key = DrawRandomWord();
    for (;;) {
        if (key == 0) {
            key = static_cast<uint32>(qelMath::Rand()) + 1;
        } else if (key == lastConnectionKey || key == DEFAULT_KEY) {
            key++;
        } else {
            break;
        }
    }
    lastConnectionKey = key;
    return key;
}

// ---- Sending ----

bool qelNetwork::SendFramed(const qelPacketBuffer& datagram, netAddress_t address, bool setAddress) {
    const int32 length = datagram.GetLength();
    if (length > 0) std::memcpy(packet->Data(), datagram.GetData(), static_cast<size_t>(length));
    packet->SetLength(length);
    if (setAddress) packet->SetAddress(address);
    if (socket->SendPacket(packet, -1) <= 0) return false;
    g_netTraffic.CountSent(length);
    return true;
}

void qelNetwork::SendPacketToNode(int32 node, const qelPacketBuffer& payload, bool mayThread) {
    if (!IsNodeInUse(node) || !MaySendToNode(node, payload)) return;
    qelAssert(!payload.Error());
    qelAssert(payload.GetLength() <= PAYLOAD_BYTES);
    if (payload.Error() || payload.GetLength() > PAYLOAD_BYTES) return;
    if (watcher) watcher->OnDatagramToNode(node, payload);
    if (!packet || !socket) {
        g_pSystem->Printf("qelNetwork::SendPacketToNode: Can't send if pack data is NULL\n");
        return;
    }
    if (mayThread && !net_lognet.GetBool() && cl_multithreadpackets.GetBool()) {
        QueueSendJob(node, payload);
        return;
    }
    qelStr dump;
    if (net_lognet.GetBool()) payload.HexDump(dump);
    qelPacketBuffer compressed(payload);
    const bool wasCompressed = compressed.Compress();
    qelPacketBuffer datagram(DATAGRAM_BYTES);
    BuildDatagram(datagram, compressed, NetNodes[node].key);
    const bool sent = SendFramed(datagram, NetNodes[node].address, true);
    if (sent && payload.GetLength() > 0) g_netTraffic.CountSentType(payload.GetData()[0], datagram.GetLength());
    if (net_lognet.GetBool()) {
        NetLog(qelStr::Format("S%02i%s ", node, wasCompressed ? "C" : "-"));
        NetLog(dump.c_str());
    }
}

// The copies are kept from tic to tic; the array grows only when a tic sends
// more than any before it.
void qelNetwork::QueueSendJob(int32 node, const qelPacketBuffer& payload) {
    if (threadPacketsUsed == static_cast<int32>(threadPackets.Length())) {
        threadPackets.Push(new qelPacketBuffer(PAYLOAD_BYTES));
    }
    qelPacketBuffer* copy = threadPackets[static_cast<uint32>(threadPacketsUsed)];
    *copy = payload;
    threadPacketsUsed++;
    if (JobsTakeTasks()) {
        JobTask_Add<qelNetSendJob>(NetNodes[node].address, copy, NetNodes[node].key, socket);
    } else {
        qelNetSendJob(NetNodes[node].address, copy, NetNodes[node].key, socket).Execute();
    }
}

// Connect requests, rejects and server answers: masked, never compressed,
// and logged as "SSS- " (the dump only while net_lognet is on).
void qelNetwork::SendPacketToServer(const qelPacketBuffer& payload) {
    SendUnpacked("qelNetwork::SendPacket", serverAddress, false, payload, DEFAULT_KEY);
}

void qelNetwork::SendPacketToAddress(netAddress_t address, const qelPacketBuffer& payload, uint32 key) {
    SendUnpacked("qelNetwork::SendPacketToAddress", address, true, payload, key);
}

void qelNetwork::SendUnpacked(const char* caller, netAddress_t address, bool setAddress,
                              const qelPacketBuffer& payload, uint32 key) {
    qelAssert(!payload.Error());
    qelAssert(payload.GetLength() <= PAYLOAD_BYTES);
    if (!packet || !socket) {
        g_pSystem->Printf("%s: Can't send if pack data is NULL\n", caller);
        return;
    }
    qelStr line("SSS- ");
    if (net_lognet.GetBool()) payload.HexDump(line);
    NetLog(line.c_str());
    qelPacketBuffer datagram(DATAGRAM_BYTES);
    BuildDatagram(datagram, payload, key);
    if (!datagram.Error()) SendFramed(datagram, address, setAddress);
}
