// The warp screen's length: the blue grows by a sixtieth a tick and the
// start of the next level is asked for on the tick it passes full (the
// 61st in single precision), or on the first with "g_fastwarp".

#include <gtest/gtest.h>

#include "core/cvar.h"
#include "game/warpScreen.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

namespace {

// Ticks until a sum of sixtieths first passes 1, as floats add them.
int32 TicksToPassOne() {
    float sum = 0.0f;
    int32 ticks = 0;
    while (!(sum > 1.0f)) {
        sum += 1.0f / 60.0f;
        ticks++;
    }
    return ticks;
}

TEST(WarpScreen, TheNextLevelIsAskedForAfterSixtyOneTicksOrOneWhenFast) {
    ASSERT_EQ(TicksToPassOne(), 61);
    for (const char* fast : {"0", "1"}) {
        SCOPED_TRACE(fast);
        ScopedCvar fastWarp(g_fastwarp, fast);
        ScopedGame<StandInGame> game;
        qelWarpScreen warp;
        qelWarpScreen::ResetProgress();
        int32 ticks = 0;
        while (game->m_pendingGameState == GAMESTATE_NONE && ticks < 100) {
            warp.Tick();
            ticks++;
        }
        EXPECT_EQ(ticks, fast[0] == '1' ? 1 : 61);
        EXPECT_EQ(game->m_pendingGameState, GAMESTATE_STARTGAME);
        EXPECT_FLOAT_EQ(qelWarpScreen::Progress(), 1.0f);
    }
}

}  // namespace
