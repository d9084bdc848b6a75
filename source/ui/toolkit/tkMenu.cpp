/*
 * Builds trees of menu items and shows them as chains of pop-up windows, for a menu bar and for
 * pop-up menus attached to a widget. Both own a qelTkMenuTree, which holds the open windows and
 * views by level; Expand adds a level and Collapse removes levels from the deepest up. A
 * qelTkMenuView draws one level's rows and turns clicks, motion and keys into opening a submenu or
 * running an action. Actions also run from hot keys, kept in a table on the window.
 */
#include "ui/toolkit/tkMenu.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/assert.h"
#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkMenuClass = {"AG_Widget:AG_Menu", sizeof(qelTkMenu), nullptr, qelTkMenu::OnDestroy, qelTkMenu::Draw,
                            qelTkMenu::Request, nullptr, {}, {}, nullptr};
qelTkClass g_tkMenuViewClass = {"AG_Widget:AG_MenuView", sizeof(qelTkMenuView), nullptr, qelTkMenuView::OnDestroy,
                                qelTkMenuView::Draw,
                                qelTkMenuView::Request, nullptr, {}, {}, nullptr};
qelTkClass g_tkPopupMenuClass = {"AG_PopupMenu", sizeof(qelTkPopupMenu), nullptr, qelTkPopupMenu::OnDestroy, nullptr,
                                 nullptr, nullptr, {}, {}, nullptr};

namespace {

// A pop-up's window: no title, a thin border, never resized by hand.
constexpr uint32 POPUP_WINDOW_FLAGS = QEL_TK_WINDOW_NO_TITLE | QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE |
                                      QEL_TK_WINDOW_NO_CLOSE | QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
// Room kept for the hot-key text a row's hook draws on the right.
constexpr const char* WIDEST_KEY_TEXT = "Ctrl+Shift+m";

// The low bound is applied last and wins when the bounds cross: Clamp(5, 10, 3) goes to 3 and then
// to 10.
int32 Clamp(int32 value, int32 low, int32 high) {
    if (value > high) value = high;
    return value < low ? low : value;
}

// Frees the item with everything below it, the icons included. The parent's array is not touched,
// so this fits whole trees rather than an item still listed in a parent.
void FreeItem(qelTkMenuItem* item) {
    if (!item) return;
    for (int32 i = 0; i < item->count; i++) FreeItem(item->subitems[i]);
    QEL_TK_FREE(item->subitems);
    qelTkSurface::Free(item->icon);
    QEL_TK_FREE(item);
}

qelTkMenuItem* NewItem(qelTkMenuItem* parent, qelTkMenuTree* tree, const char* text) {
    auto* item = static_cast<qelTkMenuItem*>(QEL_TK_MALLOC(sizeof(qelTkMenuItem)));
    if (!item) return nullptr;
    // Raw memory from the allocator is zeroed, which gives no key, no action, no icon and no
    // subitems.
    std::memset(static_cast<void*>(item), 0, sizeof(*item));
    snprintf(item->text, sizeof(item->text), "%s", text ? text : "");
    item->state = 1;
    item->parent = parent;
    item->tree = tree;
    return item;
}

// Grows the array by doubling from 8, to 16, then 32, as long as the new capacity is within
// MAX_SUBITEMS. On false the item list is as before and the caller still owns the item.
bool Append(qelTkMenuItem* parent, qelTkMenuItem* item) {
    if (parent->count == parent->capacity) {
        const int32 capacity = parent->capacity ? parent->capacity * 2 : 8;
        if (capacity > qelTkMenuItem::MAX_SUBITEMS) return false;
        void* grown = QEL_TK_REALLOC(parent->subitems, static_cast<size_t>(capacity) * sizeof(qelTkMenuItem*));
        if (!grown) return false;
        parent->subitems = static_cast<qelTkMenuItem**>(grown);
        parent->capacity = capacity;
    }
    parent->subitems[parent->count++] = item;
    return true;
}

// Takes over the icon in either case: the item keeps it, or a failure frees it here. The caller
// must not use the picture after a null result.
qelTkMenuItem* AddWithAction(qelTkMenuItem* parent, const char* text, qelTkSurface* icon, int32 key, uint32 modifiers,
                             qelTkEventFn fn, const char* format, va_list values) {
    qelTkMenuItem* item = NewItem(parent, parent->tree, text);
    qelTkArgs bound;
    // Append comes last, so an item whose arguments do not fit never enters the parent. The item
    // has no icon or subitems yet, so freeing its own block is enough.
    if (!item || !bound.PushFormat(format, values) || !Append(parent, item)) {
        if (item) QEL_TK_FREE(item);
        qelTkSurface::Free(icon);
        return nullptr;
    }
    item->icon = icon;
    item->key = key;
    item->modifiers = modifiers;
    item->action = {fn, bound};
    return item;
}

void RunAction(const qelTkMenuAction& action, qelTkObject* self) {
    if (!action.fn) return;
    // Windows the action opens or closes wait for the frame service, as
    // they do for any handler.
    qelTkDelivery delivery;
    qelTkEvent event("menu-action", self, nullptr);
    const bool fits = event.Args().PushAll(action.args);
    qelAssert(fits);
    action.fn(event);
}

// The window a menu belongs to: the menu bar's, or that of the widget a
// pop-up menu belongs to.
const qelTkWindow* OwnerWindow(qelTkObject* owner) {
    auto* widget = dynamic_cast<qelTkWidget*>(owner);
    if (!widget && owner) widget = dynamic_cast<qelTkWidget*>(owner->GetParent());
    return widget ? widget->GetWindow() : nullptr;
}

// Closes the whole chain, not just the window that got the event. The tree comes as the argument
// bound in Expand.
void OnPopupClose(const qelTkEvent& event) { static_cast<qelTkMenuTree*>(event.Ptr(1))->Collapse(0); }

}  // namespace

