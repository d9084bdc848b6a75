// The session's lobby steps on the real online lobby of an in-process hub:
// the game plays Ann, Bob is a plain hub user. The owner's start in the
// frame its lobby is made, a member's connect in the first frame the owner's
// game runs (its connect datagrams reaching the owner over the peer-to-peer
// packets), "qPlayers" written as clients come and go, the failures the
// service can cause, and a join request that ends the running game first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/pickups/pickup.h"
#include "network/network.h"
#include "online/onlineGame.h"
#include "social/online/socialLobbiesOnlineListeners.h"
#include "social/socialLobby.h"
#include "support/keyedPak.h"
#include "support/recordingMenuManager.h"
#include "support/recordingOverlay.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

extern qelCvar sv_networkmode;

using namespace qelOnline;

namespace lobbyFlowOnlineTest {

// A game that counts its starts instead of loading a map.
class StartCountingGame : public StandInGame {
public:
    void NewMultiplayerGame(bool) override { starts++; }
    int32 starts = 0;
};

class LobbyFlowOnline : public OnlineGame {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartAs("Ann"));
        ann = Factory::GetInstance()->User()->GetUserID();
        bob.SignedIn();
        Pump();
        m_game->m_gameState = GAMESTATE_TITLE;
        m_pak.key = "00FF7A";
        m_pak.mods = "x.qpf";
        g_socialLobbyJoinListenerOnline.Reset();
        g_socialLobbyJoinListenerOnline.SetEnabled(true);
    }
    void TearDown() override {
        net.session.Shutdown();
        net.session.lobby = nullptr;
        g_socialLobbyJoinListenerOnline.Reset();
        g_socialLobbyJoinListenerOnline.SetEnabled(false);
        ASSERT_TRUE(hub.SetFaults(""));
    }

    static void Pump() { g_pSocialManager->Update(); }
    void Frame() { net.session.RunFrame(); }
    // One line of the hub's status ("data qPlayers=2") is there.
    bool HubShows(const std::string& line) const { return hub.Status().find(line + "\n") != std::string::npos; }
    std::string Errors() const {
        std::string all;
        for (const auto& m : system.messages) all += m.text;
        return all;
    }
    // Bob's data-changed callbacks among the ones waiting for him.
    int32 BobsDataUpdates() {
        int32 updates = 0;
        for (const std::string& line : bob.Pump()) updates += line.rfind("4 ", 0) == 0;
        return updates;
    }
    // The datagrams waiting for Bob, each from Ann.
    int32 DatagramsFromAnnToBob() {
        int32 count = 0;
        uint32 size = 0;
        while (bob.Net().PeerWaitingSize(size, 0)) {
            std::vector<uint8> bytes(size);
            Identity from = 0;
            if (!bob.Net().PeerRead(bytes.data(), size, size, from, 0)) break;
            EXPECT_EQ(from, ann);
            count++;
        }
        return count;
    }
    // Ann hosts a lobby game; her lobby's game is running once this returns.
    void HostRunningLobbyGame() {
        ScopedCvar mode(sv_networkmode, "2");
        net.session.HostGame();
        Pump();
        Frame();
        ASSERT_EQ(net.Role(), NETROLE_HOST);
        Pump();
        ASSERT_EQ(g_pSocialLobby->GetState(), qelSocialLobby::STATE_GAMERUNNING);
    }

    RecordingMenuManager m_menus;
    KeyedPak m_pak;
    ScopedGame<StartCountingGame> m_game;
    SessionInRole net;
    HubUser bob{hub, "Bob"};
    Identity ann = 0;
};

TEST_F(LobbyFlowOnline, TheOwnerBecomesHostAndStartsInTheFrameItsLobbyIsMade) {
    ScopedCvar mode(sv_networkmode, "2");
    net.session.HostGame();
    ASSERT_EQ(net.Role(), NETROLE_LOBBY);
    // The service has not answered yet: the lobby is still being made.
    Frame();
    EXPECT_EQ(g_pSocialLobby->GetState(), qelSocialLobby::STATE_CREATING);
    EXPECT_EQ(net.Role(), NETROLE_LOBBY);
    EXPECT_EQ(m_game->starts, 0);
    Pump();
    ASSERT_EQ(g_pSocialLobby->GetState(), qelSocialLobby::STATE_INLOBBY);
    Frame();
    EXPECT_EQ(net.Role(), NETROLE_HOST);
    EXPECT_EQ(net.session.transportKind, NETTRANSPORT_MANAGED);
    EXPECT_EQ(m_game->starts, 1);
    for (const char* line : {"data game_running=1", "data qVersion=1.5.2", "data qQPF=00ff7a", "data qModList=x.qpf"}) {
        EXPECT_TRUE(HubShows(line)) << line << "\n" << hub.Status();
    }
    EXPECT_TRUE(HubShows("lobby " + Id(EXPECTED_FIRST_LOBBY) + " owner " + Id(ann) + " type 2 members 1/32"))
        << hub.Status();
    // Later frames start nothing more.
    Pump();
    Frame();
    EXPECT_EQ(m_game->starts, 1);
}

