// The engine's widgets: labels and pictures, menu rows, the button, check
// box and cycle box answering the bound select action, the scroll box's
// steps and layout, the slider's mapping, keys and events, and the control
// map's named lookups.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engineWidgetsFixture.h"
#include "support/tempDir.h"
#include "ui/uiControlMap.h"

using namespace gltest;

namespace engineWidgetsTest {

// A widget asking for a fixed size: the scroll box's rows.
struct Row : qelTkWidget {
    // The height handed to the layout through Request. The box may allocate a different one, and
    // the step tests depend on that difference.
    int32 requestH = 0;
    static void Request(qelTkObject* object, qelTkSizeRequest* request) {
        *request = {50, static_cast<Row*>(object)->requestH};
    }
    static qelTkClass cls;
    static Row* New(qelTkObject* parent, int32 h, uint32 flags = 0) {
        // Attaching comes last, so the parent receives a row whose class, height and flags are
        // already set.
        Row* row = QEL_TK_NEW(Row)();
        row->InitClass(cls);
        row->requestH = h;
        row->AddFlags(flags);
        parent->Attach(row);
        return row;
    }
};
// Request is the one callback supplied. The table must be registered before New is called, which
// the fixture's SetUp does.
qelTkClass Row::cls = {"AG_Widget:TestRow", sizeof(Row), nullptr, nullptr, nullptr, Row::Request, nullptr, {}, {},
                       nullptr};

// Every event of the names the widget posts, as "name" or "name value".
struct EventLog {
    std::vector<std::string> lines;
    // The log's address becomes argument 1 of the handler and the event's own values follow from
    // 2. Use withInt just for events that carry an integer first. The handler keeps the raw
    // address, so the log must outlive any posting of the watched events.
    void Watch(qelTkObject* object, std::initializer_list<const char*> names, bool withInt) {
        for (const char* name : names) object->Events().Add(name, withInt ? NoteInt : Note, "%p", this);
    }
    static void Note(const qelTkEvent& event) {
        static_cast<EventLog*>(event.Ptr(1))->lines.push_back(event.GetName());
    }
    static void NoteInt(const qelTkEvent& event) {
        static_cast<EventLog*>(event.Ptr(1))->lines.push_back(std::string(event.GetName()) + " " +
                                                              std::to_string(event.Int(2)));
    }
};

// Milliseconds shown by the fake clock. They move only when a test writes them, which makes key
// repeats exact.
uint32 s_fakeTicks = 0;
uint32 FakeTicks() { return s_fakeTicks; }
const qelTkTimeOps FAKE_CLOCK = {"test", nullptr, nullptr, FakeTicks, nullptr};

class Widgets : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        // Has to come before a test makes its first Row, whose InitClass uses this class.
        ASSERT_TRUE(qelTkRegisterClass(&Row::cls));
        window = OpenWindow();
    }
    void TearDown() override {
        // Taken out while the toolkit is still up, since the base TearDown shuts the UI down.
        qelTkUnregisterClass(&Row::cls);
        WidgetGLTest::TearDown();
    }

    // The scroll box of the rows' heights, laid out at 200 x height.
    QelScrollBox* ScrollBox(std::initializer_list<int32> heights, int32 height, uint32 flags = 0) {
        // The rows are attached and the window updated first, then the box gets its exact size, so
        // the tests work from 200 x height and not from what the window would give it.
        QelScrollBox* box = QelScrollBoxNew(window, 0, flags);
        for (int32 h : heights) Row::New(box, h);
        window->Update();
        box->SizeAllocate({0, 0, 200, height});
        return box;
    }
    // Lays the rows out again at the same size. A changed offset reaches their heights this way,
    // and StepDown and StepUp work from those heights.
    static void Relayout(QelScrollBox* box) { box->SizeAllocate({0, 0, box->Width(), box->Height()}); }

    qelTkWindow* window = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, Widgets, testing::Values(false), ModeName);

// ---------------------------------------------------------------------------
// Label and image

