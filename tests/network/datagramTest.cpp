// The datagram layer: framing under a key, connection keys, the receipt of
// hostile datagrams on a loopback socket and the disconnect datagrams of a
// session's end. Expected bytes come from zlib's CRC-32 and a masking
// written here, never from the layer under test.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "framework/kstring.h"
#include "network/network.h"
#include "support/buildPaths.h"
#include "support/framedBytes.h"
#include "support/loopbackEndpoint.h"
#include "support/ownNetLog.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

namespace datagramTest {

using framedbytes::Bytes;
using framedbytes::Frame;
using framedbytes::PutBigEndian;
using framedbytes::Unframe;
using framedbytes::ZlibCRC;
using loopback::Endpoint;

constexpr uint32 KEY = 0x0BADCAFEu;

Bytes Deflate(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
    out.resize(size);
    return out;
}

Bytes Content(const qelPacketBuffer& buffer) { return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength()); }

qelPacketBuffer BufferOf(const Bytes& bytes, int32 capacity = qelPacketBuffer::DEFAULT_SIZE) {
    qelPacketBuffer buffer(capacity);
    buffer.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    return buffer;
}

// ---- Framing ----

TEST(Datagram, FramingUnderAKey) {
    const struct {
        const char* name;
        Bytes payload;
        uint32 key;
    } cases[] = {
        {"nothing: the CRC of nothing", {}, KEY},
        {"key bytes most significant first, then again", {4, 0, 0, 0, 1, 5}, 0x11223344u},
        {"a whole slot", Bytes(1196, 0xA5), KEY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qelPacketBuffer out(8);
        qelNetwork::BuildDatagram(out, BufferOf(c.payload), c.key);
        EXPECT_FALSE(out.Error());
        EXPECT_EQ(out.GetCapacity(), 1200);
        EXPECT_EQ(Content(out), Frame(c.payload, c.key));
    }
    // The worked example: CRC 43 22 26 7B, then 04 00 00 00 01 05 masked.
    EXPECT_EQ(Frame({4, 0, 0, 0, 1, 5}, 0x11223344u), (Bytes{0x43, 0x22, 0x26, 0x7B, 0x15, 0x22, 0x33, 0x44, 0x10, 0x27}));
    EXPECT_EQ(Frame({}, KEY), (Bytes{0, 0, 0, 0}));

    qelPacketBuffer tooLong(1197);
    const Bytes bytes(1197, 1);
    tooLong.SetData(bytes.data(), 1197);
    qelPacketBuffer out;
    qelNetwork::BuildDatagram(out, tooLong, KEY);
    EXPECT_TRUE(out.Error());
}

TEST(Datagram, AWrongKeyLeavesTheBytesForTheRightOne) {
    const Bytes payload = {9, 0, 0, 0, 42, 7, 7, 7};
    const Bytes framed = Frame(payload, KEY);
    qelPacketBuffer received = BufferOf(framed, 1200);
    EXPECT_FALSE(qelNetwork::CheckDatagram(received, KEY ^ 0x100));
    EXPECT_EQ(Content(received), framed);
    ASSERT_TRUE(qelNetwork::CheckDatagram(received, KEY));
    EXPECT_EQ(Content(received), payload);
    EXPECT_EQ(received.GetPosition(), 0);
    EXPECT_EQ(received.GetCapacity(), 1196);

    qelPacketBuffer shortOne = BufferOf({1, 2, 3}, 1200);
    EXPECT_FALSE(qelNetwork::CheckDatagram(shortOne, KEY));
    EXPECT_EQ(Content(shortOne), (Bytes{1, 2, 3}));
}

// Keys drawn in turn from a list, standing in for the random source.
std::vector<uint32> s_draws;
uint32 NextDraw() {
    const uint32 key = s_draws.front();
    s_draws.erase(s_draws.begin());
    return key;
}

// The clock gives nothing to guess: two sessions starting within the same
// second of the same date text draw different keys, and neither is the
// checksum of that text.
TEST(Datagram, ConnectionKeysComeFromARandomSourceNotTheClock) {
    RecordingSystem system;
    system.dateText = "Tue Dec 15 12:00:07 2026\n";
    const uint32 fromClock = ZlibCRC(Bytes(system.dateText.begin(), system.dateText.end()));
    qelNetwork first;
    qelNetwork second;
    const uint32 a = first.PickConnectionKey();
    const uint32 b = second.PickConnectionKey();
    EXPECT_NE(a, b) << "two keys made in the same second";
    EXPECT_NE(a, fromClock);
    EXPECT_NE(b, fromClock);
    std::set<uint32> keys;
    for (int32 i = 0; i < 64; i++) keys.insert(first.PickConnectionKey());
    EXPECT_GE(keys.size(), 63u) << "64 draws of 32 bits";
    // The document of the datagrams says so, not that keys come from the clock.
    const std::string document = ReadWholeFile(std::filesystem::path(QEL_TESTS_DIR) / ".." / "docs/networking.md");
    EXPECT_EQ(document.find("date text"), std::string::npos);
    EXPECT_NE(document.find("Connection keys are drawn from the system's random source"), std::string::npos);
}

// Whatever the source draws, a key is never 0, the default key or the last one.
TEST(Datagram, ConnectionKeysStepOverTheDefaultAndTheLastKey) {
    const uint32 DEFAULT = qelNetwork::DEFAULT_KEY;
    qelNetwork session;
    session.drawKey = NextDraw;
    s_draws = {77, 77, 77, DEFAULT, DEFAULT - 1, DEFAULT - 1, 0};
    EXPECT_EQ(session.PickConnectionKey(), 77u);
    EXPECT_EQ(session.PickConnectionKey(), 78u) << "the last key twice";
    EXPECT_EQ(session.PickConnectionKey(), 77u) << "only the last key is remembered";
    EXPECT_EQ(session.PickConnectionKey(), DEFAULT + 1);
    EXPECT_EQ(session.PickConnectionKey(), DEFAULT - 1);
    EXPECT_EQ(session.PickConnectionKey(), DEFAULT + 1) << "stepping off the last key steps over the default";
    const uint32 drawn = session.PickConnectionKey();
    EXPECT_GE(drawn, 1u) << "a draw of 0 is drawn again from the game's generator";
    EXPECT_LE(drawn, 32768u);
}

// ---- Receiving hostile datagrams ----

// The host on a loopback socket with its client on node 1, heard from 5 tics
// ago. A datagram "END" sent after each case's marks the end of the case:
// the test drop filter takes it before any check.
class HostileDatagrams : public testing::Test {
protected:
    void SetUp() override {
        qelNetwork& s = m_host.session;
        s.socket = m_own.socket;
        s.packet = m_own.packet;
        s.NetNodes[1].address = m_client.Address();
        s.NetNodes[1].key = KEY;
        s.NetNodes[1].silentTics = 5;
        s.ResetNodeRings(1);
        s.receiveFilter = [](void* context, const qelPacketBuffer& datagram) {
            const bool end = Content(datagram) == Bytes{'E', 'N', 'D'};
            if (end) *static_cast<bool*>(context) = true;
            return end;
        };
        s.receiveFilterContext = &m_ended;
    }
    void TearDown() override {
        m_host.session.socket = nullptr;
        m_host.session.packet = nullptr;
    }

    // Sends the bytes and the end mark from the endpoint and receives until
    // the mark arrives (at most 5 s).
    bool Deliver(Endpoint& from, const Bytes& bytes) {
        const netAddress_t to = m_own.Address();
        from.Send(bytes.data(), static_cast<int32>(bytes.size()), to);
        const Bytes end = {'E', 'N', 'D'};
        from.Send(end.data(), 3, to);
        m_ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_ended && std::chrono::steady_clock::now() < deadline) m_host.session.CheckForMessages();
        return m_ended;
    }

    RecordingSystem m_system;
    ScopedGame<> m_game;
    SessionInRole m_host{NETROLE_HOST};
    Endpoint m_own, m_client, m_stranger;
    bool m_ended = false;
};