TEST_F(LobbyFlowOnline, AMemberConnectsToTheOwnerInTheFirstFrameTheGameRuns) {
    const Identity lobbyId = bob.CreateLobby(4);
    bob.Pump();
    net.session.JoinLobby(lobbyId, false);
    for (int32 frame = 0; frame < 3; frame++) {
        Pump();
        Frame();
        ASSERT_EQ(net.Role(), NETROLE_LOBBY) << "frame " << frame;
    }
    ASSERT_EQ(g_pSocialLobby->GetState(), qelSocialLobby::STATE_INLOBBY);
    EXPECT_EQ(DatagramsFromAnnToBob(), 0);
    ASSERT_TRUE(bob.Lobbies().LobbySetData(lobbyId, "game_running", "1"));
    Frame();
    EXPECT_EQ(net.Role(), NETROLE_CONNECTING);
    EXPECT_EQ(net.session.serverAddress, bob.id);
    EXPECT_EQ(net.session.transportKind, NETTRANSPORT_MANAGED);
    EXPECT_EQ(m_game->starts, 0);
    // Its connect datagrams go to the owner over the service's packets.
    int32 received = 0;
    for (int32 frame = 0; frame < 600 && received == 0; frame++) {
        Frame();
        received += DatagramsFromAnnToBob();
    }
    EXPECT_GT(received, 0);
    EXPECT_EQ(net.Role(), NETROLE_CONNECTING);
}

// Bob sits in Ann's lobby: each key Ann writes is one data callback for him.
TEST_F(LobbyFlowOnline, PlayersAreWrittenWhenAClientJoinsAndWhenItLeavesOnly) {
    HostRunningLobbyGame();
    bob.Lobbies().LobbyJoin(EXPECTED_FIRST_LOBBY);
    bob.Pump();
    Pump();
    Frame();
    ASSERT_TRUE(HubShows("data qPlayers=1")) << hub.Status();
    BobsDataUpdates();  // the game's first keys
    for (int32 frame = 0; frame < 3; frame++) Frame();
    EXPECT_EQ(BobsDataUpdates(), 0) << "nothing changed";

    qelArray<int32> ids(1);
    ids.Push(3);
    net.session.SetupNode(2, ids, bob.id);
    Frame();
    EXPECT_TRUE(HubShows("data qPlayers=2")) << hub.Status();
    EXPECT_EQ(BobsDataUpdates(), 1);
    for (int32 frame = 0; frame < 3; frame++) Frame();
    EXPECT_EQ(BobsDataUpdates(), 0) << "between the join and the leave";

    net.session.DisconnectNode(2, "Left the game");
    Frame();
    EXPECT_TRUE(HubShows("data qPlayers=1")) << hub.Status();
    EXPECT_EQ(BobsDataUpdates(), 1);
    Frame();
    EXPECT_EQ(BobsDataUpdates(), 0);
}

// Ann hosts a lobby game with Bob connected: the report shows her lobby's
// state (6, the game runs) and name, the copies her send jobs took for the
// datagrams to Bob, and the pool with a NETID released for reuse.
TEST_F(LobbyFlowOnline, TheReportShowsTheLobbyTheSendCopiesAndThePool) {
    HostRunningLobbyGame();
    bob.Lobbies().LobbyJoin(EXPECTED_FIRST_LOBBY);
    bob.Pump();
    Pump();
    qelArray<int32> ids(1);
    ids.Push(3);
    net.session.SetupNode(2, ids, bob.id);
    net.session.SetNodeReady(2);
    m_game->m_gameState = GS_LEVEL;
    std::vector<qelPickup*> objects;
    for (int32 i = 0; i < 3; i++) {
        objects.push_back(qelObject::ConstructObject<qelPickup>());
        ASSERT_EQ(net.session.NetObjAssignID(objects.back()), i);
    }
    net.session.NetObjReleaseID(objects[1]);
    ScopedCvar threaded(*qelCvar::Find("cl_multithreadpackets"), "1");
    ScopedCvar logged(*qelCvar::Find("net_lognet"), "0");
    net.session.SendTic();
    RecordingOverlay overlay;
    net.session.showStats = true;
    net.session.DrawStats();
    net.session.showStats = false;
    EXPECT_EQ(overlay.Value("Lobby"), "6 Ann's lobby");
    EXPECT_EQ(overlay.Value("Thread packets"), "1 1") << "one datagram to Bob's node this tic";
    EXPECT_EQ(overlay.Value("NetObjPool (Free)"), "3 1");
    EXPECT_EQ(overlay.Value("Prediction"), "(none)") << "a host predicts nothing";
    net.session.NetObjClearPool();
    for (qelPickup* pickup : objects) {
        pickup->ReleaseComponents();
        delete pickup;
    }
    m_game->m_gameState = GAMESTATE_TITLE;
}

