// Delta entries against a plain full snapshot: 16 player puppets on the demo
// level moved each tic for 600 tics (scripted walking, strafing, turning and
// jumping), one client that acknowledges each tic 6 tics late. The tics are
// recorded once (every registered value of every puppet after each tic) and
// replayed: each tic the recorded values are put back (not timed), then the
// host's delta entries are written and their frames recorded (timed), then
// the full snapshot of the same values in the same wire form with every
// mask bit set (timed apart). One run gives both sizes, both times and the
// two ratios (delta over snapshot) as counters. Real OpenGL in a hidden
// window (the level's meshes): run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "gamePackageBench.h"
#include "support/deltaDemo.h"
#include "support/sessionInRole.h"

using namespace deltademo;

namespace {

// A game tic past every recorded one: the owner-derived values stay as
// restored from the record.
constexpr int32 REPLAY_TICK = 1 << 30;

class DeltaBench {
public:
    static DeltaBench& Get() {
        static DeltaBench bench;
        return bench;
    }

    // Every registered value of every puppet, as it was after the tic.
    void Restore(int32 tic) {
        const std::vector<uint64>& values = m_record[static_cast<size_t>(tic - 1)];
        size_t at = 0;
        for (size_t i = 0; i < scene.puppets.size(); i++) {
            qelDeltaFrame& frame = scene.Host(i);
            for (int32 slot = 0; slot < frame.RegisteredCount(); slot++) {
                const deltaRegistration_t& reg = frame.Registration(slot);
                SetBits(reg.type, reg.variable, values[at++]);
            }
        }
    }
    // The client's rings seeded afresh, the owner values left to the record.
    void Reseed() {
        m_package.game->m_tick = REPLAY_TICK;
        for (size_t i = 0; i < scene.puppets.size(); i++) {
            scene.Host(i).InitNode(CLIENT);
            scene.Host(i).m_lastRefreshTic = REPLAY_TICK;
        }
    }

    bool ready = false;
    Scene scene;

private:
    DeltaBench() {
        if (!m_package.opened || !scene.Load(m_package.game.Game())) return;
        qelPacketBuffer scratch;
        for (int32 tic = 1; tic <= TICS; tic++) {
            scene.Move(tic);
            std::vector<uint64> values;
            for (size_t i = 0; i < scene.puppets.size(); i++) {
                qelDeltaFrame& frame = scene.Host(i);
                scratch.Clear();
                frame.WriteDelta(CLIENT, scratch, 0);  // refreshes the owner-derived values
                for (int32 slot = 0; slot < frame.RegisteredCount(); slot++) {
                    const deltaRegistration_t& reg = frame.Registration(slot);
                    values.push_back(Bits(reg.type, reg.variable));
                }
            }
            m_record.push_back(values);
        }
        ready = true;
    }

    GamePackageBench m_package;
    SessionInRole m_session{NETROLE_HOST};
    std::vector<std::vector<uint64>> m_record;
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DeltaAgainstSnapshot(benchmark::State& state) {
    DeltaBench& bench = DeltaBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the puppets did not load");
    qelPacketBuffer entry, snapshot;
    double deltaSeconds = 0.0, snapshotSeconds = 0.0;
    int64 deltaBytes = 0, snapshotBytes = 0;
    for (auto _ : state) {
        bench.Reseed();
        double deltaRun = 0.0;
        for (int32 tic = 1; tic <= TICS; tic++) {
            bench.Restore(tic);
            const auto deltaStart = std::chrono::steady_clock::now();
            for (size_t i = 0; i < bench.scene.puppets.size(); i++) {
                qelDeltaFrame& host = bench.scene.Host(i);
                if (tic > ACK_DELAY) host.Acknowledge(CLIENT, tic - ACK_DELAY);
                entry.Clear();
                const bool written = host.WriteDelta(CLIENT, entry, static_cast<uint32>(bench.scene.puppets[i]->NetID));
                host.PushFrame(CLIENT, !written);
                deltaBytes += entry.GetLength();
            }
            deltaRun += Since(deltaStart);
            const auto snapshotStart = std::chrono::steady_clock::now();
            for (size_t i = 0; i < bench.scene.puppets.size(); i++) {
                snapshot.Clear();
                WriteSnapshot(bench.scene.Host(i), snapshot, static_cast<uint32>(bench.scene.puppets[i]->NetID));
                snapshotBytes += snapshot.GetLength();
            }
            snapshotSeconds += Since(snapshotStart);
        }
        deltaSeconds += deltaRun;
        state.SetIterationTime(deltaRun);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["delta_bytes"] = static_cast<double>(deltaBytes) / runs;
    state.counters["snapshot_bytes"] = static_cast<double>(snapshotBytes) / runs;
    state.counters["byte_ratio"] = static_cast<double>(deltaBytes) / static_cast<double>(snapshotBytes);
    state.counters["delta_ms"] = 1000.0 * deltaSeconds / runs;
    state.counters["snapshot_ms"] = 1000.0 * snapshotSeconds / runs;
    state.counters["time_ratio"] = deltaSeconds / snapshotSeconds;
}
BENCHMARK(BM_DeltaAgainstSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
