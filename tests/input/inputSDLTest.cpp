// SDL input against a real window under Xvfb: events pushed into SDL's queue
// and virtual SDL game controllers become engine events.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/session.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "system/sdl/inputSDL.h"
#include "system/sdl/systemSDL.h"

namespace inputSDLTest {

// In SDL's axis order: left x and y, right x and y, then the two triggers. The fixture copies
// these into the engine's static table before each test, since opening a controller can raise
// entries there.
constexpr int16 DEFAULT_DEAD_ZONES[qelInputSDL::AXIS_COUNT] = {7849, 7849, 8689, 8689, 30, 30};

// A virtual controller in SDL's game-controller layout (6 axes, 15 buttons).
class VirtualPad {
public:
    // Attaches the device and keeps a joystick handle open on it, because SDL's virtual axis and
    // button setters work on an open joystick. The descriptor is zeroed first so that the fields
    // not set here hold no stray values.
    explicit VirtualPad(const char* name) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = qelInputSDL::AXIS_COUNT;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.name = name;
        m_deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        m_pJoystick = SDL_JoystickOpen(m_deviceIndex);
        // A game-controller trigger rests at the bottom of the raw range.
        SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        // A raw 0 would read as a trigger pulled about half way, far beyond the trigger dead zone
        // of 30, and would post a press that no test asked for.
        SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    }
    // A device index is a place in SDL's current list, and detaching a device moves the later ones
    // down. Pads declared in one test are destroyed in reverse order, so the second leaves first
    // and the index of the first still holds.
    ~VirtualPad() {
        SDL_JoystickClose(m_pJoystick);
        SDL_JoystickDetachVirtual(m_deviceIndex);
    }

    int32 DeviceIndex() const { return m_deviceIndex; }
    // The new value shows only after SDL's next joystick update. Polling for events brings that
    // about; a test that needs the value before its first poll has to call SDL_JoystickUpdate
    // itself.
    void SetAxis(int32 axis, int16 value) { SDL_JoystickSetVirtualAxis(m_pJoystick, axis, value); }
    // Triggers read 0..32767 from the raw range -32768..32767.
    void SetTrigger(int32 axis, int32 value) { SetAxis(axis, static_cast<int16>(value * 2 - 32768)); }
    void SetButton(int32 button, bool down) { SDL_JoystickSetVirtualButton(m_pJoystick, button, down ? 1 : 0); }

private:
    int32 m_deviceIndex = -1;
    SDL_Joystick* m_pJoystick = nullptr;
};

// The real window, with its focus decided by the test: test programs run in
// parallel on one X server and take the focus from one another. Messages are
// recorded.
class FocusSystem : public RecordingSystem {
public:
    // Passes on the real window's other flags but drops both focus bits, then adds keyboard focus
    // back when the test wants it. Mouse focus is never reported, so no test can lean on where the
    // X pointer happens to be.
    uint32 GetWindowFlags() override {
        const uint32 flags = g_systemSDL.GetWindowFlags() & ~(SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS);
        return m_bFocused ? flags | SDL_WINDOW_INPUT_FOCUS : flags;
    }
    SDL_Window* GetWindow() override { return g_systemSDL.GetWindow(); }
    void WarpMouse() override { g_systemSDL.WarpMouse(); }
    void SetWindowGrab(bool grab) override { g_systemSDL.SetWindowGrab(grab); }

    bool m_bFocused = true;
};

