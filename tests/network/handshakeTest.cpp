// The connection handshake over real UDP sockets on 127.0.0.1: a host session
// receives connect requests that the test frames byte by byte from the wire
// layout (zlib's CRC-32 as the oracle), and the test reads the host's answer
// the same way. Also the client's side (the accept, the reject, the bare
// disconnect), bans, and the time-outs counted in frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/particles/particle.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/buildPaths.h"
#include "support/framedBytes.h"
#include "support/hudStandIn.h"
#include "support/keyedPak.h"
#include "support/loopbackEndpoint.h"
#include "support/recordingMenuManager.h"
#include "support/recordingOverlay.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/scopedEnv.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

extern qelCvar sv_maxplayers;
extern qelCvar cl_networktickmod;
extern qelCvar cl_multithreadpackets;

namespace handshakeTest {

using framedbytes::Bytes;
using framedbytes::PutBigEndian;
using framedbytes::PutString;
using framedbytes::TakeString;

constexpr uint32 DEFAULT_KEY = 0x5EC7A11Du;
constexpr uint32 CLIENT_KEY = 0x0BADC0DEu;

// A connect request as a client of any build could write it.
struct Request {
    uint32 key = CLIENT_KEY;
    std::string hash;
    std::string engine = "Qel Engine";
    std::string build = "Mirel-4";
    std::vector<uint8> engineVersion = {3, 4};
    std::string title = "Sorvan 2 ZT";
    std::vector<uint8> gameVersion = {1, 5, 2};
    std::vector<std::pair<std::string, std::string>> players;
    uint8 divisor = 1;
    // The host's challenge carried back; 0 for none.
    uint32 challenge = 0;
    // Written after the challenge.
    Bytes appended;

    Bytes Payload() const {
        Bytes out{1};
        PutBigEndian(out, key);
        PutString(out, hash);
        PutString(out, engine);
        PutString(out, build);
        out.insert(out.end(), engineVersion.begin(), engineVersion.end());
        PutString(out, title);
        out.insert(out.end(), gameVersion.begin(), gameVersion.end());
        out.push_back(static_cast<uint8>(players.size()));
        for (const auto& [name, skin] : players) {
            PutString(out, name);
            PutString(out, skin);
        }
        out.push_back(divisor);
        PutBigEndian(out, challenge);
        out.insert(out.end(), appended.begin(), appended.end());
        return out;
    }
    // The payload up to the end of the versions (the fixed part).
    size_t FixedLength() const {
        Request fixed = *this;
        fixed.players.clear();
        return fixed.Payload().size() - 6 - appended.size();
    }
};

Request WithPlayers(int32 count) {
    Request r;
    for (int32 i = 0; i < count; i++) r.players.push_back({"P" + std::to_string(i), "skin" + std::to_string(i)});
    return r;
}

// A wall clock the test moves.
uint64 s_wallNow = 0;
uint64 WallNow() { return s_wallNow; }

// What the host answered: an accept, a reject, or nothing before the
// server answer that followed the request.
struct Answer {
    enum Kind { NONE, ACCEPT, REJECT, CHALLENGE } kind = NONE;
    uint32 challenge = 0;
    size_t bytes = 0;
    int32 node = -1;
    std::vector<int32> ids;
    int32 serverFlag = -1;
    int32 hostDivisor = -1;
    uint32 proof = 0;
    std::string reason;
    std::string detail;
};

// A host on a loopback socket with players 0 and 1 on its own node.
class Handshake : public testing::Test {
protected:
    void SetUp() override {
        m_game->m_gameState = GAMESTATE_NETWORK;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        for (int32 id = 0; id < MAX_NETPLAYERS; id++) m_game->GetPlayer(id)->m_netNode = -1;
        m_host.session.ClearNode(1);
        m_host.session.NetNodes[0].players.Push(0);
        m_host.session.NetNodes[0].players.Push(1);
        m_game->GetPlayer(0)->m_netNode = 0;
        m_game->GetPlayer(1)->m_netNode = 0;
        m_host.session.socket = m_own.socket;
        m_host.session.packet = m_own.packet;
        m_host.session.serverFlag = true;
        m_host.session.SetNodeTickRate(0, HOST_DIVISOR);
    }
    void TearDown() override {
        m_host.session.socket = nullptr;
        m_host.session.packet = nullptr;
    }

    // Sends the payload under the key, then from another socket a request
    // of another build as a marker, which is always refused: the host reads
    // its datagrams in the order they came, so its answer to the payload, if
    // any, is sent before the marker's. (Server queries would not do: a
    // host answers only a few a second.)
    Answer Exchange(const loopback::PlainSocket& from, const Bytes& payload, uint32 frameKey, uint32 answerKey) {
        // Each exchange in a second of its own: the answers to unproven
        // addresses this machine is allowed are not what these cases test.
        m_host.session.strangerWindowOpen = false;
        from.SendTo(framedbytes::Frame(payload, frameKey), m_own.Address());
        Answer answer;
        for (const Bytes& datagram : Burst(from)) {
            Bytes reply;
            EXPECT_TRUE(framedbytes::Unframe(datagram, answerKey, reply)) << "answer framed under the request's key";
            EXPECT_EQ(answer.kind, Answer::NONE) << "one answer to one request";
            answer.bytes = datagram.size();
            Parse(reply, answer);
        }
        return answer;
    }
    // The request, and once more carrying the challenge when it drew one.
    Answer Send(const Request& request, const loopback::PlainSocket* from = nullptr) {
        const loopback::PlainSocket& socket = from ? *from : m_client;
        const Answer first = Exchange(socket, request.Payload(), DEFAULT_KEY, request.key);
        if (first.kind != Answer::CHALLENGE) return first;
        Request again = request;
        again.challenge = first.challenge;
        return Exchange(socket, again.Payload(), DEFAULT_KEY, request.key);
    }

    // Sends the marker and waits for its answer, then takes every datagram
    // waiting at the socket: the answers to what it sent before.
    std::vector<Bytes> Burst(const loopback::PlainSocket& from) {
        m_host.session.strangerWindowOpen = false;
        Request marker;
        marker.build = "marker";
        m_marker.SendTo(framedbytes::Frame(marker.Payload(), DEFAULT_KEY), m_own.Address());
        bool marked = false;
        for (int32 attempt = 0; attempt < 200 && !marked; attempt++) {
            m_host.session.CheckForMessages();
            netAddress_t sender = 0;
            marked = !m_marker.Receive(sender, 10).empty();
        }
        EXPECT_TRUE(marked) << "the marker was never answered";
        std::vector<Bytes> answers;
        netAddress_t sender = 0;
        for (Bytes datagram = from.Receive(sender, 0); !datagram.empty(); datagram = from.Receive(sender, 0)) {
            answers.push_back(datagram);
        }
        return answers;
    }

    static void Parse(const Bytes& reply, Answer& answer) {
        ASSERT_FALSE(reply.empty());
        size_t at = 1;
        if (reply[0] == 2) {
            answer.kind = Answer::REJECT;
            ASSERT_TRUE(TakeString(reply, at, answer.reason));
            ASSERT_TRUE(TakeString(reply, at, answer.detail));
            EXPECT_EQ(at, reply.size());
            return;
        }
        if (reply[0] == 11) {
            ASSERT_EQ(reply.size(), 5u);
            answer.kind = Answer::CHALLENGE;
            for (size_t i = 1; i < 5; i++) answer.challenge = (answer.challenge << 8) | reply[i];
            return;
        }
        ASSERT_EQ(reply[0], 1);
        ASSERT_GE(reply.size(), 5u);
        answer.kind = Answer::ACCEPT;
        answer.node = reply[at++];
        const size_t count = reply[at++];
        ASSERT_EQ(reply.size(), 3 + count + 2 + 4);
        for (size_t i = 0; i < count; i++) answer.ids.push_back(reply[at++]);
        answer.serverFlag = reply[at++];
        answer.hostDivisor = reply[at++];
        for (int32 i = 0; i < 4; i++) answer.proof = (answer.proof << 8) | reply[at++];
    }

    // The acknowledgement of slot 0 a client answers an accept with, echoing
    // the proof; the host proves the node before the call returns.
    void Prove(const loopback::PlainSocket& from, int32 node, uint32 proof, uint32 key = CLIENT_KEY) {
        Bytes ack{9};
        PutBigEndian(ack, 0u);
        PutBigEndian(ack, proof);
        from.SendTo(framedbytes::Frame(ack, key), m_own.Address());
        for (int32 i = 0; i < 500 && m_host.session.NetNodes[node].awaitingProof; i++) {
            m_host.session.CheckForMessages();
            usleep(1000);
        }
        ASSERT_TRUE(m_host.session.IsNodeProven(node));
    }

    int32 NodesInUse() const {
        int32 count = 0;
        for (int32 n = 0; n < MAX_NETNODES; n++) count += m_host.session.IsNodeInUse(n);
        return count;
    }

    static constexpr int32 HOST_DIVISOR = 2;

