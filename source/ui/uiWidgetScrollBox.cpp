/*
 * Stacks child widgets in a column that scrolls, with a bar at the right. Request measures the
 * rows and stores the content height; Allocate calls it again, places the rows shifted up by the
 * scroll offset and cuts them at the bottom edge. The scrolling steps are then read back from the
 * rows by comparing the height they asked for with the one they got, so they are right only after
 * a layout. Wheel, drag and update events change the offset and ask the window for a new layout,
 * while Draw paints the bar and arrows.
 */
#include <algorithm>

#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "rhi/rhi.h"
#include "ui/uiWidgetScrollBox.h"

qelTkClass g_qelScrollBoxClass = {"Agar(Widget:QelScrollBox)", sizeof(QelScrollBox), nullptr, nullptr,
                                  QelScrollBox::Draw, QelScrollBox::Request, QelScrollBox::Allocate, {}, {}, nullptr};

namespace {

constexpr uint32 SCROLLBOX_WIDGET_FLAGS = 0x1C;
constexpr int32 BAR_WIDTH = 14;  // the column leaves this much room for the bar
constexpr int32 THUMB_TOP = 22;
constexpr int32 THUMB_SPARE = 50;
constexpr int32 THUMB_ARROWS = 26;
constexpr qelColor4b TRACK_COLOR = {96, 96, 96, 255};
constexpr qelColor4b THUMB_HOT = {64, 64, 64, 255};
constexpr qelColor4b THUMB_COLOR = {32, 32, 32, 255};
constexpr qelColor4b ARROW_COLOR = {128, 128, 128, 255};
constexpr qelColor4b ARROW_TIP = {255, 255, 255, 255};

// A row whose two heights differ is partly or wholly cut off, or has been stretched.
struct Heights {
    int32 requested;
    int32 allocated;
};

Heights HeightsOf(qelTkWidget* child) { return {child->SizeRequest().h, child->Height()}; }

// Walks the whole list, since children are followed forwards here; an empty box gives null.
qelTkWidget* LastChildWidget(qelTkWidget* box) {
    qelTkWidget* last = nullptr;
    for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) last = child;
    return last;
}

// Null when the given child is the first, which ends the upward walk in StepDown.
qelTkWidget* PreviousChildWidget(qelTkWidget* box, qelTkWidget* of) {
    qelTkWidget* previous = nullptr;
    for (qelTkWidget* child = box->FirstChildWidget(); child && child != of; child = child->NextSiblingWidget()) {
        previous = child;
    }
    return previous;
}

void RequestLayout(qelTkWidget* widget) {
    if (qelTkWindow* window = widget->GetWindow()) window->RequestUpdate();
}

// 1 centres and 2 aligns to the far end, both ignoring start; other values return start. With a
// room of 200 and 50 used, the results are 75 and 150.
int32 AlignedStart(int32 align, int32 room, int32 used, int32 start) {
    if (align == 1) return room / 2 - used / 2;
    if (align == 2) return room - used;
    return start;
}

void Arrow(float x1, float y1, float x2, float y2, float tipX, float tipY) {
    g_batchedVertices.AddVertex(x1, y1, 0.0f, 0.0f, 0.0f, ARROW_COLOR);
    g_batchedVertices.AddVertex(x2, y2, 0.0f, 0.0f, 0.0f, ARROW_COLOR);
    // The tip is white and the base grey, so the arrow shades from one to the other.
    g_batchedVertices.AddVertex(tipX, tipY, 0.0f, 0.0f, 0.0f, ARROW_TIP);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.DrawTriangles();
}

}  // namespace

QelScrollBox* QelScrollBoxNew(qelTkObject* parent, int32 unused, uint32 flags) {
    (void)unused;
    QelScrollBox* box = QEL_TK_NEW(QelScrollBox)();
    if (!box) return nullptr;
    box->InitClass(g_qelScrollBoxClass);
    box->AddFlags(SCROLLBOX_WIDGET_FLAGS);
    box->Events().Add("mouse-button-down", QelScrollBox::OnButtonDown);
    box->Events().Add("mouse-button-up", QelScrollBox::OnButtonUp);
    box->Events().Add("mouse-motion", QelScrollBox::OnMotion);
    box->Events().Add("qel-scrollbox-update", QelScrollBox::OnUpdate);
    box->m_boxFlags |= flags;
    box->m_orientation = 1;
    if (flags & QEL_SCROLLBOX_HFILL) box->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_SCROLLBOX_VFILL) box->AddFlags(QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(box);
    return box;
}

