// The session's traffic counters over two real sockets on 127.0.0.1: every
// datagram put on the wire and taken off it counts with its whole length
// (checksum included, whatever became of it after), and "statnetwork"
// prints the counters as one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/cmd.h"
#include "network/netTraffic.h"
#include "network/network.h"
#include "support/loopbackEndpoint.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"

namespace {

struct Counted {
    uint64 sentBytes, sentDatagrams, receivedBytes, receivedDatagrams;
};

Counted Now() {
    return {g_netTraffic.sentBytes.load(), g_netTraffic.sentDatagrams.load(), g_netTraffic.receivedBytes,
            g_netTraffic.receivedDatagrams};
}

// A session on its own loopback socket, in the role given.
struct Side {
    explicit Side(netRole_t role) {
        session.role = role;
        session.socket = endpoint.socket;
        session.packet = endpoint.packet;
    }
    ~Side() {
        session.socket = nullptr;
        session.packet = nullptr;
    }
    loopback::Endpoint endpoint;
    qelNetwork session;
};

TEST(NetTraffic, DatagramsCountWithTheirWholeLengthBothWays) {
    Side sender(NETROLE_HOST);
    Side receiver(NETROLE_HOST);
    ASSERT_NE(sender.endpoint.socket, nullptr);
    ASSERT_NE(receiver.endpoint.socket, nullptr);
    const Counted before = Now();

    // Ten payload bytes behind the four-byte checksum.
    qelPacketBuffer payload(qelNetwork::PAYLOAD_BYTES);
    for (uint8 i = 0; i < 10; i++) payload.WriteByte(i);
    sender.session.SendPacketToAddress(receiver.endpoint.Address(), payload, 0x1234u);
    sender.session.SendPacketToAddress(receiver.endpoint.Address(), payload, 0x1234u);
    Counted sent = Now();
    EXPECT_EQ(sent.sentBytes - before.sentBytes, 28u);
    EXPECT_EQ(sent.sentDatagrams - before.sentDatagrams, 2u);

    // A stranger's junk counts as received although it is dropped.
    const uint8 junk[7] = {1, 2, 3, 4, 5, 6, 7};
    loopback::Endpoint stranger;
    ASSERT_GT(stranger.Send(junk, sizeof(junk), receiver.endpoint.Address()), 0);
    for (int attempt = 0; attempt < 200 && Now().receivedDatagrams - before.receivedDatagrams < 3; attempt++) {
        receiver.session.CheckForMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Counted after = Now();
    EXPECT_EQ(after.receivedDatagrams - before.receivedDatagrams, 3u);
    EXPECT_EQ(after.receivedBytes - before.receivedBytes, 35u);
}

TEST(NetTraffic, StatNetworkPrintsTheCountersAsOneLine) {
    RecordingSystem system;
    SessionInRole net(NETROLE_HOST);
    g_netTraffic.tics += 3;
    Cmd_ExecuteString("statnetwork", 0);
    Cmd_ExecuteString("statnetwork", 0);
    const std::string all = system.All();
    unsigned long long sent = 0, sentN = 0, received = 0, receivedN = 0, tics = 0, us[5] = {};
    const int read = std::sscanf(all.c_str(),
                                 "statnetwork: sent %llu bytes in %llu datagrams, received %llu bytes in %llu "
                                 "datagrams; %llu tics: %llu us receiving, %llu us executing, %llu us applying "
                                 "deltas, %llu us sending, %llu us ticking\n",
                                 &sent, &sentN, &received, &receivedN, &tics, &us[0], &us[1], &us[2], &us[3], &us[4]);
    EXPECT_EQ(read, 10) << all;
    EXPECT_EQ(tics, g_netTraffic.tics);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2) << all;
    EXPECT_FALSE(net.session.showStats) << "shown and hidden again";
}

}  // namespace
