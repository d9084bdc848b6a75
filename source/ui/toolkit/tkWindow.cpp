/*
 * Runs a window: its frame and geometry, its showing, focusing and closing, and the delivery of
 * input to its widgets. The public show, hide, close and focus calls ask qelTkMustQueue and either
 * queue the request or run the matching "Now" method at once. Geometry goes from SetGeometry to
 * Update, which hands the content rectangle to the layout; a pending update is carried out by
 * ShowNow or Render. Input walks the widget tree, and m_bClosing, set as soon as a close begins,
 * stops those walks and blocks later showing or focusing.
 */
#include "ui/toolkit/tkWindow.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkText.h"

namespace {

// The reverse of ContentRect: the frame is added around what the layout asks for. Content 200 wide
// with side borders of 4 asks for 208.
void RequestWithFrame(qelTkObject* object, qelTkSizeRequest* request) {
    auto* window = static_cast<qelTkWindow*>(object);
    const qelTkSizeRequest content = window->Layout().Request(*window);
    request->w = qelTkClampSize(static_cast<int64>(content.w) + 2 * window->GetSideBorder());
    request->h = qelTkClampSize(static_cast<int64>(content.h) + window->GetTitleHeight() + window->GetBottomBorder());
}

// A window freed by any road leaves no pointer behind in the queues or the
// driver.
void ForgetDestroyedWindow(qelTkObject* object) {
    auto* window = static_cast<qelTkWindow*>(object);
    // DetachNow makes the same two calls, but a window destroyed directly, as in Make's failure
    // path, does not pass through it.
    qelTkForgetQueuedWindow(window);
    if (window->GetDriverSw()) window->GetDriverSw()->ForgetWindow(window);
}

constexpr uint32 KNOWN_WINDOW_FLAGS[] = {
    QEL_TK_WINDOW_MODAL,      QEL_TK_WINDOW_NO_CLICK_FOCUS, QEL_TK_WINDOW_NO_TITLE,    QEL_TK_WINDOW_NO_BORDERS,
    QEL_TK_WINDOW_NO_HRESIZE, QEL_TK_WINDOW_NO_VRESIZE,     QEL_TK_WINDOW_NO_CLOSE,    QEL_TK_WINDOW_NO_MINIMIZE,
    QEL_TK_WINDOW_NO_MAXIMIZE, QEL_TK_WINDOW_NO_BACKGROUND,
};

int32 Clamp(int32 value, int32 low, int32 high) {
    // The low bound is tested last and so wins when the range is empty: Clamp(5, 10, 3) first
    // gives 3, then 10.
    if (value > high) value = high;
    return value < low ? low : value;
}

}  // namespace

uint32 qelTkWindowFlagsFromCaller(uint32 flags) {
    uint32 known = 0;
    for (uint32 flag : KNOWN_WINDOW_FLAGS) known |= flags & flag;
    return known;
}

qelTkClass g_tkWindowClass = {"AG_Widget:AG_Window", sizeof(qelTkWindow), nullptr, ForgetDestroyedWindow, nullptr,
                              RequestWithFrame, nullptr, {}, {}, nullptr};

qelTkWindow* qelTkWindow::New(qelTkDriverSw* driver, uint32 flags) {
    return driver ? Make(driver, driver, flags) : nullptr;
}

qelTkWindow* qelTkWindow::NewSub(qelTkWindow* parent, uint32 flags) {
    // A sub-window is owned by its parent window but uses the same driver as the parent.
    if (!parent) return nullptr;
    qelTkWindow* window = Make(parent, parent->m_pDriver, flags);
    if (window) window->m_pParentWindow = parent;
    return window;
}

qelTkWindow* qelTkWindow::Make(qelTkObject* owner, qelTkDriverSw* driver, uint32 flags) {
    qelTkWindow* window = QEL_TK_NEW(qelTkWindow)();
    if (!window) return nullptr;
    window->InitClass(g_tkWindowClass);
    window->m_pDriver = driver;
    window->m_windowFlags = qelTkWindowFlagsFromCaller(flags);
    if (window->m_windowFlags & QEL_TK_WINDOW_NO_BORDERS) {
        window->m_sideBorder = 0;
        window->m_bottomBorder = 0;
    }
    // A window has the minimum size until SetGeometry is called.
    window->m_w = MIN_SIZE;
    window->m_h = MIN_SIZE;
    // Done before the attach, so a failure here destroys a window that no owner has seen yet.
    if (!window->Events().Set("window-close", OnClose)) {
        window->Destroy();
        return nullptr;
    }
    owner->Attach(window);
    return window;
}

