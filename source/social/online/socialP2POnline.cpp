#include "social/online/socialP2POnline.h"

#include <algorithm>

#include "social/online/qelOnline.h"
#include "social/online/socialOnlineUtils.h"
#include "system/system.h"

namespace {

constexpr uint8 SERVICE_CHANNEL = 0;

qelOnline::INetworking* Networking() {
    qelOnline::IService* service = qelOnline::Factory::GetInstance();
    return service ? service->Networking() : nullptr;
}

// Where a waiting packet too long for the session's packet is read to be
// dropped: receiving runs on the main thread only.
uint8 s_scratch[qelNetworkSocketOnline::SCRATCH_BYTES];

}  // namespace

// --- packet ---

qelNetworkPacketOnline::qelNetworkPacketOnline(int32 capacity)
    : m_pData(new uint8[static_cast<size_t>(std::max(capacity, 0))]()), m_capacity(std::max(capacity, 0)) {}

qelNetworkPacketOnline::~qelNetworkPacketOnline() { delete[] m_pData; }

void qelNetworkPacketOnline::SetLength(int32 length) {
    // A length beyond the storage would make the next send read past it.
    if (length < 0 || length > m_capacity) {
        g_pSystem->Warning("Packet length %d refused: the packet holds %d bytes; its length stays %d\n", length,
                           m_capacity, m_length);
        return;
    }
    m_length = length;
}

// --- socket ---

int32 qelNetworkSocketOnline::SendPacket(const void* data, int32 n, netAddress_t address, int32) {
    if (n < 0 || n > NET_DATAGRAM_MAX || (!data && n > 0)) {
        g_pSystem->Warning("Datagram of %d bytes not sent: a datagram holds 0 to %d bytes\n", n, NET_DATAGRAM_MAX);
        return 0;
    }
    bool accepted = false;
    qelOnlineGuarded([&] {
        qelOnline::INetworking* networking = Networking();
        if (!networking) return;
        accepted = networking->PeerSend(address, data, static_cast<uint32>(n), qelOnline::SEND_UNRELIABLE_IMMEDIATE,
                                        SERVICE_CHANNEL);
    });
    return accepted ? 1 : 0;
}

int32 qelNetworkSocketOnline::SendPacket(qelNetworkPacket* packet, int32 channel) {
    if (!packet) return 0;
    return SendPacket(packet->Data(), packet->Length(), packet->GetAddress(), channel);
}

// A waiting packet longer than a datagram (or than the packet holds) is
// taken and dropped, and 0 ends the session's receiving for the frame: the
// next one is read in the next frame.
int32 qelNetworkSocketOnline::ReceivePacket(qelNetworkPacket* packet) {
    auto* online = dynamic_cast<qelNetworkPacketOnline*>(packet);
    if (!online) return -1;
    int32 received = 0;
    qelOnlineGuarded([&] {
        qelOnline::INetworking* networking = Networking();
        if (!networking) return;
        uint32 size = 0;
        if (!networking->PeerWaitingSize(size, SERVICE_CHANNEL)) return;
        const uint32 room = static_cast<uint32>(std::min(online->Capacity(), NET_DATAGRAM_MAX));
        uint32 bytes = 0;
        qelOnline::Identity sender = 0;
        if (size > room) {
            networking->PeerRead(s_scratch, std::min<uint32>(size, sizeof(s_scratch)), bytes, sender,
                                 SERVICE_CHANNEL);
            return;
        }
        if (!networking->PeerRead(online->Data(), size, bytes, sender, SERVICE_CHANNEL)) return;
        online->SetAddress(sender);
        online->SetLength(static_cast<int32>(std::min(bytes, size)));
        received = 1;
    });
    return received;
}

// --- transport ---

qelNetworkPacket* qelNetworkUDPOnline::AllocPacket(int32 capacity) { return new qelNetworkPacketOnline(capacity); }

void qelNetworkUDPOnline::FreePacket(qelNetworkPacket*& packet) {
    delete packet;
    packet = nullptr;
}

// The port means nothing on the service: peers are users.
qelNetworkSocket* qelNetworkUDPOnline::OpenSocket(uint16) { return new qelNetworkSocketOnline; }

// Nothing is open on the service; the socket object itself goes.
void qelNetworkUDPOnline::CloseSocket(qelNetworkSocket*& socket) {
    delete socket;
    socket = nullptr;
}

void qelNetworkUDPOnline::FreeSocketPacket(qelNetworkPacket* packet, qelNetworkSocket* socket) {
    delete socket;
    delete packet;
}

qelNetworkUDPOnline g_networkUDPOnline;
