#pragma once
// The user-interface toolkit inside the engine: start-up, the per-tick and
// per-frame service, and the only road by which engine input reaches it.
// The session offers every input event to UI_ProcessEvent after the console
// and before the game, calls UI_Update once a tick and UI_Draw once a frame.

#include <cstddef>

#include "core/types.h"

struct qelInputEvent;
class qelObject;
class qelTkObject;
class qelUIDriverRHI;

// What the menus (a higher layer) do for the GUI: the current menu's
// per-tick update and the key-binding prompt's raw input. Null until the
// menu framework installs itself; the GUI then does neither.
class qelUIMenuHooks {
public:
    virtual ~qelUIMenuHooks() = default;
    virtual void UpdateCurrentMenu() = 0;
    // Whether a key-binding prompt waits for its key; it then receives every
    // engine event raw.
    virtual bool BindPromptWaiting() = 0;
    virtual void BindPromptInput(const qelInputEvent& event) = 0;
};
extern qelUIMenuHooks* g_pUIMenuHooks;

// Once at start-up after the console font; false leaves the GUI off and
// every other call here then does nothing.
bool UI_Init();
// The toolkit lives until the process ends; tests take it down with this.
void UI_Shutdown();
// True when the GUI consumed the event (the game then does not see it).
bool UI_ProcessEvent(const qelInputEvent& event);
// The program window lost the focus: every key the toolkit holds is let go,
// its release delivered as if typed, so no widget (a viewport flying its
// camera) keeps acting on a key released in another window.
void UI_ReleaseHeldKeys();
void UI_Update();
void UI_Draw();

// Engine key codes and toolkit key symbols, both ways.
void UI_KeyToToolkit(int32 key, int32* symbol, int32* character);
int32 UI_KeyFromToolkit(int32 symbol);

bool UI_IsActive();
// Whether the driver exists and has at least one window (one whose close is
// still queued included).
bool UI_HasWindows();
// The input layer's focus test: the GUI takes the keys while it shows a
// window, so the key that closed a menu never reaches the game that tick.
bool UI_HasOpenWindow();
qelUIDriverRHI* UI_GetDriver();
// Posts the named event, without arguments, to every visible window but the
// sender.
void UI_PostToOtherWindows(qelTkObject* sender, const char* event);
void UI_SetPadPointer(bool on);
void UI_SetMouseGrab(bool grab);
void UI_SetUIActive(bool active);
bool* UI_GetMotionReportFlag();

// The toolkit's clock and delay: the delay does not sleep, it holds the
// GUI's event and tick service back until its deadline.
uint32 UI_GetTicks();
void UI_Delay(uint32 milliseconds);
bool UI_DelayPending();

// The toolkit's allocation hooks: the engine heap under the tag "ui".
void* UI_Malloc(size_t size, const char* file, int line);
void* UI_Realloc(void* block, size_t size, const char* file, int line);
char* UI_Strdup(const char* text, const char* file, int line);
void UI_Free(void* block);

// The pad-pointer flag: while set, a controller button bound to
// "*menu_select" clicks at the pointer and the session keeps drawing the
// pointer when a controller gave the last input. Menus clear it; the level
// chooser and the editor set it.
extern bool g_bPointerAlwaysShown;
