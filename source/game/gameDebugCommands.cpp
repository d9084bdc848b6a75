// Debug console commands of the game: a sound-statistics switch, and a
// local split-screen multiplayer game for testing.

#include "game/gameDebugCommands.h"

#include <cstdlib>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/gameLoop.h"
#include "network/network.h"
#include "system/system.h"

extern qelCvar g_desiredlocalplayers;

namespace {

bool s_bStatSound = false;

void Game_StatSound_f() { s_bStatSound = !s_bStatSound; }

// Without an argument four players; the texts carry no newline.
void Game_TestSplitScreen_f() {
    const int32 count = Cmd_Argc() > 1 ? std::atoi(Cmd_Argv(1)) : MAX_LOCALPLAYERS;
    if (count <= 0) {
        g_pSystem->Printf("I'm not sure what you're hoping to accomplish by starting a splitscreen game with no "
                          "players.");
        return;
    }
    if (count > MAX_LOCALPLAYERS) {
        g_pSystem->Printf("Player count (%d) is greater than MAX_LOCALPLAYERS (%d)", count, MAX_LOCALPLAYERS);
        return;
    }
    g_pNetwork->Shutdown();
    g_desiredlocalplayers.SetInt(count);
    qelGame::cLocal->SetupLocalPlayers();
    qelGame::cLocal->NewMultiplayerGame(true);
}

qelCommand s_statSoundCommand("statsound", Game_StatSound_f);
qelCommand s_testSplitScreenCommand("testsplitscreen", Game_TestSplitScreen_f);

}  // namespace

bool Game_SoundStatsEnabled() { return s_bStatSound; }
