// Option rows built from control tables on the real GUI: the end record,
// row numbering, each control reading and writing its cvar, the binding
// text, and the row keys with their capture.

#include <cmath>
#include <string>

#include "menuFixture.h"
#include "core/cvar.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetScrollBox.h"

using namespace gltest;

// Builds option pages from control tables and checks that rows, widgets and cvars stay in step.
// The fixture's Open leaves the table, its count and the numbering flag in file-level variables
// and opens the test page by class name; the page's Build then picks them up, since a page opened
// by name is given no arguments. Building writes its results back into the table's records, so the
// tests read the widgets, ranges, rows and descriptions from there. The tests then send keys or
// events to the rows and compare the cvars with what the widgets show.
qelCvar optest_check("optest_check", "1", "a test check box", CVF_BOOL);
qelCvar optest_cycle("optest_cycle", "7", "a test cycle box", CVF_INT);
qelCvar optest_float("optest_float", "0.5", "a test float slider", CVF_FLOAT, 0.0f, 1.0f);
qelCvar optest_int("optest_int", "200", "a test integer slider", CVF_INT, 0.0f, 255.0f);

namespace optionControlsTest {

constexpr int32 LEFT_KEY = 'h';
constexpr int32 RIGHT_KEY = 'l';
constexpr int32 DOWN_KEY = 'j';
constexpr int32 BACK_KEY = 'q';

const char* const CYCLE_VALUES[] = {"1", "2", "3"};
// Values and labels pair up by index: the item at index 1 shows "Two" and stores "2".
const char* const CYCLE_LABELS[] = {"One", "Two", "Three"};
const qelUIControlOptions CYCLE_OPTIONS = {CYCLE_VALUES, CYCLE_LABELS, 3};

qelUIMenuControl* s_table = nullptr;
int32 s_count = 0;
bool s_number = true;

// A page whose rows are the test's table.
class qelTestControlPage : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelTestControlPage)
public:
    void Build() override {
        qelTkBox* box = qelTkBox::New(m_pWindow, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        BuildControls(this, box, s_table, s_count, s_number);
        qelUIMenuInstance::Build();
    }
};
// The menu manager finds the page by this class name, so the string passed in Open has to match
// it.
QEL_DEFINE_CLASS(qelTestControlPage, qelUIMenuInstance);

// The braces start the record empty, so a control has no options, step, binding or flags until a
// test fills them in. The name doubles as the label.
qelUIMenuControl Control(int32 type, const char* name, const char* target, int32 column = 1, int32 row = 0) {
    qelUIMenuControl control{};
    control.type = type;
    control.name = name;
    control.label = name;
    control.target = target;
    control.column = column;
    control.row = row;
    return control;
}

class OptionControls : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        qelActions::Bind(LEFT_KEY, "menu_left");
        qelActions::Bind(RIGHT_KEY, "menu_right");
        qelActions::Bind(DOWN_KEY, "menu_down");
        qelActions::Bind(BACK_KEY, "*menu_back");
    }
    void TearDown() override {
        MenuTest::TearDown();
        // The cvars are file-level and outlive a test, so a value changed by one test must not
        // reach the next.
        for (qelCvar* cvar : {&optest_check, &optest_cycle, &optest_float, &optest_int}) cvar->Set(cvar->defaultValue);
    }
    // The variables have to be set before the manager opens the page, because Build reads them
    // during that call.
    qelUIMenuInstance* Open(qelUIMenuControl* table, int32 count, bool number = true) {
        s_table = table;
        s_count = count;
        s_number = number;
        g_pMenuManager->Open("qelTestControlPage");
        return Current();
    }
    // The row of the control, highlighted, with the key pressed on it.
    static QelHotBox* RowOf(qelUIMenuInstance* menu, const qelUIMenuControl& control) {
        return static_cast<QelHotBox*>(menu->m_pNavigator->At(control.column, control.row));
    }
    // The focus moves first, so the key arrives at a highlighted row. The row is returned so that
    // a test can send it further keys during a capture.
    static QelHotBox* Press(qelUIMenuInstance* menu, const qelUIMenuControl& control, int32 symbol) {
        menu->m_pNavigator->Focus(control.column, control.row);
        QelHotBox* row = RowOf(menu, control);
        Key(row, symbol);
        return row;
    }
    int32 Played(const char* name) const {
        int32 count = 0;
        for (const auto& played : m_sound.played) count += played.name == name ? 1 : 0;
        return count;
    }
};

INSTANTIATE_TEST_SUITE_P(Emulated, OptionControls, testing::Values(false), ModeName);

