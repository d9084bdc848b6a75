// The online manager in the game: starting the service, sign-in reports,
// user names and a start that fails.

#include <gtest/gtest.h>

#include <optional>

#include "core/cvar.h"
#include "game/player/player.h"
#include "network/network.h"
#include "online/onlineGame.h"
#include "social/online/socialOnlineUser.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

// Checks the shared social manager from its start to its shutdown against an in-process hub: whose
// name it gives the players, what it reports about sign-in, and what remains after a start that
// fails. Faults are set on the hub before the step they should disturb; Init then starts the
// service, and Update delivers its answers to the manager's listeners. Results are read from the
// service log, the recorded console and the manager itself. The manager is global, so the tests
// rely on the fixture to shut it down between them.
extern qelCvar g_desiredlocalplayers;

using namespace qelOnline;

namespace onlineManagerTest {

// Moves on by one character after a match, so overlapping ones count too: "aa" is found twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// Forty characters, eleven more than the 29 that user names are cut to, so the cut ends at "012".
const std::string FORTY = "Abcdefghijklmnopqrstuvwxyz0123456789ABCD";

// Null unless exactly one listener is registered and it has the expected type, so callers check
// the result before using it.
PersonaDataChangedListener* PersonaListener() {
    const std::vector<IListener*> listeners =
        Factory::GetInstance()->ListenerRegistrar()->Listeners(LISTENER_PERSONA_CHANGE);
    return listeners.size() == 1 ? dynamic_cast<PersonaDataChangedListener*>(listeners[0]) : nullptr;
}

// ---------------------------------------------------------------------------
// Names

using OnlineNames = OnlineGame;

TEST_F(OnlineNames, FallBackToTheLoginSettingWithoutTheServiceAndNumberFurtherPlayersWithIt) {
    ScopedEnv userName("USERNAME", "Zed");
    ASSERT_FALSE(g_pSocialManager->IsInitialised());
    EXPECT_STREQ(g_pSocialManager->GetUserName(0), "Zed");
    EXPECT_STREQ(g_pSocialManager->GetUserName(1), "Zed") << "no number without the service";

    ASSERT_TRUE(StartAs("Ann"));
    EXPECT_STREQ(g_pSocialManager->GetUserName(0), "Ann");
    // The first player has the plain name; a further one gets its index in angle brackets, so
    // index 2 gives "Ann<2>".
    EXPECT_STREQ(g_pSocialManager->GetUserName(2), "Ann<2>");
    EXPECT_STREQ(qelOnlineUser::GetLocalUserName(), "Ann");
    EXPECT_NE(NewLog().find("Local user name set to 'Ann'\n"), std::string::npos);
    // Ann is the only user connected to this hub, hence the first identity. A user connected
    // before her would take it.
    EXPECT_EQ(qelOnlineUser::GetLocalUserID(), EXPECTED_FIRST_USER);
}

// Without the service: "USERNAME", else "USER" (the one a Linux session
// sets), else an empty name, never null (callers format it with "%s").
TEST_F(OnlineNames, WithoutServiceTheLoginSettingsNameThePlayer) {
    const struct {
        const char* userName;  // null: not set
        const char* user;
        const char* expected;
    } cases[] = {
        {"Zed", "zed", "Zed"}, {"", "zed", "zed"}, {nullptr, "zed", "zed"}, {nullptr, nullptr, ""}, {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.userName ? c.userName : "(unset)") + " / " + (c.user ? c.user : "(unset)"));
        // Both settings are removed first, so that the machine's own values cannot decide a case.
        // The optionals below are then filled only for values that are not null, which keeps an
        // unset variable apart from an empty one. Declared later, they are also destroyed before
        // these two.
        ScopedUnset noUserName("USERNAME");
        ScopedUnset noUser("USER");
        std::optional<ScopedEnv> userName, user;
        if (c.userName) userName.emplace("USERNAME", c.userName);
        if (c.user) user.emplace("USER", c.user);
        const char* name = g_pSocialManager->GetUserName(0);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.expected);
        // Without the service a further player gets the same name, with no number added.
        EXPECT_STREQ(g_pSocialManager->GetUserName(1), c.expected);
    }
}

