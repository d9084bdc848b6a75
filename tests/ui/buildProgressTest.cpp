// The map builders' progress window on the real GUI driver, driven by a fake
// worker that the test holds and releases: where it opens, what its timer
// shows while the worker runs, and how the timer ends the build.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tools/progress/buildProgress.h"
#include "ui/engineWidgetsFixture.h"
#include "ui/uiControlMap.h"

namespace buildProgressTest {

// The worker and what the window's timer and output step saw of it.
struct FakeBuild {
    qelBuildProgress progress;
    // Open gets the addresses of these, so the FakeBuild has to outlive the build. They are atomic
    // because a worker would count on its own thread while the window's timer reads; here the test
    // itself plays that part and the fake worker leaves them alone.
    std::atomic<int32> totals[2] = {};
    std::atomic<int32> counters[2] = {};
    // Set by the test and polled by the worker, which holds the build open until then.
    std::atomic<bool> released{false};
    std::atomic<bool> exited{false};
    int32 outputs = 0;
    bool exitedAtOutput = false;
    // Null until the first timer call, which stores the window's timer here for the test to
    // inspect.
    qelTkTimer* timer = nullptr;

    // Needed before a second Open on the same object: a released flag left true would let the new
    // worker finish at once, and an old outputs count would end FinishBuild before its first pass.
    // Totals and counters stay as they are, so a test can see whether Open clears the counters.
    void Reset() {
        released = false;
        exited = false;
        outputs = 0;
        exitedAtOutput = false;
        timer = nullptr;
    }
};
// The timer callback receives no user data, so it reaches the build through this pointer. It has
// to be set whenever timers may run.
FakeBuild* s_build = nullptr;

uint32 FakeTimer(qelTkTimer& timer, const qelTkEvent&) {
    s_build->timer = &timer;
    // Poll's result becomes the timer's next interval; 0 ends the timer.
    return s_build->progress.Poll();
}

int FakeWorker(void* data) {
    auto* build = static_cast<FakeBuild*>(data);
    while (!build->released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    build->progress.MarkDone();
    // Still running after the flag: an output step that did not wait for
    // the join would see this thread unfinished.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stored last, so seeing it true means the worker had nothing left to do but return.
    build->exited = true;
    return 0;
}

void FakeOutput(void* data) {
    auto* build = static_cast<FakeBuild*>(data);
    build->outputs++;
    // Records whether the worker had got to its end at this moment. With 100 ms between the done
    // flag and the exit, a step run without the join would record false.
    build->exitedAtOutput = build->exited;
}

class BuildProgressWindow : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        s_build = &m_build;
    }
    void TearDown() override {
        // A failed case leaves no worker behind.
        m_build.released = true;
        for (int32 i = 0; i < 1000 && m_build.progress.IsRunning(); i++) RunTimers();
        // Cleared only after the loop, since the timers it runs go through s_build. The base class
        // is torn down last because the loop still needs the GUI.
        s_build = nullptr;
        WidgetGLTest::TearDown();
    }

    buildProgressDesc_t Desc(int32 bars) {
        buildProgressDesc_t desc;
        desc.caption = "Building things...";
        desc.text = "Counting things...";
        desc.barCount = bars;
        // Only the first barCount entries are filled; the window reads each total and counter
        // through these pointers.
        for (int32 i = 0; i < bars; i++) desc.bars[i] = {&m_build.totals[i], &m_build.counters[i]};
        desc.timer = FakeTimer;
        desc.threadName = "kthread_test_jobs";
        desc.threadBody = FakeWorker;
        desc.threadData = &m_build;
        desc.output = FakeOutput;
        desc.outputData = &m_build;
        return desc;
    }

