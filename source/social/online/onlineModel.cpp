/*
 * Keeps the state of the online service in memory and answers call records against it. Handle
 * locks the model, checks that the caller is connected and, for all but a few operations, signed
 * in, then picks a handler from a table by operation number. A handler replies at once through its
 * Answer, while news for the caller or for others goes into per-user event queues that Poll
 * empties. Handlers and private helpers run with the one mutex already held and must not lock it
 * again. AddUser has to come first, since Handle refuses an identity it does not know.
 */
#include "social/online/onlineModel.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace qelOnline {

namespace {

// Text limits count bytes, not characters. Several of these numbers are also spelled out in error
// messages, as in BadKey, BadValue, AddUser and LobbyCreate, so a changed limit needs its message
// changed too.
constexpr size_t MAX_NAME = 64;
constexpr size_t MAX_KEY = 255;
constexpr size_t MAX_VALUE = 4095;
constexpr size_t MAX_LOBBY_KEYS = 256;
constexpr size_t MAX_MEMBER_KEYS = 64;
constexpr size_t MAX_PRESENCE_KEYS = 64;
constexpr size_t MAX_FILTERS = 32;
constexpr size_t MAX_ACHIEVEMENTS = 1024;
constexpr uint32 MAX_OWNED_LOBBIES = 16;
constexpr uint32 MAX_LOBBY_MEMBERS = 250;
constexpr size_t MAX_EVENTS = 65536;

// Names and keys end up on lines of the status listing: no control
// characters, and no '=' in a key, which separates it from its value there.
bool IsLineText(const std::string& text, size_t longest, bool isKey) {
    if (text.empty() || text.size() > longest) return false;
    // The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, would be negative in a
    // signed char and fail the test against 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || (isKey && c == '=')) return false;
    }
    return true;
}

// Line breaks pass here, unlike in keys, which is why Status sends values through Printable. An
// empty value passes too, because Store takes it as a removal.
bool IsValueText(const std::string& text) { return text.size() <= MAX_VALUE && text.find('\0') == std::string::npos; }

Answer BadKey() { return Failure(ERROR_INVALID_ARGUMENT, "a key is 1 to 255 characters without control characters or '='"); }
Answer BadChannel() { return Failure(ERROR_INVALID_ARGUMENT, "a channel is 0 to 255"); }
Answer BadValue() { return Failure(ERROR_INVALID_ARGUMENT, "a value is at most 4095 bytes without a NUL"); }

Answer Flag(bool value) {
    Answer answer;
    answer.numbers[0] = value ? 1 : 0;
    return answer;
}

Answer Number(int64 value) {
    Answer answer;
    answer.numbers[0] = value;
    return answer;
}

Answer IdAnswer(Identity id) {
    Answer answer;
    answer.id = id;
    return answer;
}

Answer TextAnswer(std::string text) {
    Answer answer;
    answer.text = std::move(text);
    return answer;
}

// What first, second and number mean depends on the type. A member state event, for example, holds
// the lobby, the member and the change, while a lobby list event holds only the number of lobbies
// found.
Event MakeEvent(listenerType_t type, Identity first, Identity second = 0, uint32 number = 0, std::string text = "",
                eventKind_t kind = EVENT_SUCCESS) {
    Event event;
    event.type = type;
    event.kind = kind;
    event.first = first;
    event.second = second;
    event.number = number;
    event.text = std::move(text);
    return event;
}

// Status lines show outside text: control characters become '?'.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

// Text that does not start with a number, or a missing key, counts as 0. Subtracting as unsigned
// avoids signed overflow and still gives the true gap: 9 against -3 gives 12, and even the two
// ends of the int64 range fit.
uint64 Distance(const std::string& value, int64 target) {
    const int64 number = std::strtoll(value.c_str(), nullptr, 10);
    return number > target ? static_cast<uint64>(number) - static_cast<uint64>(target)
                           : static_cast<uint64>(target) - static_cast<uint64>(number);
}

// Polling must work while signed out, because the outcome of a sign-in arrives as an event. An
// operation added later needs a sign-in unless it is listed here.
bool NeedsSignIn(op_t op) {
    switch (op) {
        case OP_POLL:
        case OP_SIGN_IN:
        case OP_IS_SIGNED_IN:
        case OP_IS_ONLINE:
        case OP_PERSONA_NAME:
            return false;
        default:
            return true;
    }
}

