#pragma once
// The lobby search on the online service: a refresh asks for the lobbies
// matching the filters, then for each lobby's data; each entry shows a
// placeholder until its data arrives. Values hosts published are outside
// text: cut at 255 bytes, numbers that do not parse read as 0.

#include "social/online/qelOnline.h"
#include "social/socialLobbyMgr.h"

class qelOnlineLobbyDataListener;
class qelOnlineLobbyListListener;

class qelSocialLobbyMgrOnline final : public qelSocialLobbyMgr {
public:
    // Near this many players first, when sorting by players.
    static constexpr int32 SORT_PLAYERS_NEAR = 16;

    qelSocialLobbyMgrOnline() { m_status = STATUS_IDLE; }

    void Init() override;
    void Shutdown() override;
    void refresh(bool versionFilter, bool packageFilter, bool sortByPlayers) override;
    uint32 NumLobbies() const override { return m_entries.Length(); }
    uint64 GetLobbyID(uint32 index) const override;
    const char* GetLobbyName(uint32 index) const override;
    const char* getPlayerCount(uint32 index) override;

    // The listeners' callbacks.
    void OnLobbyList(uint32 lobbyCount, bool ioFailure);
    void OnLobbyDataUpdated(uint64 lobbyId, uint64 member);

private:
    void ReadEntry(qelOnline::IMatchmaking& matchmaking, qelSocialLobbyEntry& entry);

    qelOnlineLobbyDataListener* m_pDataListener = nullptr;
    qelOnlineLobbyListListener* m_pListListener = nullptr;
    char m_playerCount[32] = "";
};

extern qelSocialLobbyMgrOnline g_socialLobbyMgrOnline;