    RecordingSystem m_system;
    KeyedPak m_pak;
    ScopedGame<> m_game;
    RecordingMenuManager m_menus;
    struct HudLines : HudStandIn {
        void AddMessage(const qelStr& text, const qelColor4b&) override { lines.emplace_back(text.c_str()); }
        std::vector<std::string> lines;
    } m_hud;
    qelHud* m_savedHud = std::exchange(g_pHud, &m_hud);
    SessionInRole m_host{NETROLE_HOST};
    loopback::Endpoint m_own;
    loopback::PlainSocket m_client;
    loopback::PlainSocket m_marker;

public:
    ~Handshake() override { g_pHud = m_savedHud; }
};

struct RequestCase {
    const char* name;
    Request request;
    int32 maxPlayers;
    std::string mods;
    // The expected answer: a reject's reason and detail, or an accept's ids.
    std::string reason;
    std::string detail;
    std::vector<int32> ids;
    int32 tickMod = 1;
};

std::vector<RequestCase> RequestCases() {
    std::vector<RequestCase> cases;
    const char* const badHeader = "Client is incompatible, out of date or malformed";
    cases.push_back({"ThreePlayersFindTwoFreeSlots", WithPlayers(3), 4, "", "Server full",
                     "Not enough slots for all players", {}});
    cases.push_back({"TwoPlayersGetTheNextFreeIds", WithPlayers(2), 4, "", "", "", {2, 3}});
    cases.push_back({"NoPlayersStillGetANode", WithPlayers(0), 4, "", "", "", {}});
    Request newer = WithPlayers(1);
    newer.gameVersion = {1, 5, 3};
    cases.push_back({"ANewerGameIsAnotherBuild", newer, 16, "", "Build mismatch",
                     "Server Qel Engine (Mirel-4) 3.4 Sorvan 2 ZT 1.5.2\nClient Qel Engine (Mirel-4) 3.4 Sorvan 2 ZT 1.5.3",
                     {}});
    Request otherEngine = WithPlayers(1);
    otherEngine.engine = "qel engine";
    otherEngine.engineVersion = {3, 5};
    otherEngine.appended = {0};
    cases.push_back({"NamesCompareCaseSensitivelyAndBeforeTheLength", otherEngine, 16, "", "Build mismatch",
                     "Server Qel Engine (Mirel-4) 3.4 Sorvan 2 ZT 1.5.2\nClient qel engine (Mirel-4) 3.5 Sorvan 2 ZT 1.5.2",
                     {}});
    // Its script messages carry no length: it would misread this build's.
    Request olderMessages = WithPlayers(1);
    olderMessages.build = "Mirel";
    cases.push_back({"ABuildOfTheOlderMessagesIsAnotherBuild", olderMessages, 16, "", "Build mismatch",
                     "Server Qel Engine (Mirel-4) 3.4 Sorvan 2 ZT 1.5.2\nClient Qel Engine (Mirel) 3.4 Sorvan 2 ZT 1.5.2",
                     {}});
    // It would read a challenge as nothing and time out.
    Request noChallenge = WithPlayers(1);
    noChallenge.build = "Mirel-3";
    cases.push_back({"ABuildWithoutTheChallengeIsAnotherBuild", noChallenge, 16, "", "Build mismatch",
                     "Server Qel Engine (Mirel-4) 3.4 Sorvan 2 ZT 1.5.2\nClient Qel Engine (Mirel-3) 3.4 Sorvan 2 ZT 1.5.2",
                     {}});
    // It would never echo an accept's proof.
    Request noProof = WithPlayers(1);
    noProof.build = "Mirel-2";
    cases.push_back({"ABuildWithoutTheProofIsAnotherBuild", noProof, 16, "", "Build mismatch",
                     "Server Qel Engine (Mirel-4) 3.4 Sorvan 2 ZT 1.5.2\nClient Qel Engine (Mirel-2) 3.4 Sorvan 2 ZT 1.5.2",
                     {}});
    Request appended = WithPlayers(1);
    appended.appended = {0};
    cases.push_back({"OneByteAppendedIsABadHeader", appended, 16, "", "Bad header", badHeader, {}});
    Request otherHash = WithPlayers(1);
    otherHash.hash = "00ff";
    cases.push_back({"AnotherPackageWithoutMods", otherHash, 16, "", "QPF Key mismatch",
                     "Server QPF hash: 3a5c\nNo additional mods", {}});
    cases.push_back({"AnotherPackageWithMods", otherHash, 16, "a.qpf b.qpf", "QPF Key mismatch",
                     "Server QPF hash: 3a5c\nMods included:\na.qpf\nb.qpf", {}});
    Request hashAndLength = otherHash;
    hashAndLength.appended = {7, 7};
    cases.push_back({"TheLengthIsCheckedBeforeThePackage", hashAndLength, 16, "", "Bad header", badHeader, {}});
    cases.push_back({"FivePlayersAreMoreThanOneMachineHas", WithPlayers(5), 16, "", "Bad header", badHeader, {}});
    Request longName = WithPlayers(1);
    longName.players[0].first = std::string(65, 'n');
    cases.push_back({"ANameOf65CharactersIsRefused", longName, 16, "", "Bad header", badHeader, {}});
    Request longSkin = WithPlayers(1);
    longSkin.players[0].second = std::string(65, 's');
    cases.push_back({"ASkinOf65CharactersIsRefused", longSkin, 16, "", "Bad header", badHeader, {}});
    Request longest = WithPlayers(1);
    longest.players[0] = {std::string(64, 'n'), std::string(64, 's')};
    cases.push_back({"SixtyFourCharactersAreAccepted", longest, 16, "", "", "", {2}});
    Request zeroDivisor = WithPlayers(1);
    zeroDivisor.divisor = 0;
    cases.push_back({"ADivisorOf0IsKeptAs1", zeroDivisor, 16, "", "", "", {2}, 1});
    Request hugeDivisor = WithPlayers(1);
    hugeDivisor.divisor = 200;
    cases.push_back({"ADivisorOf200IsKeptAs10", hugeDivisor, 16, "", "", "", {2}, 10});
    cases.push_back({"OnePlayerWithOneSlotLeft", WithPlayers(1), 3, "", "", "", {2}});
    cases.push_back({"NoSlotLeftUnderTheLimit", WithPlayers(1), 2, "", "Server full",
                     "Not enough slots for all players", {}});
    return cases;
}

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

// Before a sender has shown that it receives at its address, a reject is no
// longer than the request datagram: the detail is cut to what fits after
// the checksum, the type, the reason and the detail's one-byte length.
std::string CutToRequest(const std::string& detail, const std::string& reason, size_t requestBytes) {
    const long room = static_cast<long>(requestBytes) - 4 - 1 - 1 - static_cast<long>(reason.size()) - 1;
    return room <= 0 ? std::string() : detail.substr(0, static_cast<size_t>(room));
}

bool BeforeTheChallenge(const std::string& reason) {
    return reason == "Banned" || reason == "Build mismatch" || reason == "Bad header";
}

class HandshakeRequests : public Handshake, public testing::WithParamInterface<RequestCase> {};

TEST_P(HandshakeRequests, TheHostAnswersAsTheChecksSay) {
    const RequestCase& c = GetParam();
    m_pak.key = "3a5c";
    m_pak.mods = c.mods;
    Request request = c.request;
    if (request.hash.empty()) request.hash = m_pak.key;
    ScopedCvar maxPlayers(sv_maxplayers, std::to_string(c.maxPlayers).c_str());
    const Answer answer = Send(request);
    if (!c.reason.empty()) {
        ASSERT_EQ(answer.kind, Answer::REJECT);
        EXPECT_EQ(answer.reason, c.reason);
        const size_t requestBytes = request.Payload().size() + 4;
        EXPECT_EQ(answer.detail, BeforeTheChallenge(c.reason) ? CutToRequest(c.detail, c.reason, requestBytes) : c.detail);
        EXPECT_LE(answer.bytes, BeforeTheChallenge(c.reason) ? requestBytes : 1200u);
        EXPECT_EQ(NodesInUse(), 1) << "a refused client gets no node";
        for (int32 id = 2; id < MAX_NETPLAYERS; id++) EXPECT_EQ(m_game->GetPlayer(id)->m_netNode, -1) << id;
        // A sender that proved its address is named with the reason, in one
        // line; one that did not is only counted.
        std::vector<std::string> refusals;
        std::istringstream all(m_system.All());
        for (std::string line; std::getline(all, line);) {
            if (line.rfind("qelNetwork: refused ", 0) == 0) refusals.push_back(line);
        }
        if (BeforeTheChallenge(c.reason)) {
            EXPECT_EQ(refusals.size(), 0u);
            return;
        }
        ASSERT_EQ(refusals.size(), 1u) << m_system.All();
        const std::string named = "qelNetwork: refused player P0 from 127.0.0.1:" + std::to_string(m_client.Port()) +
                                  ": " + c.reason + " (";
        EXPECT_EQ(refusals[0].rfind(named, 0), 0u) << refusals[0];
        return;
    }
    ASSERT_EQ(answer.kind, Answer::ACCEPT) << answer.reason << ": " << answer.detail;
    EXPECT_EQ(answer.node, 1);
    EXPECT_EQ(answer.ids, c.ids);
    EXPECT_EQ(answer.serverFlag, 1);
    EXPECT_EQ(answer.hostDivisor, HOST_DIVISOR) << "the host's own divisor";
    const qelNetNode& node = m_host.session.NetNodes[1];
    EXPECT_EQ(node.state, NETN_INGAME);
    EXPECT_EQ(node.address, m_client.Address());
    EXPECT_EQ(node.key, CLIENT_KEY);
    EXPECT_EQ(node.tickMod, c.tickMod);
    for (size_t i = 0; i < c.ids.size(); i++) {
        const qelPlayer* player = m_game->GetPlayer(c.ids[i]);
        EXPECT_EQ(player->m_netNode, 1);
        EXPECT_EQ(player->m_name, qelStr(request.players[i].first.c_str()));
        EXPECT_EQ(player->m_skinName, qelStr(request.players[i].second.c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, HandshakeRequests, testing::ValuesIn(RequestCases()),
                         [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// Hostile requests: each cut short somewhere or lying about a length. The
// host answers what the checks say and never reads past the end.
TEST_F(Handshake, CutAndLyingRequestsAreDroppedOrRefused) {
    const char* const badHeader = "Client is incompatible, out of date or malformed";
    const Request whole = WithPlayers(1);
    const Bytes full = whole.Payload();
    const size_t fixed = whole.FixedLength();
    struct Cut {
        const char* name;
        Bytes payload;
        const char* reason;  // null: no answer at all
    };
    Bytes lyingString(full.begin(), full.begin() + 5);
    lyingString.push_back(120);  // a package hash of 120 bytes, with 10 left
    lyingString.insert(lyingString.end(), 10, 'x');
    Bytes manyPlayers(full.begin(), full.begin() + static_cast<long>(fixed));
    manyPlayers.push_back(255);
    for (int32 i = 0; i < 10; i++) PutString(manyPlayers, "p");
    Bytes lyingName(full.begin(), full.begin() + static_cast<long>(fixed));
    lyingName.push_back(1);
    lyingName.push_back(0xFF);  // a name length that runs on past the end
    lyingName.push_back(0xFF);
    lyingName.push_back(0x7F);
    const std::vector<Cut> cuts = {
        {"the type alone", Bytes{1}, nullptr},
        {"cut in the key", Bytes(full.begin(), full.begin() + 3), nullptr},
        {"cut after the key", Bytes(full.begin(), full.begin() + 5), nullptr},
        {"cut in the versions", Bytes(full.begin(), full.begin() + static_cast<long>(fixed) - 1), nullptr},
        {"a string longer than the datagram", lyingString, nullptr},
        {"cut after the versions", Bytes(full.begin(), full.begin() + static_cast<long>(fixed)), "Bad header"},
        {"cut before the divisor", Bytes(full.begin(), full.end() - 1), "Bad header"},
        {"255 players", manyPlayers, "Bad header"},
        {"a name running past the end", lyingName, "Bad header"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const Answer answer = Exchange(m_client, cut.payload, DEFAULT_KEY, CLIENT_KEY);
        if (!cut.reason) {
            EXPECT_EQ(answer.kind, Answer::NONE);
        } else {
            ASSERT_EQ(answer.kind, Answer::REJECT);
            EXPECT_EQ(answer.reason, cut.reason);
            EXPECT_EQ(answer.detail, CutToRequest(badHeader, "Bad header", cut.payload.size() + 4));
        }
        EXPECT_EQ(NodesInUse(), 1);
    }
}

TEST_F(Handshake, AFullNodeTableRefusesAfterThePlayerIds) {
    for (int32 n = 1; n < MAX_NETNODES; n++) {
        m_host.session.NetNodes[n].state = NETN_INGAME;
        m_host.session.NetNodes[n].address = loopback::Address(static_cast<uint16>(40000 + n));
    }
    EXPECT_EQ(Send(WithPlayers(0)).detail, "No node slots free");
    // With no player slot either, the slots are what is reported.
    ScopedCvar maxPlayers(sv_maxplayers, "2");
    EXPECT_EQ(Send(WithPlayers(1)).detail, "Not enough slots for all players");
}

TEST_F(Handshake, ARepeatedRequestGetsTheSameAcceptAndNoSecondNode) {
    s_wallNow = 3'000'000;
    m_host.session.wallClock = WallNow;
    const Request request = WithPlayers(2);
    const Answer first = Send(request);
    ASSERT_EQ(first.kind, Answer::ACCEPT);
    // Under the default key, as a client that missed the accept sends it a
    // second later, and under its own key; a request within the same second
    // is not answered, so that forged requests draw at most one accept a
    // second.
    EXPECT_EQ(Send(request).kind, Answer::NONE);
    s_wallNow += 1000;
    const Answer again = Send(request);
    s_wallNow += 1000;
    const Answer underOwnKey = Exchange(m_client, request.Payload(), CLIENT_KEY, CLIENT_KEY);
    m_host.session.wallClock = nullptr;
    for (const Answer* answer : {&again, &underOwnKey}) {
        ASSERT_EQ(answer->kind, Answer::ACCEPT);
        EXPECT_EQ(answer->node, first.node);
        EXPECT_EQ(answer->ids, first.ids);
        EXPECT_EQ(answer->serverFlag, first.serverFlag);
        EXPECT_EQ(answer->hostDivisor, first.hostDivisor);
    }
    EXPECT_EQ(NodesInUse(), 2);
    EXPECT_EQ(m_game->GetPlayer(4)->m_netNode, -1) << "no further ids taken";
}

// Every connect opens a new port: the ban holds for the kicked machine's
// address whatever its port, and the kicked client is told why.
TEST_F(Handshake, AKickedMachineIsBannedWhateverItsPortUntilTheNextServer) {
    m_host.session.transport = &g_networkUDPSDL;
    const Request request = WithPlayers(1);
    const Answer accept = Send(request);
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    Prove(m_client, accept.node, accept.proof);
    m_host.session.KickAndBan(0);
    EXPECT_EQ(m_host.session.banList.Length(), 0u) << "a zero address bans nobody";
    m_host.session.KickAndBan(m_client.Address());
    EXPECT_FALSE(m_host.session.IsNodeInUse(1));
    Bytes kicked{2};
    PutString(kicked, "Kicked from the game");
    PutString(kicked, "The host has kicked you from this game; you cannot rejoin it");
    int32 notices = 0;
    netAddress_t from = 0;
    for (Bytes datagram = m_client.Receive(from, 500); !datagram.empty(); datagram = m_client.Receive(from, 100)) {
        Bytes payload;
        ASSERT_TRUE(framedbytes::Unframe(datagram, request.key, payload)) << "under the client's key";
        EXPECT_EQ(framedbytes::Inflated(payload), kicked);
        notices++;
    }
    EXPECT_EQ(notices, qelNetwork::DISCONNECT_REPEATS);

    const Answer banned = Send(request);
    EXPECT_EQ(banned.reason, "Banned");
    EXPECT_EQ(banned.detail, CutToRequest("You have been kicked from this session previously and cannot rejoin",
                                          "Banned", request.Payload().size() + 4));
    // Refused before anything else is read, but a request shorter than the
    // reject draws nothing.
    EXPECT_EQ(Exchange(m_client, Bytes{1, 0, 0, 0, 9}, DEFAULT_KEY, 9).kind, Answer::NONE);
    loopback::PlainSocket newPort;
    ASSERT_NE(newPort.Port(), m_client.Port());
    EXPECT_EQ(Exchange(newPort, request.Payload(), DEFAULT_KEY, request.key).reason, "Banned") << "a new port";
    // Another machine is welcome.
    loopback::PlainSocket otherMachine("127.0.0.2");
    EXPECT_EQ(Send(request, &otherMachine).kind, Answer::ACCEPT);
    // A new server forgets the bans.
    m_host.session.socket = nullptr;
    m_host.session.packet = nullptr;
    ASSERT_EQ(m_host.session.SpawnManagedServer(), 0);
    EXPECT_EQ(m_host.session.banList.Length(), 0u);
    m_host.session.Shutdown();
}

// A player's address used to bounce accepts onto the player: a forged
// 5-byte "connect" under the default key draws nothing (the accept is
// longer), and a burst of whole requests, forged or the client's own
// repeats, draws one accept a second, no longer than the request.
TEST_F(Handshake, RepeatedRequestsFromAPlayersAddressDrawOneAcceptASecondNoLongerThanThemselves) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    s_wallNow = 3'500'000;
    m_host.session.wallClock = WallNow;
    const Request request = WithPlayers(1);
    const Answer accept = Send(request);
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    Prove(m_client, accept.node, accept.proof);
    const auto burst = [&](const Bytes& datagram, int32 count) {
        for (int32 i = 0; i < count; i++) m_client.SendTo(datagram, m_own.Address());
        return Burst(m_client);
    };
    const Bytes shortConnect = framedbytes::Frame({1, 0x0B, 0xAD, 0xC0, 0xDE}, DEFAULT_KEY);
    ASSERT_EQ(shortConnect.size(), 9u);
    const Bytes underDefaultKey = framedbytes::Frame(request.Payload(), DEFAULT_KEY);
    const Bytes underOwnKey = framedbytes::Frame(request.Payload(), CLIENT_KEY);
    EXPECT_EQ(burst(shortConnect, 50).size(), 0u) << "an accept of 14 bytes for 9";
    for (int32 second = 0; second < 3; second++) {
        SCOPED_TRACE(second);
        s_wallNow += 1000;
        std::vector<Bytes> answers = burst(underDefaultKey, 25);
        for (const Bytes& more : burst(underOwnKey, 25)) answers.push_back(more);
        ASSERT_EQ(answers.size(), 1u) << "one accept a second";
        EXPECT_LE(answers[0].size(), underDefaultKey.size());
        Bytes payload;
        ASSERT_TRUE(framedbytes::Unframe(answers[0], CLIENT_KEY, payload));
        Answer parsed;
        Parse(payload, parsed);
        EXPECT_EQ(parsed.kind, Answer::ACCEPT);
        EXPECT_EQ(parsed.node, accept.node);
        EXPECT_EQ(parsed.proof, accept.proof);
    }
    EXPECT_EQ(NodesInUse(), 2);
    m_host.session.wallClock = nullptr;
}

// A client stopped long enough to be dropped ("Ping timeout"), then resumed:
// its traffic is a departed peer's, not hostile, and it is told why it was
// let go in a datagram no longer than one it sent, once a second at most;
// the client shows the reason at once.
TEST_F(Handshake, AClientLetGoIsToldWhyWhenItSpeaksAgain) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    s_wallNow = 7'500'000;
    m_host.session.wallClock = WallNow;
    Request joe = WithPlayers(1);
    joe.players[0].first = "Joe";
    const Answer accept = Send(joe);
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    Prove(m_client, accept.node, accept.proof);
    for (int32 frame = 0; frame < 200 && m_host.session.IsNodeInUse(accept.node); frame++) {
        s_wallNow += 200;
        m_host.session.RunFrame();
    }
    ASSERT_FALSE(m_host.session.IsNodeInUse(accept.node));
    ASSERT_FALSE(m_hud.lines.empty());
    ASSERT_EQ(m_hud.lines.back(), "Player Joe disconnected: Ping timeout");
    Burst(m_client);
    // Minutes later it resumes: acknowledgements (13 bytes) and command
    // blocks of the slots it never had acknowledged.
    s_wallNow += 120'000;
    Bytes ack{9};
    PutBigEndian(ack, 3u);
    PutBigEndian(ack, accept.proof);
    Bytes block{4};
    block.resize(80, 7);
    const Bytes ackDatagram = framedbytes::Frame(ack, CLIENT_KEY);
    const Bytes blockDatagram = framedbytes::Frame(block, CLIENT_KEY);
    const int32 hostileBefore = m_host.session.hostileDatagrams;
    const int32 departedBefore = m_host.session.departedDatagrams;
    const auto speak = [&](const Bytes& datagram, int32 count) {
        for (int32 i = 0; i < count; i++) m_client.SendTo(datagram, m_own.Address());
        return Burst(m_client);
    };
    EXPECT_EQ(speak(ackDatagram, 5).size(), 0u) << "the notice is longer than an acknowledgement";
    Bytes notice{2};
    PutString(notice, "Disconnected by the server");
    PutString(notice, "Ping timeout");
    const std::vector<Bytes> told = speak(blockDatagram, 20);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_LE(told[0].size(), blockDatagram.size());
    Bytes payload;
    ASSERT_TRUE(framedbytes::Unframe(told[0], CLIENT_KEY, payload)) << "under the client's key";
    EXPECT_EQ(payload, notice);
    EXPECT_EQ(speak(blockDatagram, 20).size(), 0u) << "the same second";
    s_wallNow += 1000;
    EXPECT_EQ(speak(blockDatagram, 20).size(), 1u) << "the next second";
    s_wallNow += 1000;
    EXPECT_EQ(speak(framedbytes::Frame(Bytes(40, 2), CLIENT_KEY), 3).size(), 0u) << "its own leave";
    EXPECT_EQ(m_host.session.hostileDatagrams, hostileBefore);
    EXPECT_EQ(m_host.session.departedDatagrams - departedBefore, 5 + 20 + 20 + 20 + 3);
    for (const std::string& w : m_system.Warnings()) EXPECT_EQ(w.find("hostile"), std::string::npos) << w;

    // The client, hearing that from its host's address, says why at once.
    loopback::Endpoint own;
    {
        SessionInRole client(NETROLE_CLIENT);
        client.session.socket = own.socket;
        client.session.packet = own.packet;
        client.session.connectionKey = CLIENT_KEY;
        client.session.NetNodes[0].address = m_client.Address();
        client.session.NetNodes[0].key = CLIENT_KEY;
        client.session.wallClock = WallNow;
        client.session.NetNodes[0].heardMs = s_wallNow;
        m_client.SendTo(told[0], own.Address());
        for (int32 i = 0; i < 500 && client.Role() == NETROLE_CLIENT; i++) {
            client.session.CheckForMessages();
            if (client.Role() == NETROLE_CLIENT) usleep(1000);
        }
        EXPECT_EQ(client.Role(), NETROLE_LOCAL);
        client.session.socket = nullptr;
        client.session.packet = nullptr;
        client.session.wallClock = nullptr;
    }
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"Disconnected by the server|Ping timeout"});
    EXPECT_NE(m_system.All().find("Disconnected by the server: Ping timeout\n"), std::string::npos);
    m_host.session.wallClock = nullptr;
}

// Forged requests from sixteen ports, each let go before it proved its
// address, after a real client was let go: the forged nodes are not kept
// with the peers let go, so the client, speaking again, is still known and
// told why, not taken for hostile.
TEST_F(Handshake, UnprovenNodesLetGoLeaveTheDepartedPlayersKnown) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    s_wallNow = 3'000'000;
    m_host.session.wallClock = WallNow;
    Request joe = WithPlayers(1);
    joe.players[0].first = "Joe";
    const Answer accept = Send(joe);
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    Prove(m_client, accept.node, accept.proof);
    m_host.session.DisconnectNode(accept.node, "Kicked by the host");
    Burst(m_client);
    for (int32 i = 0; i < qelNetwork::DEPARTED_PEERS; i++) {
        loopback::PlainSocket forger;
        const Answer forged = Send(WithPlayers(1), &forger);
        ASSERT_EQ(forged.kind, Answer::ACCEPT) << i;
        ASSERT_TRUE(m_host.session.IsNodeAwaitingProof(forged.node));
        m_host.session.DisconnectNode(forged.node, "Ping timeout");
    }
    s_wallNow += 60'000;
    const int32 hostileBefore = m_host.session.hostileDatagrams;
    const int32 departedBefore = m_host.session.departedDatagrams;
    Bytes block{4};
    block.resize(80, 7);
    m_client.SendTo(framedbytes::Frame(block, CLIENT_KEY), m_own.Address());
    const std::vector<Bytes> told = Burst(m_client);
    EXPECT_EQ(m_host.session.hostileDatagrams, hostileBefore);
    EXPECT_EQ(m_host.session.departedDatagrams, departedBefore + 1);
    ASSERT_EQ(told.size(), 1u);
    Bytes payload;
    ASSERT_TRUE(framedbytes::Unframe(told[0], CLIENT_KEY, payload));
    Bytes notice{2};
    PutString(notice, "Disconnected by the server");
    PutString(notice, "Kicked by the host");
    EXPECT_EQ(payload, notice);
    m_host.session.wallClock = nullptr;
}

// Two players refused 0.39 s apart: the first is named at once; the second,
// held by the one-line-a-second pacing, is named once its second is over,
// though no later refusal comes to carry it.
TEST_F(Handshake, ARefusalHeldByThePacingIsNamedWhenItsSecondIsOver) {
    s_wallNow = 9'000'000;
    m_host.session.wallClock = WallNow;
    ScopedCvar maxPlayers(sv_maxplayers, "2");
    const auto refusals = [&] {
        std::vector<std::string> lines;
        std::istringstream all(m_system.All());
        for (std::string line; std::getline(all, line);) {
            if (line.rfind("qelNetwork: refused ", 0) == 0) lines.push_back(line);
        }
        return lines;
    };
    Request third = WithPlayers(1);
    third.players[0].first = "ThirdRefused";
    Request fourth = WithPlayers(1);
    fourth.players[0].first = "FourthRefused";
    loopback::PlainSocket other;
    ASSERT_EQ(Send(third).reason, "Server full");
    const uint64 fourthAt = s_wallNow += 390;
    ASSERT_EQ(Send(fourth, &other).reason, "Server full");
    ASSERT_EQ(refusals().size(), 1u) << m_system.All();
    while (refusals().size() < 2 && s_wallNow < fourthAt + 2000) {
        s_wallNow += 50;
        m_host.session.RunFrame();
    }
    const std::vector<std::string> lines = refusals();
    ASSERT_EQ(lines.size(), 2u) << "nothing for the second within two seconds";
    const std::string reason = ": Server full (not enough slots for all players) ";
    EXPECT_EQ(lines[0], "qelNetwork: refused player ThirdRefused from 127.0.0.1:" + std::to_string(m_client.Port()) +
                            reason + "(1 refused since the last line, 1 in all)");
    EXPECT_EQ(lines[1], "qelNetwork: refused player FourthRefused from 127.0.0.1:" + std::to_string(other.Port()) +
                            reason + "(1 refused since the last line, 2 in all)");
    EXPECT_LE(s_wallNow - fourthAt, 1000u + 50u) << "written as its second ends";
    m_host.session.wallClock = nullptr;
}

// ---- Strangers ----

// The bytes of the datagrams waiting at the socket, read without waiting.
size_t DrainBytes(const loopback::PlainSocket& socket, int32* datagrams = nullptr) {
    size_t bytes = 0;
    netAddress_t from = 0;
    for (Bytes datagram = socket.Receive(from, 0); !datagram.empty(); datagram = socket.Receive(from, 0)) {
        bytes += datagram.size();
        if (datagrams) (*datagrams)++;
    }
    return bytes;
}

// A forger sends connect requests from a victim's address: each draws one
// challenge no longer than itself and nothing is kept, so the victim is
// sent nothing more and no node or player slot is taken.
TEST_F(Handshake, AForgedRequestDrawsOneChallengeNoLongerThanItselfAndHoldsNothing) {
    s_wallNow = 1'000'000;
    m_host.session.wallClock = WallNow;
    const Request request = WithPlayers(1);
    const Answer challenge = Exchange(m_client, request.Payload(), DEFAULT_KEY, CLIENT_KEY);
    ASSERT_EQ(challenge.kind, Answer::CHALLENGE);
    EXPECT_NE(challenge.challenge, 0u);
    EXPECT_LE(challenge.bytes, request.Payload().size() + 4);
    EXPECT_EQ(NodesInUse(), 1) << "no node for an address that has not answered";
    for (int32 id = 2; id < MAX_NETPLAYERS; id++) EXPECT_EQ(m_game->GetPlayer(id)->m_netNode, -1) << id;
    // The value holds for its sender's address and port and the request's
    // key, this ten-second window and the next; anything else is
    // challenged anew, and a request that carries it gets the accept.
    Request carried = request;
    carried.challenge = challenge.challenge ^ 1;
    EXPECT_EQ(Exchange(m_client, carried.Payload(), DEFAULT_KEY, CLIENT_KEY).kind, Answer::CHALLENGE) << "a wrong value";
    carried.challenge = challenge.challenge;
    loopback::PlainSocket otherPort;
    EXPECT_EQ(Exchange(otherPort, carried.Payload(), DEFAULT_KEY, CLIENT_KEY).kind, Answer::CHALLENGE) << "another port";
    Request otherKey = carried;
    otherKey.key = CLIENT_KEY + 1;
    EXPECT_EQ(Exchange(m_client, otherKey.Payload(), DEFAULT_KEY, otherKey.key).kind, Answer::CHALLENGE) << "another key";
    s_wallNow += 20'000;
    EXPECT_EQ(Exchange(m_client, carried.Payload(), DEFAULT_KEY, CLIENT_KEY).kind, Answer::CHALLENGE) << "20 s later";
    EXPECT_EQ(NodesInUse(), 1);
    const Answer fresh = Exchange(m_client, request.Payload(), DEFAULT_KEY, CLIENT_KEY);
    carried.challenge = fresh.challenge;
    s_wallNow += 9'000;
    const Answer accept = Exchange(m_client, carried.Payload(), DEFAULT_KEY, CLIENT_KEY);
    ASSERT_EQ(accept.kind, Answer::ACCEPT) << "9 s later";
    EXPECT_EQ(accept.node, 1);
    m_host.session.wallClock = nullptr;
}

// A client that got its node but whose acknowledgement never comes (a lost
// accept, or a sender that reads but never answers): the host, running
// five frames a second as a busy one might, sends it nothing but its accept
// and resends of it 1, 3, 7 and 15 seconds after it, none larger than the
// request, and lets the node go after 21 seconds on the wall clock. A
// client that echoes the proof is sent to at once.
TEST_F(Handshake, AnUnansweredAcceptIsResentPacedAndLetGo) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    s_wallNow = 1'000'000;
    m_host.session.wallClock = WallNow;
    const Request request = WithPlayers(1);
    const Answer first = Send(request);
    ASSERT_EQ(first.kind, Answer::ACCEPT);
    ASSERT_TRUE(m_host.session.IsNodeAwaitingProof(1));
    const uint64 accepted = s_wallNow;
    Bytes emptyBlock{4};
    Bytes bareAck{9};
    PutBigEndian(bareAck, 0u);
    Bytes guessedAck = bareAck;
    PutBigEndian(guessedAck, first.proof ^ 1);
    const int32 hostileBefore = m_host.session.hostileDatagrams;
    for (const Bytes* blind : {&emptyBlock, &bareAck, &guessedAck}) {
        m_client.SendTo(framedbytes::Frame(*blind, CLIENT_KEY), m_own.Address());
    }
    std::vector<int32> perSecond(25, 0);
    size_t bytesDrawn = 0;
    uint64 droppedAfter = 0;
    for (int32 frame = 0; frame < 25 * 5; frame++) {
        m_host.session.RunFrame();
        m_host.session.ExecuteCommands();
        m_host.session.SendTic();
        const uint64 elapsed = s_wallNow - accepted;
        bytesDrawn += DrainBytes(m_client, &perSecond[elapsed / 1000]);
        if (droppedAfter == 0 && !m_host.session.IsNodeInUse(1)) droppedAfter = elapsed;
        if (frame == 0) {
            for (int32 i = 0; i < 100 && m_host.session.hostileDatagrams < hostileBefore + 2; i++) {
                usleep(1000);
                m_host.session.CheckForMessages();
            }
        }
        s_wallNow += 200;
    }
    EXPECT_EQ(m_host.session.hostileDatagrams - hostileBefore, 2) << "the acknowledgements without the proof";
    for (size_t second = 0; second < 25; second++) {
        const bool resent = second == 1 || second == 3 || second == 7 || second == 15;
        EXPECT_EQ(perSecond[second], resent ? 1 : 0) << "second " << second;
    }
    // Four resent accepts of 14 bytes each (the checksum, type, node, one
    // id, flag, divisor and the 4-byte proof).
    EXPECT_EQ(bytesDrawn, 4u * 14u);
    EXPECT_EQ(droppedAfter, 21'000u) << "let go after 21 seconds, " << droppedAfter / 200 << " frames";
    EXPECT_EQ(m_game->GetPlayer(2)->m_netNode, -1) << "its player let go";
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{}) << "it was never shown, nor is its leaving";

    // A client that echoes the proof is heard: every frame sends to it.
    loopback::PlainSocket answering;
    const Answer accept = Send(request, &answering);
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    Prove(answering, accept.node, accept.proof);
    int32 sent = 0;
    for (int32 frame = 0; frame < 10; frame++) {
        s_wallNow += 200;
        m_host.session.ExecuteCommands();
        m_host.session.SendTic();
        DrainBytes(answering, &sent);
    }
    EXPECT_GE(sent, 10) << "two seconds of frames after the proof";
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"Player P0 connected"});
    m_host.session.wallClock = nullptr;
}