TEST_F(OnlineNames, LongNamesAreCutTo29AndRemoteNamesAreAskedForOnce) {
    // Carries the same long name as the local user, so one expected text serves for the local and
    // the remote cut.
    HubUser other(hub, FORTY.c_str());
    ASSERT_TRUE(StartAs(FORTY.c_str()));
    EXPECT_EQ(g_pSocialManager->GetUserName(0), FORTY) << "the manager's name is whole";
    EXPECT_EQ(qelOnlineUser::GetLocalUserName(), FORTY.substr(0, 29));
    EXPECT_EQ(qelOnlineUser::GetRemoteUserName(other.id), FORTY.substr(0, 29));
    EXPECT_NE(NewLog().find("Remote user " + Id(other.id) + " name retrieved as '" + FORTY.substr(0, 29) + "'\n"),
              std::string::npos);

    // A call that reached the service now would throw, and be logged.
    ASSERT_TRUE(hub.SetFaults("throw:GetUserPersonaName=3"));
    EXPECT_EQ(qelOnlineUser::GetRemoteUserName(other.id), FORTY.substr(0, 29));
    EXPECT_EQ(NewLog(), "");
    // Identity 0 stands for no user and gives an empty name, not null.
    EXPECT_STREQ(qelOnlineUser::GetRemoteUserName(0), "");
}

// Signed in, the session's players on one machine are the user and the
// user numbered, whatever the login's name.
TEST_F(OnlineNames, TheSessionNamesItsLocalPlayersByTheService) {
    // Two local players, so that there is an index 1 to be numbered.
    ScopedCvar players(g_desiredlocalplayers, "2");
    ScopedGame<> game;
    ScopedEnv userName("USERNAME", "Zed");
    ASSERT_TRUE(StartAs("Ann"));
    game->SetupLocalPlayers();
    g_pNetwork->ResetSession();
    EXPECT_STREQ(game->GetPlayer(0)->m_name.c_str(), "Ann");
    EXPECT_STREQ(game->GetPlayer(1)->m_name.c_str(), "Ann<1>");
    EXPECT_STREQ(qelNetwork::LocalPlayerName(1).c_str(), "Ann<1>");
    for (int32 id = 0; id < 2; id++) game->GetPlayer(id)->m_netNode = -1;
}

// The service's users keep their names, so the change comes from a second
// hub whose second user is called otherwise.
TEST_F(OnlineNames, APersonaChangeOfTheNameReplacesTheKnownName) {
    // Bob connects before Ann, and Robert before the second Ann below. Identities follow the order
    // of connection, so Robert gets Bob's, which the later assertion confirms; swapping the calls
    // would break the match.
    HubUser bob(hub, "Bob");
    ASSERT_TRUE(StartAs("Ann"));
    // Besides checking the name, this call makes it known to the game, so that the rows below have
    // an old name to keep or replace.
    ASSERT_EQ(std::string(qelOnlineUser::GetRemoteUserName(bob.id)), "Bob");
    // Taken before the instance is replaced, because the game registered its listener with the
    // first instance's registrar.
    PersonaDataChangedListener* listener = PersonaListener();
    ASSERT_NE(listener, nullptr);

    Hub renamed;
    HubUser robert(renamed, "Robert");
    Factory::InstallInstance(renamed.Connect("Ann"));
    Factory::GetInstance()->Init(TEST_CLIENT_ID, TEST_CLIENT_SECRET.c_str(), true);
    ASSERT_EQ(robert.id, bob.id);

    struct Row {
        Identity user;
        uint32 bits;
        const char* expected;
    };
    // The order matters: the first two rows must leave "Bob" in place although the service would
    // now answer "Robert", and only the last, with both the user and the name bit, has the name
    // fetched again.
    const Row rows[] = {
        {bob.id, 0x2, "Bob"},                    // another part of the persona changed
        {0, PERSONA_CHANGE_NAME, "Bob"},         // no user
        {bob.id, PERSONA_CHANGE_NAME, "Robert"},  // the name changed
    };
    for (const Row& row : rows) {
        listener->OnPersonaDataChanged(row.user, row.bits);
        EXPECT_STREQ(qelOnlineUser::GetRemoteUserName(bob.id), row.expected) << row.user << " " << row.bits;
    }
}

// ---------------------------------------------------------------------------
// Sign-in

struct AuthCase {
    // Also serves as the case's printed name, with an empty string shown as "none".
    const char* faults;
    std::vector<std::string> lines;  // in the log after sign-in, in order
};

void PrintTo(const AuthCase& c, std::ostream* out) { *out << (*c.faults ? c.faults : "none"); }

class OnlineSignIn : public OnlineGame, public testing::WithParamInterface<AuthCase> {};

const std::string FAILED = "Online service: Failed to authorize with Online service client: ";