qelTkMenuItem* qelTkMenuItem::AddItem(const char* itemText) {
    qelTkMenuItem* item = NewItem(this, tree, itemText);
    if (item && !Append(this, item)) {
        QEL_TK_FREE(item);
        return nullptr;
    }
    return item;
}

qelTkMenuItem* qelTkMenuItem::AddAction(const char* itemText, qelTkSurface* itemIcon, qelTkEventFn fn,
                                        const char* format, ...) {
    va_list values;
    va_start(values, format);
    qelTkMenuItem* item = AddWithAction(this, itemText, itemIcon, 0, 0, fn, format, values);
    va_end(values);
    return item;
}

qelTkMenuItem* qelTkMenuItem::AddActionKb(const char* itemText, qelTkSurface* itemIcon, int32 itemKey,
                                          uint32 itemModifiers, qelTkEventFn fn, const char* format, ...) {
    va_list values;
    va_start(values, format);
    qelTkMenuItem* item = AddWithAction(this, itemText, itemIcon, itemKey, itemModifiers, fn, format, values);
    va_end(values);
    return item;
}

// A separator is an ordinary item with a flag, so it takes a full row and counts in row numbers.
qelTkMenuItem* qelTkMenuItem::AddSeparator() {
    qelTkMenuItem* item = AddItem("");
    if (item) item->separator = true;
    return item;
}

void qelTkMenuItem::Run() { RunAction(action, tree ? tree->owner : nullptr); }

// Makes the unseen root item. Its subitems are the labels of a menu bar or the first rows of a
// pop-up menu.
bool qelTkMenuTree::Init(qelTkObject* menu) {
    owner = menu;
    root = NewItem(nullptr, this, "");
    return root != nullptr;
}

void qelTkMenuTree::Free() {
    // The chain is collapsed first, since open views point at the items that are freed next.
    Collapse(0);
    FreeItem(root);
    root = nullptr;
}

