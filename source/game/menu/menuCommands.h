#pragma once
// The menu buttons: each "menu_*" console command adds its bit to the game
// object's menu-command word, which lives for one tick. Key bindings run the
// commands; a starred binding runs "menu_select" with 0 on the press and 1
// on the release, so a press and a release are told apart.

#include "core/types.h"

enum menuCommandBits_t : uint32 {
    MENU_UP = 0x1,
    MENU_RIGHT = 0x2,
    MENU_DOWN = 0x4,
    MENU_LEFT = 0x8,
    MENU_SELECT = 0x10,
    MENU_CANCEL = 0x20,
    MENU_BACK = 0x40,
    MENU_ACTIVATE = 0x80,
    MENU_SELECT_RELEASE = 0x100,
    MENU_QUICKSAVE = 0x200,
    MENU_QUICKLOAD = 0x400,
    MENU_DELETE = 0x800,
};