struct HostileCase {
    const char* name;
    std::function<Bytes()> datagram;
    bool fromStranger;
    int32 dropped;
    bool stillInUse;
    bool heard;           // silentTics back to 0
    const char* warning;  // part of a warning, or null
    const char* printed;  // part of a console line, or null (neither: silence)
};

Bytes Block(uint32 slot, Bytes countAndBytes) {
    Bytes payload = {4};
    PutBigEndian(payload, slot);
    payload.insert(payload.end(), countAndBytes.begin(), countAndBytes.end());
    return payload;
}

Bytes Compressed(const Bytes& inner) {
    Bytes payload = {10};
    const Bytes stream = Deflate(inner);
    payload.insert(payload.end(), stream.begin(), stream.end());
    return payload;
}

Bytes TooLongVarInt() {
    Bytes count(10, 0x80);
    count.push_back(1);
    return Block(1, count);
}

Bytes InflatesPastASlot() {
    Bytes inner(1197, 0);
    inner[0] = 9;
    return Frame(Compressed(inner), KEY);
}

const HostileCase HOSTILE_CASES[] = {
    {"CRC cut short", [] { return Bytes{0x12, 0x34, 0x56}; }, false, 1, true, false, nullptr, nullptr},
    {"the CRC of nothing alone", [] { return Frame({}, KEY); }, false, 1, true, false, nullptr, nullptr},
    {"bad CRC",
     [] {
         Bytes d = Frame({9, 0, 0, 0, 0}, KEY);
         d[0] ^= 1;
         return d;
     },
     false, 1, true, false, nullptr, nullptr},
    {"compressed from a stranger", [] { return Frame(Compressed(Bytes(300, 9)), qelNetwork::DEFAULT_KEY); }, true, 1,
     true, false, nullptr, nullptr},
    {"compressed that does not inflate", [] { return Frame({10, 1, 2, 3, 4, 5}, KEY); }, false, 1, true, false,
     "does not inflate", "Packet decompression failure"},
    {"compressed past one slot", InflatesPastASlot, false, 1, true, false, "does not inflate",
     "Packet decompression failure"},
    {"command block with a short slot number", [] { return Frame({4, 0, 0}, KEY); }, false, 1, false, false,
     "cut short", nullptr},
    {"command block with a count past its end", [] { return Frame(Block(1, {50, 1, 2, 3}), KEY); }, false, 1, true,
     false, "of 50 bytes with 3 left", nullptr},
    {"command block with a count past a slot", [] { return Frame(Block(1, {0xAD, 0x09, 1, 2}), KEY); }, false, 1,
     true, false, "of 1197 bytes", nullptr},
    {"command block with an eleven-byte count", [] { return Frame(TooLongVarInt(), KEY); }, false, 1, false, false,
     "cut short", nullptr},
    {"command block 1025 slots ahead", [] { return Frame(Block(1025, {1, 7}), KEY); }, false, 1, false, false,
     "slot 1025 is more than 1024 ahead", nullptr},
    {"slot number above 2^31", [] { return Frame(Block(0x80000001u, {1, 7}), KEY); }, false, 0, true, true, nullptr,
     nullptr},
    {"acknowledgement beyond the current slot", [] { return Frame({9, 0, 0, 0, 5}, KEY); }, false, 1, true, false,
     "Illegal acknowledgment recieved (recv 5, have 1)", nullptr},
    {"acknowledgement cut short", [] { return Frame({9, 0, 0}, KEY); }, false, 1, true, false, "without its slot",
     nullptr},
};