bool qelTkMenuTree::IsOpen(const qelTkMenuItem* item) const {
    for (int32 i = 0; i < depth; i++) {
        if (views[i] && views[i]->m_pItem == item) return true;
    }
    return false;
}

// Closes windows from the deepest up until only the given number is left: with depth 3,
// Collapse(1) closes levels 2 and 1 and leaves level 0.
void qelTkMenuTree::Collapse(int32 level) {
    while (depth > level) {
        // The depth and the slots are updated before the window is closed, so code reached by the
        // close finds the tree already without it.
        depth--;
        qelTkWindow* window = windows[depth];
        // The view may outlive the tree while its window's close waits.
        if (views[depth]) {
            views[depth]->m_pTree = nullptr;
            views[depth]->m_pItem = nullptr;
        }
        windows[depth] = nullptr;
        views[depth] = nullptr;
        if (!window) continue;
        if (qelTkDriverSw* driver = window->GetDriverSw()) driver->RemovePopup(window);
        // The handler is taken off before closing, as it would call Collapse on this tree again,
        // perhaps after the tree is gone.
        window->Events().Unset("window-popup-close");
        window->Close();
    }
}

// Shows the item's subitems as the window at that level, closing whatever was open from there on.
// Null comes back when the item has no subitems, the chain is at MAX_DEPTH, there is no driver, or
// the window or view cannot be made; the old levels are closed even then.
qelTkWindow* qelTkMenuTree::Expand(qelTkMenuItem* item, int32 x, int32 y, int32 level) {
    Collapse(level);
    qelTkDriverSw* driver = qelTkGetDriver();
    if (!item || item->count == 0 || depth >= MAX_DEPTH || !driver) return nullptr;
    qelTkWindow* window = qelTkWindow::New(driver, POPUP_WINDOW_FLAGS);
    if (!window) return nullptr;
    window->SetBorders(1, 1);
    qelTkMenuView* view = qelTkMenuView::New(window, this, item, depth);
    if (!view) {
        window->Close();
        return nullptr;
    }
    const qelTkSizeRequest size = window->SizeRequest();
    // Inside the owner's window when there is one, then inside the display.
    int32 left = x;
    int32 top = y;
    if (const qelTkWindow* parent = OwnerWindow(owner)) {
        const qelTkRect r = {parent->GetX(), parent->GetY(), parent->Width(), parent->Height()};
        // With the owner at 100 and 400 wide, and a pop-up 120 wide, the largest left is 380, so a
        // request for 450 becomes 380. A pop-up 500 wide would give 0, which is not above 100, so
        // it starts at 100.
        left = Clamp(left, r.x, r.x + r.w - size.w > r.x ? r.x + r.w - size.w : r.x);
        top = Clamp(top, r.y, r.y + r.h - size.h > r.y ? r.y + r.h - size.h : r.y);
    }
    window->SetGeometry(left, top, size.w, size.h);
    window->Events().Add("window-popup-close", OnPopupClose, "%p", this);
    windows[depth] = window;
    views[depth] = view;
    depth++;
    driver->AddPopup(window);
    window->ShowWindow();
    return window;
}

qelTkMenuView* qelTkMenuView::New(qelTkWindow* window, qelTkMenuTree* tree, qelTkMenuItem* item, int32 level) {
    qelTkMenuView* view = QEL_TK_NEW(qelTkMenuView)();
    if (!view) return nullptr;
    view->InitClass(g_tkMenuViewClass);
    view->m_pTree = tree;
    view->m_pItem = item;
    view->m_level = level;
    // Motion and keys are asked for without focus, since several pop-ups can be open at once. The
    // handlers then sort out whether their view is meant.
    view->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL | QEL_TK_WIDGET_UNFOCUSED_MOTION |
                   QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    view->Events().Add("mouse-button-down", OnButtonDown);
    view->Events().Add("mouse-motion", OnMotion);
    view->Events().Add("key-down", OnKeyDown);
    window->Attach(view);
    return view;
}

