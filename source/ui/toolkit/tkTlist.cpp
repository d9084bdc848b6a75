/*
 * Keeps a growing array of heap-allocated rows and shows a window of it that starts at m_offset.
 * Mouse and key handlers turn input into a row index or an offset; selection changes go through
 * Select, which stores the index, scrolls it into view and posts the event last, when the list's
 * state is settled. ScrollTo holds the offset within range, so code that shrinks the list or
 * changes its size calls it again. Drawing and hit testing share RowHeight and m_offset, which
 * keeps a click on the row that was painted there.
 */
#include "ui/toolkit/tkTlist.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkSurface.h"

// The functions named here receive a plain qelTkObject and cast it to qelTkTlist unchecked, so
// this table belongs to objects made by New alone.
qelTkClass g_tkTlistClass = {"AG_Widget:AG_Tlist", sizeof(qelTkTlist), nullptr, qelTkTlist::OnDestroy,
                             qelTkTlist::Draw, qelTkTlist::Request, qelTkTlist::Allocate, {}, {}, nullptr};

namespace {

constexpr int32 DEFAULT_ROWS = 4;
constexpr int32 DEFAULT_WIDTH = 120;

}  // namespace

// Returns null when allocation fails. The two fill bits are translated to the widget's own flags,
// while the whole word is kept for GetListFlags. Attaching comes last, so the parent receives a
// list whose fields and handlers are set; with no parent the list stays unattached.
qelTkTlist* qelTkTlist::New(qelTkObject* parent, uint32 flags) {
    qelTkTlist* list = QEL_TK_NEW(qelTkTlist)();
    if (!list) return nullptr;
    list->InitClass(g_tkTlistClass);
    list->m_pItems = nullptr;
    list->m_count = list->m_capacity = 0;
    list->m_selected = -1;
    list->m_offset = 0;
    list->m_listFlags = flags;
    list->m_lastClickRow = -1;
    list->m_lastClickTime = 0;
    list->AddFlags(QEL_TK_WIDGET_FOCUSABLE);
    if (flags & QEL_TK_TLIST_HFILL) list->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_TLIST_VFILL) list->AddFlags(QEL_TK_WIDGET_VFILL);
    list->Events().Add("mouse-button-down", OnButtonDown);
    list->Events().Add("key-down", OnKeyDown);
    if (parent) parent->Attach(list);
    return list;
}

// Clear frees the rows but keeps the pointer array for reuse, so the array itself is released
// here, after the rows it leads to.
void qelTkTlist::OnDestroy(qelTkObject* object) {
    auto* list = static_cast<qelTkTlist*>(object);
    list->Clear();
    QEL_TK_FREE(list->m_pItems);
    list->m_pItems = nullptr;
    list->m_capacity = 0;
}

qelTkTlistItem* qelTkTlist::Add(const char* text, int32 depth, void* p1) {
    // Capacity goes 16, 32, 64 and so on. The result of the reallocation is held apart until it is
    // known to be good: on failure m_pItems still owns the old array and the list is unchanged.
    if (m_count == m_capacity) {
        const int32 capacity = m_capacity ? m_capacity * 2 : 16;
        auto* items = static_cast<qelTkTlistItem**>(
            QEL_TK_REALLOC(m_pItems, static_cast<size_t>(capacity) * sizeof(qelTkTlistItem*)));
        if (!items) return nullptr;
        m_pItems = items;
        m_capacity = capacity;
    }
    auto* item = static_cast<qelTkTlistItem*>(QEL_TK_MALLOC(sizeof(qelTkTlistItem)));
    if (!item) return nullptr;
    // Null text becomes an empty row, and longer text is cut to 255 characters plus the
    // terminator.
    snprintf(item->text, sizeof(item->text), "%s", text ? text : "");
    item->depth = depth < 0 ? 0 : depth;
    item->p1 = p1;
    m_pItems[m_count++] = item;
    return item;
}

qelTkTlistItem* qelTkTlist::AddFormatted(void* p1, const char* format, ...) {
    char text[qelTkTlistItem::MAX_TEXT];
    va_list args;
    va_start(args, format);
    // The buffer has the size of an item's text, so any cut happens here and Add copies the result
    // whole. Passing it on as plain text keeps a '%' produced by the arguments from being
    // formatted again. The row gets depth 0.
    vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    return Add(text, 0, p1);
}

int32 qelTkTlist::IndexOf(const qelTkTlistItem* item) const {
    for (int32 i = 0; i < m_count; i++) {
        if (m_pItems[i] == item) return i;
    }
    return -1;
}

