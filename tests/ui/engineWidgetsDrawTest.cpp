// The engine's widgets drawn by the real GUI driver and read back: the menu
// panel's blended fill whatever blending earlier drawing left, the pulse of
// a highlighted row, the check mark, a slider that cannot map, and a whole
// menu-like window written for a person to look at.

#include <string>
#include <vector>

#include "core/pakFile.h"
#include "renderer/image.h"
#include "engineWidgetsFixture.h"
#include "rhi/rhi.h"

using namespace gltest;

namespace engineWidgetsDrawTest {

// Draws the widgets through the fixture's frame service and judges the pixels that come back.
// Tests put their widgets in a window from ClearWindow, where the clear colour shows through, or
// from OpenWindow, which is opaque black. Frame then clears, draws and reads back, and a check
// looks at single pixels with At or at the mean of a widget's rectangle with Brightness. Many
// checks compare two regions or two frames instead of exact colours. The package test at the end
// needs no window and looks at the check mark's image itself.
class WidgetDraw : public WidgetGLTest {};
INSTANTIATE_TEST_SUITE_P(Emulated, WidgetDraw, testing::Values(false), ModeName);

// Without a background the clear colour stays visible behind the widgets, so a blended fill can be
// measured against a known ground. OpenWindow would put opaque black there instead.
qelTkWindow* ClearWindow(qelUIDriverRHI* driver) {
    qelTkWindow* window =
        qelTkWindow::New(driver, QEL_TK_WINDOW_NO_TITLE | QEL_TK_WINDOW_NO_BORDERS | QEL_TK_WINDOW_NO_BACKGROUND);
    window->SetGeometry(0, 0, W, H);
    window->ShowWindow();
    return window;
}

TEST_P(WidgetDraw, AMenuPanelOverWhiteIsFiftyOneWhateverBlendingCameBefore) {
    qelTkWindow* window = ClearWindow(driver);
    QelMenuBoxNew(window);
    struct Before {
        const char* name;
        bool blend;
        rhiBlendFactor_t source, destination;
    };
    // Either state would spoil a panel that relied on it: a black fill written without blending
    // gives 0, and added with ONE, ONE over white it leaves 255. Reading 51 in both cases shows
    // that the drawing sets its own blending.
    const Before cases[] = {{"blending off", false, RBF_ONE, RBF_ZERO}, {"additive", true, RBF_ONE, RBF_ONE}};
    for (const Before& c : cases) {
        State().SetBlend(c.blend);
        State().SetBlendFunc(c.source, c.destination, RBF_ZERO, RBF_ZERO);
        const std::vector<uint8> pixels = Frame(1.0f, 1.0f, 1.0f);
        // 255 x (1 - 204 / 255) inside; the one-pixel outline is left out.
        for (int32 channel = 0; channel < 3; channel++) {
            EXPECT_NEAR(At(pixels, W / 2, H / 2)[channel], 51, 1) << c.name;
            // Near the bottom left corner, since At counts rows from the top: three pixels in from
            // both edges, so inside the outline but close enough to show that the fill reaches the
            // corner.
            EXPECT_NEAR(At(pixels, 3, H - 4)[channel], 51, 1) << c.name;
        }
        const qelRHIViewport* viewport = State().GetViewport();
        EXPECT_EQ(viewport->width, W) << "the full window again after the panel";
        EXPECT_EQ(viewport->height, H);
    }
}

TEST_P(WidgetDraw, AHighlightedRowIsBrighterThanAPlainOne) {
    qelTkWindow* window = OpenWindow();
    QelHotBox* plain = QelHotBoxNew(window, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);
    QelHotBox* lit = QelHotBoxNew(window, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);
    QelHotBox* shaded = QelHotBoxNew(window, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW | QEL_HOTBOX_SHADED);
    for (QelHotBox* row : {plain, lit, shaded}) QelLabelNew(row, 0, "Row", nullptr, 14.0f);
    QelHotBoxSetHighlight(lit, true);
    // The phase is static and keeps what earlier drawing left in it, so it is set before the frame
    // to give the lit row the same colour on each run.
    QelHotBox::SetPulsePhase(0.0f);
    const std::vector<uint8> pixels = Frame();
    const int32 plainLight = Brightness(pixels, plain->DisplayRect());
    // Brightness is the mean of red, green and blue added together, up to 765, so a margin of 30
    // is about 10 per channel.
    EXPECT_GT(Brightness(pixels, lit->DisplayRect()), plainLight + 30);
    EXPECT_LT(Brightness(pixels, shaded->DisplayRect()), plainLight);
    EXPECT_GT(plainLight, 0);
}

TEST_P(WidgetDraw, ACapturingRowIsFramedInItsColour) {
    qelTkWindow* window = OpenWindow();
    QelHotBox* row = QelHotBoxNew(window, QEL_HOTBOX_HFILL | QEL_HOTBOX_CAPTURING);
    row->m_depth = 2;
    QelLabelNew(row, 0, "Press a key", nullptr, 14.0f);
    const std::vector<uint8> pixels = Frame();
    const qelTkRect r = row->DisplayRect();
    // The middle of the top row of pixels, away from the corners and from the label's text inside
    // the row.
    const uint8* edge = At(pixels, r.x + r.w / 2, r.y);
    EXPECT_EQ(edge[0], 229);
    EXPECT_EQ(edge[1], 171);
    EXPECT_EQ(edge[2], 97);
}

TEST_P(WidgetDraw, ACheckedBoxShowsItsRedMark) {
    qelTkWindow* window = OpenWindow();
    QelCheckbox* box = QelCheckboxNew(window, 0, nullptr);
    window->Update();
    // Set after Update, the rectangle is the square from 20 to 60 in both directions that the
    // lambda below scans.
    box->SizeAllocate({20, 20, 40, 40});
    // Draws a new frame on each call, so the same count serves before and after the toggle. A
    // pixel counts when red is strong and both other channels are weak, which leaves out greys and
    // whites.
    auto reds = [&] {
        const std::vector<uint8> pixels = Frame();
        int32 count = 0;
        for (int32 y = 20; y < 60; y++) {
            for (int32 x = 20; x < 60; x++) {
                const uint8* p = At(pixels, x, y);
                count += p[0] > 150 && p[1] < 90 && p[2] < 90;
            }
        }
        return count;
    };
    EXPECT_EQ(reds(), 0);
    Key(box, true, SELECT_KEY);
    // Stops here if the key did not toggle the box, so that a failure below can be blamed on the
    // drawing.
    ASSERT_TRUE(box->GetState());
    EXPECT_GT(reds(), 20);
}

TEST_P(WidgetDraw, ASliderThatCannotMapDrawsOnlyItsBackground) {
    qelTkWindow* window = OpenWindow();
    // The slider is given the addresses of these locals, so changing one below changes what the
    // next frame draws without another call.
    float value = 0.5f, minimum = 0.0f, maximum = 1.0f;
    QelSliderBar* slider = QelSliderBarNewFloat(window, 0, &value, &minimum, &maximum, nullptr);
    window->Update();
    slider->SizeAllocate({10, 10, 200, 30});
    const int32 filled = Brightness(Frame(), slider->DisplayRect());
    for (float bad : {NAN, INFINITY}) {
        maximum = bad;
        const int32 background = Brightness(Frame(), slider->DisplayRect());
        EXPECT_LT(background, filled) << bad;
        maximum = 1.0f;
        value = bad;
        // Equality with the frame before it: a bad value and a bad maximum must end in the same
        // bare background.
        EXPECT_EQ(Brightness(Frame(), slider->DisplayRect()), background) << bad;
        // Both variables are good again before the next pass, so INFINITY is tried on its own in
        // each place.
        value = 0.5f;
    }
    // Equal bounds leave a range of 0, which cannot be divided by to place the value.
    minimum = maximum = 1.0f;
    EXPECT_LT(Brightness(Frame(), slider->DisplayRect()), filled) << "equal bounds";
}

// The look of a menu through the real driver: a panel with four rows, the
// second highlighted, a cycle box, a slider at 40, a checked box and a
// scroll box of 30 rows moved by the wheel.
TEST_P(WidgetDraw, AMenuLikeWindowIsDrawnAndWrittenForAPerson) {
    qelTkWindow* window = ClearWindow(driver);
    QelMenuBox* panel = QelMenuBoxNew(window);
    qelTkBox* column = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    column->SetPadding(4);
    column->SetSpacing(1);
    const char* titles[] = {"New game", "Load game", "Options", "Quit"};
    QelHotBox* rows[4] = {};
    for (int32 i = 0; i < 4; i++) {
        // Odd rows are shaded, so rows 1 and 3 are the darker kind.
        rows[i] = QelHotBoxNew(column, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW | (i % 2 ? QEL_HOTBOX_SHADED : 0));
        QelLabelNew(rows[i], 0, titles[i], nullptr, 10.0f);
    }
    QelHotBoxSetHighlight(rows[1], true);
    QelCycleBox* cycle = QelCycleBoxNew(column);
    // The labels are made without a parent because the cycle box takes them in as items. The index
    // is set after them, as one past the items would be ignored.
    for (const char* text : {"Low", "Medium", "High"}) QelCycleBoxAddItem(cycle, QelLabelNew(nullptr, 0, text, nullptr, 10.0f));
    QelCycleBoxSetIndex(cycle, 1);
    int32 value = 40;
    QelSliderBar* slider = QelSliderBarNewInt(column, QEL_SLIDER_HFILL, &value, nullptr, nullptr, nullptr);
    QelSliderBarSetLength(slider, 150);
    qelTkBox* option = qelTkBox::New(column, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    QelCheckbox* check = QelCheckboxNew(option, QEL_TK_CHECKBOX_SET, nullptr);
    QelLabelNew(option, 0, "Subtitles", nullptr, 10.0f);
    QelScrollBox* list = QelScrollBoxNew(column, 0, QEL_SCROLLBOX_HFILL | QEL_SCROLLBOX_VFILL);
    for (int32 i = 0; i < 30; i++) {
        QelLabelNew(list, QEL_LABEL_HFILL, qelStr::Format("Saved game %d", i + 1), nullptr, 10.0f);
    }
    window->Update();
    for (int32 i = 0; i < 3; i++) {
        // Button 5 is the wheel turned down. Update follows each turn because the size of the next
        // step depends on the heights the rows were last given.
        Click(list, "mouse-button-down", 5, 10, 10);
        window->Update();
    }
    const std::vector<uint8> pixels = Frame(0.35f, 0.45f, 0.6f);
    rendertest::SaveReadback(pixels, W, H, "menu_widgets");
    EXPECT_GT(list->m_offset, 0) << "the wheel moved the list";
    EXPECT_TRUE(check->GetState());
    EXPECT_EQ(value, 40);
    // Row 1 is shaded as well as highlighted, so the highlight has to outweigh the shading that
    // would otherwise make it darker than row 0.
    EXPECT_GT(Brightness(pixels, rows[1]->DisplayRect()), Brightness(pixels, rows[0]->DisplayRect()));
    for (qelTkWidget* widget : std::initializer_list<qelTkWidget*>{rows[3], cycle, slider, check, list}) {
        EXPECT_GT(widget->Height(), 0) << widget->GetClassName();
        // The lower edge must stay inside the window: a column too tall for it would push the last
        // widgets out of the picture.
        EXPECT_LE(widget->Y2(), H) << widget->GetClassName();
    }
}

#ifdef QEL_GAME_PACKAGE
TEST(CheckMark, TheGamePackageHoldsARedMarkOnATransparentGround) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    EXPECT_TRUE(g_pPakFile->FileExists("gfx/red_check.png"));
    qelImage image;
    image.LoadFromFile("gfx/red_check.png");
    // Shut down before the assertions, because a failed ASSERT returns at once and would leave the
    // global pak file open. The image is still read after this.
    g_pPakFile->Shutdown();
    ASSERT_FALSE(image.IsEmpty());
    // The coordinates below hold for a width of 32: 0.4 x 32 is 12.8 and 0.8 x 32 is 25.6, hence
    // the pixel (13, 25).
    ASSERT_EQ(image.m_width, 32);
    // The tick's foot (0.4, 0.8 of the square) is red and opaque; the top
    // left corner is clear.
    const uint8* foot = image.Pixel(13, 25);
    EXPECT_GT(foot[0], 200);
    EXPECT_LT(foot[1], 60);
    EXPECT_GT(foot[3], 200);
    EXPECT_EQ(image.Pixel(1, 1)[3], 0);
}
#endif

}  // namespace engineWidgetsDrawTest
