// The game's lobby on the online service, on a hub: the game plays Ann,
// other users are plain hub users. States and messages of creating, joining
// and leaving; the service's lobby types; invitations; members and values.

#include <gtest/gtest.h>

#include <functional>

#include "online/onlineGame.h"
#include "social/online/socialLobbiesOnline.h"
#include "social/online/socialLobbiesOnlineListeners.h"
#include "social/socialLobby.h"

using namespace qelOnline;

namespace gameLobbyTest {

// The lobby id a fresh hub gives first, as the texts show it.
const std::string FIRST = Id(EXPECTED_FIRST_LOBBY);

// Whatever the session would be told.
class RecordingLobbyEvents final : public qelSocialLobbyEvents {
public:
    // Both events go into one list as text, so a single comparison checks kind, argument, number
    // and order of the calls.
    void OnLobbyLeft(int32 reason) override { lines.push_back("left " + std::to_string(reason)); }
    void OnLobbyMemberLeft(uint64 member) override { lines.push_back("member left " + Id(member)); }
    std::vector<std::string> lines;
};

// Tests act on the game through Lobby() and on the other side through bob, and Pump carries the
// results to the game. The join listener and the events pointer are globals that outlive a
// fixture, so SetUp and TearDown put them into a known state.
class GameLobby : public OnlineGame {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartAs("Ann"));
        bob.SignedIn();
        Pump();
        NewLog();
        // Drops an invitation left from before and then enables the listener, which stands in for
        // a session that waits for invitations.
        g_socialLobbyJoinListenerOnline.Reset();
        g_socialLobbyJoinListenerOnline.SetEnabled(true);
    }
    void TearDown() override {
        // A recorder lives in the body of its test and is gone by now, so the pointer must not
        // stay set for the next test.
        g_pSocialLobbyEvents = nullptr;
        g_socialLobbyJoinListenerOnline.Reset();
        g_socialLobbyJoinListenerOnline.SetEnabled(false);
    }

    static qelSocialLobby& Lobby() { return *g_pSocialLobby; }
    static void Pump() { g_pSocialManager->Update(); }
    // The game's user: Bob came first.
    static Identity AnnId() { return Factory::GetInstance()->User()->GetUserID(); }

    // Constructed before SetUp starts the game, so Bob takes the hub's first user id and Ann's has
    // to be asked for.
    HubUser bob{hub, "Bob"};
};

// "<lobby>" in an expected text stands for the first lobby's id.
std::string WithLobby(std::string text) {
    // Searches from the start after each replacement. This ends because the id put in is only
    // digits and never contains "<lobby>", whose length is the 7 below.
    for (size_t at = text.find("<lobby>"); at != std::string::npos; at = text.find("<lobby>")) {
        text.replace(at, 7, FIRST);
    }
    return text;
}

// Each text appears in the log, in this order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    // The next search starts one byte after the start of the last match, so a text listed twice
    // must also be in the log twice.
    size_t from = 0;
    for (const std::string& wanted : texts) {
        const size_t at = log.find(WithLobby(wanted), from);
        // A failed ASSERT leaves only this function. The calling test goes on with its remaining
        // checks.
        ASSERT_NE(at, std::string::npos) << "missing, in order: " << WithLobby(wanted) << "\nlog:\n" << log;
        from = at + 1;
    }
}

// ---------------------------------------------------------------------------
// States

struct StateCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // In force before the steps run, but not yet while the fixture signs the users in.
    const char* faults;
    std::function<void(HubUser& bob)> steps;
    // The state expected once all steps are done.
    int32 state;
    std::vector<std::string> logged;
    // Text that must not be in the log; null when there is nothing to rule out.
    const char* notLogged;
};

// GoogleTest finds this by its name and shows the case's name in messages instead of the raw bytes
// of the struct.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class GameLobbyStates : public GameLobby, public testing::WithParamInterface<StateCase> {};

// The steps below are lambdas outside the fixture and cannot reach its protected Pump.
void Pump() { g_pSocialManager->Update(); }

// Each case runs on a fresh fixture, so the first lobby made here has the id that "<lobby>" stands
// for.
Identity BobsLobby(HubUser& bob, uint32 maxMembers) { return bob.CreateLobby(maxMembers); }