// An item that is not in the list is ignored. The selection follows its item: with row 5 selected,
// deleting row 2 makes it 4, and deleting row 5 itself leaves -1, with no event posted.
void qelTkTlist::Delete(qelTkTlistItem* item) {
    const int32 index = IndexOf(item);
    if (index < 0) return;
    QEL_TK_FREE(item);
    memmove(&m_pItems[index], &m_pItems[index + 1], static_cast<size_t>(m_count - index - 1) * sizeof(item));
    m_count--;
    if (m_selected == index) m_selected = -1;
    if (m_selected > index) m_selected--;
    // The same offset may now lie past the end; this brings it back into range.
    ScrollTo(m_offset);
}

// Item pointers held by callers are invalid afterwards. The click memory is reset too, so a click
// before the clearing cannot pair with one on a new row of the same index. No event is posted.
void qelTkTlist::Clear() {
    for (int32 i = 0; i < m_count; i++) QEL_TK_FREE(m_pItems[i]);
    m_count = 0;
    m_selected = -1;
    m_offset = 0;
    m_lastClickRow = -1;
}

// Exact, case-sensitive comparison; with duplicate texts the topmost row wins.
qelTkTlistItem* qelTkTlist::FindText(const char* text) const {
    for (int32 i = 0; i < m_count; i++) {
        if (strcmp(m_pItems[i]->text, text) == 0) return m_pItems[i];
    }
    return nullptr;
}

// An item not in this list counts as null and clears the selection. Selecting the current row
// again returns early, so handlers hear of changes only.
void qelTkTlist::Select(qelTkTlistItem* item) {
    const int32 index = item ? IndexOf(item) : -1;
    if (index == m_selected) return;
    m_selected = index;
    if (index < 0) return;
    KeepSelectionInView();
    Events().Post(this, "tlist-selected", "%p", item);
}

// Text is drawn one pixel below the row's top, and the 2 added here leaves a pixel on either side.
// The fallback of 16 also keeps the result above zero, which the divisions by it rely on.
int32 qelTkTlist::RowHeight() const {
    const qelTkFont* font = GetFont() ? GetFont() : qelTkDefaultFont();
    return font && font->Height() > 0 ? font->Height() + 2 : 16;
}

// Whole rows only: a height of 50 with rows of 16 gives 3, and the last 2 pixels stay empty.
int32 qelTkTlist::VisibleRows() const {
    const int32 rows = Height() / RowHeight();
    return rows > 0 ? rows : 0;
}

// With 10 rows and 4 in view the largest offset is 6. When everything fits, that limit is zero or
// negative, so the clamp to 0 has to come second.
void qelTkTlist::ScrollTo(int32 offset) {
    const int32 last = m_count - VisibleRows();
    if (offset > last) offset = last;
    m_offset = offset < 0 ? 0 : offset;
}

void qelTkTlist::KeepSelectionInView() {
    // A list not laid out yet shows no rows: nothing to scroll into.
    const int32 rows = VisibleRows();
    if (m_selected < 0 || rows == 0) return;
    // Scrolls no further than needed: a row above the view becomes its first, one below becomes
    // its last. With 4 rows in view, selecting row 9 gives offset 6, showing 6 to 9.
    if (m_selected < m_offset) ScrollTo(m_selected);
    if (m_selected >= m_offset + rows) ScrollTo(m_selected - rows + 1);
}

// With nothing selected either direction picks row 0. At the ends the index stays put, and Select
// then posts nothing.
void qelTkTlist::MoveSelection(int32 step) {
    if (m_count == 0) return;
    int32 index = m_selected < 0 ? 0 : m_selected + step;
    if (index < 0) index = 0;
    if (index >= m_count) index = m_count - 1;
    Select(m_pItems[index]);
}

void qelTkTlist::OnButtonDown(const qelTkEvent& event) {
    auto* list = static_cast<qelTkTlist*>(event.GetSelf());
    const int32 button = event.Int(1);
    const int32 x = event.Int(2);
    const int32 y = event.Int(3);
    // A disabled list takes neither the focus nor the wheel. An enabled one takes the focus on any
    // button, even those ignored below.
    if (!list->IsEnabled()) return;
    list->Focus();
    if (button == 4 || button == 5) {
        list->ScrollTo(list->m_offset + (button == 4 ? -WHEEL_ROWS : WHEEL_ROWS));
        return;
    }
    if (button != 1) return;
    if (x >= list->Width() - SCROLLBAR_WIDTH && list->m_count > list->VisibleRows()) {
        // The bar stands for the whole list: a press puts that part in view.
        const int64 range = list->m_count - list->VisibleRows();
        const int64 height = list->Height() > 1 ? list->Height() - 1 : 1;
        list->ScrollTo(static_cast<int32>(static_cast<int64>(y) * range / height));
        return;
    }
    const int32 row = list->m_offset + y / list->RowHeight();
    if (row >= 0 && row < list->m_count) list->Clicked(row);
}

