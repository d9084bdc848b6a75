/*
 * Lays out two boxes on either side of a divider and lets code or the left mouse button move it.
 * One number, the first division's length, drives everything: Allocate settles and clamps it,
 * MoveDivider changes it, and Place turns it into the rectangles of both boxes. A press on the
 * divider starts a drag, motion feeds MoveDivider while it lasts, and the release ends it.
 */
#include "ui/toolkit/tkPane.h"

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkPaneClass = {"AG_Widget:AG_Pane", sizeof(qelTkPane), nullptr, nullptr, qelTkPane::Draw,
                            qelTkPane::Request, qelTkPane::Allocate, {}, {}, nullptr};

qelTkPane* qelTkPane::New(qelTkObject* parent, qelTkPaneType type, uint32 flags) {
    qelTkPane* pane = QEL_TK_NEW(qelTkPane)();
    if (!pane) return nullptr;
    pane->InitClass(g_tkPaneClass);
    pane->m_type = type;
    if (flags & QEL_TK_PANE_HFILL) pane->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_PANE_VFILL) pane->AddFlags(QEL_TK_WIDGET_VFILL);
    pane->AddFlags(QEL_TK_WIDGET_UNFOCUSED_MOTION);
    // Both boxes must exist before the pane is attached, since Request and Place use them without
    // a null test.
    for (qelTkBox*& division : pane->m_pDivisions) {
        division = qelTkBox::New(pane, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
        if (!division) {
            // Also frees the first box when the second one failed, as it is already a child of the
            // pane.
            pane->Destroy();
            return nullptr;
        }
    }
    pane->Events().Add("mouse-button-down", OnButtonDown);
    pane->Events().Add("mouse-button-up", OnButtonUp);
    pane->Events().Add("mouse-motion", OnMotion);
    if (parent) parent->Attach(pane);
    return pane;
}

int32 qelTkPane::Length() const { return m_type == qelTkPaneType::HORIZONTAL ? Width() : Height(); }

// The upper limit is applied first and zero last, so zero wins in a pane shorter than its divider.
// With a length of 200, 300 becomes 195; with a length of 3 the limit is -2 and the result 0.
int32 qelTkPane::ClampPosition(int32 position) const {
    const int32 last = Length() - DIVIDER_SIZE;
    if (position > last) position = last;
    return position < 0 ? 0 : position;
}

int32 qelTkPane::MoveDivider(int32 position) {
    // Before the first layout the place is kept as asked and clamped then.
    m_position = Length() > 0 ? ClampPosition(position) : (position < 0 ? 0 : position);
    if (Length() > 0) Place();
    return m_position;
}

// The divisions at the divider, in window pixels.
void qelTkPane::Place() {
    const int32 first = m_position;
    // What is left after the divider: a length of 200 with the divider at 80 gives 115.
    const int32 second = qelTkClampSize(static_cast<int64>(Length()) - first - DIVIDER_SIZE);
    if (m_type == qelTkPaneType::HORIZONTAL) {
        m_pDivisions[0]->SizeAllocate({X1(), Y1(), first, Height()});
        m_pDivisions[1]->SizeAllocate({X1() + first + DIVIDER_SIZE, Y1(), second, Height()});
    } else {
        m_pDivisions[0]->SizeAllocate({X1(), Y1(), Width(), first});
        m_pDivisions[1]->SizeAllocate({X1(), Y1() + first + DIVIDER_SIZE, Width(), second});
    }
    if (qelTkWindow* window = GetWindow()) window->MarkDirty();
}

// The lengths add up along the pane and the larger one counts across it: boxes of 60x20 and 40x30
// in a horizontal pane ask for 105x30.
void qelTkPane::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* pane = static_cast<qelTkPane*>(object);
    const qelTkSizeRequest a = pane->m_pDivisions[0]->SizeRequest();
    const qelTkSizeRequest b = pane->m_pDivisions[1]->SizeRequest();
    if (pane->m_type == qelTkPaneType::HORIZONTAL) {
        *request = {qelTkClampSize(static_cast<int64>(a.w) + b.w + DIVIDER_SIZE), a.h > b.h ? a.h : b.h};
    } else {
        *request = {a.w > b.w ? a.w : b.w, qelTkClampSize(static_cast<int64>(a.h) + b.h + DIVIDER_SIZE)};
    }
}

// The allocation itself is not read; Length and Place go by the widget's own size, which must be
// up to date by now.
int32 qelTkPane::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* pane = static_cast<qelTkPane*>(object);
    if (pane->m_position < 0) pane->m_position = pane->Length() / 2;
    // The clamped place replaces the old one. A divider at 150 in a pane shrunk to 100 moves to 95
    // and stays there when the pane grows again.
    pane->m_position = pane->ClampPosition(pane->m_position);
    pane->Place();
    return 0;
}

void qelTkPane::OnButtonDown(const qelTkEvent& event) {
    auto* pane = static_cast<qelTkPane*>(event.GetSelf());
    if (event.Int(1) != 1) return;
    const int32 along = pane->m_type == qelTkPaneType::HORIZONTAL ? event.Int(2) : event.Int(3);
    // With the divider at 80, presses from 80 to 84 start a drag. A press elsewhere clears the
    // flag.
    pane->m_bDragging = along >= pane->m_position && along < pane->m_position + DIVIDER_SIZE;
}

void qelTkPane::OnButtonUp(const qelTkEvent& event) {
    auto* pane = static_cast<qelTkPane*>(event.GetSelf());
    if (event.Int(1) == 1) pane->m_bDragging = false;
}

// The divider follows the pointer's middle.
void qelTkPane::OnMotion(const qelTkEvent& event) {
    auto* pane = static_cast<qelTkPane*>(event.GetSelf());
    if (!pane->m_bDragging) return;
    // Motion events carry the coordinates as arguments 1 and 2, while button events have the
    // button first and the coordinates at 2 and 3.
    const int32 along = pane->m_type == qelTkPaneType::HORIZONTAL ? event.Int(1) : event.Int(2);
    // A pointer at 100 puts the divider at 98, so it covers 98 to 102.
    pane->MoveDivider(along - DIVIDER_SIZE / 2);
}

// Paints just the divider, in the selected colour during a drag; its place is relative to the
// pane, hence the added origin.
void qelTkPane::Draw(qelTkObject* object) {
    auto* pane = static_cast<qelTkPane*>(object);
    qelTkDriver* driver = pane->GetDriver();
    if (!driver) return;
    const qelTkRect r = pane->DisplayRect();
    const qelTkColor color = pane->GetColor(pane->m_bDragging ? qelTkWidgetState::SELECTED : qelTkWidgetState::NORMAL,
                                            qelTkStyleColor::BORDER);
    if (pane->m_type == qelTkPaneType::HORIZONTAL) {
        driver->FillRect({r.x + pane->m_position, r.y, DIVIDER_SIZE, r.h}, color);
    } else {
        driver->FillRect({r.x, r.y + pane->m_position, r.w, DIVIDER_SIZE}, color);
    }
}
