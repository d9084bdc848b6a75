// The in-process service: callbacks come only from ProcessData and only to
// listeners that still exist; the factory's instance; credentials.

#include <gtest/gtest.h>

#include "online/onlineUsers.h"
#include "support/scopedEnv.h"

using namespace qelOnline;

namespace hubCallbackTest {

// Acts on an in-process hub and compares the callbacks that come back, which a recorder turns into
// lines of text. Calls such as SignIn and LobbyCreate leave their callbacks waiting until Pump or
// ProcessData delivers them, so the tests act first and pump afterwards. Listeners join a
// registrar when they are made and leave it when destroyed, and several tests depend on exactly
// when that happens. The credential tests call Init with arguments or environment settings and
// read a failure from a thrown Error or from LastError.
TEST(OnlineCallbacks, ArriveOnlyInsideProcessData) {
    Hub hub;
    HubUser ann(hub, "Ann");
    ann.service->User()->SignIn(false);
    ann.Lobbies().LobbyCreate(LOBBY_PUBLIC, 4, true, TOPOLOGY_STAR);
    EXPECT_TRUE(ann.recorder->Take().empty());
    const std::vector<std::string> lines = ann.Pump();
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "7 success");
    // The leading number is the kind of callback and the rest are its arguments. Creating a lobby
    // gives two lines, 1 for the creation and 2 for the creator entering it, both with result 0.
    EXPECT_EQ(lines[1], "1 " + Id(EXPECTED_FIRST_LOBBY) + " 0");
    EXPECT_EQ(lines[2], "2 " + Id(EXPECTED_FIRST_LOBBY) + " 0");
    EXPECT_EQ(ann.recorder->callsOutside, 0);
    // A second pump finds nothing, so each callback was delivered once.
    EXPECT_TRUE(ann.Pump().empty());
}

// A callback that causes another sees it at the next ProcessData, not this one.
TEST(OnlineCallbacks, ACallbackCausedByACallbackWaitsForTheNextProcessData) {
    Hub hub;
    HubUser ann(hub, "Ann");
    ann.SignedIn();
    struct StoreOnUnlock final : AchievementChangeListener {
        using AchievementChangeListener::AchievementChangeListener;
        void OnAchievementUnlocked(const char*) override { stats->StatsStore(); }
        IStats* stats = nullptr;
    } storer(ann.service->ListenerRegistrar());
    // Must be set before the first pump, since the callback dereferences it.
    storer.stats = ann.service->Stats();
    ann.service->Stats()->AchievementSet("ACH_FIRST");
    // StatsStore runs inside this pump, yet its "13 success" only appears in the next one.
    EXPECT_EQ(ann.Pump(), std::vector<std::string>{"14 ACH_FIRST"});
    EXPECT_EQ(ann.Pump(), std::vector<std::string>{"13 success"});
}

TEST(OnlineCallbacks, ADestroyedListenerHearsNothing) {
    Hub hub;
    HubUser ann(hub, "Ann");
    // Lives outside the listener so that it can still be read after the listener is destroyed.
    int32 heard = 0;
    struct Counter final : AuthListener {
        Counter(Registrar* registrar, int32& count) : AuthListener(registrar), heard(count) {}
        void OnAuthSuccess() override { heard++; }
        void OnAuthFailure(authFailure_t) override { heard++; }
        void OnAuthLost() override { heard++; }
        int32& heard;
    };
    auto counter = std::make_unique<Counter>(ann.service->ListenerRegistrar(), heard);
    EXPECT_TRUE(ann.service->ListenerRegistrar()->IsRegistered(LISTENER_AUTH, counter.get()));
    ann.service->User()->SignIn(false);
    // The sign-in result is already waiting when the listener goes. A registrar that kept the
    // pointer would call a dead object in the pump below.
    counter.reset();
    ann.Pump();
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(ann.service->ListenerRegistrar()->Listeners(LISTENER_AUTH).size() == 1);  // the recorder's
}

// One listener destroys another while the same event is being delivered.
TEST(OnlineCallbacks, AListenerDestroyedByAnEarlierCallbackOfTheEventHearsNothing) {
    Hub hub;
    HubUser ann(hub, "Ann");
    struct Late final : AuthListener {
        using AuthListener::AuthListener;
        void OnAuthSuccess() override { ADD_FAILURE() << "a destroyed listener was called"; }
        void OnAuthFailure(authFailure_t) override {}
        void OnAuthLost() override {}
    };
    // Declared before the killer, which holds a reference to this pointer and not to the object.
    std::unique_ptr<Late> late;
    struct Killer final : AuthListener {
        Killer(Registrar* registrar, std::unique_ptr<Late>& victim) : AuthListener(registrar), target(victim) {}
        void OnAuthSuccess() override { target.reset(); }
        void OnAuthFailure(authFailure_t) override {}
        void OnAuthLost() override {}
        std::unique_ptr<Late>& target;
    } killer(ann.service->ListenerRegistrar(), late);
    // Made after the killer so that it registers behind it. The test relies on delivery in
    // registration order: the other way round, Late would be called while still alive and report a
    // failure.
    late = std::make_unique<Late>(ann.service->ListenerRegistrar());
    ann.SignedIn();
    // Shows that the killer really ran; without this the test would also pass if no callback were
    // delivered at all.
    EXPECT_EQ(late, nullptr);
}