TEST_P(Widgets, ALabelWithoutItsFontDrawsNothingAndAsksForItsPaddings) {
    QelLabel* label = QelLabelNew(window, 0, "Nothing", "fonts/missing.ttf", 16.0f);
    // Four different numbers show which paddings are summed: 3 + 5 is the width of 8 and 7 + 11
    // the height of 18, with the missing font adding nothing to either.
    qelUI_SetPadding(label, 3, 5, 7, 11);
    EXPECT_EQ(label->SizeRequest().w, 8);
    EXPECT_EQ(label->SizeRequest().h, 18);
    const std::vector<uint8> pixels = Frame();
    // The window's background is black, so a mean of 0 over the whole viewport means no glyph was
    // drawn.
    EXPECT_EQ(Brightness(pixels, {0, 0, W, H}), 0);
}

TEST_P(Widgets, LabelTextIsConvertedFromUTF8AndNeverReadAsAFormat) {
    QelLabel* label = QelLabelNew(window, 0, "caf\xC3\xA9", nullptr, 16.0f);
    // The two UTF-8 bytes C3 A9 become the single byte E9, the Latin-1 code of the same letter.
    EXPECT_STREQ(label->m_text.c_str(), "caf\xE9");
    // Read as a format, this text would fetch arguments that were not passed, and %n would even
    // write through one. SetText must store it as it stands, while SetTextf below does format.
    QelLabelSetText(label, "100%s %n%%");
    EXPECT_STREQ(label->m_text.c_str(), "100%s %n%%");
    QelLabelSetTextf(label, "%d%%", 40);
    EXPECT_STREQ(label->m_text.c_str(), "40%");
    EXPECT_GT(QelLabelTextWidth(label), 0);
    EXPECT_EQ(label->SizeRequest().w, QelLabelTextWidth(label));
}

TEST_P(Widgets, ALeftLabelStartsAtItsLeftEdgeAndACentredOneAroundItsMiddle) {
    QelLabel* label = QelLabelNew(window, 0, "MMMM", nullptr, 20.0f);
    qelUI_SetPadding(label, 30, -1, -1, -1);  // the left padding does not move the text
    window->Update();
    label->SizeAllocate({40, 60, 240, 40});
    // Finds the outermost lit columns of a fresh frame. The starting values W and -1 make an empty
    // frame fail the checks. Pixels under half brightness are skipped, so the soft edges of the
    // glyphs do not widen the result.
    auto litColumns = [&](int32* first, int32* last) {
        const std::vector<uint8> pixels = Frame();
        *first = W;
        *last = -1;
        for (int32 y = 0; y < H; y++) {
            for (int32 x = 0; x < W; x++) {
                if (At(pixels, x, y)[0] < 128) continue;
                *first = std::min(*first, x);
                *last = std::max(*last, x);
            }
        }
    };
    int32 first = 0;
    int32 last = 0;
    litColumns(&first, &last);
    // The text begins at the rectangle's own edge, 40. If the left padding of 30 were applied it
    // would begin near 70.
    EXPECT_NEAR(first, 40, 3);
    QelLabelSetAlign(label, QEL_LABEL_ALIGN_CENTER);
    litColumns(&first, &last);
    EXPECT_NEAR((first + last) / 2, 40 + 240 / 2, 3);
}

