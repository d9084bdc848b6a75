// The toolkit's button, check box and tree list on the recording driver and
// the fake clock: what each reports for presses, releases, keys and time,
// and what the tree list keeps and draws.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkitGuiFixture.h"

namespace toolkitWidgetTest {

// Gives each test one untitled window, W, to put its widgets in, and a list of reported integers.
// Tests attach Record to a widget, ask Laid where it ended up, send input there and compare the
// reports.
class WidgetTest : public GuiTest {
protected:
    // The base class has to be set up before OpenWindow is used.
    void SetUp() override {
        GuiTest::SetUp();
        window = OpenWindow("W", 0, 0, 400, 300, QEL_TK_WINDOW_NO_TITLE);
    }

    // Records the first integer argument of each event of the name.
    void Record(qelTkObject* object, const char* name) {
        // The handler captures nothing; the list reaches it as the bound "%p" argument, number 1.
        // The event's own arguments follow, so Int(2) is the first of them.
        object->Events().Add(name, [](const qelTkEvent& event) {
            static_cast<std::vector<int32>*>(event.Ptr(1))->push_back(event.Int(2));
        }, "%p", &reports);
    }

    // Positions are known only after the window has laid out its widgets, so the update comes
    // before the rectangle is read.
    qelTkRect Laid(qelTkWidget* widget) {
        window->Update();
        return widget->DisplayRect();
    }

    qelTkWindow* window = nullptr;
    std::vector<int32> reports;
};

struct ButtonCase {
    const char* name;
    uint32 flags;
    // 'p' press inside, 'r' release inside, 'o' release outside, 'l' leave
    // while pressed, digits: the fake clock moves on by that many 100 ms.
    const char* steps;
    // The reports in order: 1 for pushed, 0 for let go.
    std::vector<int32> expected;
};

// Plays each script on a button of its own. An outside release reports nothing, and neither does
// an inside one after the pointer has left. A sticky button reports on presses alone: "prpr" gives
// 1 at the first press and 0 at the second.
TEST_F(WidgetTest, ButtonReportsFollowTheMouse) {
    // The key-repeat delay is 250 ms, the interval 35 ms.
    const ButtonCase cases[] = {
        {"press and release inside", 0, "pr", {1, 0}},
        {"released outside", 0, "po", {1}},
        {"left while pressed", 0, "plr", {1}},
        {"sticky toggles", QEL_TK_BUTTON_STICKY, "prpr", {1, 0}},
        {"repeat", QEL_TK_BUTTON_REPEAT, "p22r", {1, 1, 1, 1, 1, 1, 0}},
    };
    for (const ButtonCase& c : cases) {
        reports.clear();
        // Every script starts from the same time, so the repeat timing does not depend on the rows
        // before it.
        FakeClock::now = 1000;
        qelTkButton* button = qelTkButton::New(window, c.flags, "Push");
        Record(button, "button-pushed");
        const qelTkRect r = Laid(button);
        const int32 cx = r.x + r.w / 2;
        const int32 cy = r.y + r.h / 2;
        for (const char* step = c.steps; *step; step++) {
            switch (*step) {
                case 'p': Send(qelTkEventType::MOUSE_BUTTON_DOWN, cx, cy); break;
                case 'r': Send(qelTkEventType::MOUSE_BUTTON_UP, cx, cy); break;
                // (390, 290) is near the window's far corner, away from the button at whose centre
                // the presses land.
                case 'o': Send(qelTkEventType::MOUSE_BUTTON_UP, 390, 290); break;
                case 'l': Send(qelTkEventType::MOUSE_MOTION, 390, 290); break;
                default:
                    // "22" is two runs of 200 ms. Steps of 5 ms land exactly on each due time,
                    // since 250 and 35 are both multiples of 5.
                    for (int i = 0; i < (*step - '0') * 100; i += 5) qelTkProcessTimeouts(FakeClock::now += 5);
            }
        }
        // Repeat: 1 at the press, at 250 ms, then every 35 ms (285, 320, 355
        // and 390) until the release at 400 ms.
        EXPECT_EQ(reports, c.expected) << c.name;
        // Removed so that the next row's button does not share the window with this one.
        button->Destroy();
    }
}

TEST_F(WidgetTest, ButtonStateBindingsInversionKeysAndDisabling) {
    uint8 bound = 0;
    qelTkButton* button = qelTkButton::New(window, QEL_TK_BUTTON_STICKY, "Bound");
    // Ties the state to the variable: a press on the button shows up in bound, with no release
    // needed for a sticky one.
    button->Vars().BindUint8("state", &bound);
    Record(button, "button-pushed");
    const qelTkRect r = Laid(button);
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 2, r.y + 2);
    EXPECT_EQ(bound, 1);

