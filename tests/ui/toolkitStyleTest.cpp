// Toolkit style sheets (selectors, attributes, percentages, rejected sheets
// and files) and the label that draws with the style's font and colours.

#include <string>

#include "support/tempDir.h"
#include "toolkitGuiFixture.h"

namespace toolkitStyleTest {

// Style sheets are parsed from text or files, applied to widgets, and checked through the colours,
// fonts and drawing that result. A sheet changes nothing until it is applied, except the default
// sheet, which restyles shown windows when loaded and styles widgets attached later. A rejected
// text leaves the earlier rules in place. StyleTest supplies labels in a shared window, and
// LabelTest adds a default font so that text can be measured and drawn. Tests that fetch a font
// need the DejaVu file at this path.
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using State = qelTkWidgetState;

class StyleTest : public GuiTest {
protected:
    qelTkColor Text(qelTkWidget* widget, State state) { return widget->GetColor(state, qelTkStyleColor::TEXT); }
    // A label under a box of its own in a shown window.
    qelTkLabel* NewLabel(const char* name, const char* text = "Label") {
        // The window and box are made by the first call and reused, so all labels of a test share
        // one parent.
        if (!window) {
            window = OpenWindow("W", 0, 0, 400, 300);
            box = qelTkBox::New(window, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        }
        // Made without a parent and named before it is attached: attaching is when the default
        // sheet is applied, and a rule for a name can match only a widget that has it.
        qelTkLabel* label = qelTkLabel::New(nullptr, 0, text);
        label->SetName(name);
        box->Attach(label);
        return label;
    }
    qelTkWindow* window = nullptr;
    qelTkBox* box = nullptr;
};

TEST_F(StyleTest, SelectorsByClassNameAndState) {
    qelTkStyleSheet sheet;
    const std::string text =
        "/* labels */ AG_Label { color: #102030; }\n"
        "#title { color: rgb(1, 2, 3); }\n"
        "AG_Label:focused, AG_Box:disabled { color: #A0B0C0FF; }\n"
        "* { shape-color: rgba(0, 0, 255, 128); unknown-thing: 12; }\n";
    // The sheet contains an attribute the toolkit does not know, and it must still be accepted.
    ASSERT_TRUE(sheet.Parse("test", text.data(), text.size())) << qelTkGetError();
    qelTkLabel* title = NewLabel("title");
    qelTkLabel* other = NewLabel("other");
    for (qelTkWidget* widget : {static_cast<qelTkWidget*>(title), static_cast<qelTkWidget*>(other),
                                static_cast<qelTkWidget*>(box)}) {
        sheet.Apply(*widget);
    }
    // A rule with class and state beats the class alone, and a rule by name beats both, even in a
    // state it does not mention. With no rule for its state, a widget falls back to the stateless
    // one. The box in its normal state matches no text rule and keeps 240, 240, 240. Colours
    // written without alpha get 255.
    const struct {
        const char* name;
        qelTkWidget* widget;
        State state;
        qelTkColor text;
    } cases[] = {
        {"class", other, State::NORMAL, {0x10, 0x20, 0x30, 255}},
        {"class and state", other, State::FOCUSED, {0xA0, 0xB0, 0xC0, 255}},
        {"stateless class rule in every state", other, State::DISABLED, {0x10, 0x20, 0x30, 255}},
        {"name over class", title, State::NORMAL, {1, 2, 3, 255}},
        {"name over class and state", title, State::FOCUSED, {1, 2, 3, 255}},
        {"other class untouched", box, State::NORMAL, {240, 240, 240, 255}},
        {"second selector of a list", box, State::DISABLED, {0xA0, 0xB0, 0xC0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.widget, c.state), c.text);
    }
    // The star rule reaches any class in any state, so a label and a box are read in two different
    // states. Its alpha of 128 is kept as written.
    EXPECT_EQ(other->GetPaletteColor(State::SELECTED, qelTkPaletteEntry::SHAPE), (qelTkColor{0, 0, 255, 128}));
    EXPECT_EQ(box->GetPaletteColor(State::NORMAL, qelTkPaletteEntry::SHAPE), (qelTkColor{0, 0, 255, 128}));
}

TEST_F(StyleTest, FontSizesInPointsAndPercentOfTheParent) {
    qelTkFont* twelve = qelTkFont::Fetch(DEJAVU, 12);
    ASSERT_NE(twelve, nullptr) << qelTkGetError();
    // Percentages are taken of the parent's 12 points and rounded to the nearest: 90% is 10.8 and
    // gives 11, 104% is 12.48 and gives 12, 110% is 13.2 and gives 13. "20pt" and the bare "7" are
    // points and ignore the parent.
    const struct {
        const char* size;
        int32 points;
    } cases[] = {{"90%", 11}, {"150%", 18}, {"20pt", 20}, {"7", 7}, {"104%", 12}, {"110%", 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        qelTkLabel* label = NewLabel("sized");
        // Gives the label a parent font of known size, which the percentages are measured against.
        box->SetFont(twelve);
        qelTkStyleSheet sheet;
        const std::string text =
            std::string("#sized { font-family: \"") + DEJAVU + "\"; font-size: " + c.size + "; }";
        ASSERT_TRUE(sheet.Parse("sizes", text.data(), text.size())) << qelTkGetError();
        sheet.Apply(*label);
        ASSERT_NE(label->GetFont(), nullptr);
        EXPECT_EQ(label->GetFont()->Points(), c.points);
        // Removed and drained so that the next pass starts with an empty box and just one label of
        // this name.
        label->Destroy();
        qelTkProcessQueues();
    }
    // Gives back the reference taken by Fetch, after the last pass that hands the font to the box.
    twelve->Release();
}

TEST_F(StyleTest, RejectedSheetsLeaveTheStyleAsItWas) {
    qelTkStyleSheet sheet;
    const std::string good = "AG_Label { color: #102030; }";
    ASSERT_TRUE(sheet.Parse("good", good.data(), good.size()));
    // A valid rule of 28 characters followed by MAX_BYTES blanks, so only its size can get it
    // refused.
    const std::string huge = "AG_Label { color: #405060; }" + std::string(qelTkStyleSheet::MAX_BYTES, ' ');
    // Among the causes are an rgb part above 255, font sizes of 300 and 0%, a px unit, an unknown
    // state and missing braces. Several texts set #405060, so a rule stored before the error was
    // found would show up in place of #102030. The last text has length 30: a valid rule of 28
    // characters and two null bytes.
    const std::string texts[] = {
        "AG_Label { color: #12345; }",      "AG_Label { color: rgb(1, 2, 300); }",
        "AG_Label color: #102030; }",       "AG_Label { font-size: 300; }",
        "AG_Label { font-size: 0%; }",      "AG_Label { font-size: 12px; }",
        "/* never closed",                  "AG_Label:hovering { color: #405060; }",
        "AG_Label { color: #405060 ",       "{ color: #405060; }",
        "AG_Label { color }",               huge,
        std::string("AG_Label { color: #405060; }\0", 30),
    };
    for (const std::string& text : texts) {
        // Cut to 40 characters so that the oversized text does not flood a failure message.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(sheet.Parse("bad.css", text.data(), text.size()));
        EXPECT_STREQ(qelTkGetError(), "Failed to parse stylesheet 'bad.css'\n");
        EXPECT_EQ(sheet.RuleCount(), 1);
        EXPECT_STREQ(sheet.RuleAt(0).value, "#102030");
    }
    // Just at the limit is fine.
    const std::string atLimit = good + std::string(qelTkStyleSheet::MAX_BYTES - good.size(), '\n');
    EXPECT_TRUE(sheet.Parse("limit", atLimit.data(), atLimit.size()));
}

TEST_F(StyleTest, LoadingTheDefaultSheetRestylesAndMissingFilesKeepIt) {
    qelTkLabel* label = NewLabel("l");
    // Held by reference, so the loads below are seen through this variable.
    qelTkStyleSheet& sheet = qelTkDefaultStyleSheet();
    EXPECT_TRUE(sheet.IsBuiltIn());
    EXPECT_EQ(Text(label, State::NORMAL), (qelTkColor{240, 240, 240, 255}));

    TempDir dir;
    // With null as the first argument the file goes into the default sheet, as the later
    // successful load shows.
    EXPECT_FALSE(qelTkLoadStyleSheet(nullptr, dir.File("missing.css").c_str()));
    EXPECT_EQ(std::string(qelTkGetError()), "Could not open stylesheet '" + dir.File("missing.css") + "'\n");
    EXPECT_TRUE(sheet.IsBuiltIn());

    // The closing brace is missing, so the file opens but does not parse. This gives the other
    // error message and leaves the label's colour alone.
    const std::string bad = dir.Write("bad.css", "AG_Label { color: #0000FF; ");
    EXPECT_FALSE(qelTkLoadStyleSheet(nullptr, bad.c_str()));
    EXPECT_EQ(std::string(qelTkGetError()), "Failed to parse stylesheet '" + bad + "'\n");
    EXPECT_EQ(Text(label, State::NORMAL), (qelTkColor{240, 240, 240, 255}));

    const std::string good = dir.Write("good.css", "AG_Label { color: #0000FF; }");
    ASSERT_TRUE(qelTkLoadStyleSheet(nullptr, good.c_str())) << qelTkGetError();
    EXPECT_FALSE(sheet.IsBuiltIn());
    EXPECT_EQ(Text(label, State::NORMAL), (qelTkColor{0, 0, 255, 255})) << "the shown window is restyled";
    qelTkLabel* later = NewLabel("later");
    EXPECT_EQ(Text(later, State::FOCUSED), (qelTkColor{0, 0, 255, 255})) << "a widget attached later takes it";

    // One byte over the limit. The single rule left is the one from good.css.
    const std::string huge = dir.Write("huge.css", std::string(qelTkStyleSheet::MAX_BYTES + 1, ' '));
    EXPECT_FALSE(qelTkLoadStyleSheet(nullptr, huge.c_str()));
    EXPECT_EQ(sheet.RuleCount(), 1);

    // The default sheet is shared with other tests, so the built-in rules are put back.
    ASSERT_TRUE(sheet.LoadBuiltIn());
    EXPECT_TRUE(sheet.IsBuiltIn());
}

class LabelTest : public StyleTest {
protected:
    void SetUp() override {
        StyleTest::SetUp();
        qelTkFont* font = qelTkFont::Fetch(DEJAVU, 14);
        ASSERT_NE(font, nullptr) << qelTkGetError();
        // The reference from Fetch is released once the default is set, and the font stays in use
        // as the default. Its 14 points are the base for percentages where no parent font is set.
        qelTkSetDefaultFont(font);
        font->Release();
    }
};

TEST_F(LabelTest, AsksForItsTextAndDrawsItsSurface) {
    qelTkLabel* label = NewLabel("hello", "Hello\nthere");
    const qelTkTextSize text = qelTkMeasureText("Hello\nthere");
    const qelTkSizeRequest request = label->SizeRequest();
    // The label asks for 2 pixels left and right of its text and 1 above and below. The expected
    // blit position uses the same margins: x + 2 and y + 1.
    EXPECT_EQ(request.w, text.w + 4);
    EXPECT_EQ(request.h, text.h + 2);

    // Layout comes first so that the display rectangle is settled, and the log is cleared so that
    // it holds only the drawing.
    window->Update();
    driver->log.clear();
    qelTkRenderWindows();
    const auto blits = driver->Lines("blit-from hello");
    ASSERT_EQ(blits.size(), 1u);
    const qelTkRect r = label->DisplayRect();
    EXPECT_EQ(blits[0], "blit-from hello 0 " + std::to_string(r.x + 2) + " " + std::to_string(r.y + 1) + " " +
                            std::to_string(text.w) + "x" + std::to_string(text.h));

    // The same text is not rendered again; a new one is, flagged for upload.
    qelTkSurface* first = label->Surfaces().SurfaceAt(0);
    // Cleared by hand as if the surface had been uploaded. If the flag is set again later, the new
    // text must have caused it.
    first->flags &= ~QEL_TK_SURFACE_REGENERATE;
    EXPECT_EQ(label->TextSurface(), 0);
    EXPECT_EQ(label->Surfaces().SurfaceAt(0), first);
    label->SetText("Hi");
    // The new text is drawn into the same surface slot, so the index stays 0 while the width
    // changes.
    EXPECT_EQ(label->TextSurface(), 0);
    EXPECT_EQ(label->Surfaces().SurfaceAt(0)->w, qelTkMeasureText("Hi").w);
    EXPECT_TRUE(label->Surfaces().SurfaceAt(0)->flags & QEL_TK_SURFACE_REGENERATE);

    // An empty text has nothing to draw, however often it is asked.
    label->SetText("");
    // -1 stands for no surface, and the render pass then makes no blit for this label.
    EXPECT_EQ(label->TextSurface(), -1);
    EXPECT_EQ(label->TextSurface(), -1);
    driver->log.clear();
    qelTkRenderWindows();
    EXPECT_TRUE(driver->Lines("blit-from hello").empty());
}

TEST_F(LabelTest, OutsideTextsAreNeverFormats) {
    // Holds conversions that printf would act on, %n even by writing through a pointer. New and
    // SetText take a text literally, while NewFormatted and Printf interpret only their format
    // argument, so the same characters passed as a value come out unchanged.
    const char* outside = "100%s %d %n";
    qelTkLabel* plain = qelTkLabel::New(nullptr, QEL_TK_LABEL_HFILL, outside);
    EXPECT_STREQ(plain->GetText(), outside);
    // The label's own fill flag is carried over to the flag of the widget.
    EXPECT_TRUE(plain->HasFlags(QEL_TK_WIDGET_HFILL));
    qelTkLabel* formatted = qelTkLabel::NewFormatted(nullptr, 0, "[%s] %d", outside, 7);
    EXPECT_STREQ(formatted->GetText(), "[100%s %d %n] 7");
    formatted->Printf("%s", outside);
    EXPECT_STREQ(formatted->GetText(), outside);
    const std::string longText(5000, 'x');
    plain->SetText(longText.c_str());
    // The 5000 characters are cut to MAX_TEXT - 1, which leaves room for the terminating null.
    EXPECT_EQ(strlen(plain->GetText()), static_cast<size_t>(qelTkLabel::MAX_TEXT - 1));
    // Neither label has a parent that would destroy it, so the test does.
    plain->Destroy();
    formatted->Destroy();
}

TEST_F(LabelTest, StyleFontAndJustification) {
    qelTkLabel* label = NewLabel("styled", "Wide text");
    qelTkStyleSheet sheet;
    // The family name is in single quotes here, while the sheet for the sizes above uses double
    // quotes; both are accepted.
    const std::string text = std::string("#styled { font-family: '") + DEJAVU + "'; font-size: 200%; }";
    ASSERT_TRUE(sheet.Parse("s", text.data(), text.size()));
    sheet.Apply(*label);
    ASSERT_NE(label->GetFont(), nullptr);
    EXPECT_EQ(label->GetFont()->Points(), 28) << "twice the default font's 14";

    label->SetJustify(qelTkJustify::RIGHT);
    // Right justification differs from left only where the label is wider than its text, so the
    // window is widened and laid out again before drawing.
    window->SetGeometry(0, 0, 600, 300);
    window->Update();
    driver->log.clear();
    qelTkRenderWindows();
    const auto blits = driver->Lines("blit-from styled");
    ASSERT_EQ(blits.size(), 1u);
    // Measuring uses the current text font. The label's font is set for this one call and the
    // earlier state restored, since the default font would give the width at 14 points instead of
    // 28.
    qelTkPushTextState();
    qelTkTextFont(label->GetFont());
    const int32 width = qelTkMeasureText("Wide text").w;
    qelTkPopTextState();
    const qelTkRect r = label->DisplayRect();
    // Finding the prefix at position 0 means the line starts with it, so only the name, surface
    // index and x are checked. The text must end 2 pixels inside the right edge: for a label at x
    // 0, 300 wide, with a text of 120, that is x 178.
    EXPECT_EQ(blits[0].rfind("blit-from styled 0 " + std::to_string(r.x + r.w - 2 - width) + " ", 0), 0u)
        << blits[0];
}

}  // namespace toolkitStyleTest
