// The network session on the program's object: start-up, hosting, joining,
// leaving, the own node's players, the console commands and the report. A
// server binds the fixed port 5029, so those cases run in a child process
// inside a network namespace of their own: nothing else on the machine holds
// or sees that port.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/statsOverlay.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "game/player/playerPrediction.h"
#include "network/network.h"
#include "social/online/socialP2POnline.h"
#include "social/socialLobby.h"
#include "support/keyedPak.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/ownNetLog.h"
#include "support/recordingOverlay.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/scopedCvar.h"
#include "support/scopedEnv.h"
#include "support/standInGame.h"

// The cases hand these console variables straight to ScopedCvar or read them back; others, such as
// sv_networkmode and the playerskin ones, are looked up by name with qelCvar::Find instead.
extern qelCvar g_desiredlocalplayers;
extern qelCvar cl_networktickmod;
extern qelCvar net_lognet;
extern qelCvar net_logpredict;
extern qelCvar sv_map;

namespace sessionTest {

// The session put back to a local game with free nodes after each case.
class Session : public testing::Test {
protected:
    // Two is the count that the expectations rest on: SetupLocalPlayers called by a case gives
    // active slots 0 and 1, and the refusal in BindLocalPlayers speaks of "2 local players".
    void SetUp() override { g_desiredlocalplayers.SetInt(2); }
    void TearDown() override {
        // Shutdown has to run while the role still tells which session is to be left. In a local
        // game it changes nothing, so setting the role first would skip the leave.
        g_pNetwork->Shutdown();
        g_pNetwork->role = NETROLE_LOCAL;
        // Cases write states, player ids and counters straight into the node table of the
        // program's one session object. Without this loop the next case would start with them.
        for (int32 n = 0; n < MAX_NETNODES; n++) g_pNetwork->ClearNode(n);
    }
    // Returns a reference into the live table, so a case can both prepare a node and read what the
    // session made of it. The index is not checked here: n must lie between 0 and MAX_NETNODES -
    // 1.
    static qelNetNode& Node(int32 n) { return g_pNetwork->NetNodes[n]; }

    // Members are built from top to bottom and destroyed in reverse, after TearDown has run. The
    // recording system is therefore in place before the game and outlives it, and the leave in
    // TearDown still finds both.
    RecordingSystem m_system;
    ScopedCvar m_players{g_desiredlocalplayers, "2"};
    ScopedGame<> m_game;
    // Without the online service the login names the players.
    ScopedEnv m_userName{"USERNAME", "Zed"};
};

TEST_F(Session, InitWithoutArgumentsLeavesALocalGameWithEveryNodeFree) {
    m_game->SetupLocalPlayers();
    // Marks one node as used beforehand, so that finding it free afterwards shows that Init
    // cleared the table and did not just find it empty.
    g_pNetwork->NetNodes[3].state = NETN_INGAME;
    // False says that no session was begun. The cases with a lobby on the command line or a
    // command kept for the start-up get true from the same call.
    EXPECT_FALSE(g_pNetwork->Init());
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOCAL);
    EXPECT_FALSE(g_pNetwork->IsNetgame());
    EXPECT_TRUE(g_pNetwork->IsAuthority());
    EXPECT_STREQ(g_pNetwork->GetNATInfo(), "No NAT info avalible");
    for (int32 n = 0; n < MAX_NETNODES; n++) EXPECT_EQ(Node(n).state, NETN_FREE) << "node " << n;
}

// Every record leaves its node; the two active slots are bound to players 0
// and 1 of the own node, with their names and skins, though the node is free.
TEST_F(Session, ResetSessionBindsTheActiveSlotsAndUnbindsEveryOtherPlayer) {
    m_game->SetupLocalPlayers();
    // The records below are filled with 1, the opposite of this 0, so a 0 read back at the end
    // must have been written by ResetSession from the variable.
    ScopedCvar autoSwitch(*qelCvar::Find("g_autoswitchnewweapon"), "0");
    // Gives each record a node, a name and a switch setting that ResetSession would not choose, so
    // the checks can tell a field that was rewritten from one that was left alone.
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        m_game->GetPlayer(id)->m_netNode = 7;
        m_game->GetPlayer(id)->m_name = "old";
        m_game->GetPlayer(id)->m_bAutoSwitch = 1;
    }
    // Moves slot 1 to player 9 first. The later check that slot 1 is player 1 then proves a fresh
    // binding, not a leftover of SetupLocalPlayers.
    m_game->SetLocalPlayer(1, 9);
    g_pNetwork->ResetSession();
    // Slot 0 takes its skin from playerskin1 and slot 1 from playerskin2. The checks compare with
    // the variable's present value, so they hold whatever skin is configured.
    const char* skins[] = {"playerskin1", "playerskin2"};
    for (int32 slot = 0; slot < 2; slot++) {
        EXPECT_EQ(m_game->GetLocalPlayerID(slot), slot);
        const qelPlayer* player = m_game->GetPlayer(slot);
        EXPECT_EQ(player->m_netNode, 0) << "slot " << slot;
        EXPECT_STREQ(player->m_name.c_str(), "Zed");
        EXPECT_STREQ(player->m_skinName.c_str(), qelCvar::Find(skins[slot])->GetValue());
    }
    // For the unbound players the node becomes -1 but the name stays "old": unbinding a record
    // does not wipe it.
    for (int32 id = 2; id < MAX_PLAYERS; id++) {
        EXPECT_EQ(m_game->GetPlayer(id)->m_netNode, -1) << "player " << id;
        EXPECT_STREQ(m_game->GetPlayer(id)->m_name.c_str(), "old") << "player " << id;
    }
    // Unlike name and skin, the weapon switch setting reaches the records of unbound players too,
    // so the loop starts at 0 again.
    for (int32 id = 0; id < MAX_PLAYERS; id++) EXPECT_EQ(m_game->GetPlayer(id)->m_bAutoSwitch, 0) << "player " << id;
    for (int32 n = 0; n < MAX_NETNODES; n++) EXPECT_EQ(Node(n).state, NETN_FREE) << "node " << n;
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOCAL);
    for (int32 id = 0; id < 2; id++) m_game->GetPlayer(id)->m_netNode = -1;
}