const StateCase STATE_CASES[] = {
    {"Create",
     "",
     [](HubUser&) {
         // CreateNew only sends the request. The created lobby, its name and the presence text
         // follow with the Pump.
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
         Pump();
     },
     qelSocialLobby::STATE_INLOBBY,
     {"Creating new lobby\n", "Successfully created lobby <lobby>\n", "Set lobby <lobby> name to 'Ann's lobby'\n",
      "Set rich presence connect string to '+connect_lobby <lobby>'\n",
      // Creating a lobby enters it too.
      "Ignoring LobbyEnteredListener callback (not in request) - not an error if creating\n"},
     nullptr},
    {"CreateRefusedByTheService",
     "create=1",
     [](HubUser&) {
         // The refusal is the service's answer, so it arrives with the Pump and not from
         // CreateNew.
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
         Pump();
     },
     qelSocialLobby::STATE_CREATEFAILED,
     {"Creating new lobby\n", "Lobby creation failed due to negative API result\n",
      "Set rich presence connect string to ''\n"},
     nullptr},
    // A result the service does not send leaves the creation open.
    {"CreateOtherResult",
     "create=2",
     [](HubUser&) {
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
         Pump();
     },
     qelSocialLobby::STATE_CREATING,
     {"Creating new lobby\n", "Set rich presence connect string to ''\n"},
     "failed"},
    {"CreateWithoutMatchmaking",
     "null:Matchmaking",
     [](HubUser&) { g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC); },
     qelSocialLobby::STATE_CREATEFAILED,
     {"qelSocialLobbyOnline::ImplCreateNew: invalid Matchmaking() interface\n",
      "Lobby create failed, invoked error handler\n"},
     nullptr},
    {"CreateWhileJoining",
     "",
     [](HubUser& bob) {
         // Without a Pump the join is still open. The create is turned away by the state check,
         // which leaves STATE_JOINING as it was.
         g_pSocialLobby->JoinNew(BobsLobby(bob, 32));
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
     },
     qelSocialLobby::STATE_JOINING,
     {"qelSocialLobbyOnline::CreateNew: cannot create (not in STATE_UNINITED)\n"},
     "Creating new lobby"},
    {"SecondCreatePendingAfterCleanUp",
     "",
     [](HubUser&) {
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
         // cleanUp resets the state but not the request under way. The second create therefore
         // passes the state check, is stopped by the pending request and ends in
         // STATE_CREATEFAILED, unlike a create in the wrong state, which changes nothing.
         g_pSocialLobby->cleanUp();
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
     },
     qelSocialLobby::STATE_CREATEFAILED,
     {"qelSocialLobbyOnline::CreateNew: cannot create (already in request)\n",
      "Lobby create failed, invoked error handler\n"},
     nullptr},
    {"JoinIdZero",
     "",
     [](HubUser&) { g_pSocialLobby->JoinNew(0); },
     qelSocialLobby::STATE_UNINITED,
     {"qelSocialLobbyOnline::JoinNew: cannot join (invalid lobby id 0)\n"},
     "Joining lobby"},
    {"Join",
     "",
     [](HubUser& bob) {
         // Room for 32, so Ann fits in next to Bob. The result comes with the Pump.
         g_pSocialLobby->JoinNew(BobsLobby(bob, 32));
         Pump();
     },
     qelSocialLobby::STATE_INLOBBY,
     {"Joining lobby <lobby>\n", "Successfully joined lobby <lobby>\n",
      "Set rich presence connect string to '+connect_lobby <lobby>'\n"},
     nullptr},
    {"JoinFull",
     "",
     [](HubUser& bob) {
         // Bob fills his lobby of one himself, so the service answers the join with result 2.
         g_pSocialLobby->JoinNew(BobsLobby(bob, 1));
         Pump();
     },
     qelSocialLobby::STATE_JOINFAILED,
     {"Joining lobby <lobby>\n", "Lobby join failed: Lobby is full (2)\n"},
     nullptr},
    {"JoinMissing",
     "",
     [](HubUser&) {
         // No lobby has been created in this case. The id is not 0, so JoinNew sends the request
         // and the service's answer, 1, tells that there is none.
         g_pSocialLobby->JoinNew(EXPECTED_FIRST_LOBBY + 5);
         Pump();
     },
     qelSocialLobby::STATE_JOINFAILED,
     {"Lobby join failed: Lobby does not exist (1)\n"},
     nullptr},
    {"JoinThrows",
     "throw:LobbyJoin=3",
     [](HubUser& bob) { g_pSocialLobby->JoinNew(BobsLobby(bob, 32)); },
     qelSocialLobby::STATE_JOINFAILED,
     {"(LobbyJoin): injected failure\n", "Lobby join failed, invoked error handler.\n"},
     "Joining lobby"},
    {"SecondJoinPendingAfterCleanUp",
     "",
     [](HubUser& bob) {
         // Kept in a variable because a second call would create another lobby, and both joins are
         // meant for the same one.
         const Identity lobby = BobsLobby(bob, 32);
         g_pSocialLobby->JoinNew(lobby);
         // As with creating, this frees the state while the first join is still pending, so the
         // second join fails on the request and not on the state.
         g_pSocialLobby->cleanUp();
         g_pSocialLobby->JoinNew(lobby);
     },
     qelSocialLobby::STATE_JOINFAILED,
     {"qelSocialLobbyOnline::JoinNew: cannot join (already in a join request)\n",
      "Lobby join failed, invoked error handler.\n"},
     nullptr},
    // Reading the value would throw: it is not read while joining.
    {"CheckStartGameWhileJoining",
     "throw:LobbyCopyData=3",
     [](HubUser& bob) {
         g_pSocialLobby->JoinNew(BobsLobby(bob, 32));
         // The state has to be checked before the value is read. Otherwise the injected failure
         // would leave an "exception" in the log.
         EXPECT_FALSE(g_pSocialLobby->checkStartGame());
     },
     qelSocialLobby::STATE_JOINING,
     {"Joining lobby <lobby>\n"},
     "exception"},
    {"GameRunningSetByTheOwner",
     "",
     [](HubUser& bob) {
         const Identity lobby = BobsLobby(bob, 32);
         g_pSocialLobby->JoinNew(lobby);
         Pump();
         // In the lobby, but Bob has not set game_running yet, so there is nothing to start.
         EXPECT_FALSE(g_pSocialLobby->checkStartGame());
         bob.Lobbies().LobbySetData(lobby, "name", "Bob's room");
         bob.Lobbies().LobbySetData(lobby, "game_running", "1");
         // Brings Bob's two values to the game: the name replaces the one known so far, and
         // game_running lets checkStartGame answer true.
         Pump();
         EXPECT_TRUE(g_pSocialLobby->checkStartGame());
         EXPECT_STREQ(g_pSocialLobby->GetLobbyName(), "Bob's room");
     },
     qelSocialLobby::STATE_GAMERUNNING,
     {"Successfully joined lobby <lobby>\n", "Updated name of joined lobby to 'Bob's room'\n"},
     nullptr},
    {"GameRunningOtherThanOne",
     "",
     [](HubUser& bob) {
         const Identity lobby = BobsLobby(bob, 32);
         g_pSocialLobby->JoinNew(lobby);
         Pump();
         // The whole value must be "1". Reading only the leading number would take "1x" for a
         // running game.
         bob.Lobbies().LobbySetData(lobby, "game_running", "1x");
         Pump();
         EXPECT_FALSE(g_pSocialLobby->checkStartGame());
     },
     qelSocialLobby::STATE_INLOBBY,
     {"Successfully joined lobby <lobby>\n"},
     nullptr},
    {"Leave",
     "",
     [](HubUser&) {
         g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
         Pump();
         // Takes effect at once: the id and the name are checked without another Pump.
         g_pSocialLobby->leave();
         EXPECT_EQ(g_pSocialLobby->GetLobbyID(), 0u);
         EXPECT_STREQ(g_pSocialLobby->GetLobbyName(), "");
     },
     qelSocialLobby::STATE_UNINITED,
     {"Successfully created lobby <lobby>\n", "Left lobby <lobby>\n", "Cleared rich presence\n",
      "Set rich presence connect string to ''\n"},
     nullptr},
};