// The hostile drops' summary, logged at most once a second, left out.
std::string WithoutSummaries(const std::string& text) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("hostile datagrams dropped") == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

uint64 s_caseMilliseconds = 0;
uint64 CaseClock() { return s_caseMilliseconds; }

TEST_F(HostileDatagrams, EachIsDroppedOrAnsweredAndCounted) {
    // Each case in a second of its own: its warning is not held back by the
    // case before it.
    m_host.session.wallClock = CaseClock;
    for (const HostileCase& c : HOSTILE_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_system.Forget();
        s_caseMilliseconds += 1000;
        const int32 before = m_host.session.datagramsDropped;
        const int32 hostileBefore = m_host.session.hostileDatagrams;
        ASSERT_TRUE(Deliver(c.fromStranger ? m_stranger : m_client, c.datagram()));
        qelNetNode& node = m_host.session.NetNodes[1];
        EXPECT_EQ(m_host.session.datagramsDropped - before - 1, c.dropped) << "the end mark is one";
        // An acknowledgement of more than was sent is refused, but it passed
        // every check of its form: the peer is confused, not hostile.
        const bool refusedAck = c.warning && std::string(c.warning).rfind("Illegal acknowledgment", 0) == 0;
        EXPECT_EQ(m_host.session.hostileDatagrams - hostileBefore, refusedAck ? 0 : c.dropped);
        EXPECT_EQ(node.state != NETN_FREE, c.stillInUse);
        EXPECT_EQ(node.silentTics == 0, c.heard);
        // The game's console lines and the session's warnings, in one text.
        const std::string said = WithoutSummaries(m_system.All());
        if (c.warning) {
            EXPECT_NE(said.find(c.warning), std::string::npos) << said;
        }
        if (c.printed) {
            EXPECT_NE(said.find(c.printed), std::string::npos) << said;
        }
        if (!c.warning && !c.printed) {
            EXPECT_EQ(said, "");
        }
        EXPECT_EQ(node.inRing.Slot(1)->GetLength(), 0) << "nothing stored";
        EXPECT_EQ(node.inExecuted, 0);
        // The next case starts from a node in use again.
        node.state = NETN_INGAME;
    }
}