// A missing key reads as an empty string. Store never keeps an empty value, so the two cases
// cannot be confused.
std::string Lookup(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// An empty value removes the key; a new key past the limit is refused.
bool Store(std::map<std::string, std::string>& values, const std::string& key, const std::string& value,
           size_t limit) {
    if (value.empty()) {
        values.erase(key);
        return true;
    }
    // The limit holds back only new keys. With 64 of 64 presence keys in use, a 65th is refused
    // but any of the 64 can still be changed.
    if (values.count(key) == 0 && values.size() >= limit) return false;
    values[key] = value;
    return true;
}

}  // namespace

// The position in this table is the operation number, so the order must follow op_t exactly. A
// swapped pair would still compile, since all handlers share one signature, and would quietly run
// the wrong one.
const Model::Handler Model::HANDLERS[OP_COUNT] = {
    &Model::Poll,
    &Model::SignIn,
    &Model::IsSignedIn,
    &Model::IsOnline,
    &Model::PersonaName,
    &Model::SetRichPresence,
    &Model::ShowInvitation,
    &Model::LobbyCreate,
    &Model::LobbyJoin,
    &Model::LobbyLeave,
    &Model::LobbySetData,
    &Model::LobbyGetData,
    &Model::LobbySetMemberData,
    &Model::LobbyGetMemberData,
    &Model::LobbyMemberCount,
    &Model::LobbyMemberAt,
    &Model::LobbyOwner,
    &Model::LobbyMaxMembers,
    &Model::ListFilterString,
    &Model::ListFilterNear,
    &Model::ListRequest,
    &Model::ListLobbyAt,
    &Model::LobbyDataRequest,
    &Model::PeerSend,
    &Model::PeerWaiting,
    &Model::PeerRead,
    &Model::AchievementGet,
    &Model::AchievementSet,
    &Model::AchievementClear,
    &Model::StatsStore,
    &Model::AchievementDisplayName,
    &Model::StatsRequest,
};

Answer Model::AddUser(const std::string& name) {
    if (!IsLineText(name, MAX_NAME, false)) {
        return Failure(ERROR_INVALID_ARGUMENT, "a persona name is 1 to 64 characters without control characters");
    }
    std::lock_guard lock(m_mutex);
    // Numbers only count up and are not reused, so an identity that others still hold after its
    // user has gone cannot come to mean someone else.
    const Identity id = m_nextUser++;
    m_users[id].name = name;
    return IdAnswer(id);
}

void Model::RemoveUser(Identity user) {
    std::lock_guard lock(m_mutex);
    std::vector<Identity> joined;
    // The lobbies are collected first because RemoveMember may erase one from m_lobbies, which
    // would break a loop still standing on it. The user record goes last.
    for (const auto& [lobbyId, lobby] : m_lobbies) {
        if (std::find(lobby.members.begin(), lobby.members.end(), user) != lobby.members.end()) {
            joined.push_back(lobbyId);
        }
    }
    for (Identity lobbyId : joined) RemoveMember(lobbyId, user);
    m_users.erase(user);
}

// Holds the lock for the whole call, so a handler sees and changes the model as one step. The
// record passed on stays valid because no handler adds or removes users.
Answer Model::Handle(Identity user, const Request& request) {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(user);
    if (found == m_users.end()) return Failure(ERROR_INVALID_STATE, "the user is not connected");
    // This bound must be tested before the number is used to index HANDLERS.
    if (request.op >= OP_COUNT) return Failure(ERROR_INVALID_ARGUMENT, "unknown operation");
    if (NeedsSignIn(request.op) && !found->second.signedIn) {
        return Failure(ERROR_UNAUTHORIZED_ACCESS, "the user is not signed in");
    }
    return (this->*HANDLERS[request.op])(user, found->second, request);
}

// Replaces the whole set at once and affects calls from now on. Events already queued keep the
// outcome they were given.
void Model::SetFaults(const Faults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

int32 Model::ThrowFor(const char* operation) const {
    std::lock_guard lock(m_mutex);
    return m_faults.ThrowFor(operation);
}

bool Model::IsNull(const char* accessor) const {
    std::lock_guard lock(m_mutex);
    return m_faults.IsNull(accessor);
}

void Model::SendJoinRequest(Identity to, Identity from, const std::string& connectionString) {
    std::lock_guard lock(m_mutex);
    // The connection string travels as the event's text and the sender as its first identity. If
    // the receiver is not connected, Queue drops the request silently.
    Queue(to, MakeEvent(LISTENER_JOIN_REQUESTED, from, 0, 0, connectionString));
}

uint64 Model::DroppedPackets(Identity user) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(user);
    return found == m_users.end() ? 0 : found->second.droppedPackets;
}

