#pragma once
// The player actions the game registers at its start (attack, the moves, the
// automap's zoom, ...): cases that feed input through the actions register
// them once for the test program, whatever case ran before them.

#include "game/sorvanGame.h"
#include "core/actions.h"

inline void RegisterPlayerActionsOnce() {
    // The game registers them all at once; the last one stands for the rest.
    if (qelActions::FindAction("mapzoomout") == -1) qelSorvanGame::RegisterActions();
}