// A failed sign-in expects its one line only: no statistics are asked for after it. The numbers
// after "auth=" choose the text, and 9, which has no text of its own, ends in "Unknown error."
const AuthCase AUTH_CASES[] = {
    {"",
     {"Online service: Successfully signed in as 'Ann'\n", "Successfully retrieved user stats and achievements\n"}},
    {"offline",
     {"Online service: Successfully signed in, but in the offline mode\n",
      "Successfully retrieved user stats and achievements\n"}},
    // Lost before the success is heard: the user is offline by then.
    {"authlost",
     {"Online service: Successfully signed in, but in the offline mode\n",
      "Warning: Online service authorization lost\n"}},
    {"retrieve=7",
     {"Online service: Successfully signed in as 'Ann'\n",
      "Warning: failed to retrieve stats and achievements; reason = 7\n"}},
    {"auth=0", {FAILED + "Undefined error.\n"}},
    {"auth=1", {FAILED + "Online service is not installed properly or fails to start.\n"}},
    {"auth=2", {FAILED + "Online service is not signed in properly.\n"}},
    {"auth=3", {FAILED + "Unable to communicate with backend services.\n"}},
    {"auth=5", {FAILED + "Username, password or session token is invalid.\n"}},
    {"auth=9", {FAILED + "Unknown error.\n"}},
};

TEST_P(OnlineSignIn, IsReportedAndChangesNothing) {
    const AuthCase& c = GetParam();
    // Must come before StartAs, whose Update already delivers the sign-in result.
    ASSERT_TRUE(hub.SetFaults(c.faults));
    ASSERT_TRUE(StartAs("Ann"));
    g_pSocialManager->Update();  // the statistics asked for at sign-in
    std::string expected;
    for (const std::string& line : c.lines) expected += line;
    // Compares the whole log, not a part, so an extra line or a different order fails as well.
    EXPECT_EQ(Log(), expected);
    std::string console;
    for (const std::string& warning : system.Warnings()) console += warning;
    EXPECT_EQ(console, expected) << "every log line reaches the console too";
    // Holds for the failed sign-ins too: Init has succeeded by then, and the refusal arrives later
    // through a listener, so the manager stays up and keeps the user's name.
    EXPECT_TRUE(g_pSocialManager->IsInitialised());
    EXPECT_STREQ(g_pSocialManager->GetUserName(0), "Ann");
}

INSTANTIATE_TEST_SUITE_P(Faults, OnlineSignIn, testing::ValuesIn(AUTH_CASES));

// ---------------------------------------------------------------------------
// Starting

