/*
 * Carries datagrams over UDP by wrapping SDL_net's packets and sockets behind the transport
 * interface. The transport allocates a packet and opens a socket; datagrams are received into the
 * packet, whose data, length and sender the session then reads. Deleting a wrapper does not free
 * the SDL_net object inside it, so both go back through the transport.
 */
#include "network/networkSDL/udpSDL.h"

#include <cstring>

#include "core/assert.h"
#include "system/system.h"

qelNetworkUDPSDL g_networkUDPSDL;

netAddress_t NetAddress_FromIP(const IPaddress& ip) {
    // The port is widened first, since shifting a 32-bit int by 32 is undefined. Host field
    // 0x0100007F and port field 0x1234 give 0x12340100007F.
    return static_cast<netAddress_t>(ip.host) | (static_cast<netAddress_t>(ip.port) << 32);
}

IPaddress NetAddress_ToIP(netAddress_t address) {
    IPaddress ip;
    ip.host = static_cast<Uint32>(address & 0xFFFFFFFFu);
    ip.port = static_cast<Uint16>((address >> 32) & 0xFFFFu);
    return ip;
}

// --- packet ---

int32 qelNetworkPacketSDL::Resize(int32 size) {
    // SDL_net would hand a negative size to malloc as a huge one.
    if (size < 1) {
        g_pSystem->Warning("Packet resize to %d refused: it keeps its %d bytes\n", size, m_pPacket->maxlen);
        return m_pPacket->maxlen;
    }
    // If SDL_net cannot allocate the new buffer, it keeps the old one and returns that size. A
    // successful resize does not copy the contents, and pointers from an earlier Data() go stale.
    int32 capacity = SDLNet_ResizePacket(m_pPacket, size);
    // A shrunk packet must not keep a length that the next send would read
    // past the new buffer.
    if (m_pPacket->len > capacity) m_pPacket->len = capacity;
    return capacity;
}

void qelNetworkPacketSDL::SetLength(int32 length) {
    // A length beyond the buffer would make the next send read past it.
    if (length < 0 || length > m_pPacket->maxlen) {
        g_pSystem->Warning("Packet length %d refused: the packet holds %d bytes; its length stays %d\n", length,
                           m_pPacket->maxlen, m_pPacket->len);
        return;
    }
    m_pPacket->len = length;
}

// --- socket ---

int32 qelNetworkSocketSDL::Bind(int32 channel, netAddress_t address) {
    IPaddress ip = NetAddress_ToIP(address);
    return SDLNet_UDP_Bind(m_socket, channel, &ip);
}

const netAddress_t* qelNetworkSocketSDL::GetPeerAddress(int32 channel) {
    const IPaddress* ip = SDLNet_UDP_GetPeerAddress(m_socket, channel);
    if (!ip) return nullptr;
    // One member holds the answer for all channels: the next successful call overwrites it, so a
    // caller that needs two must copy the first.
    m_peerAddress = NetAddress_FromIP(*ip);
    return &m_peerAddress;
}

int32 qelNetworkSocketSDL::SendPacket(const void* data, int32 n, netAddress_t address, int32 channel) {
    // The temporary packet holds one datagram; more would overrun it.
    if (n < 0 || n > NET_DATAGRAM_MAX || (!data && n > 0)) {
        g_pSystem->Warning("Datagram of %d bytes not sent: a datagram holds 0 to %d bytes\n", n, NET_DATAGRAM_MAX);
        return -1;
    }
    // Job workers send this way while the main thread receives into the
    // session's packet, so every call builds and frees a packet of its own.
    UDPpacket* packet = SDLNet_AllocPacket(NET_DATAGRAM_MAX);
    if (!packet) return -1;
    packet->address = NetAddress_ToIP(address);
    if (n > 0) std::memcpy(packet->data, data, static_cast<size_t>(n));
    packet->len = n;
    // Channel -1 sends to the packet's address; a bound channel sends to its bound addresses
    // instead. The result counts destinations, so 0 is a failure too.
    int32 sent = SDLNet_UDP_Send(m_socket, channel, packet);
    SDLNet_FreePacket(packet);
    return sent;
}

int32 qelNetworkSocketSDL::SendPacket(qelNetworkPacket* packet, int32 channel) {
    if (!packet) return -1;
    return SDLNet_UDP_Send(m_socket, channel, static_cast<qelNetworkPacketSDL*>(packet)->Packet());
}

int32 qelNetworkSocketSDL::ReceivePacket(qelNetworkPacket* packet) {
    if (!packet) return -1;
    // Does not wait: 1 means a datagram was read, 0 that none is waiting, -1 an error. The
    // packet's address becomes the sender's.
    return SDLNet_UDP_Recv(m_socket, static_cast<qelNetworkPacketSDL*>(packet)->Packet());
}

// --- transport ---

qelNetworkUDPSDL::qelNetworkUDPSDL() {
    if (SDLNet_Init() < 0) {
        g_pSystem->Warning("SDLNet_Init: %s\n", SDLNet_GetError());
        qelAssert(false);
    }
}

qelNetworkPacket* qelNetworkUDPSDL::AllocPacket(int32 capacity) {
    UDPpacket* packet = SDLNet_AllocPacket(capacity);
    if (!packet) return nullptr;
    return new (g_tagPacket) qelNetworkPacketSDL(packet);
}

void qelNetworkUDPSDL::FreePacket(qelNetworkPacket*& packet) {
    if (!packet) return;
    // The SDL_net packet goes first, because the wrapper holds the only pointer to it here.
    SDLNet_FreePacket(static_cast<qelNetworkPacketSDL*>(packet)->Packet());
    delete packet;
    packet = nullptr;
}

qelNetworkSocket* qelNetworkUDPSDL::OpenSocket(uint16 port) {
    UDPsocket socket = SDLNet_UDP_Open(port);
    if (!socket) return nullptr;
    return new (g_tagPacket) qelNetworkSocketSDL(socket);
}

void qelNetworkUDPSDL::CloseSocket(qelNetworkSocket*& cSocket) {
    qelAssert(cSocket);
    if (!cSocket) return;
    SDLNet_UDP_Close(static_cast<qelNetworkSocketSDL*>(cSocket)->Socket());
    delete cSocket;
    cSocket = nullptr;
}

bool qelNetworkUDPSDL::ResolveHost(netAddress_t& address, const char* host, uint16 port) {
    IPaddress ip;
    // The lookup may block on DNS. On failure the caller's address keeps its old value.
    if (SDLNet_ResolveHost(&ip, host, port) < 0) {
        g_pSystem->Warning("SDLNet_ResolveHost(%s %d): %s\n", host ? host : "", port, SDLNet_GetError());
        return false;
    }
    address = NetAddress_FromIP(ip);
    return true;
}

// Both pointers come by value, so the caller must clear its own, as ReleaseTransport does. The
// packet may be null.
void qelNetworkUDPSDL::FreeSocketPacket(qelNetworkPacket* packet, qelNetworkSocket* cSocket) {
    qelAssert(cSocket);
    if (cSocket) {
        SDLNet_UDP_Close(static_cast<qelNetworkSocketSDL*>(cSocket)->Socket());
        delete cSocket;
    }
    FreePacket(packet);
}
