// "testsplitscreen" and "statsound".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/gameDebugCommands.h"
#include "support/gameRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

extern qelCvar g_desiredlocalplayers;

namespace gameDebugCommandsTest {

TEST(GameDebugCommands, TestSplitScreenRefusesNoneAndTooManyWithItsTextsAlone) {
    struct row_t {
        const char* line;
        const char* printed;
    };
    const row_t rows[] = {
        {"testsplitscreen 0",
         "I'm not sure what you're hoping to accomplish by starting a splitscreen game with no players."},
        {"testsplitscreen -2",
         "I'm not sure what you're hoping to accomplish by starting a splitscreen game with no players."},
        {"testsplitscreen 5", "Player count (5) is greater than MAX_LOCALPLAYERS (4)"},
    };
    ScopedGame<> game;
    ScopedCvar players(g_desiredlocalplayers, "1");
    recorders::Log log;
    SessionInRole network(log);
    for (const row_t& row : rows) {
        // A new recorder for each row, so that All() holds the output of this line alone and not
        // that of the rows before it.
        RecordingSystem system;
        Cmd_ExecuteString(row.line, 0);
        EXPECT_EQ(system.All(), row.printed) << row.line;
        EXPECT_TRUE(log.empty()) << row.line;
        EXPECT_EQ(g_desiredlocalplayers.GetInt(), 1);
        EXPECT_EQ(game->m_pendingGameState, GAMESTATE_NONE);
    }
}

TEST(GameDebugCommands, TestSplitScreenWithoutACountStartsFourPlayers) {
    ScopedGame<> game;
    ScopedCvar players(g_desiredlocalplayers, "1");
    recorders::Log log;
    SessionInRole network(log);
    RecordingSystem system;
    Cmd_ExecuteString("testsplitscreen", 0);
    EXPECT_EQ(g_desiredlocalplayers.GetInt(), 4);
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) EXPECT_TRUE(game->IsLocalPlayerActive(slot)) << slot;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "net:Shutdown");
}

TEST(GameDebugCommands, StatSoundFlips) {
    // The flag outlives the test, so its value is read first and not assumed; the second command
    // puts it back.
    const bool before = Game_SoundStatsEnabled();
    Cmd_ExecuteString("statsound", 0);
    EXPECT_NE(Game_SoundStatsEnabled(), before);
    Cmd_ExecuteString("statsound", 0);
    EXPECT_EQ(Game_SoundStatsEnabled(), before);
}

}  // namespace gameDebugCommandsTest