TEST(OnlineCallbacks, ListenersRegisterWithTheFactoryInstanceAndSurviveIt) {
    EXPECT_EQ(Factory::GetInstance(), nullptr);
    Hub hub;
    // Signed passes no registrar to its base, so it registers with the installed instance. The
    // instance must therefore be in place before the listener is made, though Init may come later.
    Factory::InstallInstance(hub.Connect("Ann"));
    IService* service = Factory::GetInstance();
    ASSERT_NE(service, nullptr);
    struct Signed final : AuthListener {
        void OnAuthSuccess() override { successes++; }
        void OnAuthFailure(authFailure_t) override {}
        void OnAuthLost() override {}
        int32 successes = 0;
    };
    auto listener = std::make_unique<Signed>();
    EXPECT_TRUE(listener->IsRegistered());
    service->Init(TEST_CLIENT_ID, TEST_CLIENT_SECRET.c_str(), true);
    service->User()->SignIn(false);
    service->ProcessData();
    EXPECT_EQ(listener->successes, 1);
    // The service goes before the listener here, so the listener's destructor runs when its
    // registrar's owner no longer exists.
    Factory::ResetInstance();
    EXPECT_EQ(Factory::GetInstance(), nullptr);
    listener.reset();  // unregisters from the gone service's registrar without harm
    // Without an instance a listener registers nowhere.
    Signed orphan;
    EXPECT_FALSE(orphan.IsRegistered());
}

struct CredentialCase {
    const char* name;
    const char* clientId;
    std::string secret;
};

// GoogleTest finds this by argument type and uses it to print a parameter. Only the row's name is
// written, so the secret stays out of the test output.
void PrintTo(const CredentialCase& c, std::ostream* out) { *out << c.name; }

class OnlineCredentials : public testing::TestWithParam<CredentialCase> {};

TEST_P(OnlineCredentials, MissingOrMalformedThrowInvalidArgumentWithoutTheSecret) {
    const CredentialCase& c = GetParam();
    ScopedEnv id("QEL_ONLINE_CLIENT_ID", "");
    ScopedEnv secret("QEL_ONLINE_CLIENT_SECRET", "");
    Hub hub;
    std::unique_ptr<IService> service = hub.Connect("Ann");
    try {
        service->Init(c.clientId, c.secret.c_str(), true);
        FAIL() << "Init accepted the credentials";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetType(), ERROR_INVALID_ARGUMENT);
        EXPECT_STREQ(error.GetName(), "Init");
        if (c.secret.size() > 8) {
            EXPECT_EQ(std::string(error.GetMessage()).find(c.secret), std::string::npos);
        }
    }
    EXPECT_THROW(service->ProcessData(), Error);  // still not initialised
}

// Each row spoils one value and keeps the other good, so a refusal has one cause. The secrets of
// 63 and 65 characters lie either side of 64, and the one of 64 is refused for its upper-case
// letters.
INSTANTIATE_TEST_SUITE_P(
    Table, OnlineCredentials,
    testing::Values(CredentialCase{"NoIdentifier", "", TEST_CLIENT_SECRET},
                    CredentialCase{"IdentifierOf16Digits", "1234567890123456", TEST_CLIENT_SECRET},
                    CredentialCase{"IdentifierWithALetter", "1234567890123456x", TEST_CLIENT_SECRET},
                    CredentialCase{"NoSecret", TEST_CLIENT_ID, ""},
                    CredentialCase{"UpperCaseSecret", TEST_CLIENT_ID, std::string(64, 'A')},
                    CredentialCase{"SecretOf63Digits", TEST_CLIENT_ID, std::string(63, 'a')},
                    CredentialCase{"SecretOf65Digits", TEST_CLIENT_ID, std::string(65, 'a')}),
    [](const testing::TestParamInfo<CredentialCase>& info) { return std::string(info.param.name); });

TEST(OnlineCredentialsTest, SettingsStandInForMissingArguments) {
    ScopedEnv id("QEL_ONLINE_CLIENT_ID", TEST_CLIENT_ID);
    ScopedEnv secret("QEL_ONLINE_CLIENT_SECRET", TEST_CLIENT_SECRET);
    Hub hub;
    std::unique_ptr<IService> service = hub.Connect("Ann");
    // Null and the empty string both count as missing: the identifier is null, the secret is "",
    // and each comes from its setting.
    EXPECT_NO_THROW(service->Init(nullptr, "", true));
    EXPECT_EQ(service->User()->GetUserID(), EXPECTED_FIRST_USER);
    EXPECT_STREQ(service->Friends()->GetPersonaName(), "Ann");
    // Without a name the setting gives it, as it stands at Init.
    std::unique_ptr<IService> unnamed = hub.Connect(nullptr);
    // Set after Connect and before Init, which shows that the name is read at Init.
    ScopedEnv name("QEL_ONLINE_NAME", "Dee");
    unnamed->Init(nullptr, nullptr, true);
    EXPECT_STREQ(unnamed->Friends()->GetPersonaName(), "Dee");
    EXPECT_STREQ(service->Friends()->GetUserPersonaName(unnamed->User()->GetUserID()), "Dee");
}

TEST(OnlineCredentialsTest, WithoutExceptionsAFailureIsKeptAsTheLastError) {
    ScopedEnv id("QEL_ONLINE_CLIENT_ID", "");
    Hub hub;
    std::unique_ptr<IService> service = hub.Connect("Ann");
    EXPECT_EQ(service->LastError(), nullptr);
    // The last argument turns exceptions off, so the failure has to be fetched from LastError.
    service->Init(nullptr, TEST_CLIENT_SECRET.c_str(), false);
    ASSERT_NE(service->LastError(), nullptr);
    EXPECT_EQ(service->LastError()->GetType(), ERROR_INVALID_ARGUMENT);
    // A later failure replaces the kept one: the type goes from invalid argument to invalid state.
    EXPECT_EQ(service->Matchmaking()->LobbyMemberCount(1), 0u);  // not initialised: no throw, failure value
    EXPECT_EQ(service->LastError()->GetType(), ERROR_INVALID_STATE);
}

}  // namespace hubCallbackTest
