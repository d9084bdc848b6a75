// A host's guards against datagrams from strangers. Anyone who can reach the
// socket can forge a connect request from any source address, and the key
// the request names frames everything after it, so a node made by one
// proves nothing until it echoes the random proof only its accept told it:
// until then it is sent its accept at most once a second (the host must not
// amplify a forger's traffic towards a victim), it holds no player slot a
// real request needs and shows nowhere, and its silence is timed on the
// wall clock, which a host running a few frames a second cannot stretch.
// Server queries are answered a few a second per machine and a few dozen in
// all, for the same reason. Datagrams dropped as hostile are counted and
// logged at most once a second.

#include <algorithm>
#include <chrono>

#include "core/statsOverlay.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "network/network.h"
#include "system/system.h"

namespace {

constexpr uint64 PACE_MS = 1000;
constexpr uint64 HOSTILE_LOG_MS = 1000;
constexpr uint64 QUERY_WINDOW_MS = 1000;
// Past 2^20 seconds a resend is never due.
constexpr int32 MAX_RESEND_DOUBLINGS = 20;
// The frame-counted time-out at 60 frames a second.
constexpr uint64 SILENT_WALL_MS = static_cast<uint64>(qelNetHandshake::SILENT_FRAMES_LIMIT) * 1000 / 60;

uint64 SteadyMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

uint64 qelNetwork::WallMilliseconds() const { return wallClock ? wallClock() : SteadyMilliseconds(); }

void qelNetwork::AwaitProof(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    qelNetNode& peer = NetNodes[node];
    peer.awaitingProof = true;
    peer.proof = DrawRandomWord();
    peer.acceptedMs = WallMilliseconds();
    peer.lastPacedSendMs = 0;
    peer.acceptsSent = 0;
}

void qelNetwork::HeardFrom(int32 node) {
    if (!IsNodeProven(node)) return;
    NetNodes[node].silentTics = 0;
}

bool qelNetwork::TakeProof(int32 node, uint32 echoed) {
    if (!IsNodeAwaitingProof(node)) return false;
    if (echoed != NetNodes[node].proof) {
        CountHostile("an acknowledgement that does not echo its node's proof");
        return false;
    }
    NetNodes[node].awaitingProof = false;
    NetNodes[node].silentTics = 0;
    WelcomeNode(node);
    if (qelGame::cLocal && qelGame::cLocal->m_gameState == GAMESTATE_PLAY) ReplayRunningGame(node);
    return true;
}

bool qelNetwork::MaySendToNode(int32 node, const qelPacketBuffer& payload) {
    qelNetNode& peer = NetNodes[node];
    if (!peer.awaitingProof) return true;
    if (payload.GetLength() == 0 || payload.GetData()[0] != DATAGRAM_CONNECT) return false;
    const uint64 now = WallMilliseconds();
    if (peer.lastPacedSendMs != 0 && now - peer.lastPacedSendMs < PACE_MS) return false;
    // Never 0, which means none sent yet.
    peer.lastPacedSendMs = now ? now : 1;
    peer.acceptsSent++;
    return true;
}

// A lost accept is resent 1, 3, 7 and 15 seconds after the first: the
// client's own repeated requests are answered too, so the host need not
// spend more on an address that may never have asked.
void qelNetwork::ResendAccepts() {
    const uint64 now = WallMilliseconds();
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (!IsNodeAwaitingProof(n)) continue;
        const qelNetNode& peer = NetNodes[n];
        const int32 doublings = std::min<int32>(peer.acceptsSent, MAX_RESEND_DOUBLINGS);
        if (now - peer.acceptedMs >= PACE_MS * ((uint64(1) << doublings) - 1)) SendAccept(n);
    }
}

bool qelNetwork::SilentSinceAcceptTooLong(int32 node) const {
    const qelNetNode& peer = NetNodes[node];
    return peer.awaitingProof && WallMilliseconds() - peer.acceptedMs >= SILENT_WALL_MS;
}

bool qelNetwork::ReleaseOldestUnproven() {
    int32 oldest = -1;
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (IsNodeAwaitingProof(n) && (oldest < 0 || NetNodes[n].acceptedMs < NetNodes[oldest].acceptedMs)) oldest = n;
    }
    if (oldest < 0) return false;
    g_pSystem->Printf("Node %d let go: it never echoed its accept, and a new request needs its slot\n", oldest);
    DisconnectNode(oldest, "Never answered");
    return true;
}

bool qelNetwork::TakeQueryAnswerTurn(netAddress_t sender) {
    const uint64 now = WallMilliseconds();
    if (!queryWindowOpen || now - queryWindowMs >= QUERY_WINDOW_MS) {
        queryWindowOpen = true;
        queryWindowMs = now;
        queryAnswersTotal = 0;
        for (queryAnswers_t& entry : queryAnswers) entry = queryAnswers_t{};
    }
    if (queryAnswersTotal >= QUERY_ANSWERS_PER_SECOND) {
        CountHostile("a server query over the answers a second in all");
        return false;
    }
    const netAddress_t machine = transport ? transport->MachineOf(sender) : sender;
    // Each answer this second took an entry: with room for the total there
    // is always one for a new machine.
    queryAnswers_t* entry = nullptr;
    for (queryAnswers_t& candidate : queryAnswers) {
        if (candidate.count > 0 && candidate.machine == machine) entry = &candidate;
    }
    for (int32 i = 0; !entry && i < QUERY_ANSWERS_PER_SECOND; i++) {
        if (queryAnswers[i].count == 0) entry = &queryAnswers[i];
    }
    if (!entry) return false;
    if (entry->count >= QUERY_ANSWERS_PER_ADDRESS) {
        CountHostile("a server query over the answers a second to one address");
        return false;
    }
    entry->machine = machine;
    entry->count++;
    queryAnswersTotal++;
    return true;
}

void qelNetwork::CountHostile(const char* what) {
    datagramsDropped++;
    hostileDatagrams++;
    hostileUnlogged++;
    lastHostileReason = what;
}

bool qelNetwork::TakeHostileLogTurn() {
    const uint64 now = WallMilliseconds();
    if (lastHostileLogMs != 0 && now - lastHostileLogMs < HOSTILE_LOG_MS) return false;
    lastHostileLogMs = now;
    hostileUnlogged = 0;
    return true;
}

void qelNetwork::LogHostileDatagrams() {
    const int32 count = hostileUnlogged;
    if (count == 0 || !TakeHostileLogTurn()) return;
    g_pSystem->Warning("qelNetwork: %d hostile datagrams dropped (%d in all), the last one: %s\n", count,
                       hostileDatagrams, lastHostileReason ? lastHostileReason : "");
}

// The guards' rows of the statnetwork report, after the others.
void qelNetwork::DrawGuardStats() {
    g_pStatsOverlay->Skip();
    g_pStatsOverlay->DrawLine({"Hostile dropped", qelStr::Format("%i", hostileDatagrams)});
}
