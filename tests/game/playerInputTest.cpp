// The local input records: buttons from the key-binding actions with their
// held times, mouse look with smoothing, controller look ramps and moves, and
// the nine input cvars.

#include <gtest/gtest.h>

#include <string>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/assertDumps.h"
#include "game/player/playerInput.h"
#include "game/sorvanGame.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/playerActions.h"
#include "system/input.h"
#include "system/sdl/systemSDL.h"

namespace playerInputTest {

qelCvar& Cvar(const char* name) {
    qelCvar* cvar = qelCvar::Find(name);
    EXPECT_NE(cvar, nullptr) << name;
    return *cvar;
}

// Mouse counts at sensitivity 5: 100 x 5 / 2048.
constexpr float ONE_SAMPLE = 0.244140625f;

// Records messages; a failed assertion still asks the real message box,
// which answers from the environment.
struct InputSystem : RecordingSystem {
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override { return g_systemSDL.ShowMessageBox(desc); }
};

// Drives an input record through the real key path: a console bind ties a key to an action, a key
// event changes the action's state, and ReadButtons turns states into button bits. Bindings and
// states are global, so they are emptied on both sides of a test; the record is a member and
// starts fresh each time.
class PlayerInputTest : public testing::Test {
protected:
    PlayerInputTest() {
        RegisterPlayerActionsOnce();
        qelActions::UnbindAll();
        qelActions::ClearStates();
    }
    ~PlayerInputTest() override {
        qelActions::UnbindAll();
        qelActions::ClearStates();
    }

    static void Bind(const char* key, const char* command) {
        Cmd_ExecuteString((std::string("bind ") + key + " " + command).c_str(), 0);
    }
    static void Press(const char* key) { qelActions::KeyEvent(qelActions::GetKeyCode(key), false, IEV_KEYDOWN, 0); }
    static void Release(const char* key) { qelActions::KeyEvent(qelActions::GetKeyCode(key), true, IEV_KEYUP, 0); }

    // One tick of buttons: read, then the end-of-tick clear keeps what it keeps.
    uint16 ReadTick() {
        // The buttons are copied out before Clear zeroes them. The held times survive Clear, which
        // is what lets them count across several calls.
        m_input.ReadButtons(0);
        const uint16 buttons = m_input.buttons;
        m_input.Clear();
        return buttons;
    }

    // One tick of mouse look with the given motion.
    float MouseTick(int32 mouseX) {
        // The motion is set anew for each call because Clear zeroes it. The smoothing ring
        // survives, so successive calls act as successive ticks of one motion.
        m_input.mouseX = mouseX;
        m_input.UpdateMouse();
        const float yaw = m_input.yawDelta;
        m_input.Clear();
        return yaw;
    }

