#include "ui/toolkit/tkDriver.h"

#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkWindow.h"

namespace {

// The toolkit never keeps a driver that is gone.
void ForgetDestroyedDriver(qelTkObject* object) {
    if (qelTkGetDriver() == object) qelTkSetDriver(nullptr);
}

// Drops the window from a list of windows, keeping the order; the new count.
int32 Without(qelTkWindow** windows, int32 count, const qelTkWindow* window) {
    int32 kept = 0;
    for (int32 i = 0; i < count; i++) {
        if (windows[i] != window) windows[kept++] = windows[i];
    }
    return kept;
}

}  // namespace

qelTkClass g_tkDriverClass = {"AG_Driver", sizeof(qelTkDriver), nullptr, nullptr, nullptr, nullptr, nullptr,
                              {}, {}, nullptr};
qelTkClass g_tkDriverSwClass = {"AG_Driver:AG_DriverSw", sizeof(qelTkDriverSw), nullptr, ForgetDestroyedDriver,
                                nullptr, nullptr, nullptr, {}, {}, nullptr};

int32 qelTkDriver::Open(const char* target) { return 0; }

int32 qelTkDriver::GetDisplaySize(uint32* w, uint32* h) { return -1; }

int32 qelTkDriver::GetNextEvent(qelTkDriverEvent* event) { return 0; }

void qelTkDriver::RenderWindow(qelTkWindow* window) { window->Render(); }

void qelTkDriverSw::SetDisplaySize(int32 w, int32 h) {
    m_width = qelTkClampSize(w);
    m_height = qelTkClampSize(h);
}

void qelTkDriverSw::SetMinPosition(int32 x, int32 y) {
    m_minX = qelTkClampSize(x);
    m_minY = qelTkClampSize(y);
}

bool qelTkDriverSw::PushModal(qelTkWindow* window) {
    RemoveModal(window);
    if (m_modalCount >= MAX_MODAL) return false;
    m_modal[m_modalCount++] = window;
    return true;
}

void qelTkDriverSw::RemoveModal(qelTkWindow* window) { m_modalCount = Without(m_modal, m_modalCount, window); }

bool qelTkDriverSw::AddPopup(qelTkWindow* window) {
    RemovePopup(window);
    if (m_popupCount >= MAX_POPUPS) return false;
    m_popups[m_popupCount++] = window;
    return true;
}

void qelTkDriverSw::RemovePopup(qelTkWindow* window) { m_popupCount = Without(m_popups, m_popupCount, window); }

// A press outside every open pop-up closes them (the newest first) and goes
// no further.
bool qelTkDriverSw::ClosePopupsOutside(int32 x, int32 y) {
    if (m_popupCount == 0) return false;
    for (int32 i = 0; i < m_popupCount; i++) {
        const qelTkWindow* popup = m_popups[i];
        if (popup->IsVisible() && !popup->IsClosing() && popup->HoldsStrictly(x, y)) return false;
    }
    qelTkWindow* open[MAX_POPUPS];
    const int32 count = m_popupCount;
    for (int32 i = 0; i < count; i++) open[i] = m_popups[i];
    for (int32 i = count - 1; i >= 0; i--) {
        // An earlier close may have taken this one already.
        bool still = false;
        for (int32 j = 0; j < m_popupCount; j++) still |= m_popups[j] == open[i];
        if (still) open[i]->Events().Post(nullptr, "window-popup-close");
    }
    return true;
}

qelTkWindow* qelTkDriverSw::FirstWindow() const { return dynamic_cast<qelTkWindow*>(GetFirstChild()); }

qelTkWindow* qelTkDriverSw::LastWindow() const { return dynamic_cast<qelTkWindow*>(GetLastChild()); }

int32 qelTkDriverSw::WindowCount() const { return ChildCount(); }

void qelTkDriverSw::ForgetWindow(qelTkWindow* window) {
    RemoveModal(window);
    RemovePopup(window);
    if (m_pKeyDownWindow == window) m_pKeyDownWindow = nullptr;
    if (m_pLastTaker == window) m_pLastTaker = nullptr;
    if (m_pDragWindow == window) {
        m_pDragWindow = nullptr;
        m_drag = Drag::NONE;
    }
}

