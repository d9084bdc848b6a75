/*
 * Creates the one cheat manager and points the global at it.
 */
#include "game/cheatManager.h"

static qelCheatManager s_cheatManager;
qelCheatManager* g_pCheatManager = &s_cheatManager;