// A view whose window goes by another road (the driver taken down first)
// leaves its menu no pointer to it.
void qelTkMenuView::OnDestroy(qelTkObject* object) {
    auto* view = static_cast<qelTkMenuView*>(object);
    qelTkMenuTree* tree = view->m_pTree;
    // Collapse has already cut a view that it removed, so there is nothing to clear for it.
    if (!tree) return;
    for (int32 i = 0; i < tree->depth; i++) {
        if (tree->views[i] != view) continue;
        tree->views[i] = nullptr;
        // The window slot is emptied too, so Collapse will not touch that window. The depth stays
        // as it is, and Collapse later steps over the empty level.
        tree->windows[i] = nullptr;
    }
}

// Uses the view's font, then the default font, then a plain 12 pixels, so rows have a height even
// with no font.
int32 qelTkMenuView::FontHeight() const {
    const qelTkFont* font = GetFont() ? GetFont() : qelTkDefaultFont();
    return font ? font->Height() : 12;
}

int32 qelTkMenuView::RowHeight() const { return FontHeight() + 2 * ROW_PADDING; }

// Gives -1 above the first row, below the last, and for a view cut from its menu. With rows 20
// high, 45 pixels below the padding is row 2. The early check is needed because division rounds
// towards zero: -5 / 20 would give row 0.
int32 qelTkMenuView::RowAt(int32 y) const {
    if (!m_pItem || y < TOP_PADDING) return -1;
    const int32 row = (y - TOP_PADDING) / RowHeight();
    return row < m_pItem->count ? row : -1;
}

void qelTkMenuView::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* view = static_cast<qelTkMenuView*>(object);
    const qelTkMenuItem* item = view->m_pItem;
    int32 widest = 0;
    bool keys = false;
    qelTkPushTextState();
    qelTkTextFont(view->GetFont());
    for (int32 i = 0; item && i < item->count; i++) {
        const int32 w = qelTkMeasureText(item->subitems[i]->text).w;
        if (w > widest) widest = w;
        keys |= item->subitems[i]->HasHotkey();
    }
    const int32 keyRoom = keys ? KEY_GAP + qelTkMeasureText(WIDEST_KEY_TEXT).w : 0;
    qelTkPopTextState();
    const int32 rows = item ? item->count : 0;
    *request = {LEFT_PADDING + ICON_SIZE + 4 + widest + keyRoom + RIGHT_PADDING,
                2 * TOP_PADDING + rows * view->RowHeight()};
}