TEST_P(GameLobbyStates, StateAndMessages) {
    const StateCase& c = GetParam();
    // Set after SetUp, so the faults meet only the case's own steps.
    ASSERT_TRUE(hub.SetFaults(c.faults));
    c.steps(bob);
    EXPECT_EQ(Lobby().GetState(), c.state);
    // Taken once and kept, because the next NewLog would no longer contain this text and two
    // checks need it.
    const std::string log = NewLog();
    ExpectInOrder(log, c.logged);
    if (c.notLogged) {
        EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
    }
    ASSERT_TRUE(hub.SetFaults(""));
}

// The name given to each instance is the case's own, so a single case can be picked by name when
// running the tests.
INSTANTIATE_TEST_SUITE_P(Steps, GameLobbyStates, testing::ValuesIn(STATE_CASES),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// The program's types in the service's numbering, with 32 members, as the
// service holds the lobby; the presence names the service's lobby id.
TEST_F(GameLobby, CreatesWithTheServicesTypeAndThirtyTwoMembers) {
    // The two numberings differ: the program's 0 must show up as 2 in the service and its 3 as 0,
    // while 1 is the same in both.
    const struct {
        int32 type;
        int32 serviceType;
    } cases[] = {{0, 2}, {1, 1}, {2, 3}, {3, 0}};
    // The hub numbers lobbies one after another, and each round creates exactly one, so the id
    // expected in the third round is the first plus 2.
    Identity expected = EXPECTED_FIRST_LOBBY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(Lobby().CreateNew(c.type));
        Pump();
        // The texts compared below are built from this id, so the round is pointless if it
        // differs.
        ASSERT_EQ(Lobby().GetLobbyID(), expected);
        const std::string status = hub.Status();
        EXPECT_NE(status.find("lobby " + Id(expected) + " owner " + Id(AnnId()) + " type " +
                              std::to_string(c.serviceType) + " members 1/32\n"),
                  std::string::npos)
            << status;
        EXPECT_NE(status.find("presence " + Id(AnnId()) + " connect=+connect_lobby " + Id(expected) + "\n"),
                  std::string::npos)
            << status;
        EXPECT_NE(status.find("data name=Ann's lobby\n"), std::string::npos) << status;
        // Needed for the next round as well, since CreateNew works only from STATE_UNINITED.
        // Leaving must also take the presence line off the hub.
        Lobby().leave();
        EXPECT_EQ(hub.Status().find("presence " + Id(AnnId()) + " connect="), std::string::npos);
        expected++;
    }
    // The other expectations are built with the same constant and Id(). The number written out
    // here pins both.
    EXPECT_EQ(FIRST, "144115188075855873");
}

