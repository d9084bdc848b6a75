/*
 * Keeps the local user in at most one lobby of the online service, from creating or joining it to
 * leaving it. CreateNew() and JoinNew() start only from STATE_UNINITED and merely send a request;
 * the listeners made in Init() bring the answer to OnLobbyCreated() or OnLobbyEntered(), which set
 * the lobby id and the state. Reads and writes of lobby values go by m_serviceLobbyId and come to
 * nothing while it is 0. The id is also published in rich presence as a connect string, and
 * OnInvitation() takes such a string apart to find the lobby to join.
 */
#include "social/online/socialLobbiesOnline.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "social/online/socialLobbiesOnlineListeners.h"
#include "social/online/socialOnlineUser.h"
#include "social/online/socialOnlineUtils.h"

namespace {

constexpr const char* CONNECT_KEY = "connect";
constexpr const char* CONNECT_FORMAT = "+connect_lobby %llu";
constexpr const char* AUTO_TEAM = "Auto";
constexpr int32 MEMBER_LEFT = qelOnline::MEMBER_LEFT;

// The program's lobby types 0-3 in the service's numbering.
const qelOnline::lobbyType_t SERVICE_LOBBY_TYPES[] = {
    qelOnline::LOBBY_PUBLIC,
    qelOnline::LOBBY_FRIENDS_ONLY,
    qelOnline::LOBBY_INVISIBLE_TO_FRIENDS,
    qelOnline::LOBBY_PRIVATE,
};

// ReadMemberValue() and ReadLobbyValue() return pointers into these, so a result lasts only until
// the next read of the same kind. With two buffers, a lobby value survives the reading of a member
// value.
char s_memberValue[qelSocialLobbyOnline::VALUE_BYTES];
char s_lobbyValue[qelSocialLobbyOnline::VALUE_BYTES];

qelOnline::IService* Service() { return qelOnline::Factory::GetInstance(); }

qelOnline::IMatchmaking* Matchmaking() {
    qelOnline::IService* service = Service();
    return service ? service->Matchmaking() : nullptr;
}

qelOnline::IFriends* Friends() {
    qelOnline::IService* service = Service();
    return service ? service->Friends() : nullptr;
}

// The %llu format needs exactly this type, whatever integer type uint64 is on the platform.
unsigned long long Printed(uint64 id) { return static_cast<unsigned long long>(id); }

// A create or join request through the matchmaking interface; false when it
// did not go out (the interface missing, with the message, or an error).
template <typename CALL>
bool SendRequest(CALL call, const char* missingMessage) {
    // Kept apart from the guarded call's own result, because a call that finds no interface still
    // runs to its end without an error.
    bool missing = false;
    const bool called = qelOnlineGuarded([&] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        missing = !matchmaking;
        if (matchmaking) call(*matchmaking);
    });
    if (missing) qelOnlineLogPrint("%s", missingMessage);
    return called && !missing;
}

const char* EnterResultText(int32 result) {
    switch (result) {
        case qelOnline::LOBBY_ENTER_MISSING:
            return "Lobby does not exist";
        case qelOnline::LOBBY_ENTER_FULL:
            return "Lobby is full";
        case qelOnline::LOBBY_ENTER_ERROR:
            return "Generic lobby error";
    }
    return "Unknown error code";
}

// An outside text cut to what a value buffer holds.
qelStr CutText(const char* text) {
    if (!text) return qelStr();
    // strnlen() stops at the limit, so a long text is never read past it; the one byte held back
    // is for the terminator.
    const size_t length = strnlen(text, qelSocialLobbyOnline::VALUE_BYTES - 1);
    return qelStr(text, static_cast<int32>(length));
}

}  // namespace

qelOnline::lobbyType_t qelSocialLobbyOnline::ServiceLobbyType(int32 type) {
    // Type 2 gives LOBBY_INVISIBLE_TO_FRIENDS; -1 and 4 lie outside the table and are passed on as
    // they are.
    if (type >= 0 && type < static_cast<int32>(std::size(SERVICE_LOBBY_TYPES))) return SERVICE_LOBBY_TYPES[type];
    // The service refuses what it does not know, which fails the creation.
    return static_cast<qelOnline::lobbyType_t>(type);
}