void qelTkMenuView::DrawRow(qelTkDriver& driver, const qelTkRect& r, int32 row) {
    qelTkMenuItem* item = m_pItem->subitems[row];
    const int32 rowHeight = RowHeight();
    const qelTkRect rowRect = {r.x, r.y + TOP_PADDING + row * rowHeight, r.w, rowHeight};
    item->rect = rowRect;
    const qelTkColor border = GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BORDER);
    if (item->separator) {
        driver.DrawLineH(rowRect.x + LEFT_PADDING, rowRect.x + rowRect.w - RIGHT_PADDING, rowRect.y + rowHeight / 2, border);
        return;
    }
    const bool lit = row == m_hover && item->state != 0;
    if (lit) driver.FillRect(rowRect, GetColor(qelTkWidgetState::SELECTED, qelTkStyleColor::BACKGROUND));
    // A row's text and icon stay inside the row.
    driver.PushClipRect(rowRect);
    if (const qelTkSurface* icon = item->icon) {
        // The icon is mapped lazily: the item owns the picture, the view a copy.
        const qelTkVarName name("qelMenuIcon_%p", static_cast<void*>(item));
        // The variable is named by the item's address, so each item has its own slot number in the
        // view. The number is stored one higher: slot 0 is kept as 1, and a stored 0 reads back as
        // -1, not mapped.
        int32 index = Vars().GetInt(name) - 1;
        if (index < 0) {
            index = Surfaces().Map(icon->Duplicate());
            Vars().SetInt(name, index + 1);
        }
        if (const qelTkSurface* mapped = Surfaces().SurfaceAt(index)) {
            driver.BlitSurfaceFrom(this, this, index, nullptr, rowRect.x + LEFT_PADDING,
                                   rowRect.y + (rowHeight - mapped->h) / 2);
        }
    }
    qelTkPushTextState();
    qelTkTextFont(GetFont());
    const qelTkWidgetState state = item->state ? qelTkWidgetState::NORMAL : qelTkWidgetState::DISABLED;
    qelTkTextColor(GetColor(state, qelTkStyleColor::TEXT));
    const int32 text = item->text[0] ? m_texts.Get(item->text) : -1;
    qelTkPopTextState();
    if (text >= 0) {
        driver.BlitSurfaceFrom(this, this, text, nullptr, rowRect.x + LEFT_PADDING + ICON_SIZE + 4, rowRect.y + ROW_PADDING);
    }
    if (item->count > 0) {
        const int32 size = rowHeight / 3;
        driver.FillRect({rowRect.x + rowRect.w - RIGHT_PADDING, rowRect.y + (rowHeight - size) / 2, 3, size}, border);
    }
    driver.PopClipRect();
    // The hook runs after the row's clip is removed, so its drawing is not held to the row.
    if (item->drawHook) item->drawHook(this, item, item->drawHookIndex);
}

void qelTkMenuView::Draw(qelTkObject* object) {
    auto* view = static_cast<qelTkMenuView*>(object);
    qelTkDriver* driver = view->GetDriver();
    if (!driver) return;
    const qelTkRect r = view->DisplayRect();
    driver->FillRect(r, view->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BACKGROUND));
    for (int32 row = 0; view->m_pItem && row < view->m_pItem->count; row++) view->DrawRow(*driver, r, row);
}

// A row with no submenu, or a disabled one, closes the deeper levels and keeps this one. A row of
// -1 changes nothing, so an open submenu stays while the pointer crosses the padding.
void qelTkMenuView::OpenSubmenu(int32 row) {
    if (!m_pTree || !m_pItem || row < 0) return;
    qelTkMenuItem* item = m_pItem->subitems[row];
    if (item->count == 0 || !item->state) {
        m_pTree->Collapse(m_level + 1);
        return;
    }
    // Without this check Expand would close the submenu and open it again when the pointer came
    // back to its row.
    if (m_pTree->IsOpen(item)) return;
    const qelTkRect r = DisplayRect();
    m_pTree->Expand(item, r.x + r.w, r.y + TOP_PADDING + row * RowHeight(), m_level + 1);
}

void qelTkMenuView::Choose(int32 row) {
    if (!m_pTree || !m_pItem || row < 0) return;
    qelTkMenuItem* item = m_pItem->subitems[row];
    if (!item->TakesClicks()) return;
    if (item->count > 0) {
        OpenSubmenu(row);
        return;
    }
    // The menu closes before the action runs: an action may open a window
    // of its own.
    qelTkMenuTree* tree = m_pTree;
    // The action is copied and the tree held in a local, because Collapse clears this view's
    // pointers and closes its window.
    const qelTkMenuAction action = item->action;
    tree->Collapse(0);
    RunAction(action, tree->owner);
}

void qelTkMenuView::OnButtonDown(const qelTkEvent& event) {
    auto* view = static_cast<qelTkMenuView*>(event.GetSelf());
    if (event.Int(1) != 1) return;
    view->Choose(view->RowAt(event.Int(3)));
}