std::string Model::Status() const {
    std::lock_guard lock(m_mutex);
    std::string out;
    for (const auto& [id, user] : m_users) {
        out += "user " + std::to_string(id) + " " + Printable(user.name) + "\n";
        for (const auto& [key, value] : user.presence) {
            // Keys are printed as they are because IsLineText checked them when they were stored.
            // A value may hold a line break, so "a", newline, "b" appears as "a?b" and the listing
            // keeps one entry per line.
            out += "presence " + std::to_string(id) + " " + key + "=" + Printable(value) + "\n";
        }
    }
    for (const auto& [id, lobby] : m_lobbies) {
        out += "lobby " + std::to_string(id) + " owner " + std::to_string(lobby.owner) + " type " +
               std::to_string(lobby.type) + " members " + std::to_string(lobby.members.size()) + "/" +
               std::to_string(lobby.maxMembers) + "\n";
        for (const auto& [key, value] : lobby.data) out += "data " + key + "=" + Printable(value) + "\n";
        for (Identity member : lobby.members) out += "member " + std::to_string(member) + "\n";
    }
    return out;
}

// An unknown user is ignored, so callers need not check that the receiver is still connected.
void Model::Queue(Identity user, Event event) {
    const auto found = m_users.find(user);
    if (found == m_users.end()) return;
    // A full queue keeps its older events and loses the new one, which is only counted.
    if (found->second.events.size() >= MAX_EVENTS) {
        found->second.droppedEvents++;
        return;
    }
    found->second.events.push_back(std::move(event));
}

// Each receiver gets its own copy of the event. Passing 0 as the exception leaves nobody out,
// since user identities start far above 0.
void Model::QueueToMembers(const LobbyRecord& lobby, Identity except, const Event& event) {
    for (Identity member : lobby.members) {
        if (member != except) Queue(member, event);
    }
}

// The owner leaving closes the lobby; anyone else leaving is news to the rest.
void Model::RemoveMember(Identity lobbyId, Identity member) {
    LobbyRecord* lobby = FindLobbyOf(lobbyId, member);
    // Leaving a lobby one is not in does nothing, which lets LobbyLeave pass its request on
    // unchecked.
    if (!lobby) return;
    if (lobby->owner == member) {
        // The others must be told before the erase, because the member list goes with the lobby
        // and the pointer is dead afterwards.
        QueueToMembers(*lobby, member, MakeEvent(LISTENER_LOBBY_LEFT, lobbyId, 0, LOBBY_LEFT_CLOSED));
        m_lobbies.erase(lobbyId);
        return;
    }
    // FindLobbyOf has already proved that the member is in the list, so the search cannot return
    // end(), which erase must not be given.
    lobby->members.erase(std::find(lobby->members.begin(), lobby->members.end(), member));
    lobby->memberData.erase(member);
    QueueToMembers(*lobby, member, MakeEvent(LISTENER_LOBBY_MEMBER_STATE, lobbyId, member, MEMBER_LEFT));
}

// The pointer stays good while other lobbies come and go, because map entries do not move. It ends
// when this lobby is erased.
Model::LobbyRecord* Model::FindLobby(Identity lobby) {
    const auto found = m_lobbies.find(lobby);
    return found == m_lobbies.end() ? nullptr : &found->second;
}

// Null means either no such lobby or not a member of it; callers treat the two alike.
Model::LobbyRecord* Model::FindLobbyOf(Identity lobbyId, Identity member) {
    LobbyRecord* lobby = FindLobby(lobbyId);
    if (!lobby || std::find(lobby->members.begin(), lobby->members.end(), member) == lobby->members.end()) {
        return nullptr;
    }
    return lobby;
}