    uint32 word = 0;
    qelTkButton* flag = qelTkButton::New(window, QEL_TK_BUTTON_STICKY | QEL_TK_BUTTON_INVERT_STATE, "Flag");
    // Only bit 0x10 stands for the state. The word starts at 0, so the inverted button starts
    // down; the press lets it up and thereby sets the bit.
    flag->Vars().BindFlag("state", &word, 0x10);
    EXPECT_TRUE(flag->GetState()) << "an inverted button shows a clear bit as down";
    const qelTkRect f = Laid(flag);
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, f.x + 2, f.y + 2);
    EXPECT_FALSE(flag->GetState());
    EXPECT_EQ(word, 0x10u);

    // Keys go to the focused widget. The button is down from the mouse press above, so Return
    // gives a single 0, and the key's release adds nothing.
    button->Focus();
    reports.clear();
    SendKey(true, QEL_TK_KEY_RETURN);
    SendKey(false, QEL_TK_KEY_RETURN);
    EXPECT_EQ(reports, (std::vector<int32>{0})) << "Return presses the focused sticky button: it toggles back";

    reports.clear();
    button->Disable();
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 2, r.y + 2);
    Send(qelTkEventType::MOUSE_BUTTON_UP, r.x + 2, r.y + 2);
    EXPECT_TRUE(reports.empty()) << "a disabled button ignores the mouse";
}

// Binds both buttons to one variable and changes it behind their backs. The first clock step comes
// before the change and the second after it, so a single redraw of the plain button can be put
// down to the change.
TEST_F(WidgetTest, TheStatePollRedrawsOnlyButtonsThatAreNotExclusive) {
    int32 shared = 0;
    qelTkButton* plain = qelTkButton::New(window, 0, "Plain");
    qelTkButton* exclusive = qelTkButton::New(window, QEL_TK_BUTTON_EXCLUSIVE, "Exclusive");
    plain->Vars().BindInt("state", &shared);
    exclusive->Vars().BindInt("state", &shared);
    FakeClock::now += 150;
    qelTkProcessTimeouts(FakeClock::now);
    shared = 1;
    FakeClock::now += 150;
    qelTkProcessTimeouts(FakeClock::now);
    EXPECT_EQ(plain->PollRedraws(), 1);
    EXPECT_EQ(exclusive->PollRedraws(), 0);
}

// Two presses with no release between them give 1 and 0, so the box toggles on the press itself.
// Once disabled, neither the mouse nor Space adds a report.
TEST_F(WidgetTest, CheckBoxesToggleUnlessDisabled) {
    qelTkCheckbox* box = qelTkCheckbox::New(window, 0, "Check");
    Record(box, "checkbox-changed");
    const qelTkRect r = Laid(box);
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 2, r.y + 2);
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 2, r.y + 2);
    EXPECT_EQ(reports, (std::vector<int32>{1, 0}));
    box->Disable();
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 2, r.y + 2);
    SendKey(true, QEL_TK_KEY_SPACE);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_FALSE(box->GetState());
    EXPECT_TRUE(qelTkCheckbox::New(window, QEL_TK_CHECKBOX_SET, "Set")->GetState());
}