// The window is global and outlives each test, while the input, the recorded messages and the work
// directory are new each time. Members are destroyed in reverse, so the input goes before the
// system and the directory it was used with.
struct SdlInput : testing::Test {
    SdlInput() {
        qf_basepath.Set(work.Dir().Path().c_str());
        // Controller state is kept only while a window has focus unless SDL
        // is told otherwise; the tests do not depend on the X focus for it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        // Only the first test in the process finds no window and creates one. The size cvars have
        // to be set before InitVideo, and the configuration file has to exist before that too.
        if (!g_systemSDL.GetWindow()) {
            work.Dir().Write("qelengine.cfg", "");  // not the first run: the cvars give the size
            Cmd_ExecuteString("seta v_width 640; seta v_height 480; seta v_windowed 1", 0);
            g_systemSDL.InitVideo();
        }
        // An earlier test may have hidden the shared window through Unfocus, so it is shown again
        // each time.
        SDL_ShowWindow(g_systemSDL.GetWindow());
        // The table is static and not part of the input object, so a new qelInputSDL alone would
        // not undo what an earlier test widened.
        for (int32 axis = 0; axis < qelInputSDL::AXIS_COUNT; axis++) {
            qelInputSDL::s_axisDeadZones[axis] = DEFAULT_DEAD_ZONES[axis];
        }
        Poll();  // whatever the window's arrival queued
    }
    // Puts back the global state a test may have changed, here and not at the end of the tests,
    // because a failed ASSERT leaves the test body early. Only the controller subsystem is quit:
    // the video subsystem must stay up for the shared window. Pads declared in the test body are
    // already detached when this runs.
    ~SdlInput() override {
        input.Shutdown();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        in_gamepad.Set("");
        Cmd_ExecuteString("in_nojoy 0; in_joystick_xinvert 0; developer 0", 0);
        g_pSession->m_bUIActive = false;
        qf_basepath.Set(".");
    }

    // One engine poll, then the ring is emptied, so each call returns what that poll posted and
    // leaves nothing behind for the next comparison. Tests also call it just to throw away events
    // they do not care about.
    std::vector<qelInputEvent> Poll() {
        input.PollInput();
        std::vector<qelInputEvent> events;
        qelInputEvent event;
        while (input.m_events.Pop(event)) events.push_back(event);
        return events;
    }

    // The modifiers are those the event saw; SDL's live state stays as it is.
    void PushKey(uint32 type, SDL_Keycode symbol, SDL_Scancode scancode, bool repeat = false, uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = symbol;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    // The position travels in the event itself, so the expected events can name it whatever the
    // real pointer does.
    void PushMouseButton(uint32 type, uint8 button, int32 x, int32 y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    void PushWheel(int32 x, int32 y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.x = x;
        event.wheel.y = y;
        SDL_PushEvent(&event);
    }
    // The event holds a fixed array; the bounded copy cuts longer text and still ends it with a
    // zero byte.
    void PushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }

    // A hidden window has no focus, whoever holds the keyboard.
    void Unfocus() {
        SDL_HideWindow(g_systemSDL.GetWindow());
        Poll();
        // The test's own focus switch is still true here, so it is hiding the window that takes
        // the focus away.
        ASSERT_FALSE(input.HasFocus());
    }

    ScopedWorkDir work;
    FocusSystem system;
    qelInputSDL input;
};

// The fields stand in the order of qelInputEvent. The defaults suit keyboard and mouse events, so
// a row names only what differs; controller events must give their slot, as -1 means none.
struct Expected {
    int32 type;
    int32 code;
    int32 x = 0;
    int32 y = 0;
    int32 extra = 0;
    int32 controller = -1;
};

// Prints the fields in the order of the Expected rows, so a failed count can be compared with the
// wanted list by eye.
std::string Describe(const std::vector<qelInputEvent>& events) {
    std::string text;
    for (const qelInputEvent& e : events) {
        text += "{" + std::to_string(e.type) + ", " + std::to_string(e.code) + ", " + std::to_string(e.x) + ", " +
                std::to_string(e.y) + ", " + std::to_string(e.extra) + ", " + std::to_string(e.controller) + "} ";
    }
    return text;
}

// The sizes must agree before the loop, which uses one index for both lists. A failed ASSERT
// returns from this helper only, and the calling test goes on.
void ExpectEvents(const std::vector<qelInputEvent>& events, const std::vector<Expected>& expected) {
    ASSERT_EQ(events.size(), expected.size()) << Describe(events);
    for (size_t i = 0; i < events.size(); i++) {
        EXPECT_EQ(events[i].type, expected[i].type) << "event " << i;
        EXPECT_EQ(events[i].code, expected[i].code) << "event " << i;
        EXPECT_EQ(events[i].x, expected[i].x) << "event " << i;
        EXPECT_EQ(events[i].y, expected[i].y) << "event " << i;
        EXPECT_EQ(events[i].extra, expected[i].extra) << "event " << i;
        EXPECT_EQ(events[i].controller, expected[i].controller) << "event " << i;
    }
}

// The rows fix which of symbol and scancode decides. The grave key gives 96 whatever its symbol,
// and letters follow the symbol. Where the symbol is 0 the scancode has to serve: the extra
// backslash key gives 92 with a symbol and 305 without. Keys the engine has no code for give 0.
TEST(SdlKeyTranslation, KeysBecomeEngineCodes) {
    qelInputSDL input;
    struct Case {
        SDL_Keycode symbol;
        SDL_Scancode scancode;
        int32 code;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 'a'},
        {SDLK_q, SDL_SCANCODE_A, 'q'},  // the layout's symbol wins for letters
        {SDLK_7, SDL_SCANCODE_7, '7'},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 96},
        {SDLK_CARET, SDL_SCANCODE_GRAVE, 96},  // another layout's key left of 1
        {0, SDL_SCANCODE_GRAVE, 96},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
        {SDLK_TAB, SDL_SCANCODE_TAB, 9},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 45},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 91},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 275},
        {0, SDL_SCANCODE_DELETE, 275},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 256},
        {SDLK_F1, SDL_SCANCODE_F1, 257},
        {SDLK_F12, SDL_SCANCODE_F12, 268},
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 269},
        {SDLK_HOME, SDL_SCANCODE_HOME, 273},
        {SDLK_UP, SDL_SCANCODE_UP, 281},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 287},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, 288},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 297},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 298},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 299},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 300},
        {SDLK_RALT, SDL_SCANCODE_RALT, 304},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, 0},
        {SDLK_RGUI, SDL_SCANCODE_RGUI, 0},
        {SDLK_BACKSLASH, SDL_SCANCODE_NONUSBACKSLASH, 92},
        {0, SDL_SCANCODE_NONUSBACKSLASH, 305},
        {0, SDL_SCANCODE_NONUSHASH, 306},
        {SDLK_F13, SDL_SCANCODE_F13, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input.TranslateKey(c.symbol, c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
    }
}

