// The frame service's lobby steps and lobby data, driven through a lobby
// whose state, ownership and start flag the test sets: the failures with
// their errors and boxes, the owner's start in the frame its lobby is
// ready, a member's connect in the first frame the game runs, the four keys
// written only when they change, join requests, invitations and the two
// lobby events.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "network/network.h"
#include "social/socialLobby.h"
#include "support/keyedPak.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

// Each test arranges a fake lobby, runs frames of a real session with RunFrame or calls it
// directly, then checks what it left behind. The LobbyFlow fixture holds the session and puts its
// own lobby and join listener behind the two global pointers, where the session can find them.
// Results come back through recorders: calls on the lobby, starts on the game, notices in the
// menus, messages in the system. Failures and invitations are tables of rows run through one test
// body each, while the other tests step through a sequence in which the order of state changes and
// frames matters.
extern qelCvar sv_maxplayers;

namespace lobbyFlowTest {

// The setters here only log and do not change what the getters answer: after setStartGame(true),
// checkStartGame still returns whatever the test put in started. All logged calls share one list
// in call order, so a test can ask for one kind and still see its sequence.
class FakeLobby : public qelSocialLobby {
public:
    void SetState(int32 state) { m_state = state; }
    int32 GetState() const override { return m_state; }
    bool userIsOwner() override { return owner; }
    uint64 getOwner() override { return ownerId; }
    bool checkStartGame() override { return started; }
    void setStartGame(bool start) override { calls.push_back(start ? "start 1" : "start 0"); }
    void setGameStatus(const char* key, const char* value) override {
        calls.push_back(std::string(key) + "=" + value);
    }
    void invite(uint64 user) override { calls.push_back("invite " + std::to_string(user)); }
    void leave() override { calls.push_back("leave"); }
    // The calls of one kind: keys written ("qPlayers="), starts ("start").
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : calls) {
            // With position 0, rfind can match only at the start of the string, so this is a
            // prefix test: "start" picks both "start 1" and "start 0", and an empty prefix would
            // pick everything.
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        }
        return found;
    }

    bool owner = false;
    uint64 ownerId = 0;
    bool started = false;
    std::vector<std::string> calls;
};

// Request raises the inherited pending flag with the lobby's id, and the session picks it up in
// its next frame.
class FakeJoinListener : public qelSocialLobbyJoinListener {
public:
    void Request(uint64 lobbyId) {
        m_pending = true;
        m_lobbyId = lobbyId;
    }
    void Reset() override {
        m_pending = false;
        m_lobbyId = 0;
    }
};

// A game that records its starts instead of loading a map.
class StartRecordingGame : public StandInGame {
public:
    void NewMultiplayerGame(bool randomMap) override { starts++; }
    int32 starts = 0;
};

// Tests that swap further globals must restore them themselves, since TearDown puts back only the
// lobby and the join listener.
class LobbyFlow : public testing::Test {
public:
    void SetUp() override {
        // A game error outside every loop would end the program.
        m_game->m_gameState = GAMESTATE_TITLE;
        m_savedLobby = std::exchange(g_pSocialLobby, &m_lobby);
        m_pak.key = "00FF7A";
        m_pak.mods = "x.qpf y.qpf";
        m_savedListener = std::exchange(g_pSocialLobbyJoinListener, &m_joins);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so m_lobby goes before m_net; without this line
        // the session would be left holding a pointer to a dead lobby.
        m_net.session.lobby = nullptr;
        g_pSocialLobby = m_savedLobby;
        g_pSocialLobbyJoinListener = m_savedListener;
    }
    // A session in the lobby role on the fake lobby.
    void EnterLobby(int32 state) {
        // Role and lobby are set directly, without the session's own way into a lobby, so the next
        // RunFrame is the first to look at this state.
        m_lobby.SetState(state);
        m_net.session.lobby = &m_lobby;
        m_net.session.role = NETROLE_LOBBY;
    }
    std::string Errors() const {
        std::string all;
        // Texts are joined without a separator, so callers search for a piece of the result and do
        // not compare the whole.
        for (const auto& m : m_system.messages) all += m.text;
        return all;
    }

    RecordingSystem m_system;
    RecordingMenuManager m_menus;
    KeyedPak m_pak;
    ScopedGame<StartRecordingGame> m_game;
    SessionInRole m_net;
    FakeLobby m_lobby;
    FakeJoinListener m_joins;
    qelSocialLobby* m_savedLobby = nullptr;
    qelSocialLobbyJoinListener* m_savedListener = nullptr;
};

