// The game's lobby search on a hub: the game plays Ann and lists the
// lobbies other users host, with the filters, placeholders until each
// lobby's data arrives, the display lines and hostile values.

#include <gtest/gtest.h>

#include "core/pakFile.h"
#include "online/onlineGame.h"
#include "social/socialLobby.h"
#include "social/socialLobbyMgr.h"

using namespace qelOnline;

namespace gameLobbySearchTest {

// A test publishes lobbies through the three host users and reads what the game's search made of
// them through Search(). Data moves in two rounds: refresh asks for the list, the next Update
// brings the list and asks for each lobby's data, and the one after that brings the data.
class GameLobbySearch : public OnlineGame {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartAs("Ann"));
        for (HubUser* host : {&bob, &cat, &dan}) host->SignedIn();
        Pump();
        // Drops the text of starting and signing in, so that a later NewLog holds only what the
        // test itself caused.
        NewLog();
    }

    // Follows the global pointer at each call, so a test that shuts the service down reads
    // whatever object the pointer then names.
    static qelSocialLobbyMgr& Search() { return *g_pSocialLobbyMgr; }
    static void Pump() { g_pSocialManager->Update(); }

    // A lobby of 32 hosted by the user with the given values.
    static Identity Host(HubUser& host, const std::vector<std::pair<const char*, std::string>>& values) {
        const Identity lobby = host.CreateLobby(32);
        // The host writes every value as text, numbers included, so turning them into numbers is
        // left to the game's side.
        for (const auto& [key, value] : values) host.Lobbies().LobbySetData(lobby, key, value.c_str());
        return lobby;
    }

    // Keeps the list's own order, so comparing the result checks the sorting as well as the
    // filters.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (uint32 i = 0; i < Search().NumLobbies(); i++) names.push_back(Search().GetLobbyName(i));
        return names;
    }

    // The list, then every lobby's data.
    void RefreshAndPump(bool version, bool package, bool sortByPlayers) {
        // One Pump would stop at placeholders. The second is needed before names, player numbers
        // and display lines can be compared.
        Search().refresh(version, package, sortByPlayers);
        Pump();
        Pump();
    }

    // Constructed with the fixture, so these users exist on the hub before SetUp starts the game
    // as Ann.
    HubUser bob{hub, "Bob"};
    HubUser cat{hub, "Cat"};
    HubUser dan{hub, "Dan"};
};

std::string PackageKey() { return g_pPakFile->GetArchiveKey(); }

// Unsorted lists come in the order of hosting. Sorted ones go from most players to fewest by
// number: 16, 15, 3. Compared as text, "3" would come first, so these values tell the two apart.
TEST_F(GameLobbySearch, FiltersAndOrder) {
    Host(bob, {{"name", "current"}, {"qVersion", "1.5.2"}, {"qQPF", PackageKey()}, {"qPlayers", "3"}});
    Host(cat, {{"name", "old"}, {"qVersion", "1.5.1"}, {"qQPF", PackageKey()}, {"qPlayers", "15"}});
    Host(dan, {{"name", "other packages"}, {"qVersion", "1.5.2"}, {"qQPF", "ffff"}, {"qPlayers", "16"}});
    const struct {
        bool version, package, sortByPlayers;
        std::vector<std::string> names;
    } cases[] = {
        {false, false, false, {"current", "old", "other packages"}},
        {false, false, true, {"other packages", "old", "current"}},
        {true, false, false, {"current", "other packages"}},
        {true, true, true, {"current"}},
        {false, true, true, {"old", "current"}},
    };
    // The same three lobbies serve every case, so a filter must not outlive its refresh. The last
    // case expects "old" right after one that filtered it out by version.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << c.package << c.sortByPlayers);
        RefreshAndPump(c.version, c.package, c.sortByPlayers);
        EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_IDLE);
        EXPECT_EQ(Names(), c.names);
    }
}

TEST_F(GameLobbySearch, FullLobbiesAreLeftOut) {
    Host(bob, {{"name", "room"}});
    // The creator counts as a member, so a lobby of one is full at once. It still gets a name, so
    // it would show up as "full" if it were listed.
    const Identity full = cat.CreateLobby(1);
    cat.Lobbies().LobbySetData(full, "name", "full");
    RefreshAndPump(false, false, false);
    EXPECT_EQ(Names(), std::vector<std::string>{"room"});
}

