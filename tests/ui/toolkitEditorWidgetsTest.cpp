// The toolkit's editor widgets on the recording driver: the notebook's
// pages, the pane's divider, the toolbar's reports, the slider and progress
// bar with values outside their range, pop-up menus and window hot keys,
// the file dialog over a temporary folder, and the window log's lines.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempDir.h"
#include "toolkitGuiFixture.h"

namespace toolkitEditorWidgetsTest {

// Each test starts with one focusable 400 by 300 window at the display's origin. It drives widgets
// through events sent to the driver, then checks their state, what their bound handlers recorded,
// or the lines the toolkit printed. Closing a window is finished when the queues are drained, so
// the input helpers drain them before they return. Tests that must look at the moment before that
// use Send and SendKey directly.
class EditorWidgets : public GuiTest {
protected:
    // The lines are emptied before the hook goes in, and the window opens after it, so whatever
    // opening prints is already in lines when a test begins. A test that compares the whole list
    // or its size has to clear it first.
    void SetUp() override {
        GuiTest::SetUp();
        lines.clear();
        qelTkSetPrintHook(Keep);
        window = OpenWindow("W", 0, 0, 400, 300);
    }
    void TearDown() override {
        // The hook comes off before the base class tears down, so nothing printed during that
        // teardown reaches Keep.
        qelTkSetPrintHook(nullptr);
        GuiTest::TearDown();
    }

    // Static because the print hook is a plain function pointer with no place for an object. The
    // list therefore outlives a single test, which is why SetUp clears it.
    static inline std::vector<std::string> lines;
    // Warnings get a prefix and other kinds are kept as they are, so a test can tell them apart by
    // comparing text alone.
    static void Keep(qelTkMessageKind kind, const char* line) {
        lines.push_back(std::string(kind == qelTkMessageKind::WARNING ? "warning: " : "") + line);
    }

    // Counts the calls of an action or handler bound with "%p" to a counter.
    static void Count(const qelTkEvent& event) { ++*static_cast<int32*>(event.Ptr(1)); }
    // Records the last integer posted after a "%p" bound list.
    static void RecordState(const qelTkEvent& event) {
        // Argument 1 is the bound pointer, and argument 2 is whatever follows it. For toolbar
        // buttons that is the state posted by the button. For an action bound with "%p %i" it is
        // the bound integer itself, as in the submenu test.
        static_cast<std::vector<int32>*>(event.Ptr(1))->push_back(event.Int(2));
    }

    // A left click at a display point, the queued window operations drained
    // as the frame service does.
    int32 ClickAt(int32 x, int32 y, int32 button = 1) {
        // The result returned is the press's, telling whether something took it; the release's own
        // result is dropped. After the drain a window closed by this click is really gone, so
        // window counts can be checked straight away.
        const int32 taken = Send(qelTkEventType::MOUSE_BUTTON_DOWN, x, y, button);
        Send(qelTkEventType::MOUSE_BUTTON_UP, x, y, button);
        qelTkProcessQueues();
        return taken;
    }
    // The symbol is what hot keys are matched by, while the character is what a text field
    // receives. Keys such as Escape and Return leave the character at 0.
    void Key(int32 symbol, int32 character = 0) {
        SendKey(true, symbol, character);
        SendKey(false, symbol, character);
        qelTkProcessQueues();
    }
    void Type(const char* text) {
        // Each character doubles as its own key symbol and no modifiers are sent, which is enough
        // for the lower-case names, digits and signs typed here.
        for (const char* c = text; *c; c++) Key(*c, *c);
    }
    // The parameter hides the member of the same name, so this works for a pop-up's window too.
    // Update comes first because widgets added since the last layout have no valid rectangle yet.
    static qelTkRect Laid(qelTkWindow* window, qelTkWidget* widget) {
        window->Update();
        return widget->DisplayRect();
    }

