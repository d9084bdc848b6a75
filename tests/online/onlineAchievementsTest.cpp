// The game's achievements on the service: unlocks sent once, progress,
// cheats, a service that holds one already or has no statistics, clearing,
// and an index outside the list.

#include <gtest/gtest.h>

#include <functional>

#include "framework/assertDumps.h"
#include "online/onlineGame.h"

using namespace qelOnline;

namespace onlineAchievementsTest {

// Runs the global achievement list against a service user in the same process and checks both ends
// of an unlock. The fixture signs Ann in and registers three achievements; a table of cases then
// works on the list, delivers the service's answers with one Update, and compares first the log,
// then the service's own record. The log is read by difference, so lines read midway through a
// case are gone from its final comparison.
const char* const IDENTIFIERS[] = {"ACH_A", "ACH_B", "ACH_C"};

const std::string UNLOCKED_A = "Unlocked achievement: ACH_A\n";
const std::string STORED = "Successfully stored Online service achievements\n";

class OnlineAchievements : public OnlineGame {
public:
    // Ann signed in, with the three achievements registered as the game
    // registers its own.
    void SetUp() override {
        ASSERT_TRUE(StartAs("Ann"));
        // StartAs has delivered the sign-in; this second Update delivers the statistics it asked
        // for, and NewLog then drops those lines.
        g_pSocialManager->Update();
        NewLog();
        for (int32 i = 0; i < 3; i++) {
            qelAchievementInfo info;
            info.index = i;
            info.identifier = IDENTIFIERS[i];
            g_pAchievements->Add(info);
        }
    }
    // What the service sends back, as the log shows it.
    std::string Answers() {
        g_pSocialManager->Update();
        return NewLog();
    }
    // Asks the service itself, since the game's list also reports an unlock that is still pending.
    bool OnService(const char* identifier) {
        bool unlocked = false;
        uint32 time = 0;
        Factory::GetInstance()->Stats()->AchievementGet(identifier, unlocked, time);
        return unlocked;
    }
};

struct AchievementCase {
    const char* name;
    std::function<void(OnlineAchievements& test)> steps;  // checks as it goes
    // A case whose steps call Answers themselves has used up the unlock's lines and expects
    // nothing here.
    std::string answers;                                  // the log after the next Update
    bool unlockedOnService;                               // ACH_A, afterwards
};

void PrintTo(const AchievementCase& c, std::ostream* out) { *out << c.name; }

class OnlineAchievementCases : public OnlineAchievements, public testing::WithParamInterface<AchievementCase> {};

qelSocialAchievements& A() { return *g_pAchievements; }

// Built at program start in order of declaration, so the log texts joined here must stay above it.
const AchievementCase ACHIEVEMENT_CASES[] = {
    {"nothing registered",
     [](OnlineAchievements&) {
         A().RemoveAll();
         EXPECT_FALSE(A().IsReady());
         EXPECT_FALSE(A().Unlock(0));
         EXPECT_FALSE(A().IsUnlocked(0));
     },
     "", false},
    {"progress short of the target",
     [](OnlineAchievements&) {
         EXPECT_TRUE(A().SetProgress(0, 4, 5));
         EXPECT_FALSE(A().IsUnlocked(0));
         EXPECT_EQ(A().GetProgress(0), 4);
     },
     "", false},
    {"progress at the target",
     [](OnlineAchievements&) {
         EXPECT_TRUE(A().SetProgress(0, 5, 5));
         EXPECT_TRUE(A().IsUnlocked(0));
     },
     UNLOCKED_A + STORED, true},
    {"cheats on, then off",
     [](OnlineAchievements&) {
         // The flag sits in the shared manager; the fixture's destructor zeroes it, so a failed
         // case does not pass it on.
         g_pSocialManager->m_flags |= SOCIALF_CHEATSUSED;
         EXPECT_FALSE(A().Unlock(0));
         EXPECT_FALSE(A().IsUnlocked(0)) << "not even pending";
         EXPECT_FALSE(A().SetProgress(1, 3, 5));
         EXPECT_EQ(A().GetProgress(1), 3) << "counting goes on";
         g_pSocialManager->m_flags &= ~static_cast<uint32>(SOCIALF_CHEATSUSED);
         EXPECT_TRUE(A().Unlock(0));
     },
     UNLOCKED_A + STORED, true},
    {"two unlocks before the service confirms",
     [](OnlineAchievements&) {
         EXPECT_TRUE(A().Unlock(0));
         EXPECT_TRUE(A().IsUnlocked(0));
         // No Update has run since the first call, so that unlock is still pending: this one
         // succeeds without a second line in the log.
         EXPECT_TRUE(A().Unlock(0));
     },
     UNLOCKED_A + STORED, true},
    {"held by the service already",
     [](OnlineAchievements& test) {
         Factory::GetInstance()->Stats()->AchievementSet("ACH_A");
         // Setting it again would now be logged as a failure.
         ASSERT_TRUE(test.hub.SetFaults("throw:AchievementSet=3"));
         EXPECT_TRUE(A().Unlock(0));
     },
     STORED, true},
    {"no statistics service",
     [](OnlineAchievements& test) {
         ASSERT_TRUE(test.hub.SetFaults("null:Stats"));
         // True although nothing could be sent: the unlock is only held as pending, and the
         // service ends without it.
         EXPECT_TRUE(A().Unlock(0));
         EXPECT_TRUE(A().IsUnlocked(0)) << "pending";
         EXPECT_EQ(A().GetDisplayName(0), nullptr);
         ASSERT_TRUE(test.hub.SetFaults(""));
         EXPECT_TRUE(A().Unlock(0));  // pending: not sent again
     },
     "", false},
    {"a failed store",
     [](OnlineAchievements& test) {
         ASSERT_TRUE(test.hub.SetFaults("store=4"));
         // Setting and storing are separate steps: the store fails with reason 4, yet the service
         // holds ACH_A.
         EXPECT_TRUE(A().Unlock(0));
     },
     UNLOCKED_A + "Online service achievements store failed; reason = 4\n", true},
    {"cleared after the unlock",
     [](OnlineAchievements& test) {
         EXPECT_TRUE(A().Unlock(0));
         EXPECT_EQ(test.Answers(), UNLOCKED_A + STORED);
         EXPECT_TRUE(A().Clear(0));
         EXPECT_FALSE(A().IsUnlocked(0));
     },
     "", false},
    {"the confirmation twice",
     [](OnlineAchievements& test) {
         EXPECT_TRUE(A().Unlock(0));
         EXPECT_EQ(test.Answers(), UNLOCKED_A + STORED);
         for (IListener* listener :
              Factory::GetInstance()->ListenerRegistrar()->Listeners(LISTENER_ACHIEVEMENT_CHANGE)) {
             // Plays the service confirming again; the empty answer expected below shows that it
             // is not logged twice.
             dynamic_cast<AchievementChangeListener*>(listener)->OnAchievementUnlocked("ACH_A");
         }
         EXPECT_TRUE(A().IsUnlocked(0));
     },
     "", true},
};

TEST_P(OnlineAchievementCases, ReachTheServiceOnce) {
    const AchievementCase& c = GetParam();
    c.steps(*this);
    EXPECT_EQ(Answers(), c.answers);
    ASSERT_TRUE(hub.SetFaults(""));
    EXPECT_EQ(OnService("ACH_A"), c.unlockedOnService);
    // The cheats case brings index 1 to 3 of 5, which must not unlock it.
    EXPECT_FALSE(OnService("ACH_B"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlineAchievementCases, testing::ValuesIn(ACHIEVEMENT_CASES));

TEST_F(OnlineAchievements, TheDisplayNameComesFromTheService) {
    // Not a fall-back to the registered identifier: without the statistics service the name is
    // null.
    EXPECT_STREQ(A().GetDisplayName(2), "ACH_C");
}

// The list's storage reaches past its length: an index there is refused
// before anything is read.
TEST_F(OnlineAchievements, AnIndexOutsideTheListAssertsAndFails) {
    using call_t = std::function<bool()>;
    const call_t calls[] = {
        [] { return A().Unlock(3); },
        [] { return A().IsUnlocked(3); },
        [] { return A().SetProgress(3, 1, 1); },
        [] { return A().Clear(-1); },
        [] { return A().GetDisplayName(63) != nullptr; },
    };
    for (const call_t& call : calls) EXPECT_FALSE(call());
    // One assertion for each call. That -1 fails this condition too shows an unsigned comparison,
    // as a signed -1 would be below the size.
    EXPECT_EQ(AssertConditionsIn(work.Dir()), std::vector<std::string>(std::size(calls), "index < m_dwSize"));
    EXPECT_EQ(Answers(), "");
}

}  // namespace onlineAchievementsTest