// Fifteen unproven nodes of fifteen machines take every player slot and
// node, yet nothing shows them, and none gives way: only a sender that
// receives here gets a node at all, and a request cannot push a joining
// client out.
TEST_F(Handshake, UnprovenNodesShowNowhereAndHoldTheirPlaces) {
    m_host.session.transport = &g_networkUDPSDL;
    s_wallNow = 2'000'000;
    m_host.session.wallClock = WallNow;
    m_host.commands.clear();
    std::vector<std::unique_ptr<loopback::PlainSocket>> joiners;
    // Fourteen players fill the records 2-15, a fifteenth request without
    // players the last node.
    for (int32 i = 0; i < 15; i++) {
        joiners.push_back(std::make_unique<loopback::PlainSocket>(("127.0.3." + std::to_string(i + 1)).c_str()));
        Request joining = WithPlayers(i < 14 ? 1 : 0);
        if (i < 14) joining.players[0].first = "dave";
        ASSERT_EQ(Send(joining, joiners.back().get()).kind, Answer::ACCEPT) << i;
        s_wallNow += 10;
    }
    EXPECT_EQ(NodesInUse(), 16);
    EXPECT_TRUE(m_host.commands.empty()) << "nobody told of them";
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{});
    EXPECT_EQ(m_host.session.CountPlayers(), 2) << "the host's own two";
    qelArray<qelStr> names(16);
    m_host.session.GetPlayerNames(names);
    EXPECT_EQ(names.Length(), 2u);
    for (int32 id = 2; id < MAX_NETPLAYERS; id++) EXPECT_FALSE(m_host.session.IsPlayerConnected(id)) << id;
    EXPECT_EQ(Send(WithPlayers(1)).reason, "Server full");
    EXPECT_EQ(Send(WithPlayers(0)).reason, "Server full");
    for (int32 n = 1; n < MAX_NETNODES; n++) EXPECT_TRUE(m_host.session.IsNodeAwaitingProof(n)) << n;
    // The report marks them so: no player of theirs is in the game.
    RecordingOverlay overlay;
    m_host.session.showStats = true;
    m_host.session.DrawStats();
    m_host.session.showStats = false;
    int32 unproven = 0;
    for (size_t i = 0; i + 1 < overlay.rows.size(); i++) {
        if (overlay.rows[i] != "    State=Unproven (awaiting its proof)") continue;
        unproven++;
        EXPECT_EQ(overlay.rows[i + 2], unproven <= 14 ? "    Players=0 (1 held)" : "    Players=0 (0 held)");
    }
    EXPECT_EQ(unproven, 15);
    for (const std::string& row : overlay.rows) EXPECT_EQ(row.find("NETN_INGAME"), std::string::npos) << row;
    m_host.session.transport = nullptr;
    m_host.session.wallClock = nullptr;
}