void qelTkWindow::OnClose(const qelTkEvent& event) { static_cast<qelTkWindow*>(event.GetSelf())->Close(); }

void qelTkWindow::SetCaption(const char* format, ...) {
    char caption[CAPTION_SIZE];
    va_list values;
    va_start(values, format);
    std::vsnprintf(caption, sizeof(caption), format, values);
    va_end(values);
    // An unchanged caption stops here, which spares a new text rendering and a redraw. The text is
    // formatted into a local buffer first, so the current caption may be among the arguments.
    // Longer text is cut to fit, terminator included.
    if (std::strcmp(caption, m_caption) == 0) return;
    std::memcpy(m_caption, caption, sizeof(m_caption));
    m_bCaptionDirty = true;
    MarkDirty();
    // A caption set before showing is not logged here, since ShowNow logs it.
    if (IsVisible() && !m_bClosing) qelTkPrint(qelTkMessageKind::WINDOW_LOG, "ui: caption \"%s\"", m_caption);
}

void qelTkWindow::SetGeometry(int32 x, int32 y, int32 w, int32 h) {
    const int32 displayW = m_pDriver ? m_pDriver->GetWidth() : QEL_TK_MAX_SIZE;
    const int32 displayH = m_pDriver ? m_pDriver->GetHeight() : QEL_TK_MAX_SIZE;
    const int32 minX = m_pDriver ? m_pDriver->GetMinX() : 0;
    const int32 minY = m_pDriver ? m_pDriver->GetMinY() : 0;
    // The size is settled before the position, whose upper limit depends on it. With minX 0 and
    // MIN_SIZE below 200, a window 200 wide asked for at x 600 on a display 640 wide lands at 440.
    // One wider than the display is cut to 640 and placed at 0.
    m_w = Clamp(qelTkClampSize(w), MIN_SIZE, displayW - minX > MIN_SIZE ? displayW - minX : MIN_SIZE);
    m_h = Clamp(qelTkClampSize(h), MIN_SIZE, displayH - minY > MIN_SIZE ? displayH - minY : MIN_SIZE);
    m_x = Clamp(x, minX, displayW - m_w > minX ? displayW - m_w : minX);
    m_y = Clamp(y, minY, displayH - m_h > minY ? displayH - m_h : minY);
    // Children are placed in window pixels and DisplayRect adds m_x to m_x1, so anything but zero
    // would shift the window's own rectangle twice.
    m_x1 = 0;
    m_y1 = 0;
    Update();
    MarkDirty();
}

void qelTkWindow::SetGeometryAligned(qelTkWindowAlign align, int32 w, int32 h) {
    const int32 displayW = m_pDriver ? m_pDriver->GetWidth() : 0;
    const int32 displayH = m_pDriver ? m_pDriver->GetHeight() : 0;
    // Alignments count from 1, row by row, three to a row. Value 6 gives column 2 and row 1, the
    // right edge at middle height: a 200 by 100 window on a 640 by 480 display goes to 440, 190.
    // SetGeometry then applies the display's minimums and limits.
    const int32 column = (static_cast<int32>(align) - 1) % 3;
    const int32 row = (static_cast<int32>(align) - 1) / 3;
    const int32 width = qelTkClampSize(w);
    const int32 height = qelTkClampSize(h);
    const int32 x = column == 0 ? 0 : column == 1 ? (displayW - width) / 2 : displayW - width;
    const int32 y = row == 0 ? 0 : row == 1 ? (displayH - height) / 2 : displayH - height;
    SetGeometry(x, y, width, height);
}

bool qelTkWindow::HoldsStrictly(int32 px, int32 py) const {
    // The left and top edges are excluded too, unlike in Holds: a window at x 100 and 50 wide
    // takes 101 to 149.
    return px > m_x && px < m_x + m_w && py > m_y && py < m_y + m_h;
}

void qelTkWindow::SetBorders(int32 side, int32 bottom) {
    m_sideBorder = qelTkClampSize(side);
    m_bottomBorder = qelTkClampSize(bottom);
    RequestUpdate();
}

int32 qelTkWindow::GetTitleHeight() const { return HasWindowFlags(QEL_TK_WINDOW_NO_TITLE) ? 0 : TITLE_HEIGHT; }

qelTkRect qelTkWindow::ContentRect() const {
    const int32 title = GetTitleHeight();
    // Relative to the window, not the display. A frame wider than the window gives zero, not a
    // negative size: width 50 with side borders of 30 would otherwise be -10.
    return {m_sideBorder, title, qelTkClampSize(static_cast<int64>(m_w) - 2 * m_sideBorder),
            qelTkClampSize(static_cast<int64>(m_h) - title - m_bottomBorder)};
}

