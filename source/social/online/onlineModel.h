#pragma once
// The service itself: users, lobbies, lists, peer-to-peer queues and
// achievements, with the callbacks each change owes its users. The hub runs
// one inside the process, the broker one behind its socket; both hand it the
// same call records. Every method locks, so several threads may call.
//
// Rules of the model (ours; the game relies only on the callbacks):
// - users count up from 2^56 + 1, lobbies from 2^57 + 1;
// - sign-in answers at the user's next poll;
// - lobby types 2 and 3 are listed, 0 and 1 never; a list holds joinable,
//   non-full (unless allowed) lobbies passing every filter, ordered by each
//   near-value filter's distance in turn, then by age;
// - data writes reach every member; a joiner's entry and a member's leave
//   reach the others; the owner leaving closes the lobby;
// - peer-to-peer packets of up to 64 KiB queue at the receiver per channel,
//   at most 4 MiB and 65,536 packets a user; what does not fit is dropped and
//   counted.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "social/online/onlineCalls.h"
#include "social/online/onlineFaults.h"

namespace qelOnline {

constexpr Identity FIRST_USER_ID = (1ull << 56) + 1;
constexpr Identity FIRST_LOBBY_ID = (1ull << 57) + 1;
constexpr uint64 MAX_QUEUED_PACKET_BYTES = 4ull << 20;
constexpr uint32 MAX_QUEUED_PACKETS = 65536;
// What one poll hands over at most, so that an answer fits a socket message.
constexpr uint32 POLL_BYTE_BUDGET = 60000;

class Model {
public:
    // A new signed-out user; a name that is empty, too long or holds control
    // characters fails with type 1. The identity comes back in answer.id.
    Answer AddUser(const std::string& name);
    // The user went away: it leaves every lobby and its queues go.
    void RemoveUser(Identity user);
    Answer Handle(Identity user, const Request& request);

    void SetFaults(const Faults& faults);
    int32 ThrowFor(const char* operation) const;
    bool IsNull(const char* accessor) const;
    // What a join request through the service's own interface would send.
    void SendJoinRequest(Identity to, Identity from, const std::string& connectionString);
    uint64 DroppedPackets(Identity user) const;
    // "user", "presence", "lobby", "data" and "member" lines.
    std::string Status() const;

private:
    struct Packet {
        Identity from;
        std::vector<uint8> bytes;
    };
    struct ListFilter {
        std::string key;
        std::string value;
        int32 comparison;  // comparison_t, or -1 for a near-value filter
        int64 nearValue;
    };
    struct UserRecord {
        std::string name;
        bool signedIn = false;
        bool online = false;
        bool announced = false;  // others were told of its name
        std::map<std::string, std::string> presence;
        std::map<std::string, uint32> achievements;  // name -> unlock time
        std::deque<Event> events;
        uint64 droppedEvents = 0;
        std::map<uint8, std::deque<Packet>> packets;
        uint64 queuedBytes = 0;
        uint32 queuedPackets = 0;
        uint64 droppedPackets = 0;
        std::vector<ListFilter> filters;
        std::vector<Identity> listed;
    };
    struct LobbyRecord {
        Identity owner = 0;
        lobbyType_t type = LOBBY_PUBLIC;
        uint32 maxMembers = 0;
        bool joinable = true;
        lobbyTopology_t topology = TOPOLOGY_STAR;
        std::vector<Identity> members;  // in the order they entered
        std::map<std::string, std::string> data;
        std::map<Identity, std::map<std::string, std::string>> memberData;
    };
    using Handler = Answer (Model::*)(Identity, UserRecord&, const Request&);
    static const Handler HANDLERS[OP_COUNT];

    void Queue(Identity user, Event event);
    void QueueToMembers(const LobbyRecord& lobby, Identity except, const Event& event);
    void RemoveMember(Identity lobbyId, Identity member);
    LobbyRecord* FindLobby(Identity lobby);
    LobbyRecord* FindLobbyOf(Identity lobby, Identity member);
    std::vector<Identity> MatchingLobbies(const UserRecord& user, bool allowFull) const;

    Answer Poll(Identity id, UserRecord& user, const Request& request);
    Answer SignIn(Identity id, UserRecord& user, const Request& request);
    Answer IsSignedIn(Identity id, UserRecord& user, const Request& request);
    Answer IsOnline(Identity id, UserRecord& user, const Request& request);
    Answer PersonaName(Identity id, UserRecord& user, const Request& request);
    Answer SetRichPresence(Identity id, UserRecord& user, const Request& request);
    Answer ShowInvitation(Identity id, UserRecord& user, const Request& request);
    Answer LobbyCreate(Identity id, UserRecord& user, const Request& request);
    Answer LobbyJoin(Identity id, UserRecord& user, const Request& request);
    Answer LobbyLeave(Identity id, UserRecord& user, const Request& request);
    Answer LobbySetData(Identity id, UserRecord& user, const Request& request);
    Answer LobbyGetData(Identity id, UserRecord& user, const Request& request);
    Answer LobbySetMemberData(Identity id, UserRecord& user, const Request& request);
    Answer LobbyGetMemberData(Identity id, UserRecord& user, const Request& request);
    Answer LobbyMemberCount(Identity id, UserRecord& user, const Request& request);
    Answer LobbyMemberAt(Identity id, UserRecord& user, const Request& request);
    Answer LobbyOwner(Identity id, UserRecord& user, const Request& request);
    Answer LobbyMaxMembers(Identity id, UserRecord& user, const Request& request);
    Answer ListFilterString(Identity id, UserRecord& user, const Request& request);
    Answer ListFilterNear(Identity id, UserRecord& user, const Request& request);
    Answer ListRequest(Identity id, UserRecord& user, const Request& request);
    Answer ListLobbyAt(Identity id, UserRecord& user, const Request& request);
    Answer LobbyDataRequest(Identity id, UserRecord& user, const Request& request);
    Answer PeerSend(Identity id, UserRecord& user, const Request& request);
    Answer PeerWaiting(Identity id, UserRecord& user, const Request& request);
    Answer PeerRead(Identity id, UserRecord& user, const Request& request);
    Answer AchievementGet(Identity id, UserRecord& user, const Request& request);
    Answer AchievementSet(Identity id, UserRecord& user, const Request& request);
    Answer AchievementClear(Identity id, UserRecord& user, const Request& request);
    Answer StatsStore(Identity id, UserRecord& user, const Request& request);
    Answer AchievementDisplayName(Identity id, UserRecord& user, const Request& request);
    Answer StatsRequest(Identity id, UserRecord& user, const Request& request);

    mutable std::mutex m_mutex;
    Faults m_faults;
    Identity m_nextUser = FIRST_USER_ID;
    Identity m_nextLobby = FIRST_LOBBY_ID;
    std::map<Identity, UserRecord> m_users;
    std::map<Identity, LobbyRecord> m_lobbies;
};

}  // namespace qelOnline
