#pragma once
// The player's pawn class. Its class record, its place among the actors,
// the player record it belongs to and the view it gives exist so far: the
// factory makes one for type 20000, and the object walk and saves tell
// puppets apart by it, and its view kicks are kept. Movement, input and
// weapons come with the player.

#include "game/actor.h"

class qelPlayer;
class qelRenderView;

// The movement states the player record tests.
enum puppetState_t : uint8 {
    PS_GROUND = 0,
    PS_AIR = 1,
    PS_UNDERWATER = 4,
    PS_DEAD = 8,
};

enum playerFlags_t : uint32 {
    PF_NOCLIP = 0x1,
    PF_FLY = 0x2,
    PF_DEAD = 0x4,
    PF_GOD = 0x8,
    PF_JUMPING = 0x10,
    PF_HASJUMPED = 0x20,
    PF_INWARPAREA = 0x40,
    PF_CLIMBTHRUST = 0x80,
    PF_NOAIRFRICTION = 0x100,
    PF_CRAWLING = 0x200,
    // The death camera owns the view's eye and angles.
    PF_DEATHCAMERA = 0x800,
    // A death cinematic plays: the death camera does not orbit.
    PF_DEATHCINEMATIC = 0x40000,
    PF_RESPAWNWAIT = 0x80000,
    PF_HIDEWEAPON = 0x200000,
};

class qelPuppet : public qelActor {
    QEL_DECLARE_CLASS(qelPuppet)
public:
    // Fills the player's view from the eye, the player's viewport and the
    // field of view, rebuilds its matrices and hands it to the scene.
    virtual void SetupView(qelRenderView& view);

    uint32 PlayerFlags = 0;  // playerFlags_t
    // Angles added to the view until the player's view code decays them;
    // a blast from the own weapon and a thrown object's hit set them.
    float viewKickYaw = 0.0f;
    float viewKickPitch = 0.0f;
    float viewKickRoll = 0.0f;
    qelPlayer* m_pPlayer = nullptr;
    // The movement state (puppetState_t).
    uint8 state = 0;
    float jumpScale = 1.0f;
    // Multiplies the posture speeds.
    float speedScale = 1.0f;

    // Back to standing still on the ground. Until the movement states
    // exist the calls are only counted.
    void ResetMovement() { m_resetMovementCalls++; }
    int32 m_resetMovementCalls = 0;
    // Moves the puppet to the place, facing yaw, into the region (-1 for
    // none found); the effect flag asks for the teleport's flash.
    void Teleport(const qelVec3& origin, float yaw, int32 regionIndex, bool effect);

private:
    void PlaceEye(qelRenderView& view);
};
