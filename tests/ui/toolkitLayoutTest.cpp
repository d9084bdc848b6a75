// Box layout and window geometry: where children land for each
// orientation, fill, spacing, padding and alignment, and what happens to
// sizes from outside data.

#include <gtest/gtest.h>

#include "toolkitGuiFixture.h"

namespace toolkitLayoutTest {

struct ChildShape {
    int32 w;
    int32 h;
    uint32 flags;
};

// One row of the table: a box, its children and where they should land. As the rows show, an
// alignment of 0 is the start, 1 the centre and 2 the end.
struct LayoutCase {
    const char* name;
    qelTkBoxType type;
    uint32 boxFlags;
    int32 spacing;
    int32 padding;
    int32 hAlign;
    int32 vAlign;
    int32 boxW;
    int32 boxH;
    std::vector<ChildShape> children;
    const char* placed;  // "x,y,w,h" per child
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

constexpr qelTkBoxType H = qelTkBoxType::HORIZONTAL;
constexpr qelTkBoxType V = qelTkBoxType::VERTICAL;
constexpr uint32 HFILL = QEL_TK_WIDGET_HFILL;
constexpr uint32 VFILL = QEL_TK_WIDGET_VFILL;
constexpr uint32 NO_ADVANCE = QEL_TK_WIDGET_NO_ADVANCE;

// Two children of 30 x 10 and 50 x 20 in a 200 x 100 box unless stated.
const LayoutCase LAYOUT_CASES[] = {
    {"horizontal from the left", H, 0, 2, 2, 0, 0, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "2,2,30,10 34,2,50,20"},
    {"horizontal homogeneous", H, QEL_TK_BOX_HOMOGENEOUS, 2, 2, 0, 0, 200, 100, {{30, 10, 0}, {50, 20, 0}},
     "2,2,97,10 101,2,97,20"},
    {"horizontal fill takes the rest", H, 0, 2, 2, 0, 0, 200, 100, {{30, 10, 0}, {50, 20, HFILL}},
     "2,2,30,10 34,2,164,20"},
    {"two fills share, the first takes the odd pixel", H, 0, 0, 0, 0, 0, 101, 10, {{0, 5, HFILL}, {0, 5, HFILL}},
     "0,0,51,5 51,0,50,5"},
    {"horizontal centred", H, 0, 2, 2, 1, 0, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "59,2,30,10 91,2,50,20"},
    {"horizontal to the right", H, 0, 2, 2, 2, 0, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "116,2,30,10 148,2,50,20"},
    {"across centred", H, 0, 2, 2, 0, 1, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "2,45,30,10 34,40,50,20"},
    {"across at the end", H, 0, 2, 2, 0, 2, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "2,88,30,10 34,78,50,20"},
    {"across fill", H, 0, 2, 2, 0, 2, 200, 100, {{30, 10, VFILL}, {50, 20, 0}}, "2,2,30,96 34,78,50,20"},
    {"vertical spacing without padding", V, 0, 5, 0, 0, 0, 200, 100, {{30, 10, 0}, {50, 20, 0}},
     "0,0,30,10 0,15,50,20"},
    {"vertical centred across", V, 0, 5, 0, 1, 0, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "85,0,30,10 75,15,50,20"},
    {"vertical at the bottom", V, 0, 5, 0, 0, 2, 200, 100, {{30, 10, 0}, {50, 20, 0}}, "0,65,30,10 0,80,50,20"},
    {"vertical homogeneous with fill across", V, QEL_TK_BOX_HOMOGENEOUS, 0, 4, 0, 0, 200, 100,
     {{30, 10, HFILL}, {50, 20, 0}}, "4,4,192,46 4,50,50,46"},
    {"vertical fill", V, 0, 0, 0, 0, 0, 200, 100, {{30, 10, 0}, {50, 20, VFILL}}, "0,0,30,10 0,10,50,90"},
    {"a child that does not advance", H, 0, 2, 2, 0, 0, 200, 100,
     {{30, 10, 0}, {50, 20, NO_ADVANCE}, {40, 10, 0}}, "2,2,30,10 34,2,50,20 34,2,40,10"},
    {"a hidden child takes no room", H, 0, 2, 2, 0, 0, 200, 100,
     {{30, 10, 0}, {50, 20, QEL_TK_WIDGET_HIDDEN}, {40, 10, 0}}, "2,2,30,10 0,0,0,0 34,2,40,10"},
    {"no room: cut at the edge, never negative", H, 0, 2, 2, 0, 0, 10, 10, {{30, 10, 0}, {50, 20, 0}},
     "2,2,6,6 8,2,0,6"},
    {"smaller than its padding", V, QEL_TK_BOX_HOMOGENEOUS, 2, 2, 1, 1, 3, 3, {{30, 10, 0}, {50, 20, 0}},
     "2,1,0,0 2,1,0,0"},
    {"a negative size from outside data counts as none", H, 0, 2, 2, 0, 0, 200, 100,
     {{30, 10, 0}, {-5, -7, 0}, {40, 10, 0}}, "2,2,30,10 34,2,0,0 36,2,40,10"},
    {"fill without room", H, 0, 2, 2, 0, 0, 20, 10, {{30, 10, 0}, {50, 20, HFILL}}, "2,2,16,6 18,2,0,6"},
};

class LayoutTableTest : public GuiTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTableTest, PlacesChildren) {
    const LayoutCase& c = GetParam();
    qelTkBox* box = qelTkBox::New(nullptr, c.type, c.boxFlags);
    box->SetSpacing(c.spacing);
    box->SetPadding(c.padding);
    box->SetHorizAlign(c.hAlign);
    box->SetVertAlign(c.vAlign);
    // Kept in the order of creation, which is the order of the rectangles in the expected text.
    // The box owns the widgets and destroys them with itself.
    std::vector<qelTkWidget*> children;
    for (const ChildShape& shape : c.children) {
        children.push_back(FixedWidget::New(box, "child", shape.w, shape.h, shape.flags));
    }