TEST_F(Session, TheOwnNodeTakesTheActiveSlotsWithTheirNamesAndSkins) {
    // The same 4 is expected as the node's tickMod further down, which shows that the own node
    // copies this variable when it is set up.
    ScopedCvar tickMod(cl_networktickmod, "4");
    m_game->SetupLocalPlayers();
    // The own node has to be chosen first, because BindLocalPlayers takes the player ids from that
    // node's list.
    g_pNetwork->SetLocalNode(0);
    g_pNetwork->BindLocalPlayers();
    EXPECT_EQ(Node(0).state, NETN_LOCAL);
    EXPECT_TRUE(Node(0).ready);
    EXPECT_EQ(Node(0).tickMod, 4);
    // An assertion that ends the case, since the loop below reads entries 0 and 1 of this list.
    ASSERT_EQ(Node(0).players.Length(), 2u);
    const char* skins[] = {"playerskin1", "playerskin2"};
    for (int32 slot = 0; slot < 2; slot++) {
        EXPECT_EQ(Node(0).players[slot], slot);
        qelPlayer* player = m_game->GetLocalPlayer(slot);
        EXPECT_EQ(m_game->GetLocalPlayerID(slot), slot);
        EXPECT_EQ(player->m_netNode, 0);
        EXPECT_STREQ(player->m_name.c_str(), "Zed");
        EXPECT_STREQ(player->m_skinName.c_str(), qelCvar::Find(skins[slot])->GetValue());
        player->m_netNode = -1;
    }
}

TEST_F(Session, WithoutAnyLoginNameThePlayersHaveThePlaceholder) {
    // The fixture sets USERNAME and the machine may well set USER. Both must be gone, or the
    // players would be named after a login instead of getting the placeholder.
    ScopedUnset userName("USERNAME");
    ScopedUnset user("USER");
    m_game->SetupLocalPlayers();
    g_pNetwork->ResetSession();
    for (int32 id = 0; id < 2; id++) {
        EXPECT_STREQ(m_game->GetPlayer(id)->m_name.c_str(), "0-length name placeholder") << "player " << id;
        m_game->GetPlayer(id)->m_netNode = -1;
    }
}

TEST_F(Session, PlayerNamesAreMadePrintable) {
    // The third row pins the edges of what counts as printable: the tab, ~ (0x7E) and 0x7F turn
    // into one space each, so six characters stay six. The fourth shows that } (0x7D), just below
    // ~, is kept. An empty name becomes the placeholder, so no player is shown without one.
    const struct {
        const char* service;
        const char* shown;
    } cases[] = {{"", "0-length name placeholder"}, {"Ana", "Ana"}, {"A\tb~c\x7f", "A b c "}, {"}{ ", "}{ "}};
    for (const auto& c : cases) {
        EXPECT_STREQ(qelNetwork::PrintablePlayerName(qelStr(c.service)).c_str(), c.shown) << c.service;
    }
}

TEST_F(Session, BindLocalPlayersRefusesACountThatDiffersFromTheLocalSlots) {
    m_game->SetupLocalPlayers();
    m_game->GetPlayer(7)->m_name = "kept";
    // The own node now lists three ids while two slots are active. The ids start at 7, away from
    // the players 0 and 1 that the slots already hold, so a binding made in spite of the mismatch
    // would show.
    Node(0).players.Empty();
    for (int32 id : {7, 8, 9}) Node(0).players.Push(id);
    g_pNetwork->m_consolenode = 0;
    // Drops what the set-up may have printed, so that the count of one warning belongs to
    // BindLocalPlayers alone.
    m_system.Forget();
    g_pNetwork->BindLocalPlayers();
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_NE(m_system.Warnings()[0].find("2 local players, 3 player ids"), std::string::npos);
    // The refusal comes before anything is bound: slot 0 still has player 0, not 7, and player 7
    // has not been given the login name.
    EXPECT_EQ(m_game->GetLocalPlayerID(0), 0);
    EXPECT_STREQ(m_game->GetPlayer(7)->m_name.c_str(), "kept");
}

