// A tree of 10,000 objects with handlers, polls and timers run for 600 fake
// seconds at 60 Hz: every handler call and timer run the intervals promise
// happens, and destroying the tree and the core leaves no toolkit block.
// The figures go to test-output/toolkit_core.txt.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "toolkitFixture.h"

namespace toolkitSoakTest {

constexpr int32 WINDOWS = 99;
constexpr int32 ROWS_PER_WINDOW = 100;
constexpr uint32 POLL_INTERVAL = 100;
constexpr int32 FRAMES = 600 * 60;

uint32 FrameTime(int32 frame) { return static_cast<uint32>(static_cast<uint64>(frame) * 1000 / 60); }

uint32 RowInterval(int32 row) { return 1000 + static_cast<uint32>(row % 10) * 500; }
uint32 WindowInterval(int32 window) { return 700 + static_cast<uint32>(window % 5) * 130; }
constexpr uint32 ROOT_INTERVAL = 1000;

int64 s_handlerCalls = 0;
int64 s_timerRuns = 0;

void CountCall(const qelTkEvent&) { s_handlerCalls++; }

uint32 Tick(qelTkTimer& timer, const qelTkEvent& event) {
    s_timerRuns++;
    qelTkObject* self = event.GetSelf();
    self->Vars().SetInt("value", self->Vars().GetInt("value") + 1);
    self->Events().Post(nullptr, "tick");
    return timer.GetInterval();
}

void Changed(qelTkObject& window, const char*, void*) { window.Events().Post(nullptr, "changed"); }

// The timer rules worked through by hand for one object's timers, all added
// at 0 in this order: each runs at the first frame at or after its due time,
// in due order with ties in adding order, and is due again its interval after
// that frame. A poll reports when the object's count differs from the one it
// saw last.
struct Expected {
    int64 runs = 0;
    int64 pollCalls = 0;
};

Expected Simulate(uint32 interval, bool polled) {
    Expected expected;
    uint32 due = interval;
    uint32 pollDue = POLL_INTERVAL;
    int64 value = 0;
    int64 seen = 0;
    for (int32 frame = 1; frame <= FRAMES; frame++) {
        const uint32 now = FrameTime(frame);
        const bool timerDue = due <= now;
        const bool pollIsDue = polled && pollDue <= now;
        // The poll was added second: it goes first only when due earlier.
        const bool pollFirst = pollIsDue && timerDue && pollDue < due;
        auto runPoll = [&] {
            if (value != seen) {
                expected.pollCalls++;
                seen = value;
            }
            pollDue = now + POLL_INTERVAL;
        };
        if (pollFirst) runPoll();
        if (timerDue) {
            expected.runs++;
            value++;
            due = now + interval;
        }
        if (pollIsDue && !pollFirst) runPoll();
    }
    return expected;
}

using ToolkitSoak = ToolkitTest;

TEST_F(ToolkitSoak, TenThousandObjectsForSixHundredSeconds) {
    s_handlerCalls = 0;
    s_timerRuns = 0;
    qelTkObject* root = NewObject(nullptr, "root");
    root->Events().Add("tick", CountCall);
    root->Timers().Add(ROOT_INTERVAL, Tick);
    int32 objects = 1;
    for (int32 w = 0; w < WINDOWS; w++) {
        qelTkObject* window = NewObject(root, qelTkVarName("window%d", w));
        window->Events().Add("tick", CountCall);
        window->Events().Add("changed", CountCall);
        window->Timers().Add(WindowInterval(w), Tick);
        window->Vars().Poll("value", POLL_INTERVAL, Changed, nullptr);
        objects++;
        for (int32 r = 0; r < ROWS_PER_WINDOW; r++) {
            qelTkObject* row = NewObject(window, qelTkVarName("row%d", r));
            row->Events().Add("tick", CountCall);
            row->Timers().Add(RowInterval(r), Tick);
            objects++;
        }
    }
    ASSERT_EQ(objects, 10000);

    for (int32 frame = 1; frame <= FRAMES; frame++) {
        FakeClock::now = FrameTime(frame);
        qelTkProcessTimeouts(FakeClock::now);
    }

    Expected total = Simulate(ROOT_INTERVAL, false);
    for (int32 w = 0; w < WINDOWS; w++) {
        const Expected window = Simulate(WindowInterval(w), true);
        total.runs += window.runs;
        total.pollCalls += window.pollCalls;
    }
    for (int32 r = 0; r < ROWS_PER_WINDOW; r++) total.runs += WINDOWS * Simulate(RowInterval(r), false).runs;
    const int64 expectedCalls = total.runs + total.pollCalls;

    root->Destroy();
    qelTkDestroyCore();
    const int32 liveBlocks = qelHeap::BlockCount(g_tagUI);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/toolkit_core.txt");
    out << "handler calls " << s_handlerCalls << " " << expectedCalls << "\n";
    out << "timer runs " << s_timerRuns << " " << total.runs << "\n";
    out << "live ui blocks " << liveBlocks << "\n";

    EXPECT_EQ(s_handlerCalls, expectedCalls);
    EXPECT_EQ(s_timerRuns, total.runs);
    EXPECT_GT(total.pollCalls, 0);
    EXPECT_EQ(liveBlocks, 0);
}

}  // namespace toolkitSoakTest