void qelTkMenuView::OnMotion(const qelTkEvent& event) {
    auto* view = static_cast<qelTkMenuView*>(event.GetSelf());
    const int32 x = event.Int(1);
    const int32 y = event.Int(2);
    // Motion outside the view is ignored and the hover stays, so the parent row remains lit while
    // the pointer is in its submenu.
    if (x < 0 || x >= view->Width() || y < 0 || y >= view->Height()) return;
    const int32 row = view->RowAt(y);
    if (row == view->m_hover) return;
    view->m_hover = row;
    if (qelTkWindow* window = view->GetWindow()) window->MarkDirty();
    view->OpenSubmenu(row);
}

void qelTkMenuView::OnKeyDown(const qelTkEvent& event) {
    auto* view = static_cast<qelTkMenuView*>(event.GetSelf());
    // Views ask for keys without focus, so this check lets only the view in the focused window
    // act.
    if (!view->m_pTree || !view->m_pItem || qelTkFocusedWindow() != view->GetWindow()) return;
    const int32 count = view->m_pItem->count;
    switch (event.Int(1)) {
        case QEL_TK_KEY_ESCAPE: view->m_pTree->Collapse(0); return;
        case QEL_TK_KEY_RETURN: view->Choose(view->m_hover); return;
        // Both directions wrap: with 5 rows, up from 0 goes to 4 and down from 4 goes to 0. From
        // -1, no row, up gives 4 and down gives 0.
        case QEL_TK_KEY_UP: view->m_hover = view->m_hover <= 0 ? count - 1 : view->m_hover - 1; return;
        case QEL_TK_KEY_DOWN: view->m_hover = view->m_hover + 1 >= count ? 0 : view->m_hover + 1; return;
        default: return;
    }
}

qelTkMenu* qelTkMenu::New(qelTkObject* parent, uint32 flags) {
    qelTkMenu* menu = QEL_TK_NEW(qelTkMenu)();
    if (!menu) return nullptr;
    menu->InitClass(g_tkMenuClass);
    if (!menu->m_tree.Init(menu)) {
        menu->Destroy();
        return nullptr;
    }
    menu->AddFlags(flags | QEL_TK_WIDGET_HFILL);
    menu->Events().Add("mouse-button-down", OnButtonDown);
    if (parent) parent->Attach(menu);
    return menu;
}

void qelTkMenu::OnDestroy(qelTkObject* object) { static_cast<qelTkMenu*>(object)->m_tree.Free(); }

// Drawing, hit testing, opening and sizing all add up these widths from the left, so they must
// share this one measure.
int32 qelTkMenu::LabelWidth(const qelTkMenuItem& item) {
    qelTkPushTextState();
    qelTkTextFont(GetFont());
    const int32 w = qelTkMeasureText(item.text).w;
    qelTkPopTextState();
    return w + 2 * PADDING;
}

// Takes only items directly on this bar. The pop-up hangs under its label: with labels 40 and 50
// wide before it, it is asked for 90 from the bar's left edge. Level 0 closes any menu already
// open from this bar.
qelTkWindow* qelTkMenu::Open(qelTkMenuItem* item) {
    if (!item || item->parent != m_tree.root) return nullptr;
    const qelTkRect r = DisplayRect();
    int32 left = r.x;
    for (int32 i = 0; i < m_tree.root->count && m_tree.root->subitems[i] != item; i++) {
        left += LabelWidth(*m_tree.root->subitems[i]);
    }
    return m_tree.Expand(item, left, r.y + r.h, 0);
}

void qelTkMenu::OnButtonDown(const qelTkEvent& event) {
    auto* menu = static_cast<qelTkMenu*>(event.GetSelf());
    if (event.Int(1) != 1) return;
    const int32 x = event.Int(2);
    // Event positions are relative to the bar, so the sum starts at 0 where Draw starts at r.x.
    // The ranges are half open: with widths 40 and 50, an x of 40 belongs to the second label.
    int32 left = 0;
    for (int32 i = 0; i < menu->m_tree.root->count; i++) {
        qelTkMenuItem* item = menu->m_tree.root->subitems[i];
        const int32 right = left + menu->LabelWidth(*item);
        if (x >= left && x < right) {
            // A second click on an open menu's label closes it.
            if (menu->m_tree.IsOpen(item)) {
                menu->CloseAll();
            } else if (item->TakesClicks()) {
                if (item->count > 0) {
                    menu->Open(item);
                } else {
                    // A label without a submenu acts like a button; open menus close before its
                    // action runs.
                    menu->CloseAll();
                    item->Run();
                }
            }
            return;
        }
        left = right;
    }
}

