// Toolkit timers on a fake clock: due at the time of adding plus the
// interval, again at the clock value they ran at plus their result, ended
// by 0, in due order with ties in adding order, once per processing call
// after a stall; removal and destruction from inside callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkitFixture.h"

namespace toolkitTimerTest {

// Log shared by all cases of the table. RunScripted appends to it, so each test must clear it
// before processing.
std::vector<std::string> s_runs;

struct TimerEntry {
    const char* id;
    // Clock value set just before the timer is added, from which its first due time counts.
    uint32 addAt;
    uint32 interval;
    std::vector<uint32> results;  // one per run; the last repeats
};

struct TimerCase {
    const char* name;
    std::vector<TimerEntry> timers;  // added in this order
    // One processing call for each value, in this order. Values may repeat, and may wrap past the
    // 32-bit end.
    std::vector<uint32> processAt;
    std::vector<std::string> runs;  // "id@clock"
};

// googletest finds this by the argument's type, so it has to stay in the namespace of TimerCase.
void PrintTo(const TimerCase& c, std::ostream* out) { *out << c.name; }

// The argument of one scripted timer. The timer keeps its address, so it must stay in place while
// the timer can run.
struct RunState {
    const TimerEntry* entry;
    size_t runs;
};

uint32 RunScripted(qelTkTimer&, const qelTkEvent& event) {
    // Ptr(1) is the pointer passed for "%p" when the timer was added.
    auto* state = static_cast<RunState*>(event.Ptr(1));
    s_runs.push_back(std::string(state->entry->id) + "@" + std::to_string(FakeClock::now));
    const std::vector<uint32>& results = state->entry->results;
    // The index stops at the last result: {50, 0} gives 50, then 0 from there on. An empty list
    // would make size() - 1 wrap, so each entry needs at least one result.
    const uint32 result = results[std::min(state->runs, results.size() - 1)];
    state->runs++;
    return result;
}

std::vector<TimerCase> TimerCases() {
    // In the stalled case the run at 10000 returns 1, so the second call at 10000 finds nothing
    // due, and 10003 makes one run although 10002 was missed too. In the wrap case 0xFFFFFFF0 +
    // 0x20 overflows to 0x10, which is 16. A plain comparison would take 0xFFFFFFFF as long past
    // due.
    return {
        {"DueAtIntervalNotBefore", {{"a", 0, 100, {0}}}, {99, 100, 200}, {"a@100"}},
        {"DueFromTheTimeOfAdding", {{"a", 30, 100, {0}}}, {129, 130}, {"a@130"}},
        {"ResultIsTheNextInterval", {{"a", 0, 100, {50, 0}}}, {100, 149, 150, 400}, {"a@100", "a@150"}},
        {"NextIntervalCountsFromTheClockItRanAt", {{"a", 0, 100, {100, 0}}}, {250, 349, 350}, {"a@250", "a@350"}},
        {"ZeroEndsIt", {{"a", 0, 100, {0}}}, {100, 200, 100000}, {"a@100"}},
        {"TiesRunInAddingOrder", {{"b", 0, 100, {0}}, {"a", 0, 100, {0}}, {"c", 0, 100, {0}}}, {100},
         {"b@100", "a@100", "c@100"}},
        {"DueOrderBeforeAddingOrder", {{"late", 0, 100, {0}}, {"early", 0, 50, {0}}}, {200},
         {"early@200", "late@200"}},
        {"StalledShortTimerRunsOncePerCall", {{"a", 0, 1, {1}}}, {10000, 10000, 10001, 10003},
         {"a@10000", "a@10001", "a@10003"}},
        {"DueAcrossTheClockWrap", {{"a", 0xFFFFFFF0u, 0x20, {0}}}, {0xFFFFFFFFu, 0x0F, 0x10}, {"a@16"}},
    };
}

class TimerTable : public ToolkitTest, public testing::WithParamInterface<TimerCase> {};

TEST_P(TimerTable, RunsWhenDue) {
    const TimerCase& c = GetParam();
    s_runs.clear();
    qelTkObject* object = NewObject(nullptr, "window");
    // Sized in full before the loop, since growing it later would move the states whose addresses
    // the timers hold.
    std::vector<RunState> states(c.timers.size());
    for (size_t i = 0; i < c.timers.size(); i++) {
        states[i] = {&c.timers[i], 0};
        // The clock has to be set before Add, which counts the interval from it.
        FakeClock::now = c.timers[i].addAt;
        ASSERT_NE(object->Timers().Add(c.timers[i].interval, RunScripted, "%p", &states[i]), nullptr);
    }
    for (uint32 at : c.processAt) {
        // The clock and the argument move together, because processing goes by the argument while
        // RunScripted logs the clock.
        FakeClock::now = at;
        qelTkProcessTimeouts(at);
    }
    EXPECT_EQ(s_runs, c.runs);
    object->Destroy();
}

// googletest needs the names to be unique and free of spaces and punctuation, so new cases must
// follow that.
INSTANTIATE_TEST_SUITE_P(FakeClock, TimerTable, testing::ValuesIn(TimerCases()),
                         [](const testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

using ToolkitTimers = ToolkitTest;

// Asks to run again each time, so a timer that wrongly survives keeps on counting.
uint32 Count(qelTkTimer&, const qelTkEvent& event) {
    ++*static_cast<int32*>(event.Ptr(1));
    return 100;
}

// Still returns an interval after removing its timer, and that result must not bring the timer
// back.
uint32 RemoveItself(qelTkTimer& timer, const qelTkEvent& event) {
    ++*static_cast<int32*>(event.Ptr(1));
    EXPECT_TRUE(event.GetSelf()->Timers().Remove(&timer));
    EXPECT_FALSE(event.GetSelf()->Timers().Remove(&timer)) << "a second removal finds nothing";
    return 100;
}

TEST_F(ToolkitTimers, RemovedInItsOwnCallbackNeverRunsAgain) {
    qelTkObject* object = NewObject(nullptr, "prompt");
    int32 runs = 0;
    object->Timers().Add(100, RemoveItself, "%p", &runs);
    for (uint32 at : {100u, 200u, 300u}) qelTkProcessTimeouts(at);
    EXPECT_EQ(runs, 1);
    // A removed timer leaves the object's count, unlike one that ended by returning 0.
    EXPECT_EQ(object->Timers().Count(), 0);
    EXPECT_FALSE(qelTkTimersExist());
    object->Destroy();
}

// Tells a callback of one object which other object or timer to strike.
struct Pair {
    qelTkObject* other;
    qelTkTimer* otherTimer;
    int32 runs;
};

uint32 RemoveOther(qelTkTimer&, const qelTkEvent& event) {
    auto* pair = static_cast<Pair*>(event.Ptr(1));
    pair->runs++;
    pair->other->Timers().Remove(pair->otherTimer);
    return 0;
}

uint32 DestroyOther(qelTkTimer&, const qelTkEvent& event) {
    auto* pair = static_cast<Pair*>(event.Ptr(1));
    pair->runs++;
    pair->other->Destroy();
    return 0;
}

TEST_F(ToolkitTimers, TimerRemovedOrDestroyedByAnEarlierCallbackOfTheSameCallDoesNotRun) {
    for (qelTkTimerFn action : {RemoveOther, DestroyOther}) {
        qelTkObject* first = NewObject(nullptr, "first");
        qelTkObject* second = NewObject(nullptr, "second");
        int32 secondRuns = 0;
        Pair pair = {second, nullptr, 0};
        // Both timers are due at 100 and this one is added first, so its action comes before the
        // second timer in the same call. otherTimer may be filled in afterwards, as nothing runs
        // until processing starts.
        first->Timers().Add(100, action, "%p", &pair);
        pair.otherTimer = second->Timers().Add(100, Count, "%p", &secondRuns);
        qelTkProcessTimeouts(100);
        // A later call shows that the second timer is gone and was not merely put off.
        qelTkProcessTimeouts(200);
        EXPECT_EQ(pair.runs, 1);
        EXPECT_EQ(secondRuns, 0);
        // DestroyOther has already destroyed the second object, so destroying it here is right for
        // RemoveOther alone.
        if (action == RemoveOther) second->Destroy();
        first->Destroy();
    }
}

TEST_F(ToolkitTimers, DestroyedObjectsTimersNeverRun) {
    qelTkObject* window = NewObject(nullptr, "window");
    qelTkObject* row = NewObject(window, "row");
    int32 runs = 0;
    row->Timers().Add(100, Count, "%p", &runs);
    window->Timers().Add(50, Count, "%p", &runs);
    // Destroying the parent takes the child row along, and the timers of both with them.
    window->Destroy();
    EXPECT_FALSE(qelTkTimersExist());
    qelTkProcessTimeouts(1000);
    EXPECT_EQ(runs, 0);
}

// The give-up timer of a prompt closes the window that owns it.
uint32 CloseOwnWindow(qelTkTimer& timer, const qelTkEvent& event) {
    // Counted first, because the callback must not touch its timer or object once Destroy has run.
    // What remains then is a plain return.
    ++*static_cast<int32*>(event.Ptr(1));
    event.GetSelf()->Timers().Remove(&timer);
    event.GetSelf()->Destroy();
    return 0;
}

TEST_F(ToolkitTimers, CallbackDestroyingItsOwnObjectIsClean) {
    qelTkObject* window = NewObject(nullptr, "bind prompt");
    int32 runs = 0;
    int32 otherRuns = 0;
    window->Timers().Add(5100, CloseOwnWindow, "%p", &runs);
    window->Timers().Add(5100, Count, "%p", &otherRuns);
    // Gives the window's memory block a name in the recorder. Its label as the last entry in frees
    // shows that the window outlived everything else freed in the call. There is no Destroy at the
    // end, since the callback did it.
    AllocRecorder::LabelBlock(window, "window");
    qelTkProcessTimeouts(5100);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(otherRuns, 0) << "the window's other timer died with it";
    EXPECT_EQ(AllocRecorder::frees.back(), "window");
    EXPECT_FALSE(qelTkTimersExist());
}

struct Adder {
    int32 addedRuns;
};

uint32 CountAdded(qelTkTimer&, const qelTkEvent& event) {
    static_cast<Adder*>(event.Ptr(1))->addedRuns++;
    return 0;
}

uint32 AddAnother(qelTkTimer&, const qelTkEvent& event) {
    // The interval 0 makes the new timer due at once, and the counter's address is passed on to
    // it.
    event.GetSelf()->Timers().Add(0, CountAdded, "%p", event.Ptr(1));
    return 0;
}

TEST_F(ToolkitTimers, TimerAddedWhileTimersRunWaitsForTheNextCall) {
    qelTkObject* object = NewObject(nullptr, "lobby");
    Adder adder = {0};
    FakeClock::now = 0;
    object->Timers().Add(1, AddAnother, "%p", &adder);
    FakeClock::now = 1;
    qelTkProcessTimeouts(1);
    EXPECT_EQ(adder.addedRuns, 0) << "due at once, yet not in the call that added it";
    EXPECT_TRUE(qelTkTimersExist());
    // The same clock value again: a new call is enough to run the added timer, without any time
    // passing.
    qelTkProcessTimeouts(1);
    EXPECT_EQ(adder.addedRuns, 1);
    // Both timers returned 0, so none is pending any more, even though the object still counts
    // two.
    EXPECT_FALSE(qelTkTimersExist());
    EXPECT_EQ(object->Timers().Count(), 2) << "ended timers stay with their object until removed";
    object->Destroy();
}

}  // namespace toolkitTimerTest
