#pragma once
// A game for the cinema player's tests: two listed maps, a settable loop,
// mode, difficulty and freeze, and a log of the map changes, warnings and
// sound stops it is asked for. CinemaPlayerTest mounts cinema files and
// gives each test its own player.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/cinema/cinemaPlayerLocal.h"
#include "game/menu/uiMenuManager.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "text/textTestUtil.h"

class CinemaGame : public StandInGame {
public:
    CinemaGame() {
        hubInfo_t* hub = m_hubInfoList.PushNew();
        AddMap(*hub, "levels/a.map", 1);
        AddMap(*hub, "levels/b.map", 2);
        m_gameState = GAMESTATE_PLAY;
    }
    void Warning(const char* format, ...) override {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        log.push_back(std::string("Warning ") + text);
    }
    void ChangeMap(const char* mapFile) override { log.push_back(std::string("ChangeMap ") + mapFile); }
    void StopAllSounds() override { log.push_back("StopAllSounds"); }
    void StopVoice() override { log.push_back("StopVoice"); }
    bool ObjectsFrozen() const override { return frozen; }
    int32 GetDifficulty() override { return difficulty; }

    // Makes the listed map current (null for none).
    void SetCurrentMap(const char* name) {
        m_pCurrentMap = name ? FindMapByName(name) : nullptr;
        m_currentMapID = m_pCurrentMap ? static_cast<int16>(m_pCurrentMap->id) : -1;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& entry : log) n += entry == line ? 1 : 0;
        return n;
    }

    std::vector<std::string> log;
    bool frozen = false;
    int32 difficulty = 1;

private:
    static void AddMap(hubInfo_t& hub, const char* name, uint16 id) {
        mapInfo_t* map = hub.maps.PushNew();
        map->levelFile = name;
        map->id = id;
    }
};

class CinemaPlayerTest : public testing::Test {
protected:
    using Files = MountedPackage::FileList;

    // One package at a time: the old one unmounts before the new one mounts.
    void Mount(const Files& files) {
        m_package.reset();
        m_package = std::make_unique<MountedPackage>(files);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; i++) m_player.Tick();
    }
    // Ticks until the predicate holds, at most the limit; the ticks it took.
    template <typename Until>
    int TicksUntil(Until until, int limit = 2000) {
        int n = 0;
        while (!until() && n < limit) {
            m_player.Tick();
            n++;
        }
        return n;
    }
    CinemaGame& Game() { return m_game.Game(); }

    PrintingErrors m_messages;
    ScopedGame<CinemaGame> m_game;
    std::unique_ptr<MountedPackage> m_package;
    qelCinemaPlayerLocal m_player;
    // Chained cinemas start through the global player.
    struct Installed {
        explicit Installed(qelCinemaPlayer* player) : saved(std::exchange(g_pCinemaPlayer, player)) {}
        ~Installed() { g_pCinemaPlayer = saved; }
        qelCinemaPlayer* saved;
    } m_installed{&m_player};
};
