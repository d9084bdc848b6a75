#pragma once
// The service as a user sees it, over a link to the model: straight into the
// hub's model in this process, or over the broker's socket. The link carries
// call records and answers; everything a user sees (state checks, errors,
// injected throws and null accessors, callbacks) is done here, once for both.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "social/online/onlineCalls.h"

namespace qelOnline {

class Link {
public:
    virtual ~Link() = default;
    // Makes the user; its identity comes back in answer.id.
    virtual Answer Open(const std::string& personaName) = 0;
    // False when the link is gone (the answer then says why).
    virtual bool Exchange(Identity user, const Request& request, Answer& answer) = 0;
    virtual void Close(Identity user) = 0;
    // The error type an injected fault makes the operation throw, or -1.
    virtual int32 ThrowFor(const char* operation) = 0;
    virtual bool IsNull(const char* accessor) = 0;
};

class ServiceClient final : public IService,
                            public IUser,
                            public IFriends,
                            public IMatchmaking,
                            public INetworking,
                            public IStats {
public:
    ServiceClient(std::unique_ptr<Link> link, std::string personaName);
    ~ServiceClient() override;

    void Init(const char* clientId, const char* clientSecret, bool throwExceptions) override;
    void ProcessData() override;
    void Shutdown() override;
    IUser* User() override;
    IFriends* Friends() override;
    IMatchmaking* Matchmaking() override;
    INetworking* Networking() override;
    IStats* Stats() override;
    Registrar* ListenerRegistrar() override;
    const Error* LastError() override;

    void SignIn(bool requireOnline) override;
    bool IsSignedIn() override;
    bool IsOnline() override;
    Identity GetUserID() override;

    const char* GetPersonaName() override;
    const char* GetUserPersonaName(Identity user) override;
    void SetRichPresence(const char* key, const char* value) override;
    void ShowInvitationDialog(const char* connectionString) override;

    void LobbyCreate(lobbyType_t type, uint32 maxMembers, bool joinable, lobbyTopology_t topology) override;
    void LobbyJoin(Identity lobby) override;
    void LobbyLeave(Identity lobby) override;
    bool LobbySetData(Identity lobby, const char* key, const char* value) override;
    uint32 LobbyCopyData(Identity lobby, const char* key, char* buffer, uint32 size) override;
    bool LobbySetMemberData(Identity lobby, const char* key, const char* value) override;
    uint32 LobbyCopyMemberData(Identity lobby, Identity member, const char* key, char* buffer, uint32 size) override;
    uint32 LobbyMemberCount(Identity lobby) override;
    Identity LobbyMemberAt(Identity lobby, uint32 index) override;
    Identity LobbyOwner(Identity lobby) override;
    uint32 LobbyMaxMembers(Identity lobby) override;
    void ListFilterString(const char* key, const char* value, comparison_t comparison) override;
    void ListFilterNearValue(const char* key, int32 value) override;
    void ListRequest(bool allowFull) override;
    Identity ListLobbyAt(uint32 index) override;
    bool LobbyDataRequest(Identity lobby) override;

    bool PeerSend(Identity to, const void* data, uint32 size, sendType_t type, uint8 channel) override;
    bool PeerWaitingSize(uint32& size, uint8 channel) override;
    bool PeerRead(void* buffer, uint32 room, uint32& size, Identity& from, uint8 channel) override;

    void AchievementGet(const char* name, bool& unlocked, uint32& unlockTime) override;
    void AchievementSet(const char* name) override;
    void AchievementClear(const char* name) override;
    void StatsStore() override;
    const char* AchievementDisplayName(const char* name) override;
    void StatsRequest(Identity user) override;

private:
    // Runs the call; a failure is thrown, or recorded while exceptions are
    // off, when the answer comes back failed (its fields are then zero).
    Answer Call(const Request& request);
    bool Ready(const char* operation);
    void Fail(errorType_t type, const char* operation, const std::string& message);
    void LinkLost();
    std::vector<Event> TakeWaitingEvents();
    void Dispatch(const Event& event);
    template <typename LISTENER, typename CALL>
    void Deliver(listenerType_t type, CALL call);

    std::unique_ptr<Link> m_link;
    std::shared_ptr<Registrar> m_registrar;
    std::string m_personaName;
    Identity m_user = 0;
    bool m_initialised = false;
    bool m_throw = true;

    std::mutex m_stateMutex;  // sends may fail on several threads at once
    bool m_linkLost = false;
    std::vector<Event> m_localEvents;
    std::unique_ptr<Error> m_lastError;

    // What the text-returning operations hand out, until their next call.
    std::string m_userPersonaName;
    std::string m_displayName;
};

}  // namespace qelOnline
