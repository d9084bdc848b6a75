#pragma once
// The lobby on the online service. Every call into the service is guarded
// (its errors logged, the operation answering its failure value) and fetches
// the service anew; callbacks arrive during the service's ProcessData, on
// the main thread.
//
// Texts other users wrote (lobby and member values, invitation strings) are
// read into 256-byte buffers, so they are cut at 255 bytes, and never serve
// as formats; numbers in them that do not parse read as 0.

#include "social/online/qelOnline.h"
#include "social/socialLobby.h"

class qelOnlineLobbyCreatedListener;
class qelOnlineLobbyEnteredListener;
class qelOnlineLobbyLeftListener;
class qelOnlineLobbyMemberStateListener;
class qelOnlineGameJoinRequestedListener;
class qelOnlineGameInvitationListener;

class qelSocialLobbyOnline final : public qelSocialLobby {
public:
    static constexpr uint32 MAX_MEMBERS = 32;
    static constexpr uint32 CONNECT_STRING_BYTES = 128;
    static constexpr uint32 VALUE_BYTES = 256;

    void SetLobbyID(uint64 id) override;
    bool Init() override;
    void Shutdown() override;
    bool CreateNew(int32 type) override;
    bool JoinNew(uint64 lobbyId) override;
    void invite(uint64 user) override;
    void leave() override;
    void cleanUp() override;
    uint32 getNumMembers() override;
    bool userIsOwner() override;
    uint64 getOwner() override;
    bool getReadyState() override;
    void setReadyState(bool ready) override;
    const char* getTeam() override;
    void setTeam(const char* team) override;
    void setGameStatus(const char* key, const char* value) override;
    void setStartGame(bool started) override;
    bool checkStartGame() override;
    uint64 getUserIDAt(uint32 index) override;
    const char* getUserNameAt(uint32 index) override;
    bool getUserReadyAt(uint32 index) override;
    const char* getTeamAt(uint32 index) override;
    bool IsMember(uint64 user) override;
    void setLobbyName() override;
    const char* GetLocalUser() override;

    // The listeners' callbacks.
    void OnLobbyCreated(uint64 lobbyId, int32 result);
    void OnLobbyEntered(uint64 lobbyId, int32 result);
    void OnLobbyLeft(uint64 lobbyId, int32 reason);
    void OnLobbyMemberState(uint64 lobbyId, uint64 member, int32 change);
    // An invitation, or a join request when joinRequest is set.
    void OnInvitation(uint64 user, const char* connectionString, bool joinRequest);
    // A lobby's data changed: when it is the joined lobby, its name and
    // whether its game runs are read again.
    void OnLobbyDataUpdated(uint64 lobbyId);

    uint64 GetServiceLobbyID() const { return m_serviceLobbyId; }
    // The service's type for a program lobby type.
    static qelOnline::lobbyType_t ServiceLobbyType(int32 type);
    // The lobby id an invitation's text names: its digits from the first
    // one read as a decimal number; 0 when there are none or they do not fit
    // 64 bits.
    static uint64 LobbyIdInText(const char* text);
    // A value read as a decimal number in int32 range; anything else reads as 0.
    static int32 NumberInText(const char* text);

private:
    void ImplCreateNew();
    void ImplJoinNew(uint64 lobbyId);
    void CreateFailed();
    void JoinFailed();
    void UpdateRichPresence();
    // Lobby and member values, read into a buffer that lasts until the next
    // read of the same kind.
    const char* ReadLobbyValue(const char* key);
    const char* ReadMemberValue(uint64 member, const char* key);
    void WriteMemberValue(const char* key, const char* value);
    void WriteLobbyValue(const char* key, const char* value);
    bool ReadGameRunning();
    template <typename RESULT, typename CALL>
    RESULT AskLobby(CALL call);

    uint64 m_serviceLobbyId = 0;  // 0: none
    bool m_invitationBusy = false;
    uint64 m_inviter = 0;
    qelStr m_connectionString;
    qelOnlineLobbyCreatedListener* m_pCreatedListener = nullptr;
    qelOnlineLobbyEnteredListener* m_pEnteredListener = nullptr;
    qelOnlineLobbyLeftListener* m_pLeftListener = nullptr;
    qelOnlineLobbyMemberStateListener* m_pMemberStateListener = nullptr;
    qelOnlineGameJoinRequestedListener* m_pJoinRequestedListener = nullptr;
    qelOnlineGameInvitationListener* m_pInvitationListener = nullptr;
};

extern qelSocialLobbyOnline g_socialLobbyOnline;
