// Every injected failure once: the callback it makes, or what it throws.

#include <gtest/gtest.h>

#include <functional>

#include "online/onlineUsers.h"

using namespace qelOnline;

namespace hubFaultTest {

// Runs a table of fault texts against a hub, one call per row, and checks either the callback
// lines Ann gets or the type of Error thrown. Both users sign in and Ann's waiting callbacks are
// drained before SetFaults, so the fault meets the row's call and not the setup. Afterwards the
// faults are cleared and the service's getters must work again. A separate test feeds in bad texts
// and checks that the faults set earlier stay in force.
struct FaultCase {
    const char* faults;
    // The call under the fault, made by a signed-in Ann with Bob signed in.
    std::function<void(HubUser& ann, HubUser& bob)> call;
    std::vector<std::string> callbacks;  // Ann's, at the next ProcessData
    int32 throwsType;                    // -1: nothing thrown
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.faults; }

class OnlineFaults : public testing::TestWithParam<FaultCase> {};

void SignIn(HubUser& user) { user.service->User()->SignIn(true); }

// The number in a fault text comes back in the callback, as "auth=5" gives "7 failure 5". After
// "throw:" it selects the error type instead: 0 is unauthorized access, 2 invalid state and 3
// runtime.
const FaultCase FAULT_CASES[] = {
    {"auth=5", [](HubUser& ann, HubUser&) { SignIn(ann); }, {"7 failure 5"}, -1},
    {"authlost", [](HubUser& ann, HubUser&) { SignIn(ann); }, {"7 success", "7 lost"}, -1},
    {"offline",
     [](HubUser& ann, HubUser&) {
         // Signing in offline still counts as a success: the user is signed in but not online, and
         // the callback is the usual "7 success".
         ann.service->User()->SignIn(false);
         EXPECT_TRUE(ann.service->User()->IsSignedIn());
         EXPECT_FALSE(ann.service->User()->IsOnline());
     },
     {"7 success"},
     -1},
    {"create=1",
     [](HubUser& ann, HubUser&) { ann.Lobbies().LobbyCreate(LOBBY_PUBLIC, 4, true, TOPOLOGY_STAR); },
     {"1 0 1"},
     -1},
    {"join=3", [](HubUser& ann, HubUser&) { ann.Lobbies().LobbyJoin(EXPECTED_FIRST_LOBBY); },
     {"2 " + Id(EXPECTED_FIRST_LOBBY) + " 3"}, -1},
    {"list=io", [](HubUser& ann, HubUser&) { ann.Lobbies().ListRequest(false); }, {"0 0 1"}, -1},
    {"retrieve=2", [](HubUser& ann, HubUser&) { ann.service->Stats()->StatsRequest(ann.id); },
     {"12 failure " + Id(EXPECTED_FIRST_USER) + " 2"}, -1},
    {"store=4", [](HubUser& ann, HubUser&) { ann.service->Stats()->StatsStore(); }, {"13 failure 4"}, -1},
    {"throw:LobbyCreate=3",
     [](HubUser& ann, HubUser&) { ann.Lobbies().LobbyCreate(LOBBY_PUBLIC, 4, true, TOPOLOGY_STAR); },
     {},
     ERROR_RUNTIME},
    {"throw:PeerSend=0", [](HubUser& ann, HubUser& bob) { ann.Net().PeerSend(bob.id, "x", 1, SEND_RELIABLE, 0); }, {},
     ERROR_UNAUTHORIZED_ACCESS},
    {"throw:ProcessData=2", [](HubUser& ann, HubUser&) { ann.service->ProcessData(); }, {}, ERROR_INVALID_STATE},
    {"null:Matchmaking", [](HubUser& ann, HubUser&) { EXPECT_EQ(ann.service->Matchmaking(), nullptr); }, {}, -1},
    {"null:ListenerRegistrar", [](HubUser& ann, HubUser&) { EXPECT_EQ(ann.service->ListenerRegistrar(), nullptr); },
     {}, -1},
};

TEST_P(OnlineFaults, MakeTheirCallbackOrThrow) {
    const FaultCase& c = GetParam();
    Hub hub;
    HubUser ann(hub, "Ann");
    HubUser bob(hub, "Bob");
    ann.SignedIn();
    bob.SignedIn();
    // Bob's sign-in left Ann a notice of his name, which would otherwise appear in front of the
    // row's own callbacks.
    ann.Pump();
    std::string error;
    ASSERT_TRUE(hub.SetFaults(c.faults, &error)) << error;
    try {
        c.call(ann, bob);
        // Reached only when the call returned, so a row that names an error type fails here.
        EXPECT_EQ(c.throwsType, -1) << "nothing was thrown";
    } catch (const Error& thrown) {
        // An unexpected throw in a row with -1 also lands here and fails the comparison.
        EXPECT_EQ(thrown.GetType(), c.throwsType);
    }
    // Rows that throw skip the pump. With "throw:ProcessData=2" still set, it could throw again,
    // this time outside the try block.
    if (c.throwsType < 0) {
        EXPECT_EQ(ann.Pump(), c.callbacks);
    }
    // Without the faults the same call succeeds again.
    ASSERT_TRUE(hub.SetFaults(""));
    EXPECT_NE(ann.service->Matchmaking(), nullptr);
    EXPECT_NE(ann.service->ListenerRegistrar(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, OnlineFaults, testing::ValuesIn(FAULT_CASES),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (const char* c = info.param.faults; *c; c++) {
                                 // GoogleTest allows only letters, digits and underscores in these
                                 // names, so "throw:LobbyCreate=3" becomes "throw_LobbyCreate_3".
                                 // Two texts that differ only in punctuation would collide. The
                                 // cast is needed because isalnum is undefined for negative char
                                 // values.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(OnlineFaultText, UnknownNamesAndBadValuesAreRefusedAndChangeNothing) {
    Hub hub;
    ASSERT_TRUE(hub.SetFaults("create=1"));
    // The last entry starts with a valid fault, which shows that one bad part refuses the whole
    // text.
    const char* bad[] = {"bogus", "auth=x", "auth=", "list=disk", "throw:NoSuchCall=1", "throw:LobbyJoin=4",
                         "null:Lobby", "create=1,unknown"};
    for (const char* faults : bad) {
        std::string error;
        EXPECT_FALSE(hub.SetFaults(faults, &error)) << faults;
        EXPECT_NE(error.find("unknown fault or bad value"), std::string::npos) << faults;
    }
    HubUser ann(hub, "Ann");
    ann.SignedIn();
    ann.Lobbies().LobbyCreate(LOBBY_PUBLIC, 4, true, TOPOLOGY_STAR);
    EXPECT_EQ(ann.Pump(), std::vector<std::string>{"1 0 1"});  // the earlier faults still hold
}

}  // namespace hubFaultTest
