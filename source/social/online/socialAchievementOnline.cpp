/*
 * Sends achievement unlocks to the online service and remembers, for the current run, which were
 * sent and which are confirmed. Unlock() puts the identifier in m_pending and SendUnlock() asks
 * the service; the change listener later brings the confirmation to OnUnlocked(), which moves the
 * identifier to m_unlocked. SetProgress() takes the same path once a counter meets its target. The
 * other two listeners only write to the log. Init() has to run before a confirmation can arrive,
 * since it makes the listeners.
 */
#include "social/online/socialAchievementOnline.h"

#include "social/online/socialOnlineHeapObject.h"
#include "social/online/socialOnlineUtils.h"
#include "social/socialManager.h"

// Holds a reference to its owner, so it must be released while the owner still exists.
class qelOnlineAchChangeListener final : public qelOnline::AchievementChangeListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineAchChangeListener(qelSocialAchievementsOnline& owner) : m_owner(owner) {}
    void OnAchievementUnlocked(const char* identifier) override { m_owner.OnUnlocked(identifier); }

private:
    qelSocialAchievementsOnline& m_owner;
};

class qelOnlineAchRetrieveListener final : public qelOnline::StatsRetrieveListener, public qelOnlineHeapObject {
public:
    void OnStatsRetrieved(qelOnline::Identity) override {
        qelOnlineLogPrint("Successfully retrieved user stats and achievements\n");
    }
    void OnStatsRetrieveFailure(qelOnline::Identity, uint32 reason) override {
        qelOnlineLogPrint("Warning: failed to retrieve stats and achievements; reason = %u\n", reason);
    }
};

class qelOnlineAchStoreListener final : public qelOnline::StatsStoreListener, public qelOnlineHeapObject {
public:
    void OnStatsStored() override { qelOnlineLogPrint("Successfully stored Online service achievements\n"); }
    void OnStatsStoreFailure(uint32 reason) override {
        qelOnlineLogPrint("Online service achievements store failed; reason = %u\n", reason);
    }
};

namespace {

// Asks the factory anew at each call, so a replaced service instance is picked up; null without a
// service.
qelOnline::IStats* Stats() {
    qelOnline::IService* service = qelOnline::Factory::GetInstance();
    return service ? service->Stats() : nullptr;
}

}  // namespace

// A service started anew may be another user's: what was known of the
// last one's achievements is forgotten.
bool qelSocialAchievementsOnline::Init() {
    m_pending.clear();
    m_unlocked.clear();
    Shutdown();  // a second start listens once all the same
    return qelOnlineGuarded([this] {
        m_pChangeListener = new qelOnlineAchChangeListener(*this);
        m_pRetrieveListener = new qelOnlineAchRetrieveListener;
        m_pStoreListener = new qelOnlineAchStoreListener;
    });
}

void qelSocialAchievementsOnline::Shutdown() {
    qelOnlineRelease(m_pChangeListener);
    qelOnlineRelease(m_pRetrieveListener);
    qelOnlineRelease(m_pStoreListener);
}

bool qelSocialAchievementsOnline::IsDisabled() const { return g_pSocialManager->CheatsUsed(); }

bool qelSocialAchievementsOnline::Unlock(int32 index) {
    if (IsDisabled() || !IsReady() || !Registered(index)) return false;
    const std::string identifier = m_achievements[static_cast<uint32>(index)].identifier;
    // A repeat counts as success but sends nothing: of two accepted Unlock(3) calls in a row, just
    // the first reaches SendUnlock().
    if (m_unlocked.count(identifier) || m_pending.count(identifier)) return true;
    // Entered before the send, so that a confirmation arriving during it finds the entry to erase;
    // entered afterwards, it would stay pending.
    m_pending.insert(identifier);
    SendUnlock(identifier);
    return true;
}

// An achievement the service holds already is not set again, but the store
// is asked for all the same.
void qelSocialAchievementsOnline::SendUnlock(const std::string& identifier) {
    qelOnlineGuarded([&] {
        qelOnline::IStats* stats = Stats();
        if (!stats) return;
        bool unlocked = false;
        uint32 unlockTime = 0;
        stats->AchievementGet(identifier.c_str(), unlocked, unlockTime);
        if (unlocked) {
            m_unlocked.insert(identifier);
        } else {
            stats->AchievementSet(identifier.c_str());
        }
        stats->StatsStore();
    });
}

bool qelSocialAchievementsOnline::Clear(int32 index) {
    if (!IsReady() || !Registered(index)) return false;
    const std::string identifier = m_achievements[static_cast<uint32>(index)].identifier;
    // With the identifier gone from both sets, a later Unlock() sends it again. Cheats do not stop
    // a clear.
    m_pending.erase(identifier);
    m_unlocked.erase(identifier);
    qelOnlineGuarded([&] {
        if (qelOnline::IStats* stats = Stats()) stats->AchievementClear(identifier.c_str());
    });
    return true;
}

// The value is kept even while cheats are on, so that a counter the game
// keeps here goes on counting.
bool qelSocialAchievementsOnline::SetProgress(int32 index, int32 value, int32 target) {
    if (!IsReady() || !Registered(index)) return false;
    m_achievements[static_cast<uint32>(index)].value = value;
    if (IsDisabled()) return false;
    // With a target of 10, a value of 9 is only stored, while 10 or 12 also unlocks; repeats are
    // absorbed by Unlock().
    if (value >= target) Unlock(index);
    return true;
}

bool qelSocialAchievementsOnline::IsUnlocked(int32 index) const {
    if (!IsReady() || !Registered(index)) return false;
    const std::string identifier = m_achievements[static_cast<uint32>(index)].identifier;
    // A sent unlock counts at once, without waiting for the confirmation.
    return m_unlocked.count(identifier) != 0 || m_pending.count(identifier) != 0;
}

const char* qelSocialAchievementsOnline::GetDisplayName(int32 index) {
    if (!IsReady() || !Registered(index)) return nullptr;
    // Stays null when there is no service to ask, so callers must be ready for that even with a
    // registered index.
    const char* name = nullptr;
    qelOnlineGuarded([&] {
        if (qelOnline::IStats* stats = Stats()) name = stats->AchievementDisplayName(m_achievements[static_cast<uint32>(index)].identifier);
    });
    return name;
}

void qelSocialAchievementsOnline::OnUnlocked(const char* identifier) {
    const std::string unlocked = identifier ? identifier : "";
    m_pending.erase(unlocked);
    // insert() tells whether the identifier was new, so a second confirmation of it is not logged.
    if (m_unlocked.insert(unlocked).second) qelOnlineLogPrint("Unlocked achievement: %s\n", unlocked.c_str());
}

static qelSocialAchievementsOnline s_achievements;
qelSocialAchievements* g_pAchievements = &s_achievements;
