// Lobbies and lists on a hub with three users: who hears what, and which
// lobbies a list holds in which order.

#include <gtest/gtest.h>

#include "online/onlineUsers.h"

using namespace qelOnline;

namespace hubLobbyTest {

using Lines = std::vector<std::string>;

// Gives each test a fresh hub with Ann, Bob and Cat signed in, and checks who hears of each action
// and what a lobby list contains. One user acts, then each user's Pump returns the lines waiting
// for that user alone. Lines from setup steps have to be pumped away first, or they show up in the
// next comparison. The tests at the end build their own hub because they look at the sign-in
// itself or need only one user.
class OnlineLobbies : public testing::Test {
protected:
    Hub hub;
    HubUser ann{hub, "Ann"};
    HubUser bob{hub, "Bob"};
    HubUser cat{hub, "Cat"};

    // Cat signs in last, so no later name is waiting for her and she needs no pump.
    void SetUp() override {
        ann.SignedIn();
        bob.SignedIn();
        cat.SignedIn();
        // Each later sign-in told those signed in before of the new name.
        ann.Pump();
        bob.Pump();
    }

    // Returns an empty string for a key that is not there. Values longer than 255 characters would
    // be cut to fit the buffer.
    std::string Data(HubUser& user, Identity lobby, const char* key) {
        char buffer[256];
        user.Lobbies().LobbyCopyData(lobby, key, buffer, sizeof(buffer));
        return buffer;
    }
};

TEST_F(OnlineLobbies, CreateJoinFullMissingAndOwnerLeaving) {
    // Room for two, so that Bob's join fills it and Cat's is refused.
    ann.Lobbies().LobbyCreate(LOBBY_PUBLIC, 2, true, TOPOLOGY_STAR);
    const Identity lobby = EXPECTED_FIRST_LOBBY;
    EXPECT_EQ(ann.Pump(), (Lines{"1 " + Id(lobby) + " 0", "2 " + Id(lobby) + " 0"}));
    EXPECT_EQ(ann.Lobbies().LobbyOwner(lobby), ann.id);
    EXPECT_EQ(ann.Lobbies().LobbyMaxMembers(lobby), 2u);

    bob.Lobbies().LobbyJoin(lobby);
    EXPECT_EQ(bob.Pump(), Lines{"2 " + Id(lobby) + " 0"});
    // A line of kind 5 carries the lobby, the member and the change, where 1 is entering and 2 is
    // leaving.
    EXPECT_EQ(ann.Pump(), Lines{"5 " + Id(lobby) + " " + Id(bob.id) + " 1"});
    EXPECT_EQ(cat.Lobbies().LobbyMemberCount(lobby), 2u);
    EXPECT_EQ(cat.Lobbies().LobbyMemberAt(lobby, 0), ann.id);
    EXPECT_EQ(cat.Lobbies().LobbyMemberAt(lobby, 1), bob.id);
    // An index past the last member gives 0 and does not throw.
    EXPECT_EQ(cat.Lobbies().LobbyMemberAt(lobby, 2), 0u);

    cat.Lobbies().LobbyJoin(lobby);  // two members of two: full
    EXPECT_EQ(cat.Pump(), Lines{"2 " + Id(lobby) + " 2"});
    // The result tells the failures apart: 2 for a full lobby, 1 for one that does not exist.
    cat.Lobbies().LobbyJoin(lobby + 100);
    EXPECT_EQ(cat.Pump(), Lines{"2 " + Id(lobby + 100) + " 1"});
    // Refused joins are not announced to the members.
    EXPECT_TRUE(ann.Pump().empty());

    ann.Lobbies().LobbyLeave(lobby);  // the owner leaving closes it
    // Only the member left behind is told of the closing; Ann, who caused it, hears nothing.
    EXPECT_EQ(bob.Pump(), Lines{"3 " + Id(lobby) + " 1"});
    EXPECT_TRUE(ann.Pump().empty());
    EXPECT_EQ(cat.Lobbies().LobbyMemberCount(lobby), 0u);
    EXPECT_EQ(cat.Lobbies().LobbyOwner(lobby), 0u);
}

TEST_F(OnlineLobbies, AMemberLeavingOrGoingAwayIsChangeTwo) {
    const Identity lobby = ann.CreateLobby(4);
    bob.Lobbies().LobbyJoin(lobby);
    cat.Lobbies().LobbyJoin(lobby);
    // All three queues hold lines from the joins, which must be gone before the leave is checked.
    bob.Pump();
    cat.Pump();
    ann.Pump();
    bob.Lobbies().LobbyLeave(lobby);
    EXPECT_EQ(ann.Pump(), Lines{"5 " + Id(lobby) + " " + Id(bob.id) + " 2"});
    EXPECT_EQ(cat.Pump(), Lines{"5 " + Id(lobby) + " " + Id(bob.id) + " 2"});
    EXPECT_TRUE(bob.Pump().empty());
    // Copied first, so the expected line does not depend on what the user object holds after
    // Shutdown.
    const Identity catId = cat.id;
    cat.service->Shutdown();  // going away
    EXPECT_EQ(ann.Pump(), Lines{"5 " + Id(lobby) + " " + Id(catId) + " 2"});
    EXPECT_EQ(ann.Lobbies().LobbyMemberCount(lobby), 1u);
}

TEST_F(OnlineLobbies, DataWritesReachEveryMemberAndOnlyTheOwnerWritesLobbyData) {
    const Identity lobby = ann.CreateLobby(4);
    bob.Lobbies().LobbyJoin(lobby);
    bob.Pump();
    ann.Pump();
    EXPECT_TRUE(ann.Lobbies().LobbySetData(lobby, "qVersion", "1.5.2"));
    // The last number is 0 when the lobby's own data changed and the member's identity when a
    // member's data did. The writer gets the callback too.
    EXPECT_EQ(ann.Pump(), Lines{"4 " + Id(lobby) + " 0"});
    EXPECT_EQ(bob.Pump(), Lines{"4 " + Id(lobby) + " 0"});
    EXPECT_TRUE(cat.Pump().empty());
    // A caller without the right to write gets false, whereas a malformed key, as at the end of
    // this test, throws.
    EXPECT_FALSE(bob.Lobbies().LobbySetData(lobby, "qVersion", "9"));
    EXPECT_EQ(Data(cat, lobby, "qVersion"), "1.5.2");  // readable from outside, for the search
    EXPECT_EQ(Data(cat, lobby, "missing"), "");

    EXPECT_TRUE(bob.Lobbies().LobbySetMemberData(lobby, "ready", "1"));
    EXPECT_EQ(ann.Pump(), Lines{"4 " + Id(lobby) + " " + Id(bob.id)});
    EXPECT_EQ(bob.Pump(), Lines{"4 " + Id(lobby) + " " + Id(bob.id)});
    EXPECT_FALSE(cat.Lobbies().LobbySetMemberData(lobby, "ready", "1"));  // not a member
    char small[4];
    EXPECT_TRUE(bob.Lobbies().LobbySetMemberData(lobby, "ctcteam", "Red team"));
    // Four bytes hold three characters and the terminator, so "Red team" is cut to "Red". The
    // returned 3 does not count the terminator.
    EXPECT_EQ(ann.Lobbies().LobbyCopyMemberData(lobby, bob.id, "ctcteam", small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "Red");
    EXPECT_THROW(ann.Lobbies().LobbySetData(lobby, "bad=key", "x"), Error);
}

// Four public lobbies with 3, 15 and 20 players and one of 16 on another
// version; a private and a friends-only one that are never listed.
TEST_F(OnlineLobbies, ListFiltersAndOrder) {
    const char* players[] = {"3", "15", "20"};
    Identity lobbies[3];
    // Made in the order 3, 15, 20, which differs from the order by nearness to 16, so the two
    // sortings cannot be confused.
    for (int32 i = 0; i < 3; i++) {
        lobbies[i] = ann.CreateLobby(32);
        ann.Lobbies().LobbySetData(lobbies[i], "qVersion", "1.5.2");
        ann.Lobbies().LobbySetData(lobbies[i], "qPlayers", players[i]);
    }
    const Identity otherVersion = bob.CreateLobby(32);
    bob.Lobbies().LobbySetData(otherVersion, "qVersion", "1.4.0");
    bob.Lobbies().LobbySetData(otherVersion, "qPlayers", "16");
    bob.CreateLobby(32, LOBBY_PRIVATE);
    bob.CreateLobby(32, LOBBY_FRIENDS_ONLY);
    // Unlike the two above, this type is listed: Ann's three, the other version and this one make
    // the five expected below.
    const Identity invisible = bob.CreateLobby(32, LOBBY_INVISIBLE_TO_FRIENDS);
    bob.Pump();
    ann.Pump();

    cat.Lobbies().ListRequest(false);
    EXPECT_EQ(cat.Pump(), Lines{"0 5 0"});  // oldest first
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(0), lobbies[0]);
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(3), otherVersion);
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(4), invisible);
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(5), 0u);

    // Filters collect until the next ListRequest, so they have to be set before it.
    cat.Lobbies().ListFilterString("qVersion", "1.5.2", COMPARE_EQUAL);
    // The distances from 16 are 1 for 15, 4 for 20 and 13 for 3, which gives the order below. The
    // lobby with exactly 16 would come first, but the version filter removes it.
    cat.Lobbies().ListFilterNearValue("qPlayers", 16);
    cat.Lobbies().ListRequest(false);
    EXPECT_EQ(cat.Pump(), Lines{"0 3 0"});
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(0), lobbies[1]);  // 15
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(1), lobbies[2]);  // 20
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(2), lobbies[0]);  // 3

    // A lobby without the key counts as not equal, so the invisible one, which has no version, is
    // the second match.
    cat.Lobbies().ListFilterString("qVersion", "1.5.2", COMPARE_NOT_EQUAL);
    cat.Lobbies().ListRequest(false);
    EXPECT_EQ(cat.Pump(), Lines{"0 2 0"});  // the filters of the last request were used up
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(0), otherVersion);
}