// From the bottom up to the first row shown whole: the step is what the
// last row passed still hides.
int32 QelScrollBox::StepDown() {
    // Take rows of 20 with spacing 2, the last given no height and the one above it 12. The last
    // sets the step to 22, the next replaces it with 20 + 2 - 12 = 10, and the whole row above
    // ends the walk: scrolling by 10 uncovers the cut row. A last row shown whole gives 0 at once.
    int32 step = 0;
    for (qelTkWidget* child = LastChildWidget(this); child; child = PreviousChildWidget(this, child)) {
        const Heights h = HeightsOf(child);
        if (child->HasFlags(QEL_TK_WIDGET_VISIBLE) && h.requested == h.allocated) break;
        step = h.requested == h.allocated ? h.requested + m_spacing
                                          : std::max(h.requested + m_spacing - h.allocated, 0);
    }
    return step;
}

int32 QelScrollBox::StepUp() {
    int32 step = 0;
    for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        const Heights h = HeightsOf(child);
        if (child->HasFlags(QEL_TK_WIDGET_VISIBLE) && h.requested + m_spacing == h.allocated) break;
        step = h.requested + m_spacing + (h.requested == h.allocated ? 0 : h.allocated);
    }
    return step;
}

// The height left for the thumb once the hidden part of the content and a fixed reserve are taken
// off. A box of 200 with a content of 250 hides 50 and leaves 100; with a content of 400 it is
// -50, and ThumbHeight falls back to its minimum.
int32 QelScrollBox::ThumbSpare() const {
    const int32 m = m_contentHeight - Height();
    return Height() - m - THUMB_SPARE;
}

// A content no taller than the box leaves nothing to scroll: the ratio is
// then 1, not a division by zero or a negative range.
float QelScrollBox::ThumbRatio() const {
    const int32 m = m_contentHeight - Height();
    const int32 d = ThumbSpare();
    if (m <= 0 || d >= 0) return 1.0f;
    return static_cast<float>(m + d - THUMB_ARROWS) / static_cast<float>(m);
}

// In that box, an offset of 0 puts the thumb at 22, an offset of 100 at 84 and the full 200 at
// 146.
int32 QelScrollBox::ThumbTop() const {
    return THUMB_TOP + static_cast<int32>(static_cast<float>(m_offset) * ThumbRatio());
}

int32 QelScrollBox::ThumbHeight() const { return std::max(ThumbSpare(), THUMB_MIN); }

bool QelScrollBox::OverThumb(int32 x, int32 y) const {
    const int32 top = ThumbTop();
    // Coordinates are relative to the box, and the range matches the thumb as drawn: 12 wide from
    // 10 inside the right edge, so it reaches 2 beyond it.
    return x >= Width() - 10 && x <= Width() + 2 && y >= top && y <= top + ThumbHeight();
}

// Takes the offset as given, so keeping it in range is the caller's part. An unchanged offset
// costs no layout.
void QelScrollBox::SetOffset(int32 offset) {
    if (offset == m_offset) return;
    m_offset = offset;
    RequestLayout(this);
}

void QelScrollBox::OnButtonDown(const qelTkEvent& event) {
    auto* box = static_cast<QelScrollBox*>(event.GetSelf());
    // Button 1 grabs the thumb; 4 and 5 are the wheel, up and down, and move by one step from
    // StepUp or StepDown. A step of 0 means there is nothing to uncover that way.
    switch (event.Int(1)) {
        case 1:
            if (box->OverThumb(event.Int(2), event.Int(3))) box->m_dragging = 1;
            break;
        case 4: {
            const int32 step = box->StepUp();
            if (step != 0) box->SetOffset(std::max(box->m_offset - step, 0));
            break;
        }
        case 5: {
            const int32 step = box->StepDown();
            if (step != 0) box->SetOffset(std::min(std::max(box->m_offset + step, 0), box->MaxOffset()));
            break;
        }
        default:
            break;
    }
}

