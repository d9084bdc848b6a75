// The network modes' shared match flow: the modes' set-up, the tick with its
// frag flash and player processing, a new match's limits and replicated
// frames, the level's begin and the texts every local player sees.

#include "game/gameModes/gameModeNetwork.h"

#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/hud/hudWidgets.h"
#include "game/player/player.h"
#include "network/mpGameSettings.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

namespace {

qelGameLocal& Game() { return *qelGame::cLocal; }

constexpr qelColor4b ANNOUNCE_COLOR = {255, 255, 255, 255};

}  // namespace

qelSharedPtr<qelHudTimerWidget> qelGameModeNetwork::s_viewTimers[LOCAL_VIEWS];
qelSharedPtr<qelHudSlideIconWidget<int32>> qelGameModeNetwork::s_viewFragCounters[LOCAL_VIEWS];

qelGameModeNetwork::~qelGameModeNetwork() { ForgetFrames(); }

// The session holds the frames by pointer: a mode that goes must take its
// own out of the session's list.
void qelGameModeNetwork::ForgetFrames() {
    if (!g_pNetwork) return;
    qelArray<qelDeltaFrame*>& list = g_pNetwork->genericDeltas;
    for (uint32 i = list.Length(); i > 0; i--) {
        for (qelDeltaFrame* own : m_frames) {
            if (list[i - 1] != own) continue;
            list.Remove(i - 1);
            break;
        }
    }
}

void qelGameModeNetwork::InitNetworkMode(const char* title) {
    m_flags &= static_cast<uint8>(~(GMF_PAUSABLE | GMF_CHEATS_ALLOWED));
    m_title = title;
    ForgetFrames();
    m_frames.Empty();
    AddScoreColumnFrame(m_fragFrame, SCORE_FRAGS);
    AddScoreColumnFrame(m_deathFrame, SCORE_DEATHS);
}

void qelGameModeNetwork::AddScoreColumnFrame(qelDeltaFrame& frame, int32 column) {
    frame.ResetNodeFrames();
    for (int32 row = 0; row < SCORE_ROWS; row++) frame.AddVarInt(&m_scores[row][column]);
    m_frames.Push(&frame);
}

void qelGameModeNetwork::Tick() {
    FlashFragCounters();
    Player_TickNetworkModePlayers();
}

// A local player's frag count changed: its counter slides in to show it.
void qelGameModeNetwork::FlashFragCounters() {
    for (int32 view = 0; view < LOCAL_VIEWS; view++) {
        const int32 id = Game().GetLocalPlayerID(view);
        if (id < 0 || id >= SCORE_ROWS) continue;
        const int32 frags = m_scores[id][SCORE_FRAGS];
        if (frags == m_lastSeenFrags[view]) continue;
        m_lastSeenFrags[view] = frags;
        if (s_viewFragCounters[view].IsValid()) s_viewFragCounters[view]->Restart();
    }
}

void qelGameModeNetwork::PreNewMap() {
    for (auto& row : m_scores) row[SCORE_FRAGS] = row[SCORE_DEATHS] = row[SCORE_POINTS] = 0;
    m_fragLimit = 0;
    m_pointLimit = 0;
    m_timeLimit = 0.0f;
    m_lastSeenFrags[0] = 0;
    m_spawnSpots.Empty();
    Game().SetGameSpeed(1.0f, 1.0f);
}

void qelGameModeNetwork::ScheduleNewGame() { Game().m_bNewGamePending = 1; }

// The view widgets hold textures: they go with the level, while the renderer
// still runs, never with the program's statics after it.
void qelGameModeNetwork::EndLevel() {
    Game().m_bNewGamePending = 1;
    for (int32 view = 0; view < LOCAL_VIEWS; view++) {
        s_viewTimers[view].Release();
        s_viewFragCounters[view].Release();
    }
}

void qelGameModeNetwork::NewGame() {
    const qelMPGameSettings settings = qelMPGameSettings::GetCurrent();
    m_fragLimit = settings.fragLimit;
    m_pointLimit = settings.pointLimit;
    m_timeLimit = settings.timeLimit;
    m_intermission = -1.0f;
    // The frames were registered before the session took its role: their
    // rings are sized for the role and every node starts from no baseline.
    for (qelDeltaFrame* frame : m_frames) {
        for (int32 node = 0; node < MAX_NETNODES; node++) frame->InitNode(node);
        g_pNetwork->AddGenericDelta(frame);
    }
    if (g_pNetwork->IsClient()) {
        g_pNetwork->PushCommandToNode(static_cast<int32>(g_pNetwork->hostNode), qelNetProtocol::Send::ClientReady());
    }
}

void qelGameModeNetwork::BeginLevel() {
    for (int32 view = 0; view < LOCAL_VIEWS; view++) {
        g_pHud->SetView(view);
        AddPlayerHudWidgets(view, MatchClock());
    }
    SpawnPendingNetObjects();
}

void qelGameModeNetwork::AnnounceToAll(const char* text, int32 ticks) {
    if (!text) return;
    g_pHud->MessageToAll(text, ticks);
    Game().Printf(ANNOUNCE_COLOR, "%s\n", text);
}

qelPlayer* qelGameModeNetwork::CheckedPlayer(int32 playerID, const char* operation) {
    if (playerID >= 0 && playerID < SCORE_ROWS) return Game().GetPlayer(playerID);
    g_pSystem->Warning("qelGameModeNetwork::%s: player %d is not a player id\n", operation, playerID);
    return nullptr;
}

void qelGameModeNetwork::ZeroScores(int32 playerID) {
    if (playerID < 0 || playerID >= SCORE_ROWS) return;
    for (int32& score : m_scores[playerID]) score = 0;
}