// Works in two passes over the same filters: the string filters decide which lobbies stay, then
// the near-value filters decide their order.
std::vector<Identity> Model::MatchingLobbies(const UserRecord& user, bool allowFull) const {
    std::vector<Identity> matching;
    for (const auto& [id, lobby] : m_lobbies) {
        if (lobby.type != LOBBY_PUBLIC && lobby.type != LOBBY_INVISIBLE_TO_FRIENDS) continue;
        if (!lobby.joinable || (!allowFull && lobby.members.size() >= lobby.maxMembers)) continue;
        bool passes = true;
        for (const ListFilter& filter : user.filters) {
            if (filter.comparison < 0) continue;
            // A lobby without the key compares as an empty string. A "not equal to x" filter
            // therefore lets it through, while "equal to x" shuts it out.
            const bool equal = Lookup(lobby.data, filter.key) == filter.value;
            passes = passes && (filter.comparison == COMPARE_EQUAL ? equal : !equal);
        }
        if (passes) matching.push_back(id);
    }
    // Identities count up, so among equal distances the older lobby comes first.
    std::stable_sort(matching.begin(), matching.end(), [&](Identity a, Identity b) {
        // The first near-value filter that tells two lobbies apart decides. With a target of 10, a
        // lobby holding "12" is 2 away and comes before one holding "7", which is 3 away; later
        // filters count only on a tie.
        for (const ListFilter& filter : user.filters) {
            if (filter.comparison >= 0) continue;
            const uint64 distanceA = Distance(Lookup(m_lobbies.at(a).data, filter.key), filter.nearValue);
            const uint64 distanceB = Distance(Lookup(m_lobbies.at(b).data, filter.key), filter.nearValue);
            if (distanceA != distanceB) return distanceA < distanceB;
        }
        return a < b;
    });
    return matching;
}

// ---------------------------------------------------------------------------
// The user

Answer Model::Poll(Identity, UserRecord& user, const Request&) {
    Answer answer;
    uint32 bytes = 0;
    // An event is charged 32 bytes plus its text, so 1875 events without text use up the 60000.
    // The budget is tested before an event is taken, so a waiting queue always yields at least one
    // and the last may go past the limit.
    while (!user.events.empty() && bytes < POLL_BYTE_BUDGET) {
        bytes += static_cast<uint32>(32 + user.events.front().text.size());
        answer.events.push_back(std::move(user.events.front()));
        user.events.pop_front();
    }
    // A 1 tells the caller that events are left and another poll is worthwhile.
    answer.numbers[0] = user.events.empty() ? 0 : 1;
    return answer;
}

Answer Model::SignIn(Identity id, UserRecord& user, const Request& request) {
    const bool requireOnline = request.numbers[0] != 0;
    // A set auth fault fails any sign-in, with its own reason. Being offline fails only a caller
    // that insists on being online; others are signed in with online left false.
    if (m_faults.auth || (m_faults.offline && requireOnline)) {
        user.signedIn = false;
        const uint32 reason = m_faults.auth ? static_cast<uint32>(*m_faults.auth)
                                            : static_cast<uint32>(AUTH_FAILURE_NO_BACKEND);
        Queue(id, MakeEvent(LISTENER_AUTH, 0, 0, reason, "", EVENT_FAILURE));
        return Answer();
    }
    user.signedIn = !m_faults.authLost;
    user.online = user.signedIn && !m_faults.offline;
    Queue(id, MakeEvent(LISTENER_AUTH, 0));
    // The user hears of a success followed by a loss, in that order, though by the time either is
    // polled the record already says signed out.
    if (m_faults.authLost) Queue(id, MakeEvent(LISTENER_AUTH, 0, 0, 0, "", EVENT_LOST));
    // Only the first successful sign-in is announced, so signing in again does not repeat the name
    // change to everyone.
    if (user.signedIn && !user.announced) {
        user.announced = true;
        for (const auto& [otherId, other] : m_users) {
            // Queue touches only the event list inside a record, not the map, so calling it within
            // this loop over m_users is fine.
            if (otherId != id && other.signedIn) Queue(otherId, MakeEvent(LISTENER_PERSONA_CHANGE, id, 0, PERSONA_CHANGE_NAME));
        }
    }
    return Answer();
}

Answer Model::IsSignedIn(Identity, UserRecord& user, const Request&) { return Flag(user.signedIn); }

// Both flags are needed: a failed sign-in clears signedIn but leaves online as it was.
Answer Model::IsOnline(Identity, UserRecord& user, const Request&) { return Flag(user.signedIn && user.online); }

