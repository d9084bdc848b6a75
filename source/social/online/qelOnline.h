#pragma once
// The online service the game signs in to, finds lobbies on and sends
// peer-to-peer packets through. One service model runs either inside the
// process (qelOnline::Hub, for tests that play several users at once) or in
// the "qelonline" broker program behind a Unix socket, so that the game
// processes of one machine meet each other.
//
// Rules every caller relies on:
// - callbacks run only inside IService::ProcessData, on the thread that calls
//   it, so listener code takes no locks;
// - an accessor (User, Friends, ...) may return null: fetch it anew for every
//   call and skip the call when it is null;
// - a failing call throws Error (unless Init was told not to throw, when it
//   returns its failure value and LastError describes it);
// - peer-to-peer sends are safe from several threads at once; everything else
//   belongs to the thread that calls ProcessData.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/types.h"

namespace qelOnline {

// Users and lobbies are named by 64-bit identities; 0 names none.
using Identity = uint64;

enum errorType_t : int32 {
    ERROR_UNAUTHORIZED_ACCESS = 0,
    ERROR_INVALID_ARGUMENT = 1,
    ERROR_INVALID_STATE = 2,
    ERROR_RUNTIME = 3,
};

class Error : public std::exception {
public:
    Error(errorType_t type, std::string name, std::string message)
        : m_type(type), m_name(std::move(name)), m_message(std::move(message)) {}

    const char* GetName() const { return m_name.c_str(); }
    const char* GetMessage() const { return m_message.c_str(); }
    errorType_t GetType() const { return m_type; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    errorType_t m_type;
    std::string m_name;     // the operation that failed ("LobbyCreate")
    std::string m_message;  // what went wrong, for a log line
};

// The type numbers listeners register under.
enum listenerType_t : int32 {
    LISTENER_LOBBY_LIST = 0,
    LISTENER_LOBBY_CREATED = 1,
    LISTENER_LOBBY_ENTERED = 2,
    LISTENER_LOBBY_LEFT = 3,
    LISTENER_LOBBY_DATA = 4,
    LISTENER_LOBBY_MEMBER_STATE = 5,
    LISTENER_AUTH = 7,
    LISTENER_STATS_RETRIEVE = 12,
    LISTENER_STATS_STORE = 13,
    LISTENER_ACHIEVEMENT_CHANGE = 14,
    LISTENER_PERSONA_CHANGE = 18,
    LISTENER_JOIN_REQUESTED = 20,
    LISTENER_INVITATION = 30,
};

enum lobbyType_t : int32 {
    LOBBY_PRIVATE = 0,
    LOBBY_FRIENDS_ONLY = 1,
    LOBBY_PUBLIC = 2,
    LOBBY_INVISIBLE_TO_FRIENDS = 3,
};

enum lobbyTopology_t : int32 {
    TOPOLOGY_FULL_MESH = 0,
    TOPOLOGY_FULL_MESH_WITH_HOST = 1,
    TOPOLOGY_STAR = 2,  // every member connects to the owner
    TOPOLOGY_NONE = 3,
};

enum lobbyCreateResult_t : int32 {
    LOBBY_CREATE_OK = 0,
    LOBBY_CREATE_FAILED = 1,
};

enum lobbyEnterResult_t : int32 {
    LOBBY_ENTER_OK = 0,
    LOBBY_ENTER_MISSING = 1,
    LOBBY_ENTER_FULL = 2,
    LOBBY_ENTER_ERROR = 3,
};

enum lobbyLeftReason_t : int32 {
    LOBBY_LEFT_UNDEFINED = 0,
    LOBBY_LEFT_CLOSED = 1,           // the owner left, which closes the lobby
    LOBBY_LEFT_CONNECTION_LOST = 2,  // the broker went away
};

enum memberChange_t : int32 {
    MEMBER_ENTERED = 1,
    MEMBER_LEFT = 2,
};

enum comparison_t : int32 {
    COMPARE_EQUAL = 0,
    COMPARE_NOT_EQUAL = 1,
};

enum sendType_t : int32 {
    SEND_UNRELIABLE = 0,
    SEND_RELIABLE = 1,
    SEND_UNRELIABLE_IMMEDIATE = 2,
    SEND_RELIABLE_IMMEDIATE = 3,
};

enum authFailure_t : int32 {
    AUTH_FAILURE_UNDEFINED = 0,
    AUTH_FAILURE_NOT_INSTALLED = 1,
    AUTH_FAILURE_NOT_SIGNED_IN = 2,
    AUTH_FAILURE_NO_BACKEND = 3,
    AUTH_FAILURE_INVALID_CREDENTIALS = 5,
};

// Bit 0 of a persona change: the user's name changed.
constexpr uint32 PERSONA_CHANGE_NAME = 1;
// The largest peer-to-peer packet.
constexpr uint32 MAX_PACKET_SIZE = 65536;

// ---------------------------------------------------------------------------
// Listeners

class IListener {
public:
    virtual ~IListener() = default;
};

// Where listeners are kept by type number. A listener of a destroyed service
// may still unregister safely: it keeps the registrar alive.
class Registrar : public std::enable_shared_from_this<Registrar> {
public:
    void Register(listenerType_t type, IListener* listener);
    void Unregister(listenerType_t type, IListener* listener);
    bool IsRegistered(listenerType_t type, const IListener* listener) const;
    // The listeners of a type, in the order they registered.
    std::vector<IListener*> Listeners(listenerType_t type) const;

private:
    struct Entry {
        listenerType_t type;
        IListener* listener;
    };
    std::vector<Entry> m_entries;
};

// A listener that registers under its type when constructed and unregisters
// when destroyed: with the factory's instance, or with the given registrar
// (a test that plays several users gives each listener its user's).
template <listenerType_t TYPE>
class TypedListener : public IListener {
public:
    static constexpr listenerType_t LISTENER_TYPE = TYPE;

