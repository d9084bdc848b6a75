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

namespace netTrafficTest {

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

// Datagrams to a node count under their payload's packet type (its first
// byte), with the whole length the wire took; the line names each type.
TEST(NetTraffic, DatagramsToNodesCountByPacketType) {
    Side sender(NETROLE_HOST);
    Side receiver(NETROLE_HOST);
    ASSERT_NE(sender.endpoint.socket, nullptr);
    constexpr int32 NODE = 1;
    sender.session.NetNodes[NODE].state = NETN_INGAME;
    sender.session.NetNodes[NODE].address = receiver.endpoint.Address();
    sender.session.NetNodes[NODE].key = 0x1234u;
    const uint64 blocksBefore = g_netTraffic.sentBytesByType[4].load();
    const uint64 framesBefore = g_netTraffic.sentBytesByType[6].load();

    // Too short to shrink: each goes as it is, four checksum bytes before it.
    const auto send = [&](uint8 type, int32 length) {
        qelPacketBuffer payload(qelNetwork::PAYLOAD_BYTES);
        payload.WriteByte(type);
        for (int32 i = 1; i < length; i++) payload.WriteByte(static_cast<uint8>(i * 37));
        sender.session.SendPacketToNode(NODE, payload, false);
    };
    send(4, 9);
    send(4, 5);
    send(6, 12);
    EXPECT_EQ(g_netTraffic.sentBytesByType[4].load() - blocksBefore, 13u + 9u);
    EXPECT_EQ(g_netTraffic.sentBytesByType[6].load() - framesBefore, 16u);

    // A datagram the socket refuses (no one can be sent to port 0) is not
    // counted at all, by type or in the totals.
    const Counted beforeRefused = Now();
    sender.session.NetNodes[NODE].address = loopback::Address(0);
    send(4, 9);
    EXPECT_EQ(g_netTraffic.sentBytesByType[4].load() - blocksBefore, 13u + 9u);
    EXPECT_EQ(Now().sentBytes, beforeRefused.sentBytes);
    EXPECT_EQ(Now().sentDatagrams, beforeRefused.sentDatagrams);

    const std::string line = g_netTraffic.Report().c_str();
    const std::string expected = "; to nodes by packet type: ";
    ASSERT_NE(line.find(expected), std::string::npos) << line;
    EXPECT_NE(line.find(" 4 " + std::to_string(g_netTraffic.sentBytesByType[4].load())), std::string::npos) << line;
    EXPECT_NE(line.find(" 6 " + std::to_string(g_netTraffic.sentBytesByType[6].load())), std::string::npos) << line;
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

}  // namespace netTrafficTest