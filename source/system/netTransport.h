#pragma once
// The datagram transport the network session sends through, as three
// interfaces: the transport makes packets and sockets and resolves host
// names, a socket sends and receives, a packet is one datagram with its
// length and address. The UDP transport over SDL_net (network layer) and the
// online service's peer-to-peer transport (social layer) implement them, so
// they live here where both can see them.
//
// An address is 64 bits the transport interprets: on UDP bits 0-31 are the
// IPv4 host and bits 32-47 the port, both in network byte order; on the
// online service it is the peer's user identity.
//
// The base classes answer every operation with failure and do nothing, so a
// transport overrides only what it offers.

#include "core/types.h"

using netAddress_t = uint64;

// The largest datagram the session sends; SDL_net's sockets cut longer ones
// to this on receipt.
constexpr int32 NET_DATAGRAM_MAX = 1200;

class qelNetworkPacket {
public:
    constexpr qelNetworkPacket() = default;
    virtual ~qelNetworkPacket() = default;

    // The capacity now in effect.
    virtual int32 Resize(int32 size) { return -1; }
    virtual uint8* Data() { return nullptr; }
    virtual void SetLength(int32 length) {}
    virtual int32 Length() const { return -1; }
    virtual void SetAddress(netAddress_t address) {}
    virtual netAddress_t GetAddress() const { return 0; }
};

class qelNetworkSocket {
public:
    constexpr qelNetworkSocket() = default;
    virtual ~qelNetworkSocket() = default;

    virtual void SetPacketLoss(int32 percent) {}
    // The channel bound, or -1.
    virtual int32 Bind(int32 channel, netAddress_t address) { return -1; }
    virtual void Unbind(int32 channel) {}
    // The channel's address, held by the socket until the next call; null
    // when the channel has none.
    virtual const netAddress_t* GetPeerAddress(int32 channel) { return nullptr; }
    // Sends n bytes to the address without touching any packet the socket's
    // owner holds: job workers call it while the main thread receives.
    // Positive when sent. Channel -1 sends to the given address.
    virtual int32 SendPacket(const void* data, int32 n, netAddress_t address, int32 channel) { return -1; }
    // Sends the packet's bytes to its address (channel -1); positive when sent.
    virtual int32 SendPacket(qelNetworkPacket* packet, int32 channel) { return -1; }
    // 1 when a datagram was read into the packet, 0 when none is pending,
    // negative on a socket error.
    virtual int32 ReceivePacket(qelNetworkPacket* packet) { return -1; }
};

class qelNetworkUDP {
public:
    constexpr qelNetworkUDP() = default;
    virtual ~qelNetworkUDP() = default;

    virtual qelNetworkPacket* AllocPacket(int32 capacity) { return nullptr; }
    // Frees the packet and clears the reference.
    virtual void FreePacket(qelNetworkPacket*& packet) {}
    // Port 0 takes any free port.
    virtual qelNetworkSocket* OpenSocket(uint16 port) { return nullptr; }
    // Closes the socket and clears the reference.
    virtual void CloseSocket(qelNetworkSocket*& socket) {}
    virtual qelNetworkSocket* OpenDefaultSocket(uint16 port) { return nullptr; }
    // Fills the address on success; leaves it as it was on failure.
    virtual bool ResolveHost(netAddress_t& address, const char* host, uint16 port) { return false; }
    // A packet of NET_DATAGRAM_MAX bytes.
    virtual qelNetworkPacket* AllocDefaultPacket() { return nullptr; }
    // Releases both; the caller clears its pointers.
    virtual void FreeSocketPacket(qelNetworkPacket* packet, qelNetworkSocket* socket) {}
    // Kept free in the table of operations; nothing calls it.
    virtual void Reserved() {}
    // Told the address of every node a host sets up.
    virtual void AddPeer(netAddress_t address) {}
    // The part of an address that names the peer's machine, whatever socket
    // it uses there (bans hold for it).
    virtual netAddress_t MachineOf(netAddress_t address) const { return address; }
};
