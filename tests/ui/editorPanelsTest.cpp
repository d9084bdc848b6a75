// The editor's panel widgets: the collapse box's header click and size, the
// colour picker's click mapping and colour, the square its shader paints,
// and a picture of all the editor's widgets drawn through the real driver.

#include <string>
#include <vector>

#include "editorWidgetsFixture.h"
#include "math/color.h"
#include "ui/uiWidgetCollapseBox.h"
#include "ui/uiWidgetLabel.h"

using namespace gltest;

namespace editorPanelsTest {

// Drives a collapse box and a colour picker with posted clicks, then compares their fields and the
// drawn pixels with what the clicks should give. SetUp puts the picker's shader in place and opens
// the window into which the tests build their widgets. A test runs the window's Update before it
// clicks or reads positions, since the layout gives the widgets their place. The last test
// enlarges the display and checks the widgets side by side, with PictureViewport building its
// viewports and Shows searching the picture for a colour.
class Panels : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        Place(std::string(QEL_DATA_DIR) + "/progs/colorPicker.shader", "progs/colorPicker.shader");
        window = OpenWindow();
    }
    qelTkWindow* window = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, Panels, testing::Values(false), ModeName);

// A widget asking for a fixed height: the content of a section.
struct Filler : qelTkWidget {
    static void Request(qelTkObject*, qelTkSizeRequest* request) { *request = {60, 70}; }
    static qelTkClass cls;
};
qelTkClass Filler::cls = {"AG_Widget:TestFiller", sizeof(Filler), nullptr, nullptr, nullptr, Filler::Request,
                          nullptr, {}, {}, nullptr};

TEST_P(Panels, OnlyALeftClickOnTheHeaderFoldsTheSection) {
    QelCollapseBox* box = QelCollapseBoxNew(window, "Lights");
    Filler* filler = QEL_TK_NEW(Filler)();
    filler->InitClass(Filler::cls);
    box->m_pContent->Attach(filler);
    window->Update();
    ASSERT_TRUE(box->Expanded());
    EXPECT_EQ(box->SizeRequest().h, 25 + box->m_pContent->SizeRequest().h);
    EXPECT_GE(box->m_pContent->SizeRequest().h, 70);

    struct Case {
        const char* name;
        int32 button, x, y;
        bool toggles;
    };
    const int32 w = box->Width();
    // The header is rows 0 to 24, so y 24 still folds and y 25 does not; x equal to the width is
    // the first column outside, as -1 is on the other side.
    const Case cases[] = {
        {"header", 1, 10, 10, true},         {"header's last row", 1, 10, 24, true},
        {"below the header", 1, 10, 25, false}, {"right of the box", 1, w, 10, false},
        {"left of the box", 1, -1, 10, false}, {"right button", 3, 10, 10, false},
        {"middle button", 2, 10, 10, false},
    };
    for (const Case& c : cases) {
        const bool before = box->Expanded();
        Click(box, "mouse-button-down", c.button, c.x, c.y);
        EXPECT_EQ(box->Expanded() != before, c.toggles) << c.name;
        EXPECT_EQ(box->m_pContent->IsVisible(), box->Expanded()) << c.name;
        // A case that folded the section opens it again with a click known to work, so the next
        // case also starts expanded.
        if (box->Expanded() != before) Click(box, "mouse-button-down", 1, 10, 10);
    }
    Click(box, "mouse-button-down", 1, 10, 10);
    ASSERT_FALSE(box->Expanded());
    EXPECT_EQ(box->SizeRequest().h, 25) << "collapsed, whatever the content";
    window->Update();
    const std::vector<uint8> pixels = Frame(1.0f, 1.0f, 1.0f);
    const qelTkRect r = box->DisplayRect();
    EXPECT_EQ(At(pixels, r.x + r.w - 3, r.y + 2)[0], 32) << "the header's fill";
}

