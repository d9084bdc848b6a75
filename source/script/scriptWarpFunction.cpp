// "DoPlayerWarp" for level scripts: the single-player mode's warp of the
// player, by warp id and map id, with or without the warp screen. Outside
// the single-player mode it does nothing.

#include "game/gameModes/gameMode.h"
#include "game/sorvanGame.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

void Script_DoPlayerWarp(int32 playerID, int32 warpID, int32 mapID, bool showWarpScreen) {
    auto* game = dynamic_cast<qelSorvanGame*>(qelGame::cLocal);
    qelGameModeSP* mode = game ? game->SinglePlayerMode() : nullptr;
    if (mode) mode->DoPlayerWarp(playerID, warpID, mapID, showWarpScreen, false);
}

}  // namespace

int32 Script_RegisterWarpFunction(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Function("void DoPlayerWarp(const int, const int, const int = -1, const bool = false)",
                 asFUNCTION(Script_DoPlayerWarp));
    return reg.Result();
}
