// Two sessions, a host and its client, over the UDP transport on 127.0.0.1
// with a fifth of the datagrams lost: thousands of chat lines each way
// arrive once and in order. The send jobs run on the job threads as in the game,
// while the main thread receives on the same sockets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/gameLoop.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/hudStandIn.h"
#include "support/loopbackEndpoint.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/soundShaderLog.h"
#include "support/standInGame.h"
#include "system/parallelJobManager.h"

extern qelCvar jobs_useTasks;

namespace commandStreamLoopbackTest {

using Bytes = std::vector<uint8>;

constexpr int32 MESSAGES_EACH_WAY = 3000;
constexpr uint32 KEY = 0x600DF00Du;
constexpr int32 LOSS_PERCENT = 20;

// Chat line i of a stream: 0 to 512 letters (the longest chat line), all drawn from the index, so
// each line is known wherever it shows. The host's lines are player 0's,
// the client's player 1's; the host passes each client line back to it.
std::string LineOf(uint32 stream, int32 index) {
    std::mt19937 draw(stream * 100003u + static_cast<uint32>(index));
    std::string text(draw() % (qelNetwork::MAX_CHAT_CHARS + 1), ' ');
    for (char& c : text) c = static_cast<char>('a' + draw() % 26);
    return text;
}

constexpr uint32 HOST_STREAM = 1;
constexpr uint32 CLIENT_STREAM = 2;
constexpr uint8 HOST_PLAYER = 0;
constexpr uint8 CLIENT_PLAYER = 1;

// The HUD's message log of whichever peer is running its slots.
class ChatLog : public HudStandIn {
public:
    ChatLog() : m_pPrevious(std::exchange(g_pHud, this)) {}
    ~ChatLog() override { g_pHud = m_pPrevious; }
    void AddMessage(const qelStr& text, const qelColor4b&) override { into->emplace_back(text.c_str()); }
    std::vector<std::string>* into = nullptr;

private:
    qelHud* m_pPrevious;
};

// The lines of one player, "name: " taken off, in the order shown.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        if (line.rfind(name + ": ", 0) == 0) texts.push_back(line.substr(name.size() + 2));
    }
    return texts;
}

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
    Peer(netRole_t role, int32 own, uint32 streamId, uint8 playerId) : stream(streamId), player(playerId) {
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
    // Runs the received slots as this machine: its session and its log.
    void Execute(ChatLog& log) {
        qelNetwork* saved = std::exchange(g_pNetwork, &session);
        log.into = &shown;
        session.ExecuteCommands();
        g_pNetwork = saved;
    }
    // Up to three of its lines this tic.
    void Push(std::mt19937& draw) {
        qelNetwork* saved = std::exchange(g_pNetwork, &session);
        for (int32 n = static_cast<int32>(draw() % 4); n > 0 && pushed < MESSAGES_EACH_WAY; n--) {
            session.PushCommand(qelNetProtocol::Send::ChatMessage(player, LineOf(stream, pushed++).c_str()));
        }
        g_pNetwork = saved;
    }

    loopback::Endpoint endpoint;
    qelNetwork session;
    Loss loss;
    uint32 stream;
    uint8 player;
    int32 pushed = 0;
    std::vector<std::string> shown;
};

TEST(CommandStreamLoopback, EveryMessageArrivesOnceAndInOrderUnderLoss) {
    RecordingSystem system;
    ScopedGame<> game;
    game->m_pendingGameState = GAMESTATE_NONE;
    ScopedCvar useTasks(jobs_useTasks, "1");
    g_pParallelJobManager->Init();
    JobTask_Init();

    ChatLog log;
    recorders::SoundShaderLog sounds;
    game->GetPlayer(HOST_PLAYER)->m_name = "H";
    game->GetPlayer(HOST_PLAYER)->m_netNode = 0;
    game->GetPlayer(CLIENT_PLAYER)->m_name = "C";
    game->GetPlayer(CLIENT_PLAYER)->m_netNode = 1;
    Peer host(NETROLE_HOST, 0, HOST_STREAM, HOST_PLAYER);
    Peer client(NETROLE_CLIENT, 1, CLIENT_STREAM, CLIENT_PLAYER);
    client.session.connectionKey = KEY;
    host.Connect(1, client);
    client.Connect(0, host);

    std::mt19937 draw(7);
    const auto done = [&] {
        return host.shown.size() == size_t(MESSAGES_EACH_WAY) && client.shown.size() == size_t(2 * MESSAGES_EACH_WAY);
    };
    // A bound on tics, not on time: a stream that stops fails here.
    for (int32 tic = 0; tic < 100000 && !done(); tic++) {
        JobTask_WaitAndFree();
        host.session.CheckForMessages();
        client.session.CheckForMessages();
        host.Execute(log);
        client.Execute(log);
        host.Push(draw);
        client.Push(draw);
        host.session.SendTic();
        client.session.SendTic();
        JobTask_Submit();
    }
    JobTask_WaitAndFree();
    JobTask_Shutdown();
    g_pParallelJobManager->Shutdown();

    const int32 datagrams = host.loss.datagrams + client.loss.datagrams;
    const int32 lost = host.loss.lost + client.loss.lost;
    std::vector<std::string> hostLines, clientLines;
    for (int32 i = 0; i < MESSAGES_EACH_WAY; i++) {
        hostLines.push_back(LineOf(HOST_STREAM, i));
        clientLines.push_back(LineOf(CLIENT_STREAM, i));
    }
    // The host shows the client's lines; the client the host's and, passed
    // back, its own.
    const bool inOrder = LinesOf(host.shown, "C") == clientLines && LinesOf(client.shown, "H") == hostLines &&
                         LinesOf(client.shown, "C") == clientLines;
    const size_t executed = host.shown.size() + client.shown.size();
    std::filesystem::create_directories("test-output");
    std::ofstream("test-output/command_stream.txt")
        << "pushed " << host.pushed + client.pushed << "\n"
        << "executed " << executed << (inOrder ? " in order" : " out of order") << "\n"
        << "datagrams " << datagrams << " lost " << lost << "\n";

    EXPECT_EQ(host.pushed + client.pushed, 2 * MESSAGES_EACH_WAY);
    EXPECT_TRUE(inOrder) << "host shows " << host.shown.size() << ", client " << client.shown.size();
    EXPECT_EQ(executed, size_t(3 * MESSAGES_EACH_WAY));
    EXPECT_GT(lost, 0);
    EXPECT_EQ(host.session.GetRole(), NETROLE_HOST);
    EXPECT_EQ(client.session.GetRole(), NETROLE_CLIENT);
    EXPECT_TRUE(system.Warnings().empty()) << system.All();
}

}  // namespace commandStreamLoopbackTest