// A kicked peer's last datagrams, framed under its old key, still arrive
// after its node is let go, and a peer stopped for minutes sends more when
// it resumes: they are dropped without being taken for hostile, however
// late. A forged one from that address still is.
TEST_F(HostileDatagrams, ALeavingPeersLastDatagramsAreDroppedQuietly) {
    qelNetwork& s = m_host.session;
    s.wallClock = CaseClock;
    s_caseMilliseconds += 1000;
    s.NetNodes[1].state = NETN_INGAME;
    s.KickAndBan(m_client.Address());
    ASSERT_EQ(s.NetNodes[1].state, NETN_FREE);
    m_system.Forget();
    Bytes forged = Frame({9, 0, 0, 0, 1}, KEY);
    forged[0] ^= 1;
    const struct {
        const char* name;
        Bytes datagram;
        uint64 sinceKickMs;
        int32 hostile;
    } rows[] = {
        {"its disconnect", Frame({2}, KEY), 10, 0},
        {"its acknowledgement", Frame({9, 0, 0, 0, 1}, KEY), 200, 0},
        {"its input", Frame({7, 0, 0, 0, 3}, KEY), 4900, 0},
        {"its acknowledgement five minutes on", Frame({9, 0, 0, 0, 1}, KEY), 300'000, 0},
        {"a forged checksum", forged, 300'100, 1},
    };
    const uint64 kickedAt = s_caseMilliseconds;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s_caseMilliseconds = kickedAt + row.sinceKickMs;
        const int32 before = s.datagramsDropped;
        const int32 hostileBefore = s.hostileDatagrams;
        ASSERT_TRUE(Deliver(m_client, row.datagram));
        EXPECT_EQ(s.datagramsDropped - before - 1, 1) << "the end mark is one";
        EXPECT_EQ(s.hostileDatagrams - hostileBefore, row.hostile);
        EXPECT_EQ(s.NetNodes[1].state, NETN_FREE);
        if (row.hostile == 0) {
            EXPECT_EQ(m_system.All(), "") << "nothing logged";
        }
    }
}

// A client takes a datagram under its key only from its host: a stranger's
// disconnect is dropped, the host's ends the session.
TEST(Datagram, AClientHearsOnlyItsHost) {
    RecordingSystem system;
    ScopedGame<> game;
    RecordingMenuManager menus;
    SessionInRole client(NETROLE_CLIENT);
    Endpoint own, host, stranger;
    qelNetwork& s = client.session;
    s.socket = own.socket;
    s.packet = own.packet;
    s.connectionKey = KEY;
    s.NetNodes[0].address = host.Address();
    s.NetNodes[0].key = KEY;
    bool ended = false;
    s.receiveFilter = [](void* context, const qelPacketBuffer& datagram) {
        const bool end = Content(datagram) == Bytes{'E', 'N', 'D'};
        if (end) *static_cast<bool*>(context) = true;
        return end;
    };
    s.receiveFilterContext = &ended;
    const Bytes disconnect = Frame({2}, KEY);
    const Bytes end = {'E', 'N', 'D'};
    stranger.Send(disconnect.data(), static_cast<int32>(disconnect.size()), own.Address());
    stranger.Send(end.data(), 3, own.Address());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < deadline) s.CheckForMessages();
    ASSERT_TRUE(ended);
    EXPECT_EQ(client.Role(), NETROLE_CLIENT);
    EXPECT_EQ(s.datagramsDropped, 2) << "the stranger's and the end mark";

    host.Send(disconnect.data(), static_cast<int32>(disconnect.size()), own.Address());
    while (client.Role() == NETROLE_CLIENT && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5)) {
        s.CheckForMessages();
    }
    EXPECT_EQ(client.Role(), NETROLE_LOCAL);
    EXPECT_NE(system.All().find("Server shutdown"), std::string::npos);
    EXPECT_EQ(menus.notices, std::vector<std::string>{"Host shutdown the game|"});
    EXPECT_EQ(s.socket, nullptr);
}

