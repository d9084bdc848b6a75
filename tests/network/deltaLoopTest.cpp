// The whole delta loop on the demo level as the build packed it: a host
// session moves 16 puppets for 600 tics and sends its delta datagrams
// through the session's own send step; a client session, whose pool binds
// the same NETIDs to frame sets over plain storage, receives them through
// its real receive path (checksum, masking, compression), some late, some
// out of order and some lost, applies them in its tics and acknowledges
// them back to the host the same way. Each time the client applies a
// datagram, every value it holds of every puppet is the value the host had
// when it made that datagram. The same loop runs again with the two sessions
// on real UDP sockets of 127.0.0.1 (ports the system picks), every datagram
// of the host's send step crossing the socket.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/player/playerPrediction.h"
#include "level/levelTestSupport.h"
#include "support/deltaDemo.h"
#include "support/loopbackEndpoint.h"
#include "support/sessionInRole.h"

using namespace deltademo;

namespace deltaLoopTest {

using Bytes = std::vector<uint8>;

constexpr uint32 KEY = 0x2468ACE1u;
constexpr netAddress_t HOST_ADDRESS = 0x0000AAAA0100007Full;
constexpr netAddress_t CLIENT_ADDRESS = 0x0000BBBB0100007Full;

class FeedSocket : public qelNetworkSocket {
public:
    int32 SendPacket(const void*, int32, netAddress_t, int32) override { return 1; }
    int32 SendPacket(qelNetworkPacket*, int32) override { return 1; }
    int32 ReceivePacket(qelNetworkPacket* packet) override {
        if (queue.empty()) return 0;
        const Bytes bytes = std::move(queue.front().first);
        const netAddress_t from = queue.front().second;
        queue.pop_front();
        std::memcpy(packet->Data(), bytes.data(), bytes.size());
        packet->SetLength(static_cast<int32>(bytes.size()));
        packet->SetAddress(from);
        return 1;
    }
    std::deque<std::pair<Bytes, netAddress_t>> queue;
};

Bytes Framed(const Bytes& payload) {
    qelPacketBuffer packed;
    packed.SetData(payload.data(), static_cast<int32>(payload.size()));
    packed.Compress();
    qelPacketBuffer datagram(qelNetwork::DATAGRAM_BYTES);
    qelNetwork::BuildDatagram(datagram, packed, KEY);
    return Bytes(datagram.GetData(), datagram.GetData() + datagram.GetLength());
}

// The datagrams of one tic, received by the session through the feed.
void Receive(SessionInRole& to, std::vector<Bytes> payloads, netAddress_t from) {
    FeedSocket feed;
    QuietPacket packet;
    for (const Bytes& payload : payloads) feed.queue.emplace_back(Framed(payload), from);
    qelNetworkSocket* socket = std::exchange(to.session.socket, &feed);
    qelNetworkPacket* saved = std::exchange(to.session.packet, &packet);
    g_pNetwork = &to.session;
    to.session.CheckForMessages();
    to.session.socket = socket;
    to.session.packet = saved;
}

// The payloads of a type a session handed out since the last call.
std::vector<Bytes> Take(SessionInRole& from, uint8 type) {
    std::vector<Bytes> taken;
    for (const auto& [node, bytes] : from.datagrams) {
        if (!bytes.empty() && bytes[0] == type) taken.push_back(bytes);
    }
    from.datagrams.clear();
    return taken;
}

int32 TicOf(const Bytes& delta) {
    return static_cast<int32>(uint32(delta[5]) << 24 | uint32(delta[6]) << 16 | uint32(delta[7]) << 8 | delta[8]);
}

// A real socket that counts the datagrams read from it.
class CountingSocket : public qelNetworkSocket {
public:
    explicit CountingSocket(qelNetworkSocket* real) : m_real(real) {}
    const netAddress_t* GetPeerAddress(int32 channel) override { return m_real->GetPeerAddress(channel); }
    int32 SendPacket(const void* data, int32 n, netAddress_t address, int32 channel) override {
        return m_real->SendPacket(data, n, address, channel);
    }
    int32 SendPacket(qelNetworkPacket* packet, int32 channel) override { return m_real->SendPacket(packet, channel); }
    int32 ReceivePacket(qelNetworkPacket* packet) override {
        const int32 result = m_real->ReceivePacket(packet);
        if (result > 0) received++;
        return result;
    }
    int32 received = 0;

private:
    qelNetworkSocket* m_real;
};

// The session reads its socket until it has taken `total` datagrams in all;
// false when they have not come within a bound.
bool ReceiveUntil(qelNetwork& session, CountingSocket& socket, int32 total) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    g_pNetwork = &session;
    session.CheckForMessages();
    while (socket.received < total) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        session.CheckForMessages();
    }
    return true;
}

