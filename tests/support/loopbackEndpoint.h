#pragma once
// Sockets of the UDP transport on 127.0.0.1 for tests: addresses built with
// the C library rather than the transport, a socket and packet released at
// the end of their scope, and a bounded wait for a datagram.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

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

// A socket of the C library on 127.0.0.1: it sends datagrams of any length
// and content, as a hostile peer could, past the transport's own checks.
class PlainSocket {
public:
    // Any loopback host will do (127.0.0.2 is another machine to a host
    // that tells machines apart by their address).
    explicit PlainSocket(const char* host = "127.0.0.1") : m_fd(socket(AF_INET, SOCK_DGRAM, 0)), m_host(inet_addr(host)) {
        sockaddr_in own = {};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = m_host;
        if (m_fd >= 0) bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof(own));
    }
    ~PlainSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;

    uint16 Port() const {
        sockaddr_in own = {};
        socklen_t size = sizeof(own);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&own), &size);
        return ntohs(own.sin_port);
    }
    netAddress_t Address() const {
        return static_cast<netAddress_t>(m_host) | (static_cast<netAddress_t>(htons(Port())) << 32);
    }

    void SendTo(const std::vector<uint8>& bytes, netAddress_t to) const {
        sockaddr_in peer = {};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = static_cast<in_addr_t>(to & 0xFFFFFFFFu);
        peer.sin_port = static_cast<in_port_t>(to >> 32);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof(peer));
    }

    // The next datagram within the wait, with its sender; empty when none came.
    std::vector<uint8> Receive(netAddress_t& from, int milliseconds = 2000) const {
        pollfd ready = {m_fd, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0) return {};
        uint8 bytes[2048];
        sockaddr_in peer = {};
        socklen_t size = sizeof(peer);
        const ssize_t got = recvfrom(m_fd, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&peer), &size);
        if (got < 0) return {};
        from = static_cast<netAddress_t>(peer.sin_addr.s_addr) | (static_cast<netAddress_t>(peer.sin_port) << 32);
        return std::vector<uint8>(bytes, bytes + got);
    }

private:
    int m_fd;
    in_addr_t m_host;
};

}  // namespace loopback
