#include "game/player/playerInput.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/actions.h"
#include "core/assert.h"
#include "core/cvar.h"
#include "game/gameLoop.h"
#include "network/packetbuff/packetBuffer.h"

qelCvar cl_msensitivityx("cl_msensitivityx", "5", "Mouse-X sensitivity", CVF_FLOAT | CVF_SAVED, 1.0f, 10.0f);
qelCvar cl_msensitivityy("cl_msensitivityy", "5", "Mouse-Y sensitivity", CVF_FLOAT | CVF_SAVED, 1.0f, 10.0f);
qelCvar cl_mlookinvert("cl_mlookinvert", "0", "Invert mouse-look", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar cl_mousesmooth("cl_mousesmooth", "4", "Set smooth mouse threshold", CVF_INT | CVF_SAVED, 1.0f, 4.0f);
qelCvar cl_joylooksensitivity_x("cl_joylooksensitivity_x", "0.5", "Joystick Look sensitivity (x-axis)",
                                CVF_FLOAT | CVF_SAVED, 0.1f, 1.0f);
qelCvar cl_joylooksensitivity_y("cl_joylooksensitivity_y", "0.25", "Joystick Look sensitivity (y-axis)",
                                CVF_FLOAT | CVF_SAVED, 0.1f, 1.0f);
qelCvar cl_joymovesensitivity("cl_joymovesensitivity", "1", "Joystick Move sensitivity", CVF_FLOAT | CVF_SAVED, 0.1f,
                              5.0f);
qelCvar cl_joystickthreshold("cl_joystickthreshold", "4000", " ", CVF_FLOAT | CVF_SAVED, 500.0f, 10000.0f);
qelCvar cvarJoyInvertLook("cvarJoyInvertLook", "0", "Invert joystick look", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

qelPlayerInput g_playerInputs[4];

namespace {

// Mouse counts and controller look become radians at 1/2048 per unit.
constexpr float LOOK_SCALE = 1.0f / 2048.0f;
// The controller look ramps top out at the sensitivity / 128.
constexpr float RAMP_SCALE = 1.0f / 128.0f;

float Clamped(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// A stick's share of full scale at the move sensitivity; an axis at rest
// leaves the value as it is (0 after the previous tick's clear).
void ApplyMoveAxis(int32 axis, float& move) {
    if (axis == 0) return;
    move = Clamped(cl_joymovesensitivity.GetFloat() * static_cast<float>(axis) / qelPlayerInput::AXIS_SCALE, -1.0f, 1.0f);
}

// A held stick turns slowly at first: one step per event up to the cap; a
// released one starts again from nothing.
void StepRamp(int32 axis, float& ramp, float step, float cap) {
    if (axis == 0) {
        ramp = 0.0f;
        return;
    }
    ramp += step;
    if (ramp > cap) ramp = cap;
}

// The smoothing count is always written back, so the console shows what is used.
int32 MouseSmoothCount() {
    int32 n = cl_mousesmooth.GetInt();
    n = n < 1 ? 1 : (n > qelPlayerInput::MOUSE_HISTORY ? qelPlayerInput::MOUSE_HISTORY : n);
    char text[16];
    std::snprintf(text, sizeof(text), "%i", n);
    if (std::strcmp(cl_mousesmooth.GetValue(), text) != 0) cl_mousesmooth.Set(text);
    return n;
}

// A peer's look value that is not a number would spin the view for good.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

void qelPlayerInput::Build(int32 localSlot) {
    ReadButtons(localSlot);
    UpdateMouse();
    UpdateJoystick();
    tick = static_cast<uint32>(qelGame::cLocal->m_tick);
}

// A '+' action reads -1 for a press not yet seen: it is down for exactly this
// tick, and reading it leaves 0 behind.
void qelPlayerInput::ReadButtons(int32 device) {
    qelAssert(device >= 0 && device < MAX_SETS);
    if (device < 0 || device >= MAX_SETS) return;
    for (int32 i = 0; i < NUM_BUTTONS; i++) {
        if (qelActions::GetActionState(i, device) != 0) {
            buttons |= static_cast<uint16>(1u << i);
            buttonHeldTime[i]++;
        } else {
            buttonHeldTime[i] = 0;
        }
    }
}

// This tick's sample counts twice in the average: the smoothed turn runs
// ahead of a plain average, 1.25 times a single sample's speed at n = 4.
void qelPlayerInput::UpdateMouse() {
    yawDelta = static_cast<float>(mouseX) * cl_msensitivityx.GetFloat() * LOOK_SCALE;
    pitchDelta = static_cast<float>(mouseY) * cl_msensitivityy.GetFloat() * LOOK_SCALE;
    if (cl_mlookinvert.GetBool()) pitchDelta = -pitchDelta;
    mouseHistory[mouseSamples & 3] = {yawDelta, pitchDelta};
    const int32 n = MouseSmoothCount();
    if (n > 1) {
        for (int32 j = 0; j < n; j++) {
            const mouseSample_t& sample = mouseHistory[(mouseSamples - static_cast<uint32>(j)) & 3];
            yawDelta += sample.yaw;
            pitchDelta += sample.pitch;
        }
        yawDelta /= static_cast<float>(n);
        pitchDelta /= static_cast<float>(n);
    }
    mouseSamples++;
}

void qelPlayerInput::UpdateJoystick() {
    if (joyYaw == 0) joyYawRamp = 0.0f;
    if (joyPitch == 0) joyPitchRamp = 0.0f;
    const int32 pitchAxis = cvarJoyInvertLook.GetBool() ? -joyPitch : joyPitch;
    pitchDelta += static_cast<float>(pitchAxis) * joyPitchRamp * LOOK_SCALE;
    yawDelta += static_cast<float>(joyYaw) * joyYawRamp * LOOK_SCALE;
    ApplyMoveAxis(joyForward, forwardMove);
    ApplyMoveAxis(joySide, sideMove);
}

void qelPlayerInput::SetJoystickAxes(int32 yaw, int32 pitch, int32 forward, int32 side) {
    joyYaw = yaw;
    joyPitch = pitch;
    joyForward = forward;
    joySide = side;
    AccelerateJoystickLook(yaw, pitch);
}

void qelPlayerInput::AccelerateJoystickLook(int32 lookX, int32 lookY) {
    const float step = 1.0f / cl_joystickthreshold.GetFloat();
    StepRamp(lookX, joyYawRamp, step, cl_joylooksensitivity_x.GetFloat() * RAMP_SCALE);
    StepRamp(lookY, joyPitchRamp, step, cl_joylooksensitivity_y.GetFloat() * RAMP_SCALE);
}

void qelPlayerInput::Clear() {
    buttons = 0;
    yawDelta = pitchDelta = 0.0f;
    forwardMove = sideMove = 0.0f;
    mouseX = mouseY = 0;
    joyYaw = joyPitch = joyForward = joySide = 0;
}

void qelPlayerInput::RecountHeldTime(const qelPlayerInput& source) {
    for (int32 i = 0; i < NUM_BUTTONS; i++) {
        buttonHeldTime[i] = (buttons & (1u << i)) ? static_cast<uint16>(source.buttonHeldTime[i] + 1) : 0;
    }
}

qelPlayerInput& qelPlayerCmd::CopyInput(qelPlayerInput& destination, const qelPlayerInput& source) {
    destination.buttons = source.buttons;
    for (int32 i = 0; i < NUM_BUTTONS; i++) destination.buttonHeldTime[i] = source.buttonHeldTime[i];
    destination.yawDelta = source.yawDelta;
    destination.pitchDelta = source.pitchDelta;
    destination.forwardMove = source.forwardMove;
    destination.sideMove = source.sideMove;
    destination.tick = source.tick;
    destination.mouseX = source.mouseX;
    destination.mouseY = source.mouseY;
    destination.joyYaw = source.joyYaw;
    destination.joyPitch = source.joyPitch;
    destination.joyForward = source.joyForward;
    destination.joySide = source.joySide;
    destination.joyYawRamp = source.joyYawRamp;
    destination.joyPitchRamp = source.joyPitchRamp;
    return destination;
}

void qelPlayerCmd::Write(qelPacketBuffer& buffer) const { Write(*this, buffer); }

void qelPlayerCmd::Read(qelPacketBuffer& buffer) { Read(*this, buffer); }

void qelPlayerCmd::Write(const qelPlayerInput& input, qelPacketBuffer& buffer) {
    buffer.WriteVarInt(input.buttons);
    buffer.WriteFloat(input.yawDelta);
    buffer.WriteFloat(input.pitchDelta);
    buffer.WriteFloat(input.forwardMove);
    buffer.WriteFloat(input.sideMove);
}

// Only the ten button bits exist; anything above them from a peer is dropped.
void qelPlayerCmd::Read(qelPlayerInput& input, qelPacketBuffer& buffer) {
    input.buttons = static_cast<uint16>(buffer.ReadVarInt() & ((1u << NUM_BUTTONS) - 1));
    input.yawDelta = FiniteOrZero(buffer.ReadFloat());
    input.pitchDelta = FiniteOrZero(buffer.ReadFloat());
    input.forwardMove = Clamped(FiniteOrZero(buffer.ReadFloat()), -1.0f, 1.0f);
    input.sideMove = Clamped(FiniteOrZero(buffer.ReadFloat()), -1.0f, 1.0f);
}

void qelPlayerCmd::WritePositionReport(qelPacketBuffer& buffer) const {
    buffer.WriteFloat(origin.x);
    buffer.WriteFloat(origin.y);
    buffer.WriteFloat(origin.z);
    buffer.WriteInt16(regionIndex);
    buffer.WriteFloat(pitch);
    buffer.WriteFloat(yaw);
}

void qelPlayerCmd::ReadPositionReport(qelPacketBuffer& buffer) {
    origin.x = buffer.ReadFloat();
    origin.y = buffer.ReadFloat();
    origin.z = buffer.ReadFloat();
    regionIndex = buffer.ReadInt16();
    pitch = buffer.ReadFloat();
    yaw = buffer.ReadFloat();
}

bool qelPlayerCmd::PositionReportUsable() const {
    return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z) && std::isfinite(pitch) &&
           std::isfinite(yaw);
}
