#pragma once
// The title screen. Its drawing, menus and music come with the title screens.

#include "game/gameLoop.h"

class qelTitleScreen : public qelGameLoop {};
