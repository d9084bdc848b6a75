#include "social/socialLobby.h"
#include "social/socialLobbyMgr.h"

// Without the online service the bases stand in; the online manager points
// these at its own while the service runs.
static qelSocialLobby s_lobby;
qelSocialLobby* g_pSocialLobby = &s_lobby;

static qelSocialLobbyMgr s_lobbyMgr;
qelSocialLobbyMgr* g_pSocialLobbyMgr = &s_lobbyMgr;

qelSocialLobbyEvents* g_pSocialLobbyEvents = nullptr;

void SocialLobby_UseBases() {
    g_pSocialLobby = &s_lobby;
    g_pSocialLobbyMgr = &s_lobbyMgr;
}