// The error need only occur somewhere in the messages, but box must equal the first notice
// exactly, its two parts joined by a bar.
struct failureCase_t {
    const char* name;
    bool noLobby;
    int32 state;
    const char* error;
    const char* box;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// failureCase_t; it makes a failing row print its name.
void PrintTo(const failureCase_t& c, std::ostream* out) { *out << c.name; }

class LobbyFailures : public LobbyFlow, public testing::WithParamInterface<failureCase_t> {};

// In the first row the state plays no part, because the test removes the lobby altogether. The
// names become test names, so they must be unique and made of letters and digits.
const failureCase_t FAILURE_CASES[] = {
    {"NoLobbyService", true, 0, "Failed to call lobby service (lobbyManager == nullptr)",
     "Failed to call lobby service|No lobby service was actually assigned"},
    {"Uninitialised", false, qelSocialLobby::STATE_UNINITED, "Failed to call lobby service (qelSocialLobby::STATE_UNINITED)",
     "Failed to call lobby service|No lobby service supported or it failed to latch"},
    {"CreateFailed", false, qelSocialLobby::STATE_CREATEFAILED,
     "Failed to create lobby (qelSocialLobby::STATE_CREATEFAILED)",
     "Failed to create lobby|Lobby service failed to create the lobby"},
    {"JoinFailed", false, qelSocialLobby::STATE_JOINFAILED, "Failed to join lobby (qelSocialLobby::STATE_JOINFAILED)",
     "Failed to join lobby|Lobby service failed to join the lobby"},
};

TEST_P(LobbyFailures, ShowTheirErrorAndBoxAndEndTheSession) {
    const failureCase_t& row = GetParam();
    EnterLobby(row.state);
    // Nothing after the failure is asked of the lobby.
    m_lobby.owner = true;
    // An owner in a started game is the case in which a frame that carried on would have most to
    // do, so the empty "start" list and zero starts below mean something.
    m_lobby.started = true;
    // This has to follow EnterLobby, which sets the pointer.
    if (row.noLobby) m_net.session.lobby = nullptr;
    m_net.session.RunFrame();
    EXPECT_NE(Errors().find(row.error), std::string::npos) << Errors();
    // An assertion that stops the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(m_menus.notices.empty());
    EXPECT_EQ(m_menus.notices.front(), row.box);
    EXPECT_EQ(m_net.session.GetRole(), NETROLE_LOCAL);
    EXPECT_TRUE(m_lobby.Calls("start").empty());
    EXPECT_EQ(m_game->starts, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LobbyFailures, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<failureCase_t>& info) { return info.param.name; });

TEST_F(LobbyFlow, TheOwnerBecomesHostAndStartsInTheFrameItsLobbyIsReady) {
    EnterLobby(qelSocialLobby::STATE_CREATING);
    m_lobby.owner = true;
    // Ownership alone is not enough: while the lobby is still being created the frame leaves the
    // role alone and starts nothing.
    m_net.session.RunFrame();
    EXPECT_EQ(m_net.session.GetRole(), NETROLE_LOBBY);
    EXPECT_EQ(m_game->starts, 0);
    m_lobby.SetState(qelSocialLobby::STATE_INLOBBY);
    m_net.session.RunFrame();
    EXPECT_EQ(m_net.session.GetRole(), NETROLE_HOST);
    EXPECT_EQ(m_net.session.transportKind, NETTRANSPORT_MANAGED);
    EXPECT_EQ(m_game->starts, 1);
    EXPECT_EQ(m_lobby.Calls("start"), std::vector<std::string>{"start 1"});
    EXPECT_EQ(m_lobby.Calls("qVersion="), std::vector<std::string>{"qVersion=1.5.2"});
    // The pak's key was set as "00FF7A" and is expected in lower case.
    EXPECT_EQ(m_lobby.Calls("qQPF="), std::vector<std::string>{"qQPF=00ff7a"});
    EXPECT_EQ(m_lobby.Calls("qModList="), std::vector<std::string>{"qModList=x.qpf y.qpf"});
}

TEST_F(LobbyFlow, AMemberConnectsToTheOwnerInTheFirstFrameTheGameRuns) {
    EnterLobby(qelSocialLobby::STATE_INLOBBY);
    m_lobby.ownerId = 0x0110000100000007ull;
    // Being in the lobby does not make a member connect, however many frames pass; only the start
    // flag, raised after the loop, does.
    for (int32 frame = 0; frame < 3; frame++) {
        m_net.session.RunFrame();
        EXPECT_EQ(m_net.session.GetRole(), NETROLE_LOBBY) << "frame " << frame;
    }
    m_lobby.started = true;
    m_net.session.RunFrame();
    EXPECT_EQ(m_net.session.GetRole(), NETROLE_CONNECTING);
    // The owner's lobby id serves as the server address under the managed transport.
    EXPECT_EQ(m_net.session.serverAddress, m_lobby.ownerId);
    EXPECT_EQ(m_net.session.transportKind, NETTRANSPORT_MANAGED);
    EXPECT_EQ(m_game->starts, 0);
    // Ends the connection attempt while the fake lobby is still installed, before TearDown takes
    // it away.
    m_net.session.Shutdown();
}

// The host's keys: written in the first frame of the running game, then
// only in the frames in which they change.
TEST_F(LobbyFlow, TheKeysAreWrittenOnlyWhenTheyChange) {
    ScopedCvar maxPlayers(sv_maxplayers, "8");
    m_net.SetRole(NETROLE_HOST);
    // One player on each of two nodes gives the count of 2 expected below.
    m_net.session.NetNodes[0].players.Push(0);
    m_net.session.NetNodes[1].players.Push(1);
    m_net.session.lobby = &m_lobby;
    m_lobby.SetState(qelSocialLobby::STATE_GAMERUNNING);
    m_net.session.RunFrame();
    m_net.session.RunFrame();
    EXPECT_EQ(m_lobby.Calls("qPlayers="), std::vector<std::string>{"qPlayers=2"});
    EXPECT_EQ(m_lobby.Calls("qMaxPlayers="), std::vector<std::string>{"qMaxPlayers=8"});
    // Outside a level the map and mode are empty, as they started.
    EXPECT_TRUE(m_lobby.Calls("qMap=").empty());
    EXPECT_TRUE(m_lobby.Calls("qGamemode=").empty());

    qelArray<int32> ids(1);
    ids.Push(5);
    // Node 2 brings one player, so the count goes from 2 to 3, and back to 2 when it is
    // disconnected.
    m_net.session.SetupNode(2, ids, 0x2222);
    m_net.session.RunFrame();
    m_net.session.RunFrame();
    m_net.session.DisconnectNode(2, "Left the game");
    m_net.session.RunFrame();
    m_net.session.RunFrame();
    // The second "qPlayers=2" shows that a value is compared with the last one written, not with
    // all earlier ones. Running every step for two frames shows that the unchanged frame adds
    // nothing.
    EXPECT_EQ(m_lobby.Calls("qPlayers="),
              (std::vector<std::string>{"qPlayers=2", "qPlayers=3", "qPlayers=2"}));
    sv_maxplayers.SetInt(9);
    m_net.session.RunFrame();
    EXPECT_EQ(m_lobby.Calls("qMaxPlayers="), (std::vector<std::string>{"qMaxPlayers=8", "qMaxPlayers=9"}));
    // Not while the lobby's game is not running.
    m_lobby.SetState(qelSocialLobby::STATE_INLOBBY);
    sv_maxplayers.SetInt(10);
    m_net.session.RunFrame();
    // Still the writes of 8 and 9: the change to 10 is not written.
    EXPECT_EQ(m_lobby.Calls("qMaxPlayers=").size(), 2u);
}

TEST_F(LobbyFlow, AJoinRequestEndsTheRunningSessionFirst) {
    m_net.SetRole(NETROLE_HOST);
    m_lobby.SetState(qelSocialLobby::STATE_JOINING);
    m_joins.Request(77);
    // This one frame does everything checked below. The test never sets session.lobby, so the
    // session must take it from the global pointer that SetUp filled.
    m_net.session.RunFrame();
    EXPECT_NE(Errors().find("Got join request for lobby 77"), std::string::npos);
    // The host's clients were told it left.
    int32 disconnects = 0;
    // The comparison adds 1 for a datagram that is exactly the single byte 2, whichever node it
    // went to; longer datagrams add nothing.
    for (const auto& [node, bytes] : m_net.datagrams) disconnects += bytes == std::vector<uint8>{2};
    EXPECT_EQ(disconnects, qelNetwork::DISCONNECT_REPEATS);
    EXPECT_EQ(m_net.session.GetRole(), NETROLE_LOBBY);
    EXPECT_EQ(m_net.session.lobby, &m_lobby);
    // The request has to be used up in the frame that acts on it.
    EXPECT_FALSE(m_joins.IsPending());
}

// With lobby false the session has no lobby, though the global pointer still leads to the fake
// one.
struct inviteCase_t {
    const char* name;
    netRole_t role;
    bool lobby;
    int32 transport;
    const char* box;  // null: the lobby invites
};

void PrintTo(const inviteCase_t& c, std::ostream* out) { *out << c.name; }

class Invitations : public LobbyFlow, public testing::WithParamInterface<inviteCase_t> {};

// The two UDP texts differ only in "a" and "an", and the whole box is compared, so the rows tell
// the two refusals apart. The last row has a lobby and the managed transport, which leaves the
// role as the sole reason to refuse.
const inviteCase_t INVITE_CASES[] = {
    {"PeerToPeerHostInvites", NETROLE_HOST, true, NETTRANSPORT_MANAGED, nullptr},
    {"PeerToPeerClientInvites", NETROLE_CLIENT, true, NETTRANSPORT_MANAGED, nullptr},
    {"UdpWithALobbyService", NETROLE_HOST, true, NETTRANSPORT_UDP,
     "Cannot invite players|Cannot invite a player in a UDP/IP game"},
    {"UdpWithoutALobbyService", NETROLE_HOST, false, NETTRANSPORT_UDP,
     "Cannot invite players|Cannot invite a player in an UDP/IP game"},
    {"OutsideANetworkGame", NETROLE_LOCAL, true, NETTRANSPORT_MANAGED,
     "Cannot invite players|Cannot invite a player while not in a network game"},
};

TEST_P(Invitations, InviteOrSayWhyNot) {
    const inviteCase_t& row = GetParam();
    m_net.SetRole(row.role);
    m_net.session.lobby = row.lobby ? &m_lobby : nullptr;
    m_net.session.transportKind = row.transport;
    m_net.session.InvitePlayer(42);
    if (row.box) {
        // Comparing the whole list also rules out a second notice.
        EXPECT_EQ(m_menus.notices, std::vector<std::string>{row.box});
        EXPECT_TRUE(m_lobby.Calls("invite").empty());
    } else {
        EXPECT_TRUE(m_menus.notices.empty());
        EXPECT_EQ(m_lobby.Calls("invite"), std::vector<std::string>{"invite 42"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Invitations, testing::ValuesIn(INVITE_CASES),
                         [](const testing::TestParamInfo<inviteCase_t>& info) { return info.param.name; });

TEST_F(LobbyFlow, TheLobbysEventsReachTheSessionOnceItHasStarted) {
    m_net.SetRole(NETROLE_HOST);
    const uint64 member = 0x0110000100000009ull;
    m_net.session.NetNodes[1].address = member;
    qelSocialLobbyEvents* events = qelNetwork::LobbyEvents();
    // The events object was fetched before this swap and still reaches the session, so it looks up
    // g_pNetwork when an event arrives.
    qelNetwork* saved = std::exchange(g_pNetwork, &m_net.session);
    // Another member's departure: no node of it.
    events->OnLobbyMemberLeft(member + 1);
    EXPECT_TRUE(m_net.session.IsNodeInUse(1));
    events->OnLobbyMemberLeft(member);
    EXPECT_FALSE(m_net.session.IsNodeInUse(1));

    events->OnLobbyLeft(0);
    EXPECT_EQ(m_net.session.GetRole(), NETROLE_LOCAL);
    EXPECT_NE(Errors().find("Lobby shutdown"), std::string::npos);
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"The lobby was shutdown (unexpectedly?)|"});
    // The first event made the session local, so the role is set again to see the client's wording
    // for the same event.
    m_net.SetRole(NETROLE_CLIENT);
    m_menus.notices.clear();
    events->OnLobbyLeft(0);
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{"The host closed the lobby|"});
    // Outside a game there is nothing to shut down.
    m_menus.notices.clear();
    events->OnLobbyLeft(0);
    EXPECT_TRUE(m_menus.notices.empty());
    // The fixture does not restore this pointer. The checks above are EXPECTs, which carry on
    // after a failure; an ASSERT among them could return early and leave g_pNetwork pointing at a
    // destroyed session.
    g_pNetwork = saved;
}

}  // namespace lobbyFlowTest