// ---- Disconnect datagrams ----

// Each peer receives eight datagrams, each the one byte 2 under its own key.
TEST(Datagram, ShutdownTellsEveryPeerEightTimesUnderItsKey) {
    RecordingSystem system;
    ScopedGame<> game;
    const struct {
        netRole_t role;
        std::vector<int32> peers;
    } cases[] = {{NETROLE_CLIENT, {0}}, {NETROLE_HOST, {1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role);
        SessionInRole session(c.role);
        Endpoint own;
        std::vector<std::unique_ptr<Endpoint>> peers;
        session.session.socket = own.socket;
        session.session.packet = own.packet;
        for (int32 n : c.peers) {
            peers.push_back(std::make_unique<Endpoint>());
            qelNetNode& node = session.session.NetNodes[n];
            node.state = NETN_INGAME;
            node.address = peers.back()->Address();
            node.key = KEY + static_cast<uint32>(n);
        }
        session.session.Shutdown();
        EXPECT_EQ(session.session.socket, nullptr);
        for (size_t i = 0; i < peers.size(); i++) {
            int32 valid = 0;
            while (loopback::ReceiveWithin(peers[i]->socket, peers[i]->packet, valid < 8 ? 2000 : 0) > 0) {
                const Bytes datagram(peers[i]->packet->Data(), peers[i]->packet->Data() + peers[i]->packet->Length());
                Bytes payload;
                valid += Unframe(datagram, KEY + static_cast<uint32>(c.peers[i]), payload) && payload == Bytes{2};
            }
            EXPECT_EQ(valid, 8) << "node " << c.peers[i];
        }
    }
}

// ---- The traffic log ----

std::string LogTail(size_t n) {
    std::ifstream in(OwnNetLogPath(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.size() < n ? content : content.substr(content.size() - n);
}

// A datagram sent to node 1 and one received from it, each logged with its
// payload as sent, before compression and masking.
TEST_F(HostileDatagrams, TheLogShowsEachDatagramSentAndReceived) {
    OwnNetLogPath();
    ScopedCvar log(*qelCvar::Find("net_lognet"), "1");
    m_host.session.SendCommandAck(1);
    EXPECT_EQ(LogTail(20), "S01- 09 00 00 00 00\n");
    ASSERT_TRUE(Deliver(m_client, Frame({9, 0, 0, 0, 0}, KEY)));
    EXPECT_EQ(LogTail(20), "R01- 09 00 00 00 00\n");
    ASSERT_TRUE(Deliver(m_client, Frame(Compressed(Bytes(300, 9)), KEY)));
    std::string inflated = "R01C ";
    for (int32 i = 0; i < 299; i++) inflated += "09 ";
    EXPECT_EQ(LogTail(inflated.size() + 3), inflated + "09\n");
}

}  // namespace datagramTest