    qelTkWindow* window = nullptr;
};

TEST_F(EditorWidgets, ANotebookShowsOnlyThePageWhoseLabelWasClicked) {
    qelTkNotebook* notebook = qelTkNotebook::New(window, QEL_TK_NOTEBOOK_HFILL | QEL_TK_NOTEBOOK_VFILL);
    qelTkNotebookTab* first = notebook->AddTab("One", qelTkBoxType::VERTICAL);
    qelTkNotebookTab* second = notebook->AddTab("Two", qelTkBoxType::HORIZONTAL);
    FixedWidget* a = FixedWidget::New(first, "a", 50, 40);
    FixedWidget* b = FixedWidget::New(second, "b", 50, 40);
    std::vector<int32> changes;
    // The handler is added after both tabs, so anything posted while they were being added is not
    // counted. It pushes a 1 per event, which makes the size of the list the number of changes.
    notebook->Events().Add("notebook-changed", [](const qelTkEvent& event) {
        static_cast<std::vector<int32>*>(event.Ptr(1))->push_back(1);
    }, "%p", &changes);
    const qelTkRect r = Laid(window, notebook);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    EXPECT_GT(a->Height(), 0);

    // Without a font each label is its padding wide (2 x 6): the second
    // starts 12 pixels in. A click on the page below the strip changes nothing.
    ClickAt(r.x + 40, r.y + notebook->StripHeight() + 10);
    EXPECT_TRUE(a->IsVisible());
    // Offset 15 is 3 pixels into the second label, which covers 12 to 24.
    ClickAt(r.x + 12 + 3, r.y + 3);
    window->Update();
    EXPECT_FALSE(a->IsVisible());
    EXPECT_TRUE(b->IsVisible());
    EXPECT_EQ(notebook->SelectedTab(), second);
    EXPECT_GT(b->Width(), 0) << "the shown page is laid out";
    // One change after two clicks: the click on the page below the strip added nothing.
    EXPECT_EQ(changes.size(), 1u);
    ClickAt(r.x + 12 + 3, r.y + 3);
    EXPECT_EQ(changes.size(), 1u) << "the shown page's label again";
    ClickAt(r.x + 3, r.y + 3);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
}

TEST_F(EditorWidgets, APaneDividerMovedByCodeOrDragSizesBothSides) {
    qelTkPane* pane = qelTkPane::New(window, qelTkPaneType::HORIZONTAL, QEL_TK_PANE_HFILL | QEL_TK_PANE_VFILL);
    const qelTkRect r = Laid(window, pane);
    // The expected widths below are worked out from r.w, so the test stops here if the pane does
    // not fill the window between its borders.
    ASSERT_EQ(r.w, 400 - 2 * qelTkWindow::DEFAULT_BORDER);
    struct Case {
        int32 asked, first;
    };
    // The farthest place at which the divider still fits. There the second side is left with r.w -
    // last - DIVIDER_SIZE = 0 pixels.
    const int32 last = r.w - qelTkPane::DIVIDER_SIZE;
    // Requests outside the pane are clamped, not refused: -40 gives 0 and 5000 gives last.
    // MoveDivider returns the place really used.
    for (const Case& c : {Case{100, 100}, Case{0, 0}, Case{-40, 0}, Case{5000, last}}) {
        EXPECT_EQ(pane->MoveDivider(c.asked), c.first) << c.asked;
        // No Update runs between the move and these checks, so MoveDivider itself has to resize
        // and place both sides.
        EXPECT_EQ(pane->Division(0)->Width(), c.first) << c.asked;
        EXPECT_EQ(pane->Division(1)->Width(), r.w - c.first - qelTkPane::DIVIDER_SIZE) << c.asked;
        EXPECT_EQ(pane->Division(1)->X1(), pane->X1() + c.first + qelTkPane::DIVIDER_SIZE) << c.asked;
    }
    // Dragged from the divider's middle to x = 200: the divider centres there.
    pane->MoveDivider(100);
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 102, r.y + 50);
    Send(qelTkEventType::MOUSE_MOTION, r.x + 200, r.y + 50);
    // The position is the divider's leading edge, which is also the first side's width. With the
    // middle 2 pixels in, a pointer at 200 puts the edge at 200 - 2 = 198.
    EXPECT_EQ(pane->DividerPosition(), 198);
    Send(qelTkEventType::MOUSE_BUTTON_UP, r.x + 200, r.y + 50);
    Send(qelTkEventType::MOUSE_MOTION, r.x + 300, r.y + 50);
    EXPECT_EQ(pane->DividerPosition(), 198) << "released";
    // A press beside the divider drags nothing.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 50, r.y + 50);
    Send(qelTkEventType::MOUSE_MOTION, r.x + 120, r.y + 50);
    EXPECT_EQ(pane->DividerPosition(), 198);
    Send(qelTkEventType::MOUSE_BUTTON_UP, r.x + 120, r.y + 50);

    // A vertical pane on a page not shown yet keeps the place asked for.
    qelTkPane* upright = qelTkPane::New(pane->Division(1), qelTkPaneType::VERTICAL, QEL_TK_PANE_HFILL | QEL_TK_PANE_VFILL);
    // Hidden before any Update has laid it out, so there is no real height to clamp 70 against.
    // The request has to survive until Show and the next Update, and must not be cut to 0.
    upright->Hide();
    EXPECT_EQ(upright->MoveDivider(70), 70);
    upright->Show();
    window->Update();
    EXPECT_EQ(upright->Division(0)->Height(), 70);
    EXPECT_EQ(upright->Division(1)->Y1(), upright->Y1() + 70 + qelTkPane::DIVIDER_SIZE);
}