void qelTkMenu::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* menu = static_cast<qelTkMenu*>(object);
    // Summed in 64 bits and only then passed through qelTkClampSize, so adding up many labels does
    // not overflow.
    int64 w = 0;
    for (int32 i = 0; i < menu->m_tree.root->count; i++) w += menu->LabelWidth(*menu->m_tree.root->subitems[i]);
    const qelTkFont* font = menu->GetFont() ? menu->GetFont() : qelTkDefaultFont();
    *request = {qelTkClampSize(w), (font ? font->Height() : 12) + 2 * qelTkMenuView::ROW_PADDING};
}

void qelTkMenu::Draw(qelTkObject* object) {
    auto* menu = static_cast<qelTkMenu*>(object);
    qelTkDriver* driver = menu->GetDriver();
    if (!driver) return;
    const qelTkRect r = menu->DisplayRect();
    driver->FillRect(r, menu->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BACKGROUND));
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, menu->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BORDER));
    int32 left = r.x;
    for (int32 i = 0; i < menu->m_tree.root->count; i++) {
        qelTkMenuItem* item = menu->m_tree.root->subitems[i];
        const int32 w = menu->LabelWidth(*item);
        const bool open = menu->m_tree.IsOpen(item);
        if (open) driver->FillRect({left, r.y, w, r.h}, menu->GetColor(qelTkWidgetState::SELECTED, qelTkStyleColor::BACKGROUND));
        qelTkPushTextState();
        qelTkTextFont(menu->GetFont());
        qelTkTextColor(menu->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::TEXT));
        const int32 text = item->text[0] ? menu->m_texts.Get(item->text) : -1;
        qelTkPopTextState();
        if (text >= 0) driver->BlitSurfaceFrom(menu, menu, text, nullptr, left + PADDING, r.y + qelTkMenuView::ROW_PADDING);
        item->rect = {left, r.y, w, r.h};
        left += w;
    }
}

qelTkPopupMenu* qelTkPopupMenu::New(qelTkWidget* widget) {
    if (!widget) return nullptr;
    qelTkPopupMenu* popup = QEL_TK_NEW(qelTkPopupMenu)();
    if (!popup) return nullptr;
    popup->InitClass(g_tkPopupMenuClass);
    if (!popup->m_tree.Init(popup)) {
        popup->Destroy();
        return nullptr;
    }
    // The attachment also lets OwnerWindow find the widget's window through the parent, as the
    // pop-up menu is no widget itself.
    widget->Attach(popup);
    return popup;
}

void qelTkPopupMenu::OnDestroy(qelTkObject* object) { static_cast<qelTkPopupMenu*>(object)->m_tree.Free(); }

// The root's subitems are the rows, so an empty menu opens nothing and gives null. Showing the
// menu again closes its pop-up that is already open.
qelTkWindow* qelTkPopupMenu::ShowAt(int32 x, int32 y) { return m_tree.Expand(m_tree.root, x, y, 0); }

// The hot keys bound on one window: a child object of the window (it goes
// with it) whose table the window's "key-down" handler reads.
class qelTkHotkeys : public qelTkObject {
public:
    static constexpr int32 MAX_KEYS = 64;

    struct Entry {
        int32 key;
        uint32 modifiers;
        qelTkMenuAction action;
    };

