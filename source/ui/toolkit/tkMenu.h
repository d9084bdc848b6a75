#pragma once
// Menus: a tree of items (text, optional icon, hot key and modifiers, an
// action with its arguments, separators and submenus) shown by a menu bar
// along the top of a window or by a pop-up menu at a point.
//
// An item with subitems opens them in a pop-up window of menu rows when it
// is clicked (or, inside a pop-up, when the pointer rests on it). A click on
// an item with an action closes every pop-up of its menu and then runs the
// action; a separator or a disabled item takes no click. Escape, or a click
// outside every pop-up, closes them without an action. A pop-up is kept
// inside the window its menu belongs to.
//
// An action is a handler: it reads the menu (index 0) and its own
// arguments, bound when the item was made ("%p", "%i", "%f"; a "%s" text is
// not copied and must outlive the menu).
//
// Hot keys: an item's key and modifiers, bound on a window, run its action
// while that window (or one of its sub-windows) has the focus. A second
// binding of the same keys on one window replaces the first.

#include <cstdarg>

#include "core/types.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkWidget.h"

class qelTkMenuView;
class qelTkWindow;
struct qelTkMenuTree;
struct qelTkSurface;

struct qelTkMenuAction {
    qelTkEventFn fn;
    qelTkArgs args;
};

// The hook an item's row runs after the row is drawn (the hot-key text of
// the user interface); it returns the item's state.
using qelTkMenuDrawHook = int32 (*)(qelTkMenuView* view, struct qelTkMenuItem* item, int32 index);

struct qelTkMenuItem {
    static constexpr int32 MAX_TEXT = 128;
    static constexpr int32 MAX_SUBITEMS = 256;

    // The text is shown as it stands (a '%' in it is no format) and cut to
    // MAX_TEXT - 1 bytes. Each returns null when out of memory or when the
    // item already holds MAX_SUBITEMS.
    qelTkMenuItem* AddItem(const char* text);
    // The icon is the item's (it takes it; null for none).
    qelTkMenuItem* AddAction(const char* text, qelTkSurface* icon, qelTkEventFn fn, const char* format = nullptr, ...);
    qelTkMenuItem* AddActionKb(const char* text, qelTkSurface* icon, int32 key, uint32 modifiers, qelTkEventFn fn,
                               const char* format = nullptr, ...);
    qelTkMenuItem* AddSeparator();

    int32 Count() const { return count; }
    qelTkMenuItem* At(int32 index) const { return index >= 0 && index < count ? subitems[index] : nullptr; }
    bool HasAction() const { return action.fn != nullptr; }
    bool HasHotkey() const { return key != 0 || modifiers != 0; }
    bool TakesClicks() const { return !separator && state != 0; }
    // Runs the action with the menu as its object.
    void Run();

    char text[MAX_TEXT];
    qelTkSurface* icon;
    int32 key;  // 0: none
    uint32 modifiers;
    bool separator;
    int32 state;  // 0: disabled
    qelTkMenuAction action;
    qelTkMenuDrawHook drawHook;
    int32 drawHookIndex;
    qelTkMenuItem* parent;
    qelTkMenuTree* tree;
    qelTkMenuItem** subitems;
    int32 count;
    int32 capacity;
    // Where the item's row lay when a view last drew it (display pixels).
    qelTkRect rect;
};

// The items of one menu and the pop-up windows it has open, deepest last.
struct qelTkMenuTree {
    static constexpr int32 MAX_DEPTH = 8;

    qelTkObject* owner = nullptr;     // the menu bar or the pop-up menu
    qelTkMenuItem* root = nullptr;
    qelTkWindow* windows[MAX_DEPTH] = {};
    qelTkMenuView* views[MAX_DEPTH] = {};
    int32 depth = 0;

    bool Init(qelTkObject* menu);
    void Free();
    // Opens the item's subitems at the point (display pixels), above the
    // windows open deeper than `level`, kept inside the owner's window.
    qelTkWindow* Expand(qelTkMenuItem* item, int32 x, int32 y, int32 level);
    // Closes the pop-ups deeper than `level` (0: all of them).
    void Collapse(int32 level);
    bool IsOpen(const qelTkMenuItem* item) const;
};