void qelTkWindow::Update() {
    const qelTkRect content = ContentRect();
    m_layout.Allocate(*this, {content.x, content.y, content.w, content.h});
    // Cleared after the allocation, so a flag set while the layout runs does not cause another
    // pass.
    m_bNeedsUpdate = false;
}

void qelTkWindow::Render() {
    if (!m_pDriver) return;
    // Layout must be current before anything is drawn, since the children draw at their allocated
    // rectangles.
    if (m_bNeedsUpdate) Update();
    const qelTkRect r = DisplayRect();
    const qelTkWidgetState state = qelTkFocusedWindow() == this ? qelTkWidgetState::FOCUSED : qelTkWidgetState::NORMAL;
    if (!HasWindowFlags(QEL_TK_WINDOW_NO_BACKGROUND)) {
        m_pDriver->FillRect(r, GetColor(state, qelTkStyleColor::BACKGROUND));
    }
    const qelTkColor border = GetColor(state, qelTkStyleColor::BORDER);
    if (!HasWindowFlags(QEL_TK_WINDOW_NO_TITLE)) {
        m_pDriver->FillRect({r.x, r.y, r.w, TITLE_HEIGHT}, border);
        DrawCaption({r.x, r.y, r.w, TITLE_HEIGHT}, state);
    }
    if (!HasWindowFlags(QEL_TK_WINDOW_NO_BORDERS)) {
        // The last column and row lie at r.x + r.w - 1 and r.y + r.h - 1: a window at x 5 and 10
        // wide ends at column 14. The lines come after the title strip and so lie over its edges.
        m_pDriver->DrawLineH(r.x, r.x + r.w - 1, r.y, border);
        m_pDriver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, border);
        m_pDriver->DrawLineV(r.x, r.y, r.y + r.h - 1, border);
        m_pDriver->DrawLineV(r.x + r.w - 1, r.y, r.y + r.h - 1, border);
    }
    DrawChildren();
}

// The caption is drawn inside the title strip: a long one is cut at the
// strip's edge.
void qelTkWindow::DrawCaption(const qelTkRect& strip, qelTkWidgetState state) {
    // Text is rendered only after the caption changed; other frames blit the stored surface. The
    // push and pop keep the font and colour set here from leaking into other text drawing.
    if (m_bCaptionDirty) {
        qelTkPushTextState();
        qelTkTextFont(GetFont());
        qelTkTextColor(GetColor(state, qelTkStyleColor::TEXT));
        qelTkSurface* surface = m_caption[0] ? qelTkRenderText(m_caption) : nullptr;
        qelTkPopTextState();
        // A negative index means no slot yet. If Map fails the index stays negative, and mapping
        // is tried again after the next caption change.
        if (m_captionSurface < 0) {
            m_captionSurface = Surfaces().Map(surface);
        } else {
            Surfaces().Replace(m_captionSurface, surface);
        }
        m_bCaptionDirty = false;
    }
    const qelTkSurface* surface = Surfaces().SurfaceAt(m_captionSurface);
    // An empty caption has a null surface, so only the strip is seen.
    if (!surface) return;
    // Leaves 4 pixels free at each side: a strip 100 wide clips to 92. The text is centred in
    // height, so a surface 14 high in a strip of 20 starts 3 pixels down.
    m_pDriver->PushClipRect({strip.x + 4, strip.y, strip.w > 8 ? strip.w - 8 : 0, strip.h});
    m_pDriver->BlitSurfaceFrom(this, this, m_captionSurface, nullptr, strip.x + 4, strip.y + (strip.h - surface->h) / 2);
    m_pDriver->PopClipRect();
}

void qelTkWindow::ShowWindow() {
    if (qelTkMustQueue()) {
        qelTkQueueShow(this);
    } else {
        ShowNow();
    }
}

void qelTkWindow::HideWindow() {
    if (qelTkMustQueue()) {
        qelTkQueueHide(this);
    } else {
        HideNow();
    }
}

void qelTkWindow::Close() {
    if (m_bClosing) return;
    // Set before queueing, so input delivery stops at once although the window lives on until the
    // queue is worked off, and a second close is ignored.
    m_bClosing = true;
    qelTkPrint(qelTkMessageKind::WINDOW_LOG, "ui: closed \"%s\"", m_caption);
    if (qelTkMustQueue()) {
        qelTkQueueDetach(this);
    } else {
        DetachNow();
    }
}

void qelTkWindow::FocusWindow() {
    if (qelTkMustQueue()) {
        qelTkSetWindowToFocus(this);
    } else {
        FocusNow();
    }
}