TEST_P(OptionControls, AnEndRecordStopsTheTableAndNumberingKeepsColumns) {
    // Both controls ask for row 9, but numbering gives them rows 0 and 1 and leaves their columns
    // as they are.
    qelUIMenuControl table[] = {Control(UI_CONTROL_CHECKBOX, "a", "optest_check", 1, 9),
                                Control(UI_CONTROL_CHECKBOX, "b", "optest_check", 2, 9),
                                Control(UI_CONTROL_END, "end", nullptr), Control(UI_CONTROL_CHECKBOX, "c", "optest_check")};
    qelUIMenuInstance* menu = Open(table, 4);
    ASSERT_EQ(Rows(menu).size(), 2u);
    EXPECT_NE(menu->m_pNavigator->At(1, 0), nullptr);
    EXPECT_NE(menu->m_pNavigator->At(2, 1), nullptr);
    // The record after the end one is never built, so its widget stays null.
    EXPECT_EQ(table[3].widget, nullptr);
    // The page refers to the test's own array and not to a copy. The count stays at the 4 passed
    // in, with the end record and what follows it included.
    EXPECT_EQ(menu->m_pControlTable, table);
    EXPECT_EQ(menu->m_controlCount, 4);

    qelUIMenuControl kept[] = {Control(UI_CONTROL_CHECKBOX, "a", "optest_check", 1, 4),
                               Control(UI_CONTROL_CHECKBOX, "b", "optest_check", 1, 6),
                               Control(UI_CONTROL_CHECKBOX, "c", "optest_check", 3, 5)};
    g_pMenuManager->CloseAll();
    // Without numbering the rows 4, 6 and 5 are used as given, gaps and all.
    menu = Open(kept, 3, false);
    EXPECT_NE(menu->m_pNavigator->At(1, 4), nullptr);
    EXPECT_NE(menu->m_pNavigator->At(1, 6), nullptr);
    EXPECT_NE(menu->m_pNavigator->At(3, 5), nullptr);
    g_pMenuManager->CloseAll();
    // The same table once more, now numbered. The new rows are written into the records and run on
    // across columns, so the third control lands at column 3, row 2.
    menu = Open(kept, 3, true);
    EXPECT_EQ(kept[0].row, 0);
    EXPECT_EQ(kept[1].row, 1);
    EXPECT_EQ(kept[2].row, 2);
    EXPECT_EQ(kept[2].column, 3);
    EXPECT_NE(menu->m_pNavigator->At(3, 2), nullptr);
}

TEST_P(OptionControls, RowsAlternateTheirShadeAndNameTheirWidgets) {
    qelUIMenuControl table[] = {Control(UI_CONTROL_CHECKBOX, "cb", "optest_check"),
                                Control(UI_CONTROL_SLIDER, "sl", "optest_float"),
                                Control(UI_CONTROL_CYCLE, "cy", "optest_cycle"),
                                Control(UI_CONTROL_BUTTON, "bt", "")};
    table[2].options = &CYCLE_OPTIONS;
    qelUIMenuInstance* menu = Open(table, 4);
    // The two values differ in 0x20 alone, the bit that alternates from row to row; the mask
    // leaves out the bits above 0x7f.
    EXPECT_EQ(RowOf(menu, table[0])->m_boxFlags & 0x7f, 0x13u);
    EXPECT_EQ(RowOf(menu, table[1])->m_boxFlags & 0x7f, 0x33u);
    EXPECT_NE((qelUIControlMap::FindTyped<ag_qel_checkbox>(menu->m_pControlMap, "cb")), nullptr);
    EXPECT_NE((qelUIControlMap::FindTyped<ag_qel_sliderbar>(menu->m_pControlMap, "sl")), nullptr);
    EXPECT_NE((qelUIControlMap::FindTyped<ag_qel_cycleBox>(menu->m_pControlMap, "cy")), nullptr);
    EXPECT_NE((qelUIControlMap::FindTyped<ag_qel_button>(menu->m_pControlMap, "bt")), nullptr);
    for (const auto& control : table) {
        ASSERT_NE(control.widget, nullptr) << control.name;
        // The row's box takes the focus and the keys, so the widget inside it must not take the
        // focus itself.
        EXPECT_FALSE(control.widget->HasFlags(QEL_TK_WIDGET_FOCUSABLE)) << control.name;
    }
    // The record had no description; building filled it in from the cvar's own.
    EXPECT_STREQ(table[0].description, "a test check box");
}