// The walk: windows from the top of the stack down, each window's
// sub-windows before it; closing and hidden windows are passed over, and
// while a modal window is up only it takes mouse and keys (unless it lets
// clicks through with 0x20). The first window that takes the event ends it.
int32 qelTkDriverSw::ProcessEvent(const qelTkDriverEvent& event) {
    // Window operations asked for by handlers wait for the frame service.
    qelTkDelivery delivery;
    m_pLastTaker = nullptr;
    switch (event.type) {
        case qelTkEventType::MOUSE_MOTION:
            if (m_pDragWindow) {
                FollowPointer(event.x, event.y);
                Motion(*m_pDragWindow, event);
                return 0;
            }
            WalkWindows(event);
            return 0;
        case qelTkEventType::MOUSE_BUTTON_DOWN:
            if (ClosePopupsOutside(event.x, event.y)) return 1;
            return WalkWindows(event);
        case qelTkEventType::MOUSE_BUTTON_UP:
            m_pDragWindow = nullptr;
            m_drag = Drag::NONE;
            return WalkWindows(event);
        case qelTkEventType::KEY_DOWN:
            if (qelTkExecGlobalKeys(event.symbol, m_keyboard.GetModifiers())) return 1;
            PassKeyboardFromClosingWindow();
            m_pKeyDownWindow = qelTkFocusedWindow();
            WalkWindows(event);
            return 0;
        case qelTkEventType::KEY_UP:
            PassKeyboardFromClosingWindow();
            WalkWindows(event);
            return 0;
        case qelTkEventType::EXPOSE:
            return 1;
        case qelTkEventType::CLOSE:
            qelTkRequestTerminate();
            return 1;
        default:
            return 0;
    }
}

int32 qelTkDriverSw::WalkWindows(const qelTkDriverEvent& event) {
    for (qelTkObject* at = GetLastChild(); at;) {
        qelTkObject* below = at->GetPrevSibling();
        if (auto* window = dynamic_cast<qelTkWindow*>(at)) {
            if (const int32 taken = VisitWindow(*window, event)) return taken;
        }
        at = below;
    }
    return 0;
}

int32 qelTkDriverSw::VisitWindow(qelTkWindow& window, const qelTkDriverEvent& event) {
    if (window.IsClosing() || window.IsDying() || !window.IsVisible()) return 0;
    for (qelTkObject* at = window.GetLastChild(); at;) {
        qelTkObject* below = at->GetPrevSibling();
        if (auto* sub = dynamic_cast<qelTkWindow*>(at)) {
            if (const int32 taken = VisitWindow(*sub, event)) return taken;
        }
        at = below;
    }
    if (window.IsClosing() || !WindowTakesPart(window, event)) return 0;
    const int32 taken = TryTake(window, event);
    if (taken) m_pLastTaker = &window;
    return taken;
}

// A window closed by an earlier event of the frame (a menu row chosen, a
// dialog answered) keeps the keyboard until the frame service detaches it,
// and it takes no more keys: a key before then goes where the keyboard is
// going, to the window a click asked for or else to the topmost one shown.
void qelTkDriverSw::PassKeyboardFromClosingWindow() {
    qelTkWindow* focused = qelTkFocusedWindow();
    if (!focused || !focused->IsClosing()) return;
    qelTkWindow* asked = qelTkWindowToFocus();
    if (asked && asked->IsVisible() && !asked->IsClosing()) {
        qelTkSetWindowToFocus(nullptr);
        asked->FocusNow();
        return;
    }
    focused->PassFocusOn();
}

// The modal window holding mouse and keys: a closing one has let them go,
// though it stays on the stack until it is detached.
const qelTkWindow* qelTkDriverSw::GrabbingModal() const {
    for (int32 i = m_modalCount - 1; i >= 0; i--) {
        if (!m_modal[i]->IsClosing()) return m_modal[i];
    }
    return nullptr;
}

bool qelTkDriverSw::WindowTakesPart(qelTkWindow& window, const qelTkDriverEvent& event) const {
    const qelTkWindow* top = GrabbingModal();
    if (!top || top == &window || top->HasWindowFlags(QEL_TK_WINDOW_NO_CLICK_FOCUS)) return true;
    switch (event.type) {
        case qelTkEventType::MOUSE_MOTION:
        case qelTkEventType::MOUSE_BUTTON_DOWN:
        case qelTkEventType::MOUSE_BUTTON_UP:
        case qelTkEventType::KEY_DOWN:
        case qelTkEventType::KEY_UP:
            return false;
        default:
            return true;
    }
}

