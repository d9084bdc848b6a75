#pragma once
// The tree list: rows of text, each with a depth (its indentation) and a
// pointer the caller attaches, one of them selected. A click selects the row
// under the pointer ("tlist-selected" with the item), Up and Down move the
// selection (the first press selects the first row), the wheel and the
// scroll bar on the right scroll; only the rows in view are drawn. A second
// click on one row within DOUBLE_CLICK_MS posts "tlist-dblclick" with it.

#include "core/types.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkWidget.h"

struct qelTkTlistItem {
    static constexpr int32 MAX_TEXT = 256;
    char text[MAX_TEXT];
    int32 depth;
    void* p1;  // attached by the caller
};

// The caller's list flags: kept as given (0x70 among them); they change
// nothing in how this list behaves.
constexpr uint32 QEL_TK_TLIST_HFILL = 0x10;
constexpr uint32 QEL_TK_TLIST_VFILL = 0x20;

class qelTkTlist : public qelTkWidget {
public:
    static constexpr int32 INDENT = 12;
    static constexpr int32 SCROLLBAR_WIDTH = 12;
    static constexpr int32 WHEEL_ROWS = 3;
    static constexpr uint32 DOUBLE_CLICK_MS = 300;

    static qelTkTlist* New(qelTkObject* parent, uint32 flags);

    // The text is kept as it stands (a '%' in it is no format) and cut to
    // the item's size; null when memory runs out.
    qelTkTlistItem* Add(const char* text, int32 depth = 0, void* p1 = nullptr);
    qelTkTlistItem* AddFormatted(void* p1, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Delete(qelTkTlistItem* item);
    void Clear();

    int32 Count() const { return m_count; }
    qelTkTlistItem* ItemAt(int32 index) const { return index >= 0 && index < m_count ? m_pItems[index] : nullptr; }
    int32 IndexOf(const qelTkTlistItem* item) const;
    qelTkTlistItem* FindText(const char* text) const;

    qelTkTlistItem* SelectedItem() const { return ItemAt(m_selected); }
    // Selects the item (null clears the selection) and posts
    // "tlist-selected" with it when the selection changes to an item.
    void Select(qelTkTlistItem* item);
    void ScrollToTop() { m_offset = 0; }
    int32 Offset() const { return m_offset; }
    void ScrollTo(int32 offset);
    int32 RowHeight() const;
    int32 VisibleRows() const;
    uint32 GetListFlags() const { return m_listFlags; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);
    static void OnDestroy(qelTkObject* object);

private:
    static void OnButtonDown(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);
    void MoveSelection(int32 step);
    void Clicked(int32 row);
    void KeepSelectionInView();
    void DrawScrollBar(qelTkDriver& driver, const qelTkRect& r);

    qelTkTlistItem** m_pItems;
    int32 m_count;
    int32 m_capacity;
    int32 m_selected;  // -1: none
    int32 m_offset;    // the first row in view
    uint32 m_listFlags;
    qelTkTextCache m_texts{this};  // the rows' rendered texts
    int32 m_lastClickRow;
    uint32 m_lastClickTime;
};

// "AG_Widget:AG_Tlist".
extern qelTkClass g_tkTlistClass;
