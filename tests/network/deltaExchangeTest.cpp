// The delta exchange between a host session and a client session in one
// process: the host's datagrams taken from what it hands the datagram layer,
// the client's fed back through its real receive path (checksum, masking and
// compression as the wire has them). Delta datagrams the tests write
// themselves are built byte by byte from the wire layout: {6, protocol,
// tic, object count, object entries, generic entries}, an entry being
// {id, change mask, values}. Also the host's acknowledgements, the queue's
// order rules, hostile datagrams, and the ways out of a session.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "game/gameLoop.h"
#include "network/netProtocol.h"
#include "game/player/playerPrediction.h"
#include "network/network.h"
#include "support/framedBytes.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace deltaExchangeTest {

using framedbytes::Bytes;
using framedbytes::PutBigEndian;

constexpr int32 CLIENT = 1;
constexpr uint32 KEY = 0x13572468u;
constexpr netAddress_t HOST_ADDRESS = 0x0000AAAA0100007Full;
constexpr netAddress_t CLIENT_ADDRESS = 0x0000BBBB0100007Full;
constexpr netAddress_t OTHER_ADDRESS = 0x0000CCCC0100007Full;

// A socket that hands out the datagrams queued on it, each from its sender.
class FeedSocket : public qelNetworkSocket {
public:
    int32 SendPacket(const void*, int32, netAddress_t, int32) override { return 1; }
    int32 SendPacket(qelNetworkPacket*, int32) override { return 1; }
    int32 ReceivePacket(qelNetworkPacket* packet) override {
        if (queue.empty()) return 0;
        const auto& [bytes, from] = queue.front();
        std::memcpy(packet->Data(), bytes.data(), bytes.size());
        packet->SetLength(static_cast<int32>(bytes.size()));
        packet->SetAddress(from);
        queue.pop_front();
        return 1;
    }
    std::deque<std::pair<Bytes, netAddress_t>> queue;
};

// A payload framed as a sender puts it on the wire.
Bytes Framed(const Bytes& payload, uint32 key) {
    qelPacketBuffer packed;
    packed.SetData(payload.data(), static_cast<int32>(payload.size()));
    packed.Compress();
    qelPacketBuffer datagram(qelNetwork::DATAGRAM_BYTES);
    qelNetwork::BuildDatagram(datagram, packed, key);
    return Bytes(datagram.GetData(), datagram.GetData() + datagram.GetLength());
}

void PutVarInt(Bytes& out, uint64 value) {
    do {
        uint8 byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(byte);
    } while (value);
}

// A delta datagram with no object entries and one generic entry: frame 0's
// first value (an int32) set to the value.
Bytes GenericDelta(int32 protocol, int32 tic, int32 value) {
    Bytes out{6};
    PutBigEndian(out, static_cast<uint32>(protocol));
    PutBigEndian(out, static_cast<uint32>(tic));
    PutVarInt(out, 0);
    PutVarInt(out, 0);  // generic index
    PutVarInt(out, 1);  // mask: slot 0
    PutBigEndian(out, static_cast<uint32>(value));
    return out;
}

// A host session and a client session with one generic frame set each (an
// int32 and a float), the game in its play loop.
class DeltaExchange : public testing::Test {
public:
    void SetUp() override {
        m_game->m_gameState = GAMESTATE_PLAY;
        // No command of an earlier game waits to be replayed by the prediction.
        PlayerPrediction_Init();
        UseHost();
        qelNetNode& client = m_host.session.NetNodes[CLIENT];
        client.address = CLIENT_ADDRESS;
        client.key = KEY;
        client.ready = true;
        m_host.session.ResetNodeRings(CLIENT);
        m_host.session.NetNodes[0].SetTickMod(1);
        client.SetTickMod(1);
        m_hostFrame.ResetNodeFrames();
        m_hostFrame.AddInt32(&m_hostValue);
        m_hostFrame.AddFloat(&m_hostFloat, false);
        m_host.session.AddGenericDelta(&m_hostFrame);

        UseClient();
        m_client.session.NetNodes[0].address = HOST_ADDRESS;
        m_client.session.connectionKey = KEY;
        m_clientFrame.ResetNodeFrames();
        m_clientFrame.AddInt32(&m_clientValue);
        m_clientFrame.AddFloat(&m_clientFloat, false);
        m_client.session.AddGenericDelta(&m_clientFrame);
    }
    void TearDown() override {
        m_host.session.ClearQueuedDeltas();
        m_client.session.ClearQueuedDeltas();
        g_pNetwork = &m_client.session;
    }

