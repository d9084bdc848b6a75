// Delivery inside a window, the input devices and the order windows are
// drawn in.

#include <gtest/gtest.h>

#include "toolkitGuiFixture.h"

namespace toolkitDeliveryTest {

// Feeds made-up mouse and keyboard events to real toolkit windows and checks who hears them, in
// which order and in whose coordinates. Windows and the objects passed to Log append "name:event"
// to received, which tests clear after their setup so that a joined string shows just the step
// under test. Drawing and cursor calls are read from the driver's log in the same way. The later
// tests use keyboard and mouse objects directly, without any window, and then check widget flags
// and visibility.
TEST_F(GuiTest, AClickFocusesItsWindowUnlessItLetsClicksThrough) {
    qelTkWindow* a = OpenWindow("A", 100, 100, 300, 300);
    qelTkWindow* through = OpenWindow("P", 600, 100, 300, 300, QEL_TK_WINDOW_NO_CLICK_FOCUS);
    OpenWindow("B", 1000, 100, 200, 200);
    // Without this the click below would prove nothing, since A could have held the focus already.
    ASSERT_NE(qelTkFocusedWindow(), a);

    Send(qelTkEventType::MOUSE_BUTTON_DOWN, 200, 200);
    // The click only nominates the window; the focus itself moves when the queues are processed.
    EXPECT_EQ(qelTkWindowToFocus(), a);
    qelTkProcessQueues();
    EXPECT_EQ(qelTkFocusedWindow(), a);

    Send(qelTkEventType::MOUSE_BUTTON_DOWN, 700, 200);
    // The point (700, 200) lies inside P, which spans 600 to 900 across, yet no window is
    // nominated and A keeps the focus.
    EXPECT_EQ(qelTkWindowToFocus(), nullptr);
    qelTkProcessQueues();
    EXPECT_EQ(qelTkFocusedWindow(), a);
    EXPECT_NE(driver->LastWindow(), through);
}

TEST_F(GuiTest, KeysReachTheFocusedWidgetAndUnfocusedKeyWidgetsOnce) {
    qelTkWindow* window = OpenWindow("W", 0, 0, 400, 400);
    qelTkBox* box = qelTkBox::New(window, qelTkBoxType::VERTICAL, 0);
    box->SetName("box");
    // Qualifies for key presses twice, as the focused widget and through its flag, and must still
    // receive each press once.
    qelTkWidget* focused = FixedWidget::New(box, "focused", 10, 10,
                                            QEL_TK_WIDGET_FOCUSABLE | QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    qelTkWidget* row = FixedWidget::New(box, "row", 10, 10, QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    qelTkWidget* upOnly = FixedWidget::New(window, "uponly", 10, 10, QEL_TK_WIDGET_UNFOCUSED_KEYUP);
    qelTkWidget* plain = FixedWidget::New(window, "plain", 10, 10, QEL_TK_WIDGET_FOCUSABLE);
    // The casts give the list a single element type, which the range-based for needs to deduce it.
    for (qelTkObject* object : {static_cast<qelTkObject*>(box), static_cast<qelTkObject*>(focused),
                                static_cast<qelTkObject*>(row), static_cast<qelTkObject*>(upOnly),
                                static_cast<qelTkObject*>(plain)}) {
        Log(object);
    }
    ASSERT_TRUE(focused->Focus());
    received.clear();

    SendKey(true, 'z', 'z');
    // The window hears the key first, then the focused widget, then those that asked for unfocused
    // presses. The plain widget can take focus but does not have it, and uponly waits for the
    // release.
    EXPECT_EQ(Joined(received), "W:key-down focused:key-down row:key-down");
    received.clear();
    SendKey(false, 'z', 'z');
    EXPECT_EQ(Joined(received), "W:key-up focused:key-up uponly:key-up");

    // Focus moves inside the window; the old holder is told.
    int32 lost = 0;
    // The handler captures nothing, so the counter travels as an event argument. The first
    // argument given with a handler is read from slot 1.
    focused->Events().Add("widget-lostfocus", [](const qelTkEvent& event) { ++*static_cast<int32*>(event.Ptr(1)); },
                          "%p", &lost);
    ASSERT_TRUE(plain->Focus());
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(window->GetFocusedWidget(), plain);
    EXPECT_FALSE(row->Focus()) << "not focusable";
    // The focus is held by plain, a child of the window and not of the box, so this call must
    // change nothing.
    box->Unfocus();
    EXPECT_EQ(window->GetFocusedWidget(), plain) << "unfocus reaches only the box's own subtree";
    window->Unfocus();
    EXPECT_EQ(window->GetFocusedWidget(), nullptr);
}

TEST_F(GuiTest, ButtonsReachVisibleEnabledWidgetsParentsFirst) {
    qelTkWindow* window = OpenWindow("W", 100, 100, 400, 400, 0x9FC0);
    qelTkBox* box = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, 0);
    box->SetName("box");
    // Without padding and spacing, left covers 0 to 50 across and right starts at 50, which the
    // click positions below depend on.
    box->SetPadding(0);
    box->SetSpacing(0);
    qelTkWidget* left = FixedWidget::New(box, "left", 50, 50);
    qelTkWidget* right = FixedWidget::New(box, "right", 50, 50);
    qelTkWidget* off = FixedWidget::New(window, "off", 50, 50);
    // Lays the widgets out now, since the events below are aimed at their final positions.
    window->Update();
    for (qelTkObject* object : {static_cast<qelTkObject*>(box), static_cast<qelTkObject*>(left),
                                static_cast<qelTkObject*>(right), static_cast<qelTkObject*>(off)}) {
        Log(object);
    }
    right->Disable();
    received.clear();

    // Left at window (0..50, 0..50): display (110, 120) is (10, 20) in it.
    std::vector<int32> points;
    // Slot 1 holds the vector given with the handler; the pointer position inside the widget
    // arrives in slots 3 and 4.
    left->Events().Add("mouse-button-down", [](const qelTkEvent& event) {
        auto* out = static_cast<std::vector<int32>*>(event.Ptr(1));
        out->push_back(event.Int(3));
        out->push_back(event.Int(4));
    }, "%p", &points);
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, 110, 120);
    EXPECT_EQ(Joined(received), "W:mouse-button-down box:mouse-button-down left:mouse-button-down");
    EXPECT_EQ(points, (std::vector<int32>{10, 20}));

    received.clear();
    // Display x 160 is 60 inside the window, ten past the start of right. Left is missed, and
    // right is disabled, so delivery ends at the box.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, 160, 120);
    EXPECT_EQ(Joined(received), "W:mouse-button-down box:mouse-button-down") << "a disabled widget gets no button";

    // The release reaches every enabled widget, so a drag let go elsewhere ends.
    off->Hide();
    received.clear();
    // This is (350, 350) in the window, far from left, which hears the release all the same. Right
    // stays out because it is disabled and off because it is hidden.
    Send(qelTkEventType::MOUSE_BUTTON_UP, 450, 450);
    EXPECT_EQ(Joined(received), "W:mouse-button-up box:mouse-button-up left:mouse-button-up");
}

TEST_F(GuiTest, MotionGoesToFocusedAndUnfocusedMotionWidgetsInTheirCoordinates) {
    qelTkWindow* window = OpenWindow("W", 100, 100, 400, 400, 0x9FC0);
    // Asks for motion without focus and for tracking of the pointer being over it; deaf below has
    // neither and hears motion only while focused.
    qelTkWidget* watcher = FixedWidget::New(window, "watcher", 50, 50,
                                            QEL_TK_WIDGET_UNFOCUSED_MOTION | QEL_TK_WIDGET_MOUSE_OVER);
    qelTkWidget* deaf = FixedWidget::New(window, "deaf", 50, 50, QEL_TK_WIDGET_FOCUSABLE);
    window->Update();
    Log(watcher);
    Log(deaf);
    std::vector<int32> seen;
    watcher->Events().Add("mouse-motion", [](const qelTkEvent& event) {
        auto* out = static_cast<std::vector<int32>*>(event.Ptr(1));
        for (int32 i = 2; i <= 6; i++) out->push_back(event.Int(i));
    }, "%p", &seen);
    // Gives the next motion a known starting point, and what it causes is then thrown away.
    Send(qelTkEventType::MOUSE_MOTION, 100, 100);
    received.clear();
    seen.clear();

    Send(qelTkEventType::MOUSE_MOTION, 115, 130);
    EXPECT_EQ(Joined(received), "watcher:mouse-motion");
    // Position and movement agree because the watcher's corner and the previous pointer position
    // are both display (100, 100): 115 - 100 = 15 and 130 - 100 = 30.
    EXPECT_EQ(seen, (std::vector<int32>{15, 30, 15, 30, 0}));
    EXPECT_TRUE(watcher->HasFlags(QEL_TK_WIDGET_MOUSE_IS_OVER));

    deaf->Focus();
    received.clear();
    // Now 70 down in the window and so below the watcher's 50. It still gets the motion through
    // its flag, but it no longer counts as under the pointer.
    Send(qelTkEventType::MOUSE_MOTION, 115, 170);
    EXPECT_EQ(Joined(received), "watcher:mouse-motion deaf:mouse-motion");
    EXPECT_FALSE(watcher->HasFlags(QEL_TK_WIDGET_MOUSE_IS_OVER));
}

TEST_F(GuiTest, CursorAreasFollowThePointer) {
    qelTkWindow* window = OpenWindow("W", 100, 100, 400, 400);
    // No cursor exists at this address. It only has to be recognisable in the driver's log and
    // must not be dereferenced.
    auto* cursor = reinterpret_cast<qelTkCursor*>(0x10);
    // The area is relative to the window, so display (110, 110) falls at (10, 10) inside it.
    ASSERT_TRUE(window->AddCursorArea({0, 0, 20, 20}, cursor));
    Send(qelTkEventType::MOUSE_MOTION, 110, 110);
    Send(qelTkEventType::MOUSE_MOTION, 200, 200);
    Send(qelTkEventType::MOUSE_MOTION, 100, 300);  // on the edge: outside
    EXPECT_EQ(Joined(driver->Lines("set-cursor")), "set-cursor 0x10");
    // Both motions outside the area ask for the default cursor, the second one too, although the
    // pointer had already left.
    EXPECT_EQ(driver->Lines("unset-cursor").size(), 2u);
}

TEST_F(GuiTest, FramesDrawPlainWindowsThenModalOnesAndSkipMenuLooks) {
    OpenWindow("A", 0, 0, 100, 100);
    OpenWindow("M", 0, 0, 100, 100, QEL_TK_WINDOW_MODAL);
    OpenWindow("B", 0, 0, 100, 100);
    qelTkWindow* hidden = OpenWindow("H", 0, 0, 100, 100);
    hidden->HideWindow();
    qelTkWindow* menu = OpenWindow("menu", 10, 20, 100, 100, 0x9FC0);
    FixedWidget::New(menu, "row", 10, 10);
    driver->log.clear();

    qelTkRenderWindows();
    // M was opened second but is drawn last because it is modal; the others keep their opening
    // order and the hidden window is left out.
    EXPECT_EQ(Joined(driver->Lines("window")), "window A window B window menu window M");
    EXPECT_EQ(driver->log.front(), "begin");
    EXPECT_EQ(driver->log.back(), "end");
    EXPECT_FALSE(menu->IsDirty());

    // The menu draws no background, border or title: only its clip.
    driver->log.clear();
    // Render is called on its own here, outside qelTkRenderWindows, so the test has to open the
    // frame itself.
    driver->BeginRendering();
    menu->Render();
    EXPECT_EQ(Joined(driver->log), "begin clip 10 20 100 100 unclip");
}

struct KeyboardCase {
    const char* name;
    std::vector<int32> held;
    // The modifier word expected while every key in held is down.
    uint32 modifiers;
};

TEST_F(GuiTest, KeyboardModifiersAndNames) {
    const KeyboardCase cases[] = {
        {"none", {'a'}, 0},
        {"left shift", {QEL_TK_KEY_LSHIFT}, QEL_TK_MOD_LSHIFT},
        {"right ctrl and left alt", {QEL_TK_KEY_RCTRL, QEL_TK_KEY_LALT}, QEL_TK_MOD_RCTRL | QEL_TK_MOD_LALT},
        {"every modifier", {303, 304, 305, 306, 307, 308}, QEL_TK_MOD_SHIFT | QEL_TK_MOD_CTRL | QEL_TK_MOD_ALT},
    };
    for (const KeyboardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new keyboard for each case, so no key held in one can leak into the next.
        qelTkKeyboard keyboard;
        for (int32 symbol : c.held) keyboard.Update(qelTkKeyAction::PRESSED, symbol, 0);
        EXPECT_EQ(keyboard.GetModifiers(), c.modifiers);
        for (int32 symbol : c.held) EXPECT_TRUE(keyboard.IsPressed(symbol));
        for (int32 symbol : c.held) keyboard.Update(qelTkKeyAction::RELEASED, symbol, 0);
        // Each release has to take back its own bit, whatever order the keys went down in.
        EXPECT_EQ(keyboard.GetModifiers(), 0u);
    }
    qelTkKeyboard keyboard;
    // Both symbols are outside the tracked range. A press of either must be dropped without
    // touching the key state.
    keyboard.Update(qelTkKeyAction::PRESSED, QEL_TK_KEY_LAST, 0);
    keyboard.Update(qelTkKeyAction::PRESSED, -1, 0);
    EXPECT_FALSE(keyboard.IsPressed(QEL_TK_KEY_LAST));

    EXPECT_STREQ(qelTkKeyName(QEL_TK_KEY_RETURN), "return");
    EXPECT_STREQ(qelTkKeyName(QEL_TK_KEY_LEFT), "left");
    EXPECT_STREQ(qelTkKeyName(286), "f5");
    EXPECT_STREQ(qelTkKeyName('a'), "a");
    // A symbol without a name gives an empty string and not null, so callers can print the result
    // directly.
    EXPECT_STREQ(qelTkKeyName(272), "");
}

TEST_F(GuiTest, MouseKeepsPositionButtonsAndRelativeMotion) {
    qelTkMouse mouse;
    mouse.MotionUpdate(10, 20);
    mouse.MotionUpdate(7, 25);
    // Movement is the new position less the previous one: 7 - 10 = -3 and 25 - 20 = 5.
    EXPECT_EQ(mouse.GetRelativeX(), -3);
    EXPECT_EQ(mouse.GetRelativeY(), 5);
    // A button event elsewhere: the pointer moved since the last poll, by
    // an amount not known yet.
    mouse.SetPosition(9, 25);
    EXPECT_EQ(mouse.GetRelativeX(), -3);
    // Puts the last motion back at (7, 25), the point that the next SetPosition repeats.
    mouse.MotionUpdate(7, 25);
    // A button event where the last motion left the pointer: it rests there,
    // and a right click is not taken for a drag.
    mouse.SetPosition(7, 25);
    EXPECT_EQ(mouse.GetRelativeX(), 0);
    EXPECT_EQ(mouse.GetRelativeY(), 0);
    EXPECT_EQ(mouse.GetX(), 7);
    mouse.ButtonUpdate(qelTkKeyAction::PRESSED, 1);
    mouse.ButtonUpdate(qelTkKeyAction::PRESSED, 3);
    mouse.ButtonUpdate(qelTkKeyAction::PRESSED, 8);  // no such button
    // Button n sets bit n - 1, so 1 and 3 give 0x1 + 0x4 = 0x5, and the press of 8 leaves no
    // trace.
    EXPECT_EQ(mouse.GetButtons(), 0x5u);
    mouse.ButtonUpdate(qelTkKeyAction::RELEASED, 1);
    EXPECT_EQ(mouse.GetButtons(), 0x4u);
}

TEST_F(GuiTest, WidgetFlagWordsKeepOnlyStatedBits) {
    EXPECT_EQ(qelTkWidgetFlagsFromCaller(0x1), QEL_TK_WIDGET_FOCUSABLE);
    EXPECT_EQ(qelTkWidgetFlagsFromCaller(0x800004), QEL_TK_WIDGET_UNFOCUSED_MOTION | QEL_TK_WIDGET_MOUSE_OVER);
    // The word is made of 0x4, 0x8 and 0x10, and a single flag comes out: bits without a stated
    // meaning are dropped and not passed on.
    EXPECT_EQ(qelTkWidgetFlagsFromCaller(0x1C), QEL_TK_WIDGET_UNFOCUSED_MOTION);
    EXPECT_EQ(qelTkWidgetFlagsFromCaller(0x48000D), QEL_TK_WIDGET_FOCUSABLE | QEL_TK_WIDGET_UNFOCUSED_MOTION);
    // State bits are the toolkit's to set.
    EXPECT_EQ(qelTkWidgetFlagsFromCaller(QEL_TK_WIDGET_VISIBLE | QEL_TK_WIDGET_FOCUSED), 0u);
}

TEST_F(GuiTest, HidingAWidgetHidesItsSubtreeAndShowingRestoresIt) {
    qelTkWindow* window = OpenWindow("W", 0, 0, 300, 300);
    qelTkBox* box = qelTkBox::New(window, qelTkBoxType::VERTICAL, 0);
    qelTkWidget* inner = FixedWidget::New(box, "inner", 10, 10);
    qelTkWidget* alone = FixedWidget::New(box, "alone", 10, 10);
    // Hidden before the handlers are attached, so this call leaves no entry in seen.
    alone->Hide();
    std::vector<std::string> seen;
    for (qelTkWidget* widget : {inner, alone}) {
        for (const char* name : {"widget-shown", "widget-hidden"}) {
            widget->Events().Add(name, [](const qelTkEvent& event) {
                static_cast<std::vector<std::string>*>(event.Ptr(1))->push_back(
                    std::string(event.GetSelf()->GetName()) + ":" + event.GetName());
            }, "%p", &seen);
        }
    }
    // Hiding the box reports only inner, which was visible until now; alone was hidden already and
    // gets no event, neither here nor when the box is shown again.
    box->Hide();
    EXPECT_FALSE(inner->IsVisible());
    box->Show();
    EXPECT_TRUE(inner->IsVisible());
    EXPECT_FALSE(alone->IsVisible()) << "hidden on its own, it stays hidden";
    EXPECT_EQ(Joined(seen), "inner:widget-hidden inner:widget-shown");
}

}  // namespace toolkitDeliveryTest