    TypedListener();
    explicit TypedListener(Registrar* registrar) {
        if (registrar) {
            m_registrar = registrar->shared_from_this();
            m_registrar->Register(TYPE, this);
        }
    }
    ~TypedListener() override {
        if (m_registrar) m_registrar->Unregister(TYPE, this);
    }
    TypedListener(const TypedListener&) = delete;
    TypedListener& operator=(const TypedListener&) = delete;

    bool IsRegistered() const { return m_registrar != nullptr; }

private:
    std::shared_ptr<Registrar> m_registrar;
};

class LobbyListListener : public TypedListener<LISTENER_LOBBY_LIST> {
public:
    using TypedListener::TypedListener;
    virtual void OnLobbyList(uint32 lobbyCount, bool ioFailure) = 0;
};

class LobbyCreatedListener : public TypedListener<LISTENER_LOBBY_CREATED> {
public:
    using TypedListener::TypedListener;
    virtual void OnLobbyCreated(Identity lobby, lobbyCreateResult_t result) = 0;
};

class LobbyEnteredListener : public TypedListener<LISTENER_LOBBY_ENTERED> {
public:
    using TypedListener::TypedListener;
    virtual void OnLobbyEntered(Identity lobby, lobbyEnterResult_t result) = 0;
};

class LobbyLeftListener : public TypedListener<LISTENER_LOBBY_LEFT> {
public:
    using TypedListener::TypedListener;
    virtual void OnLobbyLeft(Identity lobby, lobbyLeftReason_t reason) = 0;
};

class LobbyDataListener : public TypedListener<LISTENER_LOBBY_DATA> {
public:
    using TypedListener::TypedListener;
    // member is 0 when the lobby's own data changed.
    virtual void OnLobbyDataUpdated(Identity lobby, Identity member) = 0;
};

class LobbyMemberStateListener : public TypedListener<LISTENER_LOBBY_MEMBER_STATE> {
public:
    using TypedListener::TypedListener;
    virtual void OnLobbyMemberStateChanged(Identity lobby, Identity member, memberChange_t change) = 0;
};

class AuthListener : public TypedListener<LISTENER_AUTH> {
public:
    using TypedListener::TypedListener;
    virtual void OnAuthSuccess() = 0;
    virtual void OnAuthFailure(authFailure_t reason) = 0;
    virtual void OnAuthLost() = 0;
};

class StatsRetrieveListener : public TypedListener<LISTENER_STATS_RETRIEVE> {
public:
    using TypedListener::TypedListener;
    virtual void OnStatsRetrieved(Identity user) = 0;
    virtual void OnStatsRetrieveFailure(Identity user, uint32 reason) = 0;
};

class StatsStoreListener : public TypedListener<LISTENER_STATS_STORE> {
public:
    using TypedListener::TypedListener;
    virtual void OnStatsStored() = 0;
    virtual void OnStatsStoreFailure(uint32 reason) = 0;
};

class AchievementChangeListener : public TypedListener<LISTENER_ACHIEVEMENT_CHANGE> {
public:
    using TypedListener::TypedListener;
    virtual void OnAchievementUnlocked(const char* name) = 0;
};

class PersonaDataChangedListener : public TypedListener<LISTENER_PERSONA_CHANGE> {
public:
    using TypedListener::TypedListener;
    virtual void OnPersonaDataChanged(Identity user, uint32 changeBits) = 0;
};

class GameJoinRequestedListener : public TypedListener<LISTENER_JOIN_REQUESTED> {
public:
    using TypedListener::TypedListener;
    virtual void OnGameJoinRequested(Identity user, const char* connectionString) = 0;
};

class GameInvitationReceivedListener : public TypedListener<LISTENER_INVITATION> {
public:
    using TypedListener::TypedListener;
    virtual void OnGameInvitationReceived(Identity user, const char* connectionString) = 0;
};

// ---------------------------------------------------------------------------
// The service's parts

class IUser {
public:
    virtual ~IUser() = default;
    // Answers with an authentication callback at the next ProcessData. With
    // requireOnline, signing in while the service is offline fails.
    virtual void SignIn(bool requireOnline) = 0;
    virtual bool IsSignedIn() = 0;
    virtual bool IsOnline() = 0;
    virtual Identity GetUserID() = 0;
};

class IFriends {
public:
    virtual ~IFriends() = default;
    // Texts returned stay valid until the next call of the same operation.
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetUserPersonaName(Identity user) = 0;  // "" for an unknown user
    virtual void SetRichPresence(const char* key, const char* value) = 0;  // an empty value removes the key
    // Every other signed-in user receives an invitation with the text.
    virtual void ShowInvitationDialog(const char* connectionString) = 0;
};

class IMatchmaking {
public:
    virtual ~IMatchmaking() = default;
    // Answer with a created callback, then (on success) an entered callback.
    virtual void LobbyCreate(lobbyType_t type, uint32 maxMembers, bool joinable, lobbyTopology_t topology) = 0;
    virtual void LobbyJoin(Identity lobby) = 0;
    virtual void LobbyLeave(Identity lobby) = 0;
    // Lobby data is the owner's to write; member data each member's own.
    virtual bool LobbySetData(Identity lobby, const char* key, const char* value) = 0;
    // Copies the value (cut to fit, always ended by a NUL) and returns its
    // length; a missing value copies "".
    virtual uint32 LobbyCopyData(Identity lobby, const char* key, char* buffer, uint32 size) = 0;
    virtual bool LobbySetMemberData(Identity lobby, const char* key, const char* value) = 0;
    virtual uint32 LobbyCopyMemberData(Identity lobby, Identity member, const char* key, char* buffer,
                                       uint32 size) = 0;
    virtual uint32 LobbyMemberCount(Identity lobby) = 0;
    virtual Identity LobbyMemberAt(Identity lobby, uint32 index) = 0;  // 0 past the last member
    virtual Identity LobbyOwner(Identity lobby) = 0;
    virtual uint32 LobbyMaxMembers(Identity lobby) = 0;
    // Filters gather until the next ListRequest, which uses them up.
    virtual void ListFilterString(const char* key, const char* value, comparison_t comparison) = 0;
    virtual void ListFilterNearValue(const char* key, int32 value) = 0;
    virtual void ListRequest(bool allowFull) = 0;
    virtual Identity ListLobbyAt(uint32 index) = 0;  // of the last list; 0 past its end
    // Answers with a data callback (member 0); false for a lobby that does not exist.
    virtual bool LobbyDataRequest(Identity lobby) = 0;
};

class INetworking {
public:
    virtual ~INetworking() = default;
    // False for a packet over MAX_PACKET_SIZE or an unknown user. A packet
    // the receiver has no room for is dropped there and counted.
    virtual bool PeerSend(Identity to, const void* data, uint32 size, sendType_t type, uint8 channel) = 0;
    virtual bool PeerWaitingSize(uint32& size, uint8 channel) = 0;
    // Takes the oldest packet of the channel, copying what fits the room.
    virtual bool PeerRead(void* buffer, uint32 room, uint32& size, Identity& from, uint8 channel) = 0;
};

class IStats {
public:
    virtual ~IStats() = default;
    virtual void AchievementGet(const char* name, bool& unlocked, uint32& unlockTime) = 0;
    virtual void AchievementSet(const char* name) = 0;
    virtual void AchievementClear(const char* name) = 0;
    virtual void StatsStore() = 0;
    virtual const char* AchievementDisplayName(const char* name) = 0;
    virtual void StatsRequest(Identity user) = 0;
};

class IService {
public:
    virtual ~IService() = default;
    // Credentials: 17 decimal digits and 64 lower-case hexadecimal digits; a
    // null or empty argument takes QEL_ONLINE_CLIENT_ID or
    // QEL_ONLINE_CLIENT_SECRET instead. Missing or malformed: Error type 1.
    virtual void Init(const char* clientId, const char* clientSecret, bool throwExceptions = true) = 0;
    // Delivers the callbacks that were waiting when it was called.
    virtual void ProcessData() = 0;
    virtual void Shutdown() = 0;

    virtual IUser* User() = 0;
    virtual IFriends* Friends() = 0;
    virtual IMatchmaking* Matchmaking() = 0;
    virtual INetworking* Networking() = 0;
    virtual IStats* Stats() = 0;
    virtual Registrar* ListenerRegistrar() = 0;

    // The last failure while exceptions are off; null when there was none.
    virtual const Error* LastError() = 0;
};

// The one instance the game uses.
class Factory {
public:
    // Makes the instance (a client of the broker) unless one exists.
    static IService* CreateInstance();
    static IService* GetInstance();
    static void ResetInstance();
    // Makes the given service the instance (a test installs a hub's user).
    static void InstallInstance(std::unique_ptr<IService> service);
};

// A client of the broker. The persona name is the given one, else (read at
// Init) QEL_ONLINE_NAME, else the login name.
std::unique_ptr<IService> CreateBrokerClient(const char* personaName = nullptr);

template <listenerType_t TYPE>
TypedListener<TYPE>::TypedListener()
    : TypedListener(Factory::GetInstance() ? Factory::GetInstance()->ListenerRegistrar() : nullptr) {}

}  // namespace qelOnline
