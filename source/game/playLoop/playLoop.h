#pragma once
// The play loop (loop id 2): the only loop state that ticks a level. For now
// its tick is the walk over the game objects; the level's game mode, HUD,
// cinema and views come with the play loop.

#include "game/gameLoop.h"

class qelPlayLoop : public qelGameLoop {
public:
    void Tick() override;
};
