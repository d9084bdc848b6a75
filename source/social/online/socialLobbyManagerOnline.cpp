/*
 * Runs the lobby search as a two-stage exchange with the service's matchmaking. A refresh sends
 * the filters and a list request; the list callback fills m_entries with placeholders and asks for
 * the data of the lobbies found; a data callback then rewrites the matching entry and raises
 * m_updated. While m_status is STATUS_REFRESHING another refresh is ignored, and the list callback
 * sets it back to idle. Init has to make the two listeners before a refresh, since the answers
 * come through them.
 */
#include "social/online/socialLobbyManagerOnline.h"

#include <cstdio>

#include "social/online/socialOnlineHeapObject.h"
#include "core/pakFile.h"
#include "social/online/socialLobbiesOnline.h"
#include "social/online/socialOnlineUtils.h"

class qelOnlineLobbyDataListener final : public qelOnline::LobbyDataListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineLobbyDataListener(qelSocialLobbyMgrOnline& owner) : m_owner(owner) {}
    void OnLobbyDataUpdated(qelOnline::Identity lobby, qelOnline::Identity member) override {
        m_owner.OnLobbyDataUpdated(lobby, member);
    }

private:
    qelSocialLobbyMgrOnline& m_owner;
};

class qelOnlineLobbyListListener final : public qelOnline::LobbyListListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineLobbyListListener(qelSocialLobbyMgrOnline& owner) : m_owner(owner) {}
    void OnLobbyList(uint32 lobbyCount, bool ioFailure) override { m_owner.OnLobbyList(lobbyCount, ioFailure); }

private:
    qelSocialLobbyMgrOnline& m_owner;
};

namespace {

constexpr uint32 VALUE_BYTES = qelSocialLobbyOnline::VALUE_BYTES;

qelOnline::IMatchmaking* Matchmaking() {
    qelOnline::IService* service = qelOnline::Factory::GetInstance();
    return service ? service->Matchmaking() : nullptr;
}

// The %llu format needs exactly unsigned long long, whatever type uint64 is on the platform.
unsigned long long Printed(uint64 id) { return static_cast<unsigned long long>(id); }

// Answers an empty string instead of null when there is no pak file or no key, so the filter is
// always handed a string.
const char* ArchiveKey() {
    const char* key = g_pPakFile ? g_pPakFile->GetArchiveKey() : nullptr;
    return key ? key : "";
}

qelStr ReadValue(qelOnline::IMatchmaking& matchmaking, uint64 lobbyId, const char* key) {
    // Starts empty, so a call that writes nothing reads as an empty value. The last byte is set
    // after the call, so the text ends within the buffer whatever was copied.
    char value[VALUE_BYTES] = "";
    matchmaking.LobbyCopyData(lobbyId, key, value, sizeof(value));
    value[sizeof(value) - 1] = '\0';
    return qelStr(value);
}

}  // namespace

// A service started anew lists its own lobbies: the last one's are gone.
void qelSocialLobbyMgrOnline::Init() {
    Shutdown();  // a second start listens once all the same
    m_entries.Empty();
    m_updated = false;
    m_status = STATUS_IDLE;
    // An error in making either listener ends as STATUS_FAILED; a first listener already made
    // stays in its member until Shutdown releases it.
    const bool made = qelOnlineGuarded([this] {
        m_pDataListener = new qelOnlineLobbyDataListener(*this);
        m_pListListener = new qelOnlineLobbyListListener(*this);
    });
    if (!made) m_status = STATUS_FAILED;
}

void qelSocialLobbyMgrOnline::Shutdown() {
    qelOnlineRelease(m_pListListener);
    qelOnlineRelease(m_pDataListener);
}

void qelSocialLobbyMgrOnline::refresh(bool versionFilter, bool packageFilter, bool sortByPlayers) {
    if (m_status == STATUS_REFRESHING) return;
    const bool asked = qelOnlineGuarded([&] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        // Without matchmaking the old list and status stay as they are, because nothing has been
        // changed yet.
        if (!matchmaking) return;
        qelOnlineLogPrint("Requesting lobby list\n");
        // Set before the request goes out. If a later step fails, the guard answers false and the
        // status becomes STATUS_FAILED, which does not block the next refresh as STATUS_REFRESHING
        // would.
        m_status = STATUS_REFRESHING;
        m_entries.Empty();
        // The filters come before ListRequest because they shape the request it sends.
        if (versionFilter) {
            char version[32];
            std::snprintf(version, sizeof(version), SOCIAL_LOBBY_VERSION_FORMAT, SOCIAL_LOBBY_VERSION[0],
                          SOCIAL_LOBBY_VERSION[1], SOCIAL_LOBBY_VERSION[2]);
            matchmaking->ListFilterString("qVersion", version, qelOnline::COMPARE_EQUAL);
        }
        if (packageFilter) matchmaking->ListFilterString("qQPF", ArchiveKey(), qelOnline::COMPARE_EQUAL);
        if (sortByPlayers) matchmaking->ListFilterNearValue("qPlayers", SORT_PLAYERS_NEAR);
        matchmaking->ListRequest(false);
    });
    if (!asked) m_status = STATUS_FAILED;
}

