// The session's transport over the service's peer-to-peer packets, on a
// hub: the game plays Ann, Bob is a plain hub user. Sizes at and past a
// datagram and past the packet, channels, senders as addresses, a missing
// or failing service, and sends from several threads while receiving.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "online/onlineGame.h"
#include "social/online/socialP2POnline.h"

using namespace qelOnline;

namespace p2pTransportTest {

// Bytes step by 7 from the seed and wrap at 256: Pattern(3, 'a') is 97, 104, 111. As 7 is odd, the
// sequence repeats only after 256 bytes, so a small shift within a datagram shows up.
std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// The game's side goes through the transport's socket and packet, while Bob uses the networking
// interface directly, so sending and receiving are each checked against something other than the
// transport itself.
class OnlineTransport : public OnlineGame {
protected:
    void SetUp() override {
        // Comes first, because the next line asks the running service for its user. A failed
        // ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(StartAs("Ann"));
        ann = Factory::GetInstance()->User()->GetUserID();
        bob.SignedIn();
        socket = g_networkUDPOnline.OpenDefaultSocket(5029);
        packet = g_networkUDPOnline.AllocDefaultPacket();
        ASSERT_NE(socket, nullptr);
        ASSERT_NE(packet, nullptr);
    }
    void TearDown() override {
        g_networkUDPOnline.FreeSocketPacket(packet, socket);
        ASSERT_TRUE(hub.SetFaults(""));
    }

    // Bob sends the bytes to the game.
    bool FromBob(const std::string& bytes, uint8 channel = 0) {
        // Goes round the transport and its size limit, which is how a datagram of 1201 bytes can
        // reach the game at all.
        return bob.Net().PeerSend(ann, bytes.data(), static_cast<uint32>(bytes.size()),
                                  SEND_UNRELIABLE_IMMEDIATE, channel);
    }
    // Cuts by Length and not at a zero byte, since a long Pattern contains zeros.
    std::string Received(qelNetworkPacket* from) const {
        return std::string(reinterpret_cast<const char*>(from->Data()), static_cast<size_t>(from->Length()));
    }

