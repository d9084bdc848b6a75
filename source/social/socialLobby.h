#pragma once
// A lobby game on the online service: the host creates a lobby, players
// join it, the host publishes the game's data in it, and at the start every
// member connects to the owner. The base has no service: it creates and
// joins nothing and answers 0, false or an empty text.

#include "core/types.h"
#include "core/version.h"
#include "framework/kstring.h"

// The program version hosts publish under "qVersion" and the lobby search
// asks for.
constexpr int32 SOCIAL_LOBBY_VERSION[3] = {qelVersion::GAME_MAJOR, qelVersion::GAME_MINOR, qelVersion::GAME_REVISION};
constexpr const char* SOCIAL_LOBBY_VERSION_FORMAT = "%i.%i.%i";

class qelSocialLobby {
public:
    enum state_t : int32 {
        STATE_UNINITED = 0,
        STATE_CREATING = 1,
        STATE_JOINING = 2,
        STATE_INLOBBY = 3,
        STATE_CREATEFAILED = 4,
        STATE_JOINFAILED = 5,
        STATE_GAMERUNNING = 6,
    };

    // The program's lobby types; the service has its own numbering.
    enum lobbyType_t : int32 {
        LOBBY_TYPE_PUBLIC = 0,
        LOBBY_TYPE_FRIENDS = 1,
        LOBBY_TYPE_INVISIBLE = 2,
        LOBBY_TYPE_PRIVATE = 3,
    };

    virtual void SetLobbyID(uint64 id) { m_lobbyId = id; }
    virtual ~qelSocialLobby() = default;
    virtual bool Init() { return false; }
    virtual void Shutdown() {}
    virtual bool CreateNew(int32) { return false; }
    virtual bool JoinNew(uint64) { return false; }
    virtual void invite(uint64) {}
    virtual void leave() {}
    virtual void cleanUp() {}
    virtual int32 GetState() const { return m_state; }
    // No implementation sets the flag; nothing asks for it.
    virtual bool GetFlag() const { return m_flag; }
    virtual uint32 getNumMembers() { return 0; }
    virtual bool userIsOwner() { return false; }
    virtual uint64 getOwner() { return 0; }
    virtual bool getReadyState() { return false; }
    virtual void setReadyState(bool) {}
    virtual const char* getTeam() { return ""; }
    virtual void setTeam(const char*) {}
    virtual void setGameStatus(const char*, const char*) {}
    virtual void setStartGame(bool) {}
    virtual bool checkStartGame() { return false; }
    virtual uint64 getUserIDAt(uint32) { return 0; }
    virtual const char* getUserNameAt(uint32) { return ""; }
    virtual bool getUserReadyAt(uint32) { return false; }
    virtual const char* getTeamAt(uint32) { return ""; }
    virtual bool IsMember(uint64) { return false; }
    virtual const char* GetLobbyName() const { return m_name.c_str(); }
    virtual uint64 GetLobbyID() const { return m_lobbyId; }
    virtual void setLobbyName() {}
    virtual const char* GetLocalUser() { return ""; }
    // Kept in the table of operations; nothing calls it.
    virtual int32 Reserved() const { return -1; }

protected:
    uint64 m_lobbyId = 0;  // 0: none
    int32 m_state = STATE_UNINITED;
    int32 m_createType = 0;  // the type of the last CreateNew
    bool m_flag = false;
    qelStr m_name;
};

// A lobby the player asked to join from outside the game (an invitation or
// a join request), waiting for the network session's frame service. The
// base never holds one.
class qelSocialLobbyJoinListener {
public:
    virtual ~qelSocialLobbyJoinListener() = default;
    virtual void Reset() {}
    virtual bool IsPending() const { return m_pending; }
    virtual uint64 GetLobbyID() const { return m_lobbyId; }
    virtual void SetEnabled(bool) {}
    virtual bool IsEnabled() const { return m_enabled; }

protected:
    bool m_enabled = false;
    bool m_pending = false;
    uint64 m_lobbyId = 0;
};

// What the lobby tells the network session, which lives above this layer
// and installs its handler at its start. Without one nothing happens.
class qelSocialLobbyEvents {
public:
    virtual ~qelSocialLobbyEvents() = default;
    // The service closed the lobby or lost it (the service's reason).
    virtual void OnLobbyLeft(int32 reason) = 0;
    // A member left the lobby.
    virtual void OnLobbyMemberLeft(uint64 member) = 0;
};

extern qelSocialLobby* g_pSocialLobby;
extern qelSocialLobbyJoinListener* g_pSocialLobbyJoinListener;
// Null while the session has installed no handler.
extern qelSocialLobbyEvents* g_pSocialLobbyEvents;