TEST_F(EditorWidgets, AToolbarToggleReportsItsStateAndAPushReportsOnceAtTheRelease) {
    qelTkToolbar* toolbar = qelTkToolbar::New(window, QEL_TK_BOX_HFILL);
    std::vector<int32> toggles;
    std::vector<int32> pushes;
    // RecordState reads the state that follows the bound pointer. A push button reports 0, since
    // it is already up again when the report is posted at the release.
    qelTkButton* push = toolbar->AddPush(qelTkSurface::NewStandard(16, 16), RecordState, "%p", &pushes);
    EXPECT_NE(toolbar->AddSeparator(), nullptr);
    qelTkButton* toggle = toolbar->AddToggle(qelTkSurface::NewStandard(16, 16), false, RecordState, "%p", &toggles);
    // Shares its list with the other toggle, so a report from this one would show up in the exact
    // comparison of toggles below. It also has no icon, which must be accepted.
    qelTkButton* pressed = toolbar->AddToggle(nullptr, true, RecordState, "%p", &toggles);
    EXPECT_TRUE(pressed->GetState()) << "starts pressed, reporting nothing";
    const qelTkRect p = Laid(window, push);
    // No second Update is needed: Laid has just laid out the whole window, this button included.
    const qelTkRect t = toggle->DisplayRect();
    EXPECT_EQ(p.w, 16 + 4) << "the icon and its padding";
    EXPECT_GT(t.x, p.x + p.w) << "after the separator";

    Send(qelTkEventType::MOUSE_BUTTON_DOWN, p.x + 5, p.y + 5);
    EXPECT_TRUE(pushes.empty()) << "nothing at the press";
    Send(qelTkEventType::MOUSE_BUTTON_UP, p.x + 5, p.y + 5);
    EXPECT_EQ(pushes, std::vector<int32>{0});
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, p.x + 5, p.y + 5);
    // The release lands inside the window but far from the button. The press is then abandoned and
    // the list still holds the single 0 from before.
    Send(qelTkEventType::MOUSE_BUTTON_UP, 390, 290);
    EXPECT_EQ(pushes, std::vector<int32>{0}) << "released elsewhere";

    ClickAt(t.x + 5, t.y + 5);
    ClickAt(t.x + 5, t.y + 5);
    EXPECT_EQ(toggles, (std::vector<int32>{1, 0}));
    // Setting the state by code posts nothing but does change what the next click toggles from.
    // The button is now down, so the click below reports 0, not 1.
    toggle->SetState(true);
    EXPECT_TRUE(toggle->GetState());
    EXPECT_EQ(toggles.size(), 2u) << "a state set by code reports nothing";
    ClickAt(t.x + 5, t.y + 5);
    EXPECT_EQ(toggles.back(), 0) << "a click after it releases";
}

TEST_F(EditorWidgets, SlidersShowValuesOutsideTheRangeAtTheirEnds) {
    qelTkBox* row = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, 0);
    float across = 0.0f;
    float upright = 0.0f;
    qelTkSlider* sideways = qelTkSlider::NewFloat(row, qelTkSliderType::HORIZONTAL, 0, &across, 512.0f, 32768.0f);
    qelTkSlider* vertical = qelTkSlider::NewFloat(row, qelTkSliderType::VERTICAL, 0x0A, &upright, 0.0f, 1.0f);
    window->Update();
    ASSERT_EQ(sideways->Width(), qelTkSlider::LENGTH);
    ASSERT_EQ(vertical->Height(), qelTkSlider::LENGTH);
    // The distance the handle can travel: at the maximum its leading edge stands one handle length
    // before the slider's end.
    const int32 track = qelTkSlider::LENGTH - qelTkSlider::HANDLE;
    struct Case {
        const char* name;
        float fraction;  // of the range; outside 0..1 on purpose
        int32 at;
    };
    const Case cases[] = {{"below", -3.0f, 0}, {"minimum", 0.0f, 0}, {"half", 0.5f, track / 2},
                          {"maximum", 1.0f, track}, {"above", 7.0f, track}};
    for (const Case& c : cases) {
        // The sliders are bound to these variables, so writing them moves the handle without an
        // event or an Update. Half gives 512 + 0.5 x 32256 = 16640 and a handle at track / 2;
        // "below" gives 512 - 3 x 32256 = -96256 and a handle at 0.
        across = 512.0f + c.fraction * (32768.0f - 512.0f);
        upright = c.fraction;
        EXPECT_EQ(sideways->HandlePosition(), c.at) << c.name;
        EXPECT_EQ(vertical->HandlePosition(), c.at) << c.name;
    }
    // Comparisons with NaN are false, so it slips through a clamp made of less-than and
    // greater-than tests, and converting it to an integer is undefined in C++. The slider has to
    // handle it apart and show its start.
    upright = NAN;
    EXPECT_EQ(vertical->HandlePosition(), 0) << "not a number";

    // A click puts the handle's middle under the pointer; a drag follows it
    // and stops at the ends.
    int32 changes = 0;
    sideways->Events().Add("slider-changed", Count, "%p", &changes);
    const qelTkRect r = sideways->DisplayRect();
    // Half a handle is added because the handle is centred under the pointer, leaving its edge at
    // track / 4 and the value at 512 + 8064 = 8576. The division is on integers, so the exact
    // quarter expected below needs a track length divisible by four.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + qelTkSlider::HANDLE / 2 + track / 4, r.y + 4);
    EXPECT_FLOAT_EQ(across, 512.0f + 0.25f * (32768.0f - 512.0f));
    // The pointer is far outside the 400 pixel window, yet the drag goes on and the value stops at
    // the maximum.
    Send(qelTkEventType::MOUSE_MOTION, r.x + 1000, r.y + 4);
    EXPECT_FLOAT_EQ(across, 32768.0f);
    Send(qelTkEventType::MOUSE_BUTTON_UP, r.x + 1000, r.y + 4);
    // One report for the press and one for the motion; the release changes no value and posts
    // nothing.
    EXPECT_EQ(changes, 2);
    const qelTkRect v = vertical->DisplayRect();
    // The last pixel lies beyond where the handle's middle can reach, so the value is clamped to
    // the end. An upright slider grows downwards.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, v.x + 4, v.y + v.h - 1);
    EXPECT_FLOAT_EQ(upright, 1.0f) << "the bottom of an upright slider";
    Send(qelTkEventType::MOUSE_BUTTON_UP, v.x + 4, v.y + v.h - 1);
}

