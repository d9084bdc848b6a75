// One tic's send of the command stream: a host with 15 client nodes (the
// most a host has), each with one full slot queued, sent by SendTic. The
// threaded path (cl_multithreadpackets 1) leaves compression, checksum,
// masking and the socket send to the job workers; the main-thread path
// (cl_multithreadpackets 0) does it all before SendTic returns. Timed is the
// main thread's share of the tic (SendTic and the jobs' submission); the
// "with wait" form adds the next tic's wait for the jobs. The counter
// wire_ratio is the bytes on the wire over the same datagrams uncompressed.
// The receivers are loopback sockets that are never read.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "network/network.h"
#include "network/networkSDL/udpSDL.h"
#include "support/compressibleBytes.h"
#include "support/loopbackEndpoint.h"
#include "system/parallelJobManager.h"

extern qelCvar cl_multithreadpackets;
extern qelCvar jobs_useTasks;

namespace {

constexpr int32 PEERS = 15;

class TicSender {
public:
    explicit TicSender(bool threaded) {
        m_savedThreaded = cl_multithreadpackets.GetValue();
        m_savedTasks = jobs_useTasks.GetValue();
        cl_multithreadpackets.SetInt(threaded ? 1 : 0);
        jobs_useTasks.SetInt(1);
        g_pParallelJobManager->Init();
        JobTask_Init();
        session.role = NETROLE_HOST;
        session.NetNodes[0].state = NETN_LOCAL;
        session.socket = own.socket;
        session.packet = own.packet;
        for (int32 n = 1; n <= PEERS; n++) {
            peers.push_back(std::make_unique<loopback::Endpoint>());
            qelNetNode& node = session.NetNodes[n];
            node.state = NETN_INGAME;
            node.address = peers.back()->Address();
            node.key = 0x1234567u * static_cast<uint32>(n);
            session.ResetNodeRings(n);
        }
        const std::string bytes = CompressibleBytes(qelNetwork::MAX_COMMAND_BYTES, 129);
        message.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    }
    ~TicSender() {
        JobTask_WaitAndFree();
        JobTask_Shutdown();
        g_pParallelJobManager->Shutdown();
        session.socket = nullptr;
        session.packet = nullptr;
        cl_multithreadpackets.Set(m_savedThreaded.c_str());
        jobs_useTasks.Set(m_savedTasks.c_str());
    }
    bool Ready() const { return own.socket && own.packet; }

    // Each node's slot filled and its earlier slots acknowledged, so every
    // tic sends one full slot per node.
    void Queue() {
        for (int32 n = 1; n <= PEERS; n++) {
            qelNetNode& node = session.NetNodes[n];
            while (node.outAcked < node.outCurrent - 1) node.outRing.Slot(++node.outAcked)->Clear();
            session.PushCommandToNode(n, message);
        }
    }

    loopback::Endpoint own;
    std::vector<std::unique_ptr<loopback::Endpoint>> peers;
    qelNetwork session;
    qelPacketBuffer message;

private:
    std::string m_savedThreaded;
    std::string m_savedTasks;
};

void SendTics(benchmark::State& state, bool threaded, bool withWait) {
    TicSender sender(threaded);
    if (!sender.Ready()) return state.SkipWithError("no loopback sockets");
    for (auto _ : state) {
        state.PauseTiming();
        JobTask_WaitAndFree();
        sender.Queue();
        state.ResumeTiming();
        sender.session.SendTic();
        JobTask_Submit();
        if (withWait) JobTask_WaitAndFree();
    }
    state.SetItemsProcessed(state.iterations() * PEERS);

    // The bytes on the wire: one block of a full slot, as sent and unpacked.
    qelPacketBuffer block;
    block.WriteByte(qelNetwork::DATAGRAM_COMMANDS);
    block.WriteUInt32(1);
    block.WriteVarInt(static_cast<uint64>(sender.message.GetLength()));
    block.AppendBuffer(sender.message);
    const double plain = block.GetLength() + qelNetwork::CRC_BYTES;
    block.Compress();
    state.counters["wire_ratio"] = (block.GetLength() + qelNetwork::CRC_BYTES) / plain;
}

void BM_TicSendMainThread(benchmark::State& state) { SendTics(state, false, false); }
void BM_TicSendThreaded(benchmark::State& state) { SendTics(state, true, false); }
void BM_TicSendThreadedWithWait(benchmark::State& state) { SendTics(state, true, true); }
BENCHMARK(BM_TicSendMainThread)->UseRealTime();
BENCHMARK(BM_TicSendThreaded)->UseRealTime();
BENCHMARK(BM_TicSendThreadedWithWait)->UseRealTime();

}  // namespace