    // With padding 2 and spacing 2, a 200 wide box has 196 pixels inside. From the left, the
    // children start at 2 and 2 + 30 + 2 = 34. Centred, they take 30 + 2 + 50 = 82, and half of
    // the 114 left over puts the first at 2 + 57 = 59. Homogeneous, each gets (196 - 2) / 2 = 97.
    // A filling second child gets 196 - 30 - 2 = 164.
    ASSERT_TRUE(box->SizeAllocate({0, 0, c.boxW, c.boxH}));
    std::string placed;
    for (qelTkWidget* child : children) {
        // Four int32 values of at most 11 characters, three commas and the terminator need 48
        // bytes.
        char text[64];
        std::snprintf(text, sizeof(text), "%d,%d,%d,%d", child->X1(), child->Y1(), child->Width(), child->Height());
        placed += (placed.empty() ? "" : " ") + std::string(text);
    }
    EXPECT_EQ(placed, c.placed);
    box->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Toolkit, LayoutTableTest, testing::ValuesIn(LAYOUT_CASES));

TEST_F(GuiTest, BoxRequestsSumChildrenAndClampOutsideSizes) {
    qelTkBox* box = qelTkBox::New(nullptr, qelTkBoxType::HORIZONTAL, 0);
    box->SetSpacing(3);
    box->SetPadding(4);
    FixedWidget::New(box, "a", 30, 10);
    FixedWidget::New(box, "b", 50, 20);
    FixedWidget::New(box, "overlay", 500, 500, QEL_TK_WIDGET_NO_ADVANCE);
    qelTkSizeRequest request = box->SizeRequest();
    // The overlay adds neither its width nor a second spacing, so the sum is 91. Across the box
    // the tallest child counts, which is the overlay with 500.
    EXPECT_EQ(request.w, 4 + 30 + 3 + 50 + 4);
    EXPECT_EQ(request.h, 4 + 500 + 4) << "a child placed without advancing still needs its height";

    // A picture claiming 2^31 - 1 pixels cannot overflow the sums.
    qelTkBox* huge = qelTkBox::New(nullptr, qelTkBoxType::VERTICAL, QEL_TK_BOX_HOMOGENEOUS);
    for (int32 i = 0; i < 3; i++) FixedWidget::New(huge, "picture", 0x7FFFFFFF, 0x7FFFFFFF);
    // Must not pull the total back below the limit that the three pictures reach.
    FixedWidget::New(huge, "negative", -5, -40000);
    request = huge->SizeRequest();
    EXPECT_EQ(request.w, QEL_TK_MAX_SIZE);
    EXPECT_EQ(request.h, QEL_TK_MAX_SIZE);
    ASSERT_TRUE(huge->SizeAllocate({0, 0, 100, 100}));
    // Far too little room for what was asked: children may shrink to nothing, but none may turn
    // negative or reach below the box.
    for (qelTkWidget* child = huge->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        EXPECT_GE(child->Width(), 0);
        EXPECT_GE(child->Height(), 0);
        EXPECT_LE(child->Y2(), 100);
    }
    box->Destroy();
    huge->Destroy();
}

TEST_F(GuiTest, WindowGeometryIsAlignedAndKeptOnTheDisplay) {
    qelTkWindow* window = qelTkWindow::New(driver, 0);
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, 450, 600);
    // Half of what the window leaves free on the 1280 x 720 display: (1280 - 450) / 2 = 415 and
    // (720 - 600) / 2 = 60.
    EXPECT_EQ(window->GetX(), 415);
    EXPECT_EQ(window->GetY(), 60);
    EXPECT_EQ(window->Width(), 450);
    EXPECT_EQ(window->Height(), 600);

