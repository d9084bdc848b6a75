/*
 * Hands the service's lobby callbacks to the qelSocialLobbyOnline the listener was built with, and
 * defines the join listener object the game shares. The forwarders touch no state of their own and
 * add no guard; identities and result codes arrive in the lobby as plain integers.
 */
#include "social/online/socialLobbiesOnlineListeners.h"

#include "social/online/socialLobbiesOnline.h"

void qelOnlineLobbyCreatedListener::OnLobbyCreated(qelOnline::Identity lobby,
                                                   qelOnline::lobbyCreateResult_t result) {
    m_lobby.OnLobbyCreated(lobby, result);
}

void qelOnlineLobbyEnteredListener::OnLobbyEntered(qelOnline::Identity lobby,
                                                   qelOnline::lobbyEnterResult_t result) {
    m_lobby.OnLobbyEntered(lobby, result);
}

void qelOnlineLobbyLeftListener::OnLobbyLeft(qelOnline::Identity lobby, qelOnline::lobbyLeftReason_t reason) {
    m_lobby.OnLobbyLeft(lobby, reason);
}

void qelOnlineLobbyMemberStateListener::OnLobbyMemberStateChanged(qelOnline::Identity lobby,
                                                                  qelOnline::Identity member,
                                                                  qelOnline::memberChange_t change) {
    m_lobby.OnLobbyMemberState(lobby, member, change);
}

void qelOnlineGameJoinRequestedListener::OnGameJoinRequested(qelOnline::Identity user,
                                                             const char* connectionString) {
    // True marks a join request; the invitation callback below passes the same arguments with
    // false, so both share one path in the lobby.
    m_lobby.OnInvitation(user, connectionString, true);
}

void qelOnlineGameInvitationListener::OnGameInvitationReceived(qelOnline::Identity user,
                                                               const char* connectionString) {
    m_lobby.OnInvitation(user, connectionString, false);
}

qelSocialLobbyJoinListenerOnline g_socialLobbyJoinListenerOnline;
// Callers go through the base type; SetPending is declared on the online type, so setting a lobby
// needs the object itself.
qelSocialLobbyJoinListener* g_pSocialLobbyJoinListener = &g_socialLobbyJoinListenerOnline;