Answer Model::PersonaName(Identity, UserRecord&, const Request& request) {
    // Asks about the identity in the request, not the caller. An unknown one gives an empty name
    // rather than a failure.
    const auto found = m_users.find(request.ids[0]);
    return TextAnswer(found == m_users.end() ? std::string() : found->second.name);
}

Answer Model::SetRichPresence(Identity, UserRecord& user, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    if (!IsValueText(request.texts[1])) return BadValue();
    if (!Store(user.presence, request.texts[0], request.texts[1], MAX_PRESENCE_KEYS)) {
        return Failure(ERROR_INVALID_ARGUMENT, "too many rich presence keys");
    }
    return Answer();
}

Answer Model::ShowInvitation(Identity id, UserRecord&, const Request& request) {
    if (!IsValueText(request.texts[0])) return BadValue();
    // There is no choice of receiver here: every other signed-in user gets the invitation text,
    // with the caller as its first identity.
    for (const auto& [otherId, other] : m_users) {
        if (otherId != id && other.signedIn) Queue(otherId, MakeEvent(LISTENER_INVITATION, id, 0, 0, request.texts[0]));
    }
    return Answer();
}

// ---------------------------------------------------------------------------
// Lobbies

Answer Model::LobbyCreate(Identity id, UserRecord& user, const Request& request) {
    const int64 type = request.numbers[0];
    const int64 maxMembers = request.numbers[1];
    const int64 topology = request.numbers[3];
    // The range checks run on the full 64-bit numbers, before the casts below could cut a large
    // value down to one that looks valid.
    if (type < LOBBY_PRIVATE || type > LOBBY_INVISIBLE_TO_FRIENDS || topology < TOPOLOGY_FULL_MESH ||
        topology > TOPOLOGY_NONE || maxMembers < 1 || maxMembers > MAX_LOBBY_MEMBERS) {
        return Failure(ERROR_INVALID_ARGUMENT, "lobby type 0-3, 1 to 250 members and topology 0-3");
    }
    uint32 owned = 0;
    // Counting afresh means that a closed lobby frees its place at once, with no counter to keep
    // in step.
    for (const auto& [lobbyId, lobby] : m_lobbies) owned += lobby.owner == id ? 1 : 0;
    // A refused creation is not a failed call. The answer is empty and the created event carries
    // lobby 0 with a result code, where a fault's code wins over the general one.
    if (m_faults.create || !user.online || owned >= MAX_OWNED_LOBBIES) {
        const uint32 result = m_faults.create ? static_cast<uint32>(*m_faults.create)
                                              : static_cast<uint32>(LOBBY_CREATE_FAILED);
        Queue(id, MakeEvent(LISTENER_LOBBY_CREATED, 0, 0, result));
        return Answer();
    }
    const Identity lobbyId = m_nextLobby++;
    LobbyRecord& lobby = m_lobbies[lobbyId];
    lobby.owner = id;
    lobby.type = static_cast<lobbyType_t>(type);
    lobby.maxMembers = static_cast<uint32>(maxMembers);
    lobby.joinable = request.numbers[2] != 0;
    lobby.topology = static_cast<lobbyTopology_t>(topology);
    lobby.members.push_back(id);
    // Creating a lobby enters it too.
    Queue(id, MakeEvent(LISTENER_LOBBY_CREATED, lobbyId, 0, LOBBY_CREATE_OK));
    Queue(id, MakeEvent(LISTENER_LOBBY_ENTERED, lobbyId, 0, LOBBY_ENTER_OK));
    return Answer();
}

Answer Model::LobbyJoin(Identity id, UserRecord& user, const Request& request) {
    const Identity lobbyId = request.ids[0];
    LobbyRecord* lobby = FindLobby(lobbyId);
    uint32 result = LOBBY_ENTER_OK;
    // The first matching case decides the result. Someone already inside a full lobby still gets
    // OK because membership is tested before room, and a lobby both full and not joinable reports
    // full.
    if (m_faults.join) {
        result = static_cast<uint32>(*m_faults.join);
    } else if (!user.online) {
        result = LOBBY_ENTER_ERROR;
    } else if (!lobby) {
        result = LOBBY_ENTER_MISSING;
    } else if (FindLobbyOf(lobbyId, id)) {
        result = LOBBY_ENTER_OK;  // already inside: nothing changes for the others
    } else if (lobby->members.size() >= lobby->maxMembers) {
        result = LOBBY_ENTER_FULL;
    } else if (!lobby->joinable) {
        result = LOBBY_ENTER_ERROR;
    } else {
        lobby->members.push_back(id);
        QueueToMembers(*lobby, id, MakeEvent(LISTENER_LOBBY_MEMBER_STATE, lobbyId, id, MEMBER_ENTERED));
    }
    // The caller gets this event whatever the outcome, so it must read the result code and not
    // take the event itself as success.
    Queue(id, MakeEvent(LISTENER_LOBBY_ENTERED, lobbyId, 0, result));
    return Answer();
}

