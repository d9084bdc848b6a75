/*
 * Feeds m_events from SDL, one PollInput at a time. A poll settles the focus and the mouse grab
 * first, because the translation of queued events depends on m_bHasFocus, then drains SDL's queue
 * through TranslateEvent, and last samples mouse motion, sticks and triggers, which are read as
 * state. Controllers live in slots that UpdateControllers fills and CloseController empties; both
 * do nothing until Init has started SDL's joystick subsystem. Sticks may take over the pointer
 * through StepCursor, whose movement PollMouseMotion reports one poll later.
 */
#include "system/sdl/inputSDL.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/session.h"
#include "system/sdl/systemSDL.h"
#include "system/system.h"

qelCvar in_nojoy("in_nojoy", "0", "Disables joystick activation", CVF_BOOL | CVF_SAVED, 0, 1);
// Read for slot 0 alone. UpdateControllers also writes to it: the name of the controller it
// opened, so that one is tried first the next time.
qelCvar in_gamepad("in_gamepad", "",
                   "SDL GameController device name (use \"-\" to prevent assignment for local player 1)",
                   CVF_STRING | CVF_SAVED, 0, 1);
qelCvar in_laxisdeadzone("in_laxisdeadzone", "0.25", "Sets dead zone threshold for left axis",
                         CVF_FLOAT | CVF_SAVED, 0, 1);
qelCvar in_raxisdeadzone("in_raxisdeadzone", "0.25", "Sets dead zone threshold for right axis",
                         CVF_FLOAT | CVF_SAVED, 0, 1);