void qelTkWindow::ShowNow() {
    if (m_bClosing || IsVisible()) return;
    // The layout runs before the widgets turn visible, so "widget-shown" handlers find them
    // already placed.
    if (m_bNeedsUpdate) Update();
    // A modal window the driver does not accept stays hidden, with no event posted.
    if (IsModal() && m_pDriver && !m_pDriver->PushModal(this)) return;
    SetVisibleTree(true);
    MarkDirty();
    qelTkPrint(qelTkMessageKind::WINDOW_LOG, "ui: shown \"%s\" %d %d %d %d", m_caption, m_x, m_y, m_w, m_h);
    Events().Post(nullptr, "window-shown");
    // Focus comes after "window-shown"; FocusNow tests for closing again, as a handler may have
    // closed the window.
    FocusNow();
}

void qelTkWindow::HideNow() {
    // Makes hiding twice harmless and lets DetachNow call this for a window that was never shown.
    if (!IsVisible()) return;
    SetVisibleTree(false);
    if (m_pDriver) m_pDriver->RemoveModal(this);
    Events().Post(nullptr, "window-hidden");
    PassFocusOn();
}

void qelTkWindow::PassFocusOn() {
    if (qelTkFocusedWindow() != this) return;
    // Cleared first, so that no window holds the focus when no other one is left to take it.
    qelTkSetFocusedWindow(nullptr);
    // The keyboard goes to the topmost window still shown.
    for (qelTkWindow* other = m_pDriver ? m_pDriver->LastWindow() : nullptr; other;
         other = dynamic_cast<qelTkWindow*>(other->GetPrevSibling())) {
        if (other != this && other->IsVisible() && !other->m_bClosing) {
            other->FocusNow();
            break;
        }
    }
}

void qelTkWindow::DetachNow() {
    // Set here too, since this can be reached without Close. It comes before HideNow, so a
    // "window-hidden" handler cannot show or focus the window again.
    m_bClosing = true;
    HideNow();
    // The queues and the driver drop their pointers before the window is destroyed.
    qelTkForgetQueuedWindow(this);
    if (m_pDriver) m_pDriver->ForgetWindow(this);
    Destroy();
}

void qelTkWindow::FocusNow() {
    if (m_bClosing || IsDying()) return;
    qelTkWindow* previous = qelTkFocusedWindow();
    // Raised to the top of its driver's (or parent window's) stack.
    if (qelTkObject* owner = GetParent(); owner && owner->GetLastChild() != this) owner->Attach(this);
    // The raise above happens even for the window already focused; only the events and the focus
    // change are skipped.
    if (previous == this) return;
    // Recorded before the events, so handlers of both see the new focused window.
    qelTkSetFocusedWindow(this);
    MarkDirty();
    if (previous) previous->Events().Post(nullptr, "window-lostfocus");
    Events().Post(nullptr, "window-gainfocus");
}

qelTkWidget* qelTkWindow::GetFocusedWidget() const {
    qelTkWidget* focused = nullptr;
    const_cast<qelTkWindow*>(this)->WalkWidgets([&](qelTkWidget& widget) {
        // The window itself does not count as a focused widget. Returning false ends the walk at
        // the first holder.
        if (&widget == this || !widget.IsFocused()) return true;
        focused = &widget;
        return false;
    });
    return focused;
}

bool qelTkWindow::AddCursorArea(const qelTkRect& rect, qelTkCursor* cursor) {
    // The table has a fixed size; when it is full the area is refused and the earlier ones stay.
    if (m_cursorAreaCount >= MAX_CURSOR_AREAS) return false;
    m_cursorAreas[m_cursorAreaCount++] = {rect, cursor};
    return true;
}

void qelTkWindow::UpdateCursor(int32 x, int32 y) {
    if (!m_pDriver) return;
    // Where areas overlap, the one added first wins. Outside all of them the driver's cursor is
    // unset.
    for (int32 i = 0; i < m_cursorAreaCount; i++) {
        const qelTkRect& r = m_cursorAreas[i].rect;
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            m_pDriver->SetCursor(m_cursorAreas[i].cursor);
            return;
        }
    }
    m_pDriver->UnsetCursor();
}