// Left, middle and right keep SDL's numbers. SDL calls the side buttons 4 and 5, but the engine
// uses those two codes for wheel steps, so the side buttons move up to 6 and 7. A button beyond
// them gives 0.
TEST(SdlKeyTranslation, MouseButtonsAndModifiers) {
    qelInputSDL input;
    EXPECT_EQ(input.TranslateMouseButton(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(input.TranslateMouseButton(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(input.TranslateMouseButton(SDL_BUTTON_RIGHT), 3);
    EXPECT_EQ(input.TranslateMouseButton(SDL_BUTTON_X1), 6);
    EXPECT_EQ(input.TranslateMouseButton(SDL_BUTTON_X2), 7);
    EXPECT_EQ(input.TranslateMouseButton(6), 0);

    // The live modifier state answers, whatever the key code.
    SDL_SetModState(KMOD_RSHIFT);
    EXPECT_TRUE(input.IsShiftDown(0));
    // The opposite of the base class, which would say yes to 299 from the code alone.
    EXPECT_FALSE(input.IsCtrlDown(299));
    // The GUI key counts as ctrl in the modifier test, although TranslateKey gives the key itself
    // no code.
    SDL_SetModState(KMOD_LGUI);
    EXPECT_TRUE(input.IsCtrlDown(0));
    SDL_SetModState(KMOD_RALT);
    EXPECT_TRUE(input.IsAltDown(0));
    EXPECT_FALSE(input.IsShiftDown(300));
    SDL_SetModState(KMOD_CAPS);
    EXPECT_TRUE(input.IsCapsLockOn());
    // This one asks for the lock being off, the reverse sense of IsCapsLockOn, so caps lock alone
    // leaves it true.
    EXPECT_TRUE(input.IsNumLockOff());
    SDL_SetModState(KMOD_NUM);
    EXPECT_FALSE(input.IsCapsLockOn());
    EXPECT_FALSE(input.IsNumLockOff());
    // The modifier state belongs to SDL and not to the input object, so it would carry over into
    // later tests.
    SDL_SetModState(KMOD_NONE);
}

// Six pushes give four events: the two repeats vanish, while the first press and the release stay.
// The last press shows that the posted code is the translated one, 96 for the grave key, and not
// SDL's symbol.
TEST_F(SdlInput, KeysArePostedOnceWithRepeatsDropped) {
    ASSERT_TRUE(input.HasFocus());
    PushKey(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1);
    PushKey(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1, true);
    PushKey(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1, true);
    PushKey(SDL_KEYUP, SDLK_F1, SDL_SCANCODE_F1);
    PushKey(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);
    PushKey(SDL_KEYDOWN, SDLK_CARET, SDL_SCANCODE_GRAVE);
    ExpectEvents(Poll(), {{IEV_KEYDOWN, 257, 0, 0, KEYMOD_CARRIED},
                          {IEV_KEYUP, 257, 0, 0, KEYMOD_CARRIED},
                          {IEV_KEYDOWN, 287, 0, 0, KEYMOD_CARRIED},
                          {IEV_KEYDOWN, 96, 0, 0, KEYMOD_CARRIED}});
}

// Each key event keeps the modifiers of its own moment in its free field.
TEST_F(SdlInput, KeyEventsCarryTheirModifiers) {
    const struct {
        uint16 mod;
        int32 carried;
    } cases[] = {{KMOD_LSHIFT, KEYMOD_SHIFT},
                 {KMOD_RSHIFT | KMOD_CAPS, KEYMOD_SHIFT | KEYMOD_CAPSLOCK},
                 {KMOD_RCTRL, KEYMOD_CTRL},
                 {KMOD_LGUI, KEYMOD_CTRL},
                 {KMOD_LALT | KMOD_NUM, KEYMOD_ALT},
                 {KMOD_NONE, 0}};
    // KEYMOD_CARRIED is set even when no modifier is held. Without it, a key pressed alone would
    // have 0 in this field and look the same as an event that says nothing about modifiers.
    for (const auto& c : cases) {
        PushKey(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, false, c.mod);
        PushKey(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, false, c.mod);
        ExpectEvents(Poll(), {{IEV_KEYDOWN, 'a', 0, 0, KEYMOD_CARRIED | c.carried},
                              {IEV_KEYUP, 'a', 0, 0, KEYMOD_CARRIED | c.carried}});
    }
}

// A fast typist lets go of shift before the tick hands the queued keys out:
// the console types what was pressed then, not what is held now.
TEST_F(SdlInput, ShiftReleasedBeforeTheTickStillShiftsTheQueuedKey) {
    // With the live state clear, a shifted character can only come from the modifiers stored in
    // the event.
    SDL_SetModState(KMOD_NONE);
    // The global input is swapped for the length of this test. Only an EXPECT stands before the
    // line that puts it back; an ASSERT there could return early and leave a pointer to a
    // destroyed object.
    qelInput* savedInput = std::exchange(g_pInput, &input);
    auto console = std::make_unique<qelConsole>();
    console->Init();
    PushKey(SDL_KEYDOWN, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
    PushKey(SDL_KEYUP, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
    PushKey(SDL_KEYDOWN, SDLK_r, SDL_SCANCODE_R);
    PushKey(SDL_KEYUP, SDLK_r, SDL_SCANCODE_R);
    PushKey(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false, KMOD_LSHIFT);
    // Shift goes up before minus does, and both are queued before the poll. Minus with shift gives
    // the underscore, so r, shifted minus, f, o, v read as r_fov. The backquote pressed first adds
    // no character of its own.
    PushKey(SDL_KEYDOWN, SDLK_MINUS, SDL_SCANCODE_MINUS, false, KMOD_LSHIFT);
    PushKey(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    PushKey(SDL_KEYUP, SDLK_MINUS, SDL_SCANCODE_MINUS);
    for (SDL_Keycode key : {SDLK_f, SDLK_o, SDLK_v}) {
        const auto scancode = SDL_GetScancodeFromKey(key);
        PushKey(SDL_KEYDOWN, key, scancode);
        PushKey(SDL_KEYUP, key, scancode);
    }
    for (const qelInputEvent& event : Poll()) console->ProcessInput(event);
    EXPECT_STREQ(console->Input(), "r_fov");
    g_pInput = savedInput;
}

TEST_F(SdlInput, MouseButtonsAndWheelStepsCarryThePointer) {
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    PushMouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 5, 6);
    PushWheel(0, 1);
    // The size of a step does not count: -2 still posts a single press of button 5. Wheel steps
    // are posted as presses without a release.
    PushWheel(0, -2);
    PushWheel(1, 0);  // horizontal counts as down
    // The wheel events pushed here hold steps but no position, so the posted ones are compared
    // with SDL's own pointer position.
    int32 x = 0;
    int32 y = 0;
    SDL_GetMouseState(&x, &y);
    ExpectEvents(Poll(), {{IEV_MOUSEDOWN, 1, 10, 20},
                          {IEV_MOUSEUP, 1, 11, 21},
                          {IEV_MOUSEDOWN, 6, 5, 6},
                          {IEV_MOUSEDOWN, 4, x, y},
                          {IEV_MOUSEDOWN, 5, x, y},
                          {IEV_MOUSEDOWN, 5, x, y}});
}

// Of the six events pushed without focus three get through. Releases must pass or a key held while
// the focus went would stay down; presses, mouse buttons and wheel steps are dropped.
TEST_F(SdlInput, UnfocusedWindowPostsOnlyTextAndKeyReleases) {
    EXPECT_FALSE(input.m_bFocusLost);
    Unfocus();
    // The session lets go of held keys and actions on this flag.
    EXPECT_TRUE(input.m_bFocusLost);
    PushKey(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
    PushKey(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    PushWheel(0, 1);
    PushText("a");
    PushText("\xC3\xA9");  // a non-ASCII lead byte is negative
    // The two-byte text posts one event, for its first byte: 0xC3 is 195, which as a signed char
    // is 195 - 256 = -61.
    ExpectEvents(Poll(), {{IEV_KEYUP, 'a', 0, 0, KEYMOD_CARRIED}, {IEV_CHAR, 'a'}, {IEV_CHAR, -61}});
}

// What SDL queues as the focus leaves with a key held: the key's release
// (SDL lets go of every held key), the pointer leaving, the focus lost; the
// window reads unfocused by the poll that takes them. The camera's flight
// keys and the player's move keys alike get their release.
TEST_F(SdlInput, TheReleasesQueuedWithAFocusLossArePosted) {
    struct Case {
        SDL_Keycode symbol;
        SDL_Scancode scancode;
        int32 code;
    };
    const Case cases[] = {{SDLK_w, SDL_SCANCODE_W, 'w'},
                          {SDLK_s, SDL_SCANCODE_S, 's'},
                          {SDLK_a, SDL_SCANCODE_A, 'a'},
                          {SDLK_d, SDL_SCANCODE_D, 'd'},
                          {SDLK_UP, SDL_SCANCODE_UP, KEY_UP}};
    for (const Case& c : cases) {
        // Each round starts focused with the ring drained. The lost-focus flag is cleared by hand,
        // so that finding it set at the end can only come from this round.
        system.m_bFocused = true;
        Poll();
        input.m_bFocusLost = false;
        PushKey(SDL_KEYDOWN, c.symbol, c.scancode);
        ExpectEvents(Poll(), {{IEV_KEYDOWN, c.code, 0, 0, KEYMOD_CARRIED}});
        // Focus goes before the poll and not between two polls, so the release is handled by a
        // poll that already finds the window unfocused.
        system.m_bFocused = false;
        PushKey(SDL_KEYUP, c.symbol, c.scancode);
        for (const uint8 windowEvent : {SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_FOCUS_LOST}) {
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = windowEvent;
            event.window.windowID = SDL_GetWindowID(g_systemSDL.GetWindow());
            SDL_PushEvent(&event);
        }
        // The two window events post nothing to the ring; they leave the key release alone in the
        // list.
        ExpectEvents(Poll(), {{IEV_KEYUP, c.code, 0, 0, KEYMOD_CARRIED}});
        EXPECT_TRUE(input.m_bFocusLost) << c.code;
    }
    system.m_bFocused = true;
}

TEST_F(SdlInput, MouseCaptureFollowsFocusAndTheGameWish) {
    // This is only a wish, which the next poll turns into SDL's relative mouse mode. It stays true
    // after the focus goes, so the capture ends through the lost focus alone.
    input.m_bGrabMouse = true;
    Poll();
    EXPECT_TRUE(input.IsRelativeMouse());
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    Unfocus();
    EXPECT_FALSE(input.IsRelativeMouse());
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    input.m_bGrabMouse = false;
}

// ---- controllers ----

TEST_F(SdlInput, ControllerAssignmentAndListing) {
    VirtualPad first("Pad One");
    VirtualPad second("Pad Two");
    // Has to be set before Init, which fills slot 0. The named pad wins although it stands second
    // in SDL's list.
    in_gamepad.Set("Pad Two");
    input.Init();
    ASSERT_TRUE(input.m_bJoystickInit);
    EXPECT_EQ(input.Slot(0).m_deviceIndex, second.DeviceIndex());
    EXPECT_STREQ(in_gamepad.GetValue(), "Pad Two");
    input.ResetController(1);  // the first pad not held by another slot
    EXPECT_EQ(input.Slot(1).m_deviceIndex, first.DeviceIndex());
    // Both pads are held by slots 0 and 1, so slot 2 finds none and stays empty, with a null
    // controller and instance id -1.
    input.ResetController(2);
    EXPECT_EQ(input.Slot(2).m_pController, nullptr);
    EXPECT_EQ(input.Slot(2).m_instanceId, -1);

    EXPECT_EQ(input.NumJoysticks(), 2);
    EXPECT_TRUE(input.IsGameController(first.DeviceIndex()));
    EXPECT_STREQ(input.JoystickName(first.DeviceIndex()), "Pad One");
}

// Init writes the name of the pad that slot 0 received back into in_gamepad, so the cvar tells
// which pad is in use.
TEST_F(SdlInput, FirstControllerNamesItselfInTheCvar) {
    VirtualPad pad("Test Pad");
    input.Init();
    ASSERT_NE(input.Slot(0).m_pController, nullptr);
    EXPECT_STREQ(in_gamepad.GetValue(), "Test Pad");
}

// The dash is a choice and not a name to look up. It holds for slot 0 alone and is not
// overwritten, and the controller system still starts, so slot 1 can take the very pad that slot 0
// refused.
TEST_F(SdlInput, DashInGamepadLeavesPlayerOneWithoutController) {
    VirtualPad pad("Test Pad");
    in_gamepad.Set("-");
    input.Init();
    EXPECT_TRUE(input.m_bJoystickInit);
    EXPECT_EQ(input.Slot(0).m_pController, nullptr);
    EXPECT_STREQ(in_gamepad.GetValue(), "-");
    input.ResetController(1);  // other players still get it
    EXPECT_NE(input.Slot(1).m_pController, nullptr);
}

TEST_F(SdlInput, NoJoyLeavesTheControllersAlone) {
    VirtualPad pad("Test Pad");
    in_nojoy.Set("1");
    input.Init();
    EXPECT_FALSE(input.m_bJoystickInit);
    // Asking for a controller by hand must not get round the cvar: without a started joystick
    // system the slot stays empty, though a pad is attached.
    input.ResetController(0);
    EXPECT_EQ(input.Slot(0).m_pController, nullptr);
}

// SDL's own mapping format; the device is made up.
constexpr const char* MADE_UP_GUID = "0300000012340000abcd000001000000";

// SDL allocates the mapping text and the caller has to release it with SDL_free. For an unknown
// GUID the pointer is null, which must not reach the std::string constructor.
std::string MappingOf(const char* guid) {
    char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
    const std::string text = mapping ? mapping : "";
    SDL_free(mapping);
    return text;
}

TEST_F(SdlInput, MappingsFileIsHandedToSdl) {
    work.Dir().Write("gameControllerDB.txt", std::string(MADE_UP_GUID) + ",Made Up Pad,a:b1,b:b0,platform:Linux,\n");
    developer.Set("1");  // loose files count
    input.Init();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The bindings after the name are left out of the comparison.
    EXPECT_EQ(MappingOf(MADE_UP_GUID).rfind(std::string(MADE_UP_GUID) + ",Made Up Pad,", 0), 0u)
        << MappingOf(MADE_UP_GUID);
}

TEST_F(SdlInput, MappingsHintWinsOverTheFile) {
    work.Dir().Write("gameControllerDB.txt", std::string(MADE_UP_GUID) + ",Made Up Pad,a:b1,platform:Linux,\n");
    developer.Set("1");
    // Must be in place before Init. With the hint given, the GUID from the file stays unknown to
    // SDL.
    SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, "00000000000000000000000000000000,Hinted,a:b0,platform:Linux,");
    input.Init();
    // Hints belong to the whole process, so this one must not reach later tests.
    SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, "");
    EXPECT_EQ(MappingOf(MADE_UP_GUID), "");
}

TEST_F(SdlInput, ControllerButtonsArePostedForTheirSlot) {
    VirtualPad first("Pad One");
    VirtualPad second("Pad Two");
    input.Init();
    input.ResetController(1);
    // Slot 0 took the first pad in Init, so the second falls to slot 1. The events below must then
    // name controller 1, the slot, and not SDL's own id for the device.
    ASSERT_EQ(input.Slot(1).m_deviceIndex, second.DeviceIndex());
    Poll();
    second.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    ExpectEvents(Poll(), {{IEV_GAMEPADDOWN, 6, 0, 0, 0, 1}});
    EXPECT_TRUE(input.LastInputFromController());
    second.SetButton(SDL_CONTROLLER_BUTTON_START, false);
    ExpectEvents(Poll(), {{IEV_GAMEPADUP, 6, 0, 0, 0, 1}});

    // No slot has the instance id 9999, so the press is dropped instead of being credited to some
    // player.
    SDL_Event stranger{};
    stranger.type = SDL_CONTROLLERBUTTONDOWN;
    stranger.cbutton.which = 9999;
    stranger.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    SDL_PushEvent(&stranger);
    EXPECT_TRUE(Poll().empty());

    // A mouse click makes the mouse the latest source again, which LastInputFromController has to
    // follow.
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    Poll();
    EXPECT_FALSE(input.LastInputFromController());
}

TEST_F(SdlInput, SticksMapThroughDeadZonesAndTheAxisCvars) {
    VirtualPad pad("Test Pad");
    input.Init();
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 5000);
    // The length is what counts: the square root of 5000² + 5000² is about 7071, below 7849, so
    // both axes read 0 and nothing is posted.
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 5000);
    EXPECT_TRUE(Poll().empty());  // inside the left radial dead zone

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    // Defaults: strafe from left x; x from right x; y from left y, inverted; look from right y.
    ExpectEvents(Poll(), {{IEV_GAMEPADAXIS, 0, 0, 0, 32767, 0}});

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Inverting -32768 would give 32768, one more than the range holds, so the event shows 32767.
    // The y value sits in the event's y field and strafe in extra, as the row before shows.
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // forward
    ExpectEvents(Poll(), {{IEV_GAMEPADAXIS, 0, 0, 32767, 0, 0}});
    // An off-centre stick posts every poll.
    ExpectEvents(Poll(), {{IEV_GAMEPADAXIS, 0, 0, 32767, 0, 0}});

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    // Turns the sign of the x axis only: right stick x at -32768 arrives as 32767 in the code
    // field, while the look value in the x field keeps its sign.
    in_joystick_xinvert.Set("1");
    ExpectEvents(Poll(), {{IEV_GAMEPADAXIS, 32767, 32767, 0, 0, 0}});
}

TEST(SdlStickDeadZone, RadialDeadZoneRescalesAndThresholdCuts) {
    // Both start at 1, so a result of 0 shows that the call wrote it.
    float x = 1.0f;
    float y = 1.0f;
    Input_ApplyStickDeadZone(5000, 5000, 7849, 0.25f, x, y);  // length 0.22 against 0.24
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Full deflection must stay at length 1: -32768 is slightly more than 32767 in size, yet the
    // result is exactly -1.
    Input_ApplyStickDeadZone(-32768, 0, 7849, 0.25f, x, y);
    EXPECT_FLOAT_EQ(x, -1.0f);
    EXPECT_EQ(y, 0.0f);
    // Past the dead zone the length is rescaled from the zone's edge.
    Input_ApplyStickDeadZone(16383, 0, 8192, 0.0f, x, y);
    // 16383 is about half the range and 8192 about a quarter, so the result is near 0.333. The
    // tolerance covers the small rounding in both.
    EXPECT_NEAR(x, (0.5f - 0.25f) / 0.75f, 1e-3f);
    // A rescaled value inside the threshold is cut to 0.
    Input_ApplyStickDeadZone(16383, 0, 8192, 0.4f, x, y);
    // The same stick gives 0.333 again, but that now lies under the threshold of 0.4.
    EXPECT_EQ(x, 0.0f);
}

TEST_F(SdlInput, TriggersBecomeButtons15And16) {
    VirtualPad pad("Test Pad");
    input.Init();
    Poll();
    // 100 is over the trigger dead zone of 30, so the analog trigger counts as pressed. Only
    // crossing that limit posts an event, not each change of the value.
    pad.SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 100);
    ExpectEvents(Poll(), {{IEV_GAMEPADDOWN, 15, 0, 0, 0, 0}});
    pad.SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000);  // still pressed: nothing new
    EXPECT_TRUE(Poll().empty());
    pad.SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20);  // back inside 30
    ExpectEvents(Poll(), {{IEV_GAMEPADUP, 15, 0, 0, 0, 0}});
    pad.SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 40);
    ExpectEvents(Poll(), {{IEV_GAMEPADDOWN, 16, 0, 0, 0, 0}});
}

