#pragma once
// The game object under test with every step around its loops recorded: loop
// objects that log their operations, the steps that other parts of the game
// fill, and a network whose role the test sets. One log holds it all, in
// order.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "game/sorvanGame.h"
#include "support/sessionInRole.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "system/sdl/timerSDL.h"

namespace looptest {

using Log = std::vector<std::string>;

inline bool Contains(const Log& log, const std::string& entry) {
    for (const std::string& e : log) {
        if (e == entry) return true;
    }
    return false;
}

// The position of an entry in the log from the given one on; -1 when it is missing.
inline int IndexOf(const Log& log, const std::string& entry, size_t from = 0) {
    for (size_t i = from; i < log.size(); i++) {
        if (log[i] == entry) return static_cast<int>(i);
    }
    return -1;
}

class RecordingLoop : public qelGameLoop {
public:
    RecordingLoop(int id, Log& log) : m_id(std::to_string(id)), m_log(log) {}
    ~RecordingLoop() override { m_log.push_back(m_id + ":delete"); }

    void Start() override { m_log.push_back(m_id + ":Start"); }
    void Stop() override { m_log.push_back(m_id + ":Stop"); }
    void Draw() override { m_log.push_back(m_id + ":Draw"); }
    void Tick() override { m_log.push_back(m_id + ":Tick"); }

private:
    std::string m_id;
    Log& m_log;
};

// The session logs the steps it is asked for; ApplyDeltas with the tick and
// the newest message's time.
class RecordingNetwork : public SessionInRole {
public:
    explicit RecordingNetwork(Log& log);
};

// The performance counter moves only when a step moves it, 1000 counts a
// millisecond; the millisecond clock is set by the test.
class SteppedTimer : public qelTimerSDL {
public:
    SteppedTimer() : m_pSaved(std::exchange(g_pTimer, this)) {}
    ~SteppedTimer() override { g_pTimer = m_pSaved; }

    uint64 GetPerformanceCounter() override { return counter; }
    uint64 GetPerformanceFrequency() override { return 1000000; }
    uint32 GetTicks() override { return ticks; }

    uint64 counter = 1000000;
    uint32 ticks = 0;

private:
    qelTimer* m_pSaved;
};

// Outlives the game part, whose destructor still frees (and logs) its loop.
struct LogHolder {
    Log log;
};

class LoopGame : public LogHolder, public qelSorvanGame {
public:
    // What the map start of loop 3 requests (0: nothing).
    uint8 mapStartRequest = 0;
    // The loop id that the last map start or save load ran under.
    uint8 stateAtLevelStart = GAMESTATE_NONE;

    // The loop object the game itself makes for the id.
    qelGameLoop* RealLoop(uint8 id) { return qelSorvanGame::CreateLoop(id); }

protected:
    qelGameLoop* CreateLoop(uint8 id) override {
        qelGameLoop* real = qelSorvanGame::CreateLoop(id);
        if (!real) return nullptr;
        delete real;
        return new RecordingLoop(id, log);
    }
    void CreateGameModeObject() override { log.push_back("CreateGameModeObject"); }
    void StartMap() override {
        log.push_back("StartMap " + std::string(m_mapName.c_str()));
        stateAtLevelStart = m_gameState;
        if (mapStartRequest) m_pendingGameState = mapStartRequest;
    }
    void LoadSaveSlot(int32 slot) override {
        log.push_back("LoadSaveSlot " + std::to_string(slot));
        stateAtLevelStart = m_gameState;
    }
    void CloseAllMenus() override { log.push_back("CloseAllMenus"); }

    void WaitForJobs() override {
        log.push_back("jobs:Wait");
        if (auto* timer = dynamic_cast<SteppedTimer*>(g_pTimer)) timer->counter += 1000;
    }
    void PerformMusicRequest() override { log.push_back("music"); }
    void BuildLocalInputs() override { log.push_back("input:Build"); }
    void ClearLocalInputs() override {
        log.push_back("input:Clear menuCommands=" + std::to_string(m_menuCommands));
        qelSorvanGame::ClearLocalInputs();
    }
    void TickAnnouncer() override { log.push_back("announcer"); }
    void UpdateSoundsAndVoice() override { log.push_back("sounds tick=" + std::to_string(m_tick)); }
    void SubmitJobs() override {
        log.push_back("jobs:Submit");
        if (auto* timer = dynamic_cast<SteppedTimer*>(g_pTimer)) timer->counter += 500000;
    }
    void DrawCinemaOverlay() override { log.push_back("draw:cinema"); }
    void DrawParticleStats() override { log.push_back("draw:particles"); }
    void DrawTrailStats() override { log.push_back("draw:trails"); }
    void DrawScriptStats() override { log.push_back("draw:scripts"); }
    void DrawResolutionStats() override { log.push_back("draw:resolution"); }
    void DrawObjectStats() override { log.push_back("draw:objects"); }
    void DrawMessageLine(const gameMessage_t& message, float x, float y) override {
        log.push_back("draw:message " + std::string(message.text) + " at " + std::to_string(static_cast<int>(x)) +
                      "," + std::to_string(static_cast<int>(y)));
    }
};

inline RecordingNetwork::RecordingNetwork(Log& log) : SessionInRole(log) {
    onStep = [&log](const char* step) {
        if (std::string(step) != "ApplyDeltas") {
            log.push_back(std::string("net:") + step);
            return;
        }
        auto* game = static_cast<qelSorvanGame*>(qelGame::cLocal);
        const int newestTicks = game->m_messages.Count() ? game->m_messages.Top().ticks : -1;
        log.push_back("net:ApplyDeltas tick=" + std::to_string(game->m_tick) + " newest=" + std::to_string(newestTicks));
    };
}
// The loop game installed as the game with a recording network; the
// session's one-tick flag is put back as it was.
class LoopTest : public testing::Test {
protected:
    LoopTest() : m_network(Game().log), m_savedSkip(g_pSession->m_bSkipLateTics) {}
    ~LoopTest() override { g_pSession->m_bSkipLateTics = m_savedSkip; }

    LoopGame& Game() { return m_game.Game(); }
    Log& TheLog() { return Game().log; }

    // Requests the loop and runs the switching tick; the log starts afresh.
    void SwitchTo(uint8 id) {
        Game().m_pendingGameState = id;
        Game().Tick();
        TheLog().clear();
    }

    RecordingSystem m_messages;
    ScopedGame<LoopGame> m_game;
    RecordingNetwork m_network;
    bool m_savedSkip;
};

}  // namespace looptest
