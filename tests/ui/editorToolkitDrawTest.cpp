// The editor's toolkit widgets through the real GUI driver: the hot-key
// texts of menu items and the hook that draws them once, the window log
// under "ui_logwindows", a message box wrapping a long text, and one
// editor-like window written to "test-output/editor_toolkit.png".

#include <string>
#include <vector>

#include "core/cvar.h"
#include "engineWidgetsFixture.h"
#include "renderer/rendererGL.h"
#include "support/scopedCvar.h"
#include "ui/uiControlMap.h"
#include "ui/uiUtils.h"

using namespace gltest;

namespace editorToolkitDrawTest {

// Builds menus, windows, message boxes and other toolkit widgets on the real driver and checks
// their texts, log lines, layout and pixels. The menu tests add the items first, bind the hot
// keys, update the window, open the menu and run the queues before they look for its view. The log
// tests clear the recorded messages, act, and read back the lines that Printed picks out of the
// recording system. Bright counts lit pixels in the bottom-up picture that Frame and FrameInto
// return.
class EditorToolkit : public WidgetGLTest {
protected:
    static void Nothing(const qelTkEvent&) {}

    // A square icon in one colour.
    static qelTkSurface* Icon(qelTkColor color) {
        qelTkSurface* icon = qelTkSurface::NewStandard(16, 16);
        icon->Fill(color);
        return icon;
    }

