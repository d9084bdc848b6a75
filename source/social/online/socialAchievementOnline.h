#pragma once
// The game's achievements on the online service. An unlock is sent once and
// stays pending until the service confirms it; nothing is read back at
// start, so the sets start empty in every run. While cheats are on nothing
// is unlocked, though progress is still counted.

#include <set>
#include <string>

#include "social/socialAchievements.h"

class qelOnlineAchChangeListener;
class qelOnlineAchRetrieveListener;
class qelOnlineAchStoreListener;

class qelSocialAchievementsOnline final : public qelSocialAchievements {
public:
    bool Init() override;
    void Shutdown() override;
    bool Unlock(int32 index) override;
    bool Clear(int32 index) override;
    bool SetProgress(int32 index, int32 value, int32 target) override;
    bool IsUnlocked(int32 index) const override;
    const char* GetDisplayName(int32 index) override;

    // The service confirmed an unlock.
    void OnUnlocked(const char* identifier);

private:
    bool IsDisabled() const;
    void SendUnlock(const std::string& identifier);

    qelOnlineAchChangeListener* m_pChangeListener = nullptr;
    qelOnlineAchRetrieveListener* m_pRetrieveListener = nullptr;
    qelOnlineAchStoreListener* m_pStoreListener = nullptr;
    std::set<std::string> m_pending;   // sent, not yet confirmed
    std::set<std::string> m_unlocked;  // known to be unlocked
};
