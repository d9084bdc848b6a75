// A recorded session of 200 events over three windows (a modal prompt
// opened and closed by keys, a resize drag, a window closed by its own
// release handler and reopened by a key), drained after each event as the
// frame service does. One line per event goes to test-output/toolkit_walk.txt:
// the event, the window that took it, the focused window and the lengths of
// the show, hide and detach queues before the drain.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/memHeap.h"
#include "toolkitGuiFixture.h"

namespace toolkitReplayTest {

using T = qelTkEventType;

struct Step {
    T type;
    int32 x;  // or the key symbol
    int32 y;
    const char* taker;  // "-" none, "?" not checked
};

// One block of the session; the session is ten of them.
constexpr Step BLOCK[] = {
    {T::MOUSE_MOTION, 150, 150, "-"},
    {T::MOUSE_BUTTON_DOWN, 150, 150, "A"},
    {T::MOUSE_BUTTON_UP, 150, 150, "?"},
    {T::KEY_DOWN, 'p', 0, "-"},           // A opens the prompt
    {T::MOUSE_BUTTON_DOWN, 150, 150, "-"},  // blocked by the prompt
    {T::MOUSE_BUTTON_DOWN, 400, 300, "P"},
    {T::MOUSE_BUTTON_UP, 400, 300, "?"},
    {T::KEY_DOWN, QEL_TK_KEY_RETURN, 0, "-"},  // the prompt closes itself
    {T::KEY_UP, QEL_TK_KEY_RETURN, 0, "-"},
    {T::MOUSE_MOTION, 160, 160, "-"},
    {T::MOUSE_BUTTON_DOWN, 850, 398, "B"},  // B's bottom edge: 40 down
    {T::MOUSE_MOTION, 850, 438, "-"},
    {T::MOUSE_BUTTON_UP, 850, 438, "?"},
    {T::MOUSE_BUTTON_DOWN, 850, 438, "B"},  // and 40 back up
    {T::MOUSE_MOTION, 850, 398, "-"},
    {T::MOUSE_BUTTON_UP, 850, 398, "?"},
    {T::MOUSE_BUTTON_DOWN, 800, 550, "C"},
    {T::MOUSE_BUTTON_UP, 800, 550, "?"},  // C closes itself
    {T::KEY_DOWN, 'c', 0, "-"},           // A reopens C
    {T::KEY_UP, 'p', 0, "-"},
};

const char* TypeName(T type) {
    switch (type) {
        case T::MOUSE_MOTION: return "motion";
        case T::MOUSE_BUTTON_DOWN: return "down";
        case T::MOUSE_BUTTON_UP: return "up";
        case T::KEY_DOWN: return "keydown";
        case T::KEY_UP: return "keyup";
        default: return "other";
    }
}

struct Session {
    RecordingDriver* driver;
    int32 promptKeysP;  // 'p' keys the prompt saw
};

Session s_session;

void PromptKey(const qelTkEvent& event) {
    if (event.Int(1) == 'p') s_session.promptKeysP++;
    if (event.Int(1) == QEL_TK_KEY_RETURN) static_cast<qelTkWindow*>(event.GetSelf())->Close();
}

void CloseOnRelease(const qelTkEvent& event) {
    auto* window = static_cast<qelTkWindow*>(event.GetSelf());
    if (window->Holds(event.Int(2), event.Int(3))) window->Close();
}

qelTkWindow* OpenClosable() {
    qelTkWindow* window = qelTkWindow::New(s_session.driver, 0);
    window->SetName("C");
    window->SetGeometry(700, 500, 200, 150);
    window->Events().Add("mouse-button-up", CloseOnRelease);
    window->ShowWindow();
    return window;
}

void MainKey(const qelTkEvent& event) {
    if (event.Int(1) == 'p') {
        qelTkWindow* prompt = qelTkWindow::New(s_session.driver, QEL_TK_WINDOW_MODAL);
        prompt->SetName("P");
        prompt->SetGeometry(300, 250, 200, 100);
        prompt->Events().Add("key-down", PromptKey);
        prompt->ShowWindow();
    } else if (event.Int(1) == 'c') {
        OpenClosable();
    }
}

TEST_F(GuiTest, RecordedSessionOverThreeWindows) {
    s_session = {driver, 0};
    qelTkWindow* main = OpenWindow("A", 100, 100, 500, 400);
    main->Events().Add("key-down", MainKey);
    qelTkWindow* resizable = OpenWindow("B", 700, 100, 300, 300);
    OpenClosable();
    const int64 blocksBefore = qelHeap::BlockCount(g_tagUI);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/toolkit_walk.txt");
    int32 line = 0;
    for (int32 block = 0; block < 10; block++) {
        for (const Step& step : BLOCK) {
            const bool key = step.type == T::KEY_DOWN || step.type == T::KEY_UP;
            const int32 result = key ? SendKey(step.type == T::KEY_DOWN, step.x, step.x)
                                     : Send(step.type, step.x, step.y);
            const qelTkWindow* taker = driver->GetLastTaker();
            const qelTkWindow* focused = qelTkFocusedWindow();
            char text[160];
            std::snprintf(text, sizeof(text), "%3d %-7s result=%d taker=%s focus=%s show=%d hide=%d detach=%d", line++,
                          TypeName(step.type), result, taker ? taker->GetName() : "-",
                          focused ? focused->GetName() : "-", qelTkShowQueueLength(), qelTkHideQueueLength(),
                          qelTkDetachQueueLength());
            out << text << "\n";
            if (step.taker[0] != '?') {
                EXPECT_STREQ(taker ? taker->GetName() : "-", step.taker) << text;
            }
            qelTkProcessQueues();
        }
        EXPECT_EQ(resizable->Height(), 300) << "block " << block;
        EXPECT_EQ(driver->ModalCount(), 0);
    }
    EXPECT_EQ(line, 200);
    EXPECT_EQ(s_session.promptKeysP, 0) << "the prompt never saw the key that opened it";
    EXPECT_EQ(driver->WindowCount(), 3);
    EXPECT_EQ(qelHeap::BlockCount(g_tagUI), blocksBefore);
}

}  // namespace toolkitReplayTest