// The single-window driver's walk over its windows: which window takes an
// event, who else sees it and what the walk reports.

#include <gtest/gtest.h>

#include "toolkitGuiFixture.h"

namespace toolkitWalkTest {

// Picks the flags window C is opened with: MODAL sets QEL_TK_WINDOW_MODAL, and MODAL_CLICK_THROUGH
// adds QEL_TK_WINDOW_NO_CLICK_FOCUS to it.
enum class Modal { NONE, MODAL, MODAL_CLICK_THROUGH };

// One event and the three things checked after it. They are independent: motion may reach three
// windows and still give result 0 and no taker.
struct WalkCase {
    const char* name;
    Modal modal;
    qelTkEventType type;
    int32 x;
    int32 y;
    // 1 when the walk took the event, 0 when it did not, even if windows saw it.
    int32 result;
    const char* received;  // in delivery order
    const char* taker;     // "" when none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WalkCase; without it a failure would print the row's raw bytes.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

// A below B; C on top, modal in some cases; H hidden and D closing, both
// over the whole display, are passed over. All windows take unfocused
// motion so that the walk shows who sees it.
constexpr WalkCase WALK_CASES[] = {
    {"press in the overlap goes to the top window only", Modal::NONE, qelTkEventType::MOUSE_BUTTON_DOWN, 350, 250,
     1, "B:mouse-button-down", "B"},
    {"press in the lower window alone", Modal::NONE, qelTkEventType::MOUSE_BUTTON_DOWN, 150, 150, 1,
     "A:mouse-button-down", "A"},
    {"press on an edge is not inside", Modal::NONE, qelTkEventType::MOUSE_BUTTON_DOWN, 300, 250, 1,
     "A:mouse-button-down", "A"},
    {"press on no window", Modal::NONE, qelTkEventType::MOUSE_BUTTON_DOWN, 1200, 20, 0, "", ""},
    {"modal top blocks a press below", Modal::MODAL, qelTkEventType::MOUSE_BUTTON_DOWN, 150, 150, 0, "", ""},
    {"modal top takes its own press", Modal::MODAL, qelTkEventType::MOUSE_BUTTON_DOWN, 700, 500, 1,
     "C:mouse-button-down", "C"},
    {"modal top with 0x20 lets a press through", Modal::MODAL_CLICK_THROUGH, qelTkEventType::MOUSE_BUTTON_DOWN, 150,
     150, 1, "A:mouse-button-down", "A"},
    {"motion reaches every window", Modal::NONE, qelTkEventType::MOUSE_MOTION, 10, 10, 0,
     "C:mouse-motion B:mouse-motion A:mouse-motion", ""},
    {"modal top alone sees motion", Modal::MODAL, qelTkEventType::MOUSE_MOTION, 10, 10, 0, "C:mouse-motion", ""},
    {"modal top with 0x20 shares motion", Modal::MODAL_CLICK_THROUGH, qelTkEventType::MOUSE_MOTION, 10, 10, 0,
     "C:mouse-motion B:mouse-motion A:mouse-motion", ""},
    {"key reaches every window", Modal::NONE, qelTkEventType::KEY_DOWN, 0, 0, 0, "C:key-down B:key-down A:key-down",
     ""},
    {"modal top alone gets keys", Modal::MODAL, qelTkEventType::KEY_DOWN, 0, 0, 0, "C:key-down", ""},
    {"expose is taken", Modal::MODAL, qelTkEventType::EXPOSE, 0, 0, 1, "", ""},
    {"another type is not", Modal::NONE, static_cast<qelTkEventType>(5), 0, 0, 0, "", ""},
};

class WalkTableTest : public GuiTest, public testing::WithParamInterface<WalkCase> {};

// Builds the same stack for each row, sends one event and compares result, deliveries and taker.
// For the press at (350, 250): A covers x 100 to 499 and y 100 to 399, B x 300 to 699 and y 200 to
// 499, C starts at x 600. A and B both contain the point, and B lies above A, so B alone gets it.
TEST_P(WalkTableTest, TakesAndDelivers) {
    const WalkCase& c = GetParam();
    // H lies over the whole display, so if the walk did not pass it over it would take the press
    // at (1200, 20), which has to find no window.
    qelTkWindow* hidden = OpenWindow("H", 0, 0, 1280, 720);
    hidden->HideWindow();
    OpenWindow("A", 100, 100, 400, 300);
    OpenWindow("B", 300, 200, 400, 300);
    uint32 flags = c.modal == Modal::MODAL ? QEL_TK_WINDOW_MODAL
                   : c.modal == Modal::MODAL_CLICK_THROUGH ? QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_CLICK_FOCUS
                                                           : 0;
    OpenWindow("C", 600, 400, 200, 200, flags);
    // Opened last and so on top of all the others: a walk that did not skip it would hand it every
    // press.
    qelTkWindow* closing = OpenWindow("D", 0, 0, 1280, 720);
    {
        // Closing D while a delivery object is in scope leaves it in the driver's list, which
        // gives the walk a closing window to skip.
        qelTkDelivery delivery;
        closing->Close();
    }
    // The cast gives null at the end of the list, and for a sibling that is no window, so either
    // ends the loop.
    for (qelTkWindow* w = driver->FirstWindow(); w; w = dynamic_cast<qelTkWindow*>(w->GetNextSibling())) {
        w->AddFlags(QEL_TK_WIDGET_UNFOCUSED_MOTION);
    }
    // Drops whatever opening and closing the windows logged, so that the comparison sees this one
    // event.
    received.clear();

    EXPECT_EQ(Send(c.type, c.x, c.y), c.result);
    EXPECT_EQ(Joined(received), c.received);
    // EXPECT_STREQ tells a null pointer from an empty string, so no taker is turned into "" to
    // match the table.
    EXPECT_STREQ(driver->GetLastTaker() ? driver->GetLastTaker()->GetName() : "", c.taker);
    // H, A, B, C and D: a hidden window counts too. Draining the queues removes D and leaves four.
    EXPECT_EQ(driver->WindowCount(), 5) << "the closing window waits for the drain";
    qelTkProcessQueues();
    EXPECT_EQ(driver->WindowCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Toolkit, WalkTableTest, testing::ValuesIn(WALK_CASES));

// (150, 150) lies in both S and A, and S takes it. (400, 350) is in A but past S, which ends at
// 220, so A gets it. B contains neither point.
TEST_F(GuiTest, SubWindowsAreVisitedBeforeTheirWindow) {
    qelTkWindow* a = OpenWindow("A", 100, 100, 400, 300);
    // A sub-window is not made by OpenWindow, so its name, geometry, logging and showing are set
    // by hand here.
    qelTkWindow* sub = qelTkWindow::NewSub(a, 0);
    sub->SetName("S");
    sub->SetGeometry(120, 120, 100, 100);
    Log(sub);
    sub->ShowWindow();
    OpenWindow("B", 600, 100, 100, 100);
    received.clear();

    EXPECT_EQ(Send(qelTkEventType::MOUSE_BUTTON_DOWN, 150, 150), 1);
    EXPECT_EQ(Joined(received), "S:mouse-button-down");
    received.clear();
    EXPECT_EQ(Send(qelTkEventType::MOUSE_BUTTON_DOWN, 400, 350), 1);
    EXPECT_EQ(Joined(received), "A:mouse-button-down");
}

struct ResizeCase {
    const char* name;
    uint32 flags;
    int32 pressX;  // the press lands on the window's bottom row
    int32 moveX;
    int32 moveY;
    // Left corner: 102 to 80 is -22, so x becomes 78 and the width 422, and the right edge stays
    // at 500. Right corner: +23 and +12 give 423 x 312. On the bottom edge the sideways move of
    // -50 counts for nothing.
    qelTkRect expected;  // after the drag
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

// The window: (100, 100) 400 x 300 with 4-pixel borders; presses at y 398.
constexpr ResizeCase RESIZE_CASES[] = {
    {"left corner", 0, 102, 80, 398, {78, 100, 422, 300}},
    {"right corner", 0, 497, 520, 410, {100, 100, 423, 312}},
    {"bottom edge", 0, 300, 250, 450, {100, 100, 400, 352}},
    {"no horizontal resize", QEL_TK_WINDOW_NO_HRESIZE, 300, 250, 450, {100, 100, 400, 300}},
    {"no vertical resize", QEL_TK_WINDOW_NO_VRESIZE, 497, 520, 410, {100, 100, 400, 300}},
};

class ResizeTableTest : public GuiTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTableTest, BottomStripResizes) {
    const ResizeCase& c = GetParam();
    qelTkWindow* window = OpenWindow("W", 100, 100, 400, 300, c.flags);
    received.clear();

    // The press returns 1 whether it starts a resize or is an ordinary click, so only the log
    // below tells the two apart.
    EXPECT_EQ(Send(qelTkEventType::MOUSE_BUTTON_DOWN, c.pressX, 398), 1);
    const bool resizes = c.expected.w != 400 || c.expected.h != 300;
    // A press that starts a resize is not a click on the window.
    EXPECT_EQ(received.empty(), resizes);
    Send(qelTkEventType::MOUSE_MOTION, c.moveX, c.moveY);
    Send(qelTkEventType::MOUSE_BUTTON_UP, c.moveX, c.moveY);
    // Sent after the release, this must change nothing. Were the drag still on, the right corner
    // row would end at 473 x 362.
    Send(qelTkEventType::MOUSE_MOTION, c.moveX + 50, c.moveY + 50);

    EXPECT_EQ(window->GetX(), c.expected.x);
    EXPECT_EQ(window->GetY(), c.expected.y);
    EXPECT_EQ(window->Width(), c.expected.w);
    EXPECT_EQ(window->Height(), c.expected.h);
}

INSTANTIATE_TEST_SUITE_P(Toolkit, ResizeTableTest, testing::ValuesIn(RESIZE_CASES));

void ShowQueuedWindow(const qelTkEvent& event) {
    // Argument 1 is the pointer bound with Events().Add. As this runs inside a delivery, the show
    // is queued.
    static_cast<qelTkWindow*>(event.Ptr(1))->ShowWindow();
}

TEST_F(GuiTest, ButtonUpEndsAtAPendingFocusOrAQueuedShow) {
    qelTkWindow* a = OpenWindow("A", 100, 100, 400, 300);
    qelTkWindow* b = OpenWindow("B", 300, 200, 400, 300);
    // B must hold the focus here, or the later press on A would have no focus change to ask for.
    ASSERT_EQ(qelTkFocusedWindow(), b);

    // Nothing waits: every window gets the release.
    received.clear();
    // The point is outside B, yet B gets the release as well: position does not choose who sees a
    // button-up.
    EXPECT_EQ(Send(qelTkEventType::MOUSE_BUTTON_UP, 150, 150), 0);
    EXPECT_EQ(Joined(received), "B:mouse-button-up A:mouse-button-up");

    // The press on A asks to focus it: the release stops at the top window.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, 150, 150);
    // The request stays pending until qelTkProcessQueues, so the release below arrives while it
    // waits.
    EXPECT_EQ(qelTkWindowToFocus(), a);
    received.clear();
    EXPECT_EQ(Send(qelTkEventType::MOUSE_BUTTON_UP, 150, 150), 1);
    EXPECT_EQ(Joined(received), "B:mouse-button-up");
    qelTkProcessQueues();
    EXPECT_EQ(qelTkFocusedWindow(), a);
    EXPECT_EQ(driver->LastWindow(), a) << "focus raises the window";

    // A release that shows a window ends there too.
    qelTkWindow* prompt = qelTkWindow::New(driver, 0);
    // A is on top by now, so its handler runs first; the queued show then ends the walk before B.
    a->Events().Add("mouse-button-up", ShowQueuedWindow, "%p", prompt);
    received.clear();
    EXPECT_EQ(Send(qelTkEventType::MOUSE_BUTTON_UP, 150, 150), 1);
    EXPECT_EQ(Joined(received), "A:mouse-button-up");
    EXPECT_EQ(qelTkShowQueueLength(), 1);
}

// The bound lambda captures nothing, so it counts in a namespace-scope variable, which the test
// resets first.
int s_globalRuns = 0;

TEST_F(GuiTest, GlobalBindingTakesTheKeyBeforeAnyWindow) {
    OpenWindow("A", 100, 100, 400, 300);
    s_globalRuns = 0;
    ASSERT_TRUE(qelTkBindGlobalKey('q', QEL_TK_MOD_LCTRL, [] { s_globalRuns++; }));
    received.clear();

    EXPECT_EQ(SendKey(true, 'q', 'q'), 0) << "without ctrl the binding does not match";
    // Holding ctrl is itself a key event, so the log is cleared again before the bound key is
    // sent.
    SendKey(true, QEL_TK_KEY_LCTRL);
    received.clear();
    EXPECT_EQ(SendKey(true, 'q', 'q'), 1);
    EXPECT_EQ(s_globalRuns, 1);
    EXPECT_TRUE(received.empty());
}

TEST_F(GuiTest, KeyUpIsWithheldFromAWindowOtherThanTheRememberedOne) {
    OpenWindow("A", 100, 100, 400, 300);
    qelTkWindow* b = OpenWindow("B", 300, 200, 400, 300);
    OpenWindow("T", 900, 100, 100, 100);
    b->FocusWindow();  // B on top, remembered at the key down
    SendKey(true, 'x', 'x');
    EXPECT_EQ(driver->GetKeyDownWindow(), b);
    received.clear();

    EXPECT_EQ(SendKey(false, 'x', 'x'), 0);
    // B gets its release; T, the next one down, is passed over and clears the
    // memory; A below gets the release again.
    EXPECT_EQ(Joined(received), "B:key-up A:key-up");
    EXPECT_EQ(driver->GetKeyDownWindow(), nullptr);
}

TEST_F(GuiTest, CloseEventRequestsTermination) {
    // Checked first, so that the request seen below can only come from the close event.
    EXPECT_FALSE(qelTkTerminateRequested());
    EXPECT_EQ(Send(qelTkEventType::CLOSE), 1);
    EXPECT_TRUE(qelTkTerminateRequested());
}

}  // namespace toolkitWalkTest