// One machine's ports that answer their challenges but never echo the
// proof hold a few nodes at most: its further requests wait unanswered, so
// a real player from another machine still finds a place, and the machine
// gets the next one once one of its own is proven.
TEST_F(Handshake, OneMachineHoldsOnlyAFewNodesAwaitingTheirProof) {
    m_host.session.transport = &g_networkUDPSDL;
    s_wallNow = 2'500'000;
    m_host.session.wallClock = WallNow;
    std::vector<std::unique_ptr<loopback::PlainSocket>> ports;
    std::vector<Answer> accepts;
    for (int32 i = 0; i < 15; i++) {
        ports.push_back(std::make_unique<loopback::PlainSocket>());
        const Answer answer = Send(WithPlayers(1), ports.back().get());
        if (answer.kind == Answer::ACCEPT) {
            accepts.push_back(answer);
        } else {
            EXPECT_EQ(answer.kind, Answer::NONE) << i << ": " << answer.reason;
        }
    }
    ASSERT_EQ(accepts.size(), 3u) << "a few nodes awaiting their proof for one machine";
    EXPECT_EQ(NodesInUse(), 1 + 3);
    // The count line names the machine whose twelve requests wait.
    s_wallNow += 1000;
    m_host.session.CheckForMessages();
    const std::string all = m_system.All();
    const size_t last = all.rfind("connect requests from addresses not yet proven");
    ASSERT_NE(last, std::string::npos);
    const std::string line = all.substr(last, all.find('\n', last) - last);
    EXPECT_NE(line.find("; most held: 127.0.0.1 (12)"), std::string::npos) << line;
    loopback::PlainSocket player("127.0.0.2");
    const Answer join = Send(WithPlayers(1), &player);
    ASSERT_EQ(join.kind, Answer::ACCEPT) << join.reason << ": " << join.detail;
    Prove(player, join.node, join.proof);
    // One of the machine's nodes proven: its next port gets a place.
    Prove(*ports[0], accepts[0].node, accepts[0].proof);
    EXPECT_EQ(Send(WithPlayers(1), ports[3].get()).kind, Answer::ACCEPT);
    m_host.session.transport = nullptr;
    m_host.session.wallClock = nullptr;
}