// Reads the first run of digits and ignores what surrounds it: "+connect_lobby 123" gives 123, and
// "12x34" gives 12. No digits, or a number too large for 64 bits, gives 0, which callers take as
// no lobby.
uint64 qelSocialLobbyOnline::LobbyIdInText(const char* text) {
    if (!text) return 0;
    const char* digits = std::strpbrk(text, "0123456789");
    if (!digits) return 0;
    const char* end = digits + std::strspn(digits, "0123456789");
    uint64 id = 0;
    const std::from_chars_result read = std::from_chars(digits, end, id);
    return read.ec == std::errc() ? id : 0;
}

// Unlike LobbyIdInText(), this wants the whole text to be one number: "1" gives 1, but "1x", " 1"
// and "+1" give 0, as does a value outside int32. Since 0 also stands for unreadable text, a
// caller cannot tell the two apart.
int32 qelSocialLobbyOnline::NumberInText(const char* text) {
    if (!text || !*text) return 0;
    const char* end = text + std::strlen(text);
    int32 number = 0;
    const std::from_chars_result read = std::from_chars(text, end, number);
    return read.ec == std::errc() && read.ptr == end ? number : 0;
}

// The two ids must change together; the service calls here that concern the current lobby read
// m_serviceLobbyId.
void qelSocialLobbyOnline::SetLobbyID(uint64 id) {
    m_lobbyId = id;
    m_serviceLobbyId = id;
}

// A service started anew has no lobby of ours, whatever the last one left.
bool qelSocialLobbyOnline::Init() {
    // Has to come before the id is zeroed: leave() returns at once when the id is 0, and the
    // service would never hear that the old lobby was left.
    Shutdown();
    SetLobbyID(0);
    // Set here as well as in cleanUp(), because leave() skips cleanUp() without a lobby and a
    // failed state from an earlier attempt would block CreateNew() and JoinNew().
    m_state = STATE_UNINITED;
    m_name.Clear();
    m_invitationBusy = false;
    m_inviter = 0;
    m_connectionString.Clear();
    return qelOnlineGuarded([this] {
        m_pCreatedListener = new qelOnlineLobbyCreatedListener(*this);
        m_pEnteredListener = new qelOnlineLobbyEnteredListener(*this);
        m_pLeftListener = new qelOnlineLobbyLeftListener(*this);
        m_pMemberStateListener = new qelOnlineLobbyMemberStateListener(*this);
        m_pJoinRequestedListener = new qelOnlineGameJoinRequestedListener(*this);
        m_pInvitationListener = new qelOnlineGameInvitationListener(*this);
    });
}

void qelSocialLobbyOnline::Shutdown() {
    leave();
    qelOnlineRelease(m_pCreatedListener);
    qelOnlineRelease(m_pEnteredListener);
    qelOnlineRelease(m_pLeftListener);
    qelOnlineRelease(m_pMemberStateListener);
    qelOnlineRelease(m_pJoinRequestedListener);
    qelOnlineRelease(m_pInvitationListener);
}

// ---- Creating ----

