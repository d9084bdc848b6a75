/*
 * Turns the menu console commands into bits of the game object's m_menuCommands word. The static
 * command objects at the end tie each name to a handler; all but menu_select share one template
 * with the bit fixed at compile time.
 */
#include "game/menu/menuCommands.h"

#include <cstdlib>

#include "core/cmd.h"
#include "game/gameLoop.h"

namespace {

// Bits are ORed in, so different commands add up; without a game object the command does nothing.
void AddBit(uint32 bit) {
    if (qelGame::cLocal) qelGame::cLocal->m_menuCommands |= bit;
}

template <uint32 Bit>
void MenuButton_f() {
    AddBit(Bit);
}

// The release of a starred binding comes with the one argument 1.
void MenuSelect_f() {
    // No argument, or a 0, counts as a press.
    const bool release = Cmd_Argc() == 2 && std::atoi(Cmd_Argv(1)) == 1;
    AddBit(release ? MENU_SELECT_RELEASE : MENU_SELECT);
}

qelCommand s_menuUp("menu_up", MenuButton_f<MENU_UP>);
qelCommand s_menuRight("menu_right", MenuButton_f<MENU_RIGHT>);
qelCommand s_menuDown("menu_down", MenuButton_f<MENU_DOWN>);
qelCommand s_menuLeft("menu_left", MenuButton_f<MENU_LEFT>);
qelCommand s_menuCancel("menu_cancel", MenuButton_f<MENU_CANCEL>);
qelCommand s_menuBack("menu_back", MenuButton_f<MENU_BACK>);
qelCommand s_menuActivate("menu_activate", MenuButton_f<MENU_ACTIVATE>);
qelCommand s_menuQuickSave("menu_quicksave", MenuButton_f<MENU_QUICKSAVE>);
qelCommand s_menuQuickLoad("menu_quickload", MenuButton_f<MENU_QUICKLOAD>);
qelCommand s_menuDelete("menu_delete", MenuButton_f<MENU_DELETE>);
qelCommand s_menuSelect("menu_select", MenuSelect_f);

}  // namespace