// Forged requests by the thousand write no line each: they are counted and
// reported at most once a second, with the last one's outcome.
TEST_F(Handshake, RequestsFromUnprovenAddressesAreCountedAndLoggedOnceASecond) {
    s_wallNow = 4'000'000;
    m_host.session.wallClock = WallNow;
    const auto flood = [&](int32 count) {
        const int32 before = m_host.session.strangerRequests;
        for (int32 i = 0; i < count; i++) {
            loopback::PlainSocket port;
            Request forged = WithPlayers(1);
            forged.key = CLIENT_KEY + static_cast<uint32>(i);
            port.SendTo(framedbytes::Frame(forged.Payload(), DEFAULT_KEY), m_own.Address());
        }
        for (int32 i = 0; i < 500 && m_host.session.strangerRequests < before + count; i++) {
            m_host.session.CheckForMessages();
            usleep(1000);
        }
        return m_host.session.strangerRequests - before;
    };
    const auto requestLines = [&] {
        std::vector<std::string> lines;
        std::istringstream all(m_system.All());
        for (std::string line; std::getline(all, line);) {
            if (line.find("connect requests from") != std::string::npos) lines.push_back(line);
        }
        return lines;
    };
    ASSERT_EQ(flood(40), 40);
    ASSERT_EQ(flood(20), 20);
    EXPECT_EQ(requestLines(), std::vector<std::string>{"qelNetwork: 40 connect requests from addresses not yet proven "
                                                       "(40 in all), the last one: challenged"})
        << "one line in the first second";
    s_wallNow += 1000;
    m_host.session.CheckForMessages();
    ASSERT_EQ(requestLines().size(), 2u);
    EXPECT_EQ(requestLines()[1].rfind("qelNetwork: 20 connect requests from addresses not yet proven (60 in all)", 0), 0u);
    EXPECT_EQ(NodesInUse(), 1);
    m_host.session.wallClock = nullptr;
}

// Before a sender has proven itself, what the host sends it is no longer
// than what it sent, and rejects count against a few answers a second to
// one machine and a few dozen in all: 200 requests draw a handful. Only
// challenges, shorter than the requests, go to each request of this build.
TEST_F(Handshake, RequestsFromUnprovenAddressesDrawAFewAnswersNoLongerThanThemselves) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    m_host.session.transport = &g_networkUDPSDL;
    s_wallNow = 6'000'000;
    m_host.session.wallClock = WallNow;
    m_host.session.strangerWindowOpen = false;
    // The shortest request a host reads to its build: every name empty. A
    // "Build mismatch" is longer, so nothing goes back.
    const Bytes minimal = framedbytes::Frame({1, 0, 0, 0, 7, 0, 0, 0, 3, 4, 0, 1, 5, 2}, DEFAULT_KEY);
    ASSERT_EQ(minimal.size(), 18u);
    Request older = WithPlayers(1);
    older.build = "Mirel-3";
    Request current = WithPlayers(1);
    struct Flood {
        const char* name;
        Bytes datagram;
    };
    const std::vector<Flood> floods = {{"minimal", minimal},
                                       {"an older build", framedbytes::Frame(older.Payload(), DEFAULT_KEY)},
                                       {"this build", framedbytes::Frame(current.Payload(), DEFAULT_KEY)}};
    const std::vector<int32> expected = {0, qelNetwork::STRANGER_ANSWERS_PER_MACHINE, 200};
    for (size_t f = 0; f < floods.size(); f++) {
        SCOPED_TRACE(floods[f].name);
        s_wallNow += 1000;
        const int32 before = m_host.session.strangerRequests;
        for (int32 i = 0; i < 200; i++) m_client.SendTo(floods[f].datagram, m_own.Address());
        for (int32 i = 0; i < 500 && m_host.session.strangerRequests < before + 200; i++) {
            m_host.session.CheckForMessages();
            usleep(1000);
        }
        EXPECT_EQ(m_host.session.strangerRequests - before, 200);
        int32 answers = 0;
        netAddress_t from = 0;
        for (Bytes answer = m_client.Receive(from, 100); !answer.empty(); answer = m_client.Receive(from, 100)) {
            answers++;
            EXPECT_LE(answer.size(), floods[f].datagram.size());
        }
        EXPECT_EQ(answers, expected[f]);
    }
    // Forty other machines: the answers in all run out first.
    s_wallNow += 1000;
    std::vector<std::unique_ptr<loopback::PlainSocket>> machines;
    for (int32 i = 0; i < 40; i++) {
        machines.push_back(std::make_unique<loopback::PlainSocket>(("127.0.2." + std::to_string(i + 1)).c_str()));
        machines.back()->SendTo(framedbytes::Frame(older.Payload(), DEFAULT_KEY), m_own.Address());
    }
    const int32 before = m_host.session.strangerRequests;
    for (int32 i = 0; i < 500 && m_host.session.strangerRequests < before + 40; i++) {
        m_host.session.CheckForMessages();
        usleep(1000);
    }
    int32 answered = 0;
    for (const auto& machine : machines) {
        netAddress_t from = 0;
        while (!machine->Receive(from, 20).empty()) answered++;
    }
    EXPECT_EQ(answered, qelNetwork::STRANGER_ANSWERS_PER_SECOND);
    m_host.session.transport = nullptr;
    m_host.session.wallClock = nullptr;
}

