#pragma once
// The game-mode object: the rules of single player and the network modes,
// indexed by the game object's m_gameMode. Its operations come with the
// game modes.

#include "core/types.h"

class qelGameMode {
public:
    virtual ~qelGameMode() = default;

    // 0 easy, 1 normal, 2 hard, 3 hardcore.
    int8 m_difficulty = 1;
};
