/*
 * Connects the service's callback interfaces to the lobby, and keeps the lobby a player is to join
 * until the session picks it up. A listener holds a reference to the lobby, not ownership, so the
 * lobby must outlive it. Deriving from qelOnlineHeapObject as well makes new and delete use the
 * online heap. The join listener is no service callback but a small store: SetPending fills it and
 * Reset empties it.
 */
#pragma once
// The lobby's six listeners on the online service, each passing its
// callback to the lobby, and the join listener that carries a lobby the
// player was invited to (or asked to join) to the network session.

#include "social/online/socialOnlineHeapObject.h"
#include "social/online/qelOnline.h"
#include "social/socialLobby.h"

// The listeners hold references, so a declaration is enough here; the callbacks that need the full
// class are defined in the source file.
class qelSocialLobbyOnline;

// A create or join request sent and not yet answered.
struct qelOnlineRequestFlag {
    bool pending = false;
};

class qelOnlineLobbyCreatedListener final : public qelOnline::LobbyCreatedListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineLobbyCreatedListener(qelSocialLobbyOnline& lobby) : m_lobby(lobby) {}
    void OnLobbyCreated(qelOnline::Identity lobby, qelOnline::lobbyCreateResult_t result) override;

    // Lives in the listener, so releasing the listener drops the mark with it and a new one starts
    // with nothing pending.
    qelOnlineRequestFlag request;

private:
    qelSocialLobbyOnline& m_lobby;
};

class qelOnlineLobbyEnteredListener final : public qelOnline::LobbyEnteredListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineLobbyEnteredListener(qelSocialLobbyOnline& lobby) : m_lobby(lobby) {}
    void OnLobbyEntered(qelOnline::Identity lobby, qelOnline::lobbyEnterResult_t result) override;

    // Separate from the create listener's flag, so a create and a join are tracked independently.
    qelOnlineRequestFlag request;

private:
    qelSocialLobbyOnline& m_lobby;
};

class qelOnlineLobbyLeftListener final : public qelOnline::LobbyLeftListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineLobbyLeftListener(qelSocialLobbyOnline& lobby) : m_lobby(lobby) {}
    void OnLobbyLeft(qelOnline::Identity lobby, qelOnline::lobbyLeftReason_t reason) override;

private:
    qelSocialLobbyOnline& m_lobby;
};

class qelOnlineLobbyMemberStateListener final : public qelOnline::LobbyMemberStateListener, public qelOnlineHeapObject {
public:
    explicit qelOnlineLobbyMemberStateListener(qelSocialLobbyOnline& lobby) : m_lobby(lobby) {}
    void OnLobbyMemberStateChanged(qelOnline::Identity lobby, qelOnline::Identity member,
                                   qelOnline::memberChange_t change) override;

private:
    qelSocialLobbyOnline& m_lobby;
};

class qelOnlineGameJoinRequestedListener final : public qelOnline::GameJoinRequestedListener,
                                                 public qelOnlineHeapObject {
public:
    explicit qelOnlineGameJoinRequestedListener(qelSocialLobbyOnline& lobby) : m_lobby(lobby) {}
    void OnGameJoinRequested(qelOnline::Identity user, const char* connectionString) override;

private:
    qelSocialLobbyOnline& m_lobby;
};

class qelOnlineGameInvitationListener final : public qelOnline::GameInvitationReceivedListener,
                                              public qelOnlineHeapObject {
public:
    explicit qelOnlineGameInvitationListener(qelSocialLobbyOnline& lobby) : m_lobby(lobby) {}
    void OnGameInvitationReceived(qelOnline::Identity user, const char* connectionString) override;

private:
    qelSocialLobbyOnline& m_lobby;
};

class qelSocialLobbyJoinListenerOnline final : public qelSocialLobbyJoinListener {
public:
    // Forgets the pending lobby but leaves m_enabled as SetEnabled last put it.
    void Reset() override {
        m_pending = false;
        m_lobbyId = 0;
    }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    // Holds a single lobby: a second call before Reset replaces the first id.
    void SetPending(uint64 lobbyId) {
        m_pending = true;
        m_lobbyId = lobbyId;
    }
};

extern qelSocialLobbyJoinListenerOnline g_socialLobbyJoinListenerOnline;
