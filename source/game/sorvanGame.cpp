#include "game/sorvanGame.h"

#include "system/system.h"

void qelSorvanGame::Init() {
    // The saved configuration replaces the defaults once the game has run.
    if (g_pSystem->FileExists(CONFIG_FILE)) {
        g_pSystem->ExecConfig(CONFIG_FILE);
    } else {
        g_pSystem->ExecConfig(DEFAULT_CONFIG_FILE);
    }
    g_pSystem->ExecConfig(AUTOEXEC_FILE);
}

void qelSorvanGame::Stop() { g_pSystem->WriteConfig(CONFIG_FILE); }

static qelSorvanGame s_game;
qelGameLocal* qelGame::cLocal = &s_game;
