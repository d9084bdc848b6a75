#pragma once
// The game's achievements: registered at the game's start in index order,
// then unlocked, cleared and asked about by that index. Game code unlocks
// with IsUnlocked and, when that answers false, Unlock; counters report
// their progress with SetProgress. The base reports nothing anywhere; the
// online service's achievements (social/online/socialAchievementOnline.h)
// are the instance the game uses.

#include "core/types.h"
#include "framework/array.h"

struct qelAchievementInfo {
    static constexpr int32 TITLE_SIZE = 128;
    static constexpr int32 DESCRIPTION_SIZE = 256;

    int32 index = 0;
    const char* identifier = "";  // the achievement's key on the service ("ACH_BORE")
    char title[TITLE_SIZE] = {};
    char description[DESCRIPTION_SIZE] = {};
    uint8 flag = 0;  // unused
    int32 value = 0;  // the last progress the game reported
};

class qelSocialAchievements {
public:
    static constexpr uint32 LIST_GRANULARITY = 64;

    virtual ~qelSocialAchievements() = default;

    virtual bool Init() { return false; }
    virtual void Shutdown() {}
    virtual bool Unlock(int32) { return false; }
    virtual bool Clear(int32) { return false; }
    virtual bool SetProgress(int32, int32, int32) { return false; }
    virtual bool IsUnlocked(int32) const { return false; }
    virtual const char* GetDisplayName(int32) { return nullptr; }
    // Appends a copy of the record; the list counts as registered up to it.
    virtual void Add(const qelAchievementInfo& record);
    // Something is registered and the registration is complete.
    virtual bool IsReady() const;

    // The last progress reported for the achievement (0 outside the list),
    // which counters add to.
    int32 GetProgress(int32 index) const;
    uint32 Length() const { return m_achievements.Length(); }
    const qelAchievementInfo& Record(uint32 index) const { return m_achievements[index]; }
    // Empties the list, so that a new start registers it again.
    void RemoveAll();

protected:
    // False, after the assertion every caller of a bad index gets, for an
    // index outside the list.
    bool Registered(int32 index) const;

    qelArray<qelAchievementInfo> m_achievements{LIST_GRANULARITY};
    int32 m_registeredCount = 0;
};

extern qelSocialAchievements* g_pAchievements;