    // The bright pixels (any channel above 150) of a rectangle of rows
    // `width` wide, top row last in `pixels`.
    static int32 Bright(const std::vector<uint8>& pixels, int32 width, int32 height, const qelTkRect& r) {
        int32 count = 0;
        for (int32 y = r.y; y < r.y + r.h; y++) {
            for (int32 x = r.x; x < r.x + r.w; x++) {
                const uint8* p = &pixels[static_cast<size_t>(((height - 1 - y) * width + x) * 4)];
                // The comparison adds 1 or 0, so (40, 160, 20) counts and (150, 150, 150), which
                // just reaches the limit, does not.
                count += p[0] > 150 || p[1] > 150 || p[2] > 150;
            }
        }
        return count;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorToolkit, testing::Values(false), ModeName);

std::vector<std::string> Printed(const RecordingSystem& system) {
    std::vector<std::string> lines;
    for (const RecordingSystem::Message& m : system.messages) {
        // rfind with position 0 can match at the start alone, so this keeps the lines that begin
        // with the prefix and drops those that merely contain it.
        if (m.kind == RecordingSystem::PRINT && m.text.rfind("ui: ", 0) == 0) lines.push_back(m.text);
    }
    return lines;
}

TEST(HotkeyText, NamesTheModifiersThenTheKey) {
    struct Case {
        const char* name;
        int32 key;
        uint32 modifiers;
        const char* text;
    };
    // The modifiers come out as Ctrl, Shift, Alt whatever their order in the mask, and a left or
    // right one reads the same as the general one. The key keeps its lower-case name; F4 is three
    // codes after F1.
    const Case cases[] = {
        {"Ctrl+N", 'n', QEL_TK_MOD_CTRL, "Ctrl+n"},
        {"Ctrl+Shift+A", 'a', QEL_TK_MOD_LCTRL | QEL_TK_MOD_RSHIFT, "Ctrl+Shift+a"},
        {"Shift+G", 'g', QEL_TK_MOD_SHIFT, "Shift+g"},
        {"F4", QEL_TK_KEY_F1 + 3, 0, "f4"},
        {"Insert", QEL_TK_KEY_INSERT, 0, "insert"},
        {"Ctrl+End", QEL_TK_KEY_END, QEL_TK_MOD_RCTRL, "Ctrl+end"},
        {"all three", 'x', QEL_TK_MOD_ALT | QEL_TK_MOD_SHIFT | QEL_TK_MOD_CTRL, "Ctrl+Shift+Alt+x"},
    };
    for (const Case& c : cases) {
        qelTkMenuItem item = {};
        item.key = c.key;
        item.modifiers = c.modifiers;
        char text[64];
        UI_HotkeyText(&item, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.name;
    }
    // Five bytes hold four letters and the terminator, while the full "Ctrl+a" would need seven,
    // so the text has to stop before the plus sign.
    char small[5];
    qelTkMenuItem item = {};
    item.key = 'a';
    item.modifiers = QEL_TK_MOD_CTRL;
    UI_HotkeyText(&item, small, sizeof(small));
    EXPECT_STREQ(small, "Ctrl") << "cut to the buffer";
}

TEST_P(EditorToolkit, TheHookDrawsEachHotKeyRightAlignedFromOneRendering) {
    qelTkWindow* window = OpenWindow();
    qelTkMenu* bar = qelTkMenu::New(window, 0);
    qelTkMenuItem* file = bar->Root()->AddItem("File");
    qelTkMenuItem* open = file->AddActionKb("Open", nullptr, 'o', QEL_TK_MOD_CTRL, Nothing);
    file->AddSeparator();
    qelTkMenuItem* quit = file->AddActionKb("Quit", nullptr, 'q', QEL_TK_MOD_CTRL | QEL_TK_MOD_SHIFT, Nothing);
    qelTkMenuItem* plain = file->AddAction("Plain", nullptr, Nothing);
    // The binding covers the items already added, so it comes after the last of them; an item
    // without a key keeps a null hook.
    UI_BindMenuHotkeys(bar->Root());
    EXPECT_EQ(plain->drawHook, nullptr) << "no key, no hook";
    ASSERT_NE(open->drawHook, nullptr);
    window->Update();
    ASSERT_NE(bar->Open(file), nullptr);
    qelTkProcessQueues();
    qelTkMenuView* view = bar->Tree().views[0];
    ASSERT_NE(view, nullptr);

    // The first frame makes the hook render its texts, so the surface count is taken after it;
    // taken before, it would differ from the count after the second frame.
    const std::vector<uint8> first = Frame();
    const int32 mapped = view->Surfaces().Count();
    // The hook keeps its result in the view's variables under a name made from the item's address,
    // so two items do not share one. The number is the surface index plus one, which leaves 0 to
    // mean that nothing is stored.
    const int32 stored = view->Vars().GetInt(qelTkVarName("qelMenuItemHK_%p", static_cast<void*>(quit)));
    ASSERT_GT(stored, 0);
    const qelTkSurface* text = view->Surfaces().SurfaceAt(stored - 1);
    ASSERT_NE(text, nullptr);
    // The width has to be measured in the view's own font; the push and pop put the earlier text
    // state back afterwards.
    qelTkPushTextState();
    qelTkTextFont(view->GetFont());
    EXPECT_EQ(text->w, qelTkMeasureText("Ctrl+Shift+q").w);
    qelTkPopTextState();
    Frame();
    EXPECT_EQ(view->Surfaces().Count(), mapped) << "rendered once";
    EXPECT_EQ(view->Vars().GetInt(qelTkVarName("qelMenuItemHK_%p", static_cast<void*>(quit))), stored);

    // The text ends RIGHT_PADDING short of the view's right edge, in the row.
    const qelTkRect v = view->DisplayRect();
    const int32 row = view->RowHeight();
    // The separator takes a row as well: Open is row 0, the separator row 1 and Quit row 2, hence
    // the two row heights below the top padding.
    const qelTkRect ink = {v.x + v.w - qelTkMenuView::RIGHT_PADDING - text->w, v.y + qelTkMenuView::TOP_PADDING + 2 * row,
                           text->w, row};
    EXPECT_GT(Bright(first, W, H, ink), 10) << "the key text of the third row";
    // This strip starts one pixel right of the text's end and stops one pixel before the view's
    // edge, so neither the last letter nor the outermost column is counted.
    const qelTkRect beyond = {v.x + v.w - qelTkMenuView::RIGHT_PADDING + 1, ink.y, qelTkMenuView::RIGHT_PADDING - 2, row};
    EXPECT_EQ(Bright(first, W, H, beyond), 0) << "nothing right of it";
}

TEST_P(EditorToolkit, TheWindowLogPrintsOnlyWhileItsCvarIsOn) {
    qelCvar* log = qelCvar::Find("ui_logwindows");
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->GetValue(), "0");
    EXPECT_FALSE(log->flags & CVF_SAVED);
    for (const char* value : {"1", "0"}) {
        ScopedCvar on(*log, value);
        m_system.Forget();
        qelTkWindow* window = qelTkWindow::New(driver, 0x1B01);
        // This caption is set before the window is shown and gives no line of its own; it appears
        // in the shown line, followed by x, y, width and height. The later one has a percent sign,
        // which the "%s" keeps from being read as a format.
        window->SetCaption("%s", "Region Properties");
        window->SetGeometry(10, 20, 200, 100);
        window->ShowWindow();
        window->SetCaption("%s", "Region 100%");
        window->Close();
        qelTkWindow* box = qelTkTextMessage(qelTkMessageBoxKind::INFO, "3 vertices must be selected");
        const std::vector<std::string> expected =
            value[0] == '1' ? std::vector<std::string>{"ui: shown \"Region Properties\" 10 20 200 100\n",
                                                       "ui: caption \"Region 100%\"\n", "ui: closed \"Region 100%\"\n",
                                                       "ui: message \"3 vertices must be selected\"\n"}
                            : std::vector<std::string>{};
        std::vector<std::string> printed = Printed(m_system);
        // The message box is a window too and may log that it was shown. That last line is dropped
        // if present, since the check is about the message line.
        if (!printed.empty() && printed.back().rfind("ui: shown \"Information\"", 0) == 0) printed.pop_back();
        EXPECT_EQ(printed, expected) << value;
        box->Close();
    }
}

// A message longer than the display is wide, with a path longer than a
// line: the box stays on the display, its label inside it, every
// line of the text within the label, nothing of the text lost, and the log
// keeps it as one line.
TEST_P(EditorToolkit, AMessageBoxWrapsALongTextWithinTheDisplay) {
    // Seven characters at a time are added to these 19 until there are at least 200, which ends at
    // 19 + 26 * 7 = 201 without a space, so wrapping at spaces alone would leave a line too wide.
    std::string path = "/home/author/levels";
    while (path.size() < 200) path += "/deeper";
    const std::string text = "Could not open \"" + path + "/cut.map\": block 7 (lightmaps): the file is cut short in "
                             "this block (not an archive: offset 8 (320776) lies past the end (160392 bytes))";
    ASSERT_GT(qelTkMeasureText(text.c_str()).w, driver->GetWidth()) << "the text would run off the display";
    ScopedCvar logged(*qelCvar::Find("ui_logwindows"), "1");
    m_system.Forget();
    qelTkWindow* box = qelTkTextMessage(qelTkMessageBoxKind::ERROR, text.c_str());
    ASSERT_NE(box, nullptr);
    box->Update();
    EXPECT_EQ(Printed(m_system).at(0), "ui: message \"" + text + "\"\n");
    const qelTkRect frame = box->DisplayRect();
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.w, driver->GetWidth());
    EXPECT_LE(frame.y + frame.h, driver->GetHeight());
    qelTkLabel* label = nullptr;
    box->WalkWidgets([&](qelTkWidget& widget) {
        if (auto* found = dynamic_cast<qelTkLabel*>(&widget)) label = found;
        return true;
    });
    ASSERT_NE(label, nullptr);
    const qelTkRect shown = label->DisplayRect();
    EXPECT_GE(shown.x, frame.x);
    EXPECT_LE(shown.x + shown.w, frame.x + frame.w);
    const std::string wrapped = label->GetText();
    qelTkPushTextState();
    qelTkTextFont(label->GetFont());
    int32 lineCount = 1;
    size_t start = 0;
    // Measures the text before each break; the last line has no break and is measured after the
    // loop. For three lines ab, cd and e the breaks are at 2 and 5, start moves to 3 and then 6,
    // and lineCount ends at 3.
    for (size_t end; (end = wrapped.find('\n', start)) != std::string::npos; start = end + 1, lineCount++) {
        EXPECT_LE(qelTkMeasureText(wrapped.substr(start, end - start).c_str()).w, shown.w);
    }
    EXPECT_LE(qelTkMeasureText(wrapped.substr(start).c_str()).w, shown.w);
    qelTkPopTextState();
    EXPECT_GE(lineCount, 3);
    auto withoutBreaks = [](std::string s) {
        // A break may stand in place of a space or inside the long path, so spaces and breaks are
        // removed from both texts before they are compared.
        std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
        return s;
    };
    EXPECT_EQ(withoutBreaks(wrapped), withoutBreaks(text));
    box->Close();
}

// A picture for a person to look at: an 800 x 600 editor window with its
// menu bar and the "File" menu open, a toolbar of three icons, a two-tab
// notebook holding a pane, a status bar, a slider and a progress bar at 50 %.
TEST_P(EditorToolkit, DrawsAnEditorWindowWithEveryWidget) {
    constexpr int32 PW = 800;
    constexpr int32 PH = 600;
    m_system.windowWidth = PW;
    m_system.windowHeight = PH;
    driver->SetDisplaySize(PW, PH);

    qelTkWindow* window = qelTkWindow::New(driver, 0x101B00);
    window->SetCaption("%s", "Qel Editor");
    window->SetGeometry(0, 0, PW, PH);
    qelTkMenu* bar = qelTkMenu::New(window, 0);
    qelTkMenuItem* file = bar->Root()->AddItem("File");
    file->AddActionKb("Open", Icon({230, 200, 60, 255}), 'o', QEL_TK_MOD_CTRL, Nothing);
    file->AddActionKb("Save", Icon({60, 160, 230, 255}), 's', QEL_TK_MOD_CTRL, Nothing);
    file->AddSeparator();
    file->AddActionKb("Exit", nullptr, 'x', QEL_TK_MOD_CTRL, Nothing);
    bar->Root()->AddItem("View")->AddAction("Toggle Grid Snap", nullptr, Nothing);
    bar->Root()->AddItem("Help");
    // Both bindings need the finished menu: the first gives the items their drawing hooks, the
    // second ties the keys to the window.
    UI_BindMenuHotkeys(bar->Root());
    qelTkBindMenuHotkeys(window, bar->Root());

    // The open menu covers the top left: the pane's right side holds the rest.
    qelTkPane* pane = qelTkPane::New(window, qelTkPaneType::HORIZONTAL, QEL_TK_PANE_HFILL | QEL_TK_PANE_VFILL);
    qelTkLabel::New(pane->Division(0), 0, "Viewport side");
    qelTkToolbar* toolbar = qelTkToolbar::New(pane->Division(1), QEL_TK_BOX_HFILL);
    toolbar->AddPush(Icon({200, 60, 60, 255}), Nothing);
    toolbar->AddSeparator();
    toolbar->AddToggle(Icon({60, 200, 60, 255}), true, Nothing);
    toolbar->AddToggle(Icon({60, 60, 200, 255}), false, Nothing);
    qelTkNotebook* notebook = qelTkNotebook::New(pane->Division(1), 0x3);
    qelTkNotebookTab* level = notebook->AddTab("Level Editor", qelTkBoxType::VERTICAL);
    notebook->AddTab("Model Editor", qelTkBoxType::VERTICAL);
    qelTkLabel::New(level, 0, "Tool side");
    float distance = 4096.0f;
    qelTkSlider::NewFloat(level, qelTkSliderType::HORIZONTAL, QEL_TK_SLIDER_HFILL, &distance, 512.0f, 32768.0f);
    qelTkProgressBar* progress = qelTkProgressBar::New(level, qelTkProgressBarType::HORIZONTAL, 0x5);
    progress->SetMax(8);
    progress->SetValue(4);
    qelTkStatusbar* status = qelTkStatusbar::New(window, 0);
    status->AddLabel("Mesh Edit Mode        ");
    status->AddLabel("X: 0.000000 Y: 0.000000 Z: 0.000000");
    status->AddLabel("Grid Snap Size: 10.240000");

    window->ShowWindow();
    window->Update();
    // The divider is moved after Update, when the pane has its size; getting 260 back means the
    // request was not clamped.
    EXPECT_EQ(pane->MoveDivider(260), 260);
    ASSERT_NE(bar->Open(file), nullptr);
    qelTkProcessQueues();
    qelTkMenuView* view = bar->Tree().views[0];
    ASSERT_NE(view, nullptr);
    EXPECT_LE(view->GetWindow()->GetX() + view->GetWindow()->Width(), PW);

    const std::vector<uint8> pixels = FrameInto(PW, PH, 0.25f, 0.3f, 0.35f);
    rendertest::SaveReadback(pixels, PW, PH, "editor_toolkit");

    // The hot keys of "Open" and "Save" right-aligned in their rows.
    const qelTkRect v = view->DisplayRect();
    const int32 row = view->RowHeight();
    for (int32 i = 0; i < 2; i++) {
        const qelTkRect keys = {v.x + v.w / 2, v.y + qelTkMenuView::TOP_PADDING + i * row, v.w / 2, row};
        EXPECT_GT(Bright(pixels, PW, PH, keys), 10) << "row " << i;
    }
    // Half the progress bar is filled: its left half differs from its right.
    const qelTkRect p = progress->DisplayRect();
    // Packs the three channels into one number, so a single comparison covers the whole colour:
    // (1, 2, 3) becomes 66051.
    auto pixel = [&](int32 x, int32 y) {
        const uint8* at = &pixels[static_cast<size_t>(((PH - 1 - y) * PW + x) * 4)];
        return (at[0] << 16) | (at[1] << 8) | at[2];
    };
    EXPECT_NE(pixel(p.x + 2, p.y + 2), pixel(p.x + p.w - 3, p.y + 2));
    // On a bar 200 wide, x 2 and x 97 have the same colour and x 197 another, so the fill reaches
    // close to the middle and stops before the right end.
    EXPECT_EQ(pixel(p.x + p.w / 2 - 3, p.y + 2), pixel(p.x + 2, p.y + 2));
    EXPECT_GT(status->Width(), 0);
    EXPECT_EQ(status->Y2(), PH - window->GetBottomBorder());
}

// Stores widgets with a type tag each and looks them up by name and type, so a right name with the
// wrong type finds nothing.
TEST_P(EditorToolkit, TheEditorsWidgetsAreFoundInAControlMapByTheirTypes) {
    qelTkWindow* window = OpenWindow();
    qelTkNotebook* notebook = qelTkNotebook::New(window, 0x3);
    qelTkNotebookTab* tab = notebook->AddTab("General", qelTkBoxType::VERTICAL);
    qelTkPane* pane = qelTkPane::New(tab, qelTkPaneType::VERTICAL, QEL_TK_PANE_HFILL | QEL_TK_PANE_VFILL);
    qelTkStatusbar* status = qelTkStatusbar::New(window, 0);
    qelTkProgressBar* bar = qelTkProgressBar::New(window, qelTkProgressBarType::HORIZONTAL, 0x5);
    qelUIControlMap** map = qelUIControlMap::NewCell();
    qelUIControlMap::Add(map, notebook, "editor_notebook", new (g_tagUI) qelUIControlMap::UIRTTI<ag_notebook>());
    qelUIControlMap::Add(map, tab, "General", new (g_tagUI) qelUIControlMap::UIRTTI<ag_notebook_tab>());
    qelUIControlMap::Add(map, pane, "editor_leveleditpane", new (g_tagUI) qelUIControlMap::UIRTTI<ag_pane>());
    qelUIControlMap::Add(map, status, "editor_statusbar", new (g_tagUI) qelUIControlMap::UIRTTI<ag_statusbar>());
    qelUIControlMap::Add(map, bar, "progressBar1", new (g_tagUI) qelUIControlMap::UIRTTI<ag_progress_bar>());
    // The extra parentheses keep the macro from taking the comma between the template arguments as
    // the end of its first argument.
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_notebook, qelTkNotebook>(map, "editor_notebook")), notebook);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_notebook_tab, qelTkNotebookTab>(map, "General")), tab);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_pane, qelTkPane>(map, "editor_leveleditpane")), pane);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_statusbar, qelTkStatusbar>(map, "editor_statusbar")), status);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(map, "progressBar1")), bar);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_notebook, qelTkNotebook>(map, "General")), nullptr) << "a tab is no notebook";
    EXPECT_STREQ(tab->GetName(), "General");
    qelUIControlMap::DeleteCell(map);
}

}  // namespace editorToolkitDrawTest