TEST_F(WidgetTest, TreeListItemsSelectionAndScrolling) {
    qelTkTlist* list = qelTkTlist::New(window, 0x70);
    EXPECT_EQ(list->GetListFlags(), 0x70u);
    int payload = 7;
    // root and child are used after further rows are added, so items must keep their addresses as
    // the list grows.
    qelTkTlistItem* root = list->Add("levels/", 0);
    qelTkTlistItem* child = list->Add("100%s_done.map", 1, &payload);
    // Goes through formatting and becomes "row 3", whereas Add keeps its text as given, percent
    // signs included.
    list->AddFormatted(nullptr, "row %d", 3);
    EXPECT_EQ(root->depth, 0);
    EXPECT_EQ(child->depth, 1);
    EXPECT_EQ(child->p1, &payload);
    EXPECT_STREQ(child->text, "100%s_done.map") << "plain text is no format";
    EXPECT_EQ(list->FindText("row 3"), list->ItemAt(2));
    // A search compares the whole text: "row" is only the start of "row 3" and finds nothing.
    EXPECT_EQ(list->FindText("row"), nullptr);
    std::string tooLong(400, 'x');
    // The text is cut to leave room for the terminating zero. This Add also makes the fourth row,
    // index 3, which the steps below count on.
    EXPECT_EQ(strlen(list->Add(tooLong.c_str())->text), static_cast<size_t>(qelTkTlistItem::MAX_TEXT - 1));

    const qelTkRect r = Laid(list);
    std::vector<void*> selected;
    list->Events().Add("tlist-selected", [](const qelTkEvent& event) {
        static_cast<std::vector<void*>*>(event.Ptr(1))->push_back(event.Ptr(2));
    }, "%p", &selected);
    list->Focus();
    SendKey(true, QEL_TK_KEY_UP);
    EXPECT_EQ(list->SelectedItem(), root) << "the first press selects the first row";
    SendKey(true, QEL_TK_KEY_UP);
    EXPECT_EQ(list->SelectedItem(), root) << "and Up stays at the top";
    // From row 0 three presses reach row 3, and the other three change nothing.
    for (int i = 0; i < 6; i++) SendKey(true, QEL_TK_KEY_DOWN);
    EXPECT_EQ(list->SelectedItem(), list->ItemAt(3)) << "Down stops at the bottom";
    // One for the root and three on the way down; the presses that stopped at either end reported
    // nothing.
    EXPECT_EQ(selected.size(), 4u) << "one report per change";

    // With the list at its top, row 1 starts one row height down, so the press below falls on
    // child.
    list->ScrollToTop();
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 5, r.y + list->RowHeight() + 2);
    EXPECT_EQ(list->SelectedItem(), child);
    EXPECT_EQ(selected.back(), child);
    list->Delete(child);
    // Deleting the selected item leaves no selection; it does not pass to a neighbour.
    EXPECT_EQ(list->SelectedItem(), nullptr);
    EXPECT_EQ(list->Count(), 3);
}

TEST_F(WidgetTest, OfTenThousandRowsOnlyThoseInViewAreDrawn) {
    qelTkFont* font = qelTkFont::Fetch("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12);
    // The test needs this font file on the machine and stops here if it cannot be loaded.
    ASSERT_NE(font, nullptr);
    qelTkTlist* list = qelTkTlist::New(window, 0x70);
    list->SetFont(font);
    list->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    for (int i = 0; i < 10000; i++) list->AddFormatted(nullptr, "item %d", i);
    const qelTkRect r = Laid(list);
    const int32 rows = list->VisibleRows();
    ASSERT_GT(rows, 0);
    // Integer division: a row cut off by the lower edge does not count as visible.
    EXPECT_EQ(rows, r.h / list->RowHeight());
    list->Focus();
    // Button 5 is the wheel turned down; the list moves from offset 0 by WHEEL_ROWS.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + 5, r.y + 5, 5);
    EXPECT_EQ(list->Offset(), qelTkTlist::WHEEL_ROWS) << "the wheel scrolls";
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, r.x + r.w - 2, r.y + r.h - 1);
    // The end is the last full page, not the last row: with 20 rows in view it would be offset
    // 9980.
    EXPECT_EQ(list->Offset(), 10000 - rows) << "the bottom of the scroll bar is the end";
    list->ScrollToTop();
    EXPECT_EQ(list->Offset(), 0);
    // Emptied so that the blits counted below come from this one drawing pass: one per visible
    // row, not 10000.
    driver->log.clear();
    qelTkRenderWindows();
    EXPECT_EQ(static_cast<int32>(driver->Lines("blit-from").size()), rows);
    list->Destroy();
    font->Release();
}