TEST_F(GameLobbySearch, PlaceholdersUntilTheDataArrivesThenDisplayLines) {
    const Identity plain = Host(bob, {{"name", "Bob's lobby"}, {"qVersion", "1.5.2"}, {"qPlayers", "2"},
                                      {"qMaxPlayers", "8"}, {"qMap", "dm_yard"}, {"qGamemode", "Deathmatch"}});
    const Identity modded = Host(cat, {{"name", "Cat's lobby"}, {"qVersion", "1.5.2"}, {"qMap", "dm_pit"},
                                       {"qGamemode", "Frag Tag"}, {"qModList", "a.qpf b.qpf"}});
    Search().refresh(false, false, false);
    EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_REFRESHING);
    // Only one Pump here: the list has arrived, the data has not.
    Pump();
    ASSERT_EQ(Search().NumLobbies(), 2u);
    // Idle means that the list is in. Whether any lobby's data has come since is told separately
    // by IsUpdated.
    EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_IDLE);
    EXPECT_FALSE(Search().IsUpdated());
    EXPECT_EQ(Search().GetLobbyID(0), plain);
    EXPECT_EQ(Search().GetLobbyName(0), "Lobby " + Id(plain));
    EXPECT_EQ(Search().GetLobbyEntry(1).display.c_str(), "Requesting data from Lobby " + Id(modded) + "...");
    // One text across both log lines, so the request for the first lobby must follow the count
    // directly.
    EXPECT_NE(NewLog().find("Requesting data for 2 retrieved lobbies\nLobbyListListener: Requesting data for Lobby " +
                            Id(plain) + "\n"),
              std::string::npos);

    Pump();
    EXPECT_TRUE(Search().IsUpdated());
    const qelSocialLobbyEntry& first = Search().GetLobbyEntry(0);
    EXPECT_EQ(first.players, 2);
    EXPECT_EQ(first.maxPlayers, 8);
    EXPECT_STREQ(first.display.c_str(), "[1.5.2] Bob's lobby (2/8) : dm_yard : Deathmatch");
    // Cat published neither qPlayers nor qMaxPlayers, hence 0/0. The mod list adds the part in
    // brackets, which Bob's line above lacks because he published none.
    const qelSocialLobbyEntry& second = Search().GetLobbyEntry(1);
    EXPECT_EQ(second.players, 0) << "not published yet";
    EXPECT_STREQ(second.modList.c_str(), "a.qpf b.qpf");
    EXPECT_STREQ(second.display.c_str(), "[1.5.2] Cat's lobby (0/0) : dm_pit : Frag Tag (a.qpf b.qpf)");
    EXPECT_NE(NewLog().find("Received data update for lobby " + Id(modded) + "\nName for lobby " + Id(modded) +
                            " is now 'Cat's lobby'\n"),
              std::string::npos);

    // Past the end.
    EXPECT_EQ(Search().GetLobbyID(Search().NumLobbies()), 0u);
    EXPECT_STREQ(Search().GetLobbyName(Search().NumLobbies()), "");
    EXPECT_STREQ(Search().getPlayerCount(Search().NumLobbies()), "");
}

// What hosts publish is outside text: numbers that are no int32 read as 0,
// texts are cut at 255 bytes and a '%' is shown, not formatted.
TEST_F(GameLobbySearch, HostileValues) {
    const std::string longName(300, 'n');
    // "abc" has no digits and 99999999999 is above 2147483647, so both numbers read as 0. Version
    // and game mode are not published, which leaves "[]" and a bare " : " at the end of the
    // display line.
    Host(bob, {{"name", longName}, {"qPlayers", "abc"}, {"qMaxPlayers", "99999999999"}, {"qMap", "%s%n%s"}});
    RefreshAndPump(false, false, false);
    ASSERT_EQ(Search().NumLobbies(), 1u);
    const qelSocialLobbyEntry& entry = Search().GetLobbyEntry(0);
    EXPECT_EQ(std::string(entry.name.c_str()), longName.substr(0, 255));
    EXPECT_EQ(entry.players, 0);
    EXPECT_EQ(entry.maxPlayers, 0);
    EXPECT_STREQ(entry.map.c_str(), "%s%n%s");
    // The 255 byte limit holds for the name, not for the whole line: 255 bytes of name and 21
    // around it make 276.
    EXPECT_EQ(std::string(entry.display.c_str()), "[] " + longName.substr(0, 255) + " (0/0) : %s%n%s : ");
}

