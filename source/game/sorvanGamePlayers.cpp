// The local player slots (split screen) and the 16 player records: which
// player a record, an actor or a view belongs to, and in which local slot.

#include <cstdio>

#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/sorvanGame.h"
#include "game/world/world.h"
#include "network/network.h"
#include "renderer/renderView.h"
#include "system/input.h"

qelCvar g_desiredlocalplayers("g_desiredlocalplayers", "1", "Set the desired splitscreen player count for the next game",
                              CVF_INT, 1.0f, 4.0f);

// The assertion texts name the arguments as the callers know them.
#define CHECK_LOCALNUM(localnum) qelAssert(localnum >= 0 && localnum < MAX_LOCALPLAYERS)
#define CHECK_ID(id) qelAssert(id >= 0 && id < MAX_PLAYERS)
#define CHECK_SLOT_ID(localnum) \
    qelAssert(m_clientPlayerID[localnum] >= 0 && m_clientPlayerID[localnum] < MAX_PLAYERS)

qelPlayer* qelSorvanGame::SetLocalPlayer(int32 localnum, int32 id) {
    CHECK_LOCALNUM(localnum);
    CHECK_ID(id);
    m_clientPlayerID[localnum] = static_cast<uint8>(id);
    m_pClientPlayers[localnum] = &m_players[id];
    return m_pClientPlayers[localnum];
}

void qelSorvanGame::SetLocalPlayerAltID(int32 localnum, int32 id) {
    CHECK_LOCALNUM(localnum);
    CHECK_ID(id);
    m_clientAltPlayerID[localnum] = static_cast<uint8>(id);
}

void qelSorvanGame::SetLocalPlayerActive(int32 localnum, bool active) {
    CHECK_LOCALNUM(localnum);
    m_bClientActive[localnum] = active ? 1 : 0;
}

bool qelSorvanGame::IsLocalPlayerActive(int32 localnum) {
    CHECK_LOCALNUM(localnum);
    return m_bClientActive[localnum] != 0;
}

int32 qelSorvanGame::CountActiveLocalPlayers() const {
    int32 count = 0;
    for (int32 localnum = 0; localnum < MAX_LOCALPLAYERS; localnum++) {
        CHECK_SLOT_ID(localnum);
        if (m_bClientActive[localnum] && m_players[m_clientPlayerID[localnum]].m_puppet) count++;
    }
    return count;
}

qelPlayer* qelSorvanGame::FindPlayerByView(const qelRenderView* view) {
    for (qelPlayer& player : m_players) {
        if (player.m_pView == view) return &player;
    }
    return nullptr;
}

int32 qelSorvanGame::GetLocalIndex(const qelPlayer* player) {
    for (int32 localnum = 0; localnum < MAX_LOCALPLAYERS; localnum++) {
        if (m_bClientActive[localnum] && m_pClientPlayers[localnum] == player) return localnum;
    }
    return -1;
}

// The count is clamped and written back, so the cvar always names the slots
// in use. Slots past it keep their binding, and their players leave the game.
void qelSorvanGame::SetupLocalPlayers() {
    int32 count = g_desiredlocalplayers.GetInt();
    count = count < 1 ? 1 : (count > MAX_LOCALPLAYERS ? MAX_LOCALPLAYERS : count);
    char text[16];
    std::snprintf(text, sizeof(text), "%i", count);
    g_desiredlocalplayers.Set(text);
    for (int32 localnum = 0; localnum < count; localnum++) {
        SetLocalPlayerActive(localnum, true);
        SetLocalPlayer(localnum, localnum);
        SetLocalPlayerAltID(localnum, localnum);
        m_players[localnum].m_state = PLAYER_PRESENT;
        g_pInput->UpdateControllers(localnum);
    }
    // A slot never bound since start-up still names player 0: freeing the
    // player of an inactive slot must not free one an active slot plays.
    for (int32 localnum = count; localnum < MAX_LOCALPLAYERS; localnum++) {
        SetLocalPlayerActive(localnum, false);
        if (!IsLocalPlayerID(GetLocalPlayerID(localnum))) GetLocalPlayer(localnum)->m_state = PLAYER_FREE;
    }
    g_pNetwork->ResetSession();
}

