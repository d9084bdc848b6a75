// The toolkit core: every block it takes is under the heap tag "ui" with the
// asking file and line, objects made and destroyed leave the tag as it was,
// running out of memory fails cleanly with "Out of memory"; start-up, the
// clock record and the configuration object.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolkitFixture.h"

namespace toolkitCoreTest {

// Exercises the toolkit core on top of an allocation recorder that notes the origin of each live
// block and can be told to run out. The tests build objects with variables, events, timers and
// polls whose callbacks do next to nothing, so what is measured is the bookkeeping around them.
// The recorder's allowance and the installed clock are shared state: a test that limits memory has
// to lift the limit before it goes on. The start-up test shuts the core down and starts it again,
// and the fatal-error test runs without the fixture.
void NoEvent(const qelTkEvent&) {}
uint32 Repeat(qelTkTimer& timer, const qelTkEvent&) { return timer.GetInterval(); }
void NoPoll(qelTkObject&, const char*, void*) {}

// The toolkit's own files, or the test code that made an object.
bool IsAskingSource(const std::string& file) {
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // It expects relative paths with forward slashes, as __FILE__ gives when the build passes them
    // that way.
    return file.rfind("source/ui/toolkit/", 0) == 0 || file.rfind("tests/ui/", 0) == 0;
}

using ToolkitCore = ToolkitTest;

TEST_F(ToolkitCore, EveryBlockIsUnderUiWithTheAskingFileAndLine) {
    // Must stay directly above the allocation, with nothing in between, since the recorded line is
    // compared with this one plus one.
    const int objectLine = __LINE__ + 1;
    qelTkObject* window = QEL_TK_OBJECT_NEW(nullptr, "window", g_tkObjectClass);
    qelTkObject* label = NewObject(window, "label");
    label->Vars().SetString("text", "Options");
    label->Vars().SetInt("qelRHISurfaceShadowed", 1);
    label->Events().Add("mouse-motion", NoEvent, "%p %p", window, label);
    label->Timers().Add(100, Repeat);
    label->Vars().Poll("text", 100, NoPoll, nullptr);

    // The loop below sees only recorded blocks, so the counts are compared first; a ui block that
    // bypassed the recorder would otherwise go unnoticed.
    ASSERT_EQ(AllocRecorder::live.size(), static_cast<size_t>(qelHeap::BlockCount(g_tagUI)))
        << "every ui block went through the hooks";
    for (const auto& [block, origin] : AllocRecorder::live) {
        EXPECT_EQ(qelHeap::GetBlock(block, __FILE__, __LINE__)->m_pTag, &g_tagUI);
        EXPECT_GT(origin.line, 0);
        EXPECT_TRUE(IsAskingSource(origin.file)) << origin.file;
    }
    EXPECT_EQ(AllocRecorder::live[window].file, __FILE__);
    EXPECT_EQ(AllocRecorder::live[window].line, objectLine);
    window->Destroy();
}

TEST_F(ToolkitCore, ThousandObjectsMadeAndDestroyedLeaveTheTagAsItWas) {
    // Compared with a baseline and not with zero, because the running core may hold blocks of its
    // own.
    const int32 blocksBefore = qelHeap::BlockCount(g_tagUI);
    const uint64 bytesBefore = qelHeap::Usage(g_tagUI);
    qelTkObject* root = NewObject(nullptr, "root");
    qelTkObject* window = nullptr;
    for (int32 i = 0; i < 1000; i++) {
        // Opens a window for every tenth row, giving 100 windows of ten rows each. The first pass
        // has i = 0, so window is set before it is used.
        if (i % 10 == 0) window = NewObject(root, qelTkVarName("window%d", i));
        qelTkObject* row = NewObject(window, qelTkVarName("row%d", i));
        row->Vars().SetInt("qelUIMenuRowAt", i + 1);
        row->Vars().SetString("label", "Row");
        row->Events().Add("key-down", NoEvent, "%p %i", root, i);
        row->Timers().Add(16 + i % 7, Repeat);
        row->Vars().Poll("qelUIMenuRowAt", 100, NoPoll, nullptr);
    }
    // Steps the time from 0 to 992 so that timers (16 to 22) and polls (100) come due before the
    // teardown, and blocks taken while they run are counted too.
    for (uint32 at = 0; at <= 1000; at += 16) qelTkProcessTimeouts(at);
    // Only the root is destroyed by hand; windows and rows have to go with it, together with their
    // timers.
    root->Destroy();
    EXPECT_EQ(qelHeap::BlockCount(g_tagUI), blocksBefore);
    EXPECT_EQ(qelHeap::Usage(g_tagUI), bytesBefore);
    EXPECT_FALSE(qelTkTimersExist());
}

TEST_F(ToolkitCore, OutOfMemoryFailsEachOperationCleanly) {
    // Zero makes the next allocation fail, a positive number lets that many through first, and -1
    // lifts the limit.
    AllocRecorder::allocationsLeft = 0;
    EXPECT_EQ(NewObject(nullptr, "window"), nullptr);
    EXPECT_STREQ(qelTkGetError(), "Out of memory");
    AllocRecorder::allocationsLeft = -1;

    qelTkObject* window = NewObject(nullptr, "window");
    ASSERT_NE(window, nullptr);
    AllocRecorder::allocationsLeft = 0;
    // Replaces the message left by the failed NewObject, so the next check cannot pass on old
    // text.
    qelTkSetError("%s", "");
    EXPECT_FALSE(window->Vars().SetInt("value", 1));
    EXPECT_STREQ(qelTkGetError(), "Out of memory");
    EXPECT_FALSE(window->Vars().SetString("text", "x"));
    EXPECT_EQ(window->Events().Add("key-down", NoEvent), nullptr);
    EXPECT_EQ(window->Timers().Add(100, Repeat), nullptr);
    EXPECT_FALSE(qelTkTimersExist());
    EXPECT_EQ(window->Vars().Poll("value", 100, NoPoll, nullptr), nullptr);
    // The poll's state is taken, its timer is not.
    AllocRecorder::allocationsLeft = 1;
    EXPECT_EQ(window->Vars().Poll("value", 100, NoPoll, nullptr), nullptr);
    // The first timer takes the queue's block too.
    AllocRecorder::allocationsLeft = 1;
    EXPECT_EQ(window->Timers().Add(100, Repeat), nullptr);
    AllocRecorder::allocationsLeft = -1;
    // The failed calls must leave no half-made entry behind. The sum is zero only if none of the
    // three lists kept one.
    EXPECT_EQ(window->Vars().Count() + window->Events().Count() + window->Timers().Count(), 0);
    window->Destroy();
}

// The counters live outside the test because the lambdas in the clock record capture nothing and
// can reach only static storage.
int s_inits = 0;
int s_destroys = 0;

TEST_F(ToolkitCore, StartUpClockAndConfiguration) {
    EXPECT_FALSE(qelTkInitCore(nullptr, 5)) << "the core runs already";
    EXPECT_TRUE(qelTkCoreFlags() & QEL_TK_SOFT_TIMERS);

    s_inits = 0;
    s_destroys = 0;
    static constexpr qelTkTimeOps COUNTED = {
        "qel", [] { s_inits++; }, [] { s_destroys++; }, [] { return uint32(1234); }, [](uint32) {}};
    // Installing a record runs its init, and installing another runs the destroy of the one it
    // replaces, which the two counters confirm.
    qelTkSetTimeOps(&COUNTED);
    EXPECT_EQ(s_inits, 1);
    EXPECT_STREQ(qelTkGetTimeOps().name, "qel");
    EXPECT_EQ(qelTkGetTicks(), 1234u);
    qelTkSetTimeOps(&FakeClock::OPS);
    EXPECT_EQ(s_destroys, 1);
    FakeClock::now = 10;
    // The fake clock does not wait: a delay of 15 moves it from 10 to 25.
    qelTkDelay(15);
    EXPECT_EQ(qelTkGetTicks(), 25u);

    qelTkObject* config = qelTkConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->OfClass("AG_Config"));
    EXPECT_EQ(config->Vars().GetInt("font.size"), QEL_TK_DEFAULT_FONT_SIZE);
    EXPECT_GT(config->Vars().GetInt(QEL_TK_CONFIG_KEY_DELAY), config->Vars().GetInt(QEL_TK_CONFIG_KEY_REPEAT));

    qelTkDestroyCore();
    EXPECT_EQ(qelTkConfig(), nullptr);
    EXPECT_EQ(qelHeap::BlockCount(g_tagUI), 0);
    // Starts the core again so that it is running when the test ends, as it was at the beginning.
    EXPECT_TRUE(qelTkInitCore(nullptr, 5));
}

TEST(ToolkitFatal, HookReceivesTheMessageAndTheProcessEnds) {
    qelTkSetFatalCallback([](const char* message) { std::fprintf(stderr, "hook saw [%s]\n", message); });
    // The statement runs in a child process whose stderr is matched against the pattern, which is
    // why the hook prints there and the brackets are escaped.
    EXPECT_DEATH(qelTkFatal("Backup texture: %s", "no memory"), "hook saw \\[Backup texture: no memory\\]");
    qelTkSetFatalCallback(nullptr);
}

}  // namespace toolkitCoreTest