TEST_F(Session, HostGameDoesNothingOutsideALocalGame) {
    for (int32 role : {NETROLE_LOBBY, NETROLE_CONNECTING, NETROLE_HOST, NETROLE_CLIENT}) {
        g_pNetwork->role = role;
        // A marker value. Finding 7 again after the call shows that HostGame returned before it
        // chose a transport; the pending game state is set beforehand for the same purpose.
        g_pNetwork->transportKind = 7;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        g_pNetwork->HostGame();
        EXPECT_EQ(g_pNetwork->role, role);
        EXPECT_EQ(g_pNetwork->transportKind, 7);
        EXPECT_EQ(g_pNetwork->socket, nullptr);
        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    }
    // Put back by hand because the loop ends in the client role. TearDown's Shutdown would
    // otherwise take that for a session to leave, with no socket and a marker for a transport
    // kind.
    g_pNetwork->role = NETROLE_LOCAL;
    g_pNetwork->transportKind = NETTRANSPORT_NONE;
}

// A lobby that records what the session asks of it, installed as the
// program's for the scope.
class RecordingLobby final : public qelSocialLobby {
public:
    // Installs itself at once and remembers the lobby it replaces, so the session under test must
    // be started after this object is built. Nested recorders have to go in reverse order, as
    // local variables do.
    RecordingLobby() : m_pPrevious(g_pSocialLobby) { g_pSocialLobby = this; }
    ~RecordingLobby() override {
        g_pSocialLobby = m_pPrevious;
        // The session keeps a pointer to the lobby it started with. It is cleared here, since it
        // would otherwise point to a destroyed object once the scope ends.
        g_pNetwork->lobby = nullptr;
    }
    bool CreateNew(int32 type) override { return Record("CreateNew " + std::to_string(type)); }
    bool JoinNew(uint64 id) override { return Record("JoinNew " + std::to_string(id)); }
    void leave() override { Record("leave"); }
    void cleanUp() override { Record("cleanUp"); }

    std::vector<std::string> calls;

private:
    // Keeps the calls as text in the order they came, so a case can compare names, arguments and
    // order in one go. The true is what CreateNew and JoinNew pass on, so the session carries on
    // as if the service had agreed.
    bool Record(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
    qelSocialLobby* m_pPrevious;
};

// HostGame takes no argument and reads the mode from the variable. The value is not restored here:
// the caller has to hold a ScopedCvar on sv_networkmode.
void HostLobbyGame(int32 mode) {
    qelCvar::Find("sv_networkmode")->SetInt(mode);
    g_pNetwork->HostGame();
}

// Hosting a lobby game and joining a lobby wait in the lobby role on the
// network screen; leaving that role leaves the lobby and cleans it up.
TEST_F(Session, LobbyStartsGoThroughTheLobbyService) {
    // Each start is a function, not a result, because it must run after the loop has installed its
    // recorder. Mode 2 asks for lobby type 0, while modes 3 and 4 both ask for type 3. The last
    // row passes true, yet useSecondLobby is still expected to be false afterwards.
    const struct {
        const char* name;
        std::function<void()> start;
        const char* call;
    } cases[] = {
        {"HostGame 2", [] { HostLobbyGame(2); }, "CreateNew 0"},
        {"HostGame 3", [] { HostLobbyGame(3); }, "CreateNew 3"},
        {"HostGame 4", [] { HostLobbyGame(4); }, "CreateNew 3"},
        {"JoinLobby", [] { g_pNetwork->JoinLobby(1234, false); }, "JoinNew 1234"},
        {"JoinLobby second", [] { g_pNetwork->JoinLobby(99, true); }, "JoinNew 99"},
    };
    ScopedCvar mode(*qelCvar::Find("sv_networkmode"), "0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so its list of calls starts empty and the comparison also
        // catches a second, unwanted call.
        RecordingLobby lobby;
        m_system.Forget();
        // Raised beforehand so that the later check shows the start itself withdrew a leave still
        // pending from before.
        g_pNetwork->leavePending = true;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        c.start();
        EXPECT_EQ(lobby.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOBBY);
        EXPECT_EQ(g_pNetwork->lobby, &lobby);
        EXPECT_FALSE(g_pNetwork->useSecondLobby);
        EXPECT_FALSE(g_pNetwork->leavePending);
        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NETWORK);
        EXPECT_EQ(g_pNetwork->socket, nullptr) << "no transport until the game starts";

        // Nothing is sent from the lobby role.
        g_pNetwork->Shutdown();
        // The order counts: the lobby is left first and cleaned up afterwards, and the call that
        // began it is not repeated.
        EXPECT_EQ(lobby.calls, (std::vector<std::string>{c.call, "leave", "cleanUp"}));
        EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOCAL);
    }
    // JoinLobby only from a local game.
    RecordingLobby lobby;
    g_pNetwork->role = NETROLE_CONNECTING;
    // Here the flag serves as a marker the other way round: it must still be set, because a
    // refused JoinLobby returns before it touches the session.
    g_pNetwork->leavePending = true;
    g_pNetwork->JoinLobby(1234, false);
    EXPECT_TRUE(lobby.calls.empty());
    EXPECT_TRUE(g_pNetwork->leavePending);
    g_pNetwork->role = NETROLE_LOCAL;
    g_pNetwork->leavePending = false;
}

