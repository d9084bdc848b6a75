// The UDP transport over loopback: 1,200-byte datagrams sent through the
// job workers' form, which builds and frees a temporary packet each call,
// against the main thread's form with one reused packet. items_per_second is
// datagrams per second; the receiver is not read (loopback drops what its
// queue cannot hold after the sender's work is done).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include "network/networkSDL/udpSDL.h"

namespace {

constexpr int32 BYTES = NET_DATAGRAM_MAX;

struct LoopbackPair {
    LoopbackPair() {
        receiver = g_networkUDPSDL.OpenSocket(0);
        sender = g_networkUDPSDL.OpenSocket(0);
        packet = g_networkUDPSDL.AllocDefaultPacket();
        const netAddress_t* own = receiver ? receiver->GetPeerAddress(-1) : nullptr;
        uint16 port = own ? static_cast<uint16>(*own >> 32) : 0;  // already in network order
        to = static_cast<netAddress_t>(inet_addr("127.0.0.1")) | (static_cast<netAddress_t>(port) << 32);
        std::memset(bytes, 0xA7, sizeof(bytes));
    }
    ~LoopbackPair() {
        if (receiver) g_networkUDPSDL.CloseSocket(receiver);
        if (sender) g_networkUDPSDL.FreeSocketPacket(packet, sender);
    }
    bool Ready() const { return receiver && sender && packet; }

    qelNetworkSocket* receiver = nullptr;
    qelNetworkSocket* sender = nullptr;
    qelNetworkPacket* packet = nullptr;
    netAddress_t to = 0;
    uint8 bytes[BYTES];
};

void BM_SendTemporaryPacket(benchmark::State& state) {
    LoopbackPair pair;
    if (!pair.Ready()) return state.SkipWithError("no loopback sockets");
    for (auto _ : state) {
        if (pair.sender->SendPacket(pair.bytes, BYTES, pair.to, -1) != 1) return state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendTemporaryPacket);

void BM_SendReusedPacket(benchmark::State& state) {
    LoopbackPair pair;
    if (!pair.Ready()) return state.SkipWithError("no loopback sockets");
    std::memcpy(pair.packet->Data(), pair.bytes, BYTES);
    pair.packet->SetLength(BYTES);
    pair.packet->SetAddress(pair.to);
    for (auto _ : state) {
        if (pair.sender->SendPacket(pair.packet, -1) != 1) return state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendReusedPacket);

}  // namespace
