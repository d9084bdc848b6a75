// Window operations asked for by handlers wait for the frame service's
// drain; a window closed or shown during a delivery is handled safely.

#include <gtest/gtest.h>

#include "core/memHeap.h"
#include "toolkitGuiFixture.h"

namespace toolkitQueueTest {

// Keys and clicks are sent through the GUI fixture, and the tests compare the state before and
// after qelTkProcessQueues. A show, hide, close or focus asked for inside a handler is held until
// that drain, while outside a delivery it acts at once. Results are read from s_changes and
// received, lists of "name:event" strings in order of arrival. A window closed by a handler stays
// in the driver's count until the drain, but it already gets no keys and is not drawn.
std::vector<std::string> s_changes;

void NoteChange(const qelTkEvent& event) {
    s_changes.push_back(std::string(event.GetSelf()->GetName()) + ":" + event.GetName());
}

void WatchChanges(qelTkWindow* window) {
    for (const char* name : {"window-shown", "window-hidden", "window-gainfocus"}) {
        window->Events().Add(name, NoteChange);
    }
}

// One window for each kind of request. Handlers get the address of this struct as their first
// argument, so it must live as long as a key can still reach them.
struct Requests {
    qelTkWindow* focus;
    qelTkWindow* show;
    qelTkWindow* hide;
    qelTkWindow* close;
};

void AskForAll(const qelTkEvent& event) {
    auto* asked = static_cast<Requests*>(event.Ptr(1));
    // Asked in the reverse of the drain's order.
    asked->close->Close();
    asked->hide->HideWindow();
    asked->show->ShowWindow();
    asked->focus->FocusWindow();
}

TEST_F(GuiTest, HandlerRequestsWaitForTheDrainAndRunInItsOrder) {
    qelTkWindow* z = OpenWindow("Z", 0, 0, 100, 100);
    qelTkWindow* y = OpenWindow("Y", 0, 0, 100, 100);
    // Made without OpenWindow and never shown, so that the show request has something to change.
    qelTkWindow* x = qelTkWindow::New(driver, 0);
    x->SetName("X");
    qelTkWindow* w = OpenWindow("W", 0, 0, 100, 100);
    qelTkWindow* root = OpenWindow("R", 500, 500, 100, 100);
    // In member order: W is to be focused, X shown, Y hidden and Z closed.
    Requests asked = {w, x, y, z};
    root->Events().Add("key-down", AskForAll, "%p", &asked);
    for (qelTkWindow* window : {w, x, y, z}) WatchChanges(window);
    s_changes.clear();

    SendKey(true, 'a', 'a');
    // Nothing has happened yet, but the closing window is marked.
    EXPECT_TRUE(s_changes.empty());
    EXPECT_FALSE(x->IsShown());
    EXPECT_TRUE(y->IsShown());
    EXPECT_TRUE(z->IsClosing());
    EXPECT_EQ(driver->WindowCount(), 5);
    // The wanted focus is read back as one window, the other three requests as queue lengths.
    EXPECT_EQ(qelTkWindowToFocus(), w);
    EXPECT_EQ(qelTkShowQueueLength(), 1);
    EXPECT_EQ(qelTkHideQueueLength(), 1);
    EXPECT_EQ(qelTkDetachQueueLength(), 1);

    qelTkProcessQueues();
    // Focus runs first, so W gains the keyboard. Showing X then takes it away again, which is why
    // X ends up focused. Y is hidden next, and Z reports being hidden as part of its close.
    EXPECT_EQ(Joined(s_changes),
              "W:window-gainfocus X:window-shown X:window-gainfocus Y:window-hidden Z:window-hidden");
    // Only Z is gone, 5 - 1 = 4. The hidden Y still counts as a window.
    EXPECT_EQ(driver->WindowCount(), 4);
    EXPECT_EQ(qelTkFocusedWindow(), x);
    EXPECT_FALSE(qelTkWindowOpsPending());
}

TEST_F(GuiTest, OutsideADeliveryOperationsActAtOnce) {
    // No handler is running here, so each call has taken full effect when it returns, and the test
    // needs no drain. Hiding the window is already enough to end its modal hold.
    qelTkWindow* window = qelTkWindow::New(driver, QEL_TK_WINDOW_MODAL);
    window->ShowWindow();
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(driver->ModalTop(), window);
    window->HideWindow();
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(driver->ModalCount(), 0);
    window->Close();
    EXPECT_EQ(driver->WindowCount(), 0);
}

void ShowTarget(const qelTkEvent& event) { static_cast<qelTkWindow*>(event.Ptr(1))->ShowWindow(); }

TEST_F(GuiTest, AWindowShownByAKeyNeverSeesThatKey) {
    // The menu below is shown by the key handler of the window above it,
    // which the walk visits first.
    qelTkWindow* menu = qelTkWindow::New(driver, 0);
    menu->SetName("M");
    menu->SetGeometry(0, 0, 200, 200);
    // Log is called by hand because this window is not made by OpenWindow, whose windows appear in
    // received without it.
    Log(menu);
    qelTkWindow* opener = OpenWindow("O", 300, 300, 100, 100);
    opener->Events().Add("key-down", ShowTarget, "%p", menu);
    received.clear();

    SendKey(true, QEL_TK_KEY_RETURN, 13);
    qelTkProcessQueues();
    EXPECT_TRUE(menu->IsShown());
    // The menu became visible only in the drain, after the delivery of this key had ended.
    EXPECT_EQ(Joined(received), "O:key-down");

    received.clear();
    SendKey(true, QEL_TK_KEY_RETURN, 13);
    // Shown last, the menu now lies above the opener and is visited first.
    EXPECT_EQ(Joined(received), "M:key-down O:key-down") << "the next key reaches it";
}

// Serves as handler for a window and for a widget inside one. Where GetWindow gives null, the
// object itself is taken to be the window.
void CloseWindowOf(const qelTkEvent& event) {
    auto* widget = static_cast<qelTkWidget*>(event.GetSelf());
    qelTkWindow* window = widget->GetWindow() ? widget->GetWindow() : static_cast<qelTkWindow*>(widget);
    window->Close();
}

TEST_F(GuiTest, ACloseDuringItsOwnDeliveryStopsItAtOnce) {
    for (bool byWindow : {true, false}) {
        SCOPED_TRACE(byWindow ? "closed by the window's handler" : "closed by its first row");
        qelTkWindow* window = OpenWindow("W", 0, 0, 300, 300);
        // Neither row is given the focus. The flag lets them take the key anyway, so that an
        // undisturbed delivery would go on to the rows after the window.
        qelTkWidget* first = FixedWidget::New(window, "row1", 10, 10, QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
        qelTkWidget* second = FixedWidget::New(window, "row2", 10, 10, QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
        Log(first);
        Log(second);
        (byWindow ? static_cast<qelTkObject*>(window) : first)->Events().Add("key-down", CloseWindowOf);
        window->ShowWindow();
        window->Update();
        received.clear();

        SendKey(true, 'k', 'k');
        // The log entry comes before the close because the logging handlers were added first.
        // Closed by the window, the key reaches no row; closed by row1, it does not reach row2.
        EXPECT_EQ(Joined(received), byWindow ? "W:key-down" : "W:key-down row1:key-down");
        EXPECT_EQ(driver->WindowCount(), 1) << "it stays until the drain";
        received.clear();
        SendKey(true, 'k', 'k');
        EXPECT_TRUE(received.empty()) << "a closing window is passed over";
        qelTkRenderWindows();
        EXPECT_TRUE(driver->Lines("window").empty()) << "and not drawn";
        qelTkProcessQueues();
        EXPECT_EQ(driver->WindowCount(), 0);
        // Emptied so that the check for drawn windows in the second pass does not see lines from
        // the first.
        driver->log.clear();
    }
}

// The open member is the window made by the previous key, null before the first one.
struct Churn {
    RecordingDriver* driver;
    qelTkWindow* open;
};

// Each key closes the window the previous key opened and opens another.
void OpenAndClose(const qelTkEvent& event) {
    auto* churn = static_cast<Churn*>(event.Ptr(1));
    // This runs inside a delivery, so the old window stays until the drain. The pointer is
    // replaced right away, and no window is closed twice.
    if (churn->open) churn->open->Close();
    churn->open = qelTkWindow::New(churn->driver, 0);
    qelTkBox* box = qelTkBox::New(churn->open, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    FixedWidget::New(box, "row", 10, 10);
    churn->open->Events().Add("key-down", [](const qelTkEvent&) {});
    churn->open->Timers().Add(1000, [](qelTkTimer&, const qelTkEvent&) -> uint32 { return 0; });
    churn->open->ShowWindow();
}

TEST_F(GuiTest, AThousandWindowsFromHandlersLeaveTheHeapAsBefore) {
    qelTkWindow* root = OpenWindow("R", 0, 0, 100, 100);
    Churn churn = {driver, nullptr};
    root->Events().Add("key-down", OpenAndClose, "%p", &churn);
    // Counted once root and its handler exist, so their blocks are in both figures and cancel out.
    const int64 before = qelHeap::BlockCount(g_tagUI);

    for (int32 i = 0; i < 1000; i++) {
        SendKey(true, 'n', 'n');
        qelTkProcessQueues();
        // After each drain at most root and the newest window are left. Without the drain the
        // closed windows would pile up.
        ASSERT_LE(driver->WindowCount(), 2);
    }
    // No further key will close the last window, so the test does it.
    churn.open->Close();
    qelTkProcessQueues();
    EXPECT_EQ(qelHeap::BlockCount(g_tagUI), before);
}

void NoteFocus(const qelTkEvent& event) {
    static_cast<std::vector<std::string>*>(event.Ptr(1))->push_back(event.GetSelf()->GetName());
}

// The frame service drains once a frame, after every event the frame
// brought: a key that follows, in the same frame, the key that closed the
// focused window must not be lost with it.
TEST_F(GuiTest, AKeyInTheFrameTheFocusedWindowClosedInGoesWhereTheKeyboardGoes) {
    struct Case {
        const char* name;
        uint32 flags;      // of the window that closes
        bool clickOther;   // a click on the side window before the key
        const char* focused;
        const char* reached;
    };
    const Case cases[] = {
        {"a plain window", 0, false, "B", "B:key-down S:key-down"},
        {"a modal window, whose hold ends with it", QEL_TK_WINDOW_MODAL, false, "B", "B:key-down S:key-down"},
        {"a click asked for the side window first", 0, true, "S", "S:key-down B:key-down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened from the bottom up: S, then B, then W. When W closes, B is the next one down, and
        // keys visit B before S.
        qelTkWindow* side = OpenWindow("S", 300, 0, 100, 100);
        qelTkWindow* below = OpenWindow("B", 0, 0, 200, 200);
        qelTkWindow* top = OpenWindow("W", 50, 50, 100, 100, c.flags);
        top->Events().Add("key-down", CloseWindowOf);
        std::vector<std::string> gained;
        // Added after all three windows are open, so gained records only the focus changes that
        // follow the close.
        for (qelTkWindow* window : {side, below}) window->Events().Add("window-gainfocus", NoteFocus, "%p", &gained);
        ASSERT_EQ(qelTkFocusedWindow(), top);

        SendKey(true, 'k', 'k');
        ASSERT_TRUE(top->IsClosing());
        if (c.clickOther) {
            // The point (350, 50) lies in S, which spans 300 to 400 across and 0 to 100 down. It
            // is outside both B and W.
            Send(qelTkEventType::MOUSE_BUTTON_DOWN, 350, 50);
            Send(qelTkEventType::MOUSE_BUTTON_UP, 350, 50);
        }
        SendKey(false, 'k', 'k');
        received.clear();
        // No drain has run since the close, so this key must find its way while W is still in the
        // list.
        SendKey(true, 's', 's');
        EXPECT_EQ(Joined(received), c.reached);
        EXPECT_STREQ(qelTkFocusedWindow() ? qelTkFocusedWindow()->GetName() : "none", c.focused);
        EXPECT_EQ(driver->WindowCount(), 3) << "the closing window waits for the drain";

        qelTkProcessQueues();
        EXPECT_EQ(driver->WindowCount(), 2);
        EXPECT_STREQ(qelTkFocusedWindow() ? qelTkFocusedWindow()->GetName() : "none", c.focused);
        // A second hand-over would add another name to gained, so comparing with the single name
        // also checks the number.
        EXPECT_EQ(Joined(gained), c.focused) << "the keyboard is handed on once";
        // Outside a delivery both closes act at once, and the next case starts without windows.
        side->Close();
        below->Close();
    }
}

}  // namespace toolkitQueueTest
