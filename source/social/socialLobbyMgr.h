#pragma once
// The lobbies hosts have published on the online service, for the lobby
// search menu: a search fills one entry per lobby with the values its host
// published. The base has no service: it finds nothing.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"

struct qelSocialLobbyEntry {
    uint64 lobbyId = 0;
    qelStr name;
    int32 players = 0;
    int32 maxPlayers = 0;
    qelStr map;
    qelStr gameMode;
    qelStr version;
    qelStr modList;
    qelStr packageKey;
    qelStr display;  // the line the menu shows
};

class qelSocialLobbyMgr {
public:
    enum status_t : int32 {
        STATUS_NO_SERVICE = 0,
        STATUS_IDLE = 1,
        STATUS_REFRESHING = 2,
        STATUS_FAILED = 4,
    };

    virtual ~qelSocialLobbyMgr() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void refresh(bool, bool, bool) {}
    virtual int32 GetStatus() const { return m_status; }
    virtual uint32 NumLobbies() const { return 0; }
    virtual uint64 GetLobbyID(uint32) const { return 0; }
    // The caller passes an index below NumLobbies.
    virtual const qelSocialLobbyEntry& GetLobbyEntry(uint32 index) const { return m_entries[index]; }
    virtual const char* GetLobbyName(uint32) const { return ""; }
    virtual const char* getPlayerCount(uint32) { return ""; }

    bool IsUpdated() const { return m_updated; }
    void ClearUpdated() { m_updated = false; }

protected:
    qelArray<qelSocialLobbyEntry> m_entries;
    int32 m_status = STATUS_NO_SERVICE;
    bool m_updated = false;  // an entry received its data since the menu last drew
};

extern qelSocialLobbyMgr* g_pSocialLobbyMgr;

// Points g_pSocialLobby and g_pSocialLobbyMgr back at the bases: no lobby
// service.
void SocialLobby_UseBases();