void qelSocialLobbyMgrOnline::OnLobbyList(uint32 lobbyCount, bool ioFailure) {
    m_entries.Empty();
    // Idle again even after a failed request, so a new refresh is possible; the failure leaves an
    // empty list.
    m_status = STATUS_IDLE;
    if (ioFailure) return;
    qelOnlineLogPrint("Requesting data for %u retrieved lobbies\n", lobbyCount);
    qelOnlineGuarded([this, lobbyCount] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (!matchmaking) return;
        for (uint32 i = 0; i < lobbyCount; i++) {
            qelSocialLobbyEntry entry;
            entry.lobbyId = matchmaking->ListLobbyAt(i);
            char name[VALUE_BYTES];
            // Stands in until the data arrives: lobby 42 is named "Lobby 42" and displayed as
            // "Requesting data from Lobby 42...".
            std::snprintf(name, sizeof(name), "Lobby %llu", Printed(entry.lobbyId));
            entry.name = name;
            entry.display = qelStr::Format("Requesting data from %s...", name);
            // Pushed before the data request, so the update finds an entry to fill.
            m_entries.Push(entry);
            matchmaking->LobbyDataRequest(entry.lobbyId);
            qelOnlineLogPrint("LobbyListListener: Requesting data for %s\n", name);
        }
    });
}

void qelSocialLobbyMgrOnline::OnLobbyDataUpdated(uint64 lobbyId, uint64) {
    // The joined lobby is told first and whatever the search list holds, because it need not be
    // among the entries.
    g_socialLobbyOnline.OnLobbyDataUpdated(lobbyId);
    if (lobbyId == 0) return;
    qelOnlineLogPrint("Received data update for lobby %llu\n", Printed(lobbyId));
    qelOnlineGuarded([this, lobbyId] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (!matchmaking) return;
        bool found = false;
        for (uint32 i = 0; i < m_entries.Length(); i++) {
            // The loop does not stop at a match, so a lobby listed twice has both entries read.
            if (m_entries[i].lobbyId != lobbyId) continue;
            ReadEntry(*matchmaking, m_entries[i]);
            found = true;
        }
        // Raised after the reading, so an update whose reading fails does not announce itself.
        if (found) m_updated = true;
    });
}

void qelSocialLobbyMgrOnline::ReadEntry(qelOnline::IMatchmaking& matchmaking, qelSocialLobbyEntry& entry) {
    entry.name = ReadValue(matchmaking, entry.lobbyId, "name");
    entry.players = qelSocialLobbyOnline::NumberInText(ReadValue(matchmaking, entry.lobbyId, "qPlayers").c_str());
    entry.maxPlayers =
        qelSocialLobbyOnline::NumberInText(ReadValue(matchmaking, entry.lobbyId, "qMaxPlayers").c_str());
    entry.map = ReadValue(matchmaking, entry.lobbyId, "qMap");
    entry.gameMode = ReadValue(matchmaking, entry.lobbyId, "qGamemode");
    entry.version = ReadValue(matchmaking, entry.lobbyId, "qVersion");
    entry.packageKey = ReadValue(matchmaking, entry.lobbyId, "qQPF");
    entry.modList = ReadValue(matchmaking, entry.lobbyId, "qModList");
    qelOnlineLogPrint("Name for lobby %llu is now '%s'\n", Printed(entry.lobbyId), entry.name.c_str());
    // Version "1.0.0", name "Duel", 3 of 8 players, map "m1" and mode "ctf" give "[1.0.0] Duel
    // (3/8) : m1 : ctf"; a mod list "x" adds " (x)". The hosts' texts are arguments here, never
    // the format.
    if (entry.modList.IsEmpty()) {
        entry.display = qelStr::Format("[%s] %s (%d/%d) : %s : %s", entry.version.c_str(), entry.name.c_str(),
                                       entry.players, entry.maxPlayers, entry.map.c_str(), entry.gameMode.c_str());
    } else {
        entry.display = qelStr::Format("[%s] %s (%d/%d) : %s : %s (%s)", entry.version.c_str(), entry.name.c_str(),
                                       entry.players, entry.maxPlayers, entry.map.c_str(), entry.gameMode.c_str(),
                                       entry.modList.c_str());
    }
}

// Answers 0 for an index past the end, such as a selection kept from before a refresh emptied the
// list.
uint64 qelSocialLobbyMgrOnline::GetLobbyID(uint32 index) const {
    return index < m_entries.Length() ? m_entries[index].lobbyId : 0;
}

// The text belongs to the entry, so it must not be kept across a refresh or a data update, which
// empty or rewrite the entry.
const char* qelSocialLobbyMgrOnline::GetLobbyName(uint32 index) const {
    return index < m_entries.Length() ? m_entries[index].name.c_str() : "";
}

// Asked live: the published "qPlayers" lags behind joins and leaves.
const char* qelSocialLobbyMgrOnline::getPlayerCount(uint32 index) {
    // Cleared first, so a bad index, a missing service or an error answers empty text and not the
    // previous lobby's count.
    m_playerCount[0] = '\0';
    if (index >= m_entries.Length()) return m_playerCount;
    const uint64 lobbyId = m_entries[index].lobbyId;
    qelOnlineGuarded([this, lobbyId] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (!matchmaking) return;
        const uint32 members = matchmaking->LobbyMemberCount(lobbyId);
        const uint32 maxMembers = matchmaking->LobbyMaxMembers(lobbyId);
        // Two ten-digit numbers, the separator and the terminator take 24 of the 32 bytes. For 3
        // members of 8 the text is "3 / 8", and it lasts until the next call.
        std::snprintf(m_playerCount, sizeof(m_playerCount), "%u / %u", members, maxMembers);
    });
    return m_playerCount;
}

qelSocialLobbyMgrOnline g_socialLobbyMgrOnline;