void QelScrollBox::OnButtonUp(const qelTkEvent& event) {
    auto* box = static_cast<QelScrollBox*>(event.GetSelf());
    // The drag ends wherever the pointer is, so letting go beside the thumb works too.
    if (event.Int(1) == 1) box->m_dragging = 0;
}

void QelScrollBox::OnMotion(const qelTkEvent& event) {
    auto* box = static_cast<QelScrollBox*>(event.GetSelf());
    // Motion events carry x and y first, whereas button events have the button before them.
    const int32 x = event.Int(1);
    int32 y = event.Int(2);
    // Must be tested before y is scaled below, since OverThumb expects the real position.
    box->m_overThumb = box->OverThumb(x, y) ? 1 : 0;
    const float ratio = box->ThumbRatio();
    // The thumb moves slower than the content: a pointer step is scaled up.
    if (box->ThumbSpare() < 0 && ratio != 1.0f && ratio > 0.0f) y *= static_cast<int32>(1.0f / ratio);
    if (box->m_dragging) {
        // With a ratio of 0.25 the factor is 4: moving the pointer from 50 to 53 turns 200 into
        // 212 and scrolls by 12. The factor is cut to a whole number, so a ratio of 0.62 scales by
        // 1. The inner max keeps the clamp's bounds in order when there is nothing to scroll.
        const int32 offset = std::clamp(box->m_offset + y - box->m_lastY, 0, std::max(box->MaxOffset(), 0));
        if (y != box->m_lastY) {
            box->m_offset = offset;
            RequestLayout(box);
        }
    }
    // Stored without a drag as well, so a drag starts from the latest position and does not jump;
    // y is kept scaled, to match the next event's.
    box->m_lastX = x;
    box->m_lastY = y;
}

void QelScrollBox::OnUpdate(const qelTkEvent& event) {
    auto* box = static_cast<QelScrollBox*>(event.GetSelf());
    if (auto* widget = static_cast<qelTkWidget*>(event.Ptr(1))) widget->SizeRequest();
    // The sign alone matters: positive scrolls down by a step, negative up, and zero leaves the
    // offset as it is.
    const int32 n = event.Int(2);
    if (n > 0) {
        const int32 step = box->StepDown();
        if (step != 0) box->SetOffset(box->m_offset + step);
    } else if (n < 0) {
        const int32 step = box->StepUp();
        if (step != 0) box->SetOffset(std::max(box->m_offset - step, 0));
    }
}

void QelScrollBox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* box = static_cast<QelScrollBox*>(object);
    int32 content = 0;
    int32 column = 0;
    int32 widest = 0;
    int32 count = 0;
    for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        const qelTkSizeRequest size = child->SizeRequest();
        // Two sums are kept. Content leaves out the height of rows that fill, so that Allocate can
        // hand them the rest; column counts them in full for the size asked of the parent. A row
        // of 20 and a filling one of 30 with spacing 2 give 22 and 52.
        content += (child->HasFlags(QEL_TK_WIDGET_VFILL) ? 0 : size.h) + box->m_spacing;
        column += size.h + box->m_spacing;
        widest = std::max(widest, size.w);
        count++;
    }
    if (content >= box->m_spacing) content -= box->m_spacing;
    if (count > 0) column -= box->m_spacing;
    box->m_contentHeight = content;
    request->w = 2 * box->m_padding + widest;
    // Filling down, it takes the room its parent leaves and scrolls the
    // rest, rather than pushing what follows it out of the window.
    request->h = 2 * box->m_padding + (box->HasFlags(QEL_TK_WIDGET_VFILL) ? 0 : column);
}