// The datagrams a session handed out for a node since the last call.
int32 CountTo(SessionInRole& from, int32 node) {
    int32 count = 0;
    for (const auto& [to, bytes] : from.datagrams) count += to == node;
    return count;
}

class DeltaLoop : public leveltest::PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        // No command of an earlier game waits to be replayed by the prediction.
        PlayerPrediction_Init();
        g_pNetwork = &m_host.session;
        m_host.session.NetNodes[CLIENT].address = CLIENT_ADDRESS;
        m_host.session.NetNodes[CLIENT].key = KEY;
        m_host.session.NetNodes[CLIENT].ready = true;
        m_host.session.NetNodes[0].SetTickMod(1);
        m_host.session.NetNodes[CLIENT].SetTickMod(1);
        ASSERT_TRUE(m_scene.Load(m_game.Game())) << Messages();
        m_game.Game().m_gameState = GAMESTATE_PLAY;

        for (size_t i = 0; i < m_scene.puppets.size(); i++) m_hostFrames.push_back(&m_scene.Host(i));
        // The client's pool: the same NETIDs, each entry's frame set over
        // plain storage.
        g_pNetwork = &m_client.session;
        m_client.session.NetNodes[0].address = HOST_ADDRESS;
        m_client.session.connectionKey = KEY;
        for (size_t i = 0; i < m_scene.puppets.size(); i++) {
            const uint32 id = static_cast<uint32>(m_scene.puppets[i]->NetID);
            while (m_client.session.NetObjPool.Length() <= id) m_client.session.NetObjPool.PushNew();
            qelNetObjEntry& entry = m_client.session.NetObjPool[id];
            entry.pGameObj = m_scene.puppets[i];
            entry.pGameObj->AddRef();
            entry.delta = qelSharedPtr<qelDeltaFrame>(new qelDeltaFrame);
            Register(*entry.delta, *m_hostFrames[i], m_storage[i]);
        }
        g_pNetwork = &m_host.session;
    }
    void TearDown() override {
        for (qelNetObjEntry& entry : m_client.session.NetObjPool) {
            if (entry.pGameObj) entry.pGameObj->ReleaseRef();
            entry.pGameObj = nullptr;
        }
        m_client.session.NetObjPool.Empty();
        m_client.session.ClearQueuedDeltas();
        g_pNetwork = &m_host.session;
        m_host.session.serverFlag = false;
        m_scene.Unload();
        PackedDemoLevelTest::TearDown();
    }

    // A frame set with the host's slots and types over plain storage,
    // sized on a client's rings.
    static void Register(qelDeltaFrame& frame, const qelDeltaFrame& host, uint64 (&storage)[DELTASIZE]) {
        frame.ResetNodeFrames();
        for (int32 i = 0; i < host.RegisteredCount(); i++) {
            void* at = &storage[i];
            switch (host.Registration(i).type) {
                case DELTA_BYTE: frame.AddByte(static_cast<uint8*>(at), false); break;
                case DELTA_INT16: frame.AddInt16(static_cast<int16*>(at), false); break;
                case DELTA_UINT16: frame.AddUInt16(static_cast<uint16*>(at), false); break;
                case DELTA_INT32: frame.AddInt32(static_cast<int32*>(at)); break;
                case DELTA_UINT32: frame.AddUInt32(static_cast<uint32*>(at), false); break;
                case DELTA_INT64: frame.AddInt64(static_cast<uint64*>(at)); break;
                case DELTA_VARINT: frame.AddVarInt(static_cast<int32*>(at)); break;
                case DELTA_FLOAT: frame.AddFloat(static_cast<float*>(at), false); break;
            }
        }
    }

    // What the host holds of every puppet, every registered value.
    std::vector<std::vector<uint64>> HostValues() {
        std::vector<std::vector<uint64>> values;
        for (size_t i = 0; i < m_scene.puppets.size(); i++) {
            const qelDeltaFrame& host = *m_hostFrames[i];
            std::vector<uint64>& row = values.emplace_back();
            for (int32 s = 0; s < host.RegisteredCount(); s++) {
                row.push_back(Bits(host.Registration(s).type, host.Registration(s).variable));
            }
        }
        return values;
    }
    // Values of the client that differ from what the host had.
    int32 Mismatches(const std::vector<std::vector<uint64>>& had) {
        int32 differing = 0;
        for (size_t i = 0; i < m_scene.puppets.size(); i++) {
            const qelDeltaFrame& host = *m_hostFrames[i];
            for (int32 s = 0; s < host.RegisteredCount(); s++) {
                const int32 type = host.Registration(s).type;
                differing += SameValue(type, had[i][static_cast<size_t>(s)], Bits(type, &m_storage[i][s])) ? 0 : 1;
            }
        }
        return differing;
    }

    SessionInRole m_host{NETROLE_HOST};
    SessionInRole m_client{NETROLE_CLIENT};
    Scene m_scene;
    uint64 m_storage[PUPPETS][DELTASIZE] = {};
    std::vector<qelDeltaFrame*> m_hostFrames;
};

