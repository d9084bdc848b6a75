/*
 * Measures and places the children of a box, and draws separator lines. Request sizes the box from
 * its visible children. Allocate takes the area really given, counts the children and the free
 * room in a first pass and places the children in a second. Both passes read SizeRequest, so its
 * answers must not change in between. The class tables point to the static functions, which cast
 * the object back to its own type and hand over to the layout.
 */
#include "ui/toolkit/tkBox.h"

#include "ui/toolkit/tkDriver.h"

qelTkClass g_tkBoxClass = {"AG_Widget:AG_Box", sizeof(qelTkBox), nullptr, nullptr, nullptr, qelTkBox::Request,
                           qelTkBox::Allocate, {}, {}, nullptr};
qelTkClass g_tkSeparatorClass = {"AG_Widget:AG_Separator", sizeof(qelTkSeparator), nullptr, nullptr,
                                 qelTkSeparator::Draw, qelTkSeparator::Request, nullptr, {}, {}, nullptr};

namespace {

struct Child {
    qelTkWidget* widget;
    qelTkSizeRequest request;
};

// Picks the children that count in the row's sums. A child that does not advance is still visible
// and still gets placed, so the loops that must reach it test the hidden flag alone.
bool TakesRoom(const qelTkWidget& widget) {
    return !widget.HasFlags(QEL_TK_WIDGET_HIDDEN) && !widget.HasFlags(QEL_TK_WIDGET_NO_ADVANCE);
}

// Lengths along the axis and across it, so one rule serves both boxes.
struct Axis {
    bool horizontal;
    int32 Along(const qelTkSizeRequest& r) const { return horizontal ? r.w : r.h; }
    int32 Across(const qelTkSizeRequest& r) const { return horizontal ? r.h : r.w; }
    bool FillsAlong(const qelTkWidget& w) const {
        return w.HasFlags(horizontal ? QEL_TK_WIDGET_HFILL : QEL_TK_WIDGET_VFILL);
    }
    bool FillsAcross(const qelTkWidget& w) const {
        return w.HasFlags(horizontal ? QEL_TK_WIDGET_VFILL : QEL_TK_WIDGET_HFILL);
    }
};

// A row longer than the room has nothing free, so it starts at 0 under every alignment and is cut
// at the far end only. Centring rounds down: room 10 with 5 used gives 2.
int32 AlignedOffset(qelTkBoxAlign align, int32 room, int32 used) {
    const int32 free = room > used ? room - used : 0;
    switch (align) {
        case qelTkBoxAlign::CENTER: return free / 2;
        case qelTkBoxAlign::END: return free;
        default: return 0;
    }
}

int32 Min(int32 a, int32 b) { return a < b ? a : b; }

}  // namespace

qelTkSizeRequest qelTkBoxLayout::Request(qelTkWidget& box) const {
    const Axis axis{type == qelTkBoxType::HORIZONTAL};
    // The sums are 64-bit so that many large children cannot overflow them before the clamp at the
    // end.
    int64 along = 0;
    int64 across = 0;
    int64 longest = 0;
    int32 count = 0;
    for (qelTkWidget* child = box.FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        if (child->HasFlags(QEL_TK_WIDGET_HIDDEN)) continue;
        const qelTkSizeRequest request = child->SizeRequest();
        // Comes before the TakesRoom test: a child that does not advance adds no length, but the
        // box must still be thick enough for it.
        if (axis.Across(request) > across) across = axis.Across(request);
        if (!TakesRoom(*child)) continue;
        along += axis.Along(request);
        if (axis.Along(request) > longest) longest = axis.Along(request);
        count++;
    }
    // Equal shares must fit the longest child. Children of 10, 20 and 30 with spacing 2 and
    // padding 2 ask for 30 * 3 + 4 + 4 = 98, against 68 in a box that is not homogeneous.
    if (homogeneous) along = longest * count;
    if (count > 1) along += static_cast<int64>(spacing) * (count - 1);
    along += 2 * static_cast<int64>(padding);
    across += 2 * static_cast<int64>(padding);
    const int32 a = qelTkClampSize(along);
    const int32 c = qelTkClampSize(across);
    return axis.horizontal ? qelTkSizeRequest{a, c} : qelTkSizeRequest{c, a};
}