TEST_P(Widgets, AnImageAsksForItsPictureScaledWithTheWindowHeight) {
    const std::string made = (m_baseDir.Path() / "gfx/wide.png").string();
    // The tool writes the picture into the gfx folder of the test's base directory, which exists
    // because the fixture has already put the check mark there.
    ASSERT_EQ(std::system((std::string(QEL_TEXTURE_TOOL) + " " + made + " 256 128 flat 200 100 50 > /dev/null").c_str()), 0);
    QelImage* image = QelImageNew(window, "gfx/wide.png", 1.0f, {255, 255, 255, 255});
    struct Case {
        int32 lines;
        int32 w, h;
    };
    // The picture is scaled by window height / 1080 and 4 pixels are added in both directions: 256
    // + 4 and 128 + 4 at 1080 lines, 128 + 4 and 64 + 4 at 540.
    for (const Case& c : {Case{1080, 260, 132}, Case{540, 132, 68}}) {
        m_system.windowWidth = 1920;
        m_system.windowHeight = c.lines;
        EXPECT_EQ(image->SizeRequest().w, c.w) << c.lines;
        EXPECT_EQ(image->SizeRequest().h, c.h) << c.lines;
    }
    // Emptied so that the last line read below can only come from the missing picture.
    m_system.developerLines.clear();
    QelImage* missing = QelImageNew(window, "gfx/none.png", 1.0f, {255, 255, 255, 255});
    EXPECT_NE(missing->m_pTexture.Get(), nullptr);
    ASSERT_FALSE(m_system.developerLines.empty());
    EXPECT_NE(m_system.developerLines.back().find("gfx/none.png not found, using default texture"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Menu rows

TEST_P(Widgets, ARowIsHighlightedOnlyWithItsBitAndHidingClearsIt) {
    QelHotBox* row = QelHotBoxNew(window, 0x13);
    EXPECT_FALSE(row->IsHighlighted());
    EXPECT_TRUE(row->HasFlags(QEL_TK_WIDGET_HFILL));
    EXPECT_FALSE(row->HasFlags(QEL_TK_WIDGET_VFILL));
    QelHotBoxSetHighlight(row, true);
    EXPECT_TRUE(row->IsHighlighted());
    // The highlight is the bit 0x08 of the box's flags: 0x13 with it is 0x1B, and the other bits
    // are untouched.
    EXPECT_EQ(row->m_boxFlags, 0x1Bu);
    row->Hide();
    EXPECT_FALSE(row->IsHighlighted());
}

TEST_P(Widgets, ThePulsePhaseAdvancesPerHighlightedRowDrawnAndWrapsBackByTwo) {
    QelHotBox* lit = QelHotBoxNew(window, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);
    QelHotBoxNew(window, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);  // unlit rows do not advance it
    QelHotBoxSetHighlight(lit, true);
    window->Update();
    QelHotBox::SetPulsePhase(0.0f);
    float expected = 0.0f;
    // Repeats the additions in float instead of multiplying, so the rounding errors match those of
    // the drawing. 134 steps of 0.015 make about 2.01, which passes 2 once and wraps to about
    // 0.01.
    for (int32 i = 0; i < 134; i++) {
        expected += 0.015f;
        if (expected > 2.0f) expected -= 2.0f;
    }
    // The window is rendered directly between Begin and End, which advances the phase 134 times
    // without reading a frame back.
    driver->BeginRendering();
    for (int32 i = 0; i < 134; i++) window->Render();
    driver->EndRendering();
    EXPECT_FLOAT_EQ(QelHotBox::PulsePhase(), expected);
    EXPECT_NEAR(expected, 0.0099983f, 1e-6f);
    EXPECT_FLOAT_EQ(QelHotBox::Pulse(0.25f), 0.25f);
    // The pulse rises with the phase and falls again in its second half: 2 - 1.75 gives the same
    // 0.25 as the phase 0.25 above.
    EXPECT_FLOAT_EQ(QelHotBox::Pulse(1.75f), 0.25f);
}

// ---------------------------------------------------------------------------
// Cycle box

TEST_P(Widgets, ACycleBoxStepsWithinItsItemsAndPostsTheDirection) {
    QelCycleBox* box = QelCycleBoxNew(window);
    EXPECT_FALSE(QelCycleBoxCycle(box, true)) << "no items";
    for (const char* text : {"Low", "Medium", "High"}) QelCycleBoxAddItem(box, QelLabelNew(nullptr, 0, text, nullptr, 14.0f));
    EventLog log;
    log.Watch(box, {"qel-cycleBox-cycle"}, true);
    struct Step {
        bool forward;
        bool moved;
        int32 index;
    };
    // Stepping back at the first item and forward at the last must fail without wrapping around.
    // The cases share one box, so each starts at the index the one before it left.
    const Step steps[] = {{false, false, 0}, {true, true, 1}, {true, true, 2}, {true, false, 2}, {false, true, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(QelCycleBoxCycle(box, s.forward), s.moved);
        EXPECT_EQ(box->m_index, s.index);
        EXPECT_EQ(box->m_pCurrent, box->m_items[static_cast<uint32>(s.index)]);
    }
    // Three of the five steps moved, and those three alone are posted, with 1 for forward and 0
    // for back.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"qel-cycleBox-cycle 1", "qel-cycleBox-cycle 1",
                                                   "qel-cycleBox-cycle 0"}));
    QelCycleBoxSetIndex(box, 3);
    EXPECT_EQ(box->m_index, 1) << "an index past the items is ignored";
}

TEST_P(Widgets, ClicksInTheCycleBoxArrowAreasStepIt) {
    QelCycleBox* box = QelCycleBoxNew(window);
    for (const char* text : {"A", "B", "C"}) QelCycleBoxAddItem(box, QelLabelNew(nullptr, 0, text, nullptr, 14.0f));
    window->Update();
    box->SizeAllocate({0, 0, 200, 40});
    // The right area: from 12 left of the right edge, 20 (half the height) wide;
    // the left one: the leftmost 20 pixels.
    struct Case {
        const char* name;
        int32 button, x, index;
    };
    // The indices build on each other. In a box 200 wide, 188 is the first column of the right
    // area (200 - 12) and 19 the last column of the left one.
    const Case cases[] = {
        {"middle does nothing", 1, 100, 0}, {"left at 0 does nothing", 1, 5, 0}, {"right area", 1, 190, 1},
        {"right button never", 3, 190, 1},  {"right area again", 1, 188, 2},    {"right at the end", 1, 190, 2},
        {"left area", 1, 19, 1},
    };
    for (const Case& c : cases) {
        Click(box, "mouse-button-down", c.button, c.x, 20);
        EXPECT_EQ(box->m_index, c.index) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Button and check box

TEST_P(Widgets, AFramelessButtonAnswersTheSelectBindAndReportsBothStates) {
    QelButton* button = QelButtonNew(window, QEL_BUTTON_FRAMELESS, "OK", nullptr, 14.0f);
    EventLog log;
    log.Watch(button, {"button-pushed"}, true);
    Key(button, true, OTHER_KEY);
    // Return is tried on purpose: it is not bound to the select action here, so it must do
    // nothing.
    Key(button, true, QEL_TK_KEY_RETURN);
    EXPECT_TRUE(log.lines.empty()) << "only the bound action presses it";
    Key(button, true, SELECT_KEY);
    EXPECT_EQ(button->m_state, 1);
    Key(button, false, SELECT_KEY);
    EXPECT_EQ(button->m_state, 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"button-pushed 1", "button-pushed 0"}));
    button->Disable();
    Key(button, true, SELECT_KEY);
    EXPECT_EQ(log.lines.size(), 2u) << "a disabled button ignores it";
}

TEST_P(Widgets, AButtonReleasedOutsideAfterAPressDoesNotReport) {
    QelButton* button = QelButtonNew(window, 0, "Go", nullptr, 14.0f);
    window->Update();
    button->SizeAllocate({10, 10, 80, 30});
    EventLog log;
    log.Watch(button, {"button-pushed"}, true);
    Click(button, "mouse-button-down", 1, 5, 5);
    // Click positions are relative to the widget, so 120 lies outside a button 80 wide.
    Click(button, "mouse-button-up", 1, 120, 5);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"button-pushed 1"}));
    Click(button, "mouse-button-down", 1, 5, 5);
    Click(button, "mouse-button-up", 1, 6, 6);
    // The second press is reported again, so the release outside must have let the button up even
    // though it posted nothing.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"button-pushed 1", "button-pushed 1", "button-pushed 0"}));
}