    void UseHost() { g_pNetwork = &m_host.session; }
    void UseClient() { g_pNetwork = &m_client.session; }

    // One tic of the host: its send step at that game tic.
    void HostTic(int32 tic) {
        UseHost();
        m_game->m_tick = tic;
        m_host.session.SendTic();
    }
    // The payloads of one type the host handed out for the client.
    std::vector<Bytes> HostSent(uint8 type) const {
        std::vector<Bytes> sent;
        for (const auto& [node, bytes] : m_host.datagrams) {
            if (node == CLIENT && !bytes.empty() && bytes[0] == type) sent.push_back(bytes);
        }
        return sent;
    }
    // The client's acknowledgements, by their tic.
    std::vector<int32> ClientAcks() const {
        std::vector<int32> tics;
        for (const auto& [node, bytes] : m_client.datagrams) {
            if (bytes.size() == 5 && bytes[0] == 5) {
                tics.push_back(static_cast<int32>(uint32(bytes[1]) << 24 | uint32(bytes[2]) << 16 |
                                                  uint32(bytes[3]) << 8 | bytes[4]));
            }
        }
        return tics;
    }

    // The payload through the session's receive path, from the address.
    static void Deliver(SessionInRole& to, const Bytes& payload, netAddress_t from) {
        FeedSocket feed;
        QuietPacket packet;
        feed.queue.emplace_back(Framed(payload, KEY), from);
        qelNetworkSocket* socket = std::exchange(to.session.socket, &feed);
        qelNetworkPacket* saved = std::exchange(to.session.packet, &packet);
        g_pNetwork = &to.session;
        to.session.CheckForMessages();
        // A handler may have ended the session and let go of the socket.
        if (to.session.socket == &feed) to.session.socket = socket;
        if (to.session.packet == &packet) to.session.packet = saved;
    }
    void ToClient(const Bytes& payload) { Deliver(m_client, payload, HOST_ADDRESS); }
    void ToHost(const Bytes& payload) { Deliver(m_host, payload, CLIENT_ADDRESS); }

    // The client's tic: its commands, then its deltas.
    void ClientTic() {
        UseClient();
        m_client.session.ExecuteCommands();
        m_client.session.ApplyDeltas();
    }

    RecordingSystem m_system;
    RecordingMenuManager m_menus;
    ScopedGame<> m_game;
    SessionInRole m_host{NETROLE_HOST};
    SessionInRole m_client{NETROLE_CLIENT};
    qelDeltaFrame m_hostFrame;
    qelDeltaFrame m_clientFrame;
    int32 m_hostValue = 0;
    float m_hostFloat = 0.0f;
    int32 m_clientValue = 0;
    float m_clientFloat = 0.0f;
};

// ---- The host's datagrams ----

TEST_F(DeltaExchange, ANodeWithTickModThreeGetsBlocksAndDeltasOnlyOnTicsDivisibleByThree) {
    m_host.session.NetNodes[CLIENT].SetTickMod(3);
    std::vector<int32> blockTics, deltaTics;
    for (int32 tic = 1; tic <= 10; tic++) {
        m_host.datagrams.clear();
        m_hostValue = tic * 100;
        UseHost();
        m_host.session.PushCommand(qelNetProtocol::Send::EndGame());
        HostTic(tic);
        if (!HostSent(4).empty()) blockTics.push_back(tic);
        for (const Bytes& delta : HostSent(6)) {
            deltaTics.push_back(tic);
            // The protocol is the last closed slot and the tic counts the
            // node's delta datagrams.
            Bytes header{6};
            PutBigEndian(header, static_cast<uint32>(m_host.session.NetNodes[CLIENT].outCurrent - 1));
            PutBigEndian(header, static_cast<uint32>(deltaTics.size()));
            EXPECT_EQ(Bytes(delta.begin(), delta.begin() + 9), header) << "tic " << tic;
        }
    }
    EXPECT_EQ(blockTics, (std::vector<int32>{3, 6, 9}));
    EXPECT_EQ(deltaTics, (std::vector<int32>{3, 6, 9}));
    EXPECT_EQ(m_host.session.NetNodes[CLIENT].deltaTic, 3);
}

