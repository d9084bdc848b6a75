/*
 * Points the game's global trail manager at one static base instance.
 */
#include "game/particles/trailManager.h"

namespace {
qelTrailManager s_trailManager;
}

qelTrailManager* qelGame::cTrailManager = &s_trailManager;
