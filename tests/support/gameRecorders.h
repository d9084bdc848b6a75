#pragma once
// Stand-ins that log what the game flow asks of its neighbours: the cinema
// player, the cheat manager, the network (role, shutdown, queued messages,
// node resets) and a single-player mode that logs its operations. Each
// installs itself for its scope and writes into a shared log.

#include <string>
#include <utility>
#include <vector>

#include "game/cheats/cheatManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "support/idleCinemaPlayer.h"
#include "game/gameModes/gameMode.h"
#include "game/gameObject.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "support/sessionInRole.h"

namespace recorders {

using Log = std::vector<std::string>;

class CinemaRecorder : public IdleCinemaPlayer {
public:
    explicit CinemaRecorder(Log& log) : m_log(log), m_pSaved(std::exchange(g_pCinemaPlayer, this)) {}
    ~CinemaRecorder() override { g_pCinemaPlayer = m_pSaved; }
    void StartCinema(const char* fileName) override { m_log.push_back(std::string("StartCinema ") + fileName); }
    void StopCinema() override { m_log.push_back("StopCinema"); }
    bool TrySkip(const qelInputEvent&) override { return Playing(); }

private:
    Log& m_log;
    qelCinemaPlayer* m_pSaved;
};

class CheatRecorder : public qelCheatManager {
public:
    explicit CheatRecorder(Log& log) : m_log(log), m_pSaved(std::exchange(g_pCheatManager, this)) {}
    ~CheatRecorder() override { g_pCheatManager = m_pSaved; }
    void NotifyCheatsEnabled() override { m_log.push_back("NotifyCheatsEnabled"); }

private:
    Log& m_log;
    qelCheatManager* m_pSaved;
};

// Logs its Init, PreNewMap and the region marks it is told of, with whether
// the region's bit was already set at that moment.
class LoggingSPMode : public qelGameModeSP {
public:
    explicit LoggingSPMode(Log& log) : m_log(log) {}
    void Init() override {
        qelGameModeSP::Init();
        m_log.push_back("mode:Init");
    }
    void PreNewMap() override {
        qelGameModeSP::PreNewMap();
        m_log.push_back("mode:PreNewMap");
    }
    void AddWarpPoint(const qelRegion* region) override {
        const int32 id = g_pWorld->RegionIndex(region);
        m_log.push_back("mode:AddWarpPoint " + std::to_string(id) +
                        (g_pSaveManager->RegionMarked(id) ? " marked" : " unmarked"));
    }

private:
    Log& m_log;
};

}  // namespace recorders