TEST_F(EditorWidgets, AProgressBarShowsItsShareInWholePercentsAndNothingForAnEmptyRange) {
    struct Case {
        const char* name;
        int32 min, max, value;
        const char* text;
    };
    // Percents are cut, not rounded: 3 of 8 is 37.5 and shows 37%. The share is counted from the
    // minimum, so 150 in 100 to 300 is 50 / 200 = 25%. An empty or reversed range gives 0% and no
    // division by zero. The last case spans 4294967295, more than an int32 holds, so the
    // subtraction must be done in a wider type.
    const Case cases[] = {
        {"1 of 4", 0, 4, 1, "25%"},       {"3 of 8", 0, 8, 3, "37%"},      {"0 of 0", 0, 0, 0, "0%"},
        {"min 5 max 5", 5, 5, 5, "0%"},   {"max below min", 9, 2, 5, "0%"}, {"above", 0, 10, 40, "100%"},
        {"below", 10, 20, -3, "0%"},      {"offset", 100, 300, 150, "25%"},
        {"whole int range", INT_MIN, INT_MAX, 0, "50%"},
    };
    for (qelTkProgressBarType type : {qelTkProgressBarType::HORIZONTAL, qelTkProgressBarType::VERTICAL}) {
        qelTkProgressBar* bar = qelTkProgressBar::New(window, type, 0x5);
        for (const Case& c : cases) {
            // The same bar goes through all the cases and its limits change one at a time. Between
            // calls the range may be reversed, as when the minimum becomes 5 while the maximum is
            // still 0 from "0 of 0". The setters must accept that; the text is read after all
            // three are set.
            bar->SetMin(c.min);
            bar->SetMax(c.max);
            bar->SetValue(c.value);
            char text[16];
            bar->PercentText(text, sizeof(text));
            EXPECT_STREQ(text, c.text) << c.name;
        }
    }
    // Bound to a builder's counter, the bar follows it.
    qelTkProgressBar* bar = qelTkProgressBar::New(window, qelTkProgressBarType::HORIZONTAL, 0x5);
    int32 done = 0;
    bar->Vars().BindInt("value", &done);
    bar->SetMax(8);
    // No setter is called after this write: the bar reads the bound variable when asked. The
    // minimum was not set, so 50% for 4 of 8 also relies on it starting at 0.
    done = 4;
    EXPECT_EQ(bar->Percent(), 50);
    EXPECT_TRUE(bar->HasFlags(QEL_TK_WIDGET_HFILL));
}

TEST_F(EditorWidgets, APopupNearTheRightEdgeStaysInsideItsParentAndClosesWithoutAnAction) {
    // The parent covers x from 100 to 500 and y from 100 to 400, which is where the limits checked
    // below come from.
    qelTkWindow* parent = OpenWindow("parent", 100, 100, 400, 300);
    FixedWidget* owner = FixedWidget::New(parent, "owner", 400, 280);
    qelTkPopupMenu* popup = qelTkPopupMenu::New(owner);
    int32 runs = 0;
    popup->Root()->AddAction("First", nullptr, Count, "%p", &runs);
    popup->Root()->AddSeparator();
    popup->Root()->AddAction("Last", nullptr, Count, "%p", &runs);

    // Five pixels from both the right and the bottom edge, so the menu has to be moved on both
    // axes to fit.
    qelTkWindow* shown = popup->ShowAt(495, 395);
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->GetX(), 100);
    EXPECT_LE(shown->GetX() + shown->Width(), 500) << "kept inside the parent on the right";
    EXPECT_LE(shown->GetY() + shown->Height(), 400) << "and at the bottom";
    // The focus matters for the next step: Escape is sent to the focused window.
    EXPECT_EQ(qelTkFocusedWindow(), shown);

    // Escape closes it; so does a press outside, which goes no further.
    Key(QEL_TK_KEY_ESCAPE);
    EXPECT_FALSE(popup->IsShown());
    EXPECT_EQ(driver->PopupCount(), 0);
    shown = popup->ShowAt(150, 150);
    received.clear();
    // The result 1 says the press was taken, although it lies outside the pop-up. The loop below
    // then checks that no widget received it, the owner beneath the pointer included.
    EXPECT_EQ(ClickAt(300, 350), 1);
    EXPECT_FALSE(popup->IsShown());
    for (const std::string& line : received) EXPECT_EQ(line.find("mouse-button-down"), std::string::npos) << line;
    EXPECT_EQ(runs, 0);

    // The separator takes no click; a row with an action runs it once and closes the menu.
    shown = popup->ShowAt(150, 150);
    // The view is looked up in the window from the latest ShowAt, since the earlier windows have
    // been closed.
    qelTkMenuView* view = dynamic_cast<qelTkMenuView*>(shown->FirstChildWidget());
    ASSERT_NE(view, nullptr);
    const qelTkRect v = view->DisplayRect();
    // The middle of a row. The separator takes up a full row in this reckoning, so "First" is row
    // 0, the separator row 1 and "Last" row 2.
    auto rowY = [&](int32 row) { return v.y + qelTkMenuView::TOP_PADDING + row * view->RowHeight() + view->RowHeight() / 2; };
    ClickAt(v.x + 10, rowY(1));
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(runs, 0);
    ClickAt(v.x + 10, rowY(2));
    EXPECT_FALSE(popup->IsShown());
    EXPECT_EQ(runs, 1);
    // The fixture's window and the parent remain.
    EXPECT_EQ(driver->WindowCount(), 2) << "the pop-up's window is gone";
}