    // Finds the window's table by its name or makes one, so repeated binding shares one table and
    // one key handler.
    static qelTkHotkeys* Of(qelTkWindow* window) {
        if (auto* found = dynamic_cast<qelTkHotkeys*>(window->FindChild(NAME))) return found;
        qelTkHotkeys* table = QEL_TK_NEW(qelTkHotkeys)();
        if (!table) return nullptr;
        table->InitClass(g_tkHotkeysClass);
        table->SetName(NAME);
        if (!window->Events().Add("key-down", OnKeyDown, "%p", table)) {
            table->Destroy();
            return nullptr;
        }
        window->Attach(table);
        return table;
    }

    // Binding the same key and modifiers again replaces the action in place, even in a full table.
    // The action is copied, so a later change to the item's action needs a new binding.
    bool Bind(const qelTkMenuItem& item) {
        for (int32 i = 0; i < m_count; i++) {
            if (m_entries[i].key == item.key && m_entries[i].modifiers == item.modifiers) {
                m_entries[i].action = item.action;
                return true;
            }
        }
        if (m_count >= MAX_KEYS) return false;
        m_entries[m_count++] = {item.key, item.modifiers, item.action};
        return true;
    }

private:
    static constexpr const char* NAME = "qel-hotkeys";

    // Walks up from the focused window, so the keys also work while one of this window's
    // sub-windows has the focus.
    static bool HasFocus(const qelTkWindow* window) {
        for (const qelTkWindow* focused = qelTkFocusedWindow(); focused; focused = focused->GetParentWindow()) {
            if (focused == window) return true;
        }
        return false;
    }

    static void OnKeyDown(const qelTkEvent& event) {
        auto* window = static_cast<qelTkWindow*>(event.GetSelf());
        auto* table = static_cast<qelTkHotkeys*>(event.Ptr(1));
        if (!HasFocus(window)) return;
        // The table bound at registration is argument 1, so the event's own key and modifiers move
        // to 2 and 3.
        const int32 key = event.Int(2);
        const uint32 held = static_cast<uint32>(event.Int(3));
        for (int32 i = 0; i < table->m_count; i++) {
            const Entry& entry = table->m_entries[i];
            if (entry.key != key || !qelTkModifiersMatch(entry.modifiers, held)) continue;
            RunAction(entry.action, window);
            return;
        }
    }

    Entry m_entries[MAX_KEYS];
    int32 m_count = 0;
};

qelTkClass g_tkHotkeysClass = {"AG_Hotkeys", sizeof(qelTkHotkeys), nullptr, nullptr, nullptr, nullptr, nullptr,
                               {}, {}, nullptr};

// Compares each group as present or absent, and other modifier bits do not count. Ctrl wanted with
// Ctrl and Shift held fails on the Shift group, so the same key can be bound with and without
// Shift.
bool qelTkModifiersMatch(uint32 wanted, uint32 held) {
    for (uint32 group : {QEL_TK_MOD_SHIFT, QEL_TK_MOD_CTRL, QEL_TK_MOD_ALT}) {
        if (((wanted & group) != 0) != ((held & group) != 0)) return false;
    }
    return true;
}

bool qelTkBindHotkey(qelTkWindow* window, const qelTkMenuItem* item) {
    // An item without a key or an action is refused, which lets qelTkBindMenuHotkeys hand over
    // each item without sorting them first.
    if (!window || !item || item->key == 0 || !item->action.fn) return false;
    qelTkHotkeys* table = qelTkHotkeys::Of(window);
    return table && table->Bind(*item);
}

// Goes through the whole tree below root, but does not bind root itself. A key bound twice counts
// twice, though the later item replaces the earlier one.
int32 qelTkBindMenuHotkeys(qelTkWindow* window, const qelTkMenuItem* root) {
    int32 bound = 0;
    for (int32 i = 0; root && i < root->count; i++) {
        bound += qelTkBindHotkey(window, root->subitems[i]) ? 1 : 0;
        bound += qelTkBindMenuHotkeys(window, root->subitems[i]);
    }
    return bound;
}
