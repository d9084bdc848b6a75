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
constexpr uint64 STRANGER_WINDOW_MS = 1000;
// Past 2^20 seconds a resend is never due.
constexpr int32 MAX_RESEND_DOUBLINGS = 20;
using qelNetHandshake::SILENT_WALL_MS;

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
    NetNodes[node].heardMs = WallMilliseconds();
}

bool qelNetwork::TakeProof(int32 node, uint32 echoed) {
    if (!IsNodeAwaitingProof(node)) return false;
    if (echoed != NetNodes[node].proof) {
        CountHostile("an acknowledgement that does not echo its node's proof");
        return false;
    }
    NetNodes[node].awaitingProof = false;
    HeardFrom(node);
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
    // Never longer than the request that made the node. The node's sender
    // answered its challenge, so it receives at this address: its accept
    // takes no turn from the strangers' answers, which a flood of forged
    // queries or stale requests would otherwise use up before it.
    if (payload.GetLength() + CRC_BYTES > peer.requestBytes) return false;
    // Never 0, which means none sent yet.
    peer.lastPacedSendMs = now ? now : 1;
    peer.acceptsSent++;
    return true;
}

int32 qelNetwork::NodesAwaitingProofOn(netAddress_t machine) const {
    int32 count = 0;
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (IsNodeAwaitingProof(n) && MachineOf(NetNodes[n].address) == machine) count++;
    }
    return count;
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

bool qelNetwork::TakeStrangerAnswerTurn(netAddress_t address) {
    const uint64 now = WallMilliseconds();
    if (!strangerWindowOpen || now - strangerWindowMs >= STRANGER_WINDOW_MS) {
        strangerWindowOpen = true;
        strangerWindowMs = now;
        strangerAnswersTotal = 0;
        for (strangerAnswers_t& entry : strangerAnswers) entry = strangerAnswers_t{};
    }
    if (strangerAnswersTotal >= STRANGER_ANSWERS_PER_SECOND) return false;
    const netAddress_t machine = MachineOf(address);
    // Each answer this second took an entry: with room for the total there
    // is always one for a new machine.
    strangerAnswers_t* entry = nullptr;
    for (strangerAnswers_t& candidate : strangerAnswers) {
        if (candidate.count > 0 && candidate.machine == machine) entry = &candidate;
    }
    for (int32 i = 0; !entry && i < STRANGER_ANSWERS_PER_SECOND; i++) {
        if (strangerAnswers[i].count == 0) entry = &strangerAnswers[i];
    }
    if (!entry || entry->count >= STRANGER_ANSWERS_PER_MACHINE) return false;
    entry->machine = machine;
    entry->count++;
    strangerAnswersTotal++;
    return true;
}

bool qelNetwork::SendToStranger(netAddress_t address, const qelPacketBuffer& payload, uint32 key, int32 sentBytes,
                                const char* overLimit) {
    if (payload.Error() || payload.GetLength() + CRC_BYTES > sentBytes) return false;
    if (!TakeStrangerAnswerTurn(address)) {
        CountHostile(overLimit);
        return false;
    }
    SendPacketToAddress(address, payload, key);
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

void qelNetwork::CountStrangerRequest(const char* outcome) {
    strangerRequests++;
    strangerRequestsUnlogged++;
    lastStrangerOutcome = outcome;
}

void qelNetwork::LogStrangerRequests() {
    const int32 count = strangerRequestsUnlogged;
    const uint64 now = WallMilliseconds();
    if (count == 0 || (lastStrangerLogMs != 0 && now - lastStrangerLogMs < HOSTILE_LOG_MS)) return;
    lastStrangerLogMs = now;
    strangerRequestsUnlogged = 0;
    // The machine holding its places with the most requests held back: a
    // forger sharing a player's address keeps that player out, and the host
    // needs the address to find or ban it.
    const heldRequests_t* most = nullptr;
    for (const heldRequests_t& entry : heldRequests) {
        if (entry.count > 0 && (!most || entry.count > most->count)) most = &entry;
    }
    const qelStr held = most ? qelStr(qelStr::Format("; most held: %s (%d)", MachineText(most->machine).c_str(), most->count))
                             : qelStr();
    for (heldRequests_t& entry : heldRequests) entry = heldRequests_t{};
    g_pSystem->Printf("qelNetwork: %d connect requests from addresses not yet proven (%d in all), the last one: %s%s\n",
                      count, strangerRequests, lastStrangerOutcome ? lastStrangerOutcome : "", held.c_str());
}

// The guards' rows of the statnetwork report, after the others.
void qelNetwork::DrawGuardStats() {
    g_pStatsOverlay->Skip();
    g_pStatsOverlay->DrawLine({"Departed dropped", qelStr::Format("%i", departedDatagrams)});
    g_pStatsOverlay->DrawLine({"Hostile dropped", qelStr::Format("%i", hostileDatagrams)});
}
