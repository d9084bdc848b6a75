/*
 * Files a menu's rows in a map keyed by column and row and moves one highlight among them.
 * AddControl fills the map and hooks up hovering; Focus jumps to a cell and Move steps from the
 * current one, both ending in Highlight and the menu's OnFocus. m_cells tells which widget is at a
 * cell, while m_widgets lists the same widgets flat, so highlights and hover events can be
 * switched off without knowing the cells. Both hold raw pointers, so a widget has to leave through
 * RemoveControl or Clear before it is destroyed elsewhere.
 */
#include "game/menu/uiMenuNavigator.h"

#include <algorithm>

#include "core/session.h"
#include "game/menu/uiMenu.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiWidgetHotBox.h"

namespace {

QelHotBox* RowOf(qelTkWidget* widget) { return dynamic_cast<QelHotBox*>(widget); }

// A widget that is not a hot box can still be filed and focused; it just shows no highlight.
void SetHighlight(qelTkWidget* widget, bool on) {
    if (QelHotBox* row = RowOf(widget)) QelHotBoxSetHighlight(row, on);
}

void* ControlOf(qelTkWidget* widget) { return widget->Vars().GetPointer("qelUIMenuControl"); }

int32 SessionClock() { return g_pSession ? g_pSession->m_time : 0; }

// A step limited to the grid's highest index; below 1 it is 0.
int32 Step(int32 at, int32 delta, int32 highest) {
    // With highest 2, a step of 1 from 2 stays at 2; a step of -1 from 0 gives -1 and so 0.
    const int32 next = std::min(at + delta, highest);
    return next < 1 ? 0 : next;
}

}  // namespace

// The x keeps cells apart: column 1, row 12 gives 1x12, while column 11, row 2 gives 11x2.
qelStr qelUIMenuNavigatorPimpl::CellKey(int32 column, int32 row) { return qelStr::Format("%ix%i", column, row); }

qelUIMenuNavigatorPimpl::~qelUIMenuNavigatorPimpl() { Clear(); }

void qelUIMenuNavigatorPimpl::Clear() {
    for (qelTkWidget* widget : m_widgets) {
        // The handler carries this navigator's address, so an event arriving after the destructor
        // would reach a dead object.
        if (widget) widget->Events().SetDisabled("mouse-motion", true);
    }
    m_cells.Clear();
    m_widgets.Clear();
}

qelTkWidget* qelUIMenuNavigatorPimpl::At(int32 column, int32 row) const {
    auto* node = m_cells.Find(CellKey(column, row));
    if (!node || node->value.Length() == 0) return nullptr;
    // AddControl pushes at the end, so the last entry is the newest.
    return node->value[node->value.Length() - 1];
}

void qelUIMenuNavigatorPimpl::AddControl(qelTkWidget* widget, int32 column, int32 row, void* control) {
    if (control) widget->Vars().SetPointer("qelUIMenuControl", control);
    const qelStr key = CellKey(column, row);
    auto* node = m_cells.Find(key);
    if (!node) node = m_cells.Add(key, qelArray<qelTkWidget*>(4));
    node->value.Push(widget);
    m_maxColumn = std::max(m_maxColumn, column);
    m_maxRow = std::max(m_maxRow, row);
    m_widgets.Push(widget);
    widget->Vars().SetInt("qelUIMenuColAt", column + 1);
    widget->Vars().SetInt("qelUIMenuRowAt", row + 1);
    widget->AddFlags(QEL_TK_WIDGET_UNFOCUSED_MOTION);
    widget->Events().Add("mouse-motion", OnHover, "%p %p", this, m_pMenu);
}

void qelUIMenuNavigatorPimpl::RemoveControl(int32 column, int32 row) {
    auto* node = m_cells.Find(CellKey(column, row));
    if (!node || node->value.Length() == 0) return;
    qelTkWidget* widget = node->value[node->value.Length() - 1];
    node->value.Remove(node->value.Length() - 1);
    if (node->value.Length() == 0) m_cells.Remove(CellKey(column, row));
    // The slot is nulled, not taken out, which is why the loops over m_widgets test for null.
    for (qelTkWidget*& listed : m_widgets) {
        if (listed == widget) listed = nullptr;
    }
    widget->Events().SetDisabled("mouse-motion", true);
    if (widget->GetParent()) widget->Detach();
    widget->Destroy();
}