int32 QelScrollBox::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* box = static_cast<QelScrollBox*>(object);
    box->m_allocation = *allocation;
    if (!box->FirstChildWidget()) return 0;
    qelTkSizeRequest ignored;
    // Run for its side effect: the content height must match the rows as they are now, before it
    // is used below.
    Request(box, &ignored);
    const int32 pad = box->m_padding;
    const int32 innerW = allocation->w - 2 * pad;
    const int32 innerH = allocation->h - 2 * pad;
    if (box->m_boxFlags & QEL_SCROLLBOX_HOMOGENEOUS) {
        int32 n = 0;
        for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) n++;
        // There is at least one child here, so the division holds. With 100 inside and three rows
        // the share is 96 / 3 = 32; rows start 33 apart, and the last one gets the 1 left over,
        // ending at 100.
        const int32 share = (innerH - n - 1) / n;
        int32 y = pad;
        int32 sum = 0;
        qelTkWidget* last = nullptr;
        for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
            child->SizeAllocate({allocation->x + pad, allocation->y + y, innerW, share});
            last = child;
            // The next row is placed over this one, and its height does not count towards the sum.
            if (child->HasFlags(QEL_TK_WIDGET_NO_ADVANCE)) continue;
            y += share + 1;
            sum += share + 1;
        }
        // The rows' integer shares leave a remainder: the last row takes it.
        if (sum < innerH) {
            last->SizeAllocate({last->X1(), last->Y1(), last->Width(), last->Height() + innerH - sum});
        }
        return 0;
    }
    const int32 columnW = innerW - BAR_WIDTH;
    int32 x0 = pad;
    int32 y0 = pad;
    if (box->m_contentHeight < innerW) {
        x0 = AlignedStart(box->m_hAlign, innerW, box->m_contentHeight, x0);
        y0 = AlignedStart(box->m_vAlign, innerH, box->m_contentHeight, y0);
    }
    // Scrolling is nothing more than this shift; rows above the top edge get negative positions
    // and keep their height.
    int32 y = y0 - box->m_offset;
    for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        const qelTkSizeRequest size = child->SizeRequest();
        const int32 w = child->HasFlags(QEL_TK_WIDGET_HFILL) ? columnW : std::min(size.w, columnW);
        // A filling row takes what the others leave: 100 inside and a content of 22 give it 78.
        int32 h = child->HasFlags(QEL_TK_WIDGET_VFILL) ? innerH - box->m_contentHeight : std::min(size.h, innerH);
        const int32 x = box->m_hAlign == 0 ? x0 : AlignedStart(box->m_hAlign, columnW, w, x0);
        // Cuts rows at the bottom edge, which is what StepDown later detects. In a box of 100 with
        // spacing 2, a row of 20 at y 90 gets 10, and the next, at 102, gets 0 instead of a
        // negative height.
        if (y + h > allocation->h) h = std::max(allocation->h - y, 0);
        child->SizeAllocate({allocation->x + x, allocation->y + y, w, h});
        y += h + box->m_spacing;
    }
    return 0;
}

void QelScrollBox::Draw(qelTkObject* object) {
    auto* box = static_cast<QelScrollBox*>(object);
    if (!qelRHI::cState) return;
    const qelTkRect r = box->DisplayRect();
    const auto x2 = static_cast<float>(r.x + r.w);
    const auto y1 = static_cast<float>(r.y);
    const auto y2 = static_cast<float>(r.y + r.h);
    Draw_BindWhite();
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    // The bar appears only if the content is taller than the box. The track stops 20 short of
    // either end to leave room for the arrows, and the thumb is added after it so as to lie on
    // top.
    if (r.h < box->m_contentHeight) {
        g_batchedVertices.AddQuad(x2 - 12.0f, y1 + 20.0f, 0.0f, 16.0f, static_cast<float>(r.h - 40), 0.0f, 0.0f, 1.0f,
                                  1.0f, TRACK_COLOR);
        g_batchedVertices.AddQuad(x2 - 10.0f, y1 + static_cast<float>(box->ThumbTop()), 0.0f, 12.0f,
                                  static_cast<float>(box->ThumbHeight()), 0.0f, 0.0f, 1.0f, 1.0f,
                                  box->m_overThumb || box->m_dragging ? THUMB_HOT : THUMB_COLOR);
        g_batchedVertices.DrawTriangles();
    }
    if (box->StepDown() > 0) Arrow(x2 - 12.0f, y2 - 16.0f, x2 + 4.0f, y2 - 16.0f, x2 - 4.0f, y2);
    // At offset 0 the up arrow stays away whatever StepUp returns.
    if (box->StepUp() > 0 && box->m_offset > 0) Arrow(x2 - 12.0f, y1 + 16.0f, x2 + 4.0f, y1 + 16.0f, x2 - 4.0f, y1);
}