TEST_F(GameLobbySearch, TheLiveMemberCount) {
    // The published 9 must not appear: the count comes from the members, Bob and Cat, and the
    // limit from the 32 the lobby was created with.
    const Identity lobby = Host(bob, {{"qPlayers", "9"}});
    cat.Lobbies().LobbyJoin(lobby);
    RefreshAndPump(false, false, false);
    EXPECT_STREQ(Search().getPlayerCount(0), "2 / 32");
    cat.Lobbies().LobbyLeave(lobby);
    // Neither a refresh nor a Pump since Cat left, so the count is taken when asked for, not kept
    // from the list.
    EXPECT_STREQ(Search().getPlayerCount(0), "1 / 32");
}

// The first refresh's request stands: the second adds no filter and asks
// for no second list.
TEST_F(GameLobbySearch, ARefreshWhileRefreshingIsIgnored) {
    Host(bob, {{"name", "new"}, {"qVersion", "1.5.2"}});
    Host(cat, {{"name", "old"}, {"qVersion", "1.0.0"}});
    Search().refresh(false, false, false);
    // Had this version filter been added to the pending request, the lobby with 1.0.0 would be
    // missing below.
    Search().refresh(true, false, false);
    Pump();
    Pump();
    EXPECT_EQ(Names(), (std::vector<std::string>{"new", "old"}));
    const std::string log = NewLog();
    // The first and the last occurrence are at the same place only when the text is not repeated.
    EXPECT_EQ(log.find("Requesting lobby list\n"), log.rfind("Requesting lobby list\n")) << log;
}

TEST_F(GameLobbySearch, AFailedListIsEmptyAndIdle) {
    Host(bob, {{"name", "room"}});
    RefreshAndPump(false, false, false);
    // The list must hold something first, or the empty list after the failure would prove nothing.
    ASSERT_EQ(Search().NumLobbies(), 1u);
    // This failure comes as the answer to the request: it removes the old entry and ends in idle,
    // not in STATUS_FAILED.
    ASSERT_TRUE(hub.SetFaults("list=io"));
    RefreshAndPump(false, false, false);
    EXPECT_EQ(Search().NumLobbies(), 0u);
    EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_IDLE);

    ASSERT_TRUE(hub.SetFaults("throw:ListRequest=3"));
    Search().refresh(false, false, false);
    // When the request itself throws, refresh reports the failure at once, without a Pump.
    EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_FAILED);
    ASSERT_TRUE(hub.SetFaults(""));
}

// The data of a lobby the list does not hold (here the game's own) is only
// logged.
TEST_F(GameLobbySearch, DataOfALobbyNotListedIsOnlyLogged) {
    Host(bob, {{"name", "room"}});
    RefreshAndPump(false, false, false);
    // The refresh above has set the flag. Only after clearing it can the last check show that the
    // own lobby's data did not set it again.
    Search().ClearUpdated();
    g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PRIVATE);
    Pump();
    const Identity own = g_pSocialLobby->GetLobbyID();
    // Creating the lobby logs too, so that text is dropped before the one value under test is set.
    NewLog();
    g_pSocialLobby->setGameStatus("qMap", "dm_own");
    Pump();
    const std::string log = NewLog();
    EXPECT_NE(log.find("Received data update for lobby " + Id(own) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Name for lobby"), std::string::npos) << log;
    EXPECT_FALSE(Search().IsUpdated());
    EXPECT_EQ(Names(), std::vector<std::string>{"room"});
}

// Without the service the search is the base's: no lobbies, no service.
TEST_F(GameLobbySearch, AfterShutdownThereIsNoLobbyService) {
    EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_IDLE);
    g_pSocialManager->Shutdown();
    // The pointers are still used after Shutdown: the calls answer with no service, false and
    // STATE_UNINITED.
    EXPECT_EQ(Search().GetStatus(), qelSocialLobbyMgr::STATUS_NO_SERVICE);
    EXPECT_FALSE(g_pSocialLobby->CreateNew(qelSocialLobby::LOBBY_TYPE_PUBLIC));
    EXPECT_EQ(g_pSocialLobby->GetState(), qelSocialLobby::STATE_UNINITED);
}

}  // namespace gameLobbySearchTest