struct failureCase_t {
    const char* name;
    const char* faults;
    int32 lobbyToJoin;  // 0: Ann creates one; 1: Bob's full lobby; 2: none that exists; 3: id 0
    const char* error;
    const char* box;
};

void PrintTo(const failureCase_t& c, std::ostream* out) { *out << c.name; }

class LobbyFlowOnlineFailures : public LobbyFlowOnline, public testing::WithParamInterface<failureCase_t> {};

const failureCase_t FAILURE_CASES[] = {
    {"CreateRefused", "create=1", 0, "Failed to create lobby (qelSocialLobby::STATE_CREATEFAILED)",
     "Failed to create lobby|Lobby service failed to create the lobby"},
    {"JoinFull", "", 1, "Failed to join lobby (qelSocialLobby::STATE_JOINFAILED)",
     "Failed to join lobby|Lobby service failed to join the lobby"},
    {"JoinMissing", "", 2, "Failed to join lobby (qelSocialLobby::STATE_JOINFAILED)",
     "Failed to join lobby|Lobby service failed to join the lobby"},
    // The service takes no join of lobby 0: the lobby never leaves its first state.
    {"JoinLobbyZero", "", 3, "Failed to call lobby service (qelSocialLobby::STATE_UNINITED)",
     "Failed to call lobby service|No lobby service supported or it failed to latch"},
};

TEST_P(LobbyFlowOnlineFailures, ShowTheirErrorAndBoxAndEndTheSession) {
    const failureCase_t& row = GetParam();
    ASSERT_TRUE(hub.SetFaults(row.faults));
    if (row.lobbyToJoin == 0) {
        ScopedCvar mode(sv_networkmode, "2");
        net.session.HostGame();
    } else {
        const Identity full = bob.CreateLobby(1);
        const Identity lobbyId[] = {0, full, full + 5, 0};
        net.session.JoinLobby(lobbyId[row.lobbyToJoin], false);
    }
    ASSERT_EQ(net.Role(), NETROLE_LOBBY);
    Pump();
    Frame();
    EXPECT_NE(Errors().find(row.error), std::string::npos) << Errors();
    EXPECT_EQ(m_menus.notices, std::vector<std::string>{row.box});
    EXPECT_EQ(net.Role(), NETROLE_LOCAL);
    EXPECT_EQ(m_game->starts, 0);
    EXPECT_EQ(hub.Status().find("data game_running"), std::string::npos) << hub.Status();
}

INSTANTIATE_TEST_SUITE_P(Cases, LobbyFlowOnlineFailures, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<failureCase_t>& info) { return info.param.name; });

// Ann hosts a game over UDP (in a lobby the service would not pass the
// request on); Bob's join request for his lobby ends her game, her clients
// told, before she joins his.
TEST_F(LobbyFlowOnline, AJoinRequestEndsTheRunningGameFirst) {
    net.SetRole(NETROLE_HOST);
    const Identity bobsLobby = bob.CreateLobby(4);
    bob.Pump();
    hub.SendJoinRequest(ann, bob.id, ("+connect_lobby " + Id(bobsLobby)).c_str());
    Pump();
    ASSERT_TRUE(g_pSocialLobbyJoinListener->IsPending());
    Frame();
    EXPECT_NE(Errors().find("Got join request for lobby " + Id(bobsLobby)), std::string::npos) << Errors();
    int32 disconnects = 0;
    for (const auto& [node, bytes] : net.datagrams) disconnects += bytes == std::vector<uint8>{2};
    EXPECT_EQ(disconnects, qelNetwork::DISCONNECT_REPEATS);
    EXPECT_EQ(net.Role(), NETROLE_LOBBY);
    EXPECT_FALSE(g_pSocialLobbyJoinListener->IsPending());
    Pump();
    EXPECT_EQ(g_pSocialLobby->GetState(), qelSocialLobby::STATE_INLOBBY);
    EXPECT_TRUE(HubShows("member " + Id(ann))) << hub.Status();
    Frame();
    EXPECT_EQ(net.Role(), NETROLE_LOBBY) << "a member waits for the owner's game";
}

}  // namespace lobbyFlowOnlineTest