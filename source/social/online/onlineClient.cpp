/*
 * Turns calls on the service interfaces into request records, exchanges them over the link and
 * unpacks the answers into return values and out parameters. Call is the common path: Ready checks
 * the state and the injected faults, the link carries the record, and Fail throws or records what
 * went wrong. Init has to succeed first, because it opens the user whose identity goes with each
 * exchange. Results that arrive later come back as events, which ProcessData collects and Dispatch
 * hands to the registered listeners. The last error, the lost-link flag and the locally made
 * events share one mutex.
 */
#include "social/online/onlineClient.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qelOnline {

namespace {

// Init's error messages spell out both lengths as text, so a change here needs the same change
// there.
constexpr size_t CLIENT_ID_DIGITS = 17;
constexpr size_t CLIENT_SECRET_DIGITS = 64;

// An argument that is null or empty falls back to the environment variable, and an unset variable
// gives an empty string, which IsDigits then refuses for its length.
std::string Setting(const char* given, const char* name) {
    if (given && *given) return given;
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The alphabet is the set of allowed characters. With the lower-case hexadecimal one, 64
// characters containing a single 'A' are refused, as are 63 correct ones.
bool IsDigits(const std::string& text, size_t count, const char* alphabet) {
    return text.size() == count && text.find_first_not_of(alphabet) == std::string::npos;
}

// The persona name when none was given: the setting, else the login name.
std::string PersonaNameSetting() {
    const char* setting = std::getenv("QEL_ONLINE_NAME");
    if (setting && *setting) return setting;
    // getpwuid gives null for a user without a password entry, hence the two further fallbacks.
    // Its record may be overwritten by later lookups, so the name is copied into the returned
    // string at once.
    if (const passwd* entry = getpwuid(getuid())) return entry->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "player";
}

// Building a std::string from a null pointer is undefined, so a null text from the user travels as
// an empty one.
std::string Text(const char* text) { return text ? text : ""; }

// Slots not set here keep the zeros and empty texts of Request's initialisers, so callers fill in
// only what their operation takes.
Request MakeRequest(op_t op, Identity first = 0, Identity second = 0) {
    Request request;
    request.op = op;
    request.ids[0] = first;
    request.ids[1] = second;
    return request;
}

Request MakeTextRequest(op_t op, Identity id, const char* first, const char* second = nullptr) {
    Request request = MakeRequest(op, id);
    request.texts[0] = Text(first);
    request.texts[1] = Text(second);
    return request;
}

// Truncates to the buffer and terminates it: a text of 10 characters with size 8 copies 7, puts
// the terminator at index 7 and returns 7. The result is the copied length, so it does not reveal
// a truncation. Size 0 has to leave early, since size - 1 would wrap round to the largest uint32.
uint32 CopyOut(const std::string& text, char* buffer, uint32 size) {
    if (!buffer || size == 0) return 0;
    const uint32 length = static_cast<uint32>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

}  // namespace

// The link must not be null, as it is used unchecked throughout. The registrar exists from here
// on, so listeners can be registered before Init.
ServiceClient::ServiceClient(std::unique_ptr<Link> link, std::string personaName)
    : m_link(std::move(link)), m_registrar(std::make_shared<Registrar>()), m_personaName(std::move(personaName)) {}

// Closes the link directly instead of calling Shutdown, whose Ready check can throw an injected
// fault, and an exception leaving a destructor ends the program.
ServiceClient::~ServiceClient() {
    if (m_initialised) m_link->Close(m_user);
}

// ---------------------------------------------------------------------------
// Calls and failures

void ServiceClient::Fail(errorType_t type, const char* operation, const std::string& message) {
    // A thrown error is not recorded, so LastError changes only while exceptions are off. Callers
    // must go on to return a neutral value, because in that mode Fail comes back.
    if (m_throw) throw Error(type, operation, message);
    std::lock_guard lock(m_stateMutex);
    m_lastError = std::make_unique<Error>(type, operation, message);
}

// The state check comes first, so an uninitialised client reports that and never an injected
// fault. ThrowFor gives -1 for no fault, and 0 is a valid error type, hence the comparison with >=
// 0.
bool ServiceClient::Ready(const char* operation) {
    if (!m_initialised) {
        Fail(ERROR_INVALID_STATE, operation, std::string(operation) + ": the online service is not initialised");
        return false;
    }
    const int32 injected = m_link->ThrowFor(operation);
    if (injected >= 0) {
        Fail(static_cast<errorType_t>(injected), operation, std::string(operation) + ": injected failure");
        return false;
    }
    return true;
}

// The first call that finds the broker gone tells the listeners, as a lost
// sign-in, at the next ProcessData.
void ServiceClient::LinkLost() {
    std::lock_guard lock(m_stateMutex);
    // The flag keeps later failing calls from queueing the event again. Init clears it, so each
    // new session can report one loss.
    if (m_linkLost) return;
    m_linkLost = true;
    Event lost;
    lost.type = LISTENER_AUTH;
    lost.kind = EVENT_LOST;
    m_localEvents.push_back(lost);
}

// The answer returned never has failed set: after a failure with exceptions off it is a blank one,
// which callers read as false, 0 or an empty text without checking.
Answer ServiceClient::Call(const Request& request) {
    const char* operation = OperationName(request.op);
    if (!Ready(operation)) return Answer();
    Answer answer;
    // LinkLost takes and releases the state mutex before Fail may take it again. The mutex is not
    // recursive, so neither may call the other while holding it.
    if (!m_link->Exchange(m_user, request, answer)) LinkLost();
    if (answer.failed) {
        Fail(answer.errorType, operation, std::string(operation) + ": " + answer.errorMessage);
        return Answer();
    }
    return answer;
}

// The client owns the error, and the pointer holds until the next recorded failure replaces it. A
// successful call does not clear it.
const Error* ServiceClient::LastError() {
    std::lock_guard lock(m_stateMutex);
    return m_lastError.get();
}

// ---------------------------------------------------------------------------
// The service

void ServiceClient::Init(const char* clientId, const char* clientSecret, bool throwExceptions) {
    // Set before the first check, so that failures of Init itself already follow the caller's
    // choice.
    m_throw = throwExceptions;
    if (m_initialised) {
        Fail(ERROR_INVALID_STATE, "Init", "Init: the online service is initialised already");
        return;
    }
    // The secret is checked for its form and then forgotten: it is never
    // kept, sent, printed or logged, not even in an error message.
    if (!IsDigits(Setting(clientId, "QEL_ONLINE_CLIENT_ID"), CLIENT_ID_DIGITS, "0123456789")) {
        Fail(ERROR_INVALID_ARGUMENT, "Init",
             "Init: the client identifier is missing or not 17 decimal digits (QEL_ONLINE_CLIENT_ID)");
        return;
    }
    if (!IsDigits(Setting(clientSecret, "QEL_ONLINE_CLIENT_SECRET"), CLIENT_SECRET_DIGITS, "0123456789abcdef")) {
        Fail(ERROR_INVALID_ARGUMENT, "Init",
             "Init: the client secret is missing or not 64 lower-case hexadecimal digits (QEL_ONLINE_CLIENT_SECRET)");
        return;
    }
    // A name given to the constructor wins. Once filled in from the settings it stays, so a later
    // Init does not look it up again.
    if (m_personaName.empty()) m_personaName = PersonaNameSetting();
    const Answer opened = m_link->Open(m_personaName);
    if (opened.failed) {
        Fail(opened.errorType, "Init", "Init: " + opened.errorMessage);
        return;
    }
    // The user counts as initialised only once the link has given it an identity; the early
    // returns above leave nothing to close. The two lines after that drop a lost-link report left
    // from an earlier session.
    m_user = opened.id;
    m_initialised = true;
    m_linkLost = false;
    m_localEvents.clear();
    if (m_link->ThrowFor("Init") >= 0) {
        // Shutdown comes before Fail because Fail may throw, and the user just opened would then
        // stay open.
        Shutdown();
        Fail(static_cast<errorType_t>(m_link->ThrowFor("Init")), "Init", "Init: injected failure");
    }
}

// Polls until an answer says with numbers[0] == 0 that nothing more is waiting. It uses the link
// directly instead of Call, so a failed poll ends the loop without raising an error and the events
// gathered so far are still delivered.
std::vector<Event> ServiceClient::TakeWaitingEvents() {
    std::vector<Event> events;
    for (;;) {
        Answer answer;
        if (!m_link->Exchange(m_user, MakeRequest(OP_POLL), answer)) LinkLost();
        if (answer.failed) break;
        for (Event& event : answer.events) events.push_back(std::move(event));
        if (answer.numbers[0] == 0) break;
    }
    // Local events are taken after the polling, so a link found gone by this very poll is reported
    // in the same ProcessData, behind the events that came from the model.
    std::lock_guard lock(m_stateMutex);
    events.insert(events.end(), m_localEvents.begin(), m_localEvents.end());
    m_localEvents.clear();
    return events;
}

// Everything waiting is taken before the first callback runs, so a callback
// that causes another callback sees it at the next ProcessData.
void ServiceClient::ProcessData() {
    if (!Ready("ProcessData")) return;
    for (const Event& event : TakeWaitingEvents()) Dispatch(event);
}

// A second Shutdown fails in Ready as not initialised. The identity is needed for Close and is
// therefore cleared last.
void ServiceClient::Shutdown() {
    if (!Ready("Shutdown")) return;
    m_link->Close(m_user);
    m_initialised = false;
    m_user = 0;
}

// The five interfaces are all this one object, so the pointers live as long as the client. None of
// the accessors asks Ready, so they work before Init too.
IUser* ServiceClient::User() { return m_link->IsNull("User") ? nullptr : this; }
IFriends* ServiceClient::Friends() { return m_link->IsNull("Friends") ? nullptr : this; }
IMatchmaking* ServiceClient::Matchmaking() { return m_link->IsNull("Matchmaking") ? nullptr : this; }
INetworking* ServiceClient::Networking() { return m_link->IsNull("Networking") ? nullptr : this; }
IStats* ServiceClient::Stats() { return m_link->IsNull("Stats") ? nullptr : this; }
Registrar* ServiceClient::ListenerRegistrar() {
    return m_link->IsNull("ListenerRegistrar") ? nullptr : m_registrar.get();
}

// ---------------------------------------------------------------------------
// Callbacks

// A listener destroyed or unregistered by an earlier callback of the same
// event hears nothing.
template <typename LISTENER, typename CALL>
void ServiceClient::Deliver(listenerType_t type, CALL call) {
    // Listeners returns a copy of the list, so callbacks may register and unregister freely during
    // the loop. A listener added meanwhile first hears the next event.
    for (IListener* listener : m_registrar->Listeners(type)) {
        // This compares only the pointer value, so it must come before the dynamic_cast, which
        // would touch a listener that may be destroyed by now.
        if (!m_registrar->IsRegistered(type, listener)) continue;
        if (auto* typed = dynamic_cast<LISTENER*>(listener)) call(*typed);
    }
}

// Event is one record for all types, and each case decides what number, first and second mean:
// number is a result, a reason or a change depending on the type. An event whose type has no case
// is dropped.
void ServiceClient::Dispatch(const Event& e) {
    const bool success = e.kind == EVENT_SUCCESS;
    switch (e.type) {
        case LISTENER_LOBBY_LIST:
            // The listener takes a failure flag while the event records success, hence the
            // negation.
            Deliver<LobbyListListener>(e.type, [&](auto& l) { l.OnLobbyList(e.number, !success); });
            break;
        case LISTENER_LOBBY_CREATED:
            Deliver<LobbyCreatedListener>(
                e.type, [&](auto& l) { l.OnLobbyCreated(e.first, static_cast<lobbyCreateResult_t>(e.number)); });
            break;
        case LISTENER_LOBBY_ENTERED:
            Deliver<LobbyEnteredListener>(
                e.type, [&](auto& l) { l.OnLobbyEntered(e.first, static_cast<lobbyEnterResult_t>(e.number)); });
            break;
        case LISTENER_LOBBY_LEFT:
            Deliver<LobbyLeftListener>(
                e.type, [&](auto& l) { l.OnLobbyLeft(e.first, static_cast<lobbyLeftReason_t>(e.number)); });
            break;
        case LISTENER_LOBBY_DATA:
            Deliver<LobbyDataListener>(e.type, [&](auto& l) { l.OnLobbyDataUpdated(e.first, e.second); });
            break;
        case LISTENER_LOBBY_MEMBER_STATE:
            Deliver<LobbyMemberStateListener>(e.type, [&](auto& l) {
                l.OnLobbyMemberStateChanged(e.first, e.second, static_cast<memberChange_t>(e.number));
            });
            break;
        case LISTENER_AUTH:
            Deliver<AuthListener>(e.type, [&](auto& l) {
                // Authentication has three outcomes, so the two-way success flag is not enough
                // here.
                if (e.kind == EVENT_SUCCESS) l.OnAuthSuccess();
                if (e.kind == EVENT_FAILURE) l.OnAuthFailure(static_cast<authFailure_t>(e.number));
                if (e.kind == EVENT_LOST) l.OnAuthLost();
            });
            break;
        case LISTENER_STATS_RETRIEVE:
            Deliver<StatsRetrieveListener>(e.type, [&](auto& l) {
                success ? l.OnStatsRetrieved(e.first) : l.OnStatsRetrieveFailure(e.first, e.number);
            });
            break;
        case LISTENER_STATS_STORE:
            Deliver<StatsStoreListener>(e.type,
                                        [&](auto& l) { success ? l.OnStatsStored() : l.OnStatsStoreFailure(e.number); });
            break;
        case LISTENER_ACHIEVEMENT_CHANGE:
            // The text belongs to the event, which is gone when ProcessData returns; a listener
            // that needs it longer has to copy it.
            Deliver<AchievementChangeListener>(e.type, [&](auto& l) { l.OnAchievementUnlocked(e.text.c_str()); });
            break;
        case LISTENER_PERSONA_CHANGE:
            Deliver<PersonaDataChangedListener>(e.type, [&](auto& l) { l.OnPersonaDataChanged(e.first, e.number); });
            break;
        case LISTENER_JOIN_REQUESTED:
            Deliver<GameJoinRequestedListener>(e.type,
                                               [&](auto& l) { l.OnGameJoinRequested(e.first, e.text.c_str()); });
            break;
        case LISTENER_INVITATION:
            Deliver<GameInvitationReceivedListener>(
                e.type, [&](auto& l) { l.OnGameInvitationReceived(e.first, e.text.c_str()); });
            break;
    }
}

// ---------------------------------------------------------------------------
// User and friends

void ServiceClient::SignIn(bool requireOnline) {
    // The answer is ignored: the outcome reaches the AuthListeners as an event at a later
    // ProcessData.
    Request request = MakeRequest(OP_SIGN_IN);
    request.numbers[0] = requireOnline ? 1 : 0;
    Call(request);
}

bool ServiceClient::IsSignedIn() { return Call(MakeRequest(OP_IS_SIGNED_IN)).numbers[0] != 0; }
bool ServiceClient::IsOnline() { return Call(MakeRequest(OP_IS_ONLINE)).numbers[0] != 0; }

// Answered from the client's own state without an exchange, yet still through Ready, so it fails
// before Init and obeys a "throw:GetUserID" fault.
Identity ServiceClient::GetUserID() { return Ready("GetUserID") ? m_user : 0; }

const char* ServiceClient::GetPersonaName() { return Ready("GetPersonaName") ? m_personaName.c_str() : ""; }

const char* ServiceClient::GetUserPersonaName(Identity user) {
    // The answer is a temporary, so its text is kept in a member for the returned pointer to stay
    // valid. The next call, for whichever user, replaces it.
    m_userPersonaName = Call(MakeRequest(OP_PERSONA_NAME, user)).text;
    return m_userPersonaName.c_str();
}

void ServiceClient::SetRichPresence(const char* key, const char* value) {
    Call(MakeTextRequest(OP_SET_RICH_PRESENCE, 0, key, value));
}

void ServiceClient::ShowInvitationDialog(const char* connectionString) {
    Call(MakeTextRequest(OP_SHOW_INVITATION, 0, connectionString));
}

// ---------------------------------------------------------------------------
// Lobbies and lists

void ServiceClient::LobbyCreate(lobbyType_t type, uint32 maxMembers, bool joinable, lobbyTopology_t topology) {
    Request request = MakeRequest(OP_LOBBY_CREATE);
    // This fills all four number slots of Request; a further number would need a larger record.
    request.numbers[0] = type;
    request.numbers[1] = maxMembers;
    request.numbers[2] = joinable ? 1 : 0;
    request.numbers[3] = topology;
    Call(request);
}

void ServiceClient::LobbyJoin(Identity lobby) { Call(MakeRequest(OP_LOBBY_JOIN, lobby)); }
void ServiceClient::LobbyLeave(Identity lobby) { Call(MakeRequest(OP_LOBBY_LEAVE, lobby)); }

bool ServiceClient::LobbySetData(Identity lobby, const char* key, const char* value) {
    // False means either that the model said no or, with exceptions off, that the call failed.
    return Call(MakeTextRequest(OP_LOBBY_SET_DATA, lobby, key, value)).numbers[0] != 0;
}

uint32 ServiceClient::LobbyCopyData(Identity lobby, const char* key, char* buffer, uint32 size) {
    // A failed call with exceptions off looks like an empty value: the buffer holds just the
    // terminator and 0 is returned.
    return CopyOut(Call(MakeTextRequest(OP_LOBBY_GET_DATA, lobby, key)).text, buffer, size);
}

bool ServiceClient::LobbySetMemberData(Identity lobby, const char* key, const char* value) {
    return Call(MakeTextRequest(OP_LOBBY_SET_MEMBER_DATA, lobby, key, value)).numbers[0] != 0;
}

uint32 ServiceClient::LobbyCopyMemberData(Identity lobby, Identity member, const char* key, char* buffer,
                                          uint32 size) {
    Request request = MakeTextRequest(OP_LOBBY_GET_MEMBER_DATA, lobby, key);
    // MakeTextRequest takes one identity, so the member is added by hand, behind the lobby as in
    // the public argument order.
    request.ids[1] = member;
    return CopyOut(Call(request).text, buffer, size);
}

uint32 ServiceClient::LobbyMemberCount(Identity lobby) {
    return static_cast<uint32>(Call(MakeRequest(OP_LOBBY_MEMBER_COUNT, lobby)).numbers[0]);
}

Identity ServiceClient::LobbyMemberAt(Identity lobby, uint32 index) {
    Request request = MakeRequest(OP_LOBBY_MEMBER_AT, lobby);
    request.numbers[0] = index;
    return Call(request).id;
}

Identity ServiceClient::LobbyOwner(Identity lobby) { return Call(MakeRequest(OP_LOBBY_OWNER, lobby)).id; }

uint32 ServiceClient::LobbyMaxMembers(Identity lobby) {
    return static_cast<uint32>(Call(MakeRequest(OP_LOBBY_MAX_MEMBERS, lobby)).numbers[0]);
}

void ServiceClient::ListFilterString(const char* key, const char* value, comparison_t comparison) {
    Request request = MakeTextRequest(OP_LIST_FILTER_STRING, 0, key, value);
    request.numbers[0] = comparison;
    Call(request);
}

void ServiceClient::ListFilterNearValue(const char* key, int32 value) {
    Request request = MakeTextRequest(OP_LIST_FILTER_NEAR, 0, key);
    // The slot is an int64, so negative values keep their sign.
    request.numbers[0] = value;
    Call(request);
}

void ServiceClient::ListRequest(bool allowFull) {
    Request request = MakeRequest(OP_LIST_REQUEST);
    request.numbers[0] = allowFull ? 1 : 0;
    Call(request);
}

Identity ServiceClient::ListLobbyAt(uint32 index) {
    Request request = MakeRequest(OP_LIST_LOBBY_AT);
    request.numbers[0] = index;
    return Call(request).id;
}

bool ServiceClient::LobbyDataRequest(Identity lobby) {
    return Call(MakeRequest(OP_LOBBY_DATA_REQUEST, lobby)).numbers[0] != 0;
}

// ---------------------------------------------------------------------------
// Peer-to-peer packets

bool ServiceClient::PeerSend(Identity to, const void* data, uint32 size, sendType_t type, uint8 channel) {
    // Checked ahead of the size, so a client that is not initialised reports an error even for a
    // packet that would be refused. Call asks Ready once more.
    if (!Ready("PeerSend")) return false;
    // Refused here already: it would not fit a message to the broker.
    if (size > MAX_PACKET_SIZE || (size > 0 && !data)) return false;
    Request request = MakeRequest(OP_PEER_SEND, to);
    request.numbers[0] = type;
    request.numbers[1] = channel;
    const uint8* bytes = static_cast<const uint8*>(data);
    // A null data pointer gets this far only with size 0, which makes an empty range.
    request.bytes.assign(bytes, bytes + size);
    return Call(request).numbers[0] != 0;
}

bool ServiceClient::PeerWaitingSize(uint32& size, uint8 channel) {
    Request request = MakeRequest(OP_PEER_WAITING);
    request.numbers[0] = channel;
    const Answer answer = Call(request);
    // numbers[0] tells whether a packet waits and numbers[1] its size. After a failed call both
    // are 0, so size is always written.
    size = static_cast<uint32>(answer.numbers[1]);
    return answer.numbers[0] != 0;
}

bool ServiceClient::PeerRead(void* buffer, uint32 room, uint32& size, Identity& from, uint8 channel) {
    Request request = MakeRequest(OP_PEER_READ);
    request.numbers[0] = channel;
    // A null buffer is announced as having no room, whatever the caller passed.
    request.numbers[1] = buffer ? room : 0;
    const Answer answer = Call(request);
    size = static_cast<uint32>(answer.bytes.size());
    from = answer.id;
    // An empty packet skips the copy, since memcpy must not be given a null pointer even for 0
    // bytes. The return value tells an empty packet from none at all.
    if (size > 0) std::memcpy(buffer, answer.bytes.data(), size);
    return answer.numbers[0] != 0;
}

// ---------------------------------------------------------------------------
// Achievements and statistics

void ServiceClient::AchievementGet(const char* name, bool& unlocked, uint32& unlockTime) {
    const Answer answer = Call(MakeTextRequest(OP_ACHIEVEMENT_GET, 0, name));
    // Both outputs are always written; a failed call with exceptions off reads as locked, with
    // time 0.
    unlocked = answer.numbers[0] != 0;
    unlockTime = static_cast<uint32>(answer.numbers[1]);
}

void ServiceClient::AchievementSet(const char* name) { Call(MakeTextRequest(OP_ACHIEVEMENT_SET, 0, name)); }
void ServiceClient::AchievementClear(const char* name) { Call(MakeTextRequest(OP_ACHIEVEMENT_CLEAR, 0, name)); }
void ServiceClient::StatsStore() { Call(MakeRequest(OP_STATS_STORE)); }

const char* ServiceClient::AchievementDisplayName(const char* name) {
    // Held separately from the persona name, so neither text operation invalidates the other's
    // pointer.
    m_displayName = Call(MakeTextRequest(OP_ACHIEVEMENT_DISPLAY_NAME, 0, name)).text;
    return m_displayName.c_str();
}

void ServiceClient::StatsRequest(Identity user) { Call(MakeRequest(OP_STATS_REQUEST, user)); }

}  // namespace qelOnline