// The frame service drains the window queues once a frame: a hot key
// pressed in the frame a pop-up's row was chosen in (the pop-up's window
// still closing) runs on the window the pop-up belongs to.
TEST_F(EditorWidgets, AHotKeyInTheFrameAPopupRowWasChosenInRunsOnTheOwnersWindow) {
    qelTkMenu* bar = qelTkMenu::New(window, 0);
    int32 saves = 0;
    bar->Root()->AddItem("File")->AddActionKb("Save", nullptr, 's', QEL_TK_MOD_CTRL, Count, "%p", &saves);
    ASSERT_EQ(qelTkBindMenuHotkeys(window, bar->Root()), 1);
    FixedWidget* owner = FixedWidget::New(window, "owner", 400, 250);
    qelTkPopupMenu* popup = qelTkPopupMenu::New(owner);
    int32 chosen = 0;
    popup->Root()->AddAction("Only", nullptr, Count, "%p", &chosen);
    qelTkWindow* shown = popup->ShowAt(100, 100);
    // The pop-up holds the focus, so without special care the key sent below would go to a window
    // that is closing.
    ASSERT_EQ(qelTkFocusedWindow(), shown);
    qelTkMenuView* view = dynamic_cast<qelTkMenuView*>(shown->FirstChildWidget());
    ASSERT_NE(view, nullptr);
    const qelTkRect v = Laid(shown, view);

    const int32 rowY = v.y + qelTkMenuView::TOP_PADDING + view->RowHeight() / 2;
    // Sent directly, not through ClickAt, which would drain the queues and finish the closing
    // before the hot key arrives.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, v.x + 10, rowY);
    Send(qelTkEventType::MOUSE_BUTTON_UP, v.x + 10, rowY);
    ASSERT_EQ(chosen, 1);
    // The state this test is about: the action has run, but the pop-up's window still exists until
    // the queues are drained.
    ASSERT_TRUE(shown->IsClosing());
    SendKey(true, QEL_TK_KEY_LCTRL);
    // SendKey is used here and not Key, again because Key drains the queues.
    SendKey(true, 's', 's');
    SendKey(false, 's', 's');
    SendKey(false, QEL_TK_KEY_LCTRL);
    EXPECT_EQ(saves, 1) << "the key was not lost with the closing pop-up";
    EXPECT_EQ(qelTkFocusedWindow(), window);

    qelTkProcessQueues();
    EXPECT_EQ(driver->WindowCount(), 1) << "the pop-up's window is gone";
    SendKey(true, QEL_TK_KEY_LCTRL);
    // With the pop-up gone the draining no longer matters, so Key will do.
    Key('s', 's');
    SendKey(false, QEL_TK_KEY_LCTRL);
    EXPECT_EQ(saves, 2) << "and the keys stay with the window";
}

