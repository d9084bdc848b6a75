// The cheat commands' common precondition and "god": which states refuse
// silently, which warn, and the line the HUD shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/cheatCommands.h"
#include "game/player/puppet.h"
#include "game/playerTestSupport.h"
#include "support/gameRecorders.h"
#include "support/playRecorders.h"
#include "support/recordingSystem.h"

namespace {

class CheatCommandsTest : public playertest::PlayerTest {
protected:
    recorders::Log m_log;
    recorders::HudRecorder m_hud{m_log};
    recorders::CheatRecorder m_cheats{m_log};
    RecordingSystem m_system;
};

TEST_F(CheatCommandsTest, GodNeedsAModeThatAllowsCheatsALevelAndAPuppet) {
    struct row_t {
        const char* name;
        int mode;  // 0 none, 1 forbids cheats, 2 allows them
        uint8 state;
        bool puppet;
        bool warned;
    };
    const row_t rows[] = {
        {"no mode yet (a configuration file at start)", 0, GS_LEVEL, true, true},
        {"a mode without cheats", 1, GS_LEVEL, true, true},
        {"at the title", 2, GAMESTATE_TITLE, true, false},
        {"no puppet", 2, GS_LEVEL, false, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        m_log.clear();
        m_system.messages.clear();
        if (row.mode == 0) Game().m_pGameModeObject = qelSharedPtr<qelGameMode>();
        if (row.mode >= 1) {
            auto* mode = new playertest::RecordingMode;
            mode->Init();
            if (row.mode == 1) mode->m_flags = 0;
            Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
        }
        Game().m_gameState = row.state;
        Player().m_puppet.Release();
        qelPuppet* puppet = row.puppet ? GivePuppet() : nullptr;
        Cmd_ExecuteString("god", 0);
        EXPECT_TRUE(m_log.empty()) << m_log.front();
        EXPECT_EQ(m_system.Warnings(),
                  row.warned ? std::vector<std::string>{"Cheating has been disabled!\n"} : std::vector<std::string>{});
        if (puppet) EXPECT_EQ(puppet->PlayerFlags & PF_GOD, 0u);
        EXPECT_EQ(Game().m_cheatFlags & CHEAT_USED, 0u);
    }
}

TEST_F(CheatCommandsTest, GodTogglesThePuppetFlagAndSaysSo) {
    Game().m_gameState = GS_LEVEL;
    qelPuppet* puppet = GivePuppet();
    Cmd_ExecuteString("god", 0);
    EXPECT_NE(puppet->PlayerFlags & PF_GOD, 0u);
    EXPECT_NE(Game().m_cheatFlags & CHEAT_USED, 0u);
    Cmd_ExecuteString("god", 0);
    EXPECT_EQ(puppet->PlayerFlags & PF_GOD, 0u);
    EXPECT_EQ(m_log, (recorders::Log{"NotifyCheatsEnabled", "hud:MessageToAll GOD MODE ON 120", "NotifyCheatsEnabled",
                                     "hud:MessageToAll GOD MODE OFF 120"}));
    Game().m_gameState = GAMESTATE_NONE;
}

}  // namespace
