#pragma once
// Input over SDL: once per tick it turns SDL's keyboard, mouse, wheel, text
// and game-controller input into engine events, keeps the mouse captured in
// relative mode while the game wants it, gives up to four controllers to the
// local player slots and lets the sticks drive the GUI pointer in menus.

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include "system/input.h"

class qelCvar;

extern qelCvar in_nojoy;
extern qelCvar in_gamepad;
extern qelCvar in_laxisdeadzone;
extern qelCvar in_raxisdeadzone;
extern qelCvar in_joystick_xaxis;
extern qelCvar in_joystick_xinvert;
extern qelCvar in_joystick_yaxis;
extern qelCvar in_joystick_yinvert;
extern qelCvar in_joystick_strafeaxis;
extern qelCvar in_joystick_strafeinvert;
extern qelCvar in_joystick_lookaxis;
extern qelCvar in_joystick_lookinvert;

// One local player's controller; empty when m_pController is null.
struct qelControllerSlot {
    SDL_GameController* m_pController = nullptr;
    SDL_Joystick* m_pJoystick = nullptr;
    int32 m_instanceId = -1;
    int32 m_deviceIndex = -1;
    int16 m_prevTriggers[2] = {};
    int16 m_triggers[2] = {};
};

class qelInputSDL : public qelInput {
public:
    static constexpr uint32 EVENT_RING_SIZE = 4096;
    static constexpr int32 AXIS_COUNT = 6;  // SDL controller axes: left x/y, right x/y, triggers
    static constexpr const char* MAPPINGS_FILE = "gameControllerDB.txt";

    // Raw dead zones per SDL controller axis. Opening a controller raises an
    // entry to the axis' resting value when that is larger; nothing lowers them.
    static int16 s_axisDeadZones[AXIS_COUNT];

    qelInputSDL();

    bool IsShiftDown(int32 key) override;
    bool IsCtrlDown(int32 key) override;
    bool IsAltDown(int32 key) override;
    void PollInput() override;
    void UpdateGrab() override;
    void PumpEvents() override;
    void CenterMouse() override;
    void Init() override;
    void SetRelativeMouse() override;
    void ClearRelativeMouse() override;
    int32 TranslateKey(int32 symbol, int32 scancode) override;
    int32 TranslateMouseButton(int32 button) override;
    bool IsCapsLockOn() override;
    bool IsNumLockOff() override;
    void Shutdown() override;
    void UpdateControllers(int32 slot) override;
    int32 NumJoysticks() override;
    const char* JoystickName(int32 index) override;
    bool IsGameController(int32 index) override;
    void ResetController(int32 slot) override;
    bool LastInputFromController() override { return m_bLastInputController; }
    bool IsTextInputActive() override;
    void SetTextInput(bool on) override;
    virtual void CloseController(int32 slot);

    // The slot whose controller has the joystick instance id, or -1.
    int32 FindSlot(int32 instanceId) const;
    const qelControllerSlot& Slot(int32 slot) const { return m_controllers[slot]; }
    bool HasFocus() const { return m_bHasFocus; }
    bool IsRelativeMouse() const { return m_bRelativeMouse; }
    bool IsVirtualCursor() const { return m_bVirtualCursor; }
    int32 CursorX() const { return m_cursorX; }
    int32 CursorY() const { return m_cursorY; }

private:
    void LoadControllerMappings();
    bool OpenController(int32 slot, int32 deviceIndex);
    bool IsDeviceHeld(int32 deviceIndex) const;
    void Calibrate(const qelControllerSlot& slot);
    void DiscardRelativeMotion();

    void TranslateEvent(const SDL_Event& event);
    static int32 KeyModifiers(uint16 sdlModifiers);
    void Post(int32 type, int32 code, int32 x = 0, int32 y = 0, int32 extra = 0, int32 controller = -1);
    void PollMouseMotion();
    void PollController(int32 slot);
    void PollTriggers(int32 slot);
    void StepCursor(int32 x, int32 y, int32 strafe, int32 look);

    bool m_bHasFocus = false;
    bool m_bRelativeMouse = false;
    uint8 m_lastMouseButtons = 0;
    qelControllerSlot m_controllers[MAX_LOCAL_CONTROLLERS];
    bool m_bLastInputController = false;
    bool m_bVirtualCursor = false;
    int32 m_cursorX = 0;
    int32 m_cursorY = 0;
    int32 m_prevCursorX = 0;
    int32 m_prevCursorY = 0;
    int32 m_cursorTicks = 0;
};

// The stick pair's values after the radial dead zone (raw dead zone of the
// pair, 0-32767) and the per-axis threshold (0-1): each in -1..1.
void Input_ApplyStickDeadZone(float rawX, float rawY, int32 rawDeadZone, float threshold, float& outX,
                              float& outY);
