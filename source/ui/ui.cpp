/*
 * Connects the engine to the widget toolkit: it supplies the toolkit's clock, memory and printing,
 * owns its one driver, and turns engine input into toolkit events. UI_Init brings everything up
 * and UI_Shutdown takes it down in nearly the reverse order; between them s_pDriver is non-null,
 * and the event, update and draw calls do nothing without it. UI_ProcessEvent translates an input
 * event, updates the driver's keyboard or mouse state and then delivers it, returning true when
 * the interface consumed it. UI_Update runs timers and queued window operations, and UI_Draw
 * renders. A pending delay holds back events and updates, but not drawing.
 */
#include "ui/ui.h"

#include <cstring>

#include "core/actions.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/session.h"
#include "system/input.h"
#include "system/system.h"
#include "system/timer.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetCollapseBox.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetLabel.h"
#include "ui/uiWidgetScrollBox.h"
#include "ui/uiWidgetViewport.h"

qelUIMenuHooks* g_pUIMenuHooks = nullptr;
bool g_bPointerAlwaysShown = true;

namespace {

constexpr const char* UI_DEFAULT_FONT_FILE = "fonts/Vera.ttf";

qelCvar ui_logwindows("ui_logwindows", "0",
                      "Prints a line for each window the interface shows, re-captions or closes and each message box",
                      CVF_BOOL);

// The toolkit's lines reach the console through the system's print; the
// line is text, never a format.
void PrintToolkitLine(qelTkMessageKind kind, const char* line) {
    // Warnings are printed whatever ui_logwindows says; the other kinds of line need the cvar set.
    if (kind == qelTkMessageKind::WARNING) {
        g_pSystem->Warning("%s\n", line);
    } else if (ui_logwindows.GetBool()) {
        g_pSystem->Printf("%s\n", line);
    }
}

// Set only once UI_Init has a driver and cleared by UI_Shutdown, so it also serves as the flag
// that the interface is running.
qelUIDriverRHI* s_pDriver = nullptr;
bool s_bDelayPending = false;
// In UI_GetTicks milliseconds; it means something only while s_bDelayPending is set.
uint32 s_delayDeadline = 0;

const qelTkTimeOps TIME_OPS = {"qel", nullptr, nullptr, UI_GetTicks, UI_Delay};
const qelTkAllocHooks ALLOC_HOOKS = {UI_Malloc, UI_Realloc, UI_Strdup, UI_Free};

// The engine's widget classes, in the order they are registered; each
// widget's own file adds itself here.
qelTkClass* const ENGINE_WIDGET_CLASSES[] = {
    &g_qelViewportClass,  &g_qelSliderBarClass, &g_qelHotBoxClass,    &g_qelColorPickerClass,
    &g_qelMenuBoxClass,   &g_qelScrollBoxClass, &g_qelCycleBoxClass,  &g_qelCollapseBoxClass,
    &g_qelLabelClass,     &g_qelImageClass,     &g_qelCheckboxClass,  &g_qelButtonClass,
};

// While a delay is pending the GUI holds its service back; the first call
// at or past the deadline clears it and goes on.
bool HeldBackByDelay() {
    if (!s_bDelayPending) return false;
    // The signed difference keeps the comparison right when the tick counter wraps: with a
    // deadline of 5 and ticks at 0xFFFFFFFE the difference is -7, so the delay still holds. This
    // works for delays shorter than 2^31 ms.
    if (static_cast<int32>(UI_GetTicks() - s_delayDeadline) < 0) return true;
    s_bDelayPending = false;
    return false;
}

// Keypad keys give their character while num lock is off.
bool KeypadToToolkit(int32 key, int32* symbol, int32* character) {
    static const int32 OPERATORS_OFF[] = {'/', '*', '-', '+', 13};
    static const int32 DIGITS_OFF[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.'};
    // Not a plain offset: the zero key comes last in the engine's run but has the lowest symbol,
    // 256. UI_KeyFromToolkit undoes this table by hand, so the two must change together.
    static const int32 DIGITS_ON[] = {257, 258, 259, 260, 261, 262, 263, 264, 265, 256, 266};
    const bool numLockOff = g_pInput && g_pInput->IsNumLockOff();
    if (key >= 283 && key <= 287) {
        *symbol = numLockOff ? OPERATORS_OFF[key - 283] : 267 + (key - 283);
    } else if (key >= 288 && key <= 298) {
        *symbol = numLockOff ? DIGITS_OFF[key - 288] : DIGITS_ON[key - 288];
    } else {
        return false;
    }
    *character = numLockOff ? *symbol : 0;
    return true;
}

// The pairs of engine keys and toolkit symbols that carry no character.
struct KeyPair {
    int32 key;
    int32 symbol;
};
// Read in both directions, by UI_KeyToToolkit and UI_KeyFromToolkit, so a key and a symbol may
// each appear only once. The symbols must also stay out of the ranges UI_KeyFromToolkit tests
// before it searches here.
const KeyPair SPECIAL_KEYS[] = {
    {256, 301}, {269, 355}, {270, 302}, {272, 277}, {273, 278}, {274, 280}, {276, 279}, {277, 281},
    {278, 275}, {279, 276}, {280, 274}, {281, 273}, {282, 300}, {299, 306}, {300, 304}, {301, 308},
    {302, 305}, {303, 303}, {304, 307},
};

// These codes are the same in the engine and the toolkit. Codes 65 to 90, the capital letters, are
// left out: keys arrive unshifted, and capitals come through the text event instead.
bool Printable(int32 key) {
    return key == 8 || key == 9 || key == 13 || key == 27 || (key >= 32 && key <= 64) || (key >= 91 && key <= 122);
}

// While the pointer is shown for the controller, a button bound to "*menu_select" acts as the left
// mouse button; 316 is the engine key of controller button 0, as in UI_KeyFromToolkit.
bool ControllerClicks(const qelInputEvent& event) {
    return g_bPointerAlwaysShown && qelActions::IsBound(316 + event.code, "*menu_select");
}

// The toolkit driver event of an engine event; NONE for one not posted.
qelTkDriverEvent Translate(const qelInputEvent& event) {
    qelTkDriverEvent out = {qelTkEventType::NONE, nullptr, 0, 0, 0, 0, 0};
    qelTkDriverSw& driver = *s_pDriver;
    const bool down = event.type == IEV_KEYDOWN || event.type == IEV_MOUSEDOWN || event.type == IEV_GAMEPADDOWN;
    const qelTkKeyAction action = down ? qelTkKeyAction::PRESSED : qelTkKeyAction::RELEASED;
    switch (event.type) {
        case IEV_KEYDOWN:
        case IEV_KEYUP:
            UI_KeyToToolkit(event.code, &out.symbol, &out.character);
            out.type = down ? qelTkEventType::KEY_DOWN : qelTkEventType::KEY_UP;
            driver.Keyboard().Update(action, out.symbol, out.character);
            break;
        case IEV_MOUSE:
            // Motion events carry the position in y and extra, unlike button events, which use x
            // and y.
            out = {qelTkEventType::MOUSE_MOTION, nullptr, event.y, event.extra, 0, 0, 0};
            driver.Mouse().MotionUpdate(out.x, out.y);
            break;
        case IEV_MOUSEDOWN:
        case IEV_MOUSEUP:
            // The break leaves the type at NONE, so a button outside the mouse's range changes no
            // state and is not posted.
            if (event.code < 1 || event.code > qelTkMouse::MAX_BUTTON) break;
            out = {down ? qelTkEventType::MOUSE_BUTTON_DOWN : qelTkEventType::MOUSE_BUTTON_UP, nullptr, event.x,
                   event.y, event.code, 0, 0};
            // The pointer's motion is polled after the frame's button events:
            // a press right after a move would otherwise act where the
            // pointer was before it.
            driver.Mouse().SetPosition(event.x, event.y);
            driver.Mouse().ButtonUpdate(action, event.code);
            break;
        case IEV_GAMEPADDOWN:
        case IEV_GAMEPADUP:
            if (ControllerClicks(event)) {
                out = {down ? qelTkEventType::MOUSE_BUTTON_DOWN : qelTkEventType::MOUSE_BUTTON_UP, nullptr,
                       g_pInput->m_mouseX, g_pInput->m_mouseY, 1, 0, 0};
                driver.Mouse().ButtonUpdate(action, 1);
            } else {
                // Other controller buttons become keys with no character: button 3 gives
                // QEL_TK_KEY_JOY0 + 3, which UI_KeyFromToolkit turns back into 319.
                out = {down ? qelTkEventType::KEY_DOWN : qelTkEventType::KEY_UP, nullptr, 0, 0, 0,
                       QEL_TK_KEY_JOY0 + event.code, 0};
                driver.Keyboard().Update(action, out.symbol, 0);
            }
            break;
        default:
            break;
    }
    return out;
}

// A key reaches a text box with its unshifted character; the text the
// system entered for it (Shift, Caps Lock, the keyboard layout) follows as
// a text event and takes that character's place, so that capitals and '_'
// can be typed. The event still goes on to the game, as every text event.
void GiveEnteredCharacterToTextbox(int32 character) {
    qelTkWindow* window = qelTkFocusedWindow();
    qelTkWidget* focused = window ? window->GetFocusedWidget() : nullptr;
    // The cast gives null when nothing has the focus or the focused widget is no text box, and the
    // character is then dropped.
    if (auto* box = dynamic_cast<qelTkTextbox*>(focused)) box->TakeEnteredCharacter(character);
}

// The toolkit's default font, from the package: without it the toolkit's
// own widgets draw no text.
void LoadDefaultFont() {
    void* data = nullptr;
    const int32 size = g_pPakFile ? g_pPakFile->OpenFile(UI_DEFAULT_FONT_FILE, &data, g_tagUI) : -1;
    // A missing package, a failed open or a file above the size limit leaves the toolkit without
    // this font; UI_Init goes on regardless.
    if (size > 0 && data && size <= qelTkFont::MAX_FILE_BYTES) {
        const int32 points = qelTkConfig()->Vars().GetInt(QEL_TK_CONFIG_FONT_SIZE);
        if (qelTkFont* font = qelTkFont::NewFromMemory(UI_DEFAULT_FONT_FILE, static_cast<const uint8*>(data),
                                                       static_cast<size_t>(size), points)) {
            qelTkFont::AddToCache(font);
            qelTkSetDefaultFont(font);
            font->Release();  // the default font's count is the one that stays
        }
    }
    // Reached on each path, so the buffer is freed even when the size was refused or no font was
    // made.
    if (data) QEL_FREE(data);
}

}  // namespace

// Writes 0 to both outputs first, so an unknown key gives symbol 0, which UI_ProcessEvent does not
// deliver. For example, 258 gives symbol 283 with no character, and 275 gives 127 for both.
void UI_KeyToToolkit(int32 key, int32* symbol, int32* character) {
    *symbol = 0;
    *character = 0;
    if (Printable(key)) {
        *symbol = key;
        *character = key;
    } else if (key >= 257 && key <= 268) {
        *symbol = 282 + (key - 257);
    } else if (key == 271 || key == 275) {
        *symbol = key == 271 ? 19 : 127;
        *character = *symbol;
    } else if (!KeypadToToolkit(key, symbol, character)) {
        for (const KeyPair& pair : SPECIAL_KEYS) {
            if (pair.key == key) *symbol = pair.symbol;
        }
    }
}

// The reverse of UI_KeyToToolkit, 0 for an unknown symbol. Keypad keys sent as characters do not
// come back as keypad keys: 288 with num lock off gives '1', which returns here as '1'.
int32 UI_KeyFromToolkit(int32 symbol) {
    if (Printable(symbol)) return symbol;
    if (symbol == 19) return 271;
    if (symbol == 127) return 275;
    if (symbol == 256) return 297;
    if (symbol >= 257 && symbol <= 265) return 288 + (symbol - 257);
    if (symbol == 266) return 298;
    if (symbol >= 267 && symbol <= 271) return 283 + (symbol - 267);
    if (symbol >= 282 && symbol <= 293) return 257 + (symbol - 282);
    if (symbol >= QEL_TK_KEY_JOY0 && symbol <= QEL_TK_KEY_JOY0 + 16) return 316 + (symbol - QEL_TK_KEY_JOY0);
    for (const KeyPair& pair : SPECIAL_KEYS) {
        if (pair.symbol == symbol) return pair.key;
    }
    return 0;
}

bool UI_Init() {
    if (s_pDriver) return true;
    // Must come before the core starts, so that the toolkit's blocks are allocated and freed by
    // the same heap.
    qelTkSetAllocHooks(&ALLOC_HOOKS);
    // A failure further down leaves the core running, so a second attempt may find it already up.
    if (!qelTkCoreRunning() && !qelTkInitCore(nullptr, QEL_TK_VERBOSE | QEL_TK_SOFT_TIMERS)) return false;
    qelTkSetTimeOps(&TIME_OPS);
    if (!qelTkInitGUI()) return false;
    qelTkSetPrintHook(PrintToolkitLine);
    if (!qelTkRegisterClass(&g_uiDriverRHIClass)) {
        qelTkDestroyGUI();
        return false;
    }
    // The driver is made after its class is registered, and a failure undoes the steps in reverse.
    s_pDriver = qelUIDriverRHI::New();
    if (!s_pDriver) {
        qelTkUnregisterClass(&g_uiDriverRHIClass);
        qelTkDestroyGUI();
        return false;
    }
    qelTkSetDriver(s_pDriver);
    for (qelTkClass* cls : ENGINE_WIDGET_CLASSES) {
        if (cls) qelTkRegisterClass(cls);
    }
    LoadDefaultFont();
    uint32 width = 0;
    uint32 height = 0;
    s_pDriver->GetDisplaySize(&width, &height);
    s_pDriver->SetDisplaySize(static_cast<int32>(width), static_cast<int32>(height));
    return true;
}

bool UI_IsActive() { return s_pDriver != nullptr; }

bool UI_HasWindows() { return s_pDriver && s_pDriver->WindowCount() > 0; }

bool UI_HasOpenWindow() { return UI_HasWindows(); }

qelUIDriverRHI* UI_GetDriver() { return s_pDriver; }

bool UI_ProcessEvent(const qelInputEvent& event) {
    if (!s_pDriver) return false;
    // With no window, the mouse goes back to the game and the event is left to it. These three
    // settings are renewed at each event, so they follow windows opening and closing.
    if (!UI_HasWindows()) {
        UI_SetMouseGrab(true);
        *UI_GetMotionReportFlag() = false;
        UI_SetUIActive(false);
        return false;
    }
    UI_SetMouseGrab(false);
    *UI_GetMotionReportFlag() = true;
    UI_SetUIActive(true);
    if (HeldBackByDelay()) return false;
    // A menu waiting for a key to bind takes every event raw, before translation, so that any key
    // can be chosen.
    if (g_pUIMenuHooks && g_pUIMenuHooks->BindPromptWaiting()) {
        g_pUIMenuHooks->BindPromptInput(event);
        return true;
    }
    if (event.type == IEV_CHAR) GiveEnteredCharacterToTextbox(event.code);
    // Relies on the order of the event types: those after IEV_GAMEPADDOWN are never translated.
    if (event.type > IEV_GAMEPADDOWN) return false;
    const qelTkDriverEvent translated = Translate(event);
    if (translated.type == qelTkEventType::NONE) return false;
    if (translated.type == qelTkEventType::KEY_DOWN || translated.type == qelTkEventType::KEY_UP) {
        if (translated.symbol == 0) return false;
    }
    return s_pDriver->ProcessEvent(translated) == 1;
}

// Sends a key-up for each key the toolkit still believes is held. The state is updated before the
// event, as in Translate; symbol 0 stands for no key and is skipped.
void UI_ReleaseHeldKeys() {
    if (!s_pDriver) return;
    qelTkKeyboard& keyboard = s_pDriver->Keyboard();
    for (int32 symbol = 1; symbol < QEL_TK_KEY_LAST; symbol++) {
        if (!keyboard.IsPressed(symbol)) continue;
        keyboard.Update(qelTkKeyAction::RELEASED, symbol, 0);
        s_pDriver->ProcessEvent({qelTkEventType::KEY_UP, nullptr, 0, 0, 0, symbol, 0});
    }
}

void UI_Update() {
    if (!s_pDriver) return;
    const uint32 ticks = UI_GetTicks();
    if (HeldBackByDelay()) return;
    if (g_pUIMenuHooks) g_pUIMenuHooks->UpdateCurrentMenu();
    // Timers run before the queues, so a window that a timer asks to show or close is handled in
    // the same update.
    if (qelTkTimersExist()) qelTkProcessTimeouts(ticks);
    if (qelTkWindowOpsPending()) qelTkProcessQueues();
}

void UI_Draw() {
    if (!s_pDriver) return;
    qelTkRenderWindows();
}

void UI_PostToOtherWindows(qelTkObject* sender, const char* event) {
    if (!s_pDriver) return;
    for (qelTkWindow* window = s_pDriver->FirstWindow(); window;
         window = dynamic_cast<qelTkWindow*>(window->GetNextSibling())) {
        if (window != sender && window->IsVisible()) window->Events().Post(sender, event, nullptr);
    }
}

void UI_SetPadPointer(bool on) {
    g_bPointerAlwaysShown = on;
    if (g_pInput) g_pInput->m_bControllerCursor = on;
}

void UI_SetMouseGrab(bool grab) {
    if (g_pInput) g_pInput->m_bGrabMouse = grab;
}

void UI_SetUIActive(bool active) {
    if (g_pSession) g_pSession->m_bUIActive = active;
}

// Never null: without an input system the caller gets a dummy flag, so it can write through the
// pointer unchecked.
bool* UI_GetMotionReportFlag() {
    static bool s_unused = false;
    return g_pInput ? &g_pInput->m_bUICursor : &s_unused;
}

uint32 UI_GetTicks() { return g_pTimer ? g_pTimer->GetTicks() : 0; }

// Returns at once instead of blocking. UI_Delay(500) at tick 1000 sets the deadline to 1500: a
// check at 1499 still holds back, one at 1500 clears the delay. A second call replaces the first
// deadline.
void UI_Delay(uint32 milliseconds) {
    s_bDelayPending = true;
    s_delayDeadline = UI_GetTicks() + milliseconds;
}

// Stays true past the deadline until UI_Update or UI_ProcessEvent next checks the delay.
bool UI_DelayPending() { return s_bDelayPending; }

void* UI_Malloc(size_t size, const char* file, int line) { return qelHeap::Malloc(size, g_tagUI, file, line); }

void* UI_Realloc(void* block, size_t size, const char* file, int line) {
    return qelHeap::Realloc(block, size, g_tagUI, file, line);
}

// The text must not be null. The size counts the terminator, and null is returned when the heap
// gives no block.
char* UI_Strdup(const char* text, const char* file, int line) {
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(qelHeap::Malloc(size, g_tagUI, file, line));
    if (copy) memcpy(copy, text, size);
    return copy;
}

void UI_Free(void* block) { qelHeap::Free(block, __FILE__, __LINE__); }

void UI_Shutdown() {
    if (!s_pDriver) return;
    s_pDriver->Close();
    // The driver goes while its class and the widget classes are still registered.
    s_pDriver->Destroy();
    s_pDriver = nullptr;
    qelTkUnregisterClass(&g_uiDriverRHIClass);
    for (qelTkClass* cls : ENGINE_WIDGET_CLASSES) {
        if (cls) qelTkUnregisterClass(cls);
    }
    qelTkSetPrintHook(nullptr);
    qelTkDestroyGUI();
    qelTkFreeFonts();
    qelTkDestroyCore();
    // Last of the toolkit calls, because the steps above still free blocks that came from these
    // hooks.
    qelTkSetAllocHooks(nullptr);
    s_bDelayPending = false;
}