// The strangers' allowance used up in the frame that a real client's request
// carrying its challenge arrives (older builds' requests from the client's
// own machine and from forty others come first): its accept goes out at
// once all the same, since a sender that answered its challenge receives at
// its address; the strangers are answered within their allowance, each no
// longer than what it sent.
TEST_F(Handshake, AnAcceptGoesOutAtOnceWhileTheStrangersAllowanceIsUsedUp) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    m_host.session.transport = &g_networkUDPSDL;
    s_wallNow = 6'500'000;
    m_host.session.wallClock = WallNow;
    const Request request = WithPlayers(1);
    const Answer challenge = Exchange(m_client, request.Payload(), DEFAULT_KEY, CLIENT_KEY);
    ASSERT_EQ(challenge.kind, Answer::CHALLENGE);
    Request carried = request;
    carried.challenge = challenge.challenge;
    Request older = WithPlayers(1);
    older.build = "Mirel-3";
    const Bytes stale = framedbytes::Frame(older.Payload(), DEFAULT_KEY);
    m_host.session.strangerWindowOpen = false;
    loopback::PlainSocket ownMachine;
    for (int32 i = 0; i < 10; i++) ownMachine.SendTo(stale, m_own.Address());
    std::vector<std::unique_ptr<loopback::PlainSocket>> machines;
    for (int32 i = 0; i < 40; i++) {
        machines.push_back(std::make_unique<loopback::PlainSocket>(("127.0.4." + std::to_string(i + 1)).c_str()));
        machines.back()->SendTo(stale, m_own.Address());
    }
    m_client.SendTo(framedbytes::Frame(carried.Payload(), DEFAULT_KEY), m_own.Address());
    const int32 before = m_host.session.strangerRequests;
    for (int32 i = 0; i < 500 && !m_host.session.IsNodeInUse(1); i++) {
        m_host.session.CheckForMessages();
        if (!m_host.session.IsNodeInUse(1)) usleep(1000);
    }
    ASSERT_TRUE(m_host.session.IsNodeInUse(1));
    EXPECT_EQ(m_host.session.strangerRequests - before, 50) << "the flood was read before the request";
    EXPECT_EQ(m_host.session.strangerAnswersTotal, qelNetwork::STRANGER_ANSWERS_PER_SECOND) << "used up";
    netAddress_t from = 0;
    Bytes reply;
    ASSERT_TRUE(framedbytes::Unframe(m_client.Receive(from, 500), CLIENT_KEY, reply)) << "no accept came";
    Answer accept;
    Parse(reply, accept);
    EXPECT_EQ(accept.kind, Answer::ACCEPT);
    EXPECT_EQ(accept.node, 1);
    int32 answered = 0;
    const auto drain = [&](const loopback::PlainSocket& socket) {
        for (Bytes answer = socket.Receive(from, 20); !answer.empty(); answer = socket.Receive(from, 20)) {
            answered++;
            EXPECT_LE(answer.size(), stale.size());
        }
    };
    drain(ownMachine);
    EXPECT_EQ(answered, qelNetwork::STRANGER_ANSWERS_PER_MACHINE) << "the client's own machine";
    for (const auto& machine : machines) drain(*machine);
    EXPECT_EQ(answered, qelNetwork::STRANGER_ANSWERS_PER_SECOND);
    m_host.session.transport = nullptr;
    m_host.session.wallClock = nullptr;
}

// A client stopped mid-match on a host running five frames a second: it is
// dropped 21 s after it was last heard from ("Ping timeout", said on the
// HUD and in the log), not after 1260 frames (over four minutes), and the
// players left no longer count it; a client heard every frame stays.
TEST_F(Handshake, AHostAtFiveFramesASecondDropsASilentClientAfter21Seconds) {
    ScopedCvar inlineSends(cl_multithreadpackets, "0");
    s_wallNow = 7'000'000;
    m_host.session.wallClock = WallNow;
    loopback::PlainSocket stopped;
    Request ann = WithPlayers(1);
    ann.players[0].first = "Ann";
    const Answer alive = Send(ann);
    ASSERT_EQ(alive.kind, Answer::ACCEPT);
    Prove(m_client, alive.node, alive.proof);
    Request joe = WithPlayers(1);
    joe.players[0].first = "Joe";
    const Answer silent = Send(joe, &stopped);
    ASSERT_EQ(silent.kind, Answer::ACCEPT);
    Prove(stopped, silent.node, silent.proof);
    ASSERT_EQ(m_host.session.CountPlayers(), 4);
    m_game->GetPlayer(silent.ids[0])->m_state = PLAYER_INLEVEL;
    m_hud.lines.clear();
    m_system.logLines.clear();
    m_host.commands.clear();
    Bytes ack{9};
    PutBigEndian(ack, 0u);
    const uint64 lastHeard = s_wallNow;
    int32 frames = 0;
    while (m_host.session.IsNodeInUse(silent.node) && frames < 300) {
        s_wallNow += 200;
        m_client.SendTo(framedbytes::Frame(ack, CLIENT_KEY), m_own.Address());
        for (int32 i = 0; i < 100 && m_host.session.NetNodes[alive.node].heardMs != s_wallNow; i++) {
            m_host.session.CheckForMessages();
            if (m_host.session.NetNodes[alive.node].heardMs != s_wallNow) usleep(1000);
        }
        m_host.session.RunFrame();
        frames++;
    }
    EXPECT_EQ(s_wallNow - lastHeard, 21'000u) << "dropped after " << frames << " frames";
    EXPECT_TRUE(m_host.session.IsNodeInUse(alive.node));
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"Player Joe disconnected: Ping timeout"});
    EXPECT_EQ(m_system.logLines, std::vector<std::string>{"Player Joe disconnected: Ping timeout\n"});
    EXPECT_EQ(m_host.session.CountPlayers(), 3) << "the host's two and Ann";
    EXPECT_EQ(m_game->GetPlayer(silent.ids[0])->m_state, PLAYER_FREE) << "off the scoreboard";
    ASSERT_EQ(m_host.commands.size(), 1u) << "Ann is told";
    Bytes told{static_cast<uint8>(silent.node)};
    PutString(told, "Ping timeout");
    EXPECT_EQ(m_host.commands[0].type, 11);
    EXPECT_EQ(m_host.commands[0].data, told);
    m_host.session.wallClock = nullptr;
}

// Datagrams that fail a check are counted, shown by the report and logged
// at most once a second, with how many came since the last line.
TEST_F(Handshake, HostileDatagramsAreCountedShownAndLoggedOnceASecond) {
    s_wallNow = 5'000'000;
    m_host.session.wallClock = WallNow;
    const auto sendHostile = [&](int32 count) {
        const int32 before = m_host.session.hostileDatagrams;
        for (int32 i = 0; i < count; i++) {
            // A checksum that holds under no key, and one too short to have one.
            m_client.SendTo(i % 2 ? Bytes{1, 2, 3} : Bytes{0xde, 0xad, 0xbe, 0xef, 1, 1, 1}, m_own.Address());
        }
        for (int32 i = 0; i < 500 && m_host.session.hostileDatagrams < before + count; i++) {
            m_host.session.CheckForMessages();
            usleep(1000);
        }
        return m_host.session.hostileDatagrams - before;
    };
    const auto hostileLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& w : m_system.Warnings()) {
            if (w.find("hostile datagrams dropped") != std::string::npos) lines.push_back(w);
        }
        return lines;
    };
    ASSERT_EQ(sendHostile(5), 5);
    ASSERT_EQ(hostileLines().size(), 1u) << m_system.All();
    EXPECT_EQ(hostileLines()[0].rfind("qelNetwork: 5 hostile datagrams dropped (5 in all), the last one: ", 0), 0u)
        << hostileLines()[0];
    ASSERT_EQ(sendHostile(3), 3);
    EXPECT_EQ(hostileLines().size(), 1u) << "the same second";
    s_wallNow += 1000;
    m_host.session.CheckForMessages();
    ASSERT_EQ(hostileLines().size(), 2u);
    EXPECT_EQ(hostileLines()[1].rfind("qelNetwork: 3 hostile datagrams dropped (8 in all)", 0), 0u)
        << hostileLines()[1];
    s_wallNow += 5000;
    m_host.session.CheckForMessages();
    EXPECT_EQ(hostileLines().size(), 2u) << "nothing more to tell";

    RecordingOverlay overlay;
    m_host.session.showStats = true;
    m_host.session.DrawStats();
    m_host.session.showStats = false;
    ASSERT_GE(overlay.rows.size(), 2u);
    EXPECT_EQ(overlay.rows[overlay.rows.size() - 2], "Hostile dropped=8");
    m_host.session.wallClock = nullptr;
}

// A joiner of a running game hears the players first, then the match: its
// settings, the pooled pickups, the pooled particles, the start, and each
// player's play state and weapon setting.
TEST_F(Handshake, AJoinerOfARunningGameHearsItReplayedInOrder) {
    m_game->m_gameState = GAMESTATE_PLAY;
    auto* particle = qelObject::ConstructObject<qelParticle>();
    auto* first = qelObject::ConstructObject<qelPickup>();
    auto* second = qelObject::ConstructObject<qelPickup>();
    first->Type = 77;
    first->vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
    second->Type = 78;
    ASSERT_EQ(m_host.session.NetObjAssignID(particle), 0);
    ASSERT_EQ(m_host.session.NetObjAssignID(first), 1);
    ASSERT_EQ(m_host.session.NetObjAssignID(second), 2);
    m_game->GetPlayer(0)->m_state = PLAYER_INLEVEL;
    m_game->GetPlayer(1)->m_state = PLAYER_OUTOFPLAY;
    m_game->GetPlayer(1)->m_bAutoSwitch = 0;
    m_host.commands.clear();

    const Answer accept = Send(WithPlayers(1));
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    EXPECT_TRUE(m_host.commands.empty()) << "nothing before the proof";
    Prove(m_client, accept.node, accept.proof);

    std::vector<int32> opcodes;
    for (const auto& command : m_host.commands) opcodes.push_back(command.type);
    // NodePlayers and PlayerConnected of the host's node, of the new node,
    // then the replay.
    std::vector<int32> expected = {10, 9, 9, 10, 9, 0, 1, 1, 2, 3};
    expected.push_back(30);  // player 0: in the level, the host's
    expected.push_back(32);  // player 1: out of play
    expected.push_back(30);
    for (int32 id = 3; id < MAX_NETPLAYERS; id++) expected.push_back(30);  // player 2 is the joiner's
    EXPECT_EQ(opcodes, expected);
    ASSERT_EQ(m_host.commands.size(), expected.size());
    // The first pickup's entry: NETID 1, type 77, at (1, 2, 3), big-endian.
    Bytes entry;
    entry.push_back(0);
    entry.push_back(1);
    PutBigEndian(entry, 77);
    for (float v : {1.0f, 2.0f, 3.0f}) {
        uint32 bits;
        std::memcpy(&bits, &v, sizeof(bits));
        PutBigEndian(entry, bits);
    }
    EXPECT_EQ(m_host.commands[6].data, entry);
    EXPECT_EQ(m_host.commands[11].data, Bytes{1}) << "PlayerOutOfPlay names player 1";
    EXPECT_EQ(m_host.commands[12].data, (Bytes{1, 0})) << "player 1 does not switch weapons";
    EXPECT_EQ(m_host.commands[10].data, (Bytes{0, 1}));

    m_host.session.NetObjClearPool();
    first->ReleaseComponents();
    second->ReleaseComponents();
    delete first;
    delete second;
    delete particle;
}

