#include "social/socialAchievements.h"

void qelSocialAchievements::Add(const qelAchievementInfo& record) {
    m_achievements.Push(record);
    m_registeredCount = static_cast<int32>(m_achievements.Length());
}

bool qelSocialAchievements::IsReady() const {
    return m_achievements.Length() > 0 && m_registeredCount == static_cast<int32>(m_achievements.Length());
}

int32 qelSocialAchievements::GetProgress(int32 index) const {
    return index >= 0 && static_cast<uint32>(index) < m_achievements.Length()
               ? m_achievements[static_cast<uint32>(index)].value
               : 0;
}

void qelSocialAchievements::RemoveAll() {
    m_achievements.Empty();
    m_registeredCount = 0;
}

// The list's own check would let an index between its length and its
// storage through; outside the list nothing is read.
bool qelSocialAchievements::Registered(int32 index) const {
    if (index >= 0 && static_cast<uint32>(index) < m_achievements.Length()) return true;
    Assert_Fail("index < m_dwSize", __FILE__, __LINE__);
    return false;
}
