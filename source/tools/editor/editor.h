#pragma once
// The level editor as a loop state of the game object (loop id 7). Its
// objects, panels and tools come with the editor.

#include "game/gameLoop.h"

class qelEditor : public qelGameLoop {};
