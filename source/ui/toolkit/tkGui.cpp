/*
 * Holds the state the widgets share: the driver, the focus slots, the queues of window operations,
 * the terminate request and the print hook. Start-up registers the classes and loads the built-in
 * style sheet, taking the registrations back when a step fails. Operations that have to wait put
 * their window in a queue, and qelTkProcessQueues later calls FocusNow, ShowNow, HideNow or
 * DetachNow on it. Drawing walks the driver's windows and their sub-windows. Nothing here locks,
 * so calls from several threads must not overlap.
 */
#include "ui/toolkit/tkGui.h"

#include <cstdarg>
#include <cstdio>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkButton.h"
#include "ui/toolkit/tkCheckbox.h"
#include "ui/toolkit/tkCombo.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkFileDialog.h"
#include "ui/toolkit/tkLabel.h"
#include "ui/toolkit/tkMenu.h"
#include "ui/toolkit/tkNotebook.h"
#include "ui/toolkit/tkPane.h"
#include "ui/toolkit/tkProgressBar.h"
#include "ui/toolkit/tkSlider.h"
#include "ui/toolkit/tkStyle.h"
#include "ui/toolkit/tkTextbox.h"
#include "ui/toolkit/tkTlist.h"
#include "ui/toolkit/tkToolbar.h"
#include "ui/toolkit/tkWindow.h"

