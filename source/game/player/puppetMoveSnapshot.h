#pragma once
// The puppet's movement state as a client's prediction saves it before a
// replay and puts it back afterwards. The origin and angles are saved but
// not put back: the next delta frame from the host brings them.

#include "game/player/puppet.h"

class qelRegion;

// The movement floats from jumpSpeed to airUsed, in the puppet's order: the
// snapshot and the save form take them as one run.
inline constexpr float qelPuppet::*PUPPET_MOTION_FIELDS[] = {
    &qelPuppet::jumpSpeed,      &qelPuppet::strafeRoll, &qelPuppet::bobRoll,    &qelPuppet::bobPitch,
    &qelPuppet::bobYaw,         &qelPuppet::bobWeight,  &qelPuppet::lookPitch,  &qelPuppet::climbSpeed,
    &qelPuppet::climbPullTime,  &qelPuppet::airTimer,   &qelPuppet::swimKick,   &qelPuppet::waterPhase,
    &qelPuppet::waterPhaseRate, &qelPuppet::airUsed,
};

struct puppetMoveSnapshot_t {
    static constexpr int32 SNAPSHOT_SPRINGS = 5;

    int32 gameTicks = 0;
    qelVec3 origin;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    uint32 playerFlags = 0;
    // jumpSpeed to airUsed, in the puppet's order.
    float motion[14] = {};
    bool climbHand = false;
    float pitchKick = 0.0f;
    uint32 spareA = 0;
    uint32 spareB = 0;
    qelVec3 ledgeTarget;
    float ledgeProgress = 0.0f;
    qelViewSpring springs[SNAPSHOT_SPRINGS] = {
        {0.1f, 16.0f, 10.0f}, {0.1f, 16.0f, 10.0f}, {0.1f, 16.0f, 10.0f},
        {0.1f, 16.0f, 10.0f}, {0.1f, 16.0f, 10.0f},
    };
    uint8 state = PS_GROUND;
    playerMoveDef_t standingDef;
    playerMoveDef_t crouchingDef;
    playerMoveDef_t swimmingDef;
    playerMoveDef_t activeDef;
    float walkSpeeds[4] = {};
    float jumpPadProgress = 0.0f;
    qelRegion* jumpPadRegion = nullptr;
    qelVec3 jumpPadStart;
    float jumpPadYaw = 0.0f;
    qelQuat deathViewRotation;
    int32 deathTick = 0;
    float burningSeconds = 0.0f;
    float boreSeconds = 0.0f;
    // The spring bob's velocity, view height, destination height, decay,
    // strong and weak damping, then its vertical speed.
    float springBob[7] = {};
    qelVec3 velocity;
    uint32 movementFlags = 0;
    qelRegion* region = nullptr;
};