TEST_F(OnlineLobbies, FullLobbiesAreListedOnlyWhenAllowed) {
    const Identity lobby = ann.CreateLobby(2);
    bob.Lobbies().LobbyJoin(lobby);
    bob.Pump();
    cat.Lobbies().ListRequest(false);
    // An empty list is still a successful answer: the count is 0 and so is the result after it.
    EXPECT_EQ(cat.Pump(), Lines{"0 0 0"});
    cat.Lobbies().ListRequest(true);
    EXPECT_EQ(cat.Pump(), Lines{"0 1 0"});
    EXPECT_EQ(cat.Lobbies().ListLobbyAt(0), lobby);
}

TEST_F(OnlineLobbies, DataRequestsAnswerForExistingLobbies) {
    const Identity lobby = ann.CreateLobby(4);
    // Cat is not a member and still gets the answer. For an unknown lobby the call returns false
    // and no callback follows.
    EXPECT_TRUE(cat.Lobbies().LobbyDataRequest(lobby));
    EXPECT_EQ(cat.Pump(), Lines{"4 " + Id(lobby) + " 0"});
    EXPECT_FALSE(cat.Lobbies().LobbyDataRequest(lobby + 1));
    EXPECT_TRUE(cat.Pump().empty());
}

TEST_F(OnlineLobbies, NamesPresenceInvitationsAndJoinRequests) {
    EXPECT_STREQ(cat.service->Friends()->GetUserPersonaName(ann.id), "Ann");
    // An unknown user gives an empty string, not null.
    EXPECT_STREQ(cat.service->Friends()->GetUserPersonaName(12345), "");
    ann.service->Friends()->SetRichPresence("connect", "+connect_lobby 7");
    // The newline in the search text makes the whole value match, so "7" cannot pass for the start
    // of "70".
    EXPECT_NE(hub.Status().find("presence " + Id(ann.id) + " connect=+connect_lobby 7\n"), std::string::npos);
    // The invitation reaches Bob and Cat but not Ann, who sent it.
    ann.service->Friends()->ShowInvitationDialog("+connect_lobby 7");
    EXPECT_EQ(bob.Pump(), Lines{"30 " + Id(ann.id) + " +connect_lobby 7"});
    EXPECT_EQ(cat.Pump(), Lines{"30 " + Id(ann.id) + " +connect_lobby 7"});
    EXPECT_TRUE(ann.Pump().empty());
    // The receiver comes first and the sender second: Bob gets the line, and it names Ann.
    hub.SendJoinRequest(bob.id, ann.id, "+connect_lobby 8");
    EXPECT_EQ(bob.Pump(), Lines{"20 " + Id(ann.id) + " +connect_lobby 8"});
}