TEST_P(OptionControls, ACvarNobodyRegisteredLeavesTheControlAtItsDefault) {
    qelUIMenuControl table[] = {Control(UI_CONTROL_CHECKBOX, "cb", "optest_missing"),
                                Control(UI_CONTROL_SLIDER, "sl", "optest_missing"),
                                Control(UI_CONTROL_CYCLE, "cy", "optest_missing")};
    table[2].options = &CYCLE_OPTIONS;
    qelUIMenuInstance* menu = Open(table, 3);
    ASSERT_NE(table[0].widget, nullptr);
    EXPECT_FALSE(static_cast<QelCheckbox*>(table[0].widget)->GetState());
    // The range is created all the same, and the row too, which is why three rows are counted at
    // the end.
    EXPECT_EQ(table[1].widget, nullptr) << "no slider without its cvar";
    EXPECT_NE(table[1].range, nullptr);
    ASSERT_NE(table[2].widget, nullptr);
    EXPECT_EQ(static_cast<QelCycleBox*>(table[2].widget)->m_index, 0);
    for (const auto& control : table) EXPECT_EQ(control.description, nullptr) << control.name;
    // Selecting the row is the moment when a write could create the missing cvar; the check after
    // it shows that none appears.
    Press(menu, table[0], SELECT_KEY);
    EXPECT_EQ(qelCvar::Find("optest_missing"), nullptr) << "nothing registers it";
    EXPECT_EQ(Rows(menu).size(), 3u);
}

TEST_P(OptionControls, SelectTogglesTheCheckBoxCvar) {
    qelUIMenuControl table[] = {Control(UI_CONTROL_CHECKBOX, "cb", "optest_check")};
    qelUIMenuInstance* menu = Open(table, 1);
    auto* box = static_cast<QelCheckbox*>(table[0].widget);
    // The box starts checked because the cvar's default is "1"; each press then has to change the
    // cvar and the box together.
    EXPECT_TRUE(box->GetState());
    Press(menu, table[0], SELECT_KEY);
    EXPECT_STREQ(optest_check.GetValue(), "0");
    EXPECT_FALSE(box->GetState());
    Press(menu, table[0], SELECT_KEY);
    EXPECT_STREQ(optest_check.GetValue(), "1");
    EXPECT_EQ(Played(UI_MENU_SELECT_SOUND), 2);
}

TEST_P(OptionControls, ACycleBoxOffItsListStartsAtItsFirstItemUntilThePlayerPicks) {
    struct Case {
        const char* name;
        uint32 flags;
        int32 sounds;
    };
    for (const Case& c : {Case{"plain", 0u, 1}, Case{"silent", UI_MENU_CONTROL_SILENT, 0}}) {
        g_pMenuManager->CloseAll();
        // Sounds add up over the cases, so the list is emptied to count those of this case alone.
        m_sound.played.clear();
        optest_cycle.Set("7");
        qelUIMenuControl table[] = {Control(UI_CONTROL_CYCLE, "cy", "optest_cycle")};
        table[0].options = &CYCLE_OPTIONS;
        table[0].flags = c.flags;
        qelUIMenuInstance* menu = Open(table, 1);
        auto* box = static_cast<QelCycleBox*>(table[0].widget);
        EXPECT_EQ(box->m_index, 0) << c.name;
        // 7 is not among the values 1, 2 and 3, so the box shows its first item, but opening the
        // page must not write that item to the cvar.
        EXPECT_STREQ(optest_cycle.GetValue(), "7") << c.name;
        QelHotBox* row = Press(menu, table[0], SELECT_KEY);
        // The press before this one started the capture, so the key now moves the box instead of
        // the focus. It goes from index 0 to 1, which stores "2".
        Key(row, RIGHT_KEY);
        EXPECT_EQ(box->m_index, 1) << c.name;
        EXPECT_STREQ(optest_cycle.GetValue(), "2") << c.name;
        EXPECT_EQ(Played(UI_MENU_MOVE_SOUND), c.sounds) << c.name;
    }
    g_pMenuManager->CloseAll();
    optest_cycle.Set("3");
    qelUIMenuControl table[] = {Control(UI_CONTROL_CYCLE, "cy", "optest_cycle")};
    table[0].options = &CYCLE_OPTIONS;
    Open(table, 1);
    // A value that is in the list is found by its text: "3" is the third item, index 2.
    EXPECT_EQ(static_cast<QelCycleBox*>(table[0].widget)->m_index, 2);
}

TEST_P(OptionControls, AFloatSliderDragEndsOnItsStep) {
    qelUIControlStep step = {0, 0, 0.1f};
    qelUIMenuControl table[] = {Control(UI_CONTROL_SLIDER, "sl", "optest_float")};
    table[0].step = &step;
    Open(table, 1);
    ASSERT_NE(table[0].widget, nullptr);
    // Leaves the cvar between two steps, as a drag would; the event posted next stands for letting
    // go. 0.4362 is 4.362 steps of 0.1 and ends on 4 of them, 0.4.
    optest_float.Set("0.4362");
    table[0].widget->Events().Post(nullptr, "slider-drag-end");
    EXPECT_STREQ(optest_float.GetValue(), "0.400000");
    // The range's own number has to follow the cvar, or the slider would show a different place.
    EXPECT_FLOAT_EQ(table[0].range->floatValue, 0.4f);
}

