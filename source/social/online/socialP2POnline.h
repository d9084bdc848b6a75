#pragma once
// The network session's datagrams over the online service's peer-to-peer
// packets, for lobby games. An address is the peer's user identity; every
// packet travels unreliably on the service's channel 0 whatever channel the
// caller names, the session's own protocol resending what it needs. Host
// names do not exist here. The send that takes bytes and an address keeps no
// state, so job workers may use it while the main thread receives.

#include "social/online/socialOnlineHeapObject.h"
#include "system/netTransport.h"

class qelNetworkPacketOnline final : public qelNetworkPacket, public qelOnlineHeapObject {
public:
    explicit qelNetworkPacketOnline(int32 capacity);
    ~qelNetworkPacketOnline() override;
    qelNetworkPacketOnline(const qelNetworkPacketOnline&) = delete;
    qelNetworkPacketOnline& operator=(const qelNetworkPacketOnline&) = delete;

    int32 Resize(int32) override { return -1; }
    uint8* Data() override { return m_pData; }
    void SetLength(int32 length) override;
    int32 Length() const override { return m_length; }
    void SetAddress(netAddress_t address) override { m_address = address; }
    netAddress_t GetAddress() const override { return m_address; }

    int32 Capacity() const { return m_capacity; }

private:
    uint8* m_pData;
    netAddress_t m_address = 0;
    int32 m_length = 0;
    int32 m_capacity;
};

class qelNetworkSocketOnline final : public qelNetworkSocket, public qelOnlineHeapObject {
public:
    // The largest waiting packet the service may report, read (and dropped)
    // into one scratch buffer when it does not fit.
    static constexpr uint32 SCRATCH_BYTES = 65536;

    int32 SendPacket(const void* data, int32 n, netAddress_t address, int32 channel) override;
    int32 SendPacket(qelNetworkPacket* packet, int32 channel) override;
    int32 ReceivePacket(qelNetworkPacket* packet) override;
};

class qelNetworkUDPOnline final : public qelNetworkUDP {
public:
    qelNetworkPacket* AllocPacket(int32 capacity) override;
    void FreePacket(qelNetworkPacket*& packet) override;
    qelNetworkSocket* OpenSocket(uint16 port) override;
    void CloseSocket(qelNetworkSocket*& socket) override;
    qelNetworkSocket* OpenDefaultSocket(uint16 port) override { return OpenSocket(port); }
    bool ResolveHost(netAddress_t&, const char*, uint16) override { return false; }
    qelNetworkPacket* AllocDefaultPacket() override { return AllocPacket(NET_DATAGRAM_MAX); }
    void FreeSocketPacket(qelNetworkPacket* packet, qelNetworkSocket* socket) override;
};

extern qelNetworkUDPOnline g_networkUDPOnline;