TEST(OnlineLobbiesAlone, SigningInTellsOthersTheName) {
    Hub hub;
    HubUser ann(hub, "Ann");
    HubUser bob(hub, "Bob");
    ann.SignedIn();
    bob.SignedIn();
    EXPECT_EQ(ann.Pump(), Lines{"18 " + Id(bob.id) + " 1"});
    EXPECT_EQ(ann.id, EXPECTED_FIRST_USER);
    EXPECT_EQ(bob.id, EXPECTED_FIRST_USER + 1);
}

TEST(OnlineLobbiesAlone, CallsBeforeSignInAreUnauthorized) {
    Hub hub;
    HubUser ann(hub, "Ann");
    // The refusal is thrown by the call itself and does not wait for a callback.
    try {
        ann.Lobbies().LobbyCreate(LOBBY_PUBLIC, 4, true, TOPOLOGY_STAR);
        FAIL() << "a lobby was made before sign-in";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetType(), ERROR_UNAUTHORIZED_ACCESS);
        EXPECT_STREQ(error.GetName(), "LobbyCreate");
    }
    EXPECT_FALSE(ann.service->User()->IsSignedIn());
}

TEST(OnlineLobbiesAlone, AchievementsUnlockOnceAndStatsAnswer) {
    Hub hub;
    HubUser ann(hub, "Ann");
    ann.SignedIn();
    IStats& stats = *ann.service->Stats();
    // Both start with values opposite to the expected ones, so the checks prove that
    // AchievementGet writes them.
    bool unlocked = true;
    uint32 when = 1;
    stats.AchievementGet("ACH_SECRET", unlocked, when);
    EXPECT_FALSE(unlocked);
    EXPECT_EQ(when, 0u);
    stats.AchievementSet("ACH_SECRET");
    // Setting it again adds no second unlock line; the pump below shows a single 14.
    stats.AchievementSet("ACH_SECRET");
    stats.StatsStore();
    EXPECT_EQ(ann.Pump(), (Lines{"14 ACH_SECRET", "13 success"}));
    stats.AchievementGet("ACH_SECRET", unlocked, when);
    EXPECT_TRUE(unlocked);
    EXPECT_GT(when, 0u);
    EXPECT_STREQ(stats.AchievementDisplayName("ACH_SECRET"), "ACH_SECRET");
    // Clearing works at once and makes no callback, as the last pump holds only the stats answer.
    stats.AchievementClear("ACH_SECRET");
    stats.AchievementGet("ACH_SECRET", unlocked, when);
    EXPECT_FALSE(unlocked);
    stats.StatsRequest(ann.id);
    EXPECT_EQ(ann.Pump(), (Lines{"12 success " + Id(ann.id)}));
}

}  // namespace hubLobbyTest
