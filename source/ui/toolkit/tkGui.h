#pragma once
// The toolkit's GUI globals: the driver in use, the focused window, the
// window operations waiting for the frame service, the terminate request and
// the rendering flag.
//
// Operations asked for while an event is delivered or timers run are queued;
// qelTkProcessQueues runs them in this order: the pending focus change, the
// show queue, the hide queue, the detach queue.

#include "core/types.h"

class qelTkDriverSw;
class qelTkWindow;

// Registers the widget, box, separator, window and driver classes; false
// (with the error text) when the core does not run or a class is taken.
bool qelTkInitGUI();
// Drops every queue and forgets the driver; the caller destroys its windows
// and driver first.
void qelTkDestroyGUI();

qelTkDriverSw* qelTkGetDriver();
void qelTkSetDriver(qelTkDriverSw* driver);

// Whether window operations must wait for the queues now.
bool qelTkMustQueue();

qelTkWindow* qelTkFocusedWindow();
void qelTkSetFocusedWindow(qelTkWindow* window);
// The window a click or a request chose, waiting for the drain.
qelTkWindow* qelTkWindowToFocus();
void qelTkSetWindowToFocus(qelTkWindow* window);

// False only when out of memory (the operation is then dropped, with the
// error text). A window is queued once per queue.
bool qelTkQueueShow(qelTkWindow* window);
bool qelTkQueueHide(qelTkWindow* window);
bool qelTkQueueDetach(qelTkWindow* window);
int32 qelTkShowQueueLength();
int32 qelTkHideQueueLength();
int32 qelTkDetachQueueLength();
// Whether any focus, show, hide or detach waits.
bool qelTkWindowOpsPending();
// Removes a window from every queue and from the focus slots.
void qelTkForgetQueuedWindow(qelTkWindow* window);
// The drain, in the order above.
void qelTkProcessQueues();

void qelTkRequestTerminate();
bool qelTkTerminateRequested();
void qelTkClearTerminate();

// Draws a frame through the driver: begin rendering, the visible windows
// that are not modal in stacking order, then the visible modal windows in
// the order they were shown, end rendering. Each drawn window's dirty flag is
// cleared. The rendering flag is up meanwhile.
void qelTkRenderWindows();
bool qelTkRendering();

// What the toolkit has to say: the log of the windows it shows (a line per
// window shown, re-captioned or closed and per information box opened) and
// its warnings. The toolkit prints nothing itself; the user interface
// installs a hook that passes the lines on. Lines carry no newline.
enum class qelTkMessageKind : uint8 { WINDOW_LOG, WARNING };
using qelTkPrintFn = void (*)(qelTkMessageKind kind, const char* line);
void qelTkSetPrintHook(qelTkPrintFn hook);
// Formats the line (outside texts enter only as "%s" arguments) and hands it
// to the hook; nothing without one.
void qelTkPrint(qelTkMessageKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
