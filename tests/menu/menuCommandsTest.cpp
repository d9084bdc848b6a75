// The menu-button commands: each adds its bit to the game's menu-command
// word, and "menu_select" tells a starred binding's release (argument 1)
// from its press and from a plain run.

#include <gtest/gtest.h>

#include "core/cmd.h"
#include "support/standInGame.h"

namespace menuCommandsTest {

TEST(MenuCommands, EachCommandAddsItsBit) {
    struct Case {
        const char* line;
        uint32 bits;
    };
    const Case cases[] = {
        {"menu_up", 0x1},         {"menu_right", 0x2},       {"menu_down", 0x4},        {"menu_left", 0x8},
        {"menu_cancel", 0x20},    {"menu_back", 0x40},       {"menu_activate", 0x80},   {"menu_quicksave", 0x200},
        {"menu_quickload", 0x400}, {"menu_delete", 0x800},   {"menu_select", 0x10},     {"menu_select 0", 0x10},
        {"menu_select 2", 0x10},  {"menu_select 1", 0x100},  {"menu_select 1 1", 0x10},
    };
    ScopedGame<StandInGame> game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        game->m_menuCommands = 0;
        Cmd_ExecuteString(c.line, 0);
        EXPECT_EQ(game->m_menuCommands, c.bits);
    }
}

TEST(MenuCommands, CommandsOfOneTickCombineAndNeverClearBits) {
    ScopedGame<StandInGame> game;
    game->m_menuCommands = 0x800;
    Cmd_ExecuteString("menu_select 1", 0);
    Cmd_ExecuteString("menu_select", 0);
    Cmd_ExecuteString("menu_down", 0);
    EXPECT_EQ(game->m_menuCommands, 0x800u | 0x100u | 0x10u | 0x4u);
}

}  // namespace menuCommandsTest