#pragma once
// The player record: one of the game object's 16 player slots, the player
// number being its index. It holds who plays (number, name, skin, state),
// the commands that drive the slot's puppet, the weapons with their ammo,
// the inventory, a mirror of the puppet's health, a few view values other
// code adds to, and the slot's share of the window. Local and remote players
// use the same record; which records are local is the game object's
// business.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "game/gameObject.h"
#include "game/player/playerInput.h"
#include "game/player/playerInventory.h"
#include "game/player/playerPrediction.h"
#include "math/vector.h"

class qelActor;
class qelBlockArchive;
class qelCvar;
class qelDict;
class qelPlayerWeapon;
class qelPuppet;
class qelRegion;
class qelRenderView;
struct ammoInfo_t;

enum playerState_t : int32 {
    PLAYER_FREE = 0,
    PLAYER_PRESENT = 1,
    PLAYER_OUTOFPLAY = 2,
    PLAYER_INLEVEL = 3,
};

// The player's part of the window, in pixels, y counted from the bottom.
struct playerViewport_t {
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
};

// One ammo type's record in a player's table.
struct playerAmmo_t {
    int32 amount = 0;
    // Seconds until a recharging type may fire again.
    float rechargeTimer = 0.0f;
    const ammoInfo_t* info = nullptr;
};

// One weapon definition's entry in a player's weapon list.
struct playerWeaponEntry_t {
    qelRef actor;
    bool owned = false;
    // Records of the player's ammo table; null when the weapon has none.
    playerAmmo_t* pAmmo = nullptr;
    playerAmmo_t* pAltAmmo = nullptr;
};

// The sounds the puppet's states play for the player; -1 plays nothing.
struct playerVoice_t {
    enum sound_t : int32 { CLIMB, PAIN, JUMP, GASP_NORMAL, GASP_EXTREME, DEATH, COUNT };
    static constexpr int32 DEFAULTS[COUNT] = {15031, 15040, 15041, 15042, 15043, 15032};

    void SetDefaults() {
        for (int32 i = 0; i < COUNT; i++) sounds[i] = DEFAULTS[i];
    }

    int32 sounds[COUNT] = {15031, 15040, 15041, 15042, 15043, 15032};
};

// Player flags this record sets or tests beyond those the puppet names.
enum playerRecordFlags_t : uint32 {
    // Weapon changes by stepping and by the best-weapon choice are refused.
    PF_MOUNTED = 0x8000,
    // The skin locks the player to one weapon.
    PF_WEAPONLOCKED = 0x100000,
};

class qelPlayer {
public:
    static constexpr const char* DEFAULT_NAME = "Unmanned Player";
    static constexpr const char* DEFAULT_SKIN = "Sorvan";
    static constexpr float BASE_HEALTH = 100.0f;
    static constexpr float MAX_HEALTH = 250.0f;
    static constexpr int32 CHANGE_DELAY = 10;
    static constexpr float TICK_SECONDS = 1.0f / 60.0f;

    qelPlayer();
    ~qelPlayer();
    qelPlayer(const qelPlayer&) = delete;
    qelPlayer& operator=(const qelPlayer&) = delete;

    // Life cycle.
    void Reset();
    void InitForActor();
    void ResetForSpawn();
    void ResetLifeState();
    void ResetActor();
    void ReleaseWeaponActors();
    // The record takes the puppet, and the puppet knows its record and id.
    void AttachPuppet(qelActor* puppet, int32 playerID);
    void SetupSkin(const char* skinName, bool allow);

    // Once per consumed command or game tick.
    void Tick();
    void UpdateViewport();
    bool TeleportToActor(int32 tag, bool effect);