TEST_F(DeltaExchange, AReadyClientWithNothingChangedGetsNoDatagramButItsTicAdvances) {
    // The values are still the zero the client's frames start from.
    HostTic(1);
    HostTic(2);
    EXPECT_TRUE(HostSent(6).empty());
    EXPECT_EQ(m_host.session.NetNodes[CLIENT].deltaTic, 2);

    m_hostValue = 7;
    HostTic(3);
    ASSERT_EQ(HostSent(6).size(), 1u);
    // The entry: no objects, generic 0, mask 1, the int32 7.
    Bytes expected{6};
    PutBigEndian(expected, static_cast<uint32>(m_host.session.NetNodes[CLIENT].outCurrent - 1));
    PutBigEndian(expected, 3u);
    expected.insert(expected.end(), {0, 0, 1, 0, 0, 0, 7});
    EXPECT_EQ(HostSent(6)[0], expected);
    EXPECT_EQ(m_host.session.lastDelta, static_cast<int32>(expected.size()));
}

// A node still loading (not ready) gets its command blocks and no deltas.
TEST_F(DeltaExchange, ANodeThatIsNotReadyGetsCommandBlocksAndNoDeltas) {
    m_host.session.NetNodes[CLIENT].ready = false;
    m_hostValue = 5;
    UseHost();
    m_host.session.PushCommand(qelNetProtocol::Send::EndGame());
    HostTic(1);
    EXPECT_EQ(HostSent(4).size(), 1u);
    EXPECT_TRUE(HostSent(6).empty());
    EXPECT_EQ(m_host.session.NetNodes[CLIENT].deltaTic, 0);
}

// The host's datagrams fed to the client over ten tics: each applied value
// is the one the host had when it made that datagram, and each
// acknowledgement moves the host's baseline.
TEST_F(DeltaExchange, HostAndClientAgreeTicByTic) {
    for (int32 tic = 1; tic <= 10; tic++) {
        m_hostValue = tic * 3;
        m_hostFloat = tic * 0.5f;
        m_host.datagrams.clear();
        HostTic(tic);
        for (const Bytes& delta : HostSent(6)) ToClient(delta);
        m_client.datagrams.clear();
        ClientTic();
        EXPECT_EQ(m_clientValue, tic * 3) << "tic " << tic;
        EXPECT_EQ(m_clientFloat, tic * 0.5f) << "tic " << tic;
        ASSERT_EQ(ClientAcks(), std::vector<int32>{tic});
        Bytes ack{5};
        PutBigEndian(ack, static_cast<uint32>(tic));
        ToHost(ack);
        EXPECT_EQ(m_host.session.NetNodes[CLIENT].deltaAcked, tic);
    }
    // The baseline trails the newest acknowledgement by one.
    EXPECT_EQ(m_hostFrame.Ring(CLIENT).baselineTic, 9);
    EXPECT_EQ(m_client.session.drops, 0);
}

// ---- The client's queue ----

class DeltaOrder;

struct orderCase_t {
    const char* name;
    // Runs the case on the fixture; the client's value, acks and drops are
    // then compared with the row.
    void (*run)(DeltaOrder& t);
    int32 value;
    std::vector<int32> acks;
    int32 drops;
    uint32 queued;
};

void PrintTo(const orderCase_t& c, std::ostream* out) { *out << c.name; }

class DeltaOrder : public DeltaExchange, public testing::WithParamInterface<orderCase_t> {
public:
    void Receive(int32 protocol, int32 tic, int32 value) { ToClient(GenericDelta(protocol, tic, value)); }
    void SetInCounter(int32 counter) { m_client.session.NetNodes[0].inCounter = counter; }
    void Tic() { ClientTic(); }
    void ChangeLoop() { m_game->m_pendingGameState = GAMESTATE_TITLE; }
};