TEST_F(EditorWidgets, AMenuBarOpensItsMenusAndSubmenus) {
    qelTkMenu* bar = qelTkMenu::New(window, 0);
    qelTkMenuItem* view = bar->Root()->AddItem("View");
    qelTkMenuItem* sizes = view->AddItem("Grid Size");
    std::vector<int32> chosen;
    // The row number is bound after the list, and RecordState stores it, so chosen tells which row
    // was clicked though all three have the same label.
    for (int32 i = 1; i <= 3; i++) sizes->AddAction("size", nullptr, RecordState, "%p %i", &chosen, i);
    const qelTkRect r = Laid(window, bar);
    ClickAt(r.x + 3, r.y + 3);
    ASSERT_TRUE(bar->Tree().IsOpen(view));
    // The open menus are kept in a stack: views[0] hangs from the bar, views[1] is its submenu,
    // and depth is 0 when nothing is open.
    qelTkMenuView* rows = bar->Tree().views[0];
    const qelTkRect v = rows->DisplayRect();
    EXPECT_EQ(rows->GetWindow()->GetY(), r.y + r.h) << "below the bar";
    EXPECT_EQ(rows->GetWindow()->GetX(), r.x);
    // Resting on "Grid Size" opens its submenu to the right.
    Send(qelTkEventType::MOUSE_MOTION, v.x + 10, v.y + qelTkMenuView::TOP_PADDING + 2);
    qelTkProcessQueues();
    ASSERT_TRUE(bar->Tree().IsOpen(sizes));
    qelTkMenuView* sub = bar->Tree().views[1];
    const qelTkRect s = sub->DisplayRect();
    EXPECT_GE(s.x, v.x + v.w);
    // One row height below the first row, plus 2 pixels, falls in the second row, hence the 2
    // expected in chosen. Choosing there closes the whole stack, not just the submenu.
    ClickAt(s.x + 10, s.y + qelTkMenuView::TOP_PADDING + sub->RowHeight() + 2);
    EXPECT_EQ(chosen, std::vector<int32>{2});
    EXPECT_EQ(bar->Tree().depth, 0);
    // A second click on an open menu's label closes it.
    ClickAt(r.x + 3, r.y + 3);
    ClickAt(r.x + 3, r.y + 3);
    EXPECT_EQ(bar->Tree().depth, 0);
}

TEST_F(EditorWidgets, AHotKeyRunsItsActionOnlyWhileItsWindowHasTheFocus) {
    qelTkMenu* bar = qelTkMenu::New(window, 0);
    qelTkMenuItem* file = bar->Root()->AddItem("File");
    int32 news = 0;
    int32 replaced = 0;
    int32 grid = 0;
    file->AddActionKb("New", nullptr, 'n', QEL_TK_MOD_CTRL, Count, "%p", &news);
    file->AddSeparator();
    file->AddActionKb("Grid", nullptr, 'g', 0, Count, "%p", &grid);
    // The result counts the items that have keys: two here, as the separator has none.
    EXPECT_EQ(qelTkBindMenuHotkeys(window, bar->Root()), 2);
    window->FocusWindow();

    struct Press {
        const char* name;
        std::vector<int32> held;
        int32 key;
        int32 news, grid;
    };
    // The counters are not reset between presses, so each row gives running totals and the order
    // of the rows matters. Modifiers must match exactly, with either Ctrl key accepted: an added
    // Shift stops Ctrl+n, and an added Ctrl stops plain g.
    const Press presses[] = {
        {"Ctrl+n", {QEL_TK_KEY_LCTRL}, 'n', 1, 0},
        {"right Ctrl+n", {QEL_TK_KEY_RCTRL}, 'n', 2, 0},
        {"n alone", {}, 'n', 2, 0},
        {"Ctrl+Shift+n", {QEL_TK_KEY_LCTRL, QEL_TK_KEY_LSHIFT}, 'n', 2, 0},
        {"g", {}, 'g', 2, 1},
        {"Ctrl+g", {QEL_TK_KEY_LCTRL}, 'g', 2, 1},
    };
    for (const Press& p : presses) {
        for (int32 key : p.held) SendKey(true, key);
        Key(p.key, p.key);
        for (int32 key : p.held) SendKey(false, key);
        EXPECT_EQ(news, p.news) << p.name;
        EXPECT_EQ(grid, p.grid) << p.name;
    }

    // With another window focused the key does nothing here.
    qelTkWindow* other = OpenWindow("other", 500, 100, 200, 100);
    ASSERT_EQ(qelTkFocusedWindow(), other);
    // Ctrl stays down from here until after the focus has returned. The modifier state thus has to
    // be kept across the change of window for the second press of n to count.
    SendKey(true, QEL_TK_KEY_LCTRL);
    Key('n', 'n');
    EXPECT_EQ(news, 2);
    window->FocusWindow();
    Key('n', 'n');
    EXPECT_EQ(news, 3) << "focused again";
    SendKey(false, QEL_TK_KEY_LCTRL);

    // A second item of the same keys replaces the first.
    qelTkMenuItem* again = file->AddActionKb("New too", nullptr, 'n', QEL_TK_MOD_CTRL, Count, "%p", &replaced);
    EXPECT_TRUE(qelTkBindHotkey(window, again));
    SendKey(true, QEL_TK_KEY_LCTRL);
    Key('n', 'n');
    SendKey(false, QEL_TK_KEY_LCTRL);
    EXPECT_EQ(news, 3);
    EXPECT_EQ(replaced, 1);
}