TEST_P(Widgets, AButtonAsksForItsLabelAndPaddingsAndRefusesATinyRectangle) {
    QelButton* button = QelButtonNew(window, 0, "Label", nullptr, 14.0f);
    const qelTkSizeRequest label = button->m_pLabel->SizeRequest();
    EXPECT_EQ(button->SizeRequest().w, label.w + 8);
    EXPECT_EQ(button->SizeRequest().h, label.h + 6);
    // A width of 1 cannot hold the 8 pixels of side padding, so the allocation is refused.
    EXPECT_FALSE(button->SizeAllocate({0, 0, 1, 20}));
    ASSERT_TRUE(button->SizeAllocate({0, 0, 100, 30}));
    EXPECT_EQ(button->m_pLabel->X1(), 4);
    // The label gets what the paddings leave: 100 - 8 is 92 wide, starting at 4, and 30 - 6 is 24
    // high.
    EXPECT_EQ(button->m_pLabel->Width(), 92);
    EXPECT_EQ(button->m_pLabel->Height(), 24);
}

TEST_P(Widgets, ACheckBoxTogglesOnTheSelectBindUnlessDisabled) {
    QelCheckbox* box = QelCheckboxNew(window, 0, "Option");
    EventLog log;
    log.Watch(box, {"checkbox-changed"}, true);
    Key(box, true, QEL_TK_KEY_RETURN);
    EXPECT_FALSE(box->GetState()) << "the toolkit's own key is not the menu's";
    Key(box, true, SELECT_KEY);
    EXPECT_TRUE(box->GetState());
    box->Disable();
    Key(box, true, SELECT_KEY);
    EXPECT_TRUE(box->GetState());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"checkbox-changed 1"}));
    // The flag sets the state at creation, with no key or event needed.
    EXPECT_TRUE(QelCheckboxNew(window, QEL_TK_CHECKBOX_SET, nullptr)->GetState());
}