const orderCase_t ORDER_CASES[] = {
    {"ReverseOrderAppliesTheLaterAndDropsTheEarlierAsLate",
     [](DeltaOrder& t) {
         t.Receive(0, 2, 20);
         t.Receive(0, 1, 10);
         t.Tic();
     },
     20, {2}, 1, 0},
    {"AnArrivalNoLaterThanTheAppliedTicIsDiscardedOnReceipt",
     [](DeltaOrder& t) {
         t.Receive(0, 2, 20);
         t.Tic();
         t.Receive(0, 2, 21);
         t.Receive(0, 1, 10);
         t.Tic();
     },
     20, {2}, 2, 0},
    {"MadeAfterSlotTwelveWaitsUntilSlotTwelveHasRun",
     [](DeltaOrder& t) {
         t.SetInCounter(10);
         t.Receive(12, 1, 12);
         t.Tic();
         t.SetInCounter(11);
         t.Tic();
         EXPECT_EQ(t.m_clientValue, 0) << "applied before slot 12 ran";
         t.SetInCounter(12);
         t.Tic();
     },
     12, {1}, 0, 0},
    {"MadeBeforeTheSlotsRunHereIsUnusable",
     [](DeltaOrder& t) {
         t.SetInCounter(10);
         t.Receive(12, 1, 12);
         t.SetInCounter(13);
         t.Tic();
     },
     0, {}, 1, 0},
    {"ALoopChangeEmptiesTheQueue",
     [](DeltaOrder& t) {
         t.SetInCounter(10);
         t.Receive(11, 1, 11);
         t.ChangeLoop();
         t.m_client.session.ReadDeltas();
     },
     0, {}, 0, 0},
    {"SixtyFourWaitAtMostTheOldestGivingWay",
     [](DeltaOrder& t) {
         for (int32 tic = 1; tic <= 70; tic++) t.Receive(1, tic, tic);
         EXPECT_EQ(t.m_client.session.queuedDeltas[0]->tic, 7);
     },
     0, {}, 6, 64},
};