Answer Model::LobbyLeave(Identity id, UserRecord&, const Request& request) {
    RemoveMember(request.ids[0], id);
    return Answer();
}

Answer Model::LobbySetData(Identity id, UserRecord&, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    if (!IsValueText(request.texts[1])) return BadValue();
    LobbyRecord* lobby = FindLobbyOf(request.ids[0], id);
    // Only the owner may write lobby data. Text that breaks the rules is a failure above, whereas
    // a wrong caller or a full key table is a plain false.
    if (!lobby || lobby->owner != id || !Store(lobby->data, request.texts[0], request.texts[1], MAX_LOBBY_KEYS)) {
        return Flag(false);
    }
    // The writer is told as well. The event names only the lobby, and the 0 in second place marks
    // lobby data as opposed to a member's; the new value has to be read back.
    QueueToMembers(*lobby, 0, MakeEvent(LISTENER_LOBBY_DATA, request.ids[0], 0));
    return Flag(true);
}

Answer Model::LobbyGetData(Identity, UserRecord&, const Request& request) {
    // Reading needs no membership. A missing lobby and a missing key both give an empty text.
    const LobbyRecord* lobby = FindLobby(request.ids[0]);
    return TextAnswer(lobby ? Lookup(lobby->data, request.texts[0]) : std::string());
}

Answer Model::LobbySetMemberData(Identity id, UserRecord&, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    if (!IsValueText(request.texts[1])) return BadValue();
    LobbyRecord* lobby = FindLobbyOf(request.ids[0], id);
    // Members write only under their own identity, so no owner check is needed. The limit applies
    // to each member separately, and RemoveMember discards the entries when the member leaves.
    if (!lobby || !Store(lobby->memberData[id], request.texts[0], request.texts[1], MAX_MEMBER_KEYS)) {
        return Flag(false);
    }
    QueueToMembers(*lobby, 0, MakeEvent(LISTENER_LOBBY_DATA, request.ids[0], id));
    return Flag(true);
}

Answer Model::LobbyGetMemberData(Identity, UserRecord&, const Request& request) {
    const LobbyRecord* lobby = FindLobby(request.ids[0]);
    if (!lobby) return TextAnswer("");
    const auto member = lobby->memberData.find(request.ids[1]);
    return TextAnswer(member == lobby->memberData.end() ? std::string() : Lookup(member->second, request.texts[0]));
}

Answer Model::LobbyMemberCount(Identity, UserRecord&, const Request& request) {
    const LobbyRecord* lobby = FindLobby(request.ids[0]);
    return Number(lobby ? static_cast<int64>(lobby->members.size()) : 0);
}

Answer Model::LobbyMemberAt(Identity, UserRecord&, const Request& request) {
    const LobbyRecord* lobby = FindLobby(request.ids[0]);
    const int64 index = request.numbers[0];
    // The index follows the order of entry and shifts when an earlier member leaves, so a walk
    // over the members can change between calls. Identity 0 means nobody at that place.
    if (!lobby || index < 0 || index >= static_cast<int64>(lobby->members.size())) return IdAnswer(0);
    return IdAnswer(lobby->members[static_cast<size_t>(index)]);
}

Answer Model::LobbyOwner(Identity, UserRecord&, const Request& request) {
    const LobbyRecord* lobby = FindLobby(request.ids[0]);
    return IdAnswer(lobby ? lobby->owner : 0);
}

Answer Model::LobbyMaxMembers(Identity, UserRecord&, const Request& request) {
    const LobbyRecord* lobby = FindLobby(request.ids[0]);
    return Number(lobby ? lobby->maxMembers : 0);
}

// ---------------------------------------------------------------------------
// Lists

