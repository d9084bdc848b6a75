// The local player slots and the player records as far as the game object
// needs them today; the split-screen set-up and the level's players come with
// the local players.

#include "game/actor.h"
#include "game/sorvanGame.h"

namespace {

void CheckSlot(int32 localnum) { qelAssert(localnum >= 0 && localnum < MAX_LOCALPLAYERS); }
void CheckPlayerID(int32 playerID) { qelAssert(playerID >= 0 && playerID < MAX_PLAYERS); }

}  // namespace

qelPlayer* qelSorvanGame::SetLocalPlayer(int32 localnum, int32 playerID) {
    CheckSlot(localnum);
    CheckPlayerID(playerID);
    m_clientPlayerID[localnum] = static_cast<uint8>(playerID);
    m_pClientPlayers[localnum] = &m_players[playerID];
    return m_pClientPlayers[localnum];
}

void qelSorvanGame::SetLocalPlayerAltID(int32 localnum, int32 playerID) {
    CheckSlot(localnum);
    m_clientAltPlayerID[localnum] = static_cast<uint8>(playerID);
}

void qelSorvanGame::SetLocalPlayerActive(int32 localnum, bool active) {
    CheckSlot(localnum);
    m_bClientActive[localnum] = active ? 1 : 0;
}

bool qelSorvanGame::IsLocalPlayerActive(int32 localnum) {
    CheckSlot(localnum);
    return m_bClientActive[localnum] != 0;
}

int32 qelSorvanGame::CountActiveLocalPlayers() const {
    int32 count = 0;
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (m_bClientActive[i] && m_pClientPlayers[i] && m_pClientPlayers[i]->m_puppet) count++;
    }
    return count;
}

qelPlayer* qelSorvanGame::FindPlayerByView(const qelRenderView* view) {
    for (qelPlayer& player : m_players) {
        if (&player.m_view == view) return &player;
    }
    return nullptr;
}

int32 qelSorvanGame::GetLocalIndex(const qelPlayer* player) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (m_bClientActive[i] && m_pClientPlayers[i] == player) return i;
    }
    return -1;
}

qelPlayer* qelSorvanGame::GetLocalPlayer(int32 localnum) {
    CheckSlot(localnum);
    return m_pClientPlayers[localnum];
}

int32 qelSorvanGame::GetLocalPlayerID(int32 localnum) {
    CheckSlot(localnum);
    return m_clientPlayerID[localnum];
}

bool qelSorvanGame::IsLocalPlayerActor(const qelActor* actor) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (m_bClientActive[i] && m_pClientPlayers[i] && m_pClientPlayers[i]->m_puppet.Get() == actor) return true;
    }
    return false;
}

bool qelSorvanGame::IsLocalPlayerID(int32 playerID) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (m_bClientActive[i] && m_clientPlayerID[i] == playerID) return true;
    }
    return false;
}

qelPlayer* qelSorvanGame::GetPlayer(int32 playerID) {
    CheckPlayerID(playerID);
    return &m_players[playerID];
}

void qelSorvanGame::SetPlayerActiveInGame(int32 playerID) { GetPlayer(playerID)->m_state = PLAYER_INLEVEL; }

// The point itself until a local player's puppet is found.
qelActor* qelSorvanGame::FindNearestLocalPlayer(const qelVec3& point, qelVec3& viewOrigin) {
    viewOrigin = point;
    qelActor* nearest = nullptr;
    float best = 0.0f;
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (!m_bClientActive[i] || !m_pClientPlayers[i]) continue;
        auto* actor = static_cast<qelActor*>(m_pClientPlayers[i]->m_puppet.Get());
        if (!actor) continue;
        const float distance = actor->vOrigin.DistanceSq(point);
        if (!nearest || distance < best) {
            nearest = actor;
            best = distance;
            viewOrigin = actor->vOrigin;
        }
    }
    return nearest;
}

void qelSorvanGame::RemoveAllGameObjects() {
    while (qelGameObject* object = qelGameObject::First()) {
        object->Unlink();
        if (object->refCount == 0 && object->CanDelete()) delete object;
    }
}

// Starting and leaving games: the map start and the save load run at the
// next loop switch.
void qelSorvanGame::ChangeMap(const char* mapFile) {
    m_mapName = mapFile ? mapFile : "";
    if (m_pendingGameState != GAMESTATE_STARTGAME && m_pendingGameState != GAMESTATE_WARP) {
        m_pendingGameState = GAMESTATE_STARTGAME;
    }
}

void qelSorvanGame::LoadGame(int32 slot) {
    m_loadSlot = slot;
    m_pendingGameState = GAMESTATE_LOAD;
}

void qelSorvanGame::NewGame() { m_bNewGamePending = 1; }

void qelSorvanGame::ReturnToTitle() { m_pendingGameState = GAMESTATE_TITLE; }

qelStr qelSorvanGame::GetRandomMPMap() { return qelStr(); }

int32 qelSorvanGame::GetMPMapNames(qelArray<qelStr>& displayNames) {
    for (const hubInfo_t& hub : m_hubInfoList) {
        if (!hub.multiplayer) continue;
        for (const mapInfo_t& map : hub.maps) displayNames.Push(map.levelName);
    }
    return static_cast<int32>(displayNames.Length());
}

int32 qelSorvanGame::GetMPMapFileNames(qelArray<qelStr>& fileNames) {
    for (const hubInfo_t& hub : m_hubInfoList) {
        if (!hub.multiplayer) continue;
        for (const mapInfo_t& map : hub.maps) fileNames.Push(map.levelFile);
    }
    return static_cast<int32>(fileNames.Length());
}
