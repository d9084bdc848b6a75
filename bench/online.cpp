// Peer-to-peer round trips of 1,000 bytes between two users of the online
// service: through the qelonline broker (each send, size query and read one
// message and answer on the user's socket), against the same bytes bounced
// over a plain Unix socket pair, and between two users of an in-process hub.
// The broker's figure over the socket pair's is what the broker costs.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "social/online/qelOnline.h"
#include "social/online/qelOnlineHub.h"
#include "onlineBroker.h"

using namespace qelOnline;

namespace {

// Times a there-and-back exchange of one packet over three transports and counts the bytes of both
// directions, so the figures compare directly. The broker and hub runs share SignIn and
// RoundTrips, since both work through IService, while the socket pair run has its own loop over
// raw descriptors. Both ends are set up before the timed loop, which keeps connecting and signing
// in out of the figure.
constexpr uint32 PACKET_BYTES = 1000;
const char* const CLIENT_ID = "12345678901234567";
const char* const CLIENT_SECRET = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Both users are driven from the calling thread, so the send has to come first; the loop then
// polls until the message is waiting.
void Bounce(IService& from, IService& to, const std::vector<uint8>& packet, std::vector<uint8>& buffer) {
    from.Networking()->PeerSend(to.User()->GetUserID(), packet.data(), PACKET_BYTES, SEND_UNRELIABLE_IMMEDIATE, 0);
    uint32 size = 0;
    Identity sender = 0;
    while (!to.Networking()->PeerWaitingSize(size, 0)) {
    }
    to.Networking()->PeerRead(buffer.data(), static_cast<uint32>(buffer.size()), size, sender, 0);
}

void RoundTrips(benchmark::State& state, IService& a, IService& b) {
    const std::vector<uint8> packet(PACKET_BYTES, 0x5A);
    std::vector<uint8> buffer(PACKET_BYTES);
    for (auto _ : state) {
        Bounce(a, b, packet, buffer);
        Bounce(b, a, packet, buffer);
    }
    benchmark::DoNotOptimize(buffer.data());
    // Two bounces of 1,000 bytes make an iteration, so 500 iterations count as 1,000,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * PACKET_BYTES);
}

void SignIn(IService& service) {
    service.Init(CLIENT_ID, CLIENT_SECRET, true);
    service.User()->SignIn(false);
    service.ProcessData();
}

void BM_BrokerRoundTrip(benchmark::State& state) {
    TempDir dir;
    // Must run before the first client is created, because it sets the environment that client
    // starts the broker from. The folder is declared ahead of the clients and so outlives them.
    UsePrivateBroker(dir);
    std::unique_ptr<IService> a = CreateBrokerClient("BenchA");
    std::unique_ptr<IService> b = CreateBrokerClient("BenchB");
    SignIn(*a);
    SignIn(*b);
    RoundTrips(state, *a, *b);
    a->Shutdown();
    b->Shutdown();
}
BENCHMARK(BM_BrokerRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SocketPairRoundTrip(benchmark::State& state) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::vector<uint8> packet(PACKET_BYTES, 0x5A);
    std::vector<uint8> buffer(PACKET_BYTES);
    auto bounce = [&](int from, int to) {
        if (write(from, packet.data(), PACKET_BYTES) != PACKET_BYTES) state.SkipWithError("short write");
        // A stream socket keeps no message boundaries, so a read may bring less than asked: 600
        // bytes at first leave 400 for the next pass.
        for (size_t got = 0; got < PACKET_BYTES;) {
            const ssize_t n = read(to, buffer.data() + got, PACKET_BYTES - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    };
    for (auto _ : state) {
        bounce(ends[0], ends[1]);
        bounce(ends[1], ends[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * PACKET_BYTES);
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(BM_SocketPairRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_HubRoundTrip(benchmark::State& state) {
    // Declared before its users, so that they are destroyed first.
    Hub hub;
    std::unique_ptr<IService> a = hub.Connect("BenchA");
    std::unique_ptr<IService> b = hub.Connect("BenchB");
    SignIn(*a);
    SignIn(*b);
    RoundTrips(state, *a, *b);
}
BENCHMARK(BM_HubRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
