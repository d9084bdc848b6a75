/*
 * Shows one label out of a list and steps through the list with an arrow at either end. The labels
 * are children that share one rectangle, and ShowCurrent hides all but the one at the current
 * index, so whatever changes the index or the list must call it afterwards. Clicks go through
 * QelCycleBoxCycle, which stops at the ends and posts an event, while QelCycleBoxSetIndex moves
 * silently. Draw paints just the arrows.
 */
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetLabel.h"

qelTkClass g_qelCycleBoxClass = {"Agar(Widget:QelCycleBox)", sizeof(QelCycleBox), nullptr, nullptr,
                                 QelCycleBox::Draw, QelCycleBox::Request, QelCycleBox::Allocate, {}, {}, nullptr};

namespace {

constexpr qelColor4b ARROW_GREY = {128, 128, 128, 255};

void ShowCurrent(QelCycleBox* box) {
    for (uint32 i = 0; i < box->m_items.Length(); i++) {
        QelLabel* item = box->m_items[i];
        if (static_cast<int32>(i) == box->m_index) {
            item->Show();
        } else {
            item->Hide();
        }
    }
    // An index past the end leaves no current item, and QelCycleBoxCycle then refuses to move.
    box->m_pCurrent = box->m_index < box->Count() ? box->m_items[static_cast<uint32>(box->m_index)] : nullptr;
    if (qelTkWindow* window = box->GetWindow()) window->MarkDirty();
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    g_batchedVertices.AddVertex(x1, y1, 0.0f, 0.0f, 0.0f, ARROW_GREY);
    g_batchedVertices.AddVertex(x2, y2, 0.0f, 0.0f, 0.0f, ARROW_GREY);
    g_batchedVertices.AddVertex(x3, y3, 0.0f, 0.0f, 0.0f, ARROW_GREY);
    // The triangle is drawn at once, so the indices 0, 1 and 2 stand for the three vertices just
    // added.
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.DrawTriangles();
}

}  // namespace

QelCycleBox* QelCycleBoxNew(qelTkObject* parent) {
    QelCycleBox* box = QEL_TK_NEW(QelCycleBox)();
    if (!box) return nullptr;
    box->InitClass(g_qelCycleBoxClass);
    box->AddFlags(QEL_TK_WIDGET_HFILL);
    box->Events().Add("mouse-button-down", QelCycleBox::OnButtonDown);
    if (parent) parent->Attach(box);
    return box;
}

void QelCycleBoxAddItem(QelCycleBox* box, QelLabel* item) {
    item->m_align = QEL_LABEL_ALIGN_CENTER;
    item->m_state = 0;
    item->m_padTop = 4;
    // A label created with the box as its parent is already attached and must not be attached
    // again.
    if (item->GetParent() != box) box->Attach(item);
    box->m_items.Push(item);
    ShowCurrent(box);
}

// Does not wrap: with three items, a step forward from index 2 returns false and posts nothing. A
// step that succeeds posts 1 for forward and 0 for back, after the new item is shown.
bool QelCycleBoxCycle(QelCycleBox* box, bool forward) {
    if (box->Count() == 0 || !box->m_pCurrent) return false;
    if (forward) {
        if (box->m_index >= box->Count() - 1) return false;
        box->m_index++;
    } else {
        if (box->m_index <= 0) return false;
        box->m_index--;
    }
    ShowCurrent(box);
    box->Events().Post(box, "qel-cycleBox-cycle", "%i", forward ? 1 : 0);
    return true;
}

// An index out of range is ignored, and no event is posted, so listeners hear of steps but not of
// this.
void QelCycleBoxSetIndex(QelCycleBox* box, int32 index) {
    if (index < 0 || index >= box->Count()) return;
    box->m_index = index;
    ShowCurrent(box);
}

// A click within half the box's height of its middle line: the rightmost
// arrow area steps forward, the leftmost half height steps back.
void QelCycleBox::OnButtonDown(const qelTkEvent& event) {
    auto* box = static_cast<QelCycleBox*>(event.GetSelf());
    if (event.Int(1) != 1) return;
    const int32 x = event.Int(2);
    const int32 y = event.Int(3);
    const int32 h = box->Height();
    const int32 half = h / 2;
    if (y < h / 2 - half || y > h / 2 + half) return;
    const int32 rightStart = box->Width() - ARROW_MARGIN;
    // The clickable strip is half the height wide, twice the width of the arrow drawn: in a box 24
    // high it takes 12 pixels and the arrow 6.
    if (x >= rightStart && x < rightStart + half && box->m_index < box->Count() - 1) {
        QelCycleBoxCycle(box, true);
    } else if (x >= 0 && x < half && box->m_index > 0) {
        QelCycleBoxCycle(box, false);
    }
}

void QelCycleBox::Draw(qelTkObject* object) {
    auto* box = static_cast<QelCycleBox*>(object);
    const qelTkRect r = box->DisplayRect();
    // For a box 24 high, half is 12: the arrow runs from 6 to 18 with its tip at 12.
    const float half = static_cast<float>(r.h) / 2.0f;
    const float top = static_cast<float>(r.y) + half / 2.0f;
    const float middle = static_cast<float>(r.y) + half;
    Draw_BindWhite();
    if (box->m_index < box->Count() - 1) {
        const float x = static_cast<float>(r.x + r.w - ARROW_MARGIN);
        Triangle(x, top, x + half / 2.0f, middle, x, top + half);
    }
    if (box->m_index > 0) {
        const auto x = static_cast<float>(r.x);
        // The corners go top, bottom, tip here and top, tip, bottom on the right, which gives both
        // arrows the same winding.
        Triangle(x + half / 2.0f, top, x + half / 2.0f, top + half, x, middle);
    }
}

void QelCycleBox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* box = static_cast<QelCycleBox*>(object);
    *request = {0, 0};
    // Hidden items are measured as well, so the box asks for the same size whichever item is
    // shown.
    for (QelLabel* item : box->m_items) {
        const qelTkSizeRequest size = item->SizeRequest();
        if (size.w + ITEM_INSET > request->w) request->w = size.w + ITEM_INSET;
        if (size.h > request->h) request->h = size.h;
    }
}

int32 QelCycleBox::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    if (allocation->w <= 0 || allocation->h <= 0) return -1;
    auto* box = static_cast<QelCycleBox*>(object);
    const int32 w = allocation->w - ITEM_INSET;
    // All items get the same rectangle, half the inset in from either side, so an item shown later
    // already has its place. A box narrower than the inset gives them width 0, not a negative one.
    for (QelLabel* item : box->m_items) {
        item->SizeAllocate({allocation->x + ITEM_INSET / 2, allocation->y, w > 0 ? w : 0, allocation->h});
    }
    return 0;
}
