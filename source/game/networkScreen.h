#pragma once
// The network connecting screen. Its drawing and input come with the title screens.

#include "game/gameLoop.h"

class qelNetworkScreen : public qelGameLoop {};
