// The host's per-tic player states with 16 playing players: SendPlayerStates
// to 15 clients (the shared part built once, each client's datagram framed,
// compressed when shorter and handed to a socket that takes it), and one
// client's ReadPlayerStates of such a datagram; against copying the same 16
// commands as plain structs once per client. The counters give the
// datagram's bytes on the wire and the bytes per client per second at send
// divisors (tick moduli) 1 and 4, at 60 tics a second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/cvar.h"
#include "game/player/player.h"
#include "network/network.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

extern qelCvar cl_multithreadpackets;

namespace {

constexpr int32 CLIENTS = 15;
constexpr int32 TICS_PER_SECOND = 60;

// What a plain copy of one player's state carries.
struct plainState_t {
    int32 id;
    uint16 buttons;
    float yawDelta, pitchDelta, forwardMove, sideMove;
    uint8 altAmmo;
};

// Records the payloads handed to the datagram layer.
class PayloadLog : public qelNetworkWatcher {
public:
    void OnDatagramToNode(int32, const qelPacketBuffer& payload) override {
        last = payload;
        count++;
    }
    qelPacketBuffer last;
    int64 count = 0;
};

class PlayingHost {
public:
    PlayingHost() {
        m_saved = cl_multithreadpackets.GetValue();
        cl_multithreadpackets.SetInt(0);
        m_game->m_gameState = GS_LEVEL;
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            qelPlayer& player = *m_game->GetPlayer(id);
            player.m_state = PLAYER_INLEVEL;
            player.m_cmd.buttons = static_cast<uint16>(0x5 + id);
            player.m_cmd.yawDelta = 0.01f * static_cast<float>(id);
            player.m_cmd.pitchDelta = -0.02f;
            player.m_cmd.forwardMove = 1.0f;
            player.m_cmd.sideMove = id % 2 ? -1.0f : 0.0f;
            player.m_bAltAmmo = id % 3 == 0;
        }
        host.session.watcher = &log;
        for (int32 n = 1; n <= CLIENTS; n++) {
            host.session.NetNodes[n].state = NETN_INGAME;
            host.session.NetNodes[n].latency = static_cast<uint16>(20 + n);
            host.session.NetNodes[n].key = 0x1234567u * static_cast<uint32>(n);
        }
    }
    ~PlayingHost() {
        host.session.watcher = nullptr;
        m_game->m_gameState = GAMESTATE_NONE;
        cl_multithreadpackets.Set(m_saved.c_str());
    }

    ScopedGame<> m_game;
    SessionInRole host{NETROLE_HOST};
    PayloadLog log;

private:
    qelStr m_saved;
};

void BM_SendPlayerStates(benchmark::State& state) {
    PlayingHost playing;
    int32 tic = 1;
    for (auto _ : state) {
        playing.m_game->m_tick = tic++;
        playing.host.session.SendPlayerStates();
    }
    state.SetItemsProcessed(state.iterations() * CLIENTS);
    const qelPacketBuffer payload = playing.log.last;
    qelPacketBuffer compressed(payload);
    compressed.Compress();
    const double wire = compressed.GetLength() + qelNetwork::CRC_BYTES;
    state.counters["payload_bytes"] = payload.GetLength();
    state.counters["wire_bytes"] = wire;
    state.counters["client_bytes_per_s_mod1"] = wire * TICS_PER_SECOND;
    state.counters["client_bytes_per_s_mod4"] = wire * TICS_PER_SECOND / 4;
}

void BM_ReadPlayerStates(benchmark::State& state) {
    PlayingHost playing;
    playing.m_game->m_tick = 1000000;
    playing.host.session.SendPlayerStates();
    const qelPacketBuffer payload = playing.log.last;
    playing.host.SetRole(NETROLE_CLIENT);
    playing.m_game->SetLocalPlayer(0, 1);
    playing.m_game->SetLocalPlayerActive(0, true);
    qelNetwork& client = playing.host.session;
    for (auto _ : state) {
        client.NetNodes[client.hostNode].gameTic = 0;
        qelPacketBuffer received(payload);
        received.Rewind();
        received.ReadByte();
        client.ReadPlayerStates(received);
        benchmark::DoNotOptimize(client.NetNodes[1].inputAcked);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same commands as plain structs, copied once per client per tic.
void BM_CopyPlainStates(benchmark::State& state) {
    PlayingHost playing;
    std::vector<plainState_t> shared(MAX_PLAYERS);
    std::vector<plainState_t> copies(MAX_PLAYERS * CLIENTS);
    for (auto _ : state) {
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            const qelPlayer& player = *playing.m_game->GetPlayer(id);
            shared[id] = {id,
                          player.m_cmd.buttons,
                          player.m_cmd.yawDelta,
                          player.m_cmd.pitchDelta,
                          player.m_cmd.forwardMove,
                          player.m_cmd.sideMove,
                          player.m_bAltAmmo};
        }
        for (int32 c = 0; c < CLIENTS; c++) {
            std::memcpy(&copies[static_cast<size_t>(c * MAX_PLAYERS)], shared.data(), sizeof(plainState_t) * MAX_PLAYERS);
        }
        benchmark::DoNotOptimize(copies.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CLIENTS);
    state.counters["plain_bytes"] = sizeof(plainState_t) * MAX_PLAYERS;
}

BENCHMARK(BM_SendPlayerStates);
BENCHMARK(BM_ReadPlayerStates);
BENCHMARK(BM_CopyPlainStates);

}  // namespace
