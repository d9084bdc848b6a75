// LAN discovery: the server query's bytes, the reader of answers against
// crafted and hostile datagrams from a plain loopback socket, the filters and
// display texts, the host's answer and when it gives none, and, inside a
// network namespace of the test's own, a host and a querier finding each
// other through the group address. Expected bytes come from zlib's CRC-32
// and framing written in the test (support/framedBytes.h).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "framework/kstring.h"
#include "game/gameModes/gameMode.h"
#include "game/mapInfo.h"
#include "game/player/player.h"
#include "network/network.h"
#include "support/framedBytes.h"
#include "support/keyedPak.h"
#include "support/loopbackEndpoint.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace lanDiscoveryTest {

using framedbytes::Bytes;
using framedbytes::Frame;
using framedbytes::PutBigEndian;
using framedbytes::PutString;
using framedbytes::TakeString;
using framedbytes::Unframe;
using framedbytes::ZlibCRC;
using loopback::Endpoint;

constexpr const char* DATE_TEXT = "Tue Dec 15 12:00:07 2026\n";
constexpr auto WAIT = std::chrono::seconds(5);
constexpr const char* FULL_WARNING = "LAN server list full";

// An answer's fields, as a host would send them.
struct ServerInfo {
    std::string host = "Ann";
    std::string map = "demo";
    std::string mode = "Deathmatch";
    uint8 players = 3;
    uint8 maxPlayers = 16;
    std::string version = "1.5.2";
    std::string key;
    std::string mods;
};

Bytes InfoPayload(const ServerInfo& info) {
    Bytes payload = {3};
    PutString(payload, info.host);
    PutString(payload, info.map);
    PutString(payload, info.mode);
    payload.push_back(info.players);
    payload.push_back(info.maxPlayers);
    PutString(payload, info.version);
    PutString(payload, info.key);
    PutString(payload, info.mods);
    return payload;
}

// Padded to a whole datagram, as a querier sends it: a host answers no
// one with more than was sent to it.
Bytes QueryPayload(uint32 key) {
    Bytes payload = {3};
    PutBigEndian(payload, key);
    payload.resize(1196, 0);
    return payload;
}

// What the session's random source draws for every key in these tests: a
// second query steps one on from it.
constexpr uint32 DRAWN_KEY = 0x600DCAFEu;
uint32 DrawnKey() { return DRAWN_KEY; }

// ---- The querier ----

// A querying session and a plain socket standing in for the host it asks.
class LANQuery : public testing::Test {
protected:
    LANQuery() { m_system.dateText = DATE_TEXT; }

    // Sends a query to the stand-in host; the datagram it received, and the
    // querier's address for the answers.
    Bytes Query() {
        m_querier.SendLANBroadcast("127.0.0.1", m_host.Port());
        return m_host.Receive(m_querierAddress);
    }