    // Every due timer once, at a clock past the last run.
    void RunTimers() {
        // Grows on each call, so two calls within the same tick still pass different, rising
        // clocks. The 100000 added below puts the clock far enough ahead for the window's timer to
        // be due.
        m_step += 10;
        qelTkProcessTimeouts(qelTkGetTicks() + 100000 + m_step);
    }
    // Timer runs until the output step has run, the worker released.
    void FinishBuild() {
        m_build.released = true;
        // Bounded, so a build that never ends fails the caller's check on outputs instead of
        // hanging the run. The short sleep gives the worker time to leave its own wait and exit.
        for (int32 i = 0; i < 5000 && m_build.outputs == 0; i++) {
            RunTimers();
            if (m_build.outputs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    template <class T, class W>
    W* Find(const char* name) {
        // T is the control's type in the map and W the widget class expected behind it. A name
        // that is not there gives null, which the tests use to show that a bar or the window is
        // absent.
        return qelUIControlMap::FindTyped<T, W>(m_build.progress.ControlMap(), name);
    }
    qelTkProgressBar* Bar(const char* name) { return Find<ag_progress_bar, qelTkProgressBar>(name); }
    static std::string Percent(const qelTkProgressBar* bar) {
        char text[16];
        bar->PercentText(text, sizeof(text));
        return text;
    }

    FakeBuild m_build;
    uint32 m_step = 0;
};

INSTANTIATE_TEST_SUITE_P(Emulated, BuildProgressWindow, testing::Values(false), gltest::ModeName);

struct placementCase_t {
    int32 windowWidth, windowHeight;
    int32 x, y;
};

TEST_P(BuildProgressWindow, OpensCentredOnTheGameWindowTheSparePixelRightAndBelow) {
    // The position is half the space left over, rounded down: (1280 - 450) / 2 = 415 and (720 -
    // 120) / 2 = 300. At 1279 the 829 spare pixels split into 414 on the left and 415 on the
    // right. A game window of exactly 450 x 120 leaves no margin.
    const placementCase_t cases[] = {
        {1280, 720, 415, 300},
        {1279, 719, 414, 299},
        {450, 120, 0, 0},
    };
    for (const placementCase_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowWidth) + " x " + std::to_string(c.windowHeight));
        // The size is set both in the engine's system state and in the GUI driver, so the two
        // agree when the window opens.
        m_system.windowWidth = c.windowWidth;
        m_system.windowHeight = c.windowHeight;
        driver->SetDisplaySize(c.windowWidth, c.windowHeight);
        m_build.Reset();
        ASSERT_TRUE(m_build.progress.Open(Desc(2)));
        qelTkWindow* window = Find<ag_window, qelTkWindow>("progressWindow");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetX(), c.x);
        EXPECT_EQ(window->GetY(), c.y);
        EXPECT_EQ(window->Width(), 450);
        EXPECT_EQ(window->Height(), 120);
        // Each case ends its build before the next one resets and reuses m_build.
        FinishBuild();
        ASSERT_EQ(m_build.outputs, 1);
    }
}

