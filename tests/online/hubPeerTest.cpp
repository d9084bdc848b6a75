// Peer-to-peer packets between hub users: order per channel, the size limit,
// the receiver's 4 MiB queue and sends from several threads.

#include <gtest/gtest.h>

#include <thread>

#include "online/onlineUsers.h"

using namespace qelOnline;

namespace hubPeerTest {

// Sends packets from one hub user to another and reads them back directly, without pumping
// callbacks. Send and ReadOne wrap the service's calls so that tests can work with strings. A true
// result from a send means it was accepted, not that it arrived: a full receiver drops the packet
// and the hub counts it.
constexpr uint32 LARGEST_PACKET = 65536;
// That is 4194304 bytes, or exactly 64 of the largest packets.
constexpr uint64 QUEUE_BYTES = 4u << 20;

// The read flag tells an empty packet from no packet at all.
struct Received {
    bool read = false;
    std::string text;
    Identity from = 0;
};

Received ReadOne(HubUser& user, uint8 channel) {
    Received got;
    uint32 size = 0;
    if (!user.Net().PeerWaitingSize(size, channel)) return got;
    std::string buffer(size, '\0');
    // The size goes in as the room available and comes back as the bytes copied.
    got.read = user.Net().PeerRead(buffer.data(), size, size, got.from, channel);
    got.text = buffer.substr(0, size);
    return got;
}

bool Send(HubUser& from, Identity to, const std::string& text, uint8 channel) {
    return from.Net().PeerSend(to, text.data(), static_cast<uint32>(text.size()), SEND_UNRELIABLE_IMMEDIATE, channel);
}

class OnlinePeers : public testing::Test {
protected:
    Hub hub;
    HubUser ann{hub, "Ann"};
    HubUser bob{hub, "Bob"};

    void SetUp() override {
        ann.SignedIn();
        bob.SignedIn();
    }
};

TEST_F(OnlinePeers, OrderIsKeptPerChannel) {
    EXPECT_TRUE(Send(ann, bob.id, "a1", 0));
    EXPECT_TRUE(Send(ann, bob.id, "b1", 1));
    EXPECT_TRUE(Send(ann, bob.id, "a2", 0));
    EXPECT_TRUE(Send(ann, bob.id, "b2", 1));
    // Channel 1 is read first although "a1" was sent earlier: an unread packet on one channel does
    // not hold up another.
    EXPECT_EQ(ReadOne(bob, 1).text, "b1");
    const Received first = ReadOne(bob, 0);
    EXPECT_EQ(first.text, "a1");
    EXPECT_EQ(first.from, ann.id);
    EXPECT_EQ(ReadOne(bob, 0).text, "a2");
    EXPECT_EQ(ReadOne(bob, 1).text, "b2");
    EXPECT_FALSE(ReadOne(bob, 0).read);
    EXPECT_FALSE(ReadOne(ann, 0).read);
}

TEST_F(OnlinePeers, SizeLimitAndUnknownReceiverRefuseTheSend) {
    EXPECT_TRUE(Send(ann, bob.id, std::string(LARGEST_PACKET, 'x'), 0));
    EXPECT_FALSE(Send(ann, bob.id, std::string(LARGEST_PACKET + 1, 'x'), 0));
    EXPECT_FALSE(Send(ann, bob.id + 100, "hello", 0));
    // Only the accepted packet is there; the refused one of 65537 bytes left nothing behind.
    EXPECT_EQ(ReadOne(bob, 0).text.size(), LARGEST_PACKET);
    EXPECT_FALSE(ReadOne(bob, 0).read);
}

// A read with too little room takes the packet and copies what fits.
TEST_F(OnlinePeers, AShortReadTakesThePacket) {
    Send(ann, bob.id, "hello", 3);
    char buffer[2];
    uint32 size = 0;
    Identity from = 0;
    EXPECT_TRUE(bob.Net().PeerRead(buffer, sizeof(buffer), size, from, 3));
    // The size is what was copied, 2 of the 5 bytes. The rest is lost with the packet.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::string(buffer, 2), "he");
    EXPECT_FALSE(bob.Net().PeerWaitingSize(size, 3));
}

TEST_F(OnlinePeers, TheReceiversQueueHoldsFourMebibytesThenCountsDrops) {
    const std::string packet(LARGEST_PACKET, 'p');
    // Fills the queue to the last byte in 64 sends with no drop, so the limit itself still fits.
    for (uint64 queued = 0; queued < QUEUE_BYTES; queued += LARGEST_PACKET) EXPECT_TRUE(Send(ann, bob.id, packet, 0));
    EXPECT_EQ(hub.DroppedPackets(bob.id), 0u);
    EXPECT_TRUE(Send(ann, bob.id, packet, 1));  // accepted, and dropped at the receiver
    // Even one byte on an unused channel is dropped, which shows that the channels share one
    // limit.
    EXPECT_TRUE(Send(ann, bob.id, "x", 2));
    EXPECT_EQ(hub.DroppedPackets(bob.id), 2u);
    EXPECT_FALSE(ReadOne(bob, 1).read);
    EXPECT_EQ(ReadOne(bob, 0).text.size(), LARGEST_PACKET);  // room again
    EXPECT_TRUE(Send(ann, bob.id, "x", 2));
    EXPECT_EQ(ReadOne(bob, 2).text, "x");
    // Reading makes room but does not reset the count of drops.
    EXPECT_EQ(hub.DroppedPackets(bob.id), 2u);
}

TEST_F(OnlinePeers, SendsFromSeveralThreadsAllArrive) {
    constexpr int32 THREADS = 4;
    // The 800 packets are at most 5 bytes each, as in "3:199", far below the queue's limit, so
    // none can be dropped.
    constexpr int32 PER_THREAD = 200;
    std::vector<std::thread> senders;
    for (int32 t = 0; t < THREADS; t++) {
        senders.emplace_back([&, t] {
            for (int32 i = 0; i < PER_THREAD; i++) Send(ann, bob.id, std::to_string(t) + ":" + std::to_string(i), 0);
        });
    }
    // Reading starts after all senders have finished, so an empty channel means the end and not a
    // pause.
    for (std::thread& sender : senders) sender.join();
    int32 next[THREADS] = {};
    for (Received got = ReadOne(bob, 0); got.read; got = ReadOne(bob, 0)) {
        // The conversion stops at the colon, so "2:17" gives thread 2.
        const int32 thread = std::stoi(got.text);
        EXPECT_EQ(got.text, std::to_string(thread) + ":" + std::to_string(next[thread]));  // each thread's own order
        next[thread]++;
    }
    for (int32 count : next) EXPECT_EQ(count, PER_THREAD);
}

}  // namespace hubPeerTest
