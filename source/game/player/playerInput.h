#pragma once
// One player's input for one tick. Each local slot's record is built once per
// game tick from the key-binding actions, the mouse and a controller; its
// command part then drives the player's puppet, travels to the host and
// comes back as the host's echo. The puppet reads only commands, never a
// device, so local, remote and predicted players move through the same code.

#include "core/types.h"
#include "math/vector.h"

class qelPacketBuffer;

// The ten buttons of a command; bit i is key-binding action i.
enum playerButtons_t : uint16 {
    BC_ATTACK = 0x1,
    BC_JUMP = 0x2,
    BC_FORWARD = 0x4,
    BC_BACKWARD = 0x8,
    BC_STRAFELEFT = 0x10,
    BC_STRAFERIGHT = 0x20,
    BC_CROUCH = 0x40,
    BC_ALTFIRE = 0x80,
    BC_SCOPEZOOMIN = 0x100,
    BC_SCOPEZOOMOUT = 0x200,
};

struct qelPlayerInput {
    static constexpr int32 NUM_BUTTONS = 10;
    static constexpr int32 MOUSE_HISTORY = 4;
    // Full scale of a controller axis as the input layer reports it.
    static constexpr float AXIS_SCALE = 32767.0f;

    struct mouseSample_t {
        float yaw = 0.0f;
        float pitch = 0.0f;
    };

    // Reads the slot's buttons, turns the mouse and the controller into look
    // and move values and stamps the game's tick.
    void Build(int32 localSlot);
    void ReadButtons(int32 device);
    void UpdateMouse();
    void UpdateJoystick();
    // A controller-axes event: the four raw axes, then the look ramps.
    void SetJoystickAxes(int32 yaw, int32 pitch, int32 forward, int32 side);
    void AccelerateJoystickLook(int32 lookX, int32 lookY);
    // Drops what lasts one tick; held times, tick, ramps and the mouse ring stay.
    void Clear();
    // Held times counted on from the source command's for this record's buttons.
    void RecountHeldTime(const qelPlayerInput& source);

    // The command part: buttons to joyPitchRamp.
    uint16 buttons = 0;
    uint16 buttonHeldTime[NUM_BUTTONS] = {};
    float yawDelta = 0.0f;
    float pitchDelta = 0.0f;
    float forwardMove = 0.0f;
    float sideMove = 0.0f;
    uint32 tick = 0;
    int32 mouseX = 0;
    int32 mouseY = 0;
    int32 joyYaw = 0;
    int32 joyPitch = 0;
    int32 joyForward = 0;
    int32 joySide = 0;
    float joyYawRamp = 0.0f;
    float joyPitchRamp = 0.0f;
    // Stays with the record it belongs to.
    mouseSample_t mouseHistory[MOUSE_HISTORY];
    uint32 mouseSamples = 0;
};

// A received command as the host queues it.
struct qelPlayerCmd : qelPlayerInput {
    enum cmdFlags_t : uint8 {
        CMD_ALTAMMO = 0x1,
        CMD_POSITION = 0x2,
    };
    // The position report: three floats, a 16-bit region index and two floats.
    static constexpr int32 POSITION_REPORT_SIZE = 22;

    // Copies the command part only and returns the destination.
    static qelPlayerInput& CopyInput(qelPlayerInput& destination, const qelPlayerInput& source);

    // The network form: buttons as a varint, then the four look and move
    // values. Reading fills those five fields only; values from a peer that
    // are not finite read as 0, and moves stay inside -1..1.
    void Write(qelPacketBuffer& buffer) const;
    void Read(qelPacketBuffer& buffer);
    static void Write(const qelPlayerInput& input, qelPacketBuffer& buffer);
    static void Read(qelPlayerInput& input, qelPacketBuffer& buffer);

    void WritePositionReport(qelPacketBuffer& buffer) const;
    void ReadPositionReport(qelPacketBuffer& buffer);
    // Origin and angles all finite: a report that may be applied.
    bool PositionReportUsable() const;

    int32 inputTic = 0;
    uint8 flags = 0;
    qelVec3 origin;
    int16 regionIndex = 0;
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// The four local slots' records.
extern qelPlayerInput g_playerInputs[4];