    // Weapons and ammo.
    void BuildWeaponList();
    // A current weapon the list no longer gives (one taken up and lost with a
    // death) makes way for the first weapon owned, else bare hands (0).
    void HoldOwnedWeapon();
    void SpawnWeapons();
    bool CanUseWeapon(int32 index, bool force) const;
    bool HasWeapon(int32 index) const;
    void ChangeWeapon(int32 index);
    void SetCurrentWeapon(int32 index);
    void NextWeapon();
    void PrevWeapon();
    void SelectBestWeapon();
    void SelectUnderwaterWeapon();
    void RestoreSurfaceWeapon();
    bool GiveWeapon(int32 index, int32 ammo);
    bool UsesAmmo(const playerAmmo_t* ammo) const;
    playerAmmo_t* FindAmmo(const ammoInfo_t* type);
    bool GiveAmmo(playerAmmo_t* ammo, int32 amount);
    int32 GetAmmo(int32 index) const;
    int32 GetAltAmmo(int32 index) const;
    bool HasAmmo(int32 index) const;
    bool HasAltAmmo(int32 index) const;
    int32 CurrentAmmo() const { return GetAmmo(m_currentWeapon); }
    int32 CurrentAltAmmo() const { return GetAltAmmo(m_currentWeapon); }
    void ConsumeAmmo(int32 amount);
    void ConsumeAltAmmo(int32 amount);
    bool GiveHealth(float amount, bool capAtBase);
    void TickWeapons();

    // The current weapon's actor, null when its entry has none.
    qelPlayerWeapon* WeaponActor() const;
    // The actor of a weapon entry, null outside the list or without one.
    qelPlayerWeapon* WeaponActorAt(int32 index) const;
    // Arms the player by hand (tools and tests): the actor becomes the entry
    // of its weapon number (the current one when it has none), owned and
    // current. Null empties the current entry.
    void SetWeaponActor(qelPlayerWeapon* weapon);
    int32 CurrentWeaponID() const { return m_currentWeapon; }
    // The entry flags of the weapon with that id (playerWeaponFlags_t); 0
    // for a weapon the player does not hold.
    uint32 WeaponFlags(int32 weaponID) const;
    qelPuppet* Puppet() const;
    int32 WeaponCount() const { return static_cast<int32>(m_weapons.Length()); }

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

    // The save form: 17 blocks. Deserialize fails, naming the block, on a
    // damaged save and then leaves the record as far as it had read.
    void Serialize(qelBlockArchive& archive) const;
    bool Deserialize(qelBlockArchive& archive);

    qelPlayerInput m_cmd;
    qelPlayerInput m_prevCmd;
    int32 m_state = PLAYER_FREE;  // playerState_t
    qelRef m_puppet;
    int32 m_id = 0;
    qelStr m_name;
    qelStr m_skinName;
    playerVoice_t m_voice;
    int32 m_netNode = -1;
    qelArray<playerWeaponEntry_t> m_weapons{64};
    int32 m_currentWeapon = 0;
    int32 m_pendingWeapon = -1;
    int32 m_previousWeapon = -1;
    int32 m_changeDelay = 0;
    qelArray<playerAmmo_t> m_ammo{64};
    uint8 m_bAltAmmo = 0;
    uint8 m_bAutoSwitch = 1;
    float m_health = BASE_HEALTH;
    int32 m_regionIndex = -1;
    // Added to the eye by the next view set-up, which then clears it.
    qelVec3 m_viewOffset;
    // The view the play loop draws this player through; null until it has one.
    qelRenderView* m_pView = nullptr;
    // Degrees by which a scope narrows the field of view.
    float m_zoomAmount = 0.0f;
    // Seconds of flash-light left; the view is lit while above 0.
    float m_lightTime = 0.0f;
    qelPlayerInventory m_inventory;
    playerViewport_t m_viewport;
    qelArray<qelPlayerCmd> m_cmdBuffers{64};
    // Ticks taken since construction (statistics; not saved).
    int32 m_tickCount = 0;
    // -1 for none; not saved.
    int32 m_team = -1;

private:
    bool IsDead() const;
    bool Underwater() const;
    bool StepCandidate(int32 index) const;
    void StepWeapon(int32 direction);
    int32 ChooseByPriority(bool needAmmo, int32 skip) const;
    void SwitchToPending(qelPlayerWeapon& weapon);
    void StepRechargeTimers();
    void ShowCurrentWeaponMesh();
    void CheckWarpArea();
};

// The per-tick player step of the network modes: on the host each remote
// player runs its queued commands (CommandsToRun of them), every other player
// in play ticks once.
void Player_TickNetworkModePlayers();

// The "g_autoswitchnewweapon" setting copied into every record (the network
// session's reset).
void Player_CopyAutoSwitchToAll();

// The skin cvar of a local slot 0..3 ("playerskin1" to "playerskin4").
qelCvar* Player_SkinCvar(int32 localSlot);