int32 qelTkDriverSw::TryTake(qelTkWindow& window, const qelTkDriverEvent& event) {
    switch (event.type) {
        case qelTkEventType::MOUSE_MOTION:
            Motion(window, event);
            return 0;
        case qelTkEventType::MOUSE_BUTTON_DOWN:
            return ButtonDown(window, event);
        case qelTkEventType::MOUSE_BUTTON_UP:
            return ButtonUp(window, event);
        case qelTkEventType::KEY_DOWN:
            window.DeliverKey(true, event.symbol, m_keyboard.GetModifiers(), event.character);
            return 0;
        case qelTkEventType::KEY_UP:
            KeyUp(window, event);
            return 0;
        default:
            return 0;
    }
}

void qelTkDriverSw::Motion(qelTkWindow& window, const qelTkDriverEvent& event) {
    window.DeliverMotion(event.x - window.GetX(), event.y - window.GetY(), m_mouse.GetRelativeX(),
                         m_mouse.GetRelativeY(), m_mouse.GetButtons());
    if (window.IsClosing()) return;
    if (window.HoldsStrictly(event.x, event.y)) {
        window.UpdateCursor(event.x - window.GetX(), event.y - window.GetY());
    } else {
        UnsetCursor();
    }
}

int32 qelTkDriverSw::ButtonDown(qelTkWindow& window, const qelTkDriverEvent& event) {
    if (!window.HoldsStrictly(event.x, event.y)) return 0;
    if (qelTkFocusedWindow() != &window && !window.HasWindowFlags(QEL_TK_WINDOW_NO_CLICK_FOCUS)) {
        qelTkSetWindowToFocus(&window);
    }
    if (StartResize(window, event.x, event.y)) return 1;
    window.DeliverButtonDown(event.button, event.x - window.GetX(), event.y - window.GetY());
    return 1;
}

// Each window gets the release; the walk ends once a window operation waits,
// so a release that opened or focused a window reaches nothing below it.
int32 qelTkDriverSw::ButtonUp(qelTkWindow& window, const qelTkDriverEvent& event) {
    window.DeliverButtonUp(event.button, event.x - window.GetX(), event.y - window.GetY());
    return qelTkWindowOpsPending() ? 1 : 0;
}

void qelTkDriverSw::KeyUp(qelTkWindow& window, const qelTkDriverEvent& event) {
    if (m_pKeyDownWindow && m_pKeyDownWindow != &window) {
        m_pKeyDownWindow = nullptr;
        return;
    }
    window.DeliverKey(false, event.symbol, m_keyboard.GetModifiers(), event.character);
}

// A press on the bottom border strip of a resizable window: the left corner,
// the right corner or the bottom edge by where along the strip it lands.
bool qelTkDriverSw::StartResize(qelTkWindow& window, int32 x, int32 y) {
    const int32 bottom = window.GetBottomBorder();
    const int32 side = window.GetSideBorder();
    if (bottom <= 0 || window.GetWindowFlags() & (QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE)) return false;
    const int32 dx = x - window.GetX();
    const int32 dy = y - window.GetY();
    if (dy <= window.Height() - bottom) return false;
    if (dx < side) {
        m_drag = Drag::RESIZE_LEFT;
    } else if (dx > window.Width() - side) {
        m_drag = Drag::RESIZE_RIGHT;
    } else if (!window.HasWindowFlags(QEL_TK_WINDOW_NO_VRESIZE)) {
        m_drag = Drag::RESIZE_BOTTOM;
    } else {
        return false;
    }
    m_pDragWindow = &window;
    // How far the pointer lies inside the corner being dragged.
    m_dragX = m_drag == Drag::RESIZE_LEFT ? dx : window.Width() - dx;
    m_dragY = window.Height() - dy;
    window.MarkDirty();
    return true;
}

void qelTkDriverSw::FollowPointer(int32 x, int32 y) {
    qelTkWindow& window = *m_pDragWindow;
    const int32 h = y + m_dragY - window.GetY();
    switch (m_drag) {
        case Drag::RESIZE_BOTTOM:
            window.SetGeometry(window.GetX(), window.GetY(), window.Width(), h);
            break;
        case Drag::RESIZE_RIGHT:
            window.SetGeometry(window.GetX(), window.GetY(), x + m_dragX - window.GetX(), h);
            break;
        case Drag::RESIZE_LEFT: {
            const int32 right = window.GetX() + window.Width();
            const int32 left = x - m_dragX;
            window.SetGeometry(left, window.GetY(), right - left, h);
            break;
        }
        default:
            break;
    }
}
