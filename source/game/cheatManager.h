#pragma once
// The cheat manager as the game flow sees it. Debug commands that change
// the game's course report themselves here: a game played that way earns no
// achievements. The cheat codes and unlocks come with the cheat manager.

#include "core/types.h"

class qelCheatManager {
public:
    virtual ~qelCheatManager() = default;

    // Achievements are off from now on; the cheat bits are not touched.
    virtual void NotifyCheatsEnabled() { m_bCheatsUsed = true; }
    // Reads the unlocked cheats at start; stores them at shutdown (nothing
    // to read or store until the cheat codes exist).
    virtual void Init() {}
    virtual void Shutdown() {}
    // Makes the cheats of the mask available. Until the cheat codes exist
    // the stand-in only gathers the bits it was given.
    virtual void UnlockCheats(uint32 mask) { m_unlockedCheats |= mask; }

    bool m_bCheatsUsed = false;
    uint32 m_unlockedCheats = 0;
};

extern qelCheatManager* g_pCheatManager;