TEST_F(Handshake, ANewNodeIsToldOfEveryoneAndEveryoneOfIt) {
    m_game->GetPlayer(0)->m_name = "Host";
    m_game->GetPlayer(0)->m_skinName = "red";
    m_game->GetPlayer(0)->m_team = 1;
    m_game->GetPlayer(1)->m_team = 0;
    m_game->GetPlayer(2)->m_team = 0;
    m_host.commands.clear();
    g_mpAnnouncer.Reset();
    Request request = WithPlayers(1);
    request.players[0] = {"Joe", "blue"};
    const Answer accept = Send(request);
    ASSERT_EQ(accept.kind, Answer::ACCEPT);
    EXPECT_FALSE(g_mpAnnouncer.m_bJoinPending) << "nobody greeted before the proof";
    Prove(m_client, accept.node, accept.proof);
    EXPECT_TRUE(g_mpAnnouncer.m_bJoinPending) << "the host's own voice greets the joiner";
    g_mpAnnouncer.Reset();
    ASSERT_GE(m_host.commands.size(), 5u);
    // The host's node: node 0, two players 0 and 1, and its address (0).
    EXPECT_EQ(m_host.commands[0].data, (Bytes{0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    Bytes host{0};
    PutString(host, "Host");
    PutString(host, "red");
    PutBigEndian(host, 1);
    EXPECT_EQ(m_host.commands[1].data, host);
    Bytes joiner{1, 1, 2};
    const netAddress_t address = m_client.Address();
    for (int32 shift = 56; shift >= 0; shift -= 8) joiner.push_back(static_cast<uint8>(address >> shift));
    EXPECT_EQ(m_host.commands[3].data, joiner);
    Bytes joe{2};
    PutString(joe, "Joe");
    PutString(joe, "blue");
    PutBigEndian(joe, 0);
    EXPECT_EQ(m_host.commands[4].data, joe);
    EXPECT_EQ(m_host.commands.size(), 5u) << "no replay outside the play loop";
    EXPECT_NE(m_system.All().find("Got new connect, node 1, ("), std::string::npos);
}

// ---- The client's side ----

class Connecting : public testing::Test {
protected:
    void SetUp() override {
        m_game->m_gameState = GAMESTATE_NETWORK;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        m_game->SetLocalPlayerActive(0, true);
        m_client.session.connectionKey = CLIENT_KEY;
        m_client.session.serverAddress = SERVER;
        m_client.session.ResetNodeRings(0);
    }
    qelPacketBuffer Payload(const Bytes& bytes) {
        qelPacketBuffer payload(qelNetwork::PAYLOAD_BYTES);
        payload.SetData(bytes.data(), static_cast<int32>(bytes.size()));
        return payload;
    }

    static constexpr netAddress_t SERVER = 0x9D13'0100007Full;

    RecordingSystem m_system;
    KeyedPak m_pak;
    ScopedGame<> m_game;
    RecordingMenuManager m_menus;
    SessionInRole m_client{NETROLE_CONNECTING};
};

TEST_F(Connecting, AnAcceptMakesThisMachineAClientOnItsNode) {
    qelPacketBuffer accept = Payload({1, 3, 1, 5, 1, 0, 0xA1, 0xB2, 0xC3, 0xD4});
    m_client.session.ConnectingReceive(accept);
    qelNetwork& session = m_client.session;
    EXPECT_EQ(session.GetRole(), NETROLE_CLIENT);
    EXPECT_EQ(m_system.All().rfind("Connected!\nI am node 3\nI am player 5\n", 0), 0u) << m_system.All();
    // The accept is answered at once with an acknowledgement of nothing
    // run that echoes the accept's proof.
    ASSERT_EQ(m_client.datagrams.size(), 1u);
    EXPECT_EQ(m_client.datagrams[0].first, 0);
    EXPECT_EQ(m_client.datagrams[0].second, (Bytes{9, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(session.m_consolenode, 3u);
    ASSERT_EQ(session.NetNodes[3].players.Length(), 1u);
    EXPECT_EQ(session.NetNodes[3].players[0], 5);
    EXPECT_EQ(m_game->GetLocalPlayerID(0), 5);
    EXPECT_EQ(m_game->GetPlayer(5)->m_netNode, 3);
    EXPECT_EQ(session.NetNodes[0].state, NETN_INGAME);
    EXPECT_EQ(session.NetNodes[0].address, SERVER);
    EXPECT_EQ(session.NetNodes[0].key, CLIENT_KEY);
    EXPECT_EQ(session.NetNodes[0].tickMod, 1) << "a host divisor of 0 is kept as 1";
    EXPECT_TRUE(session.serverFlag);
    EXPECT_TRUE(session.ClientMovement());
    ASSERT_EQ(m_client.commands.size(), 1u);
    EXPECT_EQ(m_client.commands[0].type, 30);
    EXPECT_EQ(m_client.commands[0].data[0], 5) << "the player's weapon setting goes to the host";
}

TEST_F(Connecting, AnAcceptThatDoesNotFitThisClientIsDropped) {
    const std::vector<std::pair<const char*, Bytes>> accepts = {
        {"node 0", {1, 0, 1, 5, 1, 1, 0, 0, 0, 7}},
        {"node 16", {1, 16, 1, 5, 1, 1, 0, 0, 0, 7}},
        {"two ids for one player", {1, 2, 2, 5, 6, 1, 1, 0, 0, 0, 7}},
        {"no ids for one player", {1, 2, 0, 1, 1, 0, 0, 0, 7}},
        {"id 16", {1, 2, 1, 16, 1, 1, 0, 0, 0, 7}},
        {"cut before the divisor", {1, 2, 1, 5, 1}},
        {"cut in the proof", {1, 2, 1, 5, 1, 1, 0, 0, 0}},
        {"255 ids", {1, 2, 255, 5, 1, 1, 0, 0, 0, 7}},
    };
    for (const auto& [name, bytes] : accepts) {
        SCOPED_TRACE(name);
        m_system.Forget();
        qelPacketBuffer accept = Payload(bytes);
        m_client.session.ConnectingReceive(accept);
        EXPECT_EQ(m_client.session.GetRole(), NETROLE_CONNECTING);
        EXPECT_EQ(m_system.Warnings().size(), 1u);
    }
    // Two local players with the same id twice.
    m_game->SetLocalPlayerActive(1, true);
    qelPacketBuffer twice = Payload({1, 2, 2, 4, 4, 1, 1, 0, 0, 0, 7});
    m_client.session.ConnectingReceive(twice);
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_CONNECTING);
    qelPacketBuffer distinct = Payload({1, 2, 2, 4, 9, 1, 1, 0, 0, 0, 7});
    m_client.session.ConnectingReceive(distinct);
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_CLIENT);
}

TEST_F(Connecting, ARejectIsShownAsTextAndEndsTheSession) {
    Bytes bytes{2};
    PutString(bytes, "%s%n");
    PutString(bytes, "detail %d%n");
    qelPacketBuffer reject = Payload(bytes);
    m_client.session.ConnectingReceive(reject);
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_LOCAL);
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"Failed to connect: %s%n|detail %d%n"});
    EXPECT_NE(m_system.All().find("Failed to connect: %s%n : detail %d%n\n"), std::string::npos) << m_system.All();
}

// The game's notice is one line: the detail's line ends are spaces there,
// so the hash and the next words do not run together; the box keeps them.
TEST_F(Connecting, ARejectsLinesAreSpacedInTheOneLineNotice) {
    Bytes bytes{2};
    PutString(bytes, "QPF Key mismatch");
    PutString(bytes, "Server QPF hash: 3a5c\nMods included:\na.qpf");
    qelPacketBuffer reject = Payload(bytes);
    m_client.session.ConnectingReceive(reject);
    EXPECT_EQ(m_menus.notices,
              std::vector<std::string>{"Failed to connect: QPF Key mismatch|Server QPF hash: 3a5c\nMods included:\na.qpf"});
    EXPECT_NE(m_system.All().find("Failed to connect: QPF Key mismatch : Server QPF hash: 3a5c Mods included: a.qpf\n"),
              std::string::npos)
        << m_system.All();
}

TEST_F(Connecting, ABareDisconnectIsIgnored) {
    qelPacketBuffer bare = Payload({2});
    m_client.session.ConnectingReceive(bare);
    EXPECT_EQ(m_system.All(), "");
    {
        ScopedCvar on(developer, "1");
        bare.Rewind();
        m_client.session.ConnectingReceive(bare);
    }
    EXPECT_EQ(m_system.All(), "Ignoring possible bunk packet data!\n");
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_CONNECTING);
    EXPECT_TRUE(m_menus.notices.empty());
}

// While connecting the client hears only the address it connects to: a
// reject framed under its key (which travels in the request under the
// public default key) from another port is dropped and counted.
TEST_F(Connecting, OnlyTheServersAddressIsHeard) {
    loopback::Endpoint own;
    loopback::PlainSocket server;
    loopback::PlainSocket stranger;
    qelNetwork& session = m_client.session;
    session.socket = own.socket;
    session.packet = own.packet;
    session.serverAddress = server.Address();
    Bytes reject{2};
    PutString(reject, "Spoofed");
    PutString(reject, "by a third party");
    const auto deliver = [&](const loopback::PlainSocket& from, const std::function<bool()>& done) {
        from.SendTo(framedbytes::Frame(reject, CLIENT_KEY), own.Address());
        for (int32 i = 0; i < 500 && !done(); i++) {
            session.CheckForMessages();
            usleep(1000);
        }
    };
    deliver(stranger, [&] { return session.hostileDatagrams > 0; });
    EXPECT_EQ(session.hostileDatagrams, 1);
    EXPECT_EQ(session.GetRole(), NETROLE_CONNECTING) << "a reject from another port";
    EXPECT_TRUE(m_menus.notices.empty());
    deliver(server, [&] { return session.GetRole() != NETROLE_CONNECTING; });
    EXPECT_EQ(session.GetRole(), NETROLE_LOCAL) << "the server's own reject";
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"Failed to connect: Spoofed|by a third party"});
    session.socket = nullptr;
    session.packet = nullptr;
}