void qelTkBoxLayout::Allocate(qelTkWidget& box, const qelTkSizeAllocation& area) const {
    const Axis axis{type == qelTkBoxType::HORIZONTAL};
    const int32 areaAlong = qelTkClampSize(axis.horizontal ? area.w : area.h);
    const int32 areaAcross = qelTkClampSize(axis.horizontal ? area.h : area.w);
    const int32 pad = qelTkClampSize(padding);
    const int32 gap = qelTkClampSize(spacing);
    const int32 roomAlong = qelTkClampSize(static_cast<int64>(areaAlong) - 2 * pad);
    const int32 roomAcross = qelTkClampSize(static_cast<int64>(areaAcross) - 2 * pad);

    int32 count = 0;
    int32 fillers = 0;
    int64 requested = 0;
    for (qelTkWidget* child = box.FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        if (!TakesRoom(*child)) continue;
        count++;
        if (axis.FillsAlong(*child)) fillers++;
        requested += axis.Along(child->SizeRequest());
    }
    const int64 gaps = count > 1 ? static_cast<int64>(gap) * (count - 1) : 0;
    // The clamp makes a shortage count as no free room, not as a negative amount to hand out.
    const int32 free = qelTkClampSize(roomAlong - gaps - requested);
    // Rounds down: a length of 100 with padding 2, gap 2 and three children leaves 96 - 4 = 92, so
    // each gets 30 and 2 pixels remain for the alignment. Testing count avoids a division by zero
    // in an empty box.
    const int32 share = homogeneous && count ? qelTkClampSize((roomAlong - gaps) / count) : 0;
    int32 used = homogeneous ? qelTkClampSize(share * static_cast<int64>(count) + gaps)
                             : qelTkClampSize(requested + gaps + (fillers ? free : 0));
    // The two fields are named after screen directions, so the box's type decides which one acts
    // along the row.
    const qelTkBoxAlign alongAlign = axis.horizontal ? horizontal : vertical;
    const qelTkBoxAlign acrossAlign = axis.horizontal ? vertical : horizontal;
    // Children that fill use up the free room, so only a row without them, or one of equal shares,
    // has anything left to align.
    const bool aligned = homogeneous || fillers == 0;
    int64 cursor = pad + (aligned ? AlignedOffset(alongAlign, roomAlong, used) : 0);
    const int64 end = static_cast<int64>(areaAlong) - pad;
    int32 fillerIndex = 0;

    for (qelTkWidget* child = box.FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        if (child->HasFlags(QEL_TK_WIDGET_HIDDEN)) continue;
        const qelTkSizeRequest request = child->SizeRequest();
        int32 length = homogeneous ? share : axis.Along(request);
        if (!homogeneous && axis.FillsAlong(*child) && fillers) {
            // The remainder goes out one pixel at a time: with 32 free pixels and three children
            // that all take room and fill, they grow by 11, 11 and 10, and nothing is lost to
            // rounding.
            length += free / fillers + (fillerIndex++ < free % fillers ? 1 : 0);
        }
        // Cut at the far edge: nothing reaches past the box, nothing is negative.
        const int32 room = qelTkClampSize(end - cursor);
        length = Min(length, room);
        const int32 thick = axis.FillsAcross(*child) ? roomAcross : Min(axis.Across(request), roomAcross);
        // A child that fills across leaves nothing free, so it sits at the padding whatever the
        // alignment.
        const int32 acrossAt = pad + AlignedOffset(acrossAlign, roomAcross, thick);
        // The cursor can pass the end, since the gap is added even behind a cut child. With a
        // length of 3 and padding 2 the end is 1 and the cursor starts at 2, so the child goes to
        // 1 with length 0.
        const int32 alongAt = static_cast<int32>(cursor < end ? cursor : end);
        qelTkSizeAllocation placed;
        if (axis.horizontal) {
            placed = {area.x + alongAt, area.y + acrossAt, length, thick};
        } else {
            placed = {area.x + acrossAt, area.y + alongAt, thick, length};
        }
        child->SizeAllocate(placed);
        // Leaving the cursor alone makes the next child start at the same spot.
        if (child->HasFlags(QEL_TK_WIDGET_NO_ADVANCE)) continue;
        cursor += length + gap;
    }
}

