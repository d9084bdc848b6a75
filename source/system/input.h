#pragma once
// Every key, mouse, controller and text input reaches the engine as one
// 24-byte event in the input object's ring; the session empties it each tick.

#include "core/types.h"
#include "framework/queue.h"

enum qelInputEventType : int32 {
    IEV_KEYDOWN = 0,
    IEV_KEYUP = 1,
    IEV_MOUSE = 2,
    IEV_MOUSEDOWN = 3,
    IEV_MOUSEUP = 4,
    IEV_GAMEPADAXIS = 5,
    IEV_GAMEPADUP = 6,
    IEV_GAMEPADDOWN = 7,
    IEV_CHAR = 8,
};

// Engine key codes that code refers to by name. Printable keys are their
// lower-case character; 256-298 are the platform scancode plus 199.
enum qelKeyCode : int32 {
    KEY_NONE = 0,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_BACKQUOTE = 96,  // the console key
    KEY_CAPSLOCK = 256,
    KEY_F1 = 257,
    KEY_INSERT = 272,
    KEY_HOME = 273,
    KEY_PAGEUP = 274,
    KEY_DELETE = 275,
    KEY_END = 276,
    KEY_PAGEDOWN = 277,
    KEY_RIGHT = 278,
    KEY_LEFT = 279,
    KEY_DOWN = 280,
    KEY_UP = 281,
    KEY_KP_ENTER = 287,
    KEY_LCTRL = 299,
    KEY_LSHIFT = 300,
    KEY_LALT = 301,
    KEY_RCTRL = 302,
    KEY_RSHIFT = 303,
    KEY_RALT = 304,
    KEY_ISO1 = 305,  // the extra key beside left shift on ISO keyboards
    KEY_ISO2 = 306,  // the non-US hash key
};

// Mouse buttons as events carry them; the wheel only ever presses.
enum qelMouseButton : int32 {
    MOUSE_NONE = 0,
    MOUSE_LEFT = 1,
    MOUSE_MIDDLE = 2,
    MOUSE_RIGHT = 3,
    MOUSE_WHEEL_UP = 4,
    MOUSE_WHEEL_DOWN = 5,
    MOUSE_X1 = 6,
    MOUSE_X2 = 7,
};

// Controller buttons 0-14 are SDL's game-controller numbers; the analog
// triggers are reported as two more buttons.
constexpr int32 GAMEPAD_LEFT_TRIGGER = 15;
constexpr int32 GAMEPAD_RIGHT_TRIGGER = 16;
constexpr int32 MAX_LOCAL_CONTROLLERS = 4;

// Key events (down and up) carry the modifier state of their own moment in
// `extra`, which the key types leave free: by the time the session hands out
// a queued key, a fast typist may have let go of shift already. An event
// without KEYMOD_CARRIED (one that code made up) says nothing about the
// modifiers, and the input object's live state answers instead.
enum qelKeyModifier : int32 {
    KEYMOD_SHIFT = 0x1,
    KEYMOD_CTRL = 0x2,  // either control or either system key
    KEYMOD_ALT = 0x4,
    KEYMOD_CAPSLOCK = 0x8,
    KEYMOD_CARRIED = 0x100,
};

struct qelInputEvent {
    int32 type = 0;
    int32 code = 0;
    int32 x = 0;
    int32 y = 0;
    int32 extra = 0;
    int32 controller = -1;  // local player slot 0-3, -1 for keyboard, mouse and text
};
static_assert(sizeof(qelInputEvent) == 24, "the engine event is 24 bytes");

// True for a key event that carries its modifier state.
inline bool Input_CarriesModifiers(const qelInputEvent& event) {
    return (event.type == IEV_KEYDOWN || event.type == IEV_KEYUP) && (event.extra & KEYMOD_CARRIED) != 0;
}

class qelInput {
public:
    qelInput() { m_events.Fill(qelInputEvent{}); }
    virtual ~qelInput() = default;

    // The base answers from the key code alone; a platform answers from the
    // live modifier state.
    virtual bool IsShiftDown(int32 key) { return key == KEY_LSHIFT || key == KEY_RSHIFT; }
    virtual bool IsCtrlDown(int32 key) { return key == KEY_LCTRL || key == KEY_RCTRL; }
    virtual bool IsAltDown(int32 key) { return key == KEY_LALT || key == KEY_RALT; }
    virtual void PollInput() {}
    virtual void UpdateGrab() {}
    virtual void PumpEvents() {}
    virtual void CenterMouse() {}
    virtual void Init() {}
    virtual void SetRelativeMouse() {}
    virtual void ClearRelativeMouse() {}
    virtual int32 TranslateKey(int32 symbol, int32 scancode) { return symbol; }
    virtual int32 TranslateMouseButton(int32 button) { return button; }
    virtual bool IsCapsLockOn() { return false; }
    virtual bool IsNumLockOff() { return false; }
    virtual void Shutdown() {}
    virtual void UpdateControllers(int32 slot) {}
    virtual int32 NumJoysticks() { return 0; }
    virtual const char* JoystickName(int32 index) { return nullptr; }
    virtual bool IsGameController(int32 index) { return false; }
    virtual void ResetController(int32 slot) {}
    virtual bool LastInputFromController() { return false; }
    virtual bool IsTextInputActive() { return false; }
    virtual void SetTextInput(bool on) {}
    virtual void Unused() {}  // kept for the interface's layout; does nothing anywhere

    bool m_bJoystickInit = false;
    bool m_bGrabMouse = false;         // capture the mouse while the window has focus
    bool m_bUICursor = false;          // a GUI pointer is shown: report motion uncaptured
    bool m_bControllerCursor = true;   // sticks may move the GUI pointer
    int32 m_mouseX = 0;                // last absolute pointer position, window pixels
    int32 m_mouseY = 0;
    bool m_bFocusLost = false;         // the window lost the focus; the session takes the flag
    qelQueue<qelInputEvent> m_events;
};

extern qelInput* g_pInput;