TEST_F(SdlInput, OpeningAnOffCentreControllerWidensItsDeadZones) {
    VirtualPad pad("Test Pad");
    // 9000 in size is more than the 8689 of this axis, so the resting offset becomes its new dead
    // zone and the stick does not drift. The 100 on left x lies within 7849 and changes nothing.
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, -9000);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 100);
    // Init measures the sticks as it opens the pad, before any poll, so the virtual values must
    // reach SDL's state first.
    SDL_JoystickUpdate();
    input.Init();
    EXPECT_EQ(qelInputSDL::s_axisDeadZones[SDL_CONTROLLER_AXIS_RIGHTX], 9000);
    EXPECT_EQ(qelInputSDL::s_axisDeadZones[SDL_CONTROLLER_AXIS_LEFTX], 7849);
}

TEST_F(SdlInput, SticksMoveTheGuiPointerUntilTheMouseMoves) {
    VirtualPad pad("Test Pad");
    input.Init();
    // The sticks drive the pointer only with a GUI in use, so the cursor flag and the session's UI
    // flag are both set before the polls that follow.
    input.m_bUICursor = true;
    g_pSession->m_bUIActive = true;
    Poll();
    int32 startX = 0;
    int32 startY = 0;
    SDL_GetMouseState(&startX, &startY);

    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // x axis: right stick x
    std::vector<qelInputEvent> events = Poll();
    ASSERT_TRUE(input.IsVirtualCursor());
    EXPECT_EQ(input.CursorX(), startX + 1);  // 640x480: one pixel a tick at first
    EXPECT_EQ(input.CursorY(), startY);
    // The next poll reports the step as pointer motion.
    events = Poll();
    // The stick is still pushed, so axis events may follow the pointer motion; only the first
    // event is checked. Its code and x hold the movement, 1 and 0, and its y and extra the new
    // position.
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].type, IEV_MOUSE);
    EXPECT_EQ(events[0].code, 1);
    EXPECT_EQ(events[0].x, 0);
    EXPECT_EQ(events[0].y, startX + 1);
    EXPECT_EQ(events[0].extra, startY);

    // The stick is still held fully to the right, so a cursor that stays put over the next poll
    // shows that this flag stopped it.
    input.m_bControllerCursor = false;  // the menus may keep the sticks off the pointer
    const int32 heldX = input.CursorX();
    Poll();
    EXPECT_EQ(input.CursorX(), heldX);
    input.m_bUICursor = false;
}

