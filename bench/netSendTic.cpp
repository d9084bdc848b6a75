// The host's send step for 15 ready clients on the demo level: 16 player
// puppets moved each tic for 600 tics (scripted walking, strafing, turning
// and jumping), every client acknowledging each tic 6 tics late. Timed per
// tic: the session's SendTic (the per-tic player states, the command blocks
// and one delta datagram per client), against the same player states and,
// per client, one datagram with the full snapshot of the same puppets (every
// registered value, the same wire form, every mask bit set). Both go through
// the session's datagram layer (compression, checksum, masking) on the main
// thread to a socket that counts the bytes it is given. One run gives both
// sizes on the wire, both times and the two ratios (delta over snapshot) as
// counters. Real OpenGL in a hidden window (the level's meshes): run under
// xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <chrono>

#include "core/cvar.h"
#include "gamePackageBench.h"
#include "support/deltaDemo.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"

extern qelCvar cl_multithreadpackets;

using namespace deltademo;

namespace {

constexpr int32 CLIENTS = 15;

// Takes every datagram and counts its bytes.
class CountingSocket : public qelNetworkSocket {
public:
    int32 SendPacket(const void*, int32 length, netAddress_t, int32) override {
        bytes += length;
        return 1;
    }
    int32 SendPacket(qelNetworkPacket* packet, int32) override {
        bytes += packet->Length();
        return 1;
    }
    int32 ReceivePacket(qelNetworkPacket*) override { return 0; }
    int64 bytes = 0;
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SendTicBench {
public:
    SendTicBench() {
        if (!m_package.opened) return;
        qelNetwork& session = m_session.session;
        for (int32 node = 1; node <= CLIENTS; node++) {
            session.NetNodes[node].state = NETN_INGAME;
            session.NetNodes[node].address = 0x0000100001000000ull + static_cast<netAddress_t>(node);
            session.NetNodes[node].key = 0x1000u + static_cast<uint32>(node);
            session.NetNodes[node].ready = true;
            session.NetNodes[node].SetTickMod(1);
            session.ResetNodeRings(node);
        }
        session.NetNodes[0].SetTickMod(1);
        ready = scene.Load(m_package.game.Game());
        m_package.game->m_gameState = GAMESTATE_PLAY;
        m_saved = session.socket;
        session.socket = &counter;
    }
    ~SendTicBench() {
        m_session.session.socket = m_saved;
        scene.Unload();
    }

    // Every client acknowledges the tic ACK_DELAY tics back (not timed).
    void Acknowledge(int32 tic) {
        if (tic <= ACK_DELAY) return;
        for (int32 node = 1; node <= CLIENTS; node++) {
            for (size_t i = 0; i < scene.puppets.size(); i++) scene.Host(i).Acknowledge(node, tic - ACK_DELAY);
        }
    }
    // The snapshot of every puppet to every client, in as many datagrams
    // as it takes.
    void SendSnapshots(int32 tic) {
        qelNetwork& session = m_session.session;
        session.SendPlayerStates();
        for (int32 node = 1; node <= CLIENTS; node++) {
            uint32 count = 0;
            m_entries.Clear();
            for (size_t i = 0; i < scene.puppets.size(); i++) {
                m_entry.Clear();
                WriteSnapshot(scene.Host(i), m_entry, static_cast<uint32>(scene.puppets[i]->NetID));
                if (!m_entries.HasRoom(m_entry.GetLength())) {
                    Flush(node, tic, count);
                    count = 0;
                }
                m_entries.AppendBuffer(m_entry);
                count++;
            }
            Flush(node, tic, count);
        }
    }
    void Flush(int32 node, int32 tic, uint32 count) {
        qelNetwork& session = m_session.session;
        m_datagram.Clear();
        m_datagram.WriteByte(qelNetwork::DATAGRAM_DELTA);
        m_datagram.WriteInt32(session.NetNodes[node].outCurrent - 1);
        m_datagram.WriteInt32(tic);
        m_datagram.WriteVarInt(count);
        m_datagram.AppendBuffer(m_entries);
        session.SendPacketToNode(node, m_datagram, false);
        m_entries.Clear();
    }

    bool ready = false;
    Scene scene;
    CountingSocket counter;
    qelNetwork& Session() { return m_session.session; }
    // The watcher keeps every payload it sees: let go of the last tic's.
    void ForgetSeen() { m_session.datagrams.clear(); }

private:
    GamePackageBench m_package;
    SessionInRole m_session{NETROLE_HOST};
    qelNetworkSocket* m_saved = nullptr;
    qelPacketBuffer m_datagram{qelPacketBuffer::DEFAULT_SIZE};
    // The entries of one datagram: the room its header and count leave.
    qelPacketBuffer m_entries{qelPacketBuffer::DEFAULT_SIZE - qelNetwork::DELTA_HEADER_BYTES - 5};
    qelPacketBuffer m_entry{qelPacketBuffer::DEFAULT_SIZE};
};

void BM_SendTicDeltaAgainstSnapshot(benchmark::State& state) {
    // Both paths frame and send on the main thread, where they are timed.
    ScopedCvar mainThread(cl_multithreadpackets, "0");
    SendTicBench bench;
    if (!bench.ready) return state.SkipWithError("the demo level or the puppets did not load");
    double deltaSeconds = 0.0, snapshotSeconds = 0.0;
    int64 deltaBytes = 0, snapshotBytes = 0;
    for (auto _ : state) {
        for (int32 tic = 1; tic <= TICS; tic++) {
            bench.scene.Move(tic);
            bench.Acknowledge(tic);
            bench.ForgetSeen();
            int64 before = bench.counter.bytes;
            auto start = std::chrono::steady_clock::now();
            bench.Session().SendTic();
            deltaSeconds += Since(start);
            deltaBytes += bench.counter.bytes - before;

            before = bench.counter.bytes;
            start = std::chrono::steady_clock::now();
            bench.SendSnapshots(tic);
            snapshotSeconds += Since(start);
            snapshotBytes += bench.counter.bytes - before;
        }
        state.SetIterationTime(deltaSeconds);
    }
    state.counters["delta_bytes_per_tic"] = static_cast<double>(deltaBytes) / TICS;
    state.counters["snapshot_bytes_per_tic"] = static_cast<double>(snapshotBytes) / TICS;
    state.counters["byte_ratio"] = static_cast<double>(deltaBytes) / static_cast<double>(snapshotBytes);
    state.counters["delta_us_per_tic"] = 1e6 * deltaSeconds / TICS;
    state.counters["snapshot_us_per_tic"] = 1e6 * snapshotSeconds / TICS;
    state.counters["time_ratio"] = deltaSeconds / snapshotSeconds;
}
BENCHMARK(BM_SendTicDeltaAgainstSnapshot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