Answer Model::ListFilterString(Identity, UserRecord& user, const Request& request) {
    const int64 comparison = request.numbers[0];
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    if (!IsValueText(request.texts[1])) return BadValue();
    if (comparison != COMPARE_EQUAL && comparison != COMPARE_NOT_EQUAL) {
        return Failure(ERROR_INVALID_ARGUMENT, "string filters compare with 0 (equal) or 1 (not equal)");
    }
    if (user.filters.size() >= MAX_FILTERS) return Failure(ERROR_INVALID_ARGUMENT, "too many list filters");
    // Filters gather on the user until the next ListRequest uses them. String and near-value
    // filters share the one limit of 32.
    user.filters.push_back({request.texts[0], request.texts[1], static_cast<int32>(comparison), 0});
    return Answer();
}

Answer Model::ListFilterNear(Identity, UserRecord& user, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    if (user.filters.size() >= MAX_FILTERS) return Failure(ERROR_INVALID_ARGUMENT, "too many list filters");
    // The -1 marks a near-value filter, which sorts the list but shuts nothing out. It works
    // because both string comparisons are 0 or above.
    user.filters.push_back({request.texts[0], "", -1, request.numbers[0]});
    return Answer();
}

Answer Model::ListRequest(Identity id, UserRecord& user, const Request& request) {
    // The old list goes first, so a failed request leaves an empty list and not the previous
    // result.
    user.listed.clear();
    if (m_faults.listIo || !user.online) {
        user.filters.clear();
        Queue(id, MakeEvent(LISTENER_LOBBY_LIST, 0, 0, 0, "", EVENT_FAILURE));
        return Answer();
    }
    user.listed = MatchingLobbies(user, request.numbers[0] != 0);
    // Filters serve one request only and are cleared on failure too; otherwise they would narrow
    // the next search. This has to follow MatchingLobbies, which reads them.
    user.filters.clear();
    Queue(id, MakeEvent(LISTENER_LOBBY_LIST, 0, 0, static_cast<uint32>(user.listed.size())));
    return Answer();
}

Answer Model::ListLobbyAt(Identity, UserRecord& user, const Request& request) {
    const int64 index = request.numbers[0];
    if (index < 0 || index >= static_cast<int64>(user.listed.size())) return IdAnswer(0);
    // The list is a snapshot from the last request, so a lobby named here may have closed or
    // filled up since.
    return IdAnswer(user.listed[static_cast<size_t>(index)]);
}

Answer Model::LobbyDataRequest(Identity id, UserRecord& user, const Request& request) {
    if (!user.online || !FindLobby(request.ids[0])) return Flag(false);
    // The data is already at hand, so this only queues the event a caller waits for. Unlike a
    // write, it goes to the caller alone.
    Queue(id, MakeEvent(LISTENER_LOBBY_DATA, request.ids[0], 0));
    return Flag(true);
}

// ---------------------------------------------------------------------------
// Peer-to-peer packets

Answer Model::PeerSend(Identity id, UserRecord& user, const Request& request) {
    const auto receiver = m_users.find(request.ids[0]);
    const int64 type = request.numbers[0];
    const int64 channel = request.numbers[1];
    if (type < SEND_UNRELIABLE || type > SEND_RELIABLE_IMMEDIATE || channel < 0 || channel > 255) {
        return Failure(ERROR_INVALID_ARGUMENT, "send type 0-3 and channel 0-255");
    }
    // False means the packet was not accepted at all: the sender is offline, the receiver is
    // unknown or the packet is too large.
    if (!user.online || receiver == m_users.end() || request.bytes.size() > MAX_PACKET_SIZE) return Flag(false);
    UserRecord& to = receiver->second;
    // The limits belong to the receiver and cover all its channels and senders together. Packets
    // of 65536 bytes fill the 4 MiB after exactly 64; the 65th is dropped.
    if (to.queuedBytes + request.bytes.size() > MAX_QUEUED_PACKET_BYTES || to.queuedPackets >= MAX_QUEUED_PACKETS) {
        to.droppedPackets++;
        // The sender still gets true and is not told of the loss; only the receiver's counter
        // shows it.
        return Flag(true);
    }
    to.packets[static_cast<uint8>(channel)].push_back({id, request.bytes});
    to.queuedBytes += request.bytes.size();
    to.queuedPackets++;
    return Flag(true);
}

