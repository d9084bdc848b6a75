#include "social/socialAchievements.h"

#include "social/achievements.h"

namespace {

qelAchievementInfo* Entry(int32 n) {
    if (n < 0 || static_cast<uint32>(n) >= g_achievements.entries.Length()) return nullptr;
    return &g_achievements.entries[static_cast<uint32>(n)];
}

}  // namespace

bool qelSocialAchievements::Unlock(int32 n) {
    qelAchievementInfo* entry = Entry(n);
    if (!entry || entry->flag) return false;
    entry->flag = 1;
    return true;
}

bool qelSocialAchievements::IsUnlocked(int32 n) const {
    const qelAchievementInfo* entry = Entry(n);
    return entry && entry->flag;
}

void qelSocialAchievements::SetProgress(int32 n, int32 value, int32 goal) {
    qelAchievementInfo* entry = Entry(n);
    if (!entry) return;
    entry->value = value;
    if (goal > 0 && value >= goal) Unlock(n);
}

static qelSocialAchievements s_achievements;
qelSocialAchievements* g_pAchievements = &s_achievements;