TEST_F(DeltaLoop, EveryAppliedDatagramLeavesTheClientWhereTheHostWasWhenItMadeIt) {
    std::map<int32, std::vector<std::vector<uint64>>> made;  // by delta tic
    std::deque<std::vector<Bytes>> inFlight;                  // host to client, one tic each
    std::vector<Bytes> acks;
    int32 sent = 0, applied = 0, checked = 0;
    for (int32 tic = 1; tic <= TICS; tic++) {
        // Host: the client's acknowledgements, the puppets moved, the send.
        Receive(m_host, std::exchange(acks, {}), CLIENT_ADDRESS);
        g_pNetwork = &m_host.session;
        m_scene.Move(tic);
        m_host.session.SendTic();
        std::vector<Bytes> deltas = Take(m_host, 6);
        for (const Bytes& delta : deltas) made[TicOf(delta)] = HostValues();
        sent += static_cast<int32>(deltas.size());
        // Every 7th tic's datagram is lost; every 5th overtakes the one
        // before it; the rest arrive two tics later.
        if (tic % 7 == 0) deltas.clear();
        inFlight.push_back(std::move(deltas));
        if (tic % 5 == 0 && inFlight.size() >= 2) std::swap(inFlight[inFlight.size() - 1], inFlight[inFlight.size() - 2]);
        if (inFlight.size() < 3) continue;
        Receive(m_client, std::move(inFlight.front()), HOST_ADDRESS);
        inFlight.pop_front();

        // Client: its tic's deltas applied; its acknowledgements go back.
        g_pNetwork = &m_client.session;
        const int32 before = m_client.session.NetNodes[CLIENT].deltaTic;
        m_game.Game().m_tick = tic;
        m_client.session.ApplyDeltas();
        const int32 now = m_client.session.NetNodes[CLIENT].deltaTic;
        acks = Take(m_client, 5);
        if (now == before) continue;
        applied++;
        ASSERT_TRUE(made.count(now)) << "tic " << tic;
        const int32 differing = Mismatches(made[now]);
        checked += differing == 0 ? 1 : 0;
        EXPECT_EQ(differing, 0) << "applied delta tic " << now << " at tic " << tic;
    }
    EXPECT_EQ(checked, applied);
    // Late and lost datagrams are dropped; none is out of phase or refused.
    const std::string log = m_levelSystem.All();
    EXPECT_EQ(log.find("out of phase"), std::string::npos);
    EXPECT_EQ(log.find("refused"), std::string::npos);
    // Most datagrams are applied; none is read as out of phase.
    EXPECT_GT(applied, TICS / 2);
    EXPECT_GT(sent, TICS / 2);
    EXPECT_EQ(m_client.session.NetNodes[CLIENT].deltaAcked, m_client.session.NetNodes[CLIENT].deltaTic);
    EXPECT_GT(m_host.session.NetNodes[CLIENT].deltaAcked, TICS / 2);
}