TEST_F(Session, StartedWithALobbyOnTheCommandLineItJoinsIt) {
    char program[] = "sorvan2";
    char option[] = "+connect_lobby";
    // This is 2^57 + 1. It does not fit in 32 bits, and a double would round it to 2^57, ending in
    // 872. Getting 873 back in the message and in the JoinNew call shows that the id is read as a
    // whole 64-bit integer.
    char id[] = "144115188075855873";
    char* argv[] = {program, option, id};
    m_system.SetArgs(3, argv);
    RecordingLobby lobby;
    // Switched off first, so that finding the listener enabled afterwards is the work of Init.
    g_pSocialLobbyJoinListener->SetEnabled(false);
    EXPECT_TRUE(g_pNetwork->Init());
    // Takes the arguments back right after the start-up, before their arrays go out of scope, so
    // no later start-up finds the lobby option again.
    m_system.SetArgs(0, nullptr);
    EXPECT_EQ(m_system.All(), "Fast tracking to lobby 144115188075855873\n");
    EXPECT_EQ(lobby.calls, std::vector<std::string>{"JoinNew 144115188075855873"});
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOBBY);
    EXPECT_TRUE(g_pSocialLobbyJoinListener->IsEnabled()) << "requests from the service are heard from now on";
    // Left here and not in TearDown, because the recorder is destroyed at the end of this body and
    // the lobby role still refers to it.
    g_pNetwork->Shutdown();
}

// A host refuses a skin longer than 64 characters as a malformed request:
// such a skin (no skin has such a name) gives way to its default, said in a
// line, before the first request goes out; one of 64 goes as it is.
TEST_F(Session, AnOverlongSkinGivesWayToItsDefaultBeforeTheJoin) {
    // The two lengths sit on either side of the limit: 64 is the longest that passes, 65 the
    // shortest that is replaced.
    const std::string longest(64, 'k');
    ScopedCvar first(*qelCvar::Find("playerskin1"), std::string(65, 's').c_str());
    ScopedCvar second(*qelCvar::Find("playerskin2"), longest.c_str());
    KeyedPak pak;
    m_system.Forget();
    g_pNetwork->BeginConnect();
    EXPECT_EQ(m_system.All(),
              "playerskin1 is longer than the 64 characters a host takes: joining with the skin Sorvan\n");
    // The variable itself is changed, not just the request, so the player's setting agrees with
    // what the host is told. ScopedCvar puts the earlier value back.
    EXPECT_STREQ(qelCvar::Find("playerskin1")->GetValue(), "Sorvan");
    EXPECT_EQ(qelCvar::Find("playerskin2")->GetValue(), longest);
    qelPacketBuffer request(qelNetwork::PAYLOAD_BYTES);
    g_pNetwork->BuildConnectRequest(request);
    ASSERT_FALSE(request.Error());
    // Built with an explicit length, since the request is binary and a zero byte in it would
    // otherwise end the string early.
    const std::string bytes(reinterpret_cast<const char*>(request.GetData()), static_cast<size_t>(request.GetLength()));
    EXPECT_NE(bytes.find(std::string("\x06Sorvan")), std::string::npos) << "the default, as a string of 6";
    // In the request a string follows a byte holding its length. 0x40 is 64, so this finds the
    // name only if it was written in full; one cut short would carry a smaller number.
    EXPECT_NE(bytes.find(std::string("\x40") + longest), std::string::npos) << "the longest a host takes, whole";
    EXPECT_EQ(bytes.find(std::string(65, 's')), std::string::npos);
}

// The online service's transport: peers are users, no port is bound.
TEST_F(Session, ManagedStartsUseThePeerToPeerTransport) {
    m_system.Forget();
    g_pNetwork->leavePending = true;
    EXPECT_EQ(g_pNetwork->SpawnManagedServer(), 0);
    EXPECT_EQ(m_system.All(), "Server spawned on managed socket\n");
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_HOST);
    EXPECT_EQ(g_pNetwork->transportKind, NETTRANSPORT_MANAGED);
    EXPECT_EQ(g_pNetwork->transport, &g_networkUDPOnline);
    EXPECT_NE(g_pNetwork->socket, nullptr);
    EXPECT_FALSE(g_pNetwork->leavePending);
    EXPECT_TRUE(g_pNetwork->serverFlag);
    // Leaves the hosted session before the client half begins, so that the socket found later must
    // come from ConnectToLobbyOwner.
    g_pNetwork->Shutdown();
    EXPECT_EQ(g_pNetwork->socket, nullptr);

    // This is 2^56 + 1. An IP address and port need 48 bits, so a user id with a bit above them
    // shows that the address is carried at its full 64 bits and not cut to that layout.
    const netAddress_t owner = 72057594037927937ull;
    // Success reads differently in the two starts: 1 here, but 0 from SpawnManagedServer above.
    EXPECT_EQ(g_pNetwork->ConnectToLobbyOwner(owner), 1);
    EXPECT_EQ(g_pNetwork->transportKind, NETTRANSPORT_MANAGED);
    EXPECT_EQ(g_pNetwork->serverAddress, owner);
    ASSERT_NE(g_pNetwork->packet, nullptr);
    EXPECT_EQ(g_pNetwork->packet->GetAddress(), owner);
    EXPECT_NE(g_pNetwork->socket, nullptr);
    // Takes the session into the connecting role, so the Shutdown after it has something to leave
    // and gives up the packet.
    g_pNetwork->BeginConnect();
    g_pNetwork->Shutdown();
    EXPECT_EQ(g_pNetwork->packet, nullptr);
}