TEST_P(OptionControls, CaptureMovesTheSliderAndSelectEndsItWhereItIs) {
    struct Case {
        const char* name;
        qelCvar* cvar;
        qelUIControlStep step;
        int32 key;
        const char* expected;
    };
    // One step down from 0.5 is 0.5 - 0.015625 = 0.484375. The integer slider gets the same step
    // record but moves by a whole one, from 200 to 201.
    const Case cases[] = {
        {"float, percentage steps", &optest_float, {1, 0, 0.015625f}, LEFT_KEY, "0.484375"},
        {"integer without a step moves by one", &optest_int, {1, 0, 0.015625f}, RIGHT_KEY, "201"},
    };
    for (const Case& c : cases) {
        g_pMenuManager->CloseAll();
        qelUIControlStep step = c.step;
        // The check box in front puts the slider on row 1, the row that the focus check below
        // expects.
        qelUIMenuControl table[] = {Control(UI_CONTROL_CHECKBOX, "cb", "optest_check"),
                                    Control(UI_CONTROL_SLIDER, "sl", c.cvar->name)};
        table[1].step = &step;
        qelUIMenuInstance* menu = Open(table, 2);
        QelHotBox* row = Press(menu, table[1], SELECT_KEY);
        EXPECT_TRUE(row->m_boxFlags & QEL_HOTBOX_CAPTURING) << c.name;
        Key(row, c.key);
        row->Events().Post(nullptr, "key-up", "%i %i %i", c.key, 0, c.key);
        EXPECT_STREQ(c.cvar->GetValue(), c.expected) << c.name;
        // The grid stays while the row captures.
        Key(menu->m_pWindow, DOWN_KEY);
        Key(menu->m_pWindow, LEFT_KEY);
        int32 column = -1;
        int32 at = -1;
        menu->m_pNavigator->GetFocus(&column, &at);
        EXPECT_EQ(column, 1) << c.name;
        EXPECT_EQ(at, 1) << c.name;
        // Taken before the capture ends, to show that Select neither undoes the move nor makes
        // another.
        const std::string before = c.cvar->GetValue();
        Key(row, SELECT_KEY);
        EXPECT_FALSE(row->m_boxFlags & QEL_HOTBOX_CAPTURING) << c.name;
        EXPECT_EQ(before, c.cvar->GetValue()) << c.name;
    }
}

TEST_P(OptionControls, BackEndsACaptureToo) {
    qelUIMenuControl table[] = {Control(UI_CONTROL_CYCLE, "cy", "optest_cycle")};
    table[0].options = &CYCLE_OPTIONS;
    qelUIMenuInstance* menu = Open(table, 1);
    QelHotBox* row = Press(menu, table[0], SELECT_KEY);
    ASSERT_TRUE(row->m_boxFlags & QEL_HOTBOX_CAPTURING);
    row->Events().Post(nullptr, "key-down", "%i %i %i", BACK_KEY, 0, BACK_KEY);
    EXPECT_FALSE(row->m_boxFlags & QEL_HOTBOX_CAPTURING);
    // The box shows its first item, but the player picked nothing, so ending the capture leaves
    // the 7 in place.
    EXPECT_STREQ(optest_cycle.GetValue(), "7");
}

TEST_P(OptionControls, ABindingReadsItsKeysInCapitals) {
    const qelUIBindingRecord scores = {-1, "optest_scores"};
    // Checked before the keys are bound, as this is the text for an action without a key.
    EXPECT_EQ(std::string(UI_BindingText(&scores).c_str()), "UNBOUND");
    qelActions::Bind('a', "optest_scores");
    qelActions::Bind('b', "optest_scores");
    EXPECT_EQ(std::string(UI_BindingText(&scores).c_str()), "A + B");

    qelUIMenuControl table[] = {Control(UI_CONTROL_BINDING, "bc", nullptr)};
    table[0].binding = &scores;
    qelUIMenuInstance* menu = Open(table, 1);
    auto* button = static_cast<QelButton*>(table[0].widget);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->m_pLabel, nullptr);
    // The button gets its text when the page is built, so the keys had to be bound before the page
    // opened.
    EXPECT_EQ(std::string(button->m_pLabel->m_text.c_str()), "A + B");
    Press(menu, table[0], SELECT_KEY);
    // Selecting a binding opens the prompt page on top; the row does not capture a key itself.
    EXPECT_STREQ(Current()->GetClassName(), "qelUIBindPromptMenuInstance");
}

}  // namespace optionControlsTest