// ---------------------------------------------------------------------------
// Scroll box

TEST_P(Widgets, AFittingContentHasNoStepAndTheWheelLeavesIt) {
    QelScrollBox* box = ScrollBox({20, 20, 20}, 200);
    // Three rows of 20 and two spacings of 2 make 64, well under the box's 200, so there is
    // nothing to scroll to.
    EXPECT_EQ(box->m_contentHeight, 64);
    EXPECT_EQ(box->StepDown(), 0);
    Click(box, "mouse-button-down", 5, 10, 10);
    EXPECT_EQ(box->m_offset, 0);
}

TEST_P(Widgets, TheWheelStopsSixPastTheContentWhileTheScrollEventGoesOn) {
    // Six rows of 20 with a spacing of 2: 130 pixels in a box of 100.
    QelScrollBox* box = ScrollBox({20, 20, 20, 20, 20, 20}, 100);
    ASSERT_EQ(box->m_contentHeight, 130);
    struct Wheel {
        int32 step, offset;
    };
    // The fifth row is cut to 8 (a step of 20 + 2 - 8), then the sixth is
    // hidden whole (a step of 22, cut at 130 - 100 + 6), then all fit.
    for (const Wheel& w : {Wheel{14, 14}, Wheel{22, 36}, Wheel{0, 36}}) {
        EXPECT_EQ(box->StepDown(), w.step);
        Click(box, "mouse-button-down", 5, 10, 10);
        EXPECT_EQ(box->m_offset, w.offset);
        Relayout(box);
    }
    // Steps taken before the box is laid out again add up: the wheel stops
    // at the end, the navigator's scroll event does not.
    box->m_offset = 0;
    Relayout(box);
    // No layout happens between these turns, so StepDown stays at 14: the offset goes 14, 28 and
    // then 36, where the wheel's limit cuts off the 42.
    for (int32 i = 0; i < 3; i++) Click(box, "mouse-button-down", 5, 10, 10);
    EXPECT_EQ(box->m_offset, 36);
    box->m_offset = 0;
    Relayout(box);
    // The event carries the box and a direction: 1 scrolls down, 0 leaves the offset and -1
    // scrolls up. Three steps of 14 reach 42 here, past the limit that holds for the wheel.
    for (int32 i = 0; i < 3; i++) box->Events().Post(nullptr, "qel-scrollbox-update", "%p %i", box, 1);
    EXPECT_EQ(box->m_offset, 42);
    Relayout(box);
    box->Events().Post(nullptr, "qel-scrollbox-update", "%p %i", box, 0);
    EXPECT_EQ(box->m_offset, 42);
    box->Events().Post(nullptr, "qel-scrollbox-update", "%p %i", box, -1);
    EXPECT_LT(box->m_offset, 42);
    EXPECT_GE(box->m_offset, 0);
}

struct StepCase {
    const char* name;
    std::vector<std::pair<int32, int32>> rows;  // requested, allocated
    int32 down;
    int32 up;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Widgets, StepsWalkOverRowsWhoseRequestedAndAllocatedHeightsDiffer) {
    // A row cut or hidden at the bottom gives the step down as its request plus 2 less what it
    // got: 20 + 2 - 8 is 14, and 20 + 2 - 0 is 22. A row cut at the top gives none, as the last
    // case shows. Going up, 47 is 20 + 2 + 25, and the two 32s are 30 + 2 and 20 + 2 + 10.
    const StepCase cases[] = {
        {"all whole", {{20, 20}, {20, 20}, {20, 20}}, 0, 22},
        {"last cut", {{20, 20}, {20, 20}, {20, 8}}, 14, 22 + 8},
        {"last two hidden", {{20, 20}, {20, 0}, {30, 0}}, 22, 32},
        {"last larger than asked", {{20, 20}, {20, 20}, {20, 25}}, 0, 47},
        {"first row with its spacing", {{20, 22}, {20, 20}}, 0, 0},
        {"first cut, second with its spacing", {{20, 10}, {20, 22}, {20, 20}}, 0, 32},
    };
    for (const StepCase& c : cases) {
        QelScrollBox* box = QelScrollBoxNew(window, 0, 0);
        std::vector<Row*> rows;
        for (const auto& [requested, allocated] : c.rows) rows.push_back(Row::New(box, requested));
        window->Update();
        int32 y = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            // Heights are given to the rows by hand, after Update, because the box's own layout
            // would not produce these combinations. The rows are stacked without a gap.
            rows[i]->SizeAllocate({0, y, 50, c.rows[i].second});
            y += c.rows[i].second;
        }
        EXPECT_EQ(box->StepDown(), c.down) << c.name;
        EXPECT_EQ(box->StepUp(), c.up) << c.name;
        // Removed so that the next case starts with its own box alone in the window.
        box->Destroy();
    }
}