// Every peer is told eight times with a payload of the one byte 2, each
// built anew; a client tells only its host, a machine still joining nobody.
TEST_F(Session, ShutdownTellsEveryPeerEightTimes) {
    // The last column holds the datagrams expected for each node. A host with the added clients 2
    // and 3 also reaches node 1, which the helper provides, so three peers get 24 in all, and its
    // own node 0 gets none.
    const struct {
        netRole_t role;
        std::vector<int32> extraClients;
        std::map<int32, int32> perNode;
    } cases[] = {
        {NETROLE_CLIENT, {}, {{0, 8}}},
        {NETROLE_HOST, {2, 3}, {{1, 8}, {2, 8}, {3, 8}}},
        {NETROLE_LOBBY, {}, {}},
        {NETROLE_CONNECTING, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role);
        SessionInRole session(c.role);
        for (int32 n : c.extraClients) session.session.NetNodes[n].state = NETN_INGAME;
        session.session.Shutdown();
        // A node appears in this map once something is sent to it. Comparing whole maps therefore
        // catches a datagram to an unexpected node as well as a wrong count.
        std::map<int32, int32> perNode;
        for (const auto& [node, payload] : session.datagrams) {
            perNode[node]++;
            EXPECT_EQ(payload, std::vector<uint8>{2}) << "node " << node;
        }
        EXPECT_EQ(perNode, c.perNode);
        EXPECT_EQ(session.Role(), NETROLE_LOCAL);
    }
}

TEST_F(Session, ShutdownOfALocalGameChangesNothing) {
    m_game->SetupLocalPlayers();
    m_game->m_pendingGameState = GAMESTATE_NONE;
    // Set against the local role on purpose: a Shutdown that did its usual work would clear it or
    // ask for another game state. It is taken back by hand at the end.
    m_game->m_bNetworkGame = true;
    m_system.Forget();
    g_pNetwork->Shutdown();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    EXPECT_TRUE(m_game->m_bNetworkGame);
    EXPECT_TRUE(m_system.messages.empty());
    m_game->m_bNetworkGame = false;
}

TEST_F(Session, BeginConnectGivesTheHostNodeItsRingsAndAsksForTheNetworkScreen) {
    m_game->m_gameState = GAMESTATE_TITLE;
    g_pNetwork->leavePending = true;
    // A count left over from an earlier session. It has to read 0 after BeginConnect, so that the
    // report starts afresh.
    g_pNetwork->drops = 5;
    EXPECT_EQ(g_pNetwork->BeginConnect(), 0);
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_CONNECTING);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NETWORK);
    // The rings exist from BeginConnect on. The assertion also guards the next line, which reads
    // through the pointer.
    ASSERT_NE(Node(0).outRing.Slot(0), nullptr);
    EXPECT_EQ(Node(0).outRing.Slot(0)->GetCapacity(), 1196);
    EXPECT_FALSE(g_pNetwork->leavePending);
    EXPECT_EQ(g_pNetwork->drops, 0);
    EXPECT_FALSE(g_pNetwork->IsPlayerConnected(5));
}

TEST_F(Session, IsPlayerConnectedInALocalGameAsksTheLocalSlots) {
    m_game->SetupLocalPlayers();
    // Makes player 5's record look connected, on a node that is in use. A local game must still
    // answer false for it, as it goes by the active slots and not by the records.
    m_game->GetPlayer(5)->m_netNode = 0;
    Node(0).state = NETN_LOCAL;
    EXPECT_TRUE(g_pNetwork->IsPlayerConnected(1));
    EXPECT_FALSE(g_pNetwork->IsPlayerConnected(2)) << "slot 2 is not active";
    EXPECT_FALSE(g_pNetwork->IsPlayerConnected(5)) << "whatever the record holds";
    // Ids below and above the table are answered with false instead of being used as an index.
    EXPECT_FALSE(g_pNetwork->IsPlayerConnected(-1));
    EXPECT_FALSE(g_pNetwork->IsPlayerConnected(16));
}

// In its own namespace: a server on 5029, a second one refused, then the leave.
TEST_F(Session, SpawnServerHostsOnPort5029AndShutdownLeavesIt) {
    // Failed expectations inside the child would not reach this process. The body therefore writes
    // all it sees into one text, which the parent compares as a whole.
    std::string answer = netnamespace::Run([this] {
        std::ostringstream out;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        // A ban, a largest delta and a pending leave stand in for the remains of an earlier
        // session; the expected text shows all three at 0 once the server is up.
        g_pNetwork->banList.Push(99);
        g_pNetwork->largestDelta = 40;
        g_pNetwork->leavePending = true;
        m_system.Forget();
        // Since C++17 the operands of << are evaluated from left to right, so the messages are
        // read after SpawnServer has printed them.
        out << "spawn " << g_pNetwork->SpawnServer() << " said " << m_system.All();
        out << "role " << g_pNetwork->GetRole() << " server " << g_pNetwork->IsServer() << " netgame "
            << g_pNetwork->IsNetgame() << " authority " << g_pNetwork->IsAuthority() << "\n";
        out << "node0 " << Node(0).state << " ready " << Node(0).ready << " flag " << g_pNetwork->serverFlag
            << " bans " << g_pNetwork->banList.Length() << " largest " << g_pNetwork->largestDelta << " leave "
            << g_pNetwork->leavePending << " socket " << (g_pNetwork->socket != nullptr) << "\n";
        // The port is held: a second server says so and does not claim to run.
        qelNetworkSocket* held = g_pNetwork->socket;
        // Only the session's pointer is cleared; the socket itself stays open and keeps the port,
        // so the second SpawnServer has to fail at opening it.
        g_pNetwork->socket = nullptr;
        g_pNetwork->packet = nullptr;
        qelNetworkPacket* heldPacket = g_pNetwork->transport->AllocDefaultPacket();
        m_system.Forget();
        out << "again " << g_pNetwork->SpawnServer() << " warned " << m_system.Warnings().size() << "\n";
        g_pNetwork->socket = held;
        g_pNetwork->packet = heldPacket;
        // With socket, packet and role back in place, Shutdown sees the first server again and
        // closes its port.
        g_pNetwork->role = NETROLE_HOST;
        g_pNetwork->Shutdown();
        out << "after role " << g_pNetwork->GetRole() << " socket " << (g_pNetwork->socket != nullptr) << " loop "
            << int(m_game->m_pendingGameState) << "\n";
        return out.str();
    });
    REQUIRE_NAMESPACE(answer);
    // The seeded ban, delta and leave have gone to 0. The first start answers 0 and the second -1
    // with a single warning, and after the leave the role is local and the socket is released.
    EXPECT_EQ(answer,
              "spawn 0 said Server spawned on port 5029\n"
              "role 3 server 1 netgame 1 authority 1\n"
              "node0 4 ready 1 flag 1 bans 0 largest 0 leave 0 socket 1\n"
              "again -1 warned 1\n"
              "after role 0 socket 0 loop 1\n");
}