bool qelSocialLobbyOnline::CreateNew(int32 type) {
    // A failed attempt ends in STATE_CREATEFAILED, which is refused here too until the state is
    // put back to STATE_UNINITED, as cleanUp() and Init() do.
    if (m_state != STATE_UNINITED) {
        qelOnlineLogPrint("qelSocialLobbyOnline::CreateNew: cannot create (not in STATE_UNINITED)\n");
        return false;
    }
    if (!m_pCreatedListener) {
        m_state = STATE_CREATEFAILED;
        qelOnlineLogPrint("qelSocialLobbyOnline::CreateNew: cannot create (invalid LobbyCreatedListener)\n");
        return false;
    }
    if (m_pCreatedListener->request.pending) {
        qelOnlineLogPrint("qelSocialLobbyOnline::CreateNew: cannot create (already in request)\n");
        // Also drops the pending flag, so the answer to the older request, should it still come,
        // is logged as unexpected and changes nothing.
        CreateFailed();
        return false;
    }
    // State and flag are set before the request goes out: OnLobbyCreated() ignores an answer that
    // finds either missing, and CreateFailed() must be able to overwrite both when sending fails.
    m_state = STATE_CREATING;
    m_pCreatedListener->request.pending = true;
    m_createType = type;
    ImplCreateNew();
    // ImplCreateNew() returns nothing, so a failed send shows only in the state. True means that
    // the request is under way, not that a lobby exists.
    return m_state == STATE_CREATING;
}

void qelSocialLobbyOnline::ImplCreateNew() {
    const bool sent = SendRequest(
        [this](qelOnline::IMatchmaking& matchmaking) {
            matchmaking.LobbyCreate(ServiceLobbyType(m_createType), MAX_MEMBERS, true, qelOnline::TOPOLOGY_STAR);
            qelOnlineLogPrint("Creating new lobby\n");
        },
        "qelSocialLobbyOnline::ImplCreateNew: invalid Matchmaking() interface\n");
    if (!sent) CreateFailed();
}

void qelSocialLobbyOnline::CreateFailed() {
    m_state = STATE_CREATEFAILED;
    if (m_pCreatedListener) m_pCreatedListener->request.pending = false;
    qelOnlineLogPrint("Lobby create failed, invoked error handler\n");
}

// A result other than success and failure leaves the creation open; the
// service reports no other.
void qelSocialLobbyOnline::OnLobbyCreated(uint64 lobbyId, int32 result) {
    if (!m_pCreatedListener || !m_pCreatedListener->request.pending) {
        qelOnlineLogPrint("Unexpected LobbyCreatedListener callback (not in request)\n");
        return;
    }
    // Dropped before the state is checked, so that an answer arriving in the wrong state still
    // ends the request and does not block a later CreateNew().
    m_pCreatedListener->request.pending = false;
    if (m_state != STATE_CREATING) {
        qelOnlineLogPrint("Unexpected LobbyCreatedListener callback (not in STATE_CREATING)\n");
        return;
    }
    if (result == qelOnline::LOBBY_CREATE_OK && lobbyId != 0) {
        // The id must be in place before setLobbyName(), which writes the name to the lobby in
        // m_serviceLobbyId.
        SetLobbyID(lobbyId);
        m_state = STATE_INLOBBY;
        qelOnlineLogPrint("Successfully created lobby %llu\n", Printed(lobbyId));
        setLobbyName();
    } else if (result == qelOnline::LOBBY_CREATE_OK) {
        m_state = STATE_CREATEFAILED;
        qelOnlineLogPrint("Lobby creation failed due to invalid lobby ID\n");
    } else if (result == qelOnline::LOBBY_CREATE_FAILED) {
        m_state = STATE_CREATEFAILED;
        qelOnlineLogPrint("Lobby creation failed due to negative API result\n");
    }
    // Runs after a failure too; the id is then still 0 and an empty connect string is published.
    UpdateRichPresence();
}

// ---- Joining ----

bool qelSocialLobbyOnline::JoinNew(uint64 lobbyId) {
    if (m_state != STATE_UNINITED) {
        qelOnlineLogPrint("qelSocialLobbyOnline::JoinNew: cannot join (already in a lobby?)\n");
        return false;
    }
    if (lobbyId == 0) {
        qelOnlineLogPrint("qelSocialLobbyOnline::JoinNew: cannot join (invalid lobby id %llu)\n", Printed(lobbyId));
        return false;
    }
    // The refusals up to here leave the state alone, so a join with a good id can be tried
    // afterwards. A request already pending, by contrast, ends in STATE_JOINFAILED.
    if (!m_pEnteredListener) {
        qelOnlineLogPrint("qelSocialLobbyOnline::JoinNew: cannot join (invalid LobbyEnteredListener instance\n");
        return false;
    }
    if (m_pEnteredListener->request.pending) {
        qelOnlineLogPrint("qelSocialLobbyOnline::JoinNew: cannot join (already in a join request)\n");
        JoinFailed();
        return false;
    }
    // Same order as in CreateNew(): OnLobbyEntered() accepts an answer only with the flag set and
    // the state at STATE_JOINING.
    m_state = STATE_JOINING;
    m_pEnteredListener->request.pending = true;
    ImplJoinNew(lobbyId);
    return m_state == STATE_JOINING;
}