namespace {

// A queue of windows, each at most once, in the order asked for.
class WindowQueue {
public:
    // A window already waiting counts as success and keeps its place. False means the block could
    // not grow, and the queue is unchanged.
    bool Push(qelTkWindow* window) {
        for (int32 i = 0; i < m_count; i++) {
            if (m_pItems[i] == window) return true;
        }
        if (m_count == m_capacity && !Grow()) return false;
        m_pItems[m_count++] = window;
        return true;
    }
    int32 Count() const { return m_count; }
    // Runs the operation on each queued window; windows queued meanwhile wait
    // for the next drain. A window forgotten meanwhile is skipped.
    template <class Operation>
    void Drain(Operation&& operation) {
        // The count is taken before the first call, so windows pushed by the operation land behind
        // it. The check against m_count as well ends the loop if the operation releases the queue.
        const int32 count = m_count;
        for (int32 i = 0; i < count && i < m_count; i++) {
            if (qelTkWindow* window = m_pItems[i]) {
                // The slot is emptied before the call, so the operation can queue the same window
                // again without Push taking it for a duplicate.
                m_pItems[i] = nullptr;
                operation(*window);
            }
        }
        // Closes the gaps and keeps the order: with A and B done and C pushed meanwhile, the slots
        // null, null, C become C and the count drops from 3 to 1.
        int32 kept = 0;
        for (int32 i = 0; i < m_count; i++) {
            if (m_pItems[i]) m_pItems[kept++] = m_pItems[i];
        }
        m_count = kept;
        // An empty queue keeps no block between frames.
        if (m_count == 0) Release();
    }
    // Empties the slot rather than moving the others down, because a Drain may be walking the
    // array by index at this moment.
    void Forget(qelTkWindow* window) {
        for (int32 i = 0; i < m_count; i++) {
            if (m_pItems[i] == window) m_pItems[i] = nullptr;
        }
    }
    void Release() {
        QEL_TK_FREE(m_pItems);
        m_pItems = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

private:
    static constexpr int32 GROWTH = 16;
    bool Grow() {
        void* grown = QEL_TK_REALLOC(m_pItems, sizeof(qelTkWindow*) * (m_capacity + GROWTH));
        if (!grown) return false;
        m_pItems = static_cast<qelTkWindow**>(grown);
        m_capacity += GROWTH;
        return true;
    }

    qelTkWindow** m_pItems = nullptr;
    int32 m_count = 0;
    int32 m_capacity = 0;
};

constinit qelTkDriverSw* s_pDriver = nullptr;
constinit qelTkWindow* s_pFocused = nullptr;
constinit qelTkWindow* s_pToFocus = nullptr;
constinit WindowQueue s_showQueue;
constinit WindowQueue s_hideQueue;
constinit WindowQueue s_detachQueue;
constinit bool s_bTerminate = false;
constinit bool s_bRendering = false;
constinit qelTkPrintFn s_printHook = nullptr;

qelTkClass* const GUI_CLASSES[] = {
    &g_tkWidgetClass,      &g_tkBoxClass,        &g_tkSeparatorClass,   &g_tkWindowClass,      &g_tkDriverClass,
    &g_tkDriverSwClass,    &g_tkLabelClass,      &g_tkButtonClass,      &g_tkTlistClass,       &g_tkCheckboxClass,
    &g_tkTextboxClass,     &g_tkComboClass,      &g_tkNotebookClass,    &g_tkNotebookTabClass, &g_tkPaneClass,
    &g_tkMenuClass,        &g_tkMenuViewClass,   &g_tkPopupMenuClass,   &g_tkHotkeysClass,     &g_tkToolbarClass,
    &g_tkStatusbarClass,   &g_tkSliderClass,     &g_tkProgressBarClass, &g_tkFileDialogClass,
};

// Draws a window before its children, so sub-windows come out on top of it. A hidden or closing
// window ends the descent, and its sub-windows are not drawn either.
void RenderTree(qelTkDriverSw& driver, qelTkWindow& window) {
    if (!window.IsVisible() || window.IsClosing()) return;
    driver.RenderWindow(&window);
    window.ClearDirty();
    for (qelTkObject* child = window.GetFirstChild(); child; child = child->GetNextSibling()) {
        if (auto* sub = dynamic_cast<qelTkWindow*>(child)) RenderTree(driver, *sub);
    }
}

}  // namespace

bool qelTkInitGUI() {
    if (!qelTkCoreRunning()) {
        qelTkSetError("The toolkit core is not running");
        return false;
    }
    for (int32 i = 0; i < static_cast<int32>(sizeof(GUI_CLASSES) / sizeof(GUI_CLASSES[0])); i++) {
        // A refusal rolls back: if the class at index 5 is refused, the inner loop unregisters 4
        // down to 0.
        if (qelTkRegisterClass(GUI_CLASSES[i])) continue;
        while (--i >= 0) qelTkUnregisterClass(GUI_CLASSES[i]);
        return false;
    }
    if (!qelTkDefaultStyleSheet().LoadBuiltIn()) {
        for (qelTkClass* cls : GUI_CLASSES) qelTkUnregisterClass(cls);
        return false;
    }
    return true;
}

void qelTkDestroyGUI() {
    for (qelTkClass* cls : GUI_CLASSES) qelTkUnregisterClass(cls);
    qelTkFreeStyleSheets();
    s_showQueue.Release();
    s_hideQueue.Release();
    s_detachQueue.Release();
    s_pDriver = nullptr;
    s_pFocused = nullptr;
    s_pToFocus = nullptr;
    s_bTerminate = false;
}

qelTkDriverSw* qelTkGetDriver() { return s_pDriver; }
void qelTkSetDriver(qelTkDriverSw* driver) { s_pDriver = driver; }

bool qelTkMustQueue() { return qelTkDelivery::Running(); }

qelTkWindow* qelTkFocusedWindow() { return s_pFocused; }
void qelTkSetFocusedWindow(qelTkWindow* window) { s_pFocused = window; }
qelTkWindow* qelTkWindowToFocus() { return s_pToFocus; }
void qelTkSetWindowToFocus(qelTkWindow* window) { s_pToFocus = window; }

// A null window is accepted as nothing to do, so false means only that memory ran out.
static bool Queue(WindowQueue& queue, qelTkWindow* window) {
    if (!window || queue.Push(window)) return true;
    qelTkSetError("Out of memory");
    return false;
}

bool qelTkQueueShow(qelTkWindow* window) { return Queue(s_showQueue, window); }
bool qelTkQueueHide(qelTkWindow* window) { return Queue(s_hideQueue, window); }
bool qelTkQueueDetach(qelTkWindow* window) { return Queue(s_detachQueue, window); }
int32 qelTkShowQueueLength() { return s_showQueue.Count(); }
int32 qelTkHideQueueLength() { return s_hideQueue.Count(); }
int32 qelTkDetachQueueLength() { return s_detachQueue.Count(); }

bool qelTkWindowOpsPending() {
    return s_pToFocus || s_showQueue.Count() || s_hideQueue.Count() || s_detachQueue.Count();
}

// Has to be called before a window's memory goes, as the queues and focus slots hold bare
// pointers.
void qelTkForgetQueuedWindow(qelTkWindow* window) {
    s_showQueue.Forget(window);
    s_hideQueue.Forget(window);
    s_detachQueue.Forget(window);
    if (s_pToFocus == window) s_pToFocus = nullptr;
    if (s_pFocused == window) s_pFocused = nullptr;
}

void qelTkProcessQueues() {
    // The slot is cleared before FocusNow, so a focus request made during the call is kept for the
    // next pass.
    if (qelTkWindow* window = s_pToFocus) {
        s_pToFocus = nullptr;
        window->FocusNow();
    }
    // The order settles conflicts: a window in both the show and the hide queue ends up hidden. A
    // hide queued while shows run still happens in this pass, but a show queued while hides run
    // waits for the next.
    s_showQueue.Drain([](qelTkWindow& window) { window.ShowNow(); });
    s_hideQueue.Drain([](qelTkWindow& window) { window.HideNow(); });
    s_detachQueue.Drain([](qelTkWindow& window) { window.DetachNow(); });
}

void qelTkRequestTerminate() { s_bTerminate = true; }
bool qelTkTerminateRequested() { return s_bTerminate; }
void qelTkClearTerminate() { s_bTerminate = false; }

void qelTkRenderWindows() {
    qelTkDriverSw* driver = s_pDriver;
    if (!driver) return;
    s_bRendering = true;
    driver->BeginRendering();
    // Modal windows are skipped here and drawn afterwards, so that they cover the others.
    for (qelTkObject* child = driver->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* window = dynamic_cast<qelTkWindow*>(child);
        if (window && !window->IsModal()) RenderTree(*driver, *window);
    }
    for (int32 i = 0; i < driver->ModalCount(); i++) RenderTree(*driver, *driver->ModalAt(i));
    driver->EndRendering();
    s_bRendering = false;
}

bool qelTkRendering() { return s_bRendering; }

void qelTkSetPrintHook(qelTkPrintFn hook) { s_printHook = hook; }

void qelTkPrint(qelTkMessageKind kind, const char* format, ...) {
    if (!s_printHook) return;
    // A longer line is cut to 1023 characters plus the terminator.
    char line[1024];
    va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof(line), format, values);
    va_end(values);
    s_printHook(kind, line);
}
