#pragma once
// Unlocking the game's achievements by their index in g_achievements. An
// index outside the list is refused. (The online service's own reporting
// comes with the networking; this keeps the flags and the progress.)

#include "core/types.h"

class qelSocialAchievements {
public:
    virtual ~qelSocialAchievements() = default;

    // Marks entry n unlocked; true when this call set it.
    virtual bool Unlock(int32 n);
    virtual bool IsUnlocked(int32 n) const;
    // Progress toward entry n: the value is kept, and the entry unlocks once
    // it reaches the goal (a goal of 0 or less never unlocks).
    virtual void SetProgress(int32 n, int32 value, int32 goal);
};

extern qelSocialAchievements* g_pAchievements;