void qelSocialLobbyOnline::ImplJoinNew(uint64 lobbyId) {
    const bool sent = SendRequest(
        [lobbyId](qelOnline::IMatchmaking& matchmaking) {
            matchmaking.LobbyJoin(lobbyId);
            qelOnlineLogPrint("Joining lobby %llu\n", Printed(lobbyId));
        },
        "qelSocialLobbyOnline::ImplJoinNew: invalid Matchmaking() interface\n");
    if (!sent) JoinFailed();
}

void qelSocialLobbyOnline::JoinFailed() {
    m_state = STATE_JOINFAILED;
    if (m_pEnteredListener) m_pEnteredListener->request.pending = false;
    qelOnlineLogPrint("Lobby join failed, invoked error handler.\n");
}

void qelSocialLobbyOnline::OnLobbyEntered(uint64 lobbyId, int32 result) {
    if (!m_pEnteredListener || !m_pEnteredListener->request.pending) {
        // Creating a lobby enters it too.
        qelOnlineLogPrint("Ignoring LobbyEnteredListener callback (not in request) - not an error if creating\n");
        return;
    }
    m_pEnteredListener->request.pending = false;
    if (m_state != STATE_JOINING) {
        qelOnlineLogPrint("Unexpected LobbyEnteredListener callback (not in STATE_JOINING)\n");
        return;
    }
    // Joining succeeds only with a good result and a nonzero id; an id of 0 would read everywhere
    // else as having no lobby.
    if (result != qelOnline::LOBBY_ENTER_OK) {
        m_state = STATE_JOINFAILED;
        qelOnlineLogPrint("Lobby join failed: %s (%d)\n", EnterResultText(result), result);
    } else if (lobbyId != 0) {
        SetLobbyID(lobbyId);
        m_state = STATE_INLOBBY;
        qelOnlineLogPrint("Successfully joined lobby %llu\n", Printed(lobbyId));
    } else {
        m_state = STATE_JOINFAILED;
        qelOnlineLogPrint("Lobby join failed due to invalid lobby ID\n");
    }
    UpdateRichPresence();
}

// ---- Leaving ----

void qelSocialLobbyOnline::invite(uint64) {
    if (m_serviceLobbyId == 0) return;
    char connect[CONNECT_STRING_BYTES];
    std::snprintf(connect, sizeof(connect), CONNECT_FORMAT, Printed(m_serviceLobbyId));
    qelOnlineGuarded([&connect] {
        if (qelOnline::IFriends* friends = Friends()) friends->ShowInvitationDialog(connect);
    });
}

// The service is told first, while the id is still known. cleanUp() then runs whether or not the
// interfaces were there, so the local side forgets the lobby in either case.
void qelSocialLobbyOnline::leave() {
    if (m_serviceLobbyId == 0) return;
    qelOnlineGuarded([this] {
        if (qelOnline::IMatchmaking* matchmaking = Matchmaking()) {
            matchmaking->LobbyLeave(m_serviceLobbyId);
            qelOnlineLogPrint("Left lobby %llu\n", Printed(m_serviceLobbyId));
        }
        if (qelOnline::IFriends* friends = Friends()) {
            friends->SetRichPresence(CONNECT_KEY, "");
            qelOnlineLogPrint("Cleared rich presence\n");
        }
    });
    cleanUp();
}

