#pragma once
// Sockets of the UDP transport on 127.0.0.1 for tests: addresses built with
// the C library rather than the transport, a socket and packet released at
// the end of their scope, and a bounded wait for a datagram.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <thread>

#include "network/networkSDL/udpSDL.h"

namespace loopback {

// The address of 127.0.0.1 on a port.
inline netAddress_t Address(uint16 port) {
    return static_cast<netAddress_t>(inet_addr("127.0.0.1")) | (static_cast<netAddress_t>(htons(port)) << 32);
}

inline uint16 PortOf(netAddress_t address) { return ntohs(static_cast<uint16>(address >> 32)); }

inline uint16 BoundPort(qelNetworkSocket* socket) {
    const netAddress_t* own = socket->GetPeerAddress(-1);
    return own ? PortOf(*own) : 0;
}

// Waits until a datagram arrives (a bounded wait, so that a lost one fails
// the test instead of hanging it): the receive result, 0 when none came.
inline int32 ReceiveWithin(qelNetworkSocket* socket, qelNetworkPacket* packet, int32 milliseconds = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int32 result = socket->ReceivePacket(packet);
        if (result != 0 || std::chrono::steady_clock::now() > deadline) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A socket and a packet of the SDL transport, released at the end of the scope.
struct Endpoint {
    explicit Endpoint(uint16 port = 0)
        : socket(g_networkUDPSDL.OpenDefaultSocket(port)), packet(g_networkUDPSDL.AllocDefaultPacket()) {}
    ~Endpoint() {
        if (socket) g_networkUDPSDL.FreeSocketPacket(packet, socket);
    }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    netAddress_t Address() const { return loopback::Address(BoundPort(socket)); }
    // Sends raw bytes to the address.
    int32 Send(const void* bytes, int32 n, netAddress_t to) { return socket->SendPacket(bytes, n, to, -1); }

    qelNetworkSocket* socket;
    qelNetworkPacket* packet;
};

}  // namespace loopback