qelTkBox* qelTkBox::New(qelTkObject* parent, qelTkBoxType type, uint32 flags) {
    qelTkBox* box = QEL_TK_NEW(qelTkBox)();
    if (!box) return nullptr;
    box->InitClass(g_tkBoxClass);
    box->m_layout.type = type;
    box->m_layout.homogeneous = (flags & QEL_TK_BOX_HOMOGENEOUS) != 0;
    box->m_layout.spacing = DEFAULT_SPACING;
    box->m_layout.padding = DEFAULT_PADDING;
    if (flags & QEL_TK_BOX_HFILL) box->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_BOX_VFILL) box->AddFlags(QEL_TK_WIDGET_VFILL);
    // Attached last, once type, layout and flags are set, so the parent never receives a
    // half-built box. Without a parent the box is returned unattached.
    if (parent) parent->Attach(box);
    return box;
}

void qelTkBox::SetHorizAlign(int32 align) {
    // The check keeps the cast from producing a value the enum has no name for. Nothing is laid
    // out here; the next Allocate reads the new alignment.
    if (align >= 0 && align <= 2) m_layout.horizontal = static_cast<qelTkBoxAlign>(align);
}

void qelTkBox::SetVertAlign(int32 align) {
    if (align >= 0 && align <= 2) m_layout.vertical = static_cast<qelTkBoxAlign>(align);
}

void qelTkBox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* box = static_cast<qelTkBox*>(object);
    *request = box->m_layout.Request(*box);
}

int32 qelTkBox::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* box = static_cast<qelTkBox*>(object);
    box->m_layout.Allocate(*box, *allocation);
    return 0;
}

qelTkSeparator* qelTkSeparator::New(qelTkObject* parent, qelTkBoxType type) {
    qelTkSeparator* separator = QEL_TK_NEW(qelTkSeparator)();
    if (!separator) return nullptr;
    separator->InitClass(g_tkSeparatorClass);
    separator->m_type = type;
    // Fills in the direction of its line, so a horizontal separator in a vertical box spans the
    // whole room across.
    separator->AddFlags(type == qelTkBoxType::HORIZONTAL ? QEL_TK_WIDGET_HFILL : QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(separator);
    return separator;
}

void qelTkSeparator::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* separator = static_cast<qelTkSeparator*>(object);
    // One pixel of line with padding on both sides, 5 at the default padding of 2. The length
    // asked for is 0, so a separator does not stretch its box and gets its length from the fill
    // flag.
    const int32 thickness = 1 + 2 * separator->m_padding;
    *request = separator->m_type == qelTkBoxType::HORIZONTAL ? qelTkSizeRequest{0, thickness}
                                                             : qelTkSizeRequest{thickness, 0};
}

void qelTkSeparator::Draw(qelTkObject* object) {
    auto* separator = static_cast<qelTkSeparator*>(object);
    qelTkDriver* driver = separator->GetDriver();
    if (!driver) return;
    const qelTkRect r = separator->DisplayRect();
    const qelTkColor color = separator->GetColor(separator->CurrentState(), qelTkStyleColor::BORDER);
    if (separator->m_type == qelTkBoxType::HORIZONTAL) {
        // The line ends on the last pixel inside the rectangle: x 10 and width 20 run from 10 to
        // 29.
        driver->DrawLineH(r.x, r.x + r.w - 1, r.y + separator->m_padding, color);
    } else {
        driver->DrawLineV(r.x + separator->m_padding, r.y, r.y + r.h - 1, color);
    }
}