    // Sends the datagrams, then an answer naming "marker" that passes every
    // filter, and reads until every answer that passes the checks is read:
    // the list and the full list's drops together reach `passing` + 1.
    bool Deliver(const std::vector<Bytes>& datagrams, uint32 passing) {
        ServerInfo marker;
        marker.host = "marker";
        marker.key = m_pak.key;
        std::vector<Bytes> all = datagrams;
        all.push_back(Frame(InfoPayload(marker), m_querier.lan.key));
        for (size_t i = 0; i < all.size(); i++) {
            m_host.SendTo(all[i], m_querierAddress);
            // Read as frames would, so the socket's queue never overflows.
            if (i % 32 == 31) m_querier.ReadLANReplies();
        }
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (std::chrono::steady_clock::now() < deadline) {
            m_querier.ReadLANReplies();
            if (m_querier.LANServers().Length() + static_cast<uint32>(m_querier.lan.repliesDropped) >= passing + 1) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> Displays() const {
        std::vector<std::string> shown;
        for (const qelServerListEntry& entry : m_querier.LANServers()) shown.emplace_back(entry.display.c_str());
        return shown;
    }

    int32 FullWarnings() const {
        int32 count = 0;
        for (const std::string& w : m_system.Warnings()) count += w.find(FULL_WARNING) != std::string::npos;
        return count;
    }

    RecordingSystem m_system;
    KeyedPak m_pak;
    qelNetwork m_querier;
    loopback::PlainSocket m_host;
    netAddress_t m_querierAddress = 0;
};

TEST_F(LANQuery, TheQueryIsTypeThreeAndANewKeyUnderTheDefaultKey) {
    m_querier.drawKey = DrawnKey;
    const Bytes first = Query();
    EXPECT_EQ(first, Frame(QueryPayload(DRAWN_KEY), 0x5EC7A11Du));
    EXPECT_EQ(first.size(), 1200u) << "padded to a whole datagram";
    EXPECT_EQ(m_querier.lan.key, DRAWN_KEY);
    // The same key drawn again: it steps on, so late answers to the first
    // query no longer unmask.
    const Bytes second = Query();
    Bytes payload;
    ASSERT_TRUE(Unframe(second, qelNetwork::DEFAULT_KEY, payload));
    EXPECT_EQ(payload, QueryPayload(DRAWN_KEY + 1));
    EXPECT_EQ(loopback::PortOf(m_querierAddress), loopback::BoundPort(m_querier.lan.socket));
}

struct ReplyCase {
    const char* name;
    // The datagrams under the current query's key and the previous one's.
    std::function<std::vector<Bytes>(uint32 key, uint32 previousKey)> datagrams;
    uint32 passing;  // answers that pass the checks
    // The displays listed, the marker's last.
    std::vector<std::string> listed;
};

std::vector<Bytes> One(Bytes datagram) { return {std::move(datagram)}; }

constexpr const char* MARKER = "[1.5.2] marker (3/16) : demo : Deathmatch";

const ReplyCase REPLY_CASES[] = {
    {"4 bytes", [](uint32, uint32) { return One({0, 0, 0, 0}); }, 0, {MARKER}},
    {"a bad checksum",
     [](uint32 key, uint32) {
         Bytes d = Frame(InfoPayload({}), key);
         d[1] ^= 0x40;
         return One(d);
     },
     0, {MARKER}},
    {"masked with the previous query's key",
     [](uint32, uint32 previous) { return One(Frame(InfoPayload({}), previous)); }, 0, {MARKER}},
    {"type 2",
     [](uint32 key, uint32) {
         Bytes payload = InfoPayload({});
         payload[0] = 2;
         return One(Frame(payload, key));
     },
     0, {MARKER}},
    // The socket cuts it to 1200 bytes: its checksum no longer holds.
    {"1,300 bytes",
     [](uint32 key, uint32) {
         ServerInfo big;
         big.mods = std::string(1260, 'm');
         return One(Frame(InfoPayload(big), key));
     },
     0, {MARKER}},
    {"a string count past the end",
     [](uint32 key, uint32) {
         Bytes payload = {3};
         PutString(payload, "Ann");
         payload.push_back(90);  // the map's count, with 2 bytes left
         payload.push_back('d');
         payload.push_back('e');
         return One(Frame(payload, key));
     },
     1, {"[] Ann (0/0) :  : ", MARKER}},
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class LANReplies : public LANQuery, public testing::WithParamInterface<ReplyCase> {};

TEST_P(LANReplies, OnlyCheckedAnswersToThisQueryAreListed) {
    const ReplyCase& c = GetParam();
    ASSERT_FALSE(Query().empty());
    const uint32 previous = m_querier.lan.key;
    ASSERT_FALSE(Query().empty());
    ASSERT_NE(previous, m_querier.lan.key);
    ASSERT_TRUE(Deliver(c.datagrams(m_querier.lan.key, previous), c.passing));
    EXPECT_EQ(Displays(), c.listed);
    for (const qelServerListEntry& entry : m_querier.LANServers()) EXPECT_EQ(entry.address, m_host.Address());
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
}

INSTANTIATE_TEST_SUITE_P(Hostile, LANReplies, testing::ValuesIn(REPLY_CASES));

TEST_F(LANQuery, AFloodListsTheFirst256AndWarnsOncePerQuery) {
    ASSERT_FALSE(Query().empty());
    std::vector<Bytes> flood;
    for (int32 i = 0; i < 300; i++) {
        ServerInfo info;
        info.host = "flood " + std::to_string(i);
        flood.push_back(Frame(InfoPayload(info), m_querier.lan.key));
    }
    ASSERT_TRUE(Deliver(flood, 300));
    const std::vector<std::string> shown = Displays();
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown.front(), "[1.5.2] flood 0 (3/16) : demo : Deathmatch");
    EXPECT_EQ(shown.back(), "[1.5.2] flood 255 (3/16) : demo : Deathmatch");
    EXPECT_EQ(m_querier.lan.repliesDropped, 45) << "44 floods and the marker";
    EXPECT_EQ(FullWarnings(), 1) << m_system.All();
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_NE(m_system.Warnings()[0].find("256 servers"), std::string::npos) << m_system.Warnings()[0];
    // More answers to the same query: counted, no second warning.
    ASSERT_TRUE(Deliver({flood[0], flood[1]}, 300 + 1 + 2));
    EXPECT_EQ(m_querier.lan.repliesDropped, 48);
    EXPECT_EQ(FullWarnings(), 1);
    // A new query starts an empty list and its own count.
    ASSERT_FALSE(Query().empty());
    EXPECT_EQ(m_querier.LANServers().Length(), 0u);
    EXPECT_EQ(m_querier.lan.repliesDropped, 0);
    std::vector<Bytes> again(300, Frame(InfoPayload({}), m_querier.lan.key));
    ASSERT_TRUE(Deliver(again, 300));
    EXPECT_EQ(FullWarnings(), 2);
}

struct FilterCase {
    const char* name;
    bool versionFilter;
    bool packageFilter;
    std::string ownKey;
    std::string version;
    std::string key;
    bool listed;
};

const FilterCase FILTER_CASES[] = {
    {"another version, version filter off", false, false, "", "1.5.3", "", true},
    {"another version, version filter on", true, false, "", "1.5.3", "", false},
    {"this version with a trailing NUL, version filter on", true, false, "", std::string("1.5.2\0x", 7), "", false},
    {"package filter: both keys empty", false, true, "", "1.5.2", "", true},
    {"package filter: host's key empty", false, true, "ab12", "1.5.2", "", false},
    {"package filter: own key empty", false, true, "", "1.5.2", "ab12", false},
    {"package filter: the same key", false, true, "ab12", "1.5.2", "ab12", true},
    {"package filter: another key", false, true, "ab12", "1.5.2", "ab13", false},
    {"package filter off: another key", false, false, "ab12", "1.5.2", "ab13", true},
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class LANFilters : public LANQuery, public testing::WithParamInterface<FilterCase> {};

TEST_P(LANFilters, KeepOnlyWhatTheyAskFor) {
    const FilterCase& c = GetParam();
    m_pak.key = c.ownKey;
    m_querier.SetLANVersionFilter(c.versionFilter);
    m_querier.SetLANPackageFilter(c.packageFilter);
    ASSERT_FALSE(Query().empty());
    ServerInfo info;
    info.host = "filtered";
    info.version = c.version;
    info.key = c.key;
    ASSERT_TRUE(Deliver({Frame(InfoPayload(info), m_querier.lan.key)}, c.listed ? 1 : 0));
    const std::vector<std::string> shown = Displays();
    ASSERT_EQ(shown.size(), c.listed ? 2u : 1u);
    if (c.listed) {
        EXPECT_NE(shown[0].find("] filtered ("), std::string::npos) << shown[0];
        EXPECT_EQ(m_querier.LANServers()[0].packageKey, qelStr(c.key.c_str()));
    }
    EXPECT_TRUE(m_system.Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, LANFilters, testing::ValuesIn(FILTER_CASES));

TEST_F(LANQuery, DisplayTextsShowTheAnswersTextsAsData) {
    ASSERT_FALSE(Query().empty());
    ServerInfo plain;
    ServerInfo modded;
    modded.mods = "x.qpf y.qpf";
    ServerInfo formats;
    formats.host = "%s%n%d";
    formats.map = "%x";
    ServerInfo lines;
    lines.host = "Eve\n0: [1.5.2] fake";
    lines.mode = "\x1b[2J";
    ASSERT_TRUE(Deliver({Frame(InfoPayload(plain), m_querier.lan.key), Frame(InfoPayload(modded), m_querier.lan.key),
                         Frame(InfoPayload(formats), m_querier.lan.key), Frame(InfoPayload(lines), m_querier.lan.key)},
                        4));
    const std::vector<std::string> shown = Displays();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], "[1.5.2] Ann (3/16) : demo : Deathmatch");
    EXPECT_EQ(shown[1], "[1.5.2] Ann (3/16) : demo : Deathmatch (x.qpf y.qpf)");
    EXPECT_EQ(shown[2], "[1.5.2] %s%n%d (3/16) : %x : Deathmatch");
    EXPECT_EQ(shown[3], "[1.5.2] Eve 0: [1.5.2] fake (3/16) : demo :  [2J");
    const qelServerListEntry& modEntry = m_querier.LANServers()[1];
    EXPECT_EQ(modEntry.players, 3);
    EXPECT_EQ(modEntry.version, qelStr("1.5.2"));
    EXPECT_EQ(modEntry.modList, qelStr("x.qpf y.qpf"));
}

// Inside a namespace of its own, whose two ephemeral ports the test holds:
// a query without a socket is reported and keeps nothing half-made, and the
// next query, once a port is free, opens the socket and goes out.
std::string QueryWithoutFreePorts() {
    FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "w");
    if (!range) return "skip the namespace's port range cannot be set";
    const bool set = std::fputs("40000 40001", range) >= 0;
    if (std::fclose(range) != 0 || !set) return "skip the namespace's port range cannot be set";
    RecordingSystem system;
    qelNetwork querier;
    loopback::PlainSocket host;
    auto holder = std::make_unique<loopback::PlainSocket>();
    if (host.Port() == 0 || holder->Port() == 0) return "the two ports not taken";
    querier.SendLANBroadcast("127.0.0.1", host.Port());
    if (querier.lan.socket || querier.lan.packet) return "a half-made socket and packet kept";
    if (system.All() != "qelNetwork::SendLANBroadcast: Can't send if pack data is NULL\n") return "said: " + system.All();
    holder.reset();
    querier.SendLANBroadcast("127.0.0.1", host.Port());
    netAddress_t from = 0;
    const size_t received = host.Receive(from).size();
    return received == 1200 ? "ok" : "the query after the failure: " + std::to_string(received) + " bytes";
}

TEST(LANSocket, AFailedSocketIsReportedAndOpenedAtTheNextQuery) {
    const std::string answer = netnamespace::Run(QueryWithoutFreePorts);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

// ---- The host ----

// The fields of a server information payload in the answer table's order.
struct ReadInfo {
    std::string host, map, mode;
    int32 players = -1, maxPlayers = -1;
    std::string version, key, mods;
    bool complete = false;
};

ReadInfo ReadInfoPayload(const Bytes& payload) {
    ReadInfo info;
    size_t at = 1;
    if (payload.empty() || payload[0] != 3) return info;
    if (!TakeString(payload, at, info.host) || !TakeString(payload, at, info.map) ||
        !TakeString(payload, at, info.mode) || at + 2 > payload.size()) {
        return info;
    }
    info.players = payload[at++];
    info.maxPlayers = payload[at++];
    info.complete = TakeString(payload, at, info.version) && TakeString(payload, at, info.key) &&
                    TakeString(payload, at, info.mods) && at == payload.size();
    return info;
}

// A host playing the demo map in deathmatch with three players, its socket
// on loopback; a stranger and the host's client on node 1 send it queries.
class HostAnswers : public testing::Test {
protected:
    static constexpr uint32 NODE_KEY = 0x0BADCAFEu;
    static constexpr uint32 QUERY_KEY = 0x12345678u;

    void SetUp() override {
        m_pak.key = "00ff";
        m_pak.mods = "x.qpf y.qpf";
        qelNetwork& s = m_host.session;
        s.socket = m_own.socket;
        s.packet = m_own.packet;
        s.NetNodes[0].players.Push(0);
        s.NetNodes[0].players.Push(1);
        s.NetNodes[1].players.Push(2);
        s.NetNodes[1].address = m_client.Address();
        s.NetNodes[1].key = NODE_KEY;
        s.ResetNodeRings(1);
        m_game->GetPlayer(0)->m_name = "Ann";
        m_map.levelFile = "levels/demo.map";
        m_map.levelName = "demo";
        m_game->m_pCurrentMap = &m_map;
        auto* mode = new qelGameModeDM;
        mode->Init();
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    }
    void TearDown() override {
        m_host.session.socket = nullptr;
        m_host.session.packet = nullptr;
        m_game->m_pCurrentMap = nullptr;
    }

    // Sends the datagram to the host and lets it receive until the answer
    // comes back or, when none does, until an end mark sent after it has
    // been read: the answer's bytes, empty when none came.
    Bytes Ask(Endpoint& from, const Bytes& datagram) {
        qelNetwork& s = m_host.session;
        bool ended = false;
        s.receiveFilter = [](void* context, const qelPacketBuffer& d) {
            const bool end = d.GetLength() == 3 && std::string(reinterpret_cast<const char*>(d.GetData()), 3) == "END";
            if (end) *static_cast<bool*>(context) = true;
            return end;
        };
        s.receiveFilterContext = &ended;
        from.Send(datagram.data(), static_cast<int32>(datagram.size()), m_own.Address());
        from.Send("END", 3, m_own.Address());
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (!ended && std::chrono::steady_clock::now() < deadline) s.CheckForMessages();
        s.receiveFilter = nullptr;
        Bytes answer;
        if (ended && from.socket->ReceivePacket(from.packet) > 0) {
            answer.assign(from.packet->Data(), from.packet->Data() + from.packet->Length());
        }
        return answer;
    }

    RecordingSystem m_system;
    KeyedPak m_pak;
    ScopedGame<> m_game;
    SessionInRole m_host{NETROLE_HOST};
    mapInfo_t m_map;
    Endpoint m_own, m_client, m_stranger;
};

TEST_F(HostAnswers, AStrangersQueryWithNineFieldsUnderItsKey) {
    const Bytes answer = Ask(m_stranger, Frame(QueryPayload(QUERY_KEY), qelNetwork::DEFAULT_KEY));
    Bytes payload;
    ASSERT_TRUE(Unframe(answer, QUERY_KEY, payload)) << answer.size() << " bytes";
    const ReadInfo info = ReadInfoPayload(payload);
    ASSERT_TRUE(info.complete);
    EXPECT_EQ(info.host, "Ann");
    EXPECT_EQ(info.map, "demo");
    EXPECT_EQ(info.mode, "Sor Match");
    EXPECT_EQ(info.players, 3);
    EXPECT_EQ(info.maxPlayers, 16);
    EXPECT_EQ(info.version, "1.5.2");
    EXPECT_EQ(info.key, "00ff");
    EXPECT_EQ(info.mods, "x.qpf y.qpf");
}

TEST_F(HostAnswers, NobodyWhileLeavingAndNoNodeAsAStranger) {
    const Bytes query = Frame(QueryPayload(QUERY_KEY), qelNetwork::DEFAULT_KEY);
    m_host.session.leavePending = true;
    EXPECT_TRUE(Ask(m_stranger, query).empty());
    m_host.session.leavePending = false;
    // A node's datagrams are checked under its key: the query fails that
    // check, and under the node's key it is no datagram a node sends.
    EXPECT_TRUE(Ask(m_client, query).empty());
    EXPECT_TRUE(Ask(m_client, Frame(QueryPayload(QUERY_KEY), NODE_KEY)).empty());
    EXPECT_EQ(m_host.session.NetNodes[1].state, NETN_INGAME);
    // A query cut before its key is not answered.
    EXPECT_TRUE(Ask(m_stranger, Frame({3, 0, 0}, qelNetwork::DEFAULT_KEY)).empty());
    // And the same stranger is answered once the host plays on.
    EXPECT_FALSE(Ask(m_stranger, query).empty());
}

uint64 s_queryClock = 0;
uint64 QueryClock() { return s_queryClock; }

// A forged query draws an answer nine times its size, so a host answers a
// few a second to one machine (whatever its port) and a few dozen in all;
// the rest are dropped as hostile.
TEST_F(HostAnswers, QueriesAreAnsweredAFewASecondPerMachineAndAFewDozenInAll) {
    qelNetwork& s = m_host.session;
    s.transport = &g_networkUDPSDL;
    s.wallClock = QueryClock;
    s_queryClock = 7'000'000;
    const Bytes query = Frame(QueryPayload(QUERY_KEY), qelNetwork::DEFAULT_KEY);
    // Sends each socket's count of queries, lets the host read them all and
    // gives how many answers each socket got.
    const auto flood = [&](const std::vector<std::pair<const loopback::PlainSocket*, int32>>& senders) {
        const int32 before = s.hostileDatagrams;
        int32 sent = 0;
        for (const auto& [socket, count] : senders) {
            for (int32 i = 0; i < count; i++) socket->SendTo(query, m_own.Address());
            sent += count;
        }
        std::vector<int32> answers(senders.size(), 0);
        int32 answered = 0;
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (answered + s.hostileDatagrams - before < sent && std::chrono::steady_clock::now() < deadline) {
            s.CheckForMessages();
            for (size_t i = 0; i < senders.size(); i++) {
                netAddress_t from = 0;
                while (!senders[i].first->Receive(from, 0).empty()) {
                    answers[i]++;
                    answered++;
                }
            }
        }
        EXPECT_EQ(answered + s.hostileDatagrams - before, sent) << "every query answered or counted as hostile";
        return answers;
    };
    loopback::PlainSocket first;
    loopback::PlainSocket samePlace;
    EXPECT_EQ(flood({{&first, 20}}), std::vector<int32>{qelNetwork::STRANGER_ANSWERS_PER_MACHINE});
    EXPECT_EQ(s.hostileDatagrams, 20 - qelNetwork::STRANGER_ANSWERS_PER_MACHINE);
    EXPECT_EQ(flood({{&samePlace, 1}}), std::vector<int32>{0}) << "another port of the same machine";
    // Forty other machines, one query each: the second's allowance in all
    // runs out first.
    std::vector<std::unique_ptr<loopback::PlainSocket>> machines;
    std::vector<std::pair<const loopback::PlainSocket*, int32>> senders;
    for (int32 i = 0; i < 40; i++) {
        machines.push_back(std::make_unique<loopback::PlainSocket>(("127.0.1." + std::to_string(i + 1)).c_str()));
        senders.push_back({machines.back().get(), 1});
    }
    int32 answeredMachines = 0;
    for (int32 answers : flood(senders)) answeredMachines += answers;
    EXPECT_EQ(answeredMachines, qelNetwork::STRANGER_ANSWERS_PER_SECOND - qelNetwork::STRANGER_ANSWERS_PER_MACHINE);
    // A second later the querier of a server list is answered again.
    s_queryClock += 1000;
    EXPECT_EQ(flood({{&samePlace, 1}}), std::vector<int32>{1});
    // A query without the padding draws an answer no longer than itself:
    // what fits of the first field.
    s_queryClock += 1000;
    Bytes bare = {3};
    PutBigEndian(bare, QUERY_KEY);
    const Bytes bareQuery = Frame(bare, qelNetwork::DEFAULT_KEY);
    samePlace.SendTo(bareQuery, m_own.Address());
    netAddress_t from = 0;
    Bytes answer;
    for (int32 i = 0; i < 200 && answer.empty(); i++) {
        s.CheckForMessages();
        answer = samePlace.Receive(from, 5);
    }
    Bytes cut;
    ASSERT_TRUE(Unframe(answer, QUERY_KEY, cut));
    EXPECT_LE(answer.size(), bareQuery.size());
    Bytes expected = {3};
    PutString(expected, "Ann");
    EXPECT_EQ(cut, expected);
    s.transport = nullptr;
    s.wallClock = nullptr;
}

TEST_F(HostAnswers, AFieldThatDoesNotFitIsDroppedWithThoseAfterIt) {
    m_map.levelName = std::string(1200, 'm').c_str();
    qelPacketBuffer built;
    m_host.session.BuildServerInfo(built);
    EXPECT_TRUE(built.Error());
    Bytes expected = {3};
    PutString(expected, "Ann");
    EXPECT_EQ(Bytes(built.GetData(), built.GetData() + built.GetLength()), expected);

    // What fits still goes out; the querier reads the rest as empty.
    m_host.session.SendServerInfo(m_stranger.Address(), QUERY_KEY);
    ASSERT_GT(loopback::ReceiveWithin(m_stranger.socket, m_stranger.packet), 0);
    Bytes payload;
    ASSERT_TRUE(Unframe(Bytes(m_stranger.packet->Data(), m_stranger.packet->Data() + m_stranger.packet->Length()),
                        QUERY_KEY, payload));
    EXPECT_EQ(payload, expected);

    m_host.session.packet = nullptr;
    m_system.Forget();
    m_host.session.SendServerInfo(m_stranger.Address(), QUERY_KEY);
    EXPECT_EQ(m_system.All(), "qelNetwork::SendPacketToAddress: Can't send if pack data is NULL\n");
}

// ---- Through the group address ----

// Inside the namespace: a host on port 5029 and a querier that asks twice in
// a row before the host reads; "ok" or what went wrong.
std::string HostAndQuerierMeet() {
    const std::string route = netnamespace::RouteMulticastOnLoopback();
    if (!route.empty()) return route;
    RecordingSystem system;
    KeyedPak pak;
    ScopedGame<> game;
    game->GetPlayer(0)->m_name = "Ann";
    SessionInRole host(NETROLE_HOST);
    host.session.socket = g_networkUDPSDL.OpenDefaultSocket(qelNetwork::DEFAULT_PORT);
    host.session.packet = g_networkUDPSDL.AllocDefaultPacket();
    if (!host.session.socket || !host.session.packet) return "no socket on port 5029";
    host.session.NetNodes[0].players.Push(0);
    qelNetwork querier;
    querier.SendLANBroadcast(qelLANSearch::GROUP_ADDRESS, qelNetwork::DEFAULT_PORT);
    querier.SendLANBroadcast(qelLANSearch::GROUP_ADDRESS, qelNetwork::DEFAULT_PORT);
    std::string found;
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (querier.LANServers().Length() == 0 && std::chrono::steady_clock::now() < deadline) {
        host.session.CheckForMessages();
        querier.ReadLANReplies();
    }
    // Time for the first query's answer, which must not be listed.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < settle) {
        host.session.CheckForMessages();
        querier.ReadLANReplies();
    }
    std::string answer = "ok";
    if (querier.LANServers().Length() != 1) {
        answer = "listed " + std::to_string(querier.LANServers().Length()) + " servers";
    } else if (!(querier.LANServers()[0].display == "[1.5.2] Ann (1/16) :  : ")) {
        answer = std::string("display ") + querier.LANServers()[0].display.c_str();
    } else if (loopback::PortOf(querier.LANServers()[0].address) != qelNetwork::DEFAULT_PORT) {
        answer = "the answer's port " + std::to_string(loopback::PortOf(querier.LANServers()[0].address));
    }
    g_networkUDPSDL.FreeSocketPacket(host.session.packet, host.session.socket);
    host.session.socket = nullptr;
    host.session.packet = nullptr;
    return answer;
}

TEST(LANGroup, AHostAndAQuerierFindEachOtherAndOnlyTheLastQueryCounts) {
    const std::string answer = netnamespace::Run(HostAndQuerierMeet);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace lanDiscoveryTest