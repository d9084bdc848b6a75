#pragma once
// The player record as the game object holds it: 16 of them, one per player
// id. What exists so far is what the game object reads and writes: the id and
// state, the counted puppet, the render view, the commands with the queue of
// received ones, the alternate-ammo mode and the ammo table, the team and the
// current weapon's actor (set by whoever arms the player until the weapon
// list exists). Inventory comes with the player.

#include "core/types.h"
#include "framework/array.h"
#include "game/gameObject.h"
#include "game/player/playerInput.h"
#include "math/vector.h"

class qelActor;
class qelPlayerWeapon;
class qelRenderView;
struct ammoInfo_t;

enum playerState_t : int32 {
    PLAYER_FREE = 0,
    PLAYER_PRESENT = 1,
    PLAYER_OUTOFPLAY = 2,
    PLAYER_INLEVEL = 3,
};

// The player's part of the window, in pixels.
struct playerViewport_t {
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
};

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

    // The per-command step. Until the player's weapons and viewport exist it
    // only counts the steps taken.
    void Tick() { m_tickCount++; }

    // The actor of the current weapon, null when unarmed.
    qelPlayerWeapon* WeaponActor() const;
    void SetWeaponActor(qelPlayerWeapon* weapon);
    // The current weapon's id, -1 when unarmed.
    int32 CurrentWeaponID() const;
    // The entry flags of the weapon with that id (playerWeaponFlags_t); 0
    // for a weapon the player does not hold.
    uint32 WeaponFlags(int32 weaponID) const;

    // The host's queue of received commands (m_cmdBuffers), oldest first.
    // AddCommand queues a copy when inputTic is newer than the newest queued one's;
    // returns inputTic, which the receiver keeps as the node's last.
    int32 AddCommand(int32 inputTic, const qelPlayerCmd& command);
    // The oldest queued command with its flags and position report applied
    // to the player; it stays queued. An all-zero command when there is none.
    const qelPlayerCmd& GrabNextInput();
    void PopCommand();
    // How many queued commands run this tick: a dead player catches up faster.
    int32 CommandsToRun() const;

    qelPlayerInput m_cmd;
    qelPlayerInput m_prevCmd;
    int32 m_id = 0;
    int32 m_state = PLAYER_FREE;  // playerState_t
    qelRef m_puppet;
    // -1 for none.
    int32 m_team = -1;
    qelRef m_weapon;
    // The view the play loop draws this player through; null until it has one.
    qelRenderView* m_pView = nullptr;
    playerViewport_t m_viewport;
    // Added to the eye by the next view set-up, which then clears it.
    qelVec3 m_viewOffset;
    // Degrees by which a scope narrows the field of view.
    float m_zoomAmount = 0.0f;
    // Seconds of flash-light left; the view is lit while above 0.
    float m_lightTime = 0.0f;
    qelArray<playerAmmo_t> m_ammo{64};
    uint8 m_bAltAmmo = 0;
    qelArray<qelPlayerCmd> m_cmdBuffers{64};
    int32 m_tickCount = 0;
};

// The network modes' per-tick player step: on the host each remote player
// runs its queued commands (CommandsToRun of them), every other player in
// play ticks once.
void Player_TickNetworkModePlayers();

// The client prediction's states and counters (none yet in a local game).
void PlayerPrediction_Free();
void PlayerPrediction_Reset();
// Keeps a command for replay with the number of inputs the host has not yet
// acknowledged. Until prediction replays, it only records the last call.
void PlayerPrediction_AddCommand(const qelPlayerInput& command, int32 unacknowledged);
struct playerPredictionRecord_t {
    int32 calls = 0;
    int32 unacknowledged = 0;
    qelPlayerInput command;
};
const playerPredictionRecord_t& PlayerPrediction_Recorded();
