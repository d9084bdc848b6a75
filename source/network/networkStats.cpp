// The session's two diagnostics: the traffic log "net.log" and the
// "statnetwork" report drawn on the statistics overlay.

#include <cstdarg>
#include <cstdio>

#include "core/cvar.h"
#include "core/statsOverlay.h"
#include "game/gameLoop.h"
#include "game/player/playerPrediction.h"
#include "network/network.h"
#include "social/socialLobby.h"

extern qelCvar net_lognet;
extern qelCvar net_logpredict;

namespace {

constexpr int32 TICS_PER_SECOND = 60;

// Opened on the first line written (emptying an old log) and closed when the
// program ends.
class qelNetLogFile {
public:
    ~qelNetLogFile() {
        if (m_pFile) std::fclose(m_pFile);
    }
    void Write(const char* text) {
        if (!m_pFile) m_pFile = std::fopen(qelStr::MakeBasePath("net.log").c_str(), "w");
        if (!m_pFile) return;
        std::fputs(text, m_pFile);
        std::fflush(m_pFile);
    }

private:
    FILE* m_pFile = nullptr;
};

qelNetLogFile s_netLog;

void Row(const char* label, const char* format, ...) QEL_PRINTF(2, 3);
void Row(const char* label, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_pStatsOverlay->DrawLine({label, qelStr(text)});
}

const char* NodeStateName(const qelNetwork& network, int32 index) {
    if (static_cast<uint32>(index) == network.hostNode) return "Host";
    // Not yet a peer in the game: its request may have been forged.
    if (network.NetNodes[index].awaitingProof) return "Unproven (awaiting its proof)";
    switch (network.NetNodes[index].state) {
        case NETN_CONNECTING: return "NETN_CONNECTING";
        case NETN_LOBBY: return "NETN_LOBBY";
        case NETN_INGAME: return "NETN_INGAME";
        case NETN_LOCAL: return "NETN_LOCAL";
        default: return "Bad net type!";
    }
}

void DrawLobby(const qelNetwork& network) {
    if (!network.lobby) {
        Row("Lobby", "%s", "Not constructed");
        return;
    }
    Row("Lobby", "%i %s", network.lobby->GetState(), network.lobby->GetLobbyName());
}

// The send jobs' copies kept for reuse and those taken this tic; the
// networked-object pool's entries and the NETIDs released for reuse.
void DrawBuffers(const qelNetwork& network) {
    Row("Thread packets", "%i %i", static_cast<int32>(network.threadPackets.Length()), network.threadPacketsUsed);
    Row("NetObjPool (Free)", "%i %i", static_cast<int32>(network.NetObjPool.Length()),
        static_cast<int32>(network.freeIds.Count()));
}

// Commands sent but not yet run by the host, and those of them already
// replayed once; the own puppet before and after the last replay.
void DrawPrediction(const qelNetwork& network) {
    if (!network.IsClient() || network.serverFlag) return;
    const int32 pending = PlayerPrediction_PendingCount();
    int32 replayed = 0;
    for (int32 i = 0; i < pending; i++) replayed += PlayerPrediction_PendingReplayed(i) ? 1 : 0;
    Row("Prediction", "%i %i", pending, replayed);
    const qelVec3& before = PlayerPrediction_OldPosition();
    const qelVec3& after = PlayerPrediction_PredictedPosition();
    Row("    Old Pos", "%f %f %f", before.x, before.y, before.z);
    Row("    Pre Pos", "%f %f %f", after.x, after.y, after.z);
}

void DrawNode(const qelNetwork& network, int32 index) {
    const qelNetNode& node = network.NetNodes[index];
    g_pStatsOverlay->Skip();
    Row("Node", "%i %i", index, node.latency);
    Row("    State", "%s", NodeStateName(network, index));
    Row("    Speed", "%iHz", node.tickMod ? TICS_PER_SECOND / node.tickMod : 0);
    // An unproven node's ids are held for it, not players in the game.
    if (node.awaitingProof) {
        Row("    Players", "0 (%i held)", static_cast<int32>(node.players.Length()));
    } else {
        Row("    Players", "%i", static_cast<int32>(node.players.Length()));
    }
    Row("    Info", "%i %i %i", node.inputTic, node.inputAcked, node.inputTic - node.inputAcked);
    Row("    ProtoIn", "%i %i %i", node.inCounter, node.inExecuted, qelNetCommandRing::SLOTS);
    Row("    ProtoOut", "%i %i %i", node.outCurrent, node.outAcked, qelNetCommandRing::SLOTS);
    Row("    Overflow", "%s", node.resendOverflow ? "True" : "False");
}

}  // namespace

void qelNetwork::NetLog(const char* text) {
    if (!net_lognet.GetBool() && !net_logpredict.GetBool()) return;
    s_netLog.Write(text);
}

void qelNetwork::DrawStats() {
    if (!showStats) return;
    Row("State", "%i", static_cast<int32>(GetRole()));
    Row("Console", "%i", static_cast<int32>(m_consolenode));
    DrawLobby(*this);
    DrawBuffers(*this);
    DrawPrediction(*this);
    const int32 hostTic = NetNode_IsValidIndex(static_cast<int32>(hostNode)) ? NetNodes[hostNode].gameTic : 0;
    const int32 ownTic = NetNode_IsValidIndex(static_cast<int32>(m_consolenode)) ? NetNodes[m_consolenode].gameTic : 0;
    Row("Game tic (S C G)", "%i %i %i", hostTic, ownTic, qelGame::cLocal ? qelGame::cLocal->m_tick : 0);
    Row("drops", "%i", drops);
    Row("Last Delta", "%i", lastDelta);
    Row("Largest Delta", "%i", largestDelta);
    Row("Oversize count", "%i", oversizeTotal);
    const bool listen = NetNode_IsValidIndex(static_cast<int32>(hostNode)) && NetNodes[hostNode].players.Length() > 0;
    Row("Server type", "%s", listen ? "Listen" : "Dedicated");
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (NetNodes[n].state != NETN_FREE) DrawNode(*this, n);
    }
    DrawGuardStats();
    g_pStatsOverlay->Skip();
}