TEST_P(Widgets, AHomogeneousScrollBoxGivesTheLastRowTheRemainder) {
    QelScrollBox* box = ScrollBox({10, 10, 10}, 100, QEL_SCROLLBOX_HOMOGENEOUS);
    // Inner height 92: shares of (92 - 3 - 1) / 3 = 29 with a pixel between.
    std::vector<int32> heights;
    std::vector<int32> tops;
    for (qelTkWidget* row = box->FirstChildWidget(); row; row = row->NextSiblingWidget()) {
        heights.push_back(row->Height());
        tops.push_back(row->Y1());
    }
    // The rows' requests of 10 play no part. With the gaps, 29 + 1 + 29 + 1 + 31 fills 91 of the
    // inner 92 pixels, and the tops follow as 4, 4 + 30 and 34 + 30.
    EXPECT_EQ(heights, (std::vector<int32>{29, 29, 31}));
    EXPECT_EQ(tops, (std::vector<int32>{4, 34, 64}));
    EXPECT_EQ(box->FirstChildWidget()->Width(), 192);
}

TEST_P(Widgets, TheThumbRatioIsOneWhenNothingIsHidden) {
    for (int32 height : {40, 20}) {  // content 40: nothing hidden, then a box under 50 that hides some
        QelScrollBox* box = ScrollBox({19, 19}, height);
        ASSERT_EQ(box->m_contentHeight, 40);
        const float ratio = box->ThumbRatio();
        // With nothing hidden there is no scroll distance to divide by, so a careless ratio would
        // be infinite or not a number.
        EXPECT_TRUE(std::isfinite(ratio)) << height;
        if (height == 40) EXPECT_FLOAT_EQ(ratio, 1.0f);
        box->m_offset = 10;
        // The thumb starts 22 pixels down and moves by the offset times the ratio. With the ratio
        // 1 of the taller box, an offset of 10 puts it at 32.
        EXPECT_EQ(box->ThumbTop(), 22 + static_cast<int32>(10 * ratio)) << height;
        box->Destroy();
    }
}

// ---------------------------------------------------------------------------
// Slider