// ---- Console commands ----

class Commands : public Session {
protected:
    // Forgets the earlier messages first, so what a case then reads from the recording system
    // comes from this line alone.
    void Run(const char* line) {
        m_system.Forget();
        Cmd_ExecuteString(line, 0);
    }
};

TEST_F(Commands, ConnectIPResolvesWithTheDefaultOrGivenPort) {
    const struct {
        const char* line;
        const char* printed;
        int32 role;
        uint16 port;
    } cases[] = {
        {"connectip", "connectip <hostname/IP> [port = 5029]\n", NETROLE_LOCAL, 0},
        {"connectip 127.0.0.1", "", NETROLE_CONNECTING, 5029},
        {"connectip 127.0.0.1 6000", "", NETROLE_CONNECTING, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared before each row, so the usage row, which expects port 0, proves that a line
        // without a host sets no address.
        g_pNetwork->serverAddress = 0;
        Run(c.line);
        EXPECT_EQ(m_system.All(), c.printed);
        EXPECT_EQ(g_pNetwork->GetRole(), c.role);
        EXPECT_EQ(ntohs(static_cast<uint16>(g_pNetwork->serverAddress >> 32)), c.port);
        if (c.port) {
            EXPECT_EQ(static_cast<uint32>(g_pNetwork->serverAddress), htonl(0x7F000001u));
            ASSERT_NE(g_pNetwork->packet, nullptr);
            EXPECT_EQ(g_pNetwork->packet->GetAddress(), g_pNetwork->serverAddress);
        }
        g_pNetwork->role = NETROLE_HOST;  // so that the leave releases the socket
        g_pNetwork->Shutdown();
    }
}

// The game runs its configurations before the session's start-up, which
// would undo a session they began: the commands that begin one wait for the
// start-up and run at its end, as if typed then. A session named on the
// command line goes first, and the configurations' is not begun.
TEST_F(Commands, ConfigurationsBeginTheirSessionAfterTheStartUp) {
    m_game->SetupLocalPlayers();
    // From here until Init a command that begins a session is kept instead of run. That is why the
    // role is still local and no socket is open after the next line.
    g_pNetwork->BeginStartUp();
    Run("connectip 127.0.0.1 6000");
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOCAL) << "kept for the start-up";
    EXPECT_EQ(g_pNetwork->socket, nullptr);
    EXPECT_TRUE(g_pNetwork->Init()) << "the start-up began a session";
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_CONNECTING);
    // Port 6000, not the default 5029, shows that the command was kept together with its
    // arguments.
    EXPECT_EQ(ntohs(static_cast<uint16>(g_pNetwork->serverAddress >> 32)), 6000);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NETWORK);
    g_pNetwork->role = NETROLE_HOST;  // so that the leave releases the socket
    g_pNetwork->Shutdown();

    // Once started, the command runs at once.
    Run("connectip 127.0.0.1");
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_CONNECTING);
    g_pNetwork->role = NETROLE_HOST;
    g_pNetwork->Shutdown();

    char program[] = "sorvan2";
    char option[] = "+connect_lobby";
    char id[] = "77";
    char* argv[] = {program, option, id};
    m_system.SetArgs(3, argv);
    // Must be installed before Init, which joins the lobby from the command line during the call.
    RecordingLobby lobby;
    g_pNetwork->BeginStartUp();
    Run("connectip 127.0.0.1");
    EXPECT_TRUE(g_pNetwork->Init());
    m_system.SetArgs(0, nullptr);
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOBBY);
    // Searched for and not compared whole, because Init also prints its line about tracking to the
    // lobby. The kept command is named in the message, so its loss is not silent.
    EXPECT_NE(m_system.All().find("\"connectip\" \"127.0.0.1\": not run, the command line started a session\n"),
              std::string::npos)
        << m_system.All();
    g_pNetwork->Shutdown();
}

