#pragma once
// Windows: a widget on the display holding widgets stacked from top to
// bottom like a vertical box, with a caption, borders, flags and a place in
// its driver's stacking order.
//
// Showing, hiding, closing and focusing a window asked for while the toolkit
// delivers an event or runs timers wait in queues (tkGui.h) that the frame
// service drains; at other times they act at once. A closing window is
// marked at once: the driver's walk skips it, it is not drawn and its widgets
// get nothing more of the event being delivered; it stays among the driver's
// windows, handlers and timers included, until the detach queue drains.

#include "core/types.h"
#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkWidget.h"

class qelTkDriverSw;
struct qelTkCursor;

// Window flags. Those the menus give a meaning to keep it; the looks (no
// title strip, no border, no background) are ours, so a menu window (0x9FC0)
// shows only its widgets.
constexpr uint32 QEL_TK_WINDOW_MODAL = 0x0001;
constexpr uint32 QEL_TK_WINDOW_NO_CLICK_FOCUS = 0x0020;
constexpr uint32 QEL_TK_WINDOW_NO_TITLE = 0x0040;
constexpr uint32 QEL_TK_WINDOW_NO_BORDERS = 0x0080;
constexpr uint32 QEL_TK_WINDOW_NO_HRESIZE = 0x0100;
constexpr uint32 QEL_TK_WINDOW_NO_VRESIZE = 0x0200;
constexpr uint32 QEL_TK_WINDOW_NO_CLOSE = 0x0400;
constexpr uint32 QEL_TK_WINDOW_NO_MINIMIZE = 0x0800;
constexpr uint32 QEL_TK_WINDOW_NO_MAXIMIZE = 0x1000;
constexpr uint32 QEL_TK_WINDOW_NO_BACKGROUND = 0x8000;

// The window flag words the menus and the editor pass (0x9FC0, 0x101B00,
// 0x101FC0, 0x1801, 0x1B01, 0x1F01 among them) keep the bits above and drop
// the others (0x100000 asks for a window that stays put, as all of ours do).
uint32 qelTkWindowFlagsFromCaller(uint32 flags);

// Alignments for SetGeometryAligned, rows top to bottom, columns left to right.
enum class qelTkWindowAlign : int32 {
    TOP_LEFT = 1,
    TOP_CENTER,
    TOP_RIGHT,
    MIDDLE_LEFT,
    MIDDLE_CENTER,
    MIDDLE_RIGHT,
    BOTTOM_LEFT,
    BOTTOM_CENTER,
    BOTTOM_RIGHT,
};

class qelTkWindow : public qelTkWidget {
public:
    static constexpr int32 CAPTION_SIZE = 128;
    static constexpr int32 TITLE_HEIGHT = 20;
    static constexpr int32 DEFAULT_BORDER = 4;
    static constexpr int32 MIN_SIZE = 16;
    static constexpr int32 MAX_CURSOR_AREAS = 16;

    // A hidden window of the driver, on top of its others; null without a
    // driver or memory. The default "window-close" handler closes it.
    static qelTkWindow* New(qelTkDriverSw* driver, uint32 flags);
    // A window drawn and walked with its parent window, before it.
    static qelTkWindow* NewSub(qelTkWindow* parent, uint32 flags);

    uint32 GetWindowFlags() const { return m_windowFlags; }
    bool HasWindowFlags(uint32 flags) const { return (m_windowFlags & flags) == flags; }
    void SetWindowFlags(uint32 flags) { m_windowFlags = flags; }

