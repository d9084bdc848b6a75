#include "social/socialLobby.h"
#include "social/socialLobbyMgr.h"

// No lobbies on the service yet: the bases stand in.
static qelSocialLobby s_lobby;
qelSocialLobby* g_pSocialLobby = &s_lobby;

static qelSocialLobbyMgr s_lobbyMgr;
qelSocialLobbyMgr* g_pSocialLobbyMgr = &s_lobbyMgr;