TEST_F(Commands, SaySendsOneNonEmptyMessage) {
    SessionInRole client(NETROLE_CLIENT);
    // Two words without quotes are two arguments, and say takes exactly one: the usage line is
    // printed and nothing is sent.
    Run("say one two");
    EXPECT_EQ(m_system.All(), "say \"message\"\n");
    Run("say \"\"");  // the console drops the empty argument: the usage line again
    EXPECT_TRUE(client.commands.empty());
    Run("say \"hello there\"");
    ASSERT_EQ(client.commands.size(), 1u);
    EXPECT_EQ(client.commands[0].type, 5);
    // The text starts after two leading bytes and runs to the end of the data. As the comparison
    // covers that whole rest, it would also fail on a terminator sent along.
    const std::string text(client.commands[0].data.begin() + 2, client.commands[0].data.end());
    EXPECT_EQ(text, "hello there");
}

TEST_F(Commands, TickModIsKeptBetweenOneAndTen) {
    ScopedCvar tickMod(cl_networktickmod, "1");
    // The change has to reach the own node as well as the variable, so the session needs to know
    // which node that is.
    g_pNetwork->m_consolenode = 0;
    // Values outside the range move to its nearer end: 0 and -2 become 1, and 25 becomes 10. Both
    // the variable's text and the node's copy must show the corrected number.
    const struct {
        const char* typed;
        const char* reads;
        uint8 own;
    } cases[] = {{"0", "1", 1}, {"25", "10", 10}, {"4", "4", 4}, {"-2", "1", 1}};
    for (const auto& c : cases) {
        Run((std::string("cl_networktickmod ") + c.typed).c_str());
        EXPECT_STREQ(cl_networktickmod.GetValue(), c.reads) << c.typed;
        EXPECT_EQ(Node(0).tickMod, c.own) << c.typed;
    }
}

TEST_F(Commands, NetmapWithoutAMapChangesNothing) {
    ScopedCvar map(sv_map, "levels/mp/kept.map");
    Run("netmap");
    EXPECT_EQ(m_system.All(), "netmap <map file>\n");
    EXPECT_STREQ(sv_map.GetValue(), "levels/mp/kept.map");
    EXPECT_EQ(g_pNetwork->GetRole(), NETROLE_LOCAL);
    EXPECT_EQ(g_pNetwork->socket, nullptr);
}

TEST_F(Commands, NetworkModeTwoToFourStaysAsTyped) {
    ScopedCvar mode(*qelCvar::Find("sv_networkmode"), "0");
    for (const char* typed : {"2", "3", "4"}) {
        Run((std::string("sv_networkmode ") + typed).c_str());
        EXPECT_STREQ(qelCvar::Find("sv_networkmode")->GetValue(), typed);
    }
    // The limit is what lets the typed values stand: with a smaller maximum a typed 4 could not
    // stay as it is.
    EXPECT_EQ(qelCvar::Find("sv_networkmode")->max, 4.0f);
}

// ---- The report and the log ----

TEST_F(Session, ReportShowsTheSessionAndEachNodeInUse) {
    RecordingOverlay overlay;
    g_pNetwork->showStats = false;
    g_pNetwork->DrawStats();
    EXPECT_TRUE(overlay.rows.empty()) << "nothing while statnetwork is off";

    g_pNetwork->showStats = true;
    // The report reads the session's fields, so setting them by hand is enough and no socket is
    // opened.
    g_pNetwork->role = NETROLE_HOST;
    g_pNetwork->hostNode = 0;
    g_pNetwork->m_consolenode = 0;
    Node(0).state = NETN_LOCAL;
    // Expected as Speed=15Hz, that is 60 / 4. Node 2 has a tickMod of 0, which must give 0Hz and
    // not a division by zero.
    Node(0).tickMod = 4;
    Node(0).players.Push(0);
    Node(2).state = NETN_INGAME;
    Node(2).latency = 33;
    Node(2).tickMod = 0;
    // The Info row of this node reads 9 4 5: the input tic, the acknowledged one and their
    // difference, 9 - 4.
    Node(2).inputTic = 9;
    Node(2).inputAcked = 4;
    Node(2).outCurrent = 7;
    Node(2).resendOverflow = true;
    // Matches no known state, so the report must fall back to "Bad net type!" for it and still
    // print the rest of the node.
    Node(5).state = 9;
    m_game->m_tick = 120;
    g_pNetwork->DrawStats();
    // Switched off by hand, as TearDown does not touch this flag.
    g_pNetwork->showStats = false;
    // The order of the rows is part of the expectation. Nodes 1, 3 and 4 are free and have no
    // block, and node 0 is named Host although its state is NETN_LOCAL, because hostNode points at
    // it.
    const std::vector<std::string> expected = {
        "State=3", "Console=0", "Lobby=Not constructed", "Thread packets=0 0", "NetObjPool (Free)=0 0",
        "Game tic (S C G)=0 0 120", "drops=0", "Last Delta=0", "Largest Delta=0", "Oversize count=0",
        "Server type=Listen",
        "", "Node=0 0", "    State=Host", "    Speed=15Hz", "    Players=1", "    Info=0 0 0", "    ProtoIn=0 0 1024",
        "    ProtoOut=1 0 1024", "    Overflow=False",
        "", "Node=2 33", "    State=NETN_INGAME", "    Speed=0Hz", "    Players=0", "    Info=9 4 5",
        "    ProtoIn=0 0 1024", "    ProtoOut=7 0 1024", "    Overflow=True",
        "", "Node=5 0", "    State=Bad net type!", "    Speed=0Hz", "    Players=0", "    Info=0 0 0",
        "    ProtoIn=0 0 1024", "    ProtoOut=1 0 1024", "    Overflow=False",
        "", "Departed dropped=0", "Hostile dropped=0",
        ""};
    EXPECT_EQ(overlay.rows, expected);
}