// Nobody answers: a request on the first frame and at each whole second of
// the timer, which counts 1/60 second a frame in single precision, then the
// time-out.
TEST_F(Connecting, AgainstSilenceTwentyRequestsThenTheTimeOut) {
    loopback::Endpoint own;
    loopback::PlainSocket silent;
    m_client.session.socket = own.socket;
    m_client.session.packet = own.packet;
    m_client.session.serverAddress = silent.Address();
    own.packet->SetAddress(silent.Address());  // as resolving the server leaves it
    int32 expectedFrames = 0;
    for (float timer = 0.0f; timer < 20.0f; expectedFrames++) timer += 1.0f / 60.0f;
    ASSERT_EQ(expectedFrames, 1201) << "single precision falls short of 20 after 1200 frames";

    int32 frames = 0;
    while (m_client.session.GetRole() == NETROLE_CONNECTING && frames < 5000) {
        m_client.session.RunFrame();
        frames++;
    }
    m_client.session.socket = nullptr;
    m_client.session.packet = nullptr;
    EXPECT_EQ(frames, expectedFrames);
    EXPECT_EQ(m_client.session.GetRole(), NETROLE_LOCAL);
    // The documents give the time-out as this count of frames, not as a
    // time it is only at 60 frames a second.
    for (const char* document : {"README.md", "docs/networking.md"}) {
        const std::string text = ReadWholeFile(std::filesystem::path(QEL_TESTS_DIR) / ".." / document);
        EXPECT_NE(text.find(std::to_string(expectedFrames) + "st frame"), std::string::npos) << document;
    }
    int32 requests = 0;
    netAddress_t from = 0;
    for (Bytes datagram = silent.Receive(from, 200); !datagram.empty(); datagram = silent.Receive(from, 200)) {
        Bytes payload;
        ASSERT_TRUE(framedbytes::Unframe(datagram, DEFAULT_KEY, payload));
        ASSERT_GE(payload.size(), 5u);
        EXPECT_EQ(payload[0], 1);
        requests++;
    }
    EXPECT_EQ(requests, 20);
    const std::string all = m_system.All();
    size_t connecting = 0;
    for (size_t at = all.find("Connecting...\n"); at != std::string::npos; at = all.find("Connecting...\n", at + 1)) {
        connecting++;
    }
    EXPECT_EQ(connecting, 20u);
    EXPECT_NE(all.find("Failed to connect (Timeout at 20 seconds)\n"), std::string::npos);
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"Failed to connect|Timeout at 20 seconds"});
}

// The request as this build writes it, read back field by field.
TEST_F(Connecting, TheRequestNamesThisBuildAndItsPlayers) {
    KeyedPak pak;
    pak.key = "0a1b";
    ScopedCvar divisor(cl_networktickmod, "3");
    qelPacketBuffer out(qelNetwork::PAYLOAD_BYTES);
    m_client.session.BuildConnectRequest(out);
    Request expected;
    expected.hash = "0a1b";
    expected.players = {{qelNetwork::LocalPlayerName(0).c_str(), Player_SkinCvar(0)->GetValue()}};
    expected.divisor = 3;
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetLength()), expected.Payload());
}

// A login name longer than a host takes goes out cut to the longest it does
// take (64 characters), not whole to be refused as a malformed request.
TEST_F(Connecting, ALongLoginNameIsCutToWhatTheHostTakes) {
    const std::string login = std::string(60, 'a') + std::string(20, 'b');
    ScopedEnv userName("USERNAME", login);
    ScopedEnv user("USER", login);
    KeyedPak pak;
    pak.key = "0a1b";
    qelPacketBuffer out(qelNetwork::PAYLOAD_BYTES);
    m_client.session.BuildConnectRequest(out);
    ASSERT_FALSE(out.Error());
    Request expected;
    expected.hash = "0a1b";
    expected.players = {{std::string(60, 'a') + "bbbb", Player_SkinCvar(0)->GetValue()}};
    expected.divisor = static_cast<uint8>(cl_networktickmod.GetInt());
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetLength()), expected.Payload());
}

// ---- Time-outs ----

TEST(TimeOuts, ASilentClientIsDroppedAfter1260Frames) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_gameState = GAMESTATE_NETWORK;
    SessionInRole host(NETROLE_HOST);
    host.session.ResetNodeRings(1);
    host.session.NetNodes[2].state = NETN_INGAME;
    host.session.NetNodes[2].players.Push(3);
    game->GetPlayer(3)->m_netNode = 2;
    for (int32 frame = 1; frame <= 1260; frame++) {
        host.session.NetNodes[1].silentTics = 0;  // node 1 is heard from every frame
        host.session.RunFrame();
    }
    EXPECT_TRUE(host.session.IsNodeInUse(2)) << "1260 silent frames are allowed";
    EXPECT_TRUE(host.commands.empty());
    host.session.NetNodes[1].silentTics = 0;
    host.session.RunFrame();
    EXPECT_FALSE(host.session.IsNodeInUse(2));
    EXPECT_TRUE(host.session.IsNodeInUse(1));
    ASSERT_EQ(host.commands.size(), 1u);
    Bytes expected{2};
    PutString(expected, "Ping timeout");
    EXPECT_EQ(host.commands[0].type, 11);
    EXPECT_EQ(host.commands[0].data, expected);
    EXPECT_EQ(game->GetPlayer(3)->m_netNode, -1);
}

TEST(TimeOuts, ASilentHostEndsTheClientsSessionAfter1260Frames) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_gameState = GAMESTATE_NETWORK;
    RecordingMenuManager menus;
    SessionInRole client(NETROLE_CLIENT);
    for (int32 frame = 1; frame <= 1260; frame++) client.session.RunFrame();
    EXPECT_EQ(client.Role(), NETROLE_CLIENT);
    EXPECT_TRUE(menus.notices.empty());
    client.session.RunFrame();
    EXPECT_EQ(client.Role(), NETROLE_LOCAL);
    EXPECT_EQ(menus.notices, std::vector<std::string>{"Server timed out|"});
    EXPECT_NE(system.All().find("Server timed out\n"), std::string::npos) << "a whole line";
}

// A client whose frames slow to five a second still gives a silent host up
// after 21 seconds, as one at 60 frames a second does, not after 1260 of
// its frames (over four minutes).
TEST(TimeOuts, ASilentHostEndsTheClientsSessionAfter21SecondsWhateverTheFrameRate) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_gameState = GAMESTATE_NETWORK;
    RecordingMenuManager menus;
    SessionInRole client(NETROLE_CLIENT);
    s_wallNow = 9'000'000;
    client.session.wallClock = WallNow;
    // Heard from last now, as the accept or any datagram of the host leaves it.
    client.session.NetNodes[0].heardMs = s_wallNow;
    int32 frames = 0;
    while (client.Role() == NETROLE_CLIENT && frames < 2000) {
        client.session.RunFrame();
        frames++;
        s_wallNow += 200;
    }
    EXPECT_EQ(frames, 21 * 5 + 1) << "the first frame 21 s after the host was last heard";
    EXPECT_EQ(menus.notices, std::vector<std::string>{"Server timed out|"});
    client.session.wallClock = nullptr;
}

TEST(FrameServiceLimits, TheirPlayerLimitIsKeptInRangeEachFrame) {
    RecordingSystem system;
    ScopedGame<> game;
    SessionInRole local(NETROLE_LOCAL);
    for (const auto& [typed, kept] : std::vector<std::pair<const char*, int32>>{{"0", 1}, {"40", 16}, {"7", 7}}) {
        ScopedCvar limit(sv_maxplayers, typed);
        local.session.debugOversizeCount = 3;
        local.session.RunFrame();
        EXPECT_EQ(sv_maxplayers.GetInt(), kept) << typed;
        EXPECT_EQ(local.session.debugOversizeCount, 0);
    }
}

// A client hears its host's repeated accept and its disconnect.
TEST(ClientReceive, AnExtraAcceptIsAnsweredAndADisconnectEndsTheGame) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_gameState = GAMESTATE_NETWORK;
    RecordingMenuManager menus;
    SessionInRole client(NETROLE_CLIENT);
    loopback::Endpoint own;
    loopback::PlainSocket host;
    client.session.socket = own.socket;
    client.session.packet = own.packet;
    client.session.connectionKey = CLIENT_KEY;
    client.session.NetNodes[0].address = host.Address();
    client.session.NetNodes[0].state = NETN_INGAME;
    client.session.NetNodes[0].key = CLIENT_KEY;
    const auto deliver = [&](const Bytes& payload, const std::string& line) {
        host.SendTo(framedbytes::Frame(payload, CLIENT_KEY), own.Address());
        for (int32 i = 0; i < 200 && system.All().find(line) == std::string::npos; i++) {
            client.session.CheckForMessages();
            if (system.All().find(line) == std::string::npos) usleep(5000);
        }
    };
    client.session.acceptProof = 0x01020304u;
    deliver({1, 1, 1, 1, 1, 1, 9, 9, 9, 9}, "Got extra connect. Discarded\n");
    EXPECT_EQ(system.All(), "Got extra connect. Discarded\n");
    EXPECT_EQ(client.Role(), NETROLE_CLIENT);
    // Answered with the acknowledgement that echoes the first accept's
    // proof: the host repeats its accept while that has not come through.
    netAddress_t from = 0;
    Bytes ack;
    ASSERT_TRUE(framedbytes::Unframe(host.Receive(from, 500), CLIENT_KEY, ack));
    EXPECT_EQ(ack, (Bytes{9, 0, 0, 0, 0, 1, 2, 3, 4}));
    deliver({2}, "Server shutdown");
    EXPECT_EQ(client.Role(), NETROLE_LOCAL);
    EXPECT_EQ(menus.notices, std::vector<std::string>{"Host shutdown the game|"});
    client.session.socket = nullptr;
    client.session.packet = nullptr;
}

// A kick comes with its reason: the client leaves for the title with a box
// that says it was kicked, the host's words shown as text.
TEST(ClientReceive, AKickIsShownWithItsReasonAndEndsTheGame) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_gameState = GAMESTATE_NETWORK;
    RecordingMenuManager menus;
    SessionInRole client(NETROLE_CLIENT);
    loopback::Endpoint own;
    loopback::PlainSocket host;
    client.session.socket = own.socket;
    client.session.packet = own.packet;
    client.session.connectionKey = CLIENT_KEY;
    client.session.NetNodes[0].address = host.Address();
    Bytes kick{2};
    PutString(kick, "Kicked from the game");
    PutString(kick, "%s detail");
    host.SendTo(framedbytes::Frame(kick, CLIENT_KEY), own.Address());
    for (int32 i = 0; i < 500 && client.Role() == NETROLE_CLIENT; i++) {
        client.session.CheckForMessages();
        usleep(1000);
    }
    EXPECT_EQ(client.Role(), NETROLE_LOCAL);
    EXPECT_EQ(menus.notices, std::vector<std::string>{"Kicked from the game|%s detail"});
    EXPECT_NE(system.All().find("Disconnected from Server: Kicked from the game"), std::string::npos) << system.All();
    EXPECT_EQ(game->m_pendingGameState, GAMESTATE_TITLE);
    client.session.socket = nullptr;
    client.session.packet = nullptr;
}

}  // namespace handshakeTest