void qelUIMenuNavigatorPimpl::ClearHighlight() {
    for (qelTkWidget* widget : m_widgets) {
        if (widget) SetHighlight(widget, false);
    }
}

void qelUIMenuNavigatorPimpl::Highlight(qelTkWidget* widget) {
    ClearHighlight();
    SetHighlight(widget, true);
}

void qelUIMenuNavigatorPimpl::Focus(int32 column, int32 row) {
    // The position is kept even when the cell is empty, and the next Move steps from it.
    m_column = column;
    m_row = row;
    qelTkWidget* widget = At(column, row);
    if (!widget) return;
    Highlight(widget);
    m_pMenu->OnFocus(widget, ControlOf(widget));
}

void qelUIMenuNavigatorPimpl::GetFocus(int32* column, int32* row) const {
    *column = m_column;
    *row = m_row;
}

void qelUIMenuNavigatorPimpl::Move(int32 dx, int32 dy) {
    if (QelHotBox* current = RowOf(At(m_column, m_row))) {
        if (current->m_boxFlags & QEL_HOTBOX_CAPTURING) return;
    }
    const int32 oldColumn = m_column;
    const int32 oldRow = m_row;
    m_column = Step(m_column, dx, m_maxColumn);
    m_row = Step(m_row, dy, m_maxRow);
    qelTkWidget* target = At(m_column, m_row);
    // A sideways step into a shorter column lands on its top row: from row 4 into a column with
    // rows 0 to 2 gives row 0. A vertical step into a gap has no such fallback and is undone
    // below.
    if (!target && dx != 0) {
        target = At(m_column, 0);
        if (target) m_row = 0;
    }
    if (!target) {
        m_column = oldColumn;
        m_row = oldRow;
        // Hovering may have lit another row meanwhile, so the row of the current cell is lit
        // again.
        if (qelTkWidget* old = At(oldColumn, oldRow)) Highlight(old);
        return;
    }
    Highlight(target);
    const bool moved = m_column != oldColumn || m_row != oldRow;
    if (moved && SessionClock() != m_soundTime) {
        m_soundTime = SessionClock();
        UI_PlayMenuMoveSound(nullptr);
    }
    for (qelTkObject* parent = target->GetParent(); parent && !parent->OfClass("AG_Window");
         parent = parent->GetParent()) {
        if (parent->OfClass("AG_QelScrollBox")) {
            parent->Events().Post(nullptr, "qel-scrollbox-update", "%p %i", target, dy);
        }
    }
    m_pMenu->OnFocus(target, ControlOf(target));
}

// The pointer highlights the row it is strictly inside; the current cell
// stays where the keys left it.
void qelUIMenuNavigatorPimpl::OnHover(const qelTkEvent& event) {
    auto* widget = static_cast<qelTkWidget*>(event.GetSelf());
    auto* navigator = static_cast<qelUIMenuNavigatorPimpl*>(event.Ptr(1));
    auto* menu = static_cast<qelUIMenuInstance*>(event.Ptr(2));
    auto* driver = dynamic_cast<qelTkDriverSw*>(widget->GetDriver());
    if (!driver) return;
    const qelTkRect r = widget->DisplayRect();
    const int32 x = driver->Mouse().GetX();
    const int32 y = driver->Mouse().GetY();
    if (x > r.x && y > r.y && x < r.x + r.w && y < r.y + r.h) {
        navigator->Highlight(widget);
        menu->OnFocus(widget, ControlOf(widget));
    } else {
        // Motion events also come while the pointer is outside the row, and this is how a row it
        // has left goes dark.
        SetHighlight(widget, false);
    }
}