// Motion goes to the focused widget and to those that take it unfocused, in
// widget coordinates.
void qelTkWindow::DeliverMotion(int32 x, int32 y, int32 xRel, int32 yRel, uint32 buttons) {
    WalkWidgets([&](qelTkWidget& widget) {
        // A handler called earlier in the walk may have closed the window, so each step tests
        // again before touching the next widget.
        if (m_bClosing) return false;
        if (!widget.IsVisible()) return true;
        // The hover bit is updated before the event, so a motion handler sees the new state.
        // Widgets without MOUSE_OVER keep theirs unchanged.
        if (widget.HasFlags(QEL_TK_WIDGET_MOUSE_OVER)) {
            if (widget.Holds(x, y)) {
                widget.m_flags |= QEL_TK_WIDGET_MOUSE_IS_OVER;
            } else {
                widget.m_flags &= ~QEL_TK_WIDGET_MOUSE_IS_OVER;
            }
        }
        if (widget.IsFocused() || widget.HasFlags(QEL_TK_WIDGET_UNFOCUSED_MOTION)) {
            // The pointer need not be inside: at x 30, a widget that starts at 50 receives -20.
            widget.Events().Post(nullptr, "mouse-motion", "%i %i %i %i %i", x - widget.X1(), y - widget.Y1(), xRel,
                                 yRel, static_cast<int32>(buttons));
        }
        return true;
    });
}

// Every visible, enabled widget holding the point, parents before children.
void qelTkWindow::DeliverButtonDown(int32 button, int32 x, int32 y) {
    WalkWidgets([&](qelTkWidget& widget) {
        if (m_bClosing) return false;
        // The walk goes on after a hit, so a parent and its child both get the press. A press at
        // 60, 40 reaches a widget placed at 50, 30 as 10, 10.
        if (widget.IsVisible() && widget.IsEnabled() && widget.Holds(x, y)) {
            widget.Events().Post(nullptr, "mouse-button-down", "%i %i %i", button, x - widget.X1(), y - widget.Y1());
        }
        return true;
    });
}

// Every visible, enabled widget: each tests the point itself where it cares,
// so a drag released outside still ends.
void qelTkWindow::DeliverButtonUp(int32 button, int32 x, int32 y) {
    WalkWidgets([&](qelTkWidget& widget) {
        if (m_bClosing) return false;
        if (widget.IsVisible() && widget.IsEnabled()) {
            widget.Events().Post(nullptr, "mouse-button-up", "%i %i %i", button, x - widget.X1(), y - widget.Y1());
        }
        return true;
    });
}

// The window's own handlers first (a menu's "back" runs before any row sees
// the key), then the focused widget and those taking keys unfocused.
void qelTkWindow::DeliverKey(bool down, int32 symbol, uint32 modifiers, int32 character) {
    const char* name = down ? "key-down" : "key-up";
    const uint32 unfocused = down ? QEL_TK_WIDGET_UNFOCUSED_KEYDOWN : QEL_TK_WIDGET_UNFOCUSED_KEYUP;
    const int32 mod = static_cast<int32>(modifiers);
    // Tab is swallowed only when the focus really moved; otherwise it is delivered like other
    // keys. Its release is not caught here.
    if (down && symbol == QEL_TK_KEY_TAB && qelTkFocusedWindow() == this && FocusNextWidget()) return;
    Events().Post(nullptr, name, "%i %i %i", symbol, mod, character);
    WalkWidgets([&](qelTkWidget& widget) {
        if (m_bClosing) return false;
        // The window already had the key through the direct post, so the walk must not give it a
        // second time.
        if (&widget == this || !widget.IsVisible()) return true;
        if (widget.IsFocused() || widget.HasFlags(unfocused)) {
            widget.Events().Post(nullptr, name, "%i %i %i", symbol, mod, character);
        }
        return true;
    });
}

// Tab walks the keyboard focus through the window's focusable widgets in
// their order, round to the first after the last.
bool qelTkWindow::FocusNextWidget() {
    qelTkWidget* current = GetFocusedWidget();
    qelTkWidget* first = nullptr;
    qelTkWidget* next = nullptr;
    // With nothing focused, the first widget able to take the focus is the next one.
    bool passed = current == nullptr;
    WalkWidgets([&](qelTkWidget& widget) {
        if (&widget == this) return true;
        const bool takes = widget.HasFlags(QEL_TK_WIDGET_FOCUSABLE) && widget.IsVisible() && widget.IsEnabled();
        if (takes && !first) first = &widget;
        if (takes && passed && &widget != current) {
            next = &widget;
            return false;
        }
        // Tested apart from "takes", so a focused widget that has since been disabled still marks
        // the place to go on from.
        if (&widget == current) passed = true;
        return true;
    });
    // With A, B and C focusable, B leads to C, and C finds nothing after it and wraps to A. If A
    // is the only one and already focused, next equals current and the result is false.
    if (!next) next = first;
    return next && next != current && next->Focus();
}