// The host on one socket and the client on another, each bound to a port of
// 127.0.0.1 the system chose; the host's whole send step (player states,
// command blocks, deltas) and the client's acknowledgements cross them. The
// client reads what the host sent each tic before it runs its own.
TEST_F(DeltaLoop, OverRealSocketsOnLoopbackEveryAppliedDatagramLeavesTheClientWhereTheHostWas) {
    loopback::Endpoint hostEnd, clientEnd;
    ASSERT_NE(hostEnd.socket, nullptr);
    ASSERT_NE(clientEnd.socket, nullptr);
    ASSERT_NE(loopback::BoundPort(hostEnd.socket), loopback::BoundPort(clientEnd.socket));
    CountingSocket hostSocket(hostEnd.socket), clientSocket(clientEnd.socket);
    struct Sockets {
        SessionInRole& session;
        ~Sockets() {
            session.session.socket = nullptr;
            session.session.packet = nullptr;
        }
    } hostGuard{m_host}, clientGuard{m_client};
    m_host.session.socket = &hostSocket;
    m_host.session.packet = hostEnd.packet;
    m_host.session.NetNodes[CLIENT].address = clientEnd.Address();
    m_client.session.socket = &clientSocket;
    m_client.session.packet = clientEnd.packet;
    m_client.session.NetNodes[0].address = hostEnd.Address();
    // As the handshake leaves it: the client frames what it sends with the key too.
    m_client.session.NetNodes[0].key = KEY;

    std::map<int32, std::vector<std::vector<uint64>>> made;  // by delta tic
    int32 toClient = 0, toHost = 0, sent = 0, applied = 0, checked = 0;
    for (int32 tic = 1; tic <= TICS; tic++) {
        ASSERT_TRUE(ReceiveUntil(m_host.session, hostSocket, toHost)) << "acknowledgements before tic " << tic;
        g_pNetwork = &m_host.session;
        m_scene.Move(tic);
        m_host.session.SendTic();
        toClient += CountTo(m_host, CLIENT);
        std::vector<Bytes> deltas = Take(m_host, 6);
        for (const Bytes& delta : deltas) made[TicOf(delta)] = HostValues();
        sent += static_cast<int32>(deltas.size());

        ASSERT_TRUE(ReceiveUntil(m_client.session, clientSocket, toClient)) << "the host's datagrams of tic " << tic;
        g_pNetwork = &m_client.session;
        const int32 before = m_client.session.NetNodes[CLIENT].deltaTic;
        m_game.Game().m_tick = tic;
        m_client.session.ApplyDeltas();
        const int32 now = m_client.session.NetNodes[CLIENT].deltaTic;
        toHost += CountTo(m_client, 0);
        m_client.datagrams.clear();
        if (now == before) continue;
        applied++;
        ASSERT_TRUE(made.count(now)) << "tic " << tic;
        const int32 differing = Mismatches(made[now]);
        checked += differing == 0 ? 1 : 0;
        EXPECT_EQ(differing, 0) << "applied delta tic " << now << " at tic " << tic;
    }
    EXPECT_EQ(checked, applied);
    // Nothing is lost or reordered on loopback: each delta is applied in
    // the tic it arrives, and the host hears every acknowledgement.
    EXPECT_GT(sent, TICS / 2);
    EXPECT_EQ(applied, sent);
    ASSERT_TRUE(ReceiveUntil(m_host.session, hostSocket, toHost));
    const std::string log = m_levelSystem.All();
    EXPECT_EQ(m_host.session.NetNodes[CLIENT].deltaAcked, m_client.session.NetNodes[CLIENT].deltaTic);
    EXPECT_EQ(m_host.session.datagramsDropped, 0);
    EXPECT_EQ(m_client.session.datagramsDropped, 0);
    EXPECT_EQ(log.find("out of phase"), std::string::npos);
    EXPECT_EQ(log.find("unusable"), std::string::npos);
}

}  // namespace deltaLoopTest