TEST_F(EditorWidgets, TheFileDialogListsOneFolderAndChoosesByName) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "sub");
    // Besides the plain match there is a name of another type, a name starting with a dot that
    // must not be listed, and one with a percent sign, which would be mangled if a name were ever
    // used as a format string.
    for (const char* name : {"a.map", "b.txt", "100%.map", ".hidden.map"}) dir.Write(name, "x");
    char real[PATH_MAX];
    // The dialog reports resolved paths, and a temporary folder may be reached through a symbolic
    // link, so the expected paths are built from the resolved name.
    ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);

    struct Case {
        const char* name;
        uint32 flags;
        const char* typed;
        bool chosen;
        const char* reason;  // the error box's, when a load dialog refuses the name
    };
    // A load dialog refuses a name that does not exist, while a save dialog accepts it. An empty
    // name does nothing at all: no path, no error box, and the dialog stays open.
    const Case cases[] = {
        {"load, existing", 0x3B02, "a.map", true, nullptr},
        {"load, missing", 0x3B02, "c.map", false, "No such file or directory"},
        {"save, existing", 0x3B0A, "a.map", true, nullptr},
        {"save, new", 0x3B0A, "c.map", true, nullptr},
        {"load, percent", 0x3B02, "100%.map", true, nullptr},
        {"load, nothing typed", 0x3B02, "", false, nullptr},
    };
    for (const Case& c : cases) {
        qelTkWindow* box = OpenWindow("dialog", 100, 50, 500, 400, 0x1801);
        qelTkFileDialog* dialog = qelTkFileDialog::New(box, c.flags);
        // The extension is given here as ".map" and in the next test as "*.map"; both forms filter
        // the list.
        dialog->AddType("Qel Sorvan 2 ZT Map Files", ".map");
        ASSERT_TRUE(dialog->SetDirectory(dir.Path().c_str())) << c.name;
        std::vector<std::string> paths;
        dialog->Events().Add("file-chosen", [](const qelTkEvent& event) {
            static_cast<std::vector<std::string>*>(event.Ptr(1))->push_back(event.String(2));
        }, "%p", &paths);
        std::vector<std::string> listed;
        for (int32 i = 0; i < dialog->List()->Count(); i++) listed.push_back(dialog->List()->ItemAt(i)->text);
        // The way up comes first, then folders, then the matching files by name, where "100%.map"
        // sorts before "a.map".
        EXPECT_EQ(listed, (std::vector<std::string>{"..", "sub", "100%.map", "a.map"})) << c.name;
        // The field has the focus without a click, which is what lets Type reach it.
        EXPECT_TRUE(dialog->Field()->IsFocused()) << c.name;

        Type(c.typed);
        // Cleared between typing and Return, so the messages collected below come from the attempt
        // to choose.
        lines.clear();
        Key(QEL_TK_KEY_RETURN);
        if (c.chosen) {
            EXPECT_EQ(paths, std::vector<std::string>{std::string(real) + "/" + c.typed}) << c.name;
            EXPECT_EQ(driver->WindowCount(), 1) << c.name << ": the dialog's window closes";
            // The dialog was closed and its window drained by Key, so there is nothing left to
            // clean up and dialog must not be used any more.
            continue;
        }
        EXPECT_TRUE(paths.empty()) << c.name;
        EXPECT_STREQ(dialog->Field()->GetText(), c.typed) << c.name << ": the name stays to be mended";
        std::vector<std::string> said;
        for (const std::string& line : lines) {
            // 12 is the length of "ui: message ", leaving the quoted text.
            if (line.rfind("ui: message ", 0) == 0) said.push_back(line.substr(12));
        }
        if (c.reason) {
            const std::string path = std::string(real) + "/" + c.typed;
            // The outer quotes are the log's and the inner ones belong to the message; the log
            // does not escape them.
            EXPECT_EQ(said, std::vector<std::string>{"\"Could not open \"" + path + "\": " + c.reason + "\""}) << c.name;
            ASSERT_EQ(driver->WindowCount(), 3) << c.name << ": the dialog and the box";
        } else {
            EXPECT_TRUE(said.empty()) << c.name;
            ASSERT_EQ(driver->WindowCount(), 2) << c.name;
        }
        // The box and the dialog go; the next case starts with the test's window alone.
        std::vector<qelTkWindow*> opened;
        // The windows are collected first and closed afterwards, so that closing cannot disturb
        // the sibling links while they are being walked.
        for (qelTkObject* child = driver->GetFirstChild(); child; child = child->GetNextSibling()) {
            auto* other = dynamic_cast<qelTkWindow*>(child);
            if (other && other != window) opened.push_back(other);
        }
        for (qelTkWindow* other : opened) other->Close();
        qelTkProcessQueues();
    }
}

