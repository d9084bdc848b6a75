// Two sessions, a host and its client, over the UDP transport on 127.0.0.1
// with a fifth of the datagrams lost: thousands of messages each way arrive
// once and in order. The send jobs run on the job threads as in the game,
// while the main thread receives on the same sockets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/gameLoop.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/loopbackEndpoint.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "system/parallelJobManager.h"

extern qelCvar jobs_useTasks;

namespace {

using Bytes = std::vector<uint8>;

constexpr int32 MESSAGES_EACH_WAY = 3000;
constexpr uint32 KEY = 0x600DF00Du;
constexpr int32 LOSS_PERCENT = 20;

// Message i of a stream: 1 to 1188 bytes, all drawn from the index, so the
// receiver knows what must come next.
Bytes MessageOf(uint32 stream, int32 index) {
    std::mt19937 draw(stream * 100003u + static_cast<uint32>(index));
    Bytes bytes(1 + draw() % qelNetwork::MAX_COMMAND_BYTES);
    for (uint8& b : bytes) b = static_cast<uint8>(draw());
    return bytes;
}

// Checks each slot's messages against the next ones expected.
class InOrder : public qelNetCommandExecutor {
public:
    explicit InOrder(uint32 stream) : m_stream(stream) {}
    void DoCommand(int32 node, qelPacketBuffer& slot) override {
        while (slot.GetPosition() < slot.GetLength()) {
            const Bytes expected = MessageOf(m_stream, executed);
            for (uint8 b : expected) inOrder = inOrder && slot.ReadByte() == b && !slot.Error();
            if (!inOrder) return;
            executed++;
        }
    }
    int32 executed = 0;
    bool inOrder = true;

private:
    uint32 m_stream;
};

// The test's lossy network: a seeded fifth of what arrives is dropped.
struct Loss {
    static bool Drop(void* context, const qelPacketBuffer&) {
        auto* loss = static_cast<Loss*>(context);
        loss->datagrams++;
        const bool lost = static_cast<int32>(loss->draw() % 100) < LOSS_PERCENT;
        loss->lost += lost;
        return lost;
    }
    std::mt19937 draw{129};
    int32 datagrams = 0;
    int32 lost = 0;
};

struct Peer {
    // Its own messages are stream streamId; it runs those of the other stream.
    Peer(netRole_t role, int32 own, uint32 streamId, uint32 otherStream) : executor(otherStream), stream(streamId) {
        session.role = role;
        session.m_consolenode = static_cast<uint32>(own);
        session.hostNode = 0;
        session.NetNodes[own].state = NETN_LOCAL;
        session.NetNodes[own].ready = true;
        session.socket = endpoint.socket;
        session.packet = endpoint.packet;
        session.receiveFilter = Loss::Drop;
        session.receiveFilterContext = &loss;
    }
    ~Peer() {
        session.socket = nullptr;
        session.packet = nullptr;
    }
    void Connect(int32 node, const Peer& other) {
        session.NetNodes[node].state = NETN_INGAME;
        session.NetNodes[node].address = other.endpoint.Address();
        session.NetNodes[node].key = KEY;
        session.ResetNodeRings(node);
    }
    void Execute() {
        qelNetProtocol::SetCommandExecutor(&executor);
        session.ExecuteCommands();
        qelNetProtocol::SetCommandExecutor(nullptr);
    }
    // Up to three of its messages this tic.
    void Push(int32 peerNode, std::mt19937& draw) {
        for (int32 n = static_cast<int32>(draw() % 4); n > 0 && pushed < MESSAGES_EACH_WAY; n--) {
            const Bytes bytes = MessageOf(stream, pushed++);
            qelPacketBuffer message;
            message.SetData(bytes.data(), static_cast<int32>(bytes.size()));
            session.PushCommandToNode(peerNode, message);
        }
    }

    loopback::Endpoint endpoint;
    qelNetwork session;
    InOrder executor;
    Loss loss;
    uint32 stream = 0;
    int32 pushed = 0;
};

TEST(CommandStreamLoopback, EveryMessageArrivesOnceAndInOrderUnderLoss) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_pendingGameState = GAMESTATE_NONE;
    ScopedCvar useTasks(jobs_useTasks, "1");
    g_pParallelJobManager->Init();
    JobTask_Init();

    Peer host(NETROLE_HOST, 0, 1, 2);
    Peer client(NETROLE_CLIENT, 1, 2, 1);
    client.session.connectionKey = KEY;
    host.Connect(1, client);
    client.Connect(0, host);

    std::mt19937 draw(7);
    const auto done = [&] {
        return host.executor.executed == MESSAGES_EACH_WAY && client.executor.executed == MESSAGES_EACH_WAY;
    };
    // A bound on tics, not on time: a stream that stops fails here.
    for (int32 tic = 0; tic < 100000 && !done() && host.executor.inOrder && client.executor.inOrder; tic++) {
        JobTask_WaitAndFree();
        host.session.CheckForMessages();
        client.session.CheckForMessages();
        host.Execute();
        client.Execute();
        host.Push(1, draw);
        client.Push(0, draw);
        host.session.SendTic();
        client.session.SendTic();
        JobTask_Submit();
    }
    JobTask_WaitAndFree();
    JobTask_Shutdown();
    g_pParallelJobManager->Shutdown();

    const int32 datagrams = host.loss.datagrams + client.loss.datagrams;
    const int32 lost = host.loss.lost + client.loss.lost;
    const int32 executed = host.executor.executed + client.executor.executed;
    const bool inOrder = host.executor.inOrder && client.executor.inOrder;
    std::filesystem::create_directories("test-output");
    std::ofstream("test-output/command_stream.txt")
        << "pushed " << host.pushed + client.pushed << "\n"
        << "executed " << executed << (inOrder ? " in order" : " out of order") << "\n"
        << "datagrams " << datagrams << " lost " << lost << "\n";

    EXPECT_EQ(host.pushed + client.pushed, 2 * MESSAGES_EACH_WAY);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(executed, 2 * MESSAGES_EACH_WAY);
    EXPECT_GT(lost, 0);
    EXPECT_EQ(host.session.GetRole(), NETROLE_HOST);
    EXPECT_EQ(client.session.GetRole(), NETROLE_CLIENT);
    EXPECT_TRUE(system.Warnings().empty()) << system.All();
}

}  // namespace
