#pragma once
// A lobby game on the online service: the host creates a lobby, players
// join it, the host publishes the game's data in it, and at the start every
// member connects to the owner. The base has no service: it creates and
// joins nothing and answers 0, false or an empty text.

#include "core/types.h"
#include "framework/kstring.h"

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

protected:
    uint64 m_lobbyId = 0;  // 0: none
    int32 m_state = STATE_UNINITED;
    int32 m_createType = 0;  // the type of the last CreateNew
    qelStr m_name;
};

extern qelSocialLobby* g_pSocialLobby;