TEST_P(BuildProgressWindow, TheTimerShowsTheWorkersCountsThenJoinsItClosesTheWindowAndRunsTheOutputOnce) {
    ASSERT_TRUE(m_build.progress.Open(Desc(2)));
    qelTkWindow* window = Find<ag_window, qelTkWindow>("progressWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->IsModal());
    EXPECT_TRUE(window->HasWindowFlags(QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE | QEL_TK_WINDOW_NO_CLOSE |
                                       QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE));
    EXPECT_STREQ(window->GetCaption(), "Building things...");
    const QelLabel* text = Find<ag_qel_label, QelLabel>("progressText");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_text.c_str(), "Counting things...");
    EXPECT_EQ(text->m_align, QEL_LABEL_ALIGN_CENTER);
    qelTkProgressBar* bar1 = Bar("progressBar1");
    qelTkProgressBar* bar2 = Bar("progressBar2");
    ASSERT_TRUE(bar1 && bar2);

    // While the worker runs, each timer call shows the counts as they are then.
    const int32 steps[][4] = {{8, 0, 400, 100}, {8, 3, 360, 90}, {8, 7, 0, 0}};
    // Percentages are cut, not rounded: 3 of 8 is 37.5 and shows 37%, 7 of 8 is 87.5 and shows
    // 87%. The last step gives the second bar a total of 0.
    const char* percents[][2] = {{"0%", "25%"}, {"37%", "25%"}, {"87%", "0%"}};
    for (int32 s = 0; s < 3; s++) {
        m_build.totals[0] = steps[s][0];
        m_build.counters[0] = steps[s][1];
        m_build.totals[1] = steps[s][2];
        m_build.counters[1] = steps[s][3];
        // The bars follow the counts only through the timer, so it has to run between setting the
        // values and reading the widgets.
        RunTimers();
        EXPECT_EQ(bar1->GetMax(), steps[s][0]);
        EXPECT_EQ(bar1->GetValue(), steps[s][1]);
        EXPECT_EQ(bar2->GetMax(), steps[s][2]);
        EXPECT_EQ(bar2->GetValue(), steps[s][3]);
        EXPECT_EQ(Percent(bar1), percents[s][0]);
        EXPECT_EQ(Percent(bar2), percents[s][1]);
    }
    ASSERT_NE(m_build.timer, nullptr);
    EXPECT_TRUE(m_build.timer->IsActive());
    EXPECT_EQ(m_build.outputs, 0);
    EXPECT_TRUE(m_build.progress.IsRunning());

    FinishBuild();
    EXPECT_EQ(m_build.outputs, 1);
    EXPECT_TRUE(m_build.exitedAtOutput) << "the output step ran before the worker was joined";
    EXPECT_FALSE(m_build.progress.IsRunning());
    // The window is closing but not yet destroyed, so it can still be asked. Once the queues are
    // processed below, the pointer is only compared and no longer followed.
    EXPECT_TRUE(window->IsClosing());
    EXPECT_FALSE(m_build.timer->IsActive()) << "the last timer call returns 0";
    EXPECT_EQ((Find<ag_window, qelTkWindow>("progressWindow")), nullptr) << "no name leads to the closing window";
    qelTkProcessQueues();
    // More timer passes after the end, to show that the output step does not run again.
    for (int32 i = 0; i < 5; i++) RunTimers();
    EXPECT_EQ(m_build.outputs, 1);
    for (qelTkWindow* shown = driver->FirstWindow(); shown; shown = dynamic_cast<qelTkWindow*>(shown->GetNextSibling())) {
        EXPECT_NE(shown, window) << "the window is gone from the driver";
    }

    // A second build starts from zero, whatever the first one left.
    m_build.counters[0] = 5;
    m_build.counters[1] = 9;
    m_build.Reset();
    ASSERT_TRUE(m_build.progress.Open(Desc(2)));
    // Checked before any timer runs, so the zeros come from Open itself and not from a poll.
    EXPECT_EQ(m_build.counters[0], 0);
    EXPECT_EQ(m_build.counters[1], 0);
    RunTimers();
    EXPECT_EQ(Bar("progressBar1")->GetValue(), 0);
    EXPECT_EQ(Bar("progressBar2")->GetValue(), 0);
    FinishBuild();
    EXPECT_EQ(m_build.outputs, 1);
}

TEST_P(BuildProgressWindow, ABuildWithNothingToDoShowsAMaximumOfZeroAsZeroPercent) {
    // One bar, as the reject builder shows it, over zero regions.
    ASSERT_TRUE(m_build.progress.Open(Desc(1)));
    EXPECT_EQ(Bar("progressBar2"), nullptr);
    RunTimers();
    qelTkProgressBar* bar = Bar("progressBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMax(), 0);
    EXPECT_EQ(Percent(bar), "0%");
    Frame();  // drawn without a division by zero
    FinishBuild();
    EXPECT_EQ(m_build.outputs, 1);
}

TEST_P(BuildProgressWindow, WithoutAGuiNothingIsStarted) {
    UI_Shutdown();
    EXPECT_FALSE(m_build.progress.Open(Desc(2)));
    EXPECT_FALSE(m_build.progress.IsRunning());
    // The GUI is brought up again for the base class's teardown, and driver is fetched anew
    // because the old pointer belonged to the GUI that was shut down.
    ASSERT_TRUE(UI_Init());
    driver = UI_GetDriver();
}

}  // namespace buildProgressTest