TEST_P(Panels, ThePickerStartsFromItsColourAndMapsClicksToSaturationAndValue) {
    // Pure red has hue 0, full saturation and full value, hence an inverted value of 0. The alpha
    // of 77 is neither 0 nor 255, so a reset to either would show below.
    QelColorPicker* picker = QelColorPickerNew(window, {255, 0, 0, 77});
    EXPECT_FLOAT_EQ(picker->m_hue, 0.0f);
    EXPECT_FLOAT_EQ(picker->m_saturation, 1.0f);
    EXPECT_FLOAT_EQ(picker->m_invertedValue, 0.0f);
    window->Update();
    const int32 w = picker->Width();
    const int32 h = picker->Height();
    ASSERT_GT(w, 0);
    struct Case {
        const char* name;
        int32 x, y;
        qelColor4b color;
    };
    // x / w is the saturation and y / h the inverted value: (0, 0) gives white, (w, h) black and
    // (w, 0) the plain hue. Black has no hue of its own, so red coming back after it shows that
    // the picker keeps the hue apart from the colour.
    const Case cases[] = {
        {"top left", 0, 0, {255, 255, 255, 77}},
        {"bottom right", w, h, {0, 0, 0, 77}},
        {"top right", w, 0, {255, 0, 0, 77}},
    };
    for (const Case& c : cases) {
        Click(picker, "mouse-button-down", 3, c.x, c.y);
        Frame();
        EXPECT_EQ(picker->m_color.r, c.color.r) << c.name;
        EXPECT_EQ(picker->m_color.g, c.color.g) << c.name;
        EXPECT_EQ(picker->m_color.b, c.color.b) << c.name;
        EXPECT_EQ(picker->m_color.a, 77) << c.name << ": alpha is kept";
    }
    // The expected values repeat the integer division: with w 321 the click lands on column 80, so
    // the saturation is 80 / 321 and not a quarter.
    Click(picker, "mouse-button-down", 1, w / 4, h / 2);
    EXPECT_FLOAT_EQ(picker->m_saturation, static_cast<float>(w / 4) / static_cast<float>(w));
    EXPECT_FLOAT_EQ(picker->m_invertedValue, static_cast<float>(h / 2) / static_cast<float>(h));
}

TEST_P(Panels, TheShaderPaintsTheSquareOfTheHue) {
    struct Case {
        const char* name;
        qelColor4b color;
    };
    for (const Case& c : {Case{"red", {255, 0, 0, 255}}, Case{"blue-green", {0, 160, 200, 255}}}) {
        QelColorPicker* picker = QelColorPickerNew(window, c.color);
        window->Update();
        // The marker goes to the middle, away from the corners read.
        Click(picker, "mouse-button-down", 1, picker->Width() / 2, picker->Height() / 2);
        const std::vector<uint8> pixels = Frame(0.2f, 0.4f, 0.6f);
        const qelTkRect r = picker->DisplayRect();
        uint8 hue[3];
        float hueShare = 0.0f, saturation = 0.0f, value = 0.0f;
        // Going to HSV and back with saturation and value 1 leaves the bare hue: (0, 160, 200) has
        // hue 192 degrees, which gives about (0, 204, 255).
        qelMath::RGBToHSV(c.color.r, c.color.g, c.color.b, hueShare, saturation, value);
        qelMath::HSVToRGB(hueShare, 1.0f, 1.0f, hue[0], hue[1], hue[2]);
        // The samples lie one pixel inside the corners, where saturation and value are not quite 0
        // or 1, so the limits leave some room.
        const uint8* topLeft = At(pixels, r.x + 1, r.y + 1);
        const uint8* topRight = At(pixels, r.x + r.w - 2, r.y + 1);
        const uint8* bottomRight = At(pixels, r.x + r.w - 2, r.y + r.h - 2);
        for (int32 i = 0; i < 3; i++) {
            EXPECT_GE(topLeft[i], 245) << c.name << " top left, channel " << i;
            EXPECT_LE(bottomRight[i], 10) << c.name << " bottom right, channel " << i;
            EXPECT_NEAR(topRight[i], hue[i], 8) << c.name << " top right, channel " << i;
        }
        picker->Destroy();
    }
}

// Whether some pixel of the rectangle has exactly this colour.
bool Shows(const std::vector<uint8>& pixels, int32 width, int32 height, const qelTkRect& r, const qelColor4b& c) {
    for (int32 y = r.y; y < r.y + r.h; y++) {
        for (int32 x = r.x; x < r.x + r.w; x++) {
            // The picture's rows run from the bottom up, four bytes a pixel. In one of 820 x 560,
            // pixel (10, 0) lies in stored row 559, at byte (559 * 820 + 10) * 4 = 1833560. There
            // is no clipping, so the rectangle has to lie inside the picture.
            const uint8* p = &pixels[static_cast<size_t>(((height - 1 - y) * width + x) * 4)];
            if (p[0] == c.r && p[1] == c.g && p[2] == c.b) return true;
        }
    }
    return false;
}

QelViewport* PictureViewport(qelTkObject* parent, int32 gizmoMode) {
    QelViewport* viewport = QelViewportNew(parent);
    // A viewport fills its parent by default; without the fill flags the requested 400 x 300
    // decides its size.
    viewport->RemoveFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    viewport->m_requestedWidth = 400;
    viewport->m_requestedHeight = 300;
    viewport->m_view.m_pitch = 0.45f;
    viewport->m_gizmo.shown = 1;
    viewport->m_gizmo.mode = gizmoMode;
    // The gizmo stands 900 units along y, the way a camera with yaw 0 faces, and both positions
    // agree so that no snapping offset shows.
    viewport->m_gizmo.position = viewport->m_gizmo.snappedPosition = qelVec3(0, 900, 120);
    return viewport;
}

// A picture for a person to look at: two 400 x 300 viewports with their
// grid, the gizmo moving in the left one and turning in the right one, a
// section and a picker of pure red's hue, drawn into a window larger than
// the test's own through a render target.
TEST_P(Panels, DrawsTheEditorsWidgetsTogether) {
    constexpr int32 PW = 820;
    constexpr int32 PH = 560;
    // The system, the driver and the window must agree on the size; the layout and the readback
    // below both count on 820 x 560.
    m_system.windowWidth = PW;
    m_system.windowHeight = PH;
    driver->SetDisplaySize(PW, PH);
    window->SetGeometry(0, 0, PW, PH);

    qelTkBox* views = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, 0);
    QelViewport* moving = PictureViewport(views, QEL_GIZMO_TRANSLATE);
    QelViewport* turning = PictureViewport(views, QEL_GIZMO_ROTATE);
    qelTkBox* panels = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, 0);
    QelCollapseBox* section = QelCollapseBoxNew(panels, "Sun light");
    QelLabelNew(section->m_pContent, 0, "Colour and brightness", nullptr, 12.0f);
    QelColorPicker* picker = QelColorPickerNew(panels, {255, 0, 0, 255});
    picker->RemoveFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    picker->m_requestedWidth = picker->m_requestedHeight = 200;
    window->Update();
    ASSERT_EQ(moving->Width(), 400);
    ASSERT_EQ(moving->Height(), 300);
    // In the 200 x 200 square this is saturation 0.75 and inverted value 0.25, which keeps the
    // marker off the top right corner read at the end.
    Click(picker, "mouse-button-down", 1, 150, 50);

    const std::vector<uint8> pixels = FrameInto(PW, PH, 0.25f, 0.3f, 0.35f);
    rendertest::SaveReadback(pixels, PW, PH, "editor_widgets");

    const qelColor4b grid = {64, 64, 160, 255};
    for (QelViewport* viewport : {moving, turning}) {
        const qelTkRect r = viewport->DisplayRect();
        EXPECT_TRUE(Shows(pixels, PW, PH, r, grid)) << "grid";
        EXPECT_TRUE(Shows(pixels, PW, PH, r, {255, 0, 0, 255})) << "the X handle";
        EXPECT_TRUE(Shows(pixels, PW, PH, r, {0, 255, 0, 255})) << "the Y handle";
        EXPECT_TRUE(Shows(pixels, PW, PH, r, {0, 0, 255, 255})) << "the Z handle";
    }
    const qelTkRect header = section->DisplayRect();
    EXPECT_TRUE(Shows(pixels, PW, PH, {header.x + header.w - 4, header.y + 2, 2, 2}, {32, 32, 32, 255}));
    const qelTkRect square = picker->DisplayRect();
    const uint8* corner = &pixels[static_cast<size_t>(((PH - 1 - (square.y + 1)) * PW + square.x + square.w - 2) * 4)];
    EXPECT_GE(corner[0], 240) << "the picker's top right is the hue";
    EXPECT_LE(corner[1], 12);
    EXPECT_LE(corner[2], 12);
}

}  // namespace editorPanelsTest