    HubUser bob{hub, "Bob"};
    Identity ann = 0;  // the game's user
    qelNetworkSocket* socket = nullptr;
    qelNetworkPacket* packet = nullptr;
};

// 1200 bytes is the most that a datagram may hold. A longer one is removed from the queue and
// answered with 0, the same answer as for an empty queue, so a 0 does not prove that nothing more
// is waiting.
TEST_F(OnlineTransport, ReceivesWholeDatagramsAndDropsLongerOnes) {
    const std::string exact = Pattern(1200, 'a');
    const std::string over = Pattern(1201, 'b');
    const std::string next = Pattern(10, 'c');
    ASSERT_TRUE(FromBob(exact));
    ASSERT_TRUE(FromBob(over));
    ASSERT_TRUE(FromBob(next, 9));  // any channel a peer uses is not ours
    ASSERT_TRUE(FromBob(next));

    ASSERT_EQ(socket->ReceivePacket(packet), 1);
    EXPECT_EQ(Received(packet), exact);
    EXPECT_EQ(packet->GetAddress(), bob.id) << "the sender is the address";
    // Cleared so that the check after the next receive shows that the dropped datagram left no
    // length behind.
    packet->SetLength(0);
    EXPECT_EQ(socket->ReceivePacket(packet), 0) << "1201 bytes are taken and dropped";
    EXPECT_EQ(packet->Length(), 0);
    ASSERT_EQ(socket->ReceivePacket(packet), 1) << "the next one is read next";
    EXPECT_EQ(Received(packet), next);
    EXPECT_EQ(socket->ReceivePacket(packet), 0);
    uint32 size = 0;
    // Asks the service itself: channel 0 is really empty, so the long datagram was removed and not
    // merely skipped.
    EXPECT_FALSE(Factory::GetInstance()->Networking()->PeerWaitingSize(size, 0));
    EXPECT_TRUE(Factory::GetInstance()->Networking()->PeerWaitingSize(size, 9)) << "channel 9 is left alone";
}

// A packet smaller than a datagram is never written past its end.
TEST_F(OnlineTransport, ASmallPacketTakesNoMoreThanItHolds) {
    // The limit here is the packet's own room, not the datagram size: 500 bytes would fit a
    // datagram but not these 100, so they are dropped, while exactly 100 bytes are accepted.
    qelNetworkPacket* small = g_networkUDPOnline.AllocPacket(100);
    ASSERT_TRUE(FromBob(Pattern(500, 'd')));
    ASSERT_TRUE(FromBob(Pattern(100, 'e')));
    EXPECT_EQ(socket->ReceivePacket(small), 0);
    ASSERT_EQ(socket->ReceivePacket(small), 1);
    EXPECT_EQ(Received(small), Pattern(100, 'e'));
    g_networkUDPOnline.FreePacket(small);
    EXPECT_EQ(small, nullptr);
}

TEST_F(OnlineTransport, SendsOnChannelZeroWhateverTheCallerNames) {
    const std::string bytes = Pattern(1200, 'f');
    for (int32 channel : {-1, 0, 5}) {
        SCOPED_TRACE(channel);
        std::memcpy(packet->Data(), bytes.data(), bytes.size());
        packet->SetLength(1200);
        packet->SetAddress(bob.id);
        EXPECT_EQ(socket->SendPacket(packet, channel), 1);
        // The second form sends raw bytes without a packet. Both sends are queued before Bob
        // reads, so the loop below checks their order too.
        EXPECT_EQ(socket->SendPacket(bytes.data(), 3, bob.id, channel), 1);
        for (const std::string& wanted : {bytes, bytes.substr(0, 3)}) {
            uint32 size = 0;
            // Tells the size of the next packet without taking it, so the buffer can be made to
            // fit before PeerRead removes the packet.
            ASSERT_TRUE(bob.Net().PeerWaitingSize(size, 0));
            std::string got(size, '\0');
            Identity from = 0;
            ASSERT_TRUE(bob.Net().PeerRead(got.data(), size, size, from, 0));
            EXPECT_EQ(got, wanted);
            EXPECT_EQ(from, ann);
        }
    }
    // One byte too many, a negative length and an unknown receiver are all answered with 0, where
    // a successful send gives 1.
    EXPECT_EQ(socket->SendPacket(bytes.data(), 1201, bob.id, -1), 0) << "more than a datagram";
    EXPECT_EQ(socket->SendPacket(bytes.data(), -1, bob.id, -1), 0);
    EXPECT_EQ(socket->SendPacket(bytes.data(), 3, bob.id + 100, -1), 0) << "no such user";
}

// Without a networking interface both calls give 0 and log nothing. When PeerSend and
// PeerWaitingSize throw, both calls give 0 and each exception is logged. When only PeerRead
// throws, the send still gives 1 and the receive gives 0 with its own log line.
TEST_F(OnlineTransport, AMissingOrFailingServiceAnswersZero) {
    const std::string bytes = Pattern(20, 'g');
    const struct {
        const char* faults;
        int32 sent;
        std::vector<std::string> logged;
    } cases[] = {
        {"null:Networking", 0, {}},
        {"throw:PeerSend=3,throw:PeerWaitingSize=3", 0,
         {"(PeerSend): injected failure\n", "(PeerWaitingSize): injected failure\n"}},
        {"throw:PeerRead=1", 1, {"(PeerRead): injected failure\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        ASSERT_TRUE(hub.SetFaults(""));
        // Sent while no fault is set, because Bob uses the same hub. With a datagram waiting, the
        // 0 from ReceivePacket comes from the fault and not from an empty queue.
        ASSERT_TRUE(FromBob(bytes));
        ASSERT_TRUE(hub.SetFaults(c.faults));
        // The result is thrown away so that the later call returns only what this case logged.
        NewLog();
        EXPECT_EQ(socket->SendPacket(bytes.data(), 20, bob.id, -1), c.sent);
        EXPECT_EQ(socket->ReceivePacket(packet), 0);
        const std::string log = NewLog();
        for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << log;
        if (c.logged.empty()) {
            EXPECT_EQ(log, "");
        }
        ASSERT_TRUE(hub.SetFaults(""));
        // Empties the queue of whatever the failed receive left behind, so that the next case
        // starts with only its own datagram.
        while (socket->ReceivePacket(packet) == 1) {
        }
    }
    // The socket outlives the service here and has to go on answering 0.
    g_pSocialManager->Shutdown();
    EXPECT_EQ(socket->SendPacket(bytes.data(), 20, bob.id, -1), 0) << "no service at all";
    EXPECT_EQ(socket->ReceivePacket(packet), 0);
}

TEST_F(OnlineTransport, WhatTheTransportDoesNotOffer) {
    netAddress_t address = 42;
    // A failed lookup must leave the caller's address alone, hence the 42 set beforehand.
    EXPECT_FALSE(g_networkUDPOnline.ResolveHost(address, "localhost", 5029));
    EXPECT_EQ(address, 42u);
    EXPECT_EQ(packet->Resize(2000), -1);
    EXPECT_EQ(socket->Bind(0, bob.id), -1);
    EXPECT_EQ(socket->GetPeerAddress(0), nullptr);
    // A known length, so that the refusal of 1201 can be seen to keep the old value instead of
    // clamping or clearing it.
    packet->SetLength(7);
    system.Forget();
    packet->SetLength(1201);
    EXPECT_EQ(packet->Length(), 7) << "beyond the storage";
    ASSERT_EQ(system.Warnings().size(), 1u);
    EXPECT_NE(system.Warnings()[0].find("Packet length 1201 refused"), std::string::npos);
    qelNetworkSocket* closed = g_networkUDPOnline.OpenSocket(0);
    g_networkUDPOnline.CloseSocket(closed);
    EXPECT_EQ(closed, nullptr);
}

// Job workers send while the main thread receives: nothing is lost or mixed.
TEST_F(OnlineTransport, SendsFromSeveralThreadsWhileReceiving) {
    // Ann sends to herself, so one socket is used for sending by four threads and for receiving by
    // this one: 4 * 150 = 600 datagrams.
    constexpr int32 THREADS = 4;
    constexpr int32 PER_THREAD = 150;
    std::atomic<int32> refused{0};
    std::vector<std::thread> workers;
    for (int32 t = 0; t < THREADS; t++) {
        workers.emplace_back([this, t, &refused] {
            for (int32 n = 0; n < PER_THREAD; n++) {
                std::string bytes = Pattern(1200, static_cast<char>(t * 31 + n));
                // Byte 0 holds the thread and bytes 1 to 4 the running number. The rest follows
                // from the seed t * 31 + n, 67 for datagram 5 of thread 2, so the receiver can
                // rebuild the whole datagram from its first five bytes.
                bytes[0] = static_cast<char>(t);
                std::memcpy(&bytes[1], &n, sizeof(n));
                // Counted instead of asserted; a refusal also ends the receive loop, which would
                // otherwise wait until the deadline for a datagram that never comes.
                if (socket->SendPacket(bytes.data(), 1200, ann, -1) != 1) refused++;
            }
        });
    }
    std::vector<int32> nextOf(THREADS, 0);
    int32 received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool mixed = false;
    while (!mixed && received < THREADS * PER_THREAD && refused == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        if (socket->ReceivePacket(packet) != 1) continue;
        const std::string got = Received(packet);
        const int32 t = got.empty() ? -1 : got[0];
        // The thread number is checked before it is used as an index into nextOf.
        mixed = got.size() != 1200u || t < 0 || t >= THREADS;
        if (mixed) break;
        int32 n = 0;
        std::memcpy(&n, &got[1], sizeof(n));
        // Order is demanded within each thread only; datagrams of different threads may interleave
        // in any way.
        EXPECT_EQ(n, nextOf[t]) << "thread " << t << " in order";
        std::string wanted = Pattern(1200, static_cast<char>(t * 31 + n));
        wanted[0] = static_cast<char>(t);
        std::memcpy(&wanted[1], &n, sizeof(n));
        EXPECT_EQ(got, wanted);
        nextOf[t] = n + 1;
        received++;
    }
    // Reached on every way out of the loop, which is why the loop uses EXPECT and break: an ASSERT
    // would return with threads still joinable, and destroying those ends the program.
    for (std::thread& worker : workers) worker.join();
    EXPECT_FALSE(mixed);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(received, THREADS * PER_THREAD);
}

}  // namespace p2pTransportTest