// ---------------------------------------------------------------------------
// Invitations and join requests

struct InvitationStep {
    bool listening;  // the join listener enabled when it arrives
    const char* text;
    bool joinRequest;
};

// Steps are delivered one after another to the same listener, and only what it holds after the
// last one is compared.
struct InvitationCase {
    const char* name;
    // Whether Ann creates and enters a lobby of her own before the first step.
    bool inLobby;
    std::vector<InvitationStep> steps;
    uint64 pending;  // 0: the join listener holds nothing
    // "<bob>" stands for Bob's user id, which is known only when the test runs.
    const char* logged;
};

void PrintTo(const InvitationCase& c, std::ostream* out) { *out << c.name; }

class GameLobbyInvitations : public GameLobby, public testing::WithParamInterface<InvitationCase> {};

// The lobby id is the number found in the text, so "+connect_lobby 77 x" gives 77. No digits, a
// plain 0 and 25 digits, too many for 64 bits, all leave nothing pending. The message is logged in
// these cases too.
const InvitationCase INVITATION_CASES[] = {
    {"Invitation", false, {{true, "+connect_lobby 123", false}}, 123,
     "Received invitation request from <bob> with string '+connect_lobby 123'\n"},
    {"JoinRequest", false, {{true, "+connect_lobby 77 x", true}}, 77,
     "Received game join request from <bob> with string '+connect_lobby 77 x'\n"},
    {"NoDigit", false, {{true, "+connect_lobby", false}}, 0, "with string '+connect_lobby'\n"},
    {"ZeroIsNoLobby", false, {{true, "+connect_lobby 0", false}}, 0, "with string '+connect_lobby 0'\n"},
    {"BeyondSixtyFourBits", false, {{true, "+connect_lobby 1234567890123456789012345", false}}, 0,
     "with string '+connect_lobby 1234567890123456789012345'\n"},
    {"WhileInALobby", true, {{true, "+connect_lobby 123", false}}, 0,
     "Unexpected GameInvitationReceivedListener callback (out of STATE_UNINITED)\n"},
    {"JoinRequestWhileInALobby", true, {{true, "+connect_lobby 123", true}}, 0,
     "Unexpected GameJoinRequestedListener callback (out of STATE_UNINITED)\n"},
    // One that came before the session listened does not block the next.
    {"BeforeAndAfterListening", false, {{false, "+connect_lobby 5", false}, {true, "+connect_lobby 7", false}}, 7,
     "with string '+connect_lobby 7'\n"},
};