// A client that runs its own prediction (the host's serverFlag clear) shows
// the commands waiting for the host and the puppet's two positions; one
// whose host moves it by its reports shows none of it.
TEST_F(Session, AClientThatPredictsShowsItsPrediction) {
    RecordingOverlay overlay;
    g_pNetwork->role = NETROLE_CLIENT;
    g_pNetwork->serverFlag = false;
    g_pNetwork->showStats = true;
    const qelPlayerInput command{};
    // Two commands are queued and none is acknowledged, which gives the 2 in the row "Prediction=2
    // 0".
    PlayerPrediction_AddCommand(command, 1);
    PlayerPrediction_AddCommand(command, 2);
    g_pNetwork->DrawStats();
    g_pNetwork->serverFlag = true;
    // The overlay keeps adding rows over both drawings, so the count after the first one marks
    // where the second begins.
    const size_t predicting = overlay.rows.size();
    g_pNetwork->DrawStats();
    g_pNetwork->showStats = false;
    g_pNetwork->serverFlag = false;
    // The waiting commands live outside the session object, so they have to be removed here or
    // they would remain for later cases.
    PlayerPrediction_Clear();
    const std::vector<std::string> shown(overlay.rows.begin(), overlay.rows.begin() + predicting);
    const std::vector<std::string> expected = {"Prediction=2 0", "    Old Pos=0.000000 0.000000 0.000000",
                                               "    Pre Pos=0.000000 0.000000 0.000000"};
    ASSERT_GE(shown.size(), 8u);
    // The prediction rows come after the first five general rows, at positions 5 to 7, and the
    // game tic row follows them.
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.begin() + 8), expected);
    EXPECT_EQ(shown[8].rfind("Game tic (S C G)=", 0), 0u) << shown[8];
    const std::vector<std::string> moved(overlay.rows.begin() + predicting, overlay.rows.end());
    // Apart from the three prediction rows both reports have the same number of rows, so the
    // host's serverFlag hides nothing else.
    EXPECT_EQ(moved.size() + 3, shown.size());
    EXPECT_EQ(moved[5].rfind("Game tic (S C G)=", 0), 0u) << moved[5];
}

// The own and host node indexes and the own node's player ids are read back
// from the session wherever they are used: one outside 0-15 reads no node and
// binds no player.
TEST_F(Session, HeldIndexesOutsideTheTableReadNothing) {
    RecordingOverlay overlay;
    m_game->SetupLocalPlayers();
    m_game->m_tick = 120;
    g_pNetwork->role = NETROLE_CLIENT;
    g_pNetwork->hostNode = 1000;
    g_pNetwork->m_consolenode = 1000;
    g_pNetwork->showStats = true;
    g_pNetwork->DrawStats();
    g_pNetwork->showStats = false;
    EXPECT_EQ(overlay.Value("Game tic (S C G)"), "0 0 120");
    EXPECT_EQ(overlay.Value("Server type"), "Dedicated");
    // With no host node to read there is nothing to judge, and the answer is that the host
    // responds, so a bad index does not pass for a lost connection.
    EXPECT_TRUE(g_pNetwork->IsHostResponsive());
    m_system.Forget();
    g_pNetwork->BindLocalPlayers();
    // No ids against two active slots would be a mismatch with a warning. Silence therefore shows
    // that the bad node index was caught before the counts were compared.
    EXPECT_TRUE(m_system.Warnings().empty());

    g_pNetwork->m_consolenode = 0;
    g_pNetwork->hostNode = 0;
    g_pNetwork->role = NETROLE_LOCAL;
    // Two ids for two slots, so the count is accepted and each id is judged by itself: 3 goes to
    // slot 0, while 1000 is skipped and slot 1 keeps player 1.
    for (int32 id : {3, 1000}) Node(0).players.Push(id);
    g_pNetwork->BindLocalPlayers();
    EXPECT_EQ(m_game->GetLocalPlayerID(0), 3);
    EXPECT_EQ(m_game->GetLocalPlayerID(1), 1) << "id 1000 is not bound";
    m_game->GetPlayer(3)->m_netNode = -1;
}

TEST_F(Session, NetLogWritesOnlyWhileALogIsOn) {
    const std::string& path = OwnNetLogPath();
    // Opening at the end makes the read position the file's size. A missing file gives -1, which
    // keeps it apart from an empty one.
    auto size = [&] {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        return in ? static_cast<long>(in.tellg()) : -1L;
    };
    {
        ScopedCvar net(net_lognet, "0");
        // One of the two switches is enough to write the log; the block further down turns both
        // off.
        ScopedCvar predict(net_logpredict, "1");
        qelNetwork::NetLog("SSS- ");
    }
    const long written = size();
    ASSERT_GE(written, 5);
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compares the last five bytes, the length of "SSS- ", because the log may already hold
    // earlier text.
    EXPECT_EQ(content.substr(content.size() - 5), "SSS- ");
    {
        ScopedCvar net(net_lognet, "0");
        ScopedCvar predict(net_logpredict, "0");
        qelNetwork::NetLog("never");
    }
    EXPECT_EQ(size(), written);
}

}  // namespace sessionTest
