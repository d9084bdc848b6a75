#include "game/playLoop/playLoop.h"

void qelPlayLoop::Tick() { qelGame::cLocal->TickGameObjects(); }
