#pragma once
// The player record as the game object holds it: 16 of them, one per player
// id. What exists so far is what the game object reads and writes: the id and
// state, the counted puppet, the render view, the commands and the ammo table.
// Weapons, inventory and input building come with the player.

#include "core/types.h"
#include "framework/array.h"
#include "game/gameObject.h"
#include "math/vector.h"
#include "renderer/renderView.h"

class qelActor;
struct ammoInfo_t;

enum playerState_t : int32 {
    PLAYER_FREE = 0,
    PLAYER_PRESENT = 1,
    PLAYER_OUTOFPLAY = 2,
    PLAYER_INLEVEL = 3,
};

// One tick's input command. Its input part is what moves from the local input
// record into the player and from the current command into the previous one.
struct qelPlayerCmd {
    struct input_t {
        uint32 buttons = 0;
        float lookX = 0.0f;
        float lookY = 0.0f;
        float moveForward = 0.0f;
        float moveSide = 0.0f;
        int32 tick = 0;
    };

    void CopyInput(const qelPlayerCmd& other) { input = other.input; }

    input_t input;
};

// One device set's input of the current tick.
struct qelPlayerInput {
    static constexpr int32 NUM_HELD = 10;

    // The values that only last one tick.
    void ClearTickValues() {
        buttons = 0;
        lookX = lookY = 0.0f;
        moveForward = moveSide = 0.0f;
    }

    uint32 buttons = 0;
    int32 held[NUM_HELD] = {};
    float lookX = 0.0f;
    float lookY = 0.0f;
    float moveForward = 0.0f;
    float moveSide = 0.0f;
    int32 tick = 0;
    int32 mouseDelta[2] = {};
    int32 controllerAxes[4] = {};
    float lookSpeed = 0.0f;
};

extern qelPlayerInput g_playerInputs[4];

// One ammo type's count in a player's table.
struct playerAmmo_t {
    int32 count = 0;
    int32 value = 0;
    const ammoInfo_t* info = nullptr;
};

class qelPlayer {
public:
    // Back to a free record without a puppet.
    void Reset();
    // Readies the record for the puppet it has just been given. Nothing to
    // ready until the player carries weapons.
    void InitForActor() {}
    // Lets go of the weapon actors the record holds (none yet).
    void ReleaseWeaponActors() {}
    // The record takes the puppet, and the puppet knows its record and id.
    void AttachPuppet(qelActor* puppet, int32 playerID);

    qelPlayerCmd m_cmd;
    qelPlayerCmd m_prevCmd;
    int32 m_id = 0;
    int32 m_state = PLAYER_FREE;  // playerState_t
    qelRef m_puppet;
    // The view the play loop draws this player through; null until it has one.
    qelRenderView* m_pView = nullptr;
    qelArray<playerAmmo_t> m_ammo{64};
};

// The client prediction's states and counters (none yet in a local game).
void PlayerPrediction_Free();
void PlayerPrediction_Reset();