class Sliders : public Widgets {
protected:
    // Writes the integer fields directly instead of binding variables, and does so before the
    // layout. The width of 200 becomes the extent that pointer positions are mapped over.
    QelSliderBar* Slider(int32 minimum, int32 maximum, int32 value, uint32 flags = 0) {
        QelSliderBar* slider = QelSliderBarNew(window, flags);
        slider->m_min = minimum;
        slider->m_max = maximum;
        slider->m_value = value;
        window->Update();
        EXPECT_TRUE(slider->SizeAllocate({0, 0, 200, slider->m_controlSize}));
        return slider;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, Sliders, testing::Values(false), ModeName);

TEST_P(Sliders, PressesMapThePointerOverTheExtentIntoTheRange) {
    QelSliderBar* slider = Slider(0, 100, 7);
    ASSERT_EQ(slider->m_extent, 200);
    struct Press {
        int32 x, value;
    };
    // The value is x / 200 of the range, rounded down: 1 gives 0.5 and so 0, 199 gives 99.5 and so
    // 99. Positions outside the slider are held at the bounds.
    for (const Press& p : {Press{100, 50}, Press{250, 100}, Press{-5, 0}, Press{1, 0}, Press{199, 99}}) {
        Click(slider, "mouse-button-down", 1, p.x, 5);
        EXPECT_EQ(slider->m_value, p.value) << p.x;
        // Ends the drag, so that the next case is a new press.
        Click(slider, "mouse-button-up", 1, p.x, 5);
    }
    Click(slider, "mouse-button-down", 3, 100, 5);
    EXPECT_EQ(slider->m_value, 99) << "only the left button";
}

TEST_P(Sliders, StepsStopAtTheBoundsAndEqualBoundsIgnorePresses) {
    QelSliderBar* slider = Slider(0, 100, 99);
    slider->m_inc = 5;
    // 99 + 5 would be 104 and 3 - 5 would be -2, so both steps have to be cut to the bounds.
    slider->Increase();
    EXPECT_EQ(slider->m_value, 100);
    slider->m_value = 3;
    slider->Decrease();
    EXPECT_EQ(slider->m_value, 0);
    EventLog log;
    // A range of 0 has no mapping, so the press must be dropped before it changes the value,
    // starts a drag or posts an event.
    QelSliderBar* flat = Slider(50, 50, 50);
    log.Watch(flat, {"slider-changed", "slider-drag-begin"}, false);
    Click(flat, "mouse-button-down", 1, 10, 5);
    EXPECT_EQ(flat->m_value, 50);
    EXPECT_EQ(flat->m_dragging, 0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(flat->Percentage(), 0);
}

TEST_P(Sliders, TheTextIsAWholePercentTheValueOrTwoDecimals) {
    char text[32];
    QelSliderBar* percent = Slider(0, 70, 33, QEL_SLIDER_PERCENT);
    percent->ValueText(text, sizeof(text));
    EXPECT_STREQ(text, "47%") << "33 of 70 is 47.1 %";
    // Written straight to the field, 500 is far past the maximum of 70, and the text still has to
    // stop at 100%.
    percent->m_value = 500;
    percent->ValueText(text, sizeof(text));
    EXPECT_STREQ(text, "100%");
    QelSliderBar* plain = Slider(-10, 10, -3);
    plain->ValueText(text, sizeof(text));
    EXPECT_STREQ(text, "-3");
    float value = 0.256f, minimum = 0.0f, maximum = 1.0f, increment = 0.1f;
    QelSliderBar* real = QelSliderBarNewFloat(window, 0, &value, &minimum, &maximum, &increment);
    real->ValueText(text, sizeof(text));
    EXPECT_STREQ(text, "0.26");
    real->Increase();
    // The step is written back through the pointer, so the test's own variable changes from 0.256
    // to 0.356.
    EXPECT_FLOAT_EQ(value, 0.356f);
    // Bounds that are not numbers map nothing and show nothing but 0.
    maximum = NAN;
    int32 position = 0;
    EXPECT_FALSE(real->PositionOfValue(&position));
    EXPECT_EQ(real->Percentage(), 0);
    // The maximum is made good again, so the refusal below comes from the infinite value alone.
    maximum = 1.0f;
    value = INFINITY;
    EXPECT_FALSE(real->PositionOfValue(&position));
}

TEST_P(Sliders, BoundKeysStepAndRepeatOnTheToolkitClock) {
    qelActions::Bind('d', "menu_right");
    qelActions::Bind('a', "menu_left");
    // The fake clock is installed before the press, so the first repeat is timed from 1000.
    qelTkSetTimeOps(&FAKE_CLOCK);
    s_fakeTicks = 1000;
    QelSliderBar* slider = Slider(0, 100, 10);
    // The press itself moves one step at once, and the repeats start after the delay.
    Key(slider, true, 'd');
    EXPECT_EQ(slider->m_value, 11);
    struct Tick {
        uint32 at;
        int32 value;
    };
    // The key-repeat delay (250 ms), then every repeat interval (35 ms).
    for (const Tick& t : {Tick{1249, 11}, Tick{1250, 12}, Tick{1284, 12}, Tick{1285, 13}}) {
        s_fakeTicks = t.at;
        qelTkProcessTimeouts(t.at);
        EXPECT_EQ(slider->m_value, t.value) << t.at;
    }
    Key(slider, false, 'd');
    s_fakeTicks = 2000;
    // By 2000 many repeats would have been due, so an unchanged value shows that the timer is
    // gone.
    qelTkProcessTimeouts(2000);
    EXPECT_EQ(slider->m_value, 13) << "the release stopped it";
    Key(slider, true, 'a');
    EXPECT_EQ(slider->m_value, 12);
    Key(slider, true, OTHER_KEY);
    EXPECT_EQ(slider->m_value, 12);
}

TEST_P(Sliders, ADragPostsItsEventsInOrder) {
    QelSliderBar* slider = Slider(0, 100, 0);
    EventLog log;
    log.Watch(slider, {"slider-changed", "slider-drag-begin", "slider-drag-end"}, false);
    Click(slider, "mouse-button-down", 1, 50, 5);
    Motion(slider, 100, 5);
    Click(slider, "mouse-button-up", 1, 100, 5);
    // The drag is over, so this motion must be ignored. Followed, it would have set 75, and the
    // second release would have posted another end.
    Motion(slider, 150, 5);
    Click(slider, "mouse-button-up", 1, 150, 5);
    EXPECT_EQ(slider->m_value, 50);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"slider-changed", "slider-drag-begin", "slider-changed",
                                                   "slider-drag-end"}));
}