    const char* GetCaption() const { return m_caption; }
    // Cut to CAPTION_SIZE - 1 bytes; a shown window whose caption changes
    // says so in the window log.
    void SetCaption(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The window on the display: x, y, w, h.
    int32 GetX() const { return m_x; }
    int32 GetY() const { return m_y; }
    // Sizes are clamped to the display (and at least MIN_SIZE); the position
    // keeps the window on the display, right of and below the driver's
    // minimum position. Lays the widgets out again.
    void SetGeometry(int32 x, int32 y, int32 w, int32 h);
    void SetGeometryAligned(qelTkWindowAlign align, int32 w, int32 h);
    // Strictly inside: x < px < x + w and y < py < y + h.
    bool HoldsStrictly(int32 px, int32 py) const;

    int32 GetSideBorder() const { return m_sideBorder; }
    int32 GetBottomBorder() const { return m_bottomBorder; }
    void SetBorders(int32 side, int32 bottom);
    int32 GetTitleHeight() const;

    // Content layout: the widgets stacked as in a vertical box.
    qelTkBoxLayout& Layout() { return m_layout; }
    // Lays the widgets out inside the borders and the title strip.
    void Update();
    // Asks for a new layout before the next drawing.
    void RequestUpdate() { m_bNeedsUpdate = true; }
    bool NeedsUpdate() const { return m_bNeedsUpdate; }

    bool IsDirty() const { return m_bDirty; }
    void MarkDirty() { m_bDirty = true; }
    void ClearDirty() { m_bDirty = false; }

    // The window's looks (background, border, title strip), then its widgets.
    void Render();

    // Show, hide and close follow the queueing rule above.
    void ShowWindow();
    void HideWindow();
    // Hides the window and takes it from its driver for good; the window log
    // notes it at the request.
    void Close();
    // Raises the window and gives it the keyboard.
    void FocusWindow();
    bool IsShown() const { return IsVisible(); }
    bool IsClosing() const { return m_bClosing; }
    bool IsModal() const { return HasWindowFlags(QEL_TK_WINDOW_MODAL); }

    qelTkDriverSw* GetDriverSw() const { return m_pDriver; }
    qelTkWindow* GetParentWindow() const { return m_pParentWindow; }
    // The widget holding the focus inside the window, if any.
    qelTkWidget* GetFocusedWidget() const;

    // Cursor areas: while the pointer lies in one, its cursor is shown.
    bool AddCursorArea(const qelTkRect& rect, qelTkCursor* cursor);
    void UpdateCursor(int32 x, int32 y);

    // Delivery of the driver's events inside the window (see tkWindow.cpp).
    void DeliverMotion(int32 x, int32 y, int32 xRel, int32 yRel, uint32 buttons);
    void DeliverButtonDown(int32 button, int32 x, int32 y);
    void DeliverButtonUp(int32 button, int32 x, int32 y);
    void DeliverKey(bool down, int32 symbol, uint32 modifiers, int32 character);
    // Moves the keyboard focus to the next focusable widget; false when
    // there is none to move to.
    bool FocusNextWidget();

    // What the queues and the frame service call.
    void ShowNow();
    void HideNow();
    void DetachNow();
    void FocusNow();
    // When this window has the keyboard, gives it to the topmost other
    // window still shown (to none when there is no such window).
    void PassFocusOn();

protected:
    qelTkWindow() = default;

private:
    friend class qelTkWidget;
    static qelTkWindow* Make(qelTkObject* owner, qelTkDriverSw* driver, uint32 flags);
    static void OnClose(const qelTkEvent& event);
    qelTkRect ContentRect() const;
    void DrawCaption(const qelTkRect& strip, qelTkWidgetState state);

    struct CursorArea {
        qelTkRect rect;
        qelTkCursor* cursor;
    };

    qelTkDriverSw* m_pDriver = nullptr;
    qelTkWindow* m_pParentWindow = nullptr;
    uint32 m_windowFlags = 0;
    char m_caption[CAPTION_SIZE] = {};
    int32 m_captionSurface = -1;  // the caption rendered, when drawn once
    bool m_bCaptionDirty = true;
    int32 m_x = 0;
    int32 m_y = 0;
    int32 m_sideBorder = DEFAULT_BORDER;
    int32 m_bottomBorder = DEFAULT_BORDER;
    qelTkBoxLayout m_layout;
    bool m_bNeedsUpdate = true;
    bool m_bDirty = true;
    bool m_bClosing = false;
    CursorArea m_cursorAreas[MAX_CURSOR_AREAS] = {};
    int32 m_cursorAreaCount = 0;
};

// "AG_Widget:AG_Window".
extern qelTkClass g_tkWindowClass;
