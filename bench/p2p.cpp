// The session's datagrams host-bound: 1,200 bytes sent and received through
// the online service's peer-to-peer transport and the qelonline broker (a
// user sending to its own identity, as every packet of a host's clients
// arrives: one send, one size query and one read, each a message to the
// broker), against the UDP transport on loopback. items_per_second is
// datagrams per second of wall time (the broker works in its own process);
// the first figure over the second is what a lobby game's transport costs
// against UDP.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "network/networkSDL/udpSDL.h"
#include "social/online/qelOnline.h"
#include "social/online/socialP2POnline.h"
#include "onlineBroker.h"

using namespace qelOnline;

namespace {

constexpr int32 BYTES = NET_DATAGRAM_MAX;
const char* const CLIENT_ID = "12345678901234567";
const char* const CLIENT_SECRET = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Receives until a datagram comes; false when none came in a million tries.
bool ReceiveOne(qelNetworkSocket& socket, qelNetworkPacket& packet) {
    for (int32 tries = 0; tries < 1000000; tries++) {
        if (socket.ReceivePacket(&packet) == 1) return packet.Length() == BYTES;
    }
    return false;
}

void BM_OnlineTransportHostBound(benchmark::State& state) {
    TempDir dir;
    UsePrivateBroker(dir);
    Factory::InstallInstance(CreateBrokerClient("BenchHost"));
    IService* service = Factory::GetInstance();
    service->Init(CLIENT_ID, CLIENT_SECRET, true);
    service->User()->SignIn(false);
    service->ProcessData();
    const Identity host = service->User()->GetUserID();

    qelNetworkSocket* socket = g_networkUDPOnline.OpenDefaultSocket(5029);
    qelNetworkPacket* packet = g_networkUDPOnline.AllocDefaultPacket();
    uint8 bytes[BYTES];
    std::memset(bytes, 0xA7, sizeof(bytes));
    for (auto _ : state) {
        if (socket->SendPacket(bytes, BYTES, host, -1) != 1) return state.SkipWithError("send failed");
        if (!ReceiveOne(*socket, *packet)) return state.SkipWithError("nothing received");
    }
    state.SetItemsProcessed(state.iterations());
    g_networkUDPOnline.FreeSocketPacket(packet, socket);
    service->Shutdown();
    Factory::ResetInstance();
}
BENCHMARK(BM_OnlineTransportHostBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UDPTransportHostBound(benchmark::State& state) {
    qelNetworkSocket* host = g_networkUDPSDL.OpenSocket(0);
    qelNetworkSocket* client = g_networkUDPSDL.OpenSocket(0);
    qelNetworkPacket* packet = g_networkUDPSDL.AllocDefaultPacket();
    const netAddress_t* own = host ? host->GetPeerAddress(-1) : nullptr;
    if (!own || !client || !packet) return state.SkipWithError("no loopback sockets");
    const uint16 port = static_cast<uint16>(*own >> 32);  // already in network order
    const netAddress_t to = static_cast<netAddress_t>(inet_addr("127.0.0.1")) | (static_cast<netAddress_t>(port) << 32);
    uint8 bytes[BYTES];
    std::memset(bytes, 0xA7, sizeof(bytes));
    for (auto _ : state) {
        if (client->SendPacket(bytes, BYTES, to, -1) != 1) return state.SkipWithError("send failed");
        if (!ReceiveOne(*host, *packet)) return state.SkipWithError("nothing received");
    }
    state.SetItemsProcessed(state.iterations());
    g_networkUDPSDL.CloseSocket(client);
    g_networkUDPSDL.FreeSocketPacket(packet, host);
}
BENCHMARK(BM_UDPTransportHostBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