void qelSocialLobbyOnline::cleanUp() {
    // Zeroed before UpdateRichPresence(), which would otherwise publish the lobby just left.
    SetLobbyID(0);
    m_state = STATE_UNINITED;
    m_name.Clear();
    UpdateRichPresence();
}

void qelSocialLobbyOnline::UpdateRichPresence() {
    // Stays empty without a lobby, which takes back an earlier entry. In lobby 42 the text becomes
    // "+connect_lobby 42", the form LobbyIdInText() can read.
    char connect[CONNECT_STRING_BYTES] = "";
    if (m_serviceLobbyId != 0) std::snprintf(connect, sizeof(connect), CONNECT_FORMAT, Printed(m_serviceLobbyId));
    qelOnlineGuarded([&connect] {
        qelOnline::IFriends* friends = Friends();
        if (!friends) return;
        friends->SetRichPresence(CONNECT_KEY, connect);
        qelOnlineLogPrint("Set rich presence connect string to '%s'\n", connect);
    });
}

// ---- Members and values ----

const char* qelSocialLobbyOnline::ReadLobbyValue(const char* key) {
    // Emptied first, so that a missing interface, no lobby or a failed call reads as an empty text
    // and not as the previous value.
    s_lobbyValue[0] = '\0';
    qelOnlineGuarded([this, key] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (matchmaking && m_serviceLobbyId != 0) {
            matchmaking->LobbyCopyData(m_serviceLobbyId, key, s_lobbyValue, sizeof(s_lobbyValue));
        }
    });
    // Ends the text inside the buffer even if the copy filled it to the last byte.
    s_lobbyValue[sizeof(s_lobbyValue) - 1] = '\0';
    return s_lobbyValue;
}

// Works like ReadLobbyValue() but for one member's data and with a buffer of its own; the result
// must be used or copied before the next member is read.
const char* qelSocialLobbyOnline::ReadMemberValue(uint64 member, const char* key) {
    s_memberValue[0] = '\0';
    qelOnlineGuarded([this, member, key] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (matchmaking && m_serviceLobbyId != 0) {
            matchmaking->LobbyCopyMemberData(m_serviceLobbyId, member, key, s_memberValue, sizeof(s_memberValue));
        }
    });
    s_memberValue[sizeof(s_memberValue) - 1] = '\0';
    return s_memberValue;
}

// Takes no member id, as a user writes only his own data; without a lobby the value is dropped,
// not kept for later.
void qelSocialLobbyOnline::WriteMemberValue(const char* key, const char* value) {
    if (m_serviceLobbyId == 0) return;
    qelOnlineLogPrint("Setting local user lobby data key '%s' to '%s'\n", key, value);
    qelOnlineGuarded([this, key, value] {
        if (qelOnline::IMatchmaking* matchmaking = Matchmaking()) {
            matchmaking->LobbySetMemberData(m_serviceLobbyId, key, value);
        }
    });
}

void qelSocialLobbyOnline::WriteLobbyValue(const char* key, const char* value) {
    if (m_serviceLobbyId == 0) return;
    qelOnlineGuarded([this, key, value] {
        if (qelOnline::IMatchmaking* matchmaking = Matchmaking()) {
            matchmaking->LobbySetData(m_serviceLobbyId, key, value);
        }
    });
}

// A question about the joined lobby; 0 without a lobby or an answer.
template <typename RESULT, typename CALL>
RESULT qelSocialLobbyOnline::AskLobby(CALL call) {
    // The answer starts at 0 and is replaced only if the call is made, so 0 members, owner 0 and
    // user 0 all mean that nothing is known.
    RESULT answer = 0;
    qelOnlineGuarded([&] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (matchmaking && m_serviceLobbyId != 0) answer = call(*matchmaking, m_serviceLobbyId);
    });
    return answer;
}

uint32 qelSocialLobbyOnline::getNumMembers() {
    return AskLobby<uint32>([](qelOnline::IMatchmaking& matchmaking, uint64 lobby) {
        return matchmaking.LobbyMemberCount(lobby);
    });
}

