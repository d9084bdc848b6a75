// A host's guards against datagrams from strangers. Anyone who can reach the
// socket can forge a connect request from any source port, so a node made by
// one proves nothing until it answers: until then it is paced to one
// datagram a second (the host must not amplify a forger's traffic towards a
// victim) and its silence is also timed on the wall clock, which a host
// running a few frames a second cannot stretch. Datagrams dropped as hostile
// are counted and logged at most once a second.

#include <chrono>

#include "core/statsOverlay.h"
#include "framework/kstring.h"
#include "network/network.h"
#include "system/system.h"

namespace {

constexpr uint64 PACE_MS = 1000;
constexpr uint64 HOSTILE_LOG_MS = 1000;
// The frame-counted time-out at 60 frames a second.
constexpr uint64 SILENT_WALL_MS = static_cast<uint64>(qelNetHandshake::SILENT_FRAMES_LIMIT) * 1000 / 60;

uint64 SteadyMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

uint64 qelNetwork::WallMilliseconds() const { return wallClock ? wallClock() : SteadyMilliseconds(); }

void qelNetwork::AwaitFirstWord(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    qelNetNode& peer = NetNodes[node];
    peer.awaitingFirstWord = true;
    peer.acceptedMs = WallMilliseconds();
    peer.lastPacedSendMs = 0;
}

void qelNetwork::HeardFrom(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    NetNodes[node].silentTics = 0;
    NetNodes[node].awaitingFirstWord = false;
}

bool qelNetwork::MaySendToNode(int32 node) {
    qelNetNode& peer = NetNodes[node];
    if (!peer.awaitingFirstWord) return true;
    const uint64 now = WallMilliseconds();
    if (now - peer.acceptedMs < PACE_MS) return true;
    if (peer.lastPacedSendMs != 0 && now - peer.lastPacedSendMs < PACE_MS) return false;
    peer.lastPacedSendMs = now;
    return true;
}

bool qelNetwork::SilentSinceAcceptTooLong(int32 node) const {
    const qelNetNode& peer = NetNodes[node];
    return peer.awaitingFirstWord && WallMilliseconds() - peer.acceptedMs >= SILENT_WALL_MS;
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
