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

struct qelInputEvent {
    int32 type = 0;
    int32 code = 0;
    int32 x = 0;
    int32 y = 0;
    int32 extra = 0;
    int32 controller = -1;  // local player slot 0-3, -1 for keyboard, mouse and text
};
static_assert(sizeof(qelInputEvent) == 24, "the engine event is 24 bytes");

class qelInput {
public:
    qelInput() { m_events.Fill(qelInputEvent{}); }
    virtual ~qelInput() = default;

    virtual bool IsShiftDown(int32 key) { return key == 300 || key == 303; }
    virtual bool IsCtrlDown(int32 key) { return key == 299 || key == 302; }
    virtual bool IsAltDown(int32 key) { return key == 301 || key == 304; }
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
    virtual void Unused() {}

    bool m_bJoystickInit = false;
    bool m_bGrabMouse = false;
    bool m_bUICursor = false;
    bool m_bControllerCursor = true;
    int32 m_mouseX = 0;
    int32 m_mouseY = 0;
    qelQueue<qelInputEvent> m_events;
};

extern qelInput* g_pInput;