uint64 qelSocialLobbyOnline::getOwner() {
    return AskLobby<uint64>([](qelOnline::IMatchmaking& matchmaking, uint64 lobby) {
        return matchmaking.LobbyOwner(lobby);
    });
}

bool qelSocialLobbyOnline::userIsOwner() {
    const uint64 owner = getOwner();
    // Owner 0 means no answer and must not match a local id that happens to be 0.
    return owner != 0 && owner == qelOnlineUser::GetLocalUserID();
}

bool qelSocialLobbyOnline::getReadyState() {
    // A value never set reads as an empty text, hence as not ready; setReadyState() writes "1" or
    // "0".
    return NumberInText(ReadMemberValue(qelOnlineUser::GetLocalUserID(), "ready")) != 0;
}

void qelSocialLobbyOnline::setReadyState(bool ready) { WriteMemberValue("ready", ready ? "1" : "0"); }

// Returns an unset team as an empty text, whereas getTeamAt() shows it as "Auto".
const char* qelSocialLobbyOnline::getTeam() { return ReadMemberValue(qelOnlineUser::GetLocalUserID(), "ctcteam"); }

// Null is written as an empty text, which getTeamAt() then shows as "Auto".
void qelSocialLobbyOnline::setTeam(const char* team) { WriteMemberValue("ctcteam", team ? team : ""); }

void qelSocialLobbyOnline::setGameStatus(const char* key, const char* value) {
    if (key) WriteLobbyValue(key, value ? value : "");
}

void qelSocialLobbyOnline::setStartGame(bool started) { WriteLobbyValue("game_running", started ? "1" : "0"); }

bool qelSocialLobbyOnline::ReadGameRunning() {
    // Goes one way only: "1" moves the state to STATE_GAMERUNNING, but a later "0" does not bring
    // it back.
    if (NumberInText(ReadLobbyValue("game_running")) == 1) m_state = STATE_GAMERUNNING;
    return m_state == STATE_GAMERUNNING;
}

bool qelSocialLobbyOnline::checkStartGame() {
    // The lobby is asked only while waiting in it; once the game is seen running, the state
    // answers without another read.
    if (m_state == STATE_INLOBBY) ReadGameRunning();
    return m_state == STATE_GAMERUNNING;
}

uint64 qelSocialLobbyOnline::getUserIDAt(uint32 index) {
    return AskLobby<uint64>([index](qelOnline::IMatchmaking& matchmaking, uint64 lobby) {
        return matchmaking.LobbyMemberAt(lobby, index);
    });
}

const char* qelSocialLobbyOnline::getUserNameAt(uint32 index) {
    const uint64 user = getUserIDAt(index);
    // An index without a member yields id 0 and so an empty name; the result is never null on that
    // path.
    return user != 0 ? qelOnlineUser::GetRemoteUserName(user) : "";
}

bool qelSocialLobbyOnline::getUserReadyAt(uint32 index) {
    const uint64 user = getUserIDAt(index);
    return user != 0 && NumberInText(ReadMemberValue(user, "ready")) != 0;
}

const char* qelSocialLobbyOnline::getTeamAt(uint32 index) {
    const uint64 user = getUserIDAt(index);
    // A missing member and one without a team look the same to the caller.
    if (user == 0) return AUTO_TEAM;
    const char* team = ReadMemberValue(user, "ctcteam");
    return *team ? team : AUTO_TEAM;
}

bool qelSocialLobbyOnline::IsMember(uint64 user) {
    if (user == 0) return false;
    const uint32 count = getNumMembers();
    // The count is taken once. Should a member leave during the loop, a late index can yield 0,
    // which cannot match because user 0 was turned away above.
    for (uint32 i = 0; i < count; i++) {
        if (getUserIDAt(i) == user) return true;
    }
    return false;
}

