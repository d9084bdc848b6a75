#pragma once
// The cheat manager: which of the 30 cheats the options menu offers (kept
// between runs in "cm_password"), the typed codes that unlock them, the 18
// hidden cvars that mirror the game's cheat bits for the menus, the warning
// that cheats cost the achievements, and turning the costly cheats off.

#include "core/types.h"
#include "framework/kstring.h"

class qelCvar;

class qelCheatManager {
public:
    static constexpr int32 NUM_UNLOCKS = 30;
    static constexpr int32 NUM_CODES = 16;
    static constexpr int32 NUM_CHEAT_CVARS = 18;
    // The ticks a cheat's label stays on the HUD.
    static constexpr int32 LABEL_TICKS = 120;
    // The pickup item that unlocks a cheat chosen by the level it lies in.
    static constexpr int32 CHEAT_PICKUP_ITEM = 50101;
    static constexpr uint32 ALL_UNLOCKS = (1u << NUM_UNLOCKS) - 1;

    virtual ~qelCheatManager() = default;

    // Restores the unlocks from "cm_password"; Shutdown stores them there.
    virtual void Init();
    virtual void Shutdown();
    // Warns once that achievements are off from now on; the cheat bits are
    // not touched.
    virtual void NotifyCheatsEnabled();

    bool IsCheatUnlocked(int32 index) const;
    // True when the flag was clear; announced on the HUD when asked.
    bool UnlockCheat(int32 index, bool announce);
    // True when any flag of the mask was clear; announced once when asked.
    bool UnlockCheats(uint32 mask, bool announce);
    void LockCheat(int32 index);
    void LockCheats(uint32 mask);
    // The flags as a mask, bit i for index i.
    uint32 UnlockedMask() const;

    // A code typed by the player: unlocks its row's cheats, plays its sound
    // and gives its message. False when no code matches.
    virtual bool EnterCode(const char* text, qelStr* message);
    uint32 GetCodeFlags(const char* text) const;
    virtual size_t GetMaxCodeLength() const;

    // Clears the costly cheat bits and the cheats-used flag.
    void DisableCheats();
    // "<name> <on/off>\n" for state 0 or 1, the name alone otherwise.
    qelStr& GetOptionLabel(qelStr& out, int32 index, int32 state) const;
    // The cheat picked up on the current map (item 50101), with its gallery
    // entries.
    void UnlockPickupCheat(int32 mapID);

    // Getter and setter of the hidden cheat cvars.
    static const char* GetCheatCvarValue(qelCvar* cvar);
    static void OnCheatCvarChanged(qelCvar* cvar, const char* value);

private:
    uint8 m_unlocked[NUM_UNLOCKS] = {};
};

extern qelCheatManager* g_pCheatManager;