qelPlayer* qelSorvanGame::GetLocalPlayer(int32 localnum) {
    CHECK_LOCALNUM(localnum);
    CHECK_SLOT_ID(localnum);
    return &m_players[m_clientPlayerID[localnum]];
}

int32 qelSorvanGame::GetLocalPlayerID(int32 localnum) {
    CHECK_LOCALNUM(localnum);
    CHECK_SLOT_ID(localnum);
    return m_clientPlayerID[localnum];
}

bool qelSorvanGame::IsLocalPlayer(const qelPlayer* player) {
    for (int32 localnum = 0; localnum < MAX_LOCALPLAYERS; localnum++) {
        if (m_bClientActive[localnum] && GetLocalPlayer(localnum) == player) return true;
    }
    return false;
}

bool qelSorvanGame::IsLocalPlayerActor(const qelActor* actor) {
    for (int32 localnum = 0; localnum < MAX_LOCALPLAYERS; localnum++) {
        if (m_bClientActive[localnum] && GetLocalPlayer(localnum)->m_puppet.Get() == actor) return true;
    }
    return false;
}

bool qelSorvanGame::IsLocalPlayerID(int32 id) {
    for (int32 localnum = 0; localnum < MAX_LOCALPLAYERS; localnum++) {
        if (m_bClientActive[localnum] && m_clientPlayerID[localnum] == id) return true;
    }
    return false;
}

qelPlayer* qelSorvanGame::GetPlayer(int32 id) {
    CHECK_ID(id);
    return &m_players[id];
}

qelActor* qelSorvanGame::GetLocalPuppet(int32 slot) const {
    CHECK_LOCALNUM(slot);
    return static_cast<qelActor*>(m_players[m_clientPlayerID[slot]].m_puppet.Get());
}

// The level spawns the puppet first; a player without one cannot go in.
void qelSorvanGame::SetPlayerActiveInGame(int32 id) {
    qelPlayer* player = GetPlayer(id);
    if (!player->m_puppet) {
        Error("qelSorvanGame::SetPlayerActiveInGame: No player present for (%i) in level\n", id);
        return;
    }
    player->InitForActor();
    player->m_state = PLAYER_INLEVEL;
}

// Measured from each player's camera. A slot whose player has no view yet
// (while a level loads) has no camera to measure from and is passed over.
qelActor* qelSorvanGame::FindNearestLocalPlayer(const qelVec3& point, qelVec3& viewOrigin) {
    viewOrigin = point;
    qelActor* nearest = nullptr;
    float best = 1e30f;
    for (int32 localnum = 0; localnum < MAX_LOCALPLAYERS; localnum++) {
        const qelPlayer* player = m_pClientPlayers[localnum];
        if (!m_bClientActive[localnum] || !player || !player->m_puppet || !player->m_pView) continue;
        const qelVec3& origin = player->m_pView->m_origin;
        const float distance = origin.DistanceSq(point);
        if (distance < best) {
            best = distance;
            viewOrigin = origin;
            nearest = static_cast<qelActor*>(player->m_puppet.Get());
        }
    }
    return nearest;
}

// "bugit" writes this: a console line that puts local player 0 back here.
void qelSorvanGame::PrintInfo(FILE* file) {
    if (m_gameState != GS_LEVEL) {
        g_pSystem->Warning("qelGameLocal::PrintInfo: No level is loaded!\n");
        return;
    }
    const qelGameObject* puppet = GetLocalPlayer(0)->m_puppet.Get();
    if (!puppet) {
        g_pSystem->Warning("qelGameLocal::PrintInfo: No local player actor found!\n");
        return;
    }
    std::fprintf(file, "------------Bugit Debug Command-------------\n");
    if (m_pCurrentMap) std::fprintf(file, "mapfile: %s\n", m_pCurrentMap->levelFile.c_str());
    const int32 region = g_pWorld->RegionIndex(g_pWorld->FindRegionAtPoint(nullptr, puppet->vOrigin));
    std::fprintf(file, "bugitgo %f %f %f %i %f %f %f\n", puppet->vOrigin.x, puppet->vOrigin.y, puppet->vOrigin.z,
                 region, puppet->yaw, puppet->pitch, puppet->roll);
}
