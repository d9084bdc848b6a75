#pragma once
// The UDP transport over SDL_net: LAN and direct-address games and LAN
// discovery send through it. Each class owns the one SDL_net object it
// wraps; the transport itself keeps nothing and exists once.

#include <SDL2/SDL_net.h>

#include "core/memHeap.h"
#include "system/netTransport.h"

// Between the transport's 64-bit address and SDL_net's, both halves kept in
// network byte order.
netAddress_t NetAddress_FromIP(const IPaddress& ip);
IPaddress NetAddress_ToIP(netAddress_t address);

class qelNetworkPacketSDL : public qelNetworkPacket, public qelHeapObject {
public:
    explicit qelNetworkPacketSDL(UDPpacket* packet) : m_pPacket(packet) {}

    int32 Resize(int32 size) override;
    uint8* Data() override { return m_pPacket->data; }
    void SetLength(int32 length) override;
    int32 Length() const override { return m_pPacket->len; }
    void SetAddress(netAddress_t address) override { m_pPacket->address = NetAddress_ToIP(address); }
    netAddress_t GetAddress() const override { return NetAddress_FromIP(m_pPacket->address); }

    UDPpacket* Packet() const { return m_pPacket; }

private:
    UDPpacket* m_pPacket;
};

class qelNetworkSocketSDL : public qelNetworkSocket, public qelHeapObject {
public:
    explicit qelNetworkSocketSDL(UDPsocket socket) : m_socket(socket) {}

    void SetPacketLoss(int32 percent) override { SDLNet_UDP_SetPacketLoss(m_socket, percent); }
    int32 Bind(int32 channel, netAddress_t address) override;
    void Unbind(int32 channel) override { SDLNet_UDP_Unbind(m_socket, channel); }
    const netAddress_t* GetPeerAddress(int32 channel) override;
    int32 SendPacket(const void* data, int32 n, netAddress_t address, int32 channel) override;
    int32 SendPacket(qelNetworkPacket* packet, int32 channel) override;
    int32 ReceivePacket(qelNetworkPacket* packet) override;

    UDPsocket Socket() const { return m_socket; }

private:
    UDPsocket m_socket;
    netAddress_t m_peerAddress = 0;  // what GetPeerAddress last answered
};

class qelNetworkUDPSDL : public qelNetworkUDP {
public:
    qelNetworkUDPSDL();

    qelNetworkPacket* AllocPacket(int32 capacity) override;
    void FreePacket(qelNetworkPacket*& packet) override;
    qelNetworkSocket* OpenSocket(uint16 port) override;
    void CloseSocket(qelNetworkSocket*& cSocket) override;
    qelNetworkSocket* OpenDefaultSocket(uint16 port) override { return OpenSocket(port); }
    bool ResolveHost(netAddress_t& address, const char* host, uint16 port) override;
    qelNetworkPacket* AllocDefaultPacket() override { return AllocPacket(NET_DATAGRAM_MAX); }
    void FreeSocketPacket(qelNetworkPacket* packet, qelNetworkSocket* cSocket) override;
    // The IPv4 host: bits 0-31.
    netAddress_t MachineOf(netAddress_t address) const override { return address & 0xFFFFFFFFu; }
};

extern qelNetworkUDPSDL g_networkUDPSDL;