TEST_F(SdlInput, ListJoysticksPrintsEachDevice) {
    Cmd_ExecuteString("listjoysticks", 0);
    ASSERT_EQ(system.messages.size(), 1u);
    EXPECT_EQ(system.messages[0].text, "No Joysticks\n");
    EXPECT_TRUE(SameColor(system.messages[0].color, {255, 255, 0, 255}));

    VirtualPad pad("Test Pad");
    // A plain joystick with two axes, which SDL does not take for a game controller, so the list
    // has one device of each kind.
    SDL_VirtualJoystickDesc plain;
    SDL_zero(plain);
    plain.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    plain.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    plain.naxes = 2;
    plain.name = "Flight Stick";
    const int32 stick = SDL_JoystickAttachVirtualEx(&plain);
    system.Forget();
    Cmd_ExecuteString("listjoysticks", 0);
    // Detached before the checks: a failed ASSERT would return at once and leave the device
    // attached for later tests.
    SDL_JoystickDetachVirtual(stick);
    ASSERT_EQ(system.messages.size(), 2u);
    EXPECT_EQ(system.messages[0].text, "0   (valid)    Test Pad\n");
    EXPECT_TRUE(SameColor(system.messages[0].color, {0, 255, 0, 255}));
    // The listing shows no name for a device that is not a game controller, although this one was
    // attached with one.
    EXPECT_EQ(system.messages[1].text, "1 (invalid)    (null)\n");
    EXPECT_TRUE(SameColor(system.messages[1].color, {255, 0, 0, 255}));
}

}  // namespace inputSDLTest