TEST_P(DeltaOrder, Case) {
    const orderCase_t& row = GetParam();
    row.run(*this);
    EXPECT_EQ(m_clientValue, row.value);
    EXPECT_EQ(ClientAcks(), row.acks);
    EXPECT_EQ(m_client.session.drops, row.drops);
    EXPECT_EQ(m_client.session.queuedDeltas.Length(), row.queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaOrder, testing::ValuesIn(ORDER_CASES),
                         [](const testing::TestParamInfo<orderCase_t>& info) { return info.param.name; });

// The deltas made before a slot are read before that slot runs: a delta
// waiting for slot 1 is applied in the tic that runs slot 1.
TEST_F(DeltaExchange, ACommandSlotRunsAfterTheDeltasMadeBeforeIt) {
    UseClient();
    m_client.session.ResetNodeRings(0);
    ToClient(GenericDelta(1, 1, 42));
    qelPacketBuffer* slot = m_client.session.NetNodes[0].inRing.Slot(1);
    ASSERT_NE(slot, nullptr);
    slot->AppendBuffer(qelNetProtocol::Send::NetTickRate(2));
    ClientTic();
    EXPECT_EQ(m_client.session.NetNodes[0].inCounter, 1);
    EXPECT_EQ(m_clientValue, 42);
    EXPECT_EQ(ClientAcks(), std::vector<int32>{1});
}

// ---- The host's acknowledgements ----

struct ackCase_t {
    const char* name;
    int32 tic;
    bool betweenLoops;
    int32 acked;      // the node's deltaAcked after
    bool heard;       // silentTics reset
    int32 baseline;   // the frame set's baseline tic after
};

void PrintTo(const ackCase_t& c, std::ostream* out) { *out << c.name; }

class DeltaAcks : public DeltaExchange, public testing::WithParamInterface<ackCase_t> {};

const ackCase_t ACK_CASES[] = {
    {"InPlayAdvancesAndIsHeard", 3, false, 3, true, 0},
    {"BetweenLoopsIsIgnoredAndNotHeard", 3, true, 0, false, 0},
    {"OfATicNotYetSentIsRefused", 9, false, 0, false, 0},
    {"NoNewerThanTheLastIsHeardAndChangesNothing", 0, false, 0, true, 0},
};

TEST_P(DeltaAcks, Case) {
    const ackCase_t& row = GetParam();
    for (int32 tic = 1; tic <= 5; tic++) {
        m_hostValue = tic;
        HostTic(tic);
    }
    m_host.session.NetNodes[CLIENT].silentTics = 100;
    if (row.betweenLoops) m_game->m_pendingGameState = GAMESTATE_TITLE;
    const size_t warnings = m_system.Warnings().size();
    Bytes ack{5};
    PutBigEndian(ack, static_cast<uint32>(row.tic));
    ToHost(ack);
    const qelNetNode& node = m_host.session.NetNodes[CLIENT];
    EXPECT_EQ(node.deltaAcked, row.acked);
    EXPECT_EQ(node.silentTics, row.heard ? 0 : 100);
    EXPECT_EQ(m_hostFrame.Ring(CLIENT).baselineTic, row.baseline);
    EXPECT_EQ(m_hostFrame.Ring(CLIENT).usedlength, 5u);
    if (row.tic > 5) {
        ASSERT_GT(m_system.Warnings().size(), warnings);
        EXPECT_NE(m_system.All().find("Illegal delta acknowledgment recieved (recv 9, have 5)"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaAcks, testing::ValuesIn(ACK_CASES),
                         [](const testing::TestParamInfo<ackCase_t>& info) { return info.param.name; });

// ---- Hostile datagrams ----

struct hostileCase_t {
    const char* name;
    Bytes payload;
    const char* line;
};

void PrintTo(const hostileCase_t& c, std::ostream* out) { *out << c.name; }

Bytes Header(int32 protocol, int32 tic) {
    Bytes out{6};
    PutBigEndian(out, static_cast<uint32>(protocol));
    PutBigEndian(out, static_cast<uint32>(tic));
    return out;
}

Bytes With(Bytes out, const Bytes& rest) {
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

const hostileCase_t HOSTILE_CASES[] = {
    // 2^32 - 1 as a varint, then three bytes.
    {"AHugeCountWithThreeBytes", With(Header(3, 1), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3}),
     "objects announced in 3 bytes"},
    {"ANetIdPastThePool", With(Header(3, 1), {1, 5, 1, 0, 0, 0, 0}),
     "NetObjPool 5 is too big for this pool, network is out of phase!"},
    {"ANetIdWithoutAnObject", With(Header(3, 1), {1, 0, 1, 0, 0, 0, 0}),
     "NetObjPool pGameObj 0 is NULL, network is out of phase!"},
    {"AGenericIndexPastTheList", With(Header(3, 1), {0, 7, 1, 9, 0, 0, 0}),
     "NetGenericDelta 7 is too big for this pool, something hasn't been setup!"},
    {"ATruncatedEntry", With(Header(3, 1), {0, 0, 1, 9, 0}), "a value is cut short"},
    {"AnIdCutShort", With(Header(3, 1), {0, 0x80}), "Message cut short"},
    {"AProtocolBelowTheCounter", With(Header(2, 1), {0, 0, 1, 9, 0, 0, 0}),
     "NETM_DELTA: Discarded unusable message (got protocol 2, currently protocol 3)"},
    {"AHeaderCutShort", Bytes{6, 0, 0, 0, 3, 0, 0}, "dropped"},
};

class DeltaHostile : public DeltaExchange, public testing::WithParamInterface<hostileCase_t> {};

TEST_P(DeltaHostile, IsStoppedCountedAndNeverReadPastItsEnd) {
    const hostileCase_t& row = GetParam();
    UseClient();
    // Made after the slot that has run here; one pool entry without an object.
    m_client.session.NetObjPool.PushNew()->delta = qelSharedPtr<qelDeltaFrame>(new qelDeltaFrame);
    m_client.session.NetNodes[0].inCounter = 3;
    const auto start = std::chrono::steady_clock::now();
    ToClient(row.payload);
    ClientTic();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_GE(m_client.session.drops + m_client.session.datagramsDropped, 1);
    EXPECT_EQ(m_client.session.queuedDeltas.Length(), 0u);
    EXPECT_TRUE(ClientAcks().empty());
    EXPECT_EQ(m_clientValue, 0);
    EXPECT_NE(m_system.All().find(row.line), std::string::npos) << m_system.All();
    // The session goes on.
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_CLIENT);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaHostile, testing::ValuesIn(HOSTILE_CASES),
                         [](const testing::TestParamInfo<hostileCase_t>& info) { return info.param.name; });

// ---- Leaving ----

TEST_F(DeltaExchange, ADisconnectDropsTheNodeOnceAndItsSevenCopiesFindItFree) {
    // A second client on node 2 leaves; node 1 hears of it once.
    qelNetNode& leaving = m_host.session.NetNodes[2];
    leaving.state = NETN_INGAME;
    leaving.address = OTHER_ADDRESS;
    leaving.key = KEY;
    UseHost();
    m_host.session.ResetNodeRings(2);
    m_host.session.ResetNodeRings(CLIENT);
    for (int32 copy = 0; copy < 8; copy++) Deliver(m_host, Bytes{2}, OTHER_ADDRESS);
    EXPECT_FALSE(m_host.session.IsNodeInUse(2));
    int32 told = 0;
    for (const auto& command : m_host.commands) {
        if (command.type != 11) continue;
        told++;
        const std::string reason(command.data.begin() + 1, command.data.end());
        EXPECT_NE(reason.find("Left the game"), std::string::npos);
    }
    EXPECT_EQ(told, 1);
    // The copies came from an address without a node: refused, not read.
    EXPECT_GE(m_host.session.datagramsDropped, 7);
}

TEST_F(DeltaExchange, AHostWhoseMatchEndedKeepsItsSessionUntilTheLastClientHasLeft) {
    UseHost();
    m_host.session.ResetNodeRings(CLIENT);
    m_host.session.EndGame();
    EXPECT_TRUE(m_host.session.leavePending);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    ASSERT_FALSE(m_host.commands.empty());
    EXPECT_EQ(m_host.commands.back().type, 13);
    for (int32 frame = 0; frame < 3; frame++) {
        m_host.session.RunFrame();
        EXPECT_EQ(m_host.session.GetRole(), NETROLE_HOST) << "frame " << frame;
    }
    Deliver(m_host, Bytes{2}, CLIENT_ADDRESS);
    UseHost();
    m_host.session.RunFrame();
    EXPECT_EQ(m_host.session.GetRole(), NETROLE_LOCAL);
    EXPECT_FALSE(m_host.session.leavePending);
    EXPECT_TRUE(m_menus.notices.empty());
}

TEST_F(DeltaExchange, AClientThatEndsTheGameTellsItsHostEightTimesAndLeaves) {
    UseClient();
    m_client.session.EndGame();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    m_client.datagrams.clear();
    m_client.session.RunFrame();
    int32 disconnects = 0;
    for (const auto& [node, bytes] : m_client.datagrams) disconnects += node == 0 && bytes == Bytes{2};
    EXPECT_EQ(disconnects, 8);
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_LOCAL);
    EXPECT_TRUE(m_menus.notices.empty());
}

TEST_F(DeltaExchange, DroppingTheHostOnAClientShowsItsBoxOnce) {
    UseClient();
    m_client.session.DisconnectNode(0, "Ping timeout");
    m_client.session.DisconnectNode(0, "Ping timeout");
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"Disconnected from Server|Ping timeout"});
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_LOCAL);
}

// ---- Responsiveness ----

TEST_F(DeltaExchange, TheHostCountsAsGoneOnceItLeavesOneHundredAndEightyTicsOfInputUnacknowledged) {
    qelNetNode& own = m_client.session.NetNodes[CLIENT];
    own.inputAcked = 20;
    for (const auto& [tic, responsive] : std::vector<std::pair<int32, bool>>{{20, true}, {199, true}, {200, false}}) {
        own.inputTic = tic;
        EXPECT_EQ(m_client.session.IsHostResponsive(), responsive) << "inputTic " << tic;
    }
    // A host is always responsive to itself.
    m_host.session.NetNodes[0].inputTic = 1000;
    EXPECT_TRUE(m_host.session.IsHostResponsive());
}

}  // namespace deltaExchangeTest