    window->SetGeometryAligned(qelTkWindowAlign::BOTTOM_RIGHT, 100, 50);
    EXPECT_EQ(window->GetX(), 1180);
    EXPECT_EQ(window->GetY(), 670);

    // Larger than the display, or off its edges, it is brought back; the
    // driver's minimum position holds.
    driver->SetMinPosition(0, 30);
    // The width is cut from 5000 to the display's 1280, which leaves 0 as the only x that fits; y
    // stops at the minimum of 30 rather than at the edge.
    window->SetGeometry(-50, -50, 5000, 100);
    EXPECT_EQ(window->GetX(), 0);
    EXPECT_EQ(window->GetY(), 30);
    EXPECT_EQ(window->Width(), 1280);
    // The size fits, so only the position changes: the right edge would be at 1400 and the bottom
    // at 800, which moves the window to 1280 - 200 = 1080 and 720 - 100 = 620.
    window->SetGeometry(1200, 700, 200, 100);
    EXPECT_EQ(window->GetX(), 1080);
    EXPECT_EQ(window->GetY(), 620);
}

TEST_F(GuiTest, WindowContentSitsInsideTheTitleAndBorders) {
    qelTkWindow* window = OpenWindow("W", 100, 100, 300, 200);
    qelTkWidget* row = FixedWidget::New(window, "row", 50, 10, QEL_TK_WIDGET_HFILL);
    // The row was added after the window was shown, so it has no place until Update lays the
    // content out again.
    window->Update();
    // Positions are relative to the window: it stands at 100,100, yet the row's x is just the
    // border.
    EXPECT_EQ(row->X1(), qelTkWindow::DEFAULT_BORDER);
    EXPECT_EQ(row->Y1(), qelTkWindow::TITLE_HEIGHT);
    EXPECT_EQ(row->Width(), 300 - 2 * qelTkWindow::DEFAULT_BORDER);

    // With these flags the content starts at the window's own corner and the item gets all 300
    // pixels, with nothing taken off for title or borders.
    qelTkWindow* menu = OpenWindow("M", 100, 100, 300, 200, 0x9FC0);
    qelTkWidget* item = FixedWidget::New(menu, "item", 50, 10, QEL_TK_WIDGET_HFILL);
    menu->Update();
    EXPECT_EQ(item->X1(), 0);
    EXPECT_EQ(item->Y1(), 0);
    EXPECT_EQ(item->Width(), 300);
}

}  // namespace toolkitLayoutTest