TEST_P(GameLobbyInvitations, PendingLobbyAndMessage) {
    const InvitationCase& c = GetParam();
    if (c.inLobby) {
        // Done before the log is emptied below, so the messages of creating the lobby do not mix
        // with those of the invitation.
        Lobby().CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC);
        Pump();
        ASSERT_EQ(Lobby().GetState(), qelSocialLobby::STATE_INLOBBY);
    }
    NewLog();
    for (const InvitationStep& step : c.steps) {
        // Set again for each step, because a case may have one invitation arrive before the
        // session listens and the next one after.
        g_pSocialLobbyJoinListener->SetEnabled(step.listening);
        if (step.joinRequest) {
            // A join request is sent by the hub straight to Ann in Bob's name, while an invitation
            // goes out through Bob's own service and names no receiver.
            hub.SendJoinRequest(AnnId(), bob.id, step.text);
        } else {
            bob.service->Friends()->ShowInvitationDialog(step.text);
        }
        // Inside the loop, so each text arrives while the listener is set as its own step says.
        Pump();
    }
    // No valid lobby has the id 0, so a single field says both whether something is pending and
    // which lobby it is.
    EXPECT_EQ(g_pSocialLobbyJoinListener->IsPending(), c.pending != 0);
    EXPECT_EQ(g_pSocialLobbyJoinListener->GetLobbyID(), c.pending);
    std::string logged = c.logged;
    if (const size_t at = logged.find("<bob>"); at != std::string::npos) logged.replace(at, 5, Id(bob.id));
    const std::string log = NewLog();
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find("re-entrant"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Texts, GameLobbyInvitations, testing::ValuesIn(INVITATION_CASES),
                         [](const testing::TestParamInfo<InvitationCase>& info) { return info.param.name; });