    InputSystem m_system;
    qelPlayerInput m_input;
};

// An action bound with a leading plus is spent by the read: its state falls to 0 although no
// release was sent. The first tick gives the bit and a held time of 1, the second gives no bit and
// puts the held time back to 0.
TEST_F(PlayerInputTest, AOneTickPressIsDownForExactlyOneTick) {
    Bind("x", "+altattack");
    Press("x");
    EXPECT_EQ(ReadTick(), BC_ALTFIRE);
    EXPECT_EQ(m_input.buttonHeldTime[7], 1);
    // The key is still down, but the press has been read.
    EXPECT_EQ(qelActions::GetActionState(7, 0), 0);
    EXPECT_EQ(ReadTick(), 0);
    EXPECT_EQ(m_input.buttonHeldTime[7], 0);
}

// Bound without the plus, the state lasts until the release. Forward is button 2 and jump is
// button 1, and each counts alone: forward reaches 4 on the tick that jump starts at 1, and after
// its release it reads 0 while jump goes on to 2.
TEST_F(PlayerInputTest, HeldTimesCountWhileDownAndDropToZeroOnRelease) {
    Bind("w", "forward");
    Bind("space", "jump");
    Press("w");
    for (uint16 tick = 1; tick <= 3; tick++) {
        EXPECT_EQ(ReadTick(), BC_FORWARD);
        EXPECT_EQ(m_input.buttonHeldTime[2], tick);
    }
    Press("space");
    EXPECT_EQ(ReadTick(), BC_FORWARD | BC_JUMP);
    EXPECT_EQ(m_input.buttonHeldTime[2], 4);
    EXPECT_EQ(m_input.buttonHeldTime[1], 1);
    Release("w");
    EXPECT_EQ(ReadTick(), BC_JUMP);
    EXPECT_EQ(m_input.buttonHeldTime[2], 0);
    EXPECT_EQ(m_input.buttonHeldTime[1], 2);
}

TEST_F(PlayerInputTest, ActionsPastTheTenButtonsNeverEnterTheCommand) {
    Bind("tab", "scoreboard");
    Bind("m", "mapzoomin");
    Bind("n", "mapzoomout");
    for (const char* key : {"tab", "m", "n"}) Press(key);
    EXPECT_EQ(ReadTick(), 0);
    // States still at 1 show that the key events did arrive, so the empty command comes from the
    // reading and not from a failed bind.
    for (int32 action = 10; action <= 12; action++) EXPECT_EQ(qelActions::GetActionState(action, 0), 1);
    for (uint16 held : m_input.buttonHeldTime) EXPECT_EQ(held, 0);
}

TEST_F(PlayerInputTest, ADeviceSetPastTheFourAssertsAndReadsNothing) {
    AssertDumps dumps;
    Bind("w", "forward");
    Press("w");
    // Sets 0 to 3 are valid, so 4 is the first one refused. Execution goes on past the recorded
    // assert, and the buttons must stay 0 even though the forward key is down.
    m_input.ReadButtons(4);
    EXPECT_EQ(m_input.buttons, 0);
    EXPECT_EQ(dumps.Conditions(), std::vector<std::string>{"device >= 0 && device < MAX_SETS"});
}

struct SmoothingCase {
    const char* smoothing;
    // The yaw of ticks 1 to 5 with a steady mouseX of 100 at sensitivity 5.
    float ticks[5];
};

TEST_F(PlayerInputTest, MouseSmoothingAveragesTheRingWithThisTickTwice) {
    // Let s be one sample. At smoothing 4 the yaw climbs 2s/4, 3s/4, 4s/4, 5s/4 and stays there,
    // since the current sample weighs twice and the three older ones once. At 2 it goes from 2s/2
    // to 3s/2. Steady motion thus settles at (n + 1) / n of a sample. Smoothing 1 does not follow
    // this: it gives s, not 2s.
    const SmoothingCase cases[] = {
        {"1", {ONE_SAMPLE, ONE_SAMPLE, ONE_SAMPLE, ONE_SAMPLE, ONE_SAMPLE}},
        // (2 x current + the previous n - 1 samples) / n, zeros before the first.
        {"2", {ONE_SAMPLE, 0.3662109375f, 0.3662109375f, 0.3662109375f, 0.3662109375f}},
        {"4", {0.1220703125f, 0.18310546875f, 0.244140625f, 0.30517578125f, 0.30517578125f}},
    };
    ScopedCvar sensitivity(Cvar("cl_msensitivityx"), "5");
    for (const SmoothingCase& c : cases) {
        ScopedCvar smoothing(Cvar("cl_mousesmooth"), c.smoothing);
        // A new record empties the ring and the sample count; samples left from the previous case
        // would otherwise enter the first averages.
        m_input = qelPlayerInput();
        for (int32 tick = 0; tick < 5; tick++) {
            EXPECT_FLOAT_EQ(MouseTick(100), c.ticks[tick]) << "smoothing " << c.smoothing << ", tick " << tick + 1;
        }
        EXPECT_EQ(m_input.mouseSamples, 5u);
    }
}

TEST_F(PlayerInputTest, MousePitchFollowsItsSensitivityAndTheInvert) {
    ScopedCvar smoothing(Cvar("cl_mousesmooth"), "1");
    ScopedCvar sensitivity(Cvar("cl_msensitivityy"), "2");
    m_input.mouseY = 1024;
    m_input.UpdateMouse();
    EXPECT_FLOAT_EQ(m_input.pitchDelta, 1.0f) << "1024 x 2 / 2048";
    ScopedCvar invert(Cvar("cl_mlookinvert"), "1");
    // There is no Clear between the two updates, so the 1024 counts are still there. The result is
    // -1 and not 0 because UpdateMouse replaces the delta instead of adding to it.
    m_input.UpdateMouse();
    EXPECT_FLOAT_EQ(m_input.pitchDelta, -1.0f);
}

// The usable range is 1 to 4, and the corrected number ends up in the cvar itself: 0 becomes 1 and
// 9 becomes 4.
TEST_F(PlayerInputTest, TheSmoothingCountIsClampedAndWrittenBack) {
    qelCvar& smoothing = Cvar("cl_mousesmooth");
    ScopedCvar saved(smoothing, "0");
    m_input.UpdateMouse();
    EXPECT_STREQ(smoothing.GetValue(), "1");
    smoothing.Set("9");
    m_input.UpdateMouse();
    EXPECT_STREQ(smoothing.GetValue(), "4");
}

TEST_F(PlayerInputTest, TheNineInputCvarsAreSavedWithTheirDefaults) {
    const struct {
        const char* name;
        const char* value;
        uint32 kind;
    } cvars[] = {
        {"cl_msensitivityx", "5", CVF_FLOAT},          {"cl_msensitivityy", "5", CVF_FLOAT},
        {"cl_mlookinvert", "0", CVF_BOOL},             {"cl_mousesmooth", "4", CVF_INT},
        {"cl_joylooksensitivity_x", "0.5", CVF_FLOAT}, {"cl_joylooksensitivity_y", "0.25", CVF_FLOAT},
        {"cl_joymovesensitivity", "1", CVF_FLOAT},     {"cl_joystickthreshold", "4000", CVF_FLOAT},
        {"cvarJoyInvertLook", "0", CVF_BOOL},
    };
    for (const auto& c : cvars) {
        qelCvar& cvar = Cvar(c.name);
        EXPECT_STREQ(cvar.defaultValue, c.value) << c.name;
        // The flags must match exactly, so an extra flag fails as well as a missing one.
        EXPECT_EQ(cvar.flags, c.kind | CVF_SAVED) << c.name;
    }
}

TEST_F(PlayerInputTest, AHeldStickRampsTheLookUpToItsCapAndDropsAtRest) {
    // Defaults: one step of 1 / 4000 per event, the yaw capped at 0.5 / 128.
    for (int32 event = 1; event <= 15; event++) m_input.AccelerateJoystickLook(20000, 0);
    // Fifteen steps make 0.00375. A sixteenth would make 0.004, above the cap of 0.5 / 128 =
    // 0.00390625, so the ramp stops at the cap.
    EXPECT_FLOAT_EQ(m_input.joyYawRamp, 15.0f / 4000.0f);
    m_input.AccelerateJoystickLook(20000, 0);
    EXPECT_FLOAT_EQ(m_input.joyYawRamp, 0.00390625f) << "the 16th event reaches the cap";
    m_input.AccelerateJoystickLook(20000, 0);
    EXPECT_FLOAT_EQ(m_input.joyYawRamp, 0.00390625f);
    EXPECT_EQ(m_input.joyPitchRamp, 0.0f);
    m_input.AccelerateJoystickLook(0, 20000);
    EXPECT_EQ(m_input.joyYawRamp, 0.0f);
    EXPECT_FLOAT_EQ(m_input.joyPitchRamp, 1.0f / 4000.0f) << "a new push starts again at one step";
}

TEST_F(PlayerInputTest, TheStickTurnsByItsRampAndMovesByItsShareOfFullScale) {
    ScopedCvar smoothing(Cvar("cl_mousesmooth"), "1");
    ScopedCvar moveSensitivity(Cvar("cl_joymovesensitivity"), "2");
    m_input.SetJoystickAxes(2048, -4096, 32767, -8192);
    // UpdateMouse assigns the look deltas, so it has to run before UpdateJoystick; the other way
    // round the stick's turn would be overwritten.
    m_input.UpdateMouse();
    m_input.UpdateJoystick();
    EXPECT_FLOAT_EQ(m_input.yawDelta, 2048.0f * (1.0f / 4000.0f) / 2048.0f);
    EXPECT_FLOAT_EQ(m_input.pitchDelta, -4096.0f * (1.0f / 4000.0f) / 2048.0f);
    EXPECT_EQ(m_input.forwardMove, 1.0f) << "2.0 clamped";
    EXPECT_FLOAT_EQ(m_input.sideMove, 2.0f * -8192.0f / 32767.0f);

    ScopedCvar invert(Cvar("cvarJoyInvertLook"), "1");
    // Clear keeps the ramps, so this second push takes the pitch from one step to two: 4096 x
    // 0.0005 / 2048 = 0.001, with the sign turned by the invert. The yaw axis now reads 0 and
    // loses its ramp at once.
    m_input.Clear();
    m_input.SetJoystickAxes(0, -4096, 0, 0);
    m_input.UpdateJoystick();
    EXPECT_EQ(m_input.joyYawRamp, 0.0f);
    EXPECT_FLOAT_EQ(m_input.pitchDelta, 4096.0f * (2.0f / 4000.0f) / 2048.0f) << "inverted, two steps up";
    EXPECT_EQ(m_input.forwardMove, 0.0f) << "the tick after the axis reports 0";
    EXPECT_EQ(m_input.sideMove, 0.0f);
}

// What belongs to a single tick goes, what spans ticks stays. If Clear also dropped the second
// group, a held time could not pass 1, and the ramps and the smoothing would start over on every
// tick.
TEST_F(PlayerInputTest, ClearKeepsHeldTimesTickRampsAndTheMouseRing) {
    m_input.buttons = BC_JUMP;
    m_input.buttonHeldTime[1] = 7;
    m_input.yawDelta = m_input.pitchDelta = m_input.forwardMove = m_input.sideMove = 0.5f;
    m_input.tick = 9;
    m_input.mouseX = m_input.mouseY = 3;
    m_input.joyYaw = m_input.joyPitch = m_input.joyForward = m_input.joySide = 4;
    m_input.joyYawRamp = m_input.joyPitchRamp = 0.25f;
    m_input.mouseHistory[2] = {1.0f, 2.0f};
    m_input.mouseSamples = 6;
    m_input.Clear();
    EXPECT_EQ(m_input.buttons, 0);
    EXPECT_EQ(m_input.yawDelta + m_input.pitchDelta + m_input.forwardMove + m_input.sideMove, 0.0f);
    EXPECT_EQ(m_input.mouseX | m_input.mouseY | m_input.joyYaw | m_input.joyPitch | m_input.joyForward |
                  m_input.joySide,
              0);
    EXPECT_EQ(m_input.buttonHeldTime[1], 7);
    EXPECT_EQ(m_input.tick, 9u);
    EXPECT_EQ(m_input.joyYawRamp + m_input.joyPitchRamp, 0.5f);
    EXPECT_EQ(m_input.mouseHistory[2].pitch, 2.0f);
    EXPECT_EQ(m_input.mouseSamples, 6u);
}

TEST_F(PlayerInputTest, CopyInputTakesTheCommandPartOnly) {
    qelPlayerInput source;
    source.buttons = 0x3FF;
    for (int32 i = 0; i < qelPlayerInput::NUM_BUTTONS; i++) source.buttonHeldTime[i] = static_cast<uint16>(i + 1);
    source.yawDelta = 1.0f;
    source.pitchDelta = 2.0f;
    source.forwardMove = 0.5f;
    source.sideMove = -0.5f;
    source.tick = 77;
    source.mouseX = 5;
    source.mouseY = 6;
    source.joyYaw = 7;
    source.joyPitch = 8;
    source.joyForward = 9;
    source.joySide = 10;
    source.joyYawRamp = 0.125f;
    source.joyPitchRamp = 0.0625f;
    source.mouseHistory[0] = {3.0f, 4.0f};
    source.mouseSamples = 12;
    qelPlayerCmd destination;
    // These two are set beforehand so that the last checks can tell that CopyInput left them
    // alone.
    destination.inputTic = 41;
    destination.flags = 0x3;
    EXPECT_EQ(&qelPlayerCmd::CopyInput(destination, source), &destination);
    EXPECT_EQ(destination.buttons, 0x3FF);
    EXPECT_EQ(destination.buttonHeldTime[9], 10);
    EXPECT_EQ(destination.yawDelta + destination.pitchDelta, 3.0f);
    // Subtracting keeps the opposite signs from cancelling: 0.5 - (-0.5) = 1, where a sum would
    // give 0, the same as two fields that were not copied.
    EXPECT_EQ(destination.forwardMove - destination.sideMove, 1.0f);
    EXPECT_EQ(destination.tick, 77u);
    EXPECT_EQ(destination.mouseX + destination.mouseY, 11);
    EXPECT_EQ(destination.joyYaw + destination.joyPitch + destination.joyForward + destination.joySide, 34);
    EXPECT_EQ(destination.joyYawRamp + destination.joyPitchRamp, 0.1875f);
    EXPECT_EQ(destination.mouseHistory[0].yaw, 0.0f) << "the ring stays with its record";
    EXPECT_EQ(destination.mouseSamples, 0u);
    EXPECT_EQ(destination.inputTic, 41);
    EXPECT_EQ(destination.flags, 0x3);
}

}  // namespace playerInputTest
