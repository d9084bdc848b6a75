#pragma once
// The between-level warp screen. Its drawing and input come with the title screens.

#include "game/gameLoop.h"

class qelWarpScreen : public qelGameLoop {};