void qelSocialLobbyOnline::setLobbyName() {
    qelOnlineGuarded([this] {
        qelOnline::IMatchmaking* matchmaking = Matchmaking();
        if (!matchmaking) {
            qelOnlineLogPrint("Invalid Matchmaking interface\n");
            return;
        }
        char name[VALUE_BYTES];
        // A long user name is cut so that the whole text, terminator included, fits in
        // VALUE_BYTES.
        std::snprintf(name, sizeof(name), "%s's lobby", qelOnlineUser::GetLocalUserName());
        m_name = name;
        matchmaking->LobbySetData(m_serviceLobbyId, "name", name);
        qelOnlineLogPrint("Set lobby %llu name to '%s'\n", Printed(m_serviceLobbyId), name);
    });
}

const char* qelSocialLobbyOnline::GetLocalUser() { return qelOnlineUser::GetLocalUserName(); }

// ---- What the service tells ----

void qelSocialLobbyOnline::OnLobbyLeft(uint64 lobbyId, int32 reason) {
    // Only passes the event on; the id and state are not reset here but in cleanUp().
    if (lobbyId != 0 && g_pSocialLobbyEvents) g_pSocialLobbyEvents->OnLobbyLeft(reason);
}

void qelSocialLobbyOnline::OnLobbyMemberState(uint64 lobbyId, uint64 member, int32 change) {
    // Compared for equality, so other membership changes are not passed on.
    if (change == MEMBER_LEFT && lobbyId != 0 && member != 0 && g_pSocialLobbyEvents) {
        g_pSocialLobbyEvents->OnLobbyMemberLeft(member);
    }
}

void qelSocialLobbyOnline::OnInvitation(uint64 user, const char* connectionString, bool joinRequest) {
    const char* listener = joinRequest ? "GameJoinRequestedListener" : "GameInvitationReceivedListener";
    // An invitation counts only while no lobby is held, being created or being joined; in other
    // states it is logged and dropped.
    if (m_state != STATE_UNINITED) {
        qelOnlineLogPrint("Unexpected %s callback (out of STATE_UNINITED)\n", listener);
        return;
    }
    if (m_invitationBusy) {
        qelOnlineLogPrint("Warning: re-entrant callback detected in %s\n", listener);
        return;
    }
    // Guards the two members below: a second callback arriving during SetPending() would otherwise
    // overwrite them halfway through the first.
    m_invitationBusy = true;
    m_inviter = user;
    m_connectionString = CutText(connectionString);
    // A copy for the log line at the end, by which time m_connectionString has been cleared.
    const qelStr received = m_connectionString;
    if (g_socialLobbyJoinListenerOnline.IsEnabled()) {
        const uint64 lobbyId = LobbyIdInText(m_connectionString.c_str());
        // The join is not made here; the lobby id is only handed over. A text without a usable id,
        // such as "hello", hands over nothing.
        if (lobbyId != 0) g_socialLobbyJoinListenerOnline.SetPending(lobbyId);
    }
    // Done with either way: one invitation before the session listens must
    // not make every later one look re-entrant.
    m_invitationBusy = false;
    m_connectionString.Clear();
    m_inviter = 0;
    qelOnlineLogPrint(joinRequest ? "Received game join request from %llu with string '%s'\n"
                                  : "Received invitation request from %llu with string '%s'\n",
                      Printed(user), received.c_str());
}

void qelSocialLobbyOnline::OnLobbyDataUpdated(uint64 lobbyId) {
    // Updates about other lobbies are ignored, and so are those that come once the game runs, so
    // the name stays as last read.
    if (m_state != STATE_INLOBBY || lobbyId == 0 || lobbyId != m_serviceLobbyId) return;
    // Stored before ReadGameRunning(), which reads into the same buffer and would replace the name
    // with the value of "game_running".
    m_name = ReadLobbyValue("name");
    qelOnlineLogPrint("Updated name of joined lobby to '%s'\n", m_name.c_str());
    ReadGameRunning();
}

qelSocialLobbyOnline g_socialLobbyOnline;