TEST_F(EditorWidgets, TheFileDialogEntersFoldersAndWarnsOnceAboutOneItCannotList) {
    TempDir dir;
    dir.Write("sub/inner.map", "x");
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
    qelTkWindow* box = OpenWindow("dialog", 100, 50, 500, 400, 0x1801);
    qelTkFileDialog* dialog = qelTkFileDialog::New(box, 0x3B02);
    dialog->AddType("Maps", "*.map");
    dialog->SetDirectory(dir.Path().c_str());
    Type("sub");
    // A folder's name typed into the field enters that folder and does not count as a choice.
    Key(QEL_TK_KEY_RETURN);
    EXPECT_EQ(std::string(dialog->GetDirectory()), std::string(real) + "/sub");
    // The two rows are ".." and the file.
    ASSERT_EQ(dialog->List()->Count(), 2);
    EXPECT_STREQ(dialog->List()->ItemAt(1)->text, "inner.map");
    // A double click on ".." goes back up.
    window->Update();
    // The dialog's own window has to be laid out before the list's rectangle can be used to aim
    // the clicks.
    box->Update();
    const qelTkRect list = dialog->List()->DisplayRect();
    ClickAt(list.x + 5, list.y + 2);
    ClickAt(list.x + 5, list.y + 2);
    EXPECT_STREQ(dialog->GetDirectory(), real);
    EXPECT_EQ(driver->WindowCount(), 2);

    lines.clear();
    // The "%s" checks that the name reaches the warning as plain text and is not expanded as a
    // format.
    const std::string missing = std::string(real) + "/no such folder %s";
    EXPECT_FALSE(dialog->SetDirectory(missing.c_str()));
    // After a failure the list is left empty, without even the ".." row.
    EXPECT_EQ(dialog->List()->Count(), 0);
    EXPECT_EQ(lines, std::vector<std::string>{"warning: qelTkFileDialog: cannot list the folder \"" + missing + "\""});
    EXPECT_FALSE(dialog->SetDirectory((std::string(real) + "/sub/inner.map").c_str())) << "a file is no folder";
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(EditorWidgets, AFolderListingStopsAtTenThousandEntriesWithANote) {
    TempDir dir;
    // The loop includes MAX_ENTRIES itself, so it makes one file more than the limit and the cut
    // has to happen.
    for (int32 i = 0; i <= qelTkFileDialog::MAX_ENTRIES; i++) {
        FILE* file = fopen(dir.File("m" + std::to_string(i) + ".map").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fclose(file);
    }
    qelTkWindow* box = OpenWindow("dialog", 100, 50, 500, 400, 0x1801);
    qelTkFileDialog* dialog = qelTkFileDialog::New(box, 0x3B02);
    lines.clear();
    dialog->SetDirectory(dir.Path().c_str());
    // No file type was added, so every file counts towards the list, and ".." comes on top of the
    // limit.
    EXPECT_EQ(dialog->List()->Count(), 1 + qelTkFileDialog::MAX_ENTRIES) << "\"..\" and 10,000 files";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("more than 10000 entries"), std::string::npos) << lines[0];
}

TEST_F(EditorWidgets, TheWindowLogNamesWhatIsShownRecaptionedClosedAndSaid) {
    lines.clear();
    // Made by hand so that it can be given a caption and a place before it is shown.
    qelTkWindow* shown = qelTkWindow::New(driver, 0x1B01);
    shown->SetCaption("%s", "Sky Layer Properties");
    shown->SetGeometry(320, 120, 640, 480);
    EXPECT_TRUE(lines.empty()) << "nothing before it is shown";
    shown->ShowWindow();
    // Setting the caption it already has logs nothing, which is why five lines are expected below
    // and not six.
    shown->SetCaption("%s", "Sky Layer Properties");
    shown->SetCaption("%s", "100% of \"it\"");
    // The closing is logged by this call itself: no queue has been drained when the lines are
    // checked.
    shown->Close();
    // The text holds "%s" and "%n" with no arguments behind them, so it must be treated as plain
    // text all the way to the log.
    qelTkWindow* box = qelTkTextMessage(qelTkMessageBoxKind::INFO, "A region must be selected %s %n");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ui: shown \"Sky Layer Properties\" 320 120 640 480");
    EXPECT_EQ(lines[1], "ui: caption \"100% of \"it\"\"");
    EXPECT_EQ(lines[2], "ui: closed \"100% of \"it\"\"");
    EXPECT_EQ(lines[3], "ui: message \"A region must be selected %s %n\"");
    // Just the start is compared, because the box's place and size follow from its layout.
    EXPECT_EQ(lines[4].rfind("ui: shown \"Information\" ", 0), 0u) << lines[4];
    EXPECT_TRUE(box->IsModal());

    // Its "Ok" closes it.
    box->Update();
    qelTkWidget* ok = nullptr;
    box->WalkWidgets([&](qelTkWidget& widget) {
        if (auto* button = dynamic_cast<qelTkButton*>(&widget)) ok = button;
        // Returning true keeps the walk going, so ok ends up as the last button found.
        return true;
    });
    ASSERT_NE(ok, nullptr);
    const qelTkRect r = ok->DisplayRect();
    ClickAt(r.x + 2, r.y + 2);
    EXPECT_EQ(lines.back(), "ui: closed \"Information\"");

    // A caption longer than the window keeps is cut in its buffer, and
    // logged as cut.
    const std::string longCaption(300, 'c');
    qelTkWindow* wide = OpenWindow("wide", 0, 0, 100, 100);
    wide->SetCaption("%s", longCaption.c_str());
    // The buffer's last byte is for the terminating zero, so CAPTION_SIZE - 1 characters remain.
    // The 300 typed here must stay longer than that for anything to be cut.
    EXPECT_EQ(std::string(wide->GetCaption()), longCaption.substr(0, qelTkWindow::CAPTION_SIZE - 1));
    EXPECT_EQ(lines.back(), "ui: caption \"" + longCaption.substr(0, qelTkWindow::CAPTION_SIZE - 1) + "\"");
}

}  // namespace toolkitEditorWidgetsTest
