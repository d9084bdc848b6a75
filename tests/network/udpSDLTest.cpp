// The UDP transport over SDL_net on 127.0.0.1: every socket opens on port 0
// (an ephemeral port), so runs of the suite never fight over a port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "network/networkSDL/udpSDL.h"
#include "support/loopbackEndpoint.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "system/parallelJobList.h"
#include "system/parallelJobManager.h"

namespace udpSDLTest {

using loopback::BoundPort;
using loopback::Endpoint;
using loopback::PortOf;
using loopback::ReceiveWithin;
netAddress_t Loopback(uint16 port) { return loopback::Address(port); }

constexpr netAddress_t LOOPBACK_5029 = 0xA5130100007Full;  // 127.0.0.1:5029 as SDL_net holds it here

// The low 32 bits are already in network byte order and go into s_addr unchanged. inet_ntoa
// returns a static buffer, which the returned string copies before another call can overwrite it.
std::string Dotted(netAddress_t address) {
    in_addr host;
    host.s_addr = static_cast<uint32>(address & 0xFFFFFFFFu);
    return inet_ntoa(host);
}

// The system answering every assertion with "Continue" and keeping its text;
// the assertions' dumps go to a folder of its own.
class AssertionRecorder : public RecordingSystem {
public:
    // The return value 1 is the "Continue" answer, so the code under test runs on past the failed
    // assertion and its remaining behaviour can be checked.
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        boxes.push_back(desc.message);
        return 1;
    }
    // The line break after the condition is part of the search, so "cSocket" does not match a
    // longer condition that merely starts with it.
    bool Raised(const char* condition) const {
        for (const std::string& box : boxes) {
            if (box.find(std::string("Condition: ") + condition + "\n") != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> boxes;

private:
    ScopedWorkDir m_work;
};

// ---- Addresses ----

struct AddressCase {
    const char* name;
    netAddress_t address;
    uint32 host;  // what SDL_net's IPaddress holds
    uint16 port;
};
// GoogleTest finds this function by its argument's type and prints the name of a failing case
// instead of the bytes of the struct.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class Addresses : public testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, SetThenGetGivesTheValueBackAndSDLHoldsBothHalves) {
    const AddressCase& c = GetParam();
    qelNetworkPacket* packet = g_networkUDPSDL.AllocDefaultPacket();
    ASSERT_NE(packet, nullptr);
    packet->SetAddress(c.address);
    EXPECT_EQ(packet->GetAddress(), c.address);
    // The cast holds because the packet came from g_networkUDPSDL. The reference points into the
    // packet, so it must not be read after FreePacket.
    const IPaddress& ip = static_cast<qelNetworkPacketSDL*>(packet)->Packet()->address;
    EXPECT_EQ(ip.host, c.host);
    EXPECT_EQ(ip.port, c.port);
    g_networkUDPSDL.FreePacket(packet);
    // FreePacket takes the pointer by reference and empties it, so the caller is not left with a
    // pointer to freed memory.
    EXPECT_EQ(packet, nullptr);
}

// The values cover both ends of the 48 bits and one uneven pattern: 0x0000BEEF12345678 has to
// split into port 0xBEEF and host 0x12345678, so swapped halves or an extra byte swap would show.
INSTANTIATE_TEST_SUITE_P(
    UDPSDL, Addresses,
    testing::Values(AddressCase{"any", 0, 0, 0},
                    AddressCase{"loopback 5029", LOOPBACK_5029, inet_addr("127.0.0.1"), htons(5029)},
                    AddressCase{"broadcast 65535", 0xFFFFFFFFFFFFull, 0xFFFFFFFFu, 0xFFFF},
                    AddressCase{"upper bits zero", 0x0000BEEF12345678ull, 0x12345678u, 0xBEEF}),
    [](const testing::TestParamInfo<AddressCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            // Test names may hold letters, digits and underscores, so "loopback 5029" becomes
            // "loopback_5029". The cast is needed because isalnum is undefined for negative char
            // values.
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(UDPSDL, LoopbackAddressIsTheDocumentedValue) { EXPECT_EQ(Loopback(5029), LOOPBACK_5029); }

// ---- The base classes: every operation fails and does nothing ----

TEST(UDPSDL, BaseClassesAnswerFailure) {
    qelNetworkPacket packet;
    // The base class has nowhere to keep these two values: below, the length reads -1 and the
    // address 0 despite the calls.
    packet.SetLength(5);
    packet.SetAddress(LOOPBACK_5029);
    EXPECT_EQ(packet.Resize(100), -1);
    EXPECT_EQ(packet.Length(), -1);
    EXPECT_EQ(packet.Data(), nullptr);
    EXPECT_EQ(packet.GetAddress(), 0u);

    qelNetworkSocket socket;
    uint8 byte = 7;
    EXPECT_EQ(socket.Bind(0, LOOPBACK_5029), -1);
    EXPECT_EQ(socket.GetPeerAddress(0), nullptr);
    EXPECT_EQ(socket.SendPacket(&byte, 1, LOOPBACK_5029, -1), -1);
    EXPECT_EQ(socket.SendPacket(&packet, -1), -1);
    EXPECT_EQ(socket.ReceivePacket(&packet), -1);

    qelNetworkUDP udp;
    // A marker that must survive, since a failed ResolveHost may not write to its output.
    netAddress_t address = 42;
    EXPECT_EQ(udp.AllocPacket(1200), nullptr);
    EXPECT_EQ(udp.AllocDefaultPacket(), nullptr);
    EXPECT_EQ(udp.OpenSocket(0), nullptr);
    EXPECT_EQ(udp.OpenDefaultSocket(0), nullptr);
    EXPECT_FALSE(udp.ResolveHost(address, "localhost", 5029));
    EXPECT_EQ(address, 42u);
}

// ---- A server and a client on loopback ----

TEST(UDPSDL, LoopbackPairExchangesDatagramsBothWays) {
    RecordingSystem system;
    Endpoint server, client;
    ASSERT_NE(server.socket, nullptr);
    ASSERT_NE(client.socket, nullptr);
    uint16 serverPort = BoundPort(server.socket);
    uint16 clientPort = BoundPort(client.socket);
    ASSERT_NE(serverPort, 0);
    ASSERT_NE(clientPort, 0);
    EXPECT_NE(serverPort, clientPort);

    std::filesystem::create_directories("test-output");
    std::ofstream log("test-output/udp_loopback.txt");
    log << "open 0 -> port " << clientPort << "\n";

    // The client sends a full datagram through its reused packet.
    std::vector<uint8> full(NET_DATAGRAM_MAX);
    // The step of 7 is odd, so the bytes pass through all 256 values before they repeat; i = 37
    // gives 262, stored as 6. Bytes that are shifted or missing therefore do not compare equal.
    for (size_t i = 0; i < full.size(); i++) full[i] = static_cast<uint8>(i * 7 + 3);
    std::memcpy(client.packet->Data(), full.data(), full.size());
    client.packet->SetLength(NET_DATAGRAM_MAX);
    client.packet->SetAddress(Loopback(serverPort));
    // Channel -1 means that the packet's own address is the destination, which is why it was set
    // just before. The answer 1 reports one delivery.
    EXPECT_EQ(client.socket->SendPacket(client.packet, -1), 1);

    ASSERT_EQ(ReceiveWithin(server.socket, server.packet), 1);
    ASSERT_EQ(server.packet->Length(), NET_DATAGRAM_MAX);
    EXPECT_EQ(std::memcmp(server.packet->Data(), full.data(), full.size()), 0);
    netAddress_t from = server.packet->GetAddress();
    EXPECT_EQ(from, Loopback(clientPort));
    log << "send 1200 -> received " << server.packet->Length() << " from " << Dotted(from) << ":" << PortOf(from)
        << "\n";

    // The server answers one byte to the address it heard from, through the
    // temporary-packet form.
    uint8 reply = 0x5A;
    // The address goes back exactly as it was received, with no conversion: received and
    // destination addresses share one form.
    EXPECT_EQ(server.socket->SendPacket(&reply, 1, from, -1), 1);
    ASSERT_EQ(ReceiveWithin(client.socket, client.packet), 1);
    ASSERT_EQ(client.packet->Length(), 1);
    EXPECT_EQ(client.packet->Data()[0], 0x5A);
    EXPECT_EQ(client.packet->GetAddress(), Loopback(serverPort));
    log << "reply 1 -> received " << client.packet->Length() << " on port " << BoundPort(client.socket) << "\n";

    netAddress_t resolved = 0;
    ASSERT_TRUE(g_networkUDPSDL.ResolveHost(resolved, "localhost", 5029));
    log << "resolve localhost 5029 -> " << Dotted(resolved) << ":" << PortOf(resolved) << "\n";
    EXPECT_TRUE(system.Warnings().empty());
}

TEST(UDPSDL, ReceiveWithNothingPendingLeavesThePacketAsItWas) {
    Endpoint endpoint;
    ASSERT_NE(endpoint.socket, nullptr);
    std::memset(endpoint.packet->Data(), 0xC3, NET_DATAGRAM_MAX);
    endpoint.packet->SetLength(17);
    endpoint.packet->SetAddress(LOOPBACK_5029);

    // An empty queue answers 0, distinct from the -1 of a failure. Length, address and all the
    // bytes set above must stay, so a caller may poll with a packet it has already filled.
    EXPECT_EQ(endpoint.socket->ReceivePacket(endpoint.packet), 0);
    EXPECT_EQ(endpoint.packet->Length(), 17);
    EXPECT_EQ(endpoint.packet->GetAddress(), LOOPBACK_5029);
    const uint8* data = endpoint.packet->Data();
    EXPECT_EQ(std::count(data, data + NET_DATAGRAM_MAX, 0xC3), NET_DATAGRAM_MAX);
}

TEST(UDPSDL, GetPeerAddressAnswersABoundChannelAndNullForAnEmptyOne) {
    Endpoint endpoint;
    ASSERT_NE(endpoint.socket, nullptr);
    EXPECT_EQ(endpoint.socket->GetPeerAddress(3), nullptr);
    // Bind answers with the channel it bound, here 3, and not with a plain success flag.
    EXPECT_EQ(endpoint.socket->Bind(3, Loopback(6000)), 3);
    const netAddress_t* peer = endpoint.socket->GetPeerAddress(3);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(*peer, Loopback(6000));
    // Unbinding empties the channel again. The pointer obtained above is not read after this
    // point.
    endpoint.socket->Unbind(3);
    EXPECT_EQ(endpoint.socket->GetPeerAddress(3), nullptr);
}

// ---- Assertions ----

TEST(UDPSDL, FreeSocketPacketWithoutSocketAssertsAndStillFreesThePacket) {
    AssertionRecorder system;
    qelNetworkPacket* packet = g_networkUDPSDL.AllocDefaultPacket();
    ASSERT_NE(packet, nullptr);
    g_networkUDPSDL.FreeSocketPacket(packet, nullptr);
    EXPECT_TRUE(system.Raised("cSocket"));
    // The sanitizer's leak check at exit fails the run if the packet stayed.
}

TEST(UDPSDL, CloseSocketOfAnEmptyReferenceAssertsAndChangesNothing) {
    AssertionRecorder system;
    qelNetworkSocket* none = nullptr;
    g_networkUDPSDL.CloseSocket(none);
    EXPECT_TRUE(system.Raised("cSocket"));
    EXPECT_EQ(none, nullptr);

    qelNetworkSocket* socket = g_networkUDPSDL.OpenSocket(0);
    ASSERT_NE(socket, nullptr);
    // Clears the assertion raised by the empty reference, so the later check speaks for the proper
    // close alone.
    system.boxes.clear();
    g_networkUDPSDL.CloseSocket(socket);
    EXPECT_EQ(socket, nullptr);
    EXPECT_TRUE(system.boxes.empty());
}

// ---- Host names ----

TEST(UDPSDL, ResolveLocalhost) {
    netAddress_t address = 0;
    EXPECT_TRUE(g_networkUDPSDL.ResolveHost(address, "localhost", 6000));
    EXPECT_EQ(address, Loopback(6000));
}

// Resolving a name nobody knows may ask a name server: that happens only in
// a network namespace of the test's own.
std::string ResolveUnknownInOwnNamespace() {
    // The recording system is built inside the child, where the warning is printed, and the
    // findings come back to the parent as one line of text.
    return netnamespace::Run([] {
        RecordingSystem system;
        // 0x1234 is 4660, the number expected in the answer: a failed lookup must leave it in
        // place.
        netAddress_t address = 0x1234;
        bool resolved = g_networkUDPSDL.ResolveHost(address, "qel-no-such-host.invalid", 5029);
        return std::to_string(resolved) + " " + std::to_string(address) + " " + system.All();
    });
}

TEST(UDPSDL, ResolveUnknownHostWarnsAndLeavesTheAddress) {
    std::string answer = ResolveUnknownInOwnNamespace();
    REQUIRE_NAMESPACE(answer);
    // Compares the beginning alone, since the reason after the colon is worded by the system and
    // may differ between machines.
    EXPECT_EQ(answer.rfind("0 4660 SDLNet_ResolveHost(qel-no-such-host.invalid 5029): ", 0), 0u) << answer;
}

// ---- Hostile and refused sizes ----

TEST(UDPSDL, LongDatagramArrivesCutWithoutOverrun) {
    Endpoint endpoint;
    ASSERT_NE(endpoint.socket, nullptr);
    // A plain system socket, because the transport's own SendPacket refuses anything above 1200
    // bytes and could not produce this datagram.
    int plain = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(plain, 0);
    std::vector<uint8> big(1500);
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8>(i);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(BoundPort(endpoint.socket));
    ASSERT_EQ(sendto(plain, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1500);
    close(plain);

    ASSERT_EQ(ReceiveWithin(endpoint.socket, endpoint.packet), 1);
    // The first 1200 of the 1500 bytes are delivered and the other 300 are lost. The receive still
    // answers 1, so the cut is not reported as an error.
    EXPECT_EQ(endpoint.packet->Length(), NET_DATAGRAM_MAX);
    EXPECT_EQ(std::memcmp(endpoint.packet->Data(), big.data(), NET_DATAGRAM_MAX), 0);
}

TEST(UDPSDL, SizesOutsideADatagramAreNotSent) {
    RecordingSystem system;
    Endpoint server, client;
    ASSERT_NE(server.socket, nullptr);
    ASSERT_NE(client.socket, nullptr);
    netAddress_t to = Loopback(BoundPort(server.socket));
    // Longer than the largest size tried, so even a send that wrongly went ahead with 1201 would
    // read inside this buffer.
    std::vector<uint8> bytes(1300, 0xEE);

    struct Refused {
        int32 n;
        const char* named;
    } cases[] = {{-1, "-1 bytes"}, {1201, "1201 bytes"}};
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.n);
        system.Forget();
        EXPECT_EQ(client.socket->SendPacket(bytes.data(), c.n, to, -1), -1);
        ASSERT_EQ(system.Warnings().size(), 1u);
        EXPECT_NE(system.Warnings()[0].find(c.named), std::string::npos) << system.Warnings()[0];
    }

    // A marker sent after them is the first thing the server sees.
    uint8 marker = 0x4D;
    // Loopback delivers in order. Had a refused size been sent after all, it would be received
    // before this byte.
    EXPECT_EQ(client.socket->SendPacket(&marker, 1, to, -1), 1);
    ASSERT_EQ(ReceiveWithin(server.socket, server.packet), 1);
    EXPECT_EQ(server.packet->Length(), 1);
    EXPECT_EQ(server.packet->Data()[0], 0x4D);
    EXPECT_EQ(server.socket->ReceivePacket(server.packet), 0);
}

TEST(UDPSDL, SetLengthBeyondTheBufferIsRefused) {
    RecordingSystem system;
    qelNetworkPacket* packet = g_networkUDPSDL.AllocPacket(64);
    ASSERT_NE(packet, nullptr);
    packet->SetLength(10);
    // One above the capacity, a negative length, and a size that is valid for a datagram but not
    // for this packet of 64. The limit is the packet's own buffer, and exactly 64 is accepted
    // afterwards.
    for (int32 bad : {65, -1, NET_DATAGRAM_MAX}) {
        SCOPED_TRACE(bad);
        system.Forget();
        packet->SetLength(bad);
        EXPECT_EQ(packet->Length(), 10);
        EXPECT_EQ(system.Warnings().size(), 1u);
    }
    packet->SetLength(64);
    EXPECT_EQ(packet->Length(), 64);
    g_networkUDPSDL.FreePacket(packet);
}

TEST(UDPSDL, ResizeKeepsThePacketUsable) {
    RecordingSystem system;
    Endpoint server, client;
    ASSERT_NE(server.socket, nullptr);
    ASSERT_NE(client.socket, nullptr);
    // Borrowed from the endpoint, so it is not freed in this case.
    qelNetworkPacket* packet = client.packet;
    packet->SetLength(NET_DATAGRAM_MAX);

    // A size SDL_net cannot allocate leaves the buffer and its size.
    uint8* before = packet->Data();
    // Resize answers with the size in force afterwards: on failure that is the old 1200, not an
    // error code.
    EXPECT_EQ(packet->Resize(-1), NET_DATAGRAM_MAX);
    EXPECT_EQ(packet->Data(), before);
    EXPECT_EQ(packet->Length(), NET_DATAGRAM_MAX);
    EXPECT_EQ(system.Warnings().size(), 1u);

    // Shrinking takes the length along, so a send reads only the new buffer.
    EXPECT_EQ(packet->Resize(100), 100);
    EXPECT_EQ(packet->Length(), 100);
    // Asks for the buffer again instead of using the earlier pointer, which may no longer be valid
    // after a successful Resize.
    std::memset(packet->Data(), 0x11, 100);
    packet->SetAddress(Loopback(BoundPort(server.socket)));
    EXPECT_EQ(client.socket->SendPacket(packet, -1), 1);
    ASSERT_EQ(ReceiveWithin(server.socket, server.packet), 1);
    EXPECT_EQ(server.packet->Length(), 100);
}

// ---- Sends from job workers while the main thread receives ----

constexpr int32 SENDERS = 4;
// With four senders this makes 4000 datagrams, numbered 0 to 3999.
constexpr int32 SENDS_EACH = 1000;

// Datagram k is 8 + k % 1193 bytes: k itself, then bytes that follow from k.
int32 DatagramLength(uint32 k) { return 8 + static_cast<int32>(k % 1193); }
// Keeps the low 8 bits: k = 10 at i = 4 gives 314, stored as 58. Neighbouring datagrams differ by
// 31 at the same position, so bytes mixed from two of them are noticed.
uint8 DatagramByte(uint32 k, int32 i) { return static_cast<uint8>(k * 31u + static_cast<uint32>(i)); }

// The jobs share one socket but have a counter each, so sent needs no lock. It may be read once
// the list has finished.
struct SenderJob {
    qelNetworkSocket* socket;
    netAddress_t to;
    int32 index;
    int32 sent = 0;
};

void Job_SendDatagrams(void* data) {
    auto* job = static_cast<SenderJob*>(data);
    uint8 bytes[NET_DATAGRAM_MAX];
    for (int32 i = 0; i < SENDS_EACH; i++) {
        // Gives each job a range of its own, for example 2000 to 2999 for index 2, so a number
        // seen twice means a datagram delivered twice.
        uint32 k = static_cast<uint32>(job->index * SENDS_EACH + i);
        int32 n = DatagramLength(k);
        // The receiver reads k from these four bytes and works out the expected length and
        // contents from it, so sender and receiver share no table.
        std::memcpy(bytes, &k, 4);
        for (int32 b = 4; b < n; b++) bytes[b] = DatagramByte(k, b);
        if (job->socket->SendPacket(bytes, n, job->to, -1) == 1) job->sent++;
    }
}
qelJobRegistration s_sendDatagramsJob(Job_SendDatagrams, "Job_SendDatagrams");

// Counts datagrams that are whole; a torn one fails the test at once.
void ExpectWhole(qelNetworkPacket* packet, std::vector<int32>& seen) {
    ASSERT_GE(packet->Length(), 8);
    uint32 k;
    std::memcpy(&k, packet->Data(), 4);
    // Must come before the count at the end, where k is used as an index into seen.
    ASSERT_LT(k, static_cast<uint32>(SENDERS * SENDS_EACH));
    ASSERT_EQ(packet->Length(), DatagramLength(k)) << "datagram " << k;
    for (int32 b = 4; b < packet->Length(); b++) ASSERT_EQ(packet->Data()[b], DatagramByte(k, b)) << "datagram " << k;
    seen[k]++;
}

TEST(UDPSDL, ParallelSendsArriveWhole) {
    // One thread for each of the four sender jobs, so that they can use the one socket at the same
    // time.
    ScopedCvar threads(jobs_concurrentThreads, "4");
    g_pParallelJobManager->Init();
    Endpoint receiver, sender;
    ASSERT_NE(receiver.socket, nullptr);
    ASSERT_NE(sender.socket, nullptr);
    netAddress_t to = Loopback(BoundPort(receiver.socket));

    qelParallelJobList* list = g_pParallelJobManager->AllocJobList(0, JOB_PRIORITY_HIGH, SENDERS, 0);
    std::vector<SenderJob> jobs;
    for (int32 i = 0; i < SENDERS; i++) jobs.push_back({sender.socket, to, i});
    // A separate loop after the vector is filled: the list keeps pointers to its elements, and
    // further growth could move them.
    for (SenderJob& job : jobs) list->AddJob(Job_SendDatagrams, &job);

    std::vector<int32> seen(SENDERS * SENDS_EACH, 0);
    list->Submit();
    bool done = false;
    while (!done) {
        // Asked before the queue is drained, so the round that finds the jobs done still empties
        // it once more. The other way round, datagrams sent in between would be left unread.
        done = list->TryWait();
        // Everything sent before the wait ended is already queued on loopback.
        while (receiver.socket->ReceivePacket(receiver.packet) > 0) {
            ExpectWhole(receiver.packet, seen);
            // A fatal assertion in ExpectWhole returns from that function alone, so the loops have
            // to look for the failure themselves.
            if (HasFatalFailure()) break;
        }
        if (HasFatalFailure()) {
            // The workers still use the socket, the jobs vector and its counters, all local to
            // this test. They must have finished before it goes on to release anything.
            list->Wait();
            break;
        }
    }
    g_pParallelJobManager->FreeJobList(list);
    g_pParallelJobManager->Shutdown();

    int32 sent = 0;
    for (const SenderJob& job : jobs) sent += job.sent;
    EXPECT_EQ(sent, SENDERS * SENDS_EACH);
    int32 received = 0;
    for (int32 count : seen) {
        EXPECT_LE(count, 1);
        received += count;
    }
    // Loopback drops only when the receive queue overflows.
    EXPECT_GT(received, 0);
    // Puts the number received into the test report, so losses can be seen there without failing
    // the run.
    RecordProperty("received", received);
}

}  // namespace udpSDLTest