qelCvar in_joystick_xaxis("in_joystick_xaxis", "2", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_xinvert("in_joystick_xinvert", "0", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_yaxis("in_joystick_yaxis", "1", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_yinvert("in_joystick_yinvert", "1", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_strafeaxis("in_joystick_strafeaxis", "0", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_strafeinvert("in_joystick_strafeinvert", "0", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_lookaxis("in_joystick_lookaxis", "3", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_joystick_lookinvert("in_joystick_lookinvert", "0", " ", CVF_INT | CVF_SAVED, 0, 1);
qelCvar in_profilejoybuttons("in_profilejoybuttons", "0", "Display joystick button ID in console when pressed",
                             CVF_BOOL, 0, 1);

// In raw axis units. The table is shared by all slots, so a value raised by one controller applies
// to the others too.
int16 qelInputSDL::s_axisDeadZones[AXIS_COUNT] = {7849, 7849, 8689, 8689, 30, 30};

namespace {

constexpr uint16 MOD_SHIFT_MASK = KMOD_LSHIFT | KMOD_RSHIFT;
// The GUI keys (Command on a Mac keyboard) count as control.
constexpr uint16 MOD_CTRL_MASK = KMOD_LCTRL | KMOD_RCTRL | KMOD_LGUI | KMOD_RGUI;
constexpr uint16 MOD_ALT_MASK = KMOD_LALT | KMOD_RALT;
constexpr int32 STICK_AXES = 4;
constexpr float STICK_SCALE = 32767.0f;

// Scancodes 57-99 (caps lock through keypad period) map to 256-298.
constexpr int32 SCANCODE_KEY_OFFSET = 199;

bool IsInRange(int32 value, int32 low, int32 high) { return value >= low && value <= high; }

// The mapped stick value of one axis cvar, inverted when its invert cvar says so.
int32 MappedAxis(const float stick[STICK_AXES], qelCvar& axisCvar, qelCvar& invertCvar) {
    const int32 axis = axisCvar.GetInt();
    // The cvar is an index: 0 and 1 are the left stick's x and y, 2 and 3 the right stick's. An
    // index outside that range reads as a centred stick.
    const float value = IsInRange(axis, 0, STICK_AXES - 1) ? stick[axis] : 0.0f;
    // The dead zone code keeps value within -1..1, so the result fits -32767..32767 and can be
    // negated freely: 0.5 gives 16383, or -16383 inverted.
    const int32 mapped = static_cast<int32>(value * STICK_SCALE);
    return invertCvar.GetInt() > 0 ? -mapped : mapped;
}

void Input_ListJoysticks_f() {
    constexpr qelColor4b green = {0, 255, 0, 255};
    constexpr qelColor4b red = {255, 0, 0, 255};
    constexpr qelColor4b yellow = {255, 255, 0, 255};
    const int32 count = g_pInput->NumJoysticks();
    if (count == 0) {
        g_pSystem->CPrintf(yellow, "No Joysticks\n");
        return;
    }
    for (int32 i = 0; i < count; i++) {
        // A joystick that is no game controller has no controller name.
        const char* name = g_pInput->JoystickName(i);
        if (!name) name = "(null)";
        if (g_pInput->IsGameController(i)) {
            g_pSystem->CPrintf(green, "%d   (valid)    %s\n", i, name);
        } else {
            g_pSystem->CPrintf(red, "%d (invalid)    %s\n", i, name);
        }
    }
}

qelCommand s_listJoysticksCommand("listjoysticks", Input_ListJoysticks_f);

}  // namespace

// The dead zone is judged on the stick's distance from the centre, and what lies beyond it is
// stretched to start again from 0. With a raw dead zone of 7849 (0.240) and y centred, rawX 20000
// is 0.610 and comes out as (0.610 - 0.240) / 0.760 = 0.488. rawX 12000 gives 0.167, which a
// threshold of 0.25 turns into 0.
void Input_ApplyStickDeadZone(float rawX, float rawY, int32 rawDeadZone, float threshold, float& outX,
                              float& outY) {
    // Maps -32768..32767 evenly onto -1..1. A raw 0 lands at about 0.000015 rather than 0, which
    // the dead zone swallows.
    const float nx = (rawX + 32768.0f) * 2.0f / 65535.0f - 1.0f;
    const float ny = (rawY + 32768.0f) * 2.0f / 65535.0f - 1.0f;
    const float length = std::sqrt(nx * nx + ny * ny);
    const float deadZone = static_cast<float>(rawDeadZone) / 32767.0f;
    // Past this test length is greater than 0, which the division by length below relies on.
    if (length <= deadZone) {
        outX = outY = 0.0f;
        return;
    }
    const float scale = (length - deadZone) / (1.0f - deadZone);
    auto scaled = [&](float n) {
        float v = n / length * scale;
        // A diagonal can be longer than 1. Both axes at full with a 0.240 dead zone give 0.707 *
        // 1.545 = 1.09, cut to 1 here.
        if (v > 1.0f) v = 1.0f;
        if (v < -1.0f) v = -1.0f;
        return (v >= -threshold && v <= threshold) ? 0.0f : v;
    };
    outX = scaled(nx);
    outY = scaled(ny);
}

qelInputSDL::qelInputSDL() { m_events.Allocate(EVENT_RING_SIZE, qelInputEvent{}); }

// SDL's modifier state as the key event saw it, in the engine's bits.
int32 qelInputSDL::KeyModifiers(uint16 sdlModifiers) {
    // Every key event carries this bit, whether or not a modifier is held.
    int32 modifiers = KEYMOD_CARRIED;
    if (sdlModifiers & MOD_SHIFT_MASK) modifiers |= KEYMOD_SHIFT;
    if (sdlModifiers & MOD_CTRL_MASK) modifiers |= KEYMOD_CTRL;
    if (sdlModifiers & MOD_ALT_MASK) modifiers |= KEYMOD_ALT;
    if (sdlModifiers & KMOD_CAPS) modifiers |= KEYMOD_CAPSLOCK;
    return modifiers;
}

// Answers for the present moment and for either shift key, whatever key is passed. Key events use
// the state stored in the event instead, since the keyboard may have moved on by the time the
// queue is drained.
bool qelInputSDL::IsShiftDown(int32) { return (SDL_GetModState() & MOD_SHIFT_MASK) != 0; }

bool qelInputSDL::IsCtrlDown(int32) { return (SDL_GetModState() & MOD_CTRL_MASK) != 0; }

bool qelInputSDL::IsAltDown(int32) { return (SDL_GetModState() & MOD_ALT_MASK) != 0; }

bool qelInputSDL::IsCapsLockOn() { return (SDL_GetModState() & KMOD_CAPS) != 0; }

bool qelInputSDL::IsNumLockOff() { return (SDL_GetModState() & KMOD_NUM) == 0; }

// ---- focus and mouse capture ----

void qelInputSDL::PumpEvents() {
    SDL_PumpEvents();
    const uint32 flags = g_pSystem->GetWindowFlags();
    const bool hadFocus = m_bHasFocus;
    // Keyboard or pointer focus is enough, so a visible window that merely has the pointer over it
    // counts as focused.
    m_bHasFocus = (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) &&
                  (flags & (SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS));
    // Set on the change from focused to unfocused, not on every unfocused poll.
    if (hadFocus && !m_bHasFocus) m_bFocusLost = true;
}

// SDL adds up motion until it is asked for; asking with null pointers throws the sum away.
void qelInputSDL::DiscardRelativeMotion() { SDL_GetRelativeMouseState(nullptr, nullptr); }

void qelInputSDL::CenterMouse() {
    if (!m_bHasFocus) return;
    g_pSystem->WarpMouse();
    // The warp itself may count as motion. Pumping first brings it into SDL's sum, so the discard
    // that follows removes it and the view does not jerk.
    SDL_PumpEvents();
    DiscardRelativeMotion();
}

void qelInputSDL::SetRelativeMouse() {
    SDL_SetRelativeMouseMode(SDL_TRUE);
    g_pSystem->SetWindowGrab(true);
}

void qelInputSDL::ClearRelativeMouse() {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    g_pSystem->SetWindowGrab(false);
    // Comes after relative mode is off, so that the ordinary pointer is the one centred. When the
    // grab ended because the focus left, CenterMouse returns at once and the pointer stays where
    // the user took it.
    CenterMouse();
}

void qelInputSDL::UpdateGrab() {
    // m_bRelativeMouse records what was last applied, so SDL is called on a change and not on
    // every poll. SetRelativeMouse and ClearRelativeMouse do not touch the flag; this method keeps
    // it in step.
    if (m_bHasFocus && m_bGrabMouse) {
        if (!m_bRelativeMouse) SetRelativeMouse();
        m_bRelativeMouse = true;
    } else if (m_bRelativeMouse) {
        ClearRelativeMouse();
        m_bRelativeMouse = false;
    }
}

// ---- start-up, controllers and shutdown ----

void qelInputSDL::Init() {
    SDL_PumpEvents();
    if (m_bHasFocus) {
        g_pSystem->WarpMouse();
        SDL_PumpEvents();
        DiscardRelativeMotion();
    }
    // Read here and nowhere else in this class, so a change takes effect at the next Init.
    if (in_nojoy.GetFloat() <= 0.0f) {
        // This flag gates opening and closing controllers. A failure costs just the controllers;
        // keyboard and mouse carry on.
        m_bJoystickInit = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
        if (!m_bJoystickInit) {
            g_pSystem->Warning("Joystick not supported on this machine\n");
        } else {
            // Mappings go in before the search, because SDL counts a joystick as a game controller
            // only when it has a mapping. Init fills slot 0 alone; the other slots wait for their
            // own UpdateControllers call.
            LoadControllerMappings();
            UpdateControllers(0);
        }
    }
    g_pSystem->Printf("Input Initialized\n");
}

// A mapping set through SDL's hint wins over the file.
void qelInputSDL::LoadControllerMappings() {
    const char* hint = SDL_GetHint(SDL_HINT_GAMECONTROLLERCONFIG);
    if (hint && hint[0] != '\0') return;
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(MAPPINGS_FILE, &data, g_tagFile);
    // The 1 makes SDL close the stream wrapper, not the memory behind it. SDL has finished reading
    // when the call returns, so the buffer can be freed next.
    if (size != 0 && size != -1 && data) SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(data, size), 1);
    if (data) QEL_FREE(data);
}

void qelInputSDL::Shutdown() {
    // Controllers are closed while m_bJoystickInit is still true, since CloseController does
    // nothing without it, and before the subsystem they belong to is shut down.
    for (int32 slot = 0; slot < MAX_LOCAL_CONTROLLERS; slot++) CloseController(slot);
    if (m_bJoystickInit) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    m_bJoystickInit = false;
}

void qelInputSDL::CloseController(int32 slot) {
    if (!m_bJoystickInit || !IsInRange(slot, 0, MAX_LOCAL_CONTROLLERS - 1)) return;
    qelControllerSlot& held = m_controllers[slot];
    if (!held.m_pController) return;
    SDL_GameControllerClose(held.m_pController);
    // Clears the trigger history as well, so the next controller in this slot starts with both
    // triggers released.
    held = qelControllerSlot{};
}

int32 qelInputSDL::FindSlot(int32 instanceId) const {
    for (int32 slot = 0; slot < MAX_LOCAL_CONTROLLERS; slot++) {
        // Controller events carry the instance id, which stays with a device while it is
        // connected; device indexes shift as others come and go. The null check keeps an empty
        // slot's -1 from matching.
        if (m_controllers[slot].m_pController && m_controllers[slot].m_instanceId == instanceId) return slot;
    }
    return -1;
}

bool qelInputSDL::IsDeviceHeld(int32 deviceIndex) const {
    for (const qelControllerSlot& slot : m_controllers) {
        // A controller that was unplugged no longer holds its index, which may by now belong to
        // another device.
        if (slot.m_pController && SDL_GameControllerGetAttached(slot.m_pController) &&
            slot.m_deviceIndex == deviceIndex) {
            return true;
        }
    }
    return false;
}

// The slot must be empty, because whatever it holds is overwritten without being closed. On
// failure the slot is left as it was, so the caller's search moves on to the next device.
bool qelInputSDL::OpenController(int32 slot, int32 deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return false;
    qelControllerSlot& held = m_controllers[slot];
    held.m_pController = controller;
    // Owned by the controller and gone when that is closed; it needs no close of its own.
    held.m_pJoystick = SDL_GameControllerGetJoystick(controller);
    held.m_instanceId = SDL_JoystickInstanceID(held.m_pJoystick);
    held.m_deviceIndex = deviceIndex;
    return true;
}

// Closes the slot, then looks for a device: for slot 0 first one whose name equals in_gamepad,
// then for any slot the first game controller no slot holds. With a plain joystick at index 0,
// controllers at 1 and 2 and no name set, slot 0 takes 1 and a later call for slot 1 takes 2.
void qelInputSDL::UpdateControllers(int32 slot) {
    if (!m_bJoystickInit || !IsInRange(slot, 0, MAX_LOCAL_CONTROLLERS - 1)) return;
    // Done before the search so that the slot's own device counts as free and can be chosen again.
    CloseController(slot);
    qelControllerSlot& held = m_controllers[slot];
    const int32 count = SDL_NumJoysticks();
    if (slot == 0) {
        const char* wanted = in_gamepad.GetValue();
        // Returning after the close is what leaves slot 0 without a controller.
        if (strcasecmp(wanted, "-") == 0) return;
        // An empty name skips this loop. The name must match exactly, including case.
        for (int32 i = 0; wanted[0] != '\0' && i < count && !held.m_pController; i++) {
            if (!SDL_IsGameController(i)) continue;
            const char* name = SDL_GameControllerNameForIndex(i);
            if (name && std::strcmp(name, wanted) == 0) OpenController(slot, i);
        }
    }
    // Runs when nothing was opened by name; a device that fails to open is passed over.
    for (int32 i = 0; i < count && !held.m_pController; i++) {
        if (SDL_IsGameController(i) && !IsDeviceHeld(i)) OpenController(slot, i);
    }
    if (!held.m_pController) return;
    if (slot == 0) {
        const char* name = SDL_GameControllerName(held.m_pController);
        // Also replaces a wanted name that was not found with the name of the controller taken
        // instead.
        if (name) in_gamepad.Set(name);
    }
    Calibrate(held);
}

// An axis that rests off centre when the controller is opened widens its dead zone.
void qelInputSDL::Calibrate(const qelControllerSlot& slot) {
    for (int32 axis = 0; axis < AXIS_COUNT; axis++) {
        const int32 value = std::abs(static_cast<int32>(
            SDL_GameControllerGetAxis(slot.m_pController, static_cast<SDL_GameControllerAxis>(axis))));
        const int16 magnitude = static_cast<int16>(value);
        // With the entry at 7849, an axis resting at 9000 raises it to 9000, and one resting at
        // 3000 changes nothing.
        if (magnitude > s_axisDeadZones[axis]) s_axisDeadZones[axis] = magnitude;
    }
}

// A reset is a close and a fresh search, so the slot may come back with a different device or
// none.
void qelInputSDL::ResetController(int32 slot) { UpdateControllers(slot); }

int32 qelInputSDL::NumJoysticks() { return SDL_NumJoysticks(); }

const char* qelInputSDL::JoystickName(int32 index) { return SDL_GameControllerNameForIndex(index); }

bool qelInputSDL::IsGameController(int32 index) { return SDL_IsGameController(index) == SDL_TRUE; }

bool qelInputSDL::IsTextInputActive() { return SDL_IsTextInputActive() == SDL_TRUE; }

void qelInputSDL::SetTextInput(bool on) {
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

// ---- translation ----

int32 qelInputSDL::TranslateKey(int32 symbol, int32 scancode) {
    if (IsInRange(symbol, '0', '9') || IsInRange(symbol, 'a', 'z')) return symbol;
    // The key left of 1 opens the console whatever the layout puts on it.
    if (scancode == SDL_SCANCODE_GRAVE) return KEY_BACKQUOTE;
    // SDL's symbols for these keys are their ASCII codes, so they pass unchanged. The capitals, 65
    // to 90, are absent because SDL names letter keys by their lower-case code.
    if (symbol == SDLK_BACKSPACE || symbol == SDLK_TAB || symbol == SDLK_RETURN || symbol == SDLK_ESCAPE ||
        IsInRange(symbol, 32, 47) || IsInRange(symbol, 58, 64) || IsInRange(symbol, 91, 96)) {
        return symbol;
    }
    switch (symbol) {
        case SDLK_DELETE: return KEY_DELETE;
        case SDLK_LCTRL: return KEY_LCTRL;
        case SDLK_LSHIFT: return KEY_LSHIFT;
        case SDLK_LALT: return KEY_LALT;
        case SDLK_RCTRL: return KEY_RCTRL;
        case SDLK_RSHIFT: return KEY_RSHIFT;
        case SDLK_RALT: return KEY_RALT;
        default: break;
    }
    // F1, scancode 58, becomes 257. The engine's key codes in this run must keep SDL's scancode
    // order, or keys would come out as their neighbours.
    if (IsInRange(scancode, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_KP_PERIOD)) return scancode + SCANCODE_KEY_OFFSET;
    if (scancode == SDL_SCANCODE_NONUSHASH) return KEY_ISO2;
    if (scancode == SDL_SCANCODE_NONUSBACKSLASH) return KEY_ISO1;
    // The caller posts the event even so, with KEY_NONE as its code.
    return KEY_NONE;
}

int32 qelInputSDL::TranslateMouseButton(int32 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MOUSE_LEFT;
        case SDL_BUTTON_MIDDLE: return MOUSE_MIDDLE;
        case SDL_BUTTON_RIGHT: return MOUSE_RIGHT;
        case SDL_BUTTON_X1: return MOUSE_X1;
        case SDL_BUTTON_X2: return MOUSE_X2;
        default: return MOUSE_NONE;
    }
}

// What the fields hold depends on the type. Key events put modifiers in extra, and button events
// put the pointer position in x and y. IEV_MOUSE has the motion in code and x, and the position in
// y and extra. IEV_GAMEPADAXIS has look, x, y and strafe in code, x, y and extra. Controller stays
// -1 for keyboard and mouse.
void qelInputSDL::Post(int32 type, int32 code, int32 x, int32 y, int32 extra, int32 controller) {
    m_events.Push(qelInputEvent{type, code, x, y, extra, controller});
}

void qelInputSDL::TranslateEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            g_pSystem->Shutdown();
            break;
        case SDL_WINDOWEVENT:
            // SDL sends SDL_QUIT when the last window closes, and that case does the work.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) break;
            // The focus is read again at once, so events still in the queue are judged by the new
            // state instead of the one from the start of the poll.
            PumpEvents();
            UpdateGrab();
            break;
        case SDL_KEYDOWN:
            // Auto-repeat is dropped: a held key gives a single press.
            if (m_bHasFocus && !event.key.repeat) {
                Post(IEV_KEYDOWN, TranslateKey(event.key.keysym.sym, event.key.keysym.scancode), 0, 0,
                     KeyModifiers(event.key.keysym.mod));
            }
            break;
        case SDL_KEYUP:
            // A release is posted with or without the focus: SDL lets go of
            // every held key as the focus leaves, and those releases are
            // queued before the poll that sees the window unfocused. A
            // release of a key never pressed ends nothing.
            Post(IEV_KEYUP, TranslateKey(event.key.keysym.sym, event.key.keysym.scancode), 0, 0,
                 KeyModifiers(event.key.keysym.mod));
            break;
        case SDL_TEXTINPUT:
            Post(IEV_CHAR, static_cast<int32>(static_cast<signed char>(event.text.text[0])));
            break;
        case SDL_MOUSEMOTION:
            // No motion is posted here. The event just settles who owns the pointer;
            // PollMouseMotion reads the distance afterwards.
            if (!m_bHasFocus) break;
            if (m_bVirtualCursor) {
                // A real mouse takes the pointer back from the sticks.
                SDL_WarpMouseInWindow(g_pSystem->GetWindow(), m_cursorX, m_cursorY);
                m_bVirtualCursor = false;
            }
            m_bLastInputController = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!m_bHasFocus) break;
            Post(event.type == SDL_MOUSEBUTTONDOWN ? IEV_MOUSEDOWN : IEV_MOUSEUP,
                 TranslateMouseButton(event.button.button), event.button.x, event.button.y);
            m_bLastInputController = false;
            break;
        case SDL_MOUSEWHEEL: {
            if (!m_bHasFocus) break;
            int32 x = 0;
            int32 y = 0;
            SDL_GetMouseState(&x, &y);
            // A wheel step is a press without a release, so readers must not wait for a matching
            // IEV_MOUSEUP.
            Post(IEV_MOUSEDOWN, event.wheel.y > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN, x, y);
            m_bLastInputController = false;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (!m_bHasFocus) break;
            const int32 slot = FindSlot(event.cbutton.which);
            // Buttons of a controller that no slot holds are ignored.
            if (slot == -1) break;
            Post(event.type == SDL_CONTROLLERBUTTONDOWN ? IEV_GAMEPADDOWN : IEV_GAMEPADUP, event.cbutton.button, 0,
                 0, 0, slot);
            m_bLastInputController = true;
            break;
        }
        default:
            break;
    }
}

// ---- the poll ----

void qelInputSDL::PollInput() {
    PumpEvents();
    UpdateGrab();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        TranslateEvent(event);
        SDL_PumpEvents();
    }
    // Sampled after the drain, when a motion event may already have ended the virtual cursor and a
    // window event may have changed focus or grab.
    PollMouseMotion();
    for (int32 slot = 0; slot < MAX_LOCAL_CONTROLLERS; slot++) PollController(slot);
}

void qelInputSDL::PollMouseMotion() {
    uint32 buttons = 0;
    // Skipped for the virtual cursor, whose position would otherwise be overwritten by that of the
    // idle mouse.
    if (!m_bVirtualCursor) buttons = SDL_GetMouseState(&m_mouseX, &m_mouseY);
    if (!(m_bUICursor || m_bRelativeMouse) || !m_bHasFocus) return;
    int32 dx = 0;
    int32 dy = 0;
    if (m_bVirtualCursor) {
        dx = m_cursorX - m_prevCursorX;
        dy = m_cursorY - m_prevCursorY;
        // Bringing the previous position level with the current one makes sure a step is reported
        // once.
        m_prevCursorX = m_mouseX = m_cursorX;
        m_prevCursorY = m_mouseY = m_cursorY;
        buttons = 0;
    } else {
        SDL_GetRelativeMouseState(&dx, &dy);
    }
    const uint8 buttonByte = static_cast<uint8>(buttons & 0xFF);
    // A held button reports motion on every poll, and once more after its release.
    if (dx != 0 || dy != 0 || buttonByte != 0 || m_lastMouseButtons != 0) {
        Post(IEV_MOUSE, dx, dy, m_mouseX, m_mouseY);
    }
    m_lastMouseButtons = buttonByte;
}

void qelInputSDL::PollController(int32 slot) {
    qelControllerSlot& held = m_controllers[slot];
    if (!held.m_pController) return;
    float raw[STICK_AXES];
    for (int32 axis = 0; axis < STICK_AXES; axis++) {
        raw[axis] = SDL_GameControllerGetAxis(held.m_pController, static_cast<SDL_GameControllerAxis>(axis));
    }
    float stick[STICK_AXES];
    // The larger value of the pair serves both axes, which keeps the dead zone round.
    Input_ApplyStickDeadZone(raw[0], raw[1], std::max(s_axisDeadZones[0], s_axisDeadZones[1]),
                             in_laxisdeadzone.GetFloat(), stick[0], stick[1]);
    Input_ApplyStickDeadZone(raw[2], raw[3], std::max(s_axisDeadZones[2], s_axisDeadZones[3]),
                             in_raxisdeadzone.GetFloat(), stick[2], stick[3]);
    const int32 x = MappedAxis(stick, in_joystick_xaxis, in_joystick_xinvert);
    const int32 y = MappedAxis(stick, in_joystick_yaxis, in_joystick_yinvert);
    const int32 strafe = MappedAxis(stick, in_joystick_strafeaxis, in_joystick_strafeinvert);
    const int32 look = MappedAxis(stick, in_joystick_lookaxis, in_joystick_lookinvert);
    if (x == 0 && y == 0 && strafe == 0 && look == 0) {
        // Letting go of the sticks resets the acceleration, so the next push starts slowly.
        m_cursorTicks = 0;
    } else {
        m_bLastInputController = true;
        if (g_pSession->m_bUIActive && m_bControllerCursor) StepCursor(x, y, strafe, look);
        // Posted on every poll while any mapped value is non-zero. Centred sticks post nothing, so
        // no event of zeros marks the return to the centre.
        Post(IEV_GAMEPADAXIS, look, x, y, strafe, slot);
    }
    PollTriggers(slot);
}

// Analog triggers become buttons 15 and 16: pressed when leaving their dead
// zone, released when returning to it.
void qelInputSDL::PollTriggers(int32 slot) {
    qelControllerSlot& held = m_controllers[slot];
    for (int32 trigger = 0; trigger < 2; trigger++) {
        const int32 axis = SDL_CONTROLLER_AXIS_TRIGGERLEFT + trigger;
        held.m_prevTriggers[trigger] = held.m_triggers[trigger];
        int16 value = SDL_GameControllerGetAxis(held.m_pController, static_cast<SDL_GameControllerAxis>(axis));
        // Resting noise becomes exactly 0, the value that stands for released in the tests below.
        if (value >= -s_axisDeadZones[axis] && value <= s_axisDeadZones[axis]) value = 0;
        held.m_triggers[trigger] = value;
        const int16 previous = held.m_prevTriggers[trigger];
        if (value == previous) continue;
        m_bLastInputController = true;
        const int32 button = GAMEPAD_LEFT_TRIGGER + trigger;
        // Only changes to or from 0 are posted. With a dead zone of 30, readings of 20, 500, 900
        // and 10 give nothing, a press, nothing and a release.
        if (previous == 0) {
            Post(IEV_GAMEPADDOWN, button, 0, 0, 0, slot);
        } else if (value == 0) {
            Post(IEV_GAMEPADUP, button, 0, 0, 0, slot);
        }
    }
}

// The sticks move the GUI pointer, faster the longer they are held and on
// larger windows; the next motion poll reports the step as pointer motion.
void qelInputSDL::StepCursor(int32 x, int32 y, int32 strafe, int32 look) {
    // Adds one pixel per step for every ten steps held, up to 20 from step 200 on.
    const int32 acceleration = std::min(m_cursorTicks / 10, 20);
    const int32 scaleX = std::max(g_systemSDL.VideoWidth() / 640, 1);
    const int32 scaleY = std::max(g_systemSDL.VideoHeight() / 480, 1);
    // The first step starts from where the real pointer stands, so the change of hands is not seen
    // as a jump.
    if (!m_bVirtualCursor) {
        SDL_GetMouseState(&m_cursorX, &m_cursorY);
        m_prevCursorX = m_cursorX;
        m_prevCursorY = m_cursorY;
        m_cursorTicks = 0;
        m_bVirtualCursor = true;
    }
    // x wins over strafe when both are pushed; the two are not added.
    if (x != 0 || strafe != 0) {
        const float v = static_cast<float>(x != 0 ? x : strafe);
        m_prevCursorX = m_cursorX;
        // In a window 1280 wide scaleX is 2, so a full push moves 2 pixels at first and 7 at tick
        // 50. Fractions are cut off: x at 9830 gives 0.6, no movement, until tick 20 makes it 0.3
        // * 4 = 1.2, one pixel.
        m_cursorX -= static_cast<int32>(v / -STICK_SCALE * static_cast<float>(acceleration + scaleX));
    }
    if (y != 0 || look != 0) {
        const float v = static_cast<float>(y != 0 ? y : look);
        m_prevCursorY = m_cursorY;
        // Divided by the positive scale, unlike x, so a positive value moves the pointer up,
        // window y growing downwards. SDL reads a stick pushed up as negative, and
        // in_joystick_yinvert, 1 by default, makes it positive.
        m_cursorY -= static_cast<int32>(v / STICK_SCALE * static_cast<float>(acceleration + scaleY));
    }
    m_cursorTicks++;
}

static qelInputSDL s_input;
// The address is a constant, so this pointer is set before any constructor runs, while s_input
// itself is built during static initialisation and must not be used earlier.
qelInput* g_pInput = &s_input;