struct StartCase {
    const char* name;
    const char* faults;
    // Null and empty differ: null takes the test credential, while an empty string sets the
    // variable to nothing, which is the case of a player without credentials.
    const char* clientId;  // null: the test credentials
    const char* secret;
    bool started;
    const char* logged;  // a part of the log
    // True expects the exception line and a kept reason; false with a failed start expects
    // neither, as the service was not asked to start.
    bool fault;          // reported as the service's exception
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class OnlineStart : public OnlineGame, public testing::WithParamInterface<StartCase> {};

constexpr const char* NOT_SIGNED_IN =
    "Online service: not signed in (QEL_ONLINE_CLIENT_ID and QEL_ONLINE_CLIENT_SECRET are not both set); playing "
    "offline\n";

// One digit short of a secret: malformed, and never to be shown either.
const std::string SHORT_SECRET = TEST_CLIENT_SECRET.substr(1);

// A start that fails says why in the log line's last field, and keeps that
// reason for the pages that tell the player.
const StartCase START_CASES[] = {
    {"service throws at its start", "throw:Init=1", nullptr, nullptr, false, "(Init): injected failure\n", true},
    {"no credentials", "", "", "", false, NOT_SIGNED_IN, false},
    {"no secret", "", nullptr, "", false, NOT_SIGNED_IN, false},
    {"malformed identifier", "", "123", nullptr, false,
     "(Init): the client identifier is missing or not 17 decimal digits (QEL_ONLINE_CLIENT_ID)\n", true},
    {"malformed secret", "", nullptr, SHORT_SECRET.c_str(), false,
     "(Init): the client secret is missing or not 64 lower-case hexadecimal digits (QEL_ONLINE_CLIENT_SECRET)\n",
     true},
    {"no user service", "null:User", nullptr, nullptr, true, "", false},
};

TEST_P(OnlineStart, FailsToTheOfflineGameWithoutShowingTheSecret) {
    const StartCase& c = GetParam();
    ScopedEnv id("QEL_ONLINE_CLIENT_ID", c.clientId ? c.clientId : TEST_CLIENT_ID);
    ScopedEnv secret("QEL_ONLINE_CLIENT_SECRET", c.secret ? c.secret : TEST_CLIENT_SECRET);
    ScopedEnv userName("USERNAME", "Zed");
    ASSERT_TRUE(hub.SetFaults(c.faults));
    // Install and Init are called separately instead of StartAs, so that no Update runs before the
    // log of the start is read.
    Install("Ann");
    EXPECT_EQ(g_pSocialManager->Init(), c.started);
    EXPECT_EQ(g_pSocialManager->IsInitialised(), c.started);
    const std::string log = NewLog();
    // Only the case without a user service comes here: the start succeeds and the log stays empty,
    // but signing in returns false.
    if (c.started) {
        EXPECT_STREQ(g_pSocialManager->OfflineReason(), "");
        EXPECT_FALSE(static_cast<qelSocialManagerOnline*>(g_pSocialManager)->SignIn());
        EXPECT_STREQ(g_pSocialManager->GetUserName(0), "Ann");
        EXPECT_EQ(log, "");
    } else {
        if (c.fault) {
            // Searching backwards from position 0 can match only at the beginning, so this tests
            // how the log starts.
            EXPECT_EQ(log.rfind("Online service exception caught at ", 0), 0u) << log;
            EXPECT_NE(log.find("socialManagerOnline.cpp:"), std::string::npos) << log;
            // Rebuilds the end of the log line from the kept reason: "injected failure" must give
            // "(Init): injected failure" and a line break, so the page and the log cannot differ.
            EXPECT_EQ("(Init): " + std::string(g_pSocialManager->OfflineReason()) + "\n", c.logged);
        } else {
            EXPECT_EQ(log.find("exception"), std::string::npos) << "no fault of the service: " << log;
            EXPECT_STREQ(g_pSocialManager->OfflineReason(), "") << "no start was asked for";
        }
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(Count(log, "\n"), 1u) << log;
        EXPECT_STREQ(g_pSocialManager->GetUserName(0), "Zed");
        EXPECT_STREQ(g_pSocialManager->GetUserName(1), "Zed");
        // Nothing half started is left to fail at every frame.
        EXPECT_EQ(Factory::GetInstance(), nullptr);
        g_pSocialManager->Update();
        EXPECT_EQ(NewLog(), "");
    }
    g_pSocialManager->Shutdown();
    // Searches for the secret without its first digit, which finds both the full secret and the
    // shortened one. It runs after Shutdown, so lines written while stopping are covered too.
    EXPECT_EQ(Log().find(TEST_CLIENT_SECRET.substr(1)), std::string::npos);
    EXPECT_EQ(system.All().find(TEST_CLIENT_SECRET.substr(1)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlineStart, testing::ValuesIn(START_CASES));

// A plain test on a parameterised fixture: it has no case, so GetParam must not be called here.
TEST_F(OnlineStart, SubsystemsListenOnceAndShutdownReleasesTheServiceAndItsListeners) {
    ASSERT_TRUE(StartAs("Ann"));
    // StartAs has already set the subsystems up; the single listener of each type expected below
    // shows that doing so again adds no second one.
    static_cast<qelSocialManagerOnline*>(g_pSocialManager)->ReinitSubsystems();
    // Shares ownership of the registrar, so that it can still be asked for its listeners after
    // Shutdown has released the instance.
    std::shared_ptr<Registrar> registrar = Factory::GetInstance()->ListenerRegistrar()->shared_from_this();
    for (listenerType_t type : {LISTENER_AUTH, LISTENER_PERSONA_CHANGE, LISTENER_ACHIEVEMENT_CHANGE,
                                LISTENER_STATS_RETRIEVE, LISTENER_STATS_STORE}) {
        EXPECT_EQ(registrar->Listeners(type).size(), 1u) << type;
    }
    // The fixture's destructor calls Shutdown once more, so it has to bear being called on a
    // manager that is already stopped.
    g_pSocialManager->Shutdown();
    EXPECT_EQ(Factory::GetInstance(), nullptr);
    EXPECT_FALSE(g_pSocialManager->IsInitialised());
    for (listenerType_t type : {LISTENER_AUTH, LISTENER_PERSONA_CHANGE, LISTENER_ACHIEVEMENT_CHANGE,
                                LISTENER_STATS_RETRIEVE, LISTENER_STATS_STORE}) {
        EXPECT_TRUE(registrar->Listeners(type).empty()) << type;
    }
    EXPECT_EQ(hub.Status(), "") << "the user left the service";
}

}  // namespace onlineManagerTest
