#pragma once
// A game object for tests: the real game class with a loop that does
// nothing, and the test sets what the engine reads of the game (cheat bits,
// the map entry, the number of active local players). ScopedGame installs one
// as the game for the life of the guard and puts the previous one back.

#include <cstdio>
#include <utility>

#include "game/gameModes/gameMode.h"
#include "game/sorvanGame.h"

// The real game object without its start, loops and frames: what it does
// besides is the game's own.
class LoopFreeGame : public qelSorvanGame {
public:
    void Init() override {}
    void Start() override {}
    void Stop() override {}
    void Draw() override {}
    void Tick() override {}
};

class StandInGame : public LoopFreeGame {
public:
    void PrintInfo(FILE*) override {}
    bool ProcessInput(const qelInputEvent&) override { return false; }
    int32 CountActiveLocalPlayers() const override { return m_localPlayers; }
    bool IsGameOver() override { return m_gameOver || LoopFreeGame::IsGameOver(); }
    float GetGameSpeedScale() override {
        return m_gameSpeedScale < 0.0f ? LoopFreeGame::GetGameSpeedScale() : m_gameSpeedScale;
    }

    int32 m_localPlayers = 0;
    bool m_gameOver = false;
    // Below 0: the game's own speed.
    float m_gameSpeedScale = -1.0f;
};

template <class GameT = StandInGame>
class ScopedGame {
public:
    ScopedGame() : m_saved(std::exchange(qelGame::cLocal, &m_game)) {}
    // The campaign tables belong to the program: a game leaves none behind.
    ~ScopedGame() {
        qelGameModeSP::ClearCampaignTables();
        qelGame::cLocal = m_saved;
    }
    ScopedGame(const ScopedGame&) = delete;
    ScopedGame& operator=(const ScopedGame&) = delete;

    GameT* operator->() { return &m_game; }
    GameT& Game() { return m_game; }

private:
    GameT m_game;
    qelGameLocal* m_saved;
};