// ---------------------------------------------------------------------------
// Control map

int32 s_liveRecords = 0;
// Counts its own constructions and destructions, which lets a test see when the map deletes a
// record it was given.
struct CountedRecord : qelUIControlMap::UIRTTI<ag_qel_button> {
    CountedRecord() { s_liveRecords++; }
    ~CountedRecord() override { s_liveRecords--; }
};

TEST_P(Widgets, TheControlMapKeepsTheFirstEntryOfANameAndChecksTypes) {
    // A cell is an allocated pointer to a map. It is passed to the calls below as it is and given
    // back with DeleteCell at the end.
    qelUIControlMap** cell = qelUIControlMap::NewCell();
    QelCheckbox* first = QelCheckboxNew(window, 0, nullptr);
    QelButton* second = QelButtonNew(window, 0, "B", nullptr, 12.0f);
    qelUIControlMap::AddCheckbox(cell, first, "fullscreen");
    qelUIControlMap::AddButton(cell, second, "fullscreen");
    EXPECT_STREQ(second->GetName(), "fullscreen") << "named before it was refused";
    EXPECT_EQ((*cell)->Count(), 1);
    qelUIControlMap::UIRTTIBase* record = nullptr;
    EXPECT_EQ(qelUIControlMap::Find(cell, "fullscreen", &record), first);
    EXPECT_NE(dynamic_cast<qelUIControlMap::UIRTTI<ag_qel_checkbox>*>(record), nullptr);
    qelUIControlMap::UIRTTIBase* untouched = record;
    EXPECT_EQ(qelUIControlMap::Find(cell, "FullScreen", &untouched), nullptr);
    // Names are matched with their case, and a failed lookup leaves the caller's record pointer as
    // it was.
    EXPECT_EQ(untouched, record);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_qel_checkbox, QelCheckbox>(cell, "fullscreen")), first);
    // The name exists but belongs to a check box, so asking for a button yields null instead of a
    // pointer of the wrong type.
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_qel_button, QelButton>(cell, "fullscreen")), nullptr);
    // The copy belongs to the caller, who deletes it. It keeps the record's real type although it
    // is made through the base class.
    qelUIControlMap::UIRTTIBase* copy = record->Clone();
    EXPECT_NE(dynamic_cast<qelUIControlMap::UIRTTI<ag_qel_checkbox>*>(copy), nullptr);
    delete copy;
    qelUIControlMap::DeleteCell(cell);
}

TEST_P(Widgets, DeletingTheControlMapFreesItsRecordsAndLeavesTheWidgets) {
    qelUIControlMap* map = nullptr;
    qelUIControlMap::New(&map);
    QelButton* a = QelButtonNew(window, 0, "A", nullptr, 12.0f);
    QelButton* b = QelButtonNew(window, 0, "B", nullptr, 12.0f);
    qelUIControlMap::Add(&map, a, "a", new (g_tagUI) CountedRecord());
    qelUIControlMap::Add(&map, b, "b", new (g_tagUI) CountedRecord());
    // The name "a" is taken, so the entry is refused and its record deleted. The widget is renamed
    // all the same, which the last check confirms.
    qelUIControlMap::Add(&map, b, "a", new (g_tagUI) CountedRecord());
    EXPECT_EQ(s_liveRecords, 2) << "the refused record is deleted at once";
    qelUIControlMap::Delete(&map);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(s_liveRecords, 0);
    // The map owns its records but not the widgets: the button is still attached to its window
    // after the map has gone.
    EXPECT_EQ(a->GetParent(), window);
    EXPECT_STREQ(b->GetName(), "a");
}

}  // namespace engineWidgetsTest