void qelTkTlist::Clicked(int32 row) {
    qelTkTlistItem* item = m_pItems[row];
    Select(item);
    const uint32 now = qelTkGetTicks();
    // Unsigned subtraction stays right when the tick counter wraps. Clicks on one row at 1000 and
    // 1250 make a pair; storing -1 then makes a third at 1400 start a new pair instead of a second
    // double click.
    const bool twice = row == m_lastClickRow && now - m_lastClickTime <= DOUBLE_CLICK_MS;
    m_lastClickRow = twice ? -1 : row;
    m_lastClickTime = now;
    // The selection handler may have emptied the list.
    if (twice && IndexOf(item) == row) Events().Post(this, "tlist-dblclick", "%p", item);
}

void qelTkTlist::OnKeyDown(const qelTkEvent& event) {
    auto* list = static_cast<qelTkTlist*>(event.GetSelf());
    if (!list->IsEnabled()) return;
    const int32 symbol = event.Int(1);
    if (symbol == QEL_TK_KEY_UP) list->MoveSelection(-1);
    if (symbol == QEL_TK_KEY_DOWN) list->MoveSelection(1);
}

// A new size changes how many rows fit, so the offset is clamped first and the selected row is
// then brought into view. This also does the scrolling that KeepSelectionInView skips while the
// list has no height.
int32 qelTkTlist::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* list = static_cast<qelTkTlist*>(object);
    list->ScrollTo(list->m_offset);
    list->KeepSelectionInView();
    return 0;
}

// Asks for room for four rows whatever the count: a font 14 high gives (14 + 2) * 4 = 64.
void qelTkTlist::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* list = static_cast<qelTkTlist*>(object);
    *request = {DEFAULT_WIDTH, list->RowHeight() * DEFAULT_ROWS};
}

void qelTkTlist::DrawScrollBar(qelTkDriver& driver, const qelTkRect& r) {
    if (m_count <= VisibleRows() || m_count == 0) return;
    const qelTkRect bar = {r.x + r.w - SCROLLBAR_WIDTH, r.y, SCROLLBAR_WIDTH, r.h};
    driver.FillRect(bar, GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BORDER));
    // Position and length are shares of the whole list. For a height of 80, 20 rows, 5 in view and
    // offset 15, the thumb starts at 60 and is 20 long, ending at the bottom. The minimum of 4
    // keeps it visible in long lists.
    const int32 top = static_cast<int32>(static_cast<int64>(r.h) * m_offset / m_count);
    int32 size = static_cast<int32>(static_cast<int64>(r.h) * VisibleRows() / m_count);
    if (size < 4) size = 4;
    driver.FillRect({bar.x + 2, r.y + top, SCROLLBAR_WIDTH - 4, size},
                    GetColor(qelTkWidgetState::SELECTED, qelTkStyleColor::BACKGROUND));
}

void qelTkTlist::Draw(qelTkObject* object) {
    auto* list = static_cast<qelTkTlist*>(object);
    qelTkDriver* driver = list->GetDriver();
    if (!driver) return;
    const qelTkRect r = list->DisplayRect();
    driver->FillRect(r, list->GetColor(list->CurrentState(), qelTkStyleColor::BACKGROUND));
    const int32 rowHeight = list->RowHeight();
    const int32 rows = list->VisibleRows();
    const int32 textWidth = r.w - SCROLLBAR_WIDTH;
    // The clip ends where the scroll bar begins, so long texts and the selection's fill, which is
    // given the full width, stop short of it. It is popped before the bar is drawn.
    driver->PushClipRect({r.x, r.y, textWidth > 0 ? textWidth : 0, r.h});
    qelTkPushTextState();
    qelTkTextFont(list->GetFont());
    qelTkTextColor(list->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::TEXT));
    for (int32 row = 0; row < rows && list->m_offset + row < list->m_count; row++) {
        const int32 index = list->m_offset + row;
        const qelTkTlistItem* item = list->m_pItems[index];
        const int32 y = r.y + row * rowHeight;
        if (index == list->m_selected) {
            driver->FillRect({r.x, y, r.w, rowHeight}, list->GetColor(qelTkWidgetState::SELECTED, qelTkStyleColor::BACKGROUND));
        }
        // Empty rows ask for no rendered text, and a negative surface is not drawn; the row still
        // takes its space.
        const int32 surface = item->text[0] ? list->m_texts.Get(item->text) : -1;
        if (surface >= 0) driver->BlitSurfaceFrom(list, list, surface, nullptr, r.x + 2 + item->depth * INDENT, y + 1);
    }
    qelTkPopTextState();
    driver->PopClipRect();
    list->DrawScrollBar(*driver, r);
}