TEST_F(WidgetTest, TextBoxesEditOneLine) {
    qelTkTextbox* box = qelTkTextbox::New(window, 0, nullptr);
    std::vector<std::string> events;
    // Both names feed one list, which keeps the order of changes and Return.
    for (const char* name : {"textbox-postchg", "textbox-return"}) {
        box->Events().Add(name, [](const qelTkEvent& event) {
            static_cast<std::vector<std::string>*>(event.Ptr(1))->push_back(event.GetName());
        }, "%p", &events);
    }
    box->Focus();
    // Typing gives "abc". Left and Backspace remove the b, Home and x make "xac". Five edits post
    // five changes; moving the cursor and F1 post none, and Return posts its own event without
    // putting its character 13 into the text.
    for (int32 c : {'a', 'b', 'c'}) SendKey(true, c, c);
    SendKey(true, QEL_TK_KEY_LEFT);
    SendKey(true, QEL_TK_KEY_BACKSPACE);
    SendKey(true, QEL_TK_KEY_HOME);
    SendKey(true, 'x', 'x');
    SendKey(true, QEL_TK_KEY_F1);
    SendKey(true, QEL_TK_KEY_RETURN, 13);
    EXPECT_STREQ(box->GetText(), "xac");
    EXPECT_EQ(events, (std::vector<std::string>{"textbox-postchg", "textbox-postchg", "textbox-postchg",
                                                "textbox-postchg", "textbox-postchg", "textbox-return"}));
    // A read-only box can have the focus, but typing leaves its text empty.
    qelTkTextbox* locked = qelTkTextbox::New(window, QEL_TK_TEXTBOX_READONLY, nullptr);
    locked->Focus();
    SendKey(true, 'q', 'q');
    EXPECT_STREQ(locked->GetText(), "");
}

TEST_F(WidgetTest, ACombosChoicePostsOnceWhicheverWayItIsMade) {
    qelTkFont* font = qelTkFont::Fetch("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12);
    ASSERT_NE(font, nullptr);
    qelTkCombo* combo = qelTkCombo::New(window, 0, nullptr);
    combo->Textbox()->SetFont(font);
    combo->List()->SetFont(font);
    qelTkTlistItem* low = combo->List()->Add("Low");
    qelTkTlistItem* high = combo->List()->Add("Very high");
    std::vector<void*> chosen;
    combo->Events().Add("combo-selected", [](const qelTkEvent& event) {
        static_cast<std::vector<void*>*>(event.Ptr(1))->push_back(event.Ptr(2));
    }, "%p", &chosen);

    // Choosing from code posts the event once and copies the item's text into the text box.
    combo->List()->Select(high);
    EXPECT_EQ(chosen, (std::vector<void*>{high}));
    EXPECT_STREQ(combo->Textbox()->GetText(), "Very high");

    const qelTkRect button = Laid(combo->Button());
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, button.x + 2, button.y + 2);
    Send(qelTkEventType::MOUSE_BUTTON_UP, button.x + 2, button.y + 2);
    // The popup opens only once the queues have run.
    qelTkProcessQueues();
    ASSERT_TRUE(combo->IsExpanded());
    // The list sits in the popup, a window apart from W, so that window needs its own layout
    // before the list's rectangle is read.
    qelTkWindow* popup = combo->List()->GetWindow();
    popup->Update();
    const qelTkRect list = combo->List()->DisplayRect();
    // Two pixels below the list's top is the first row, "Low". One more event is posted, and the
    // popup is closed after the drain.
    Send(qelTkEventType::MOUSE_BUTTON_DOWN, list.x + 4, list.y + 2);
    qelTkProcessQueues();
    EXPECT_EQ(chosen, (std::vector<void*>{high, low}));
    EXPECT_STREQ(combo->Textbox()->GetText(), "Low");
    EXPECT_FALSE(combo->IsExpanded());

    // The hint makes room for the widest text.
    qelTkPushTextState();
    // Set between the push and the pop, so that measuring does not change the font for later text.
    qelTkTextFont(font);
    const int32 widest = qelTkMeasureText("Very high").w;
    qelTkPopTextState();
    combo->SizeHint("Very high", 4);
    EXPECT_GE(combo->Textbox()->SizeRequest().w, widest);
    combo->Destroy();
    // Drained after the combo is destroyed and before the test gives up its font.
    qelTkProcessQueues();
    font->Release();
}

}  // namespace toolkitWidgetTest