Answer Model::PeerWaiting(Identity, UserRecord& user, const Request& request) {
    if (request.numbers[0] < 0 || request.numbers[0] > 255) return BadChannel();
    const auto channel = user.packets.find(static_cast<uint8>(request.numbers[0]));
    if (channel == user.packets.end() || channel->second.empty()) return Flag(false);
    Answer answer = Flag(true);
    // This is the full size of the packet that PeerRead would take next, so a caller can make its
    // buffer large enough beforehand.
    answer.numbers[1] = static_cast<int64>(channel->second.front().bytes.size());
    return answer;
}

Answer Model::PeerRead(Identity, UserRecord& user, const Request& request) {
    if (request.numbers[0] < 0 || request.numbers[0] > 255) return BadChannel();
    const auto channel = user.packets.find(static_cast<uint8>(request.numbers[0]));
    if (channel == user.packets.end() || channel->second.empty()) return Flag(false);
    Packet packet = std::move(channel->second.front());
    channel->second.pop_front();
    // The counters fall by the full size, so this must come before the trimming. Otherwise every
    // shortened read would leave bytes counted that are no longer queued, until new packets were
    // turned away.
    user.queuedBytes -= packet.bytes.size();
    user.queuedPackets--;
    const uint64 room = static_cast<uint64>(std::max<int64>(request.numbers[1], 0));
    // Reading with room for 200 bytes takes a 1000-byte packet off the queue, returns its first
    // 200 and loses the other 800. A negative room counts as 0.
    if (packet.bytes.size() > room) packet.bytes.resize(room);
    Answer answer = Flag(true);
    answer.id = packet.from;
    answer.bytes = std::move(packet.bytes);
    return answer;
}

// ---------------------------------------------------------------------------
// Achievements and statistics

Answer Model::AchievementGet(Identity, UserRecord& user, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    const auto found = user.achievements.find(request.texts[0]);
    Answer answer = Flag(found != user.achievements.end());
    // The second number is the unlock time in seconds, or 0 when the achievement is not unlocked.
    answer.numbers[1] = found == user.achievements.end() ? 0 : found->second;
    return answer;
}

Answer Model::AchievementSet(Identity id, UserRecord& user, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    // Setting an unlocked achievement again keeps its first unlock time and queues no event.
    if (user.achievements.count(request.texts[0]) != 0) return Answer();
    if (user.achievements.size() >= MAX_ACHIEVEMENTS) return Failure(ERROR_INVALID_ARGUMENT, "too many achievements");
    user.achievements[request.texts[0]] = static_cast<uint32>(std::time(nullptr));
    Queue(id, MakeEvent(LISTENER_ACHIEVEMENT_CHANGE, 0, 0, 0, request.texts[0]));
    return Answer();
}

Answer Model::AchievementClear(Identity, UserRecord& user, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    // Clearing one that was never set does nothing, and no event is queued either way. A later set
    // counts as new and takes a fresh time.
    user.achievements.erase(request.texts[0]);
    return Answer();
}

Answer Model::StatsStore(Identity id, UserRecord&, const Request&) {
    // Achievements change as soon as they are set or cleared, so there is nothing left to write
    // here. The call only queues the outcome that the caller expects.
    if (m_faults.store) {
        Queue(id, MakeEvent(LISTENER_STATS_STORE, 0, 0, static_cast<uint32>(*m_faults.store), "", EVENT_FAILURE));
    } else {
        Queue(id, MakeEvent(LISTENER_STATS_STORE, 0));
    }
    return Answer();
}

// The service knows no titles of its own: an achievement is shown by its name.
Answer Model::AchievementDisplayName(Identity, UserRecord&, const Request& request) {
    if (!IsLineText(request.texts[0], MAX_KEY, true)) return BadKey();
    return TextAnswer(request.texts[0]);
}

Answer Model::StatsRequest(Identity id, UserRecord&, const Request& request) {
    // Identity 0 stands for the caller, and the event then names the caller's real identity.
    const Identity whose = request.ids[0] ? request.ids[0] : id;
    if (m_faults.retrieve || m_users.count(whose) == 0) {
        // A fault supplies its own reason; an unknown user is reported as a failure with reason 0.
        const uint32 reason = m_faults.retrieve ? static_cast<uint32>(*m_faults.retrieve) : 0;
        Queue(id, MakeEvent(LISTENER_STATS_RETRIEVE, whose, 0, reason, "", EVENT_FAILURE));
    } else {
        Queue(id, MakeEvent(LISTENER_STATS_RETRIEVE, whose));
    }
    return Answer();
}

}  // namespace qelOnline
