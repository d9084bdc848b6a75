/*
 * Holds the game's one menu manager; closing all menus also unpauses.
 */
#include "game/menuManager.h"

#include "game/gameLoop.h"

static qelUIMenuManager s_menuManager;
qelUIMenuManager* g_pMenuManager = &s_menuManager;

void qelUIMenuManager::CloseAll() {
    m_current.Clear();
    qelGame::cLocal->m_bPaused = 0;
}