// The rows of one item's subitems in a pop-up window.
class qelTkMenuView : public qelTkWidget {
public:
    static constexpr int32 ROW_PADDING = 3;
    static constexpr int32 TOP_PADDING = 4;
    static constexpr int32 LEFT_PADDING = 6;
    static constexpr int32 RIGHT_PADDING = 8;
    static constexpr int32 ICON_SIZE = 16;
    static constexpr int32 KEY_GAP = 24;

    qelTkMenuItem* GetItem() const { return m_pItem; }
    int32 RowHeight() const;
    int32 FontHeight() const;
    int32 RowAt(int32 y) const;
    int32 Hovered() const { return m_hover; }
    int32 Level() const { return m_level; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static void OnDestroy(qelTkObject* object);

private:
    friend struct qelTkMenuTree;
    qelTkMenuView() = default;
    static qelTkMenuView* New(qelTkWindow* window, qelTkMenuTree* tree, qelTkMenuItem* item, int32 level);
    static void OnButtonDown(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);
    void Choose(int32 row);
    void OpenSubmenu(int32 row);
    void DrawRow(qelTkDriver& driver, const qelTkRect& r, int32 row);

    qelTkMenuTree* m_pTree = nullptr;
    qelTkMenuItem* m_pItem = nullptr;
    int32 m_level = 0;
    int32 m_hover = -1;
    qelTkTextCache m_texts{this};
};

// The menu bar: the root's items in a row; a click opens one below it.
class qelTkMenu : public qelTkWidget {
public:
    static constexpr int32 PADDING = 6;

    static qelTkMenu* New(qelTkObject* parent, uint32 flags);
    qelTkMenuItem* Root() const { return m_tree.root; }
    qelTkMenuTree& Tree() { return m_tree; }
    // Opens the top item's menu below its label.
    qelTkWindow* Open(qelTkMenuItem* item);
    void CloseAll() { m_tree.Collapse(0); }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static void OnDestroy(qelTkObject* object);

private:
    qelTkMenu() = default;
    static void OnButtonDown(const qelTkEvent& event);
    int32 LabelWidth(const qelTkMenuItem& item);

    qelTkMenuTree m_tree;
    qelTkTextCache m_texts{this};
};

// A pop-up menu belonging to a widget (it goes with the widget).
class qelTkPopupMenu : public qelTkObject {
public:
    static qelTkPopupMenu* New(qelTkWidget* widget);
    qelTkMenuItem* Root() const { return m_tree.root; }
    qelTkMenuTree& Tree() { return m_tree; }
    // Shows the root's items at the point (display pixels), kept inside the
    // widget's window; an open one is closed first.
    qelTkWindow* ShowAt(int32 x, int32 y);
    void Close() { m_tree.Collapse(0); }
    bool IsShown() const { return m_tree.depth > 0; }

    static void OnDestroy(qelTkObject* object);

private:
    qelTkPopupMenu() = default;

    qelTkMenuTree m_tree;
};

// Binds the item's hot key on the window; false when it has none, the
// window's table is full or memory runs out.
bool qelTkBindHotkey(qelTkWindow* window, const qelTkMenuItem* item);
// Binds every item below the root that has a hot key; the number bound.
int32 qelTkBindMenuHotkeys(qelTkWindow* window, const qelTkMenuItem* root);
// Whether the held modifiers answer the item's: each of Shift, Ctrl and Alt
// held exactly when the item asks for it (either side).
bool qelTkModifiersMatch(uint32 wanted, uint32 held);

// "AG_Widget:AG_Menu", "AG_Widget:AG_MenuView", "AG_PopupMenu" and the
// windows' hot-key tables, "AG_Hotkeys".
extern qelTkClass g_tkMenuClass;
extern qelTkClass g_tkMenuViewClass;
extern qelTkClass g_tkPopupMenuClass;
extern qelTkClass g_tkHotkeysClass;