TEST(GameLobbyTexts, LobbyIdsAndNumbersInOutsideText) {
    // The lobby id is taken from the digits wherever they stand, but a number must be the whole
    // text: "12abc" gives 12 and 0, "-3" gives 3 and -3. Values just past a limit give 0 instead
    // of wrapping round: 18446744073709551616 as an id, 2147483648 as a number. The smallest int32
    // is written as a subtraction because 2147483648 itself is no int.
    const struct {
        const char* text;
        uint64 lobbyId;
        int32 number;
    } cases[] = {
        {"", 0, 0},
        {"17", 17, 17},
        {"-3", 3, -3},
        {"abc", 0, 0},
        {"12abc", 12, 0},
        {"x 18446744073709551615", 18446744073709551615ull, 0},
        {"18446744073709551616", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648ull, 0},
        {"-2147483648", 2147483648ull, -2147483647 - 1},
        {"99999999999", 99999999999ull, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qelSocialLobbyOnline::LobbyIdInText(c.text), c.lobbyId) << c.text;
        EXPECT_EQ(qelSocialLobbyOnline::NumberInText(c.text), c.number) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Members

TEST_F(GameLobby, MembersTheirValuesAndWhoLeft) {
    RecordingLobbyEvents events;
    // Set before the lobby exists, so the list compared at the end covers the whole test.
    g_pSocialLobbyEvents = &events;
    ASSERT_TRUE(Lobby().CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC));
    Pump();
    const Identity lobby = Lobby().GetLobbyID();
    bob.Lobbies().LobbyJoin(lobby);
    // Both sides take their events: first Bob's user, then the game, which learns of the new
    // member.
    bob.Pump();
    Pump();

    EXPECT_EQ(Lobby().getNumMembers(), 2u);
    EXPECT_TRUE(Lobby().userIsOwner());
    EXPECT_EQ(Lobby().getOwner(), AnnId());
    // Ann created the lobby and is at index 0, Bob is at 1, and 2 is past the last member.
    EXPECT_EQ(Lobby().getUserIDAt(1), bob.id);
    EXPECT_STREQ(Lobby().getUserNameAt(1), "Bob");
    EXPECT_STREQ(Lobby().getUserNameAt(2), "");
    EXPECT_STREQ(Lobby().getTeamAt(1), "Auto") << "no team chosen";
    EXPECT_STREQ(Lobby().getTeamAt(2), "Auto");
    EXPECT_FALSE(Lobby().getUserReadyAt(2));
    // 0 is the value for no user, so it must not count as a member.
    EXPECT_FALSE(Lobby().IsMember(0));
    EXPECT_TRUE(Lobby().IsMember(bob.id));
    EXPECT_FALSE(Lobby().IsMember(bob.id + 100));

    NewLog();
    Lobby().setTeam("red");
    Lobby().setReadyState(true);
    // Own values can be read back at once, without a Pump, by the direct getter as well as by
    // index.
    EXPECT_STREQ(Lobby().getTeam(), "red");
    EXPECT_TRUE(Lobby().getReadyState());
    EXPECT_STREQ(Lobby().getTeamAt(0), "red");
    // The ready state travels as text: true is written as '1'.
    ExpectInOrder(NewLog(), {"Setting local user lobby data key 'ctcteam' to 'red'\n",
                             "Setting local user lobby data key 'ready' to '1'\n"});

    // What another member writes is cut to 255 bytes and read as a number
    // only when it is one.
    bob.Lobbies().LobbySetMemberData(lobby, "ctcteam", std::string(300, 'b').c_str());
    bob.Lobbies().LobbySetMemberData(lobby, "ready", "yes");
    // No Pump since Bob wrote the value, so it is read from the service at the time of the call.
    EXPECT_EQ(std::string(Lobby().getTeamAt(1)), std::string(255, 'b'));
    EXPECT_FALSE(Lobby().getUserReadyAt(1));
    bob.Lobbies().LobbySetMemberData(lobby, "ready", "1");
    EXPECT_TRUE(Lobby().getUserReadyAt(1));

    bob.Lobbies().LobbyLeave(lobby);
    Pump();
    // Exactly one line: Bob's joining is no event here, and Ann is still in the lobby, so there is
    // no "left" for herself.
    EXPECT_EQ(events.lines, std::vector<std::string>{"member left " + Id(bob.id)});
    EXPECT_EQ(Lobby().getNumMembers(), 1u);
}

TEST_F(GameLobby, TheOwnerClosingTheLobbyReachesTheSessionOnlyWhenItListens) {
    const Identity lobby = bob.CreateLobby(32);
    ASSERT_TRUE(Lobby().JoinNew(lobby));
    Pump();
    ASSERT_EQ(Lobby().GetState(), qelSocialLobby::STATE_INLOBBY);
    EXPECT_FALSE(Lobby().userIsOwner());
    EXPECT_EQ(Lobby().getOwner(), bob.id);

    // Registered only after the join, so the list holds nothing but what follows from Bob's
    // leaving.
    RecordingLobbyEvents events;
    g_pSocialLobbyEvents = &events;
    // Bob owns the lobby, so his leaving closes it. The game gets "left" with the reason for a
    // closed lobby, not "member left" as for an ordinary member.
    bob.Lobbies().LobbyLeave(lobby);
    Pump();
    EXPECT_EQ(events.lines, std::vector<std::string>{"left " + std::to_string(LOBBY_LEFT_CLOSED)});
}

TEST_F(GameLobby, WithoutALobbyMembersAndValuesAreEmpty) {
    // Nothing was created or joined: the getters answer with 0, false or an empty text.
    EXPECT_EQ(Lobby().getNumMembers(), 0u);
    EXPECT_EQ(Lobby().getOwner(), 0u);
    EXPECT_FALSE(Lobby().userIsOwner());
    EXPECT_EQ(Lobby().getUserIDAt(0), 0u);
    EXPECT_STREQ(Lobby().getTeam(), "");
    NewLog();
    // Writing without a lobby is dropped silently: nothing is logged, nothing reaches Bob, and the
    // hub holds no value.
    Lobby().setTeam("red");
    Lobby().setStartGame(true);
    Lobby().invite(bob.id);
    EXPECT_EQ(NewLog(), "");
    EXPECT_TRUE(bob.Pump().empty()) << "no invitation without a lobby";
    EXPECT_EQ(hub.Status().find("data "), std::string::npos);
}

TEST_F(GameLobby, InvitesEveryoneWithTheConnectString) {
    Lobby().CreateNew(qelSocialLobby::LOBBY_TYPE_PRIVATE);
    Pump();
    // Takes away whatever Bob received so far, so that the list below holds the invitation alone.
    bob.Pump();
    // The id 0 addresses everyone instead of one user. Bob is not in the lobby and still receives
    // Ann's id with the connect string.
    Lobby().invite(0);
    EXPECT_EQ(bob.Pump(), std::vector<std::string>{"30 " + Id(AnnId()) + " +connect_lobby " + FIRST});
}

}  // namespace gameLobbyTest
