// The game object's loop switch and its Tick: which loop each id creates and
// owns, the order of the switch and of a tick, and what a switching or paused
// tick leaves out.

#include <gtest/gtest.h>

#include <cmath>

#include "support/acceptingSaves.h"
#include "game/gameLoopTestSupport.h"
#include "game/screens/networkScreen.h"
#include "game/playLoop/playLoop.h"
#include "game/screens/titleScreen.h"
#include "game/screens/warpScreen.h"
#include "math/random.h"
#include "tools/editor/editor.h"

using namespace looptest;

namespace gameLoopTest {

// The engine generator's next 15-bit value after seeding with the value:
// seed = value * 138138 + 69069 in 32 bits, one step s = s * 1664525 +
// 221297, then the folded 15-bit value.
int32 FirstDrawAfterSeed(uint32 value) {
    // The seed wraps at 32 bits, but the step after it is done in 64: in 32 bits the part that s
    // >> 31 adds below would be all but lost. For the value 0 the seed is 69069 and the step gives
    // 114967298522.
    uint64 s = static_cast<uint32>(value * 138138u + 69069u);
    s = s * 1664525u + 221297u;
    const uint64 v = (s >> 31) + ((s >> 15) & 0x7FFF) + (s & 0x7FFF);
    // Folds what lies above the low 15 bits back onto them and cuts the result to 15 bits. For the
    // value 0 the three parts are 53 + 2347 + 16858 = 19258, which is below 32768, so there is
    // nothing to fold and 19258 is the draw.
    return static_cast<int32>(((v >> 15) + v) & 0x7FFF);
}

// One target of a switch that starts in the play loop, with what must hold afterwards: whether the
// game owns a loop object, whether the current map and hub are dropped, and the log entries that
// follow the common start of the tick.
struct SwitchCase {
    uint8 id;
    bool ownsLoop;
    bool clearsMapAndHub;
    Log expected;  // from the old loop's Stop on
};

// GoogleTest finds this overload by the type's namespace and prints a failing parameter with it;
// without it the report would show raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << "loop " << int(c.id); }

class LoopSwitch : public LoopTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(LoopSwitch, StopsAndFreesTheOldLoopThenStartsTheNewOne) {
    const SwitchCase& c = GetParam();
    SwitchTo(GS_LEVEL);
    mapInfo_t map;
    hubInfo_t hub;
    Game().m_pCurrentMap = &map;
    Game().m_pCurrentHub = &hub;
    Game().m_bErrorRaised = 1;
    Game().m_pendingGameState = c.id;
    // Set to false first, so that the true seen after the tick can only come from the switch.
    g_pSession->m_bSkipLateTics = false;
    Game().Tick();

    // These steps come before the switch in a tick and are the same for each id, so the cases list
    // just what follows them.
    Log expected = {"jobs:Wait", "net:ExecuteCommands", "music"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(TheLog(), expected);
    EXPECT_EQ(Game().m_gameState, c.id);
    EXPECT_EQ(Game().m_pendingGameState, 0);
    EXPECT_EQ(Game().m_bErrorRaised, 0);
    EXPECT_EQ(Game().m_bLoopAllocated, c.ownsLoop ? 1 : 0);
    // Without a loop of its own the game falls back on its built-in null loop, so the current loop
    // still points at an object and the ownership flag keeps that member from being freed.
    EXPECT_EQ(Game().m_pCurrentLoop == &Game().m_nullLoop, !c.ownsLoop);
    EXPECT_EQ(Game().m_pCurrentMap == nullptr, c.clearsMapAndHub);
    EXPECT_EQ(Game().m_pCurrentHub == nullptr, c.clearsMapAndHub);
    EXPECT_TRUE(g_pSession->m_bSkipLateTics) << "the new loop starts without catching up";
    // map and hub are locals of this function, while the game lives on in the fixture. After the
    // ids 2, 5 and 200 the game still points at them, so the pointers are cleared here.
    Game().m_pCurrentMap = nullptr;
    Game().m_pCurrentHub = nullptr;
}

// Id 2 is the loop that is already running: it is still stopped, freed and made again, so a
// request for the current loop restarts it. Id 6 closes the menus after the old loop is gone and
// before the new one starts. Id 200 has no loop, so no Start follows, yet the id becomes the
// current one.
INSTANTIATE_TEST_SUITE_P(
    Ids, LoopSwitch,
    testing::Values(SwitchCase{1, true, true, {"2:Stop", "2:delete", "1:Start"}},
                    SwitchCase{2, true, false, {"2:Stop", "2:delete", "2:Start"}},
                    SwitchCase{5, true, false, {"2:Stop", "2:delete", "5:Start"}},
                    SwitchCase{6, true, true, {"2:Stop", "2:delete", "CloseAllMenus", "6:Start"}},
                    SwitchCase{7, true, true, {"2:Stop", "2:delete", "7:Start"}},
                    SwitchCase{200, false, false, {"2:Stop", "2:delete"}}));

TEST_F(LoopTest, EachLoopIdCreatesItsOwnLoopState) {
    LoopGame& game = Game();
    // The null pointers passed in are not read; they carry the expected type into the
    // dynamic_cast. RealLoop goes past the override that hands out recording loops, and the caller
    // owns the result, hence the delete.
    auto check = [&game](uint8 id, auto* expectedType) {
        qelGameLoop* loop = game.RealLoop(id);
        EXPECT_NE(dynamic_cast<decltype(expectedType)>(loop), nullptr) << int(id);
        delete loop;
    };
    check(1, static_cast<qelTitleScreen*>(nullptr));
    check(2, static_cast<qelPlayLoop*>(nullptr));
    check(5, static_cast<qelWarpScreen*>(nullptr));
    check(6, static_cast<qelNetworkScreen*>(nullptr));
    check(7, static_cast<qelEditor*>(nullptr));
    for (uint8 id : {0, 3, 4, 8, 200}) EXPECT_EQ(game.RealLoop(id), nullptr) << int(id);
}

TEST_F(LoopTest, StartGameAndLoadSaveAreNoLoopsAndKeepTheOldLoopId) {
    SwitchTo(GAMESTATE_TITLE);
    Game().ChangeMap("levels/a.map");
    Game().Tick();
    // The title loop is stopped and freed before the map starts, and no Start follows, since the
    // null loop takes its place.
    EXPECT_EQ(TheLog(), (Log{"jobs:Wait", "net:ExecuteCommands", "music", "1:Stop", "1:delete",
                             "CreateGameModeObject", "StartMap levels/a.map"}));
    EXPECT_EQ(Game().m_gameState, GAMESTATE_TITLE);
    EXPECT_EQ(Game().m_pendingGameState, 0);
    EXPECT_EQ(Game().m_pCurrentLoop, &Game().m_nullLoop);
    EXPECT_EQ(Game().m_bLoopAllocated, 0);

    TheLog().clear();
    Game().m_bErrorRaised = 1;
    AcceptingSaves saves;
    Game().LoadGame(5);
    Game().Tick();
    // No Stop or delete this time: the null loop is already current and the game does not own it.
    EXPECT_EQ(TheLog(), (Log{"jobs:Wait", "net:ExecuteCommands", "music", "LoadSaveSlot 5"}));
    EXPECT_EQ(Game().m_loadSlot, -1);
    EXPECT_EQ(Game().m_gameState, GAMESTATE_TITLE);
    EXPECT_EQ(Game().m_bErrorRaised, 1) << "only a real switch clears the error";
}

// While the editor's id is current the actor factory builds editor objects:
// a level started or loaded from the editor must not spawn under it.
TEST_F(LoopTest, AMapStartOrALoadFromTheEditorRunsUnderItsOwnIdAndOtherLoopsKeepTheirs) {
    AcceptingSaves saves;
    const struct {
        uint8 from;
        bool load;
        uint8 expected;
    } cases[] = {{GAMESTATE_EDITOR, false, GAMESTATE_STARTGAME},
                 {GAMESTATE_EDITOR, true, GAMESTATE_LOAD},
                 {GAMESTATE_TITLE, false, GAMESTATE_TITLE},
                 {GS_LEVEL, true, GS_LEVEL}};
    for (const auto& c : cases) {
        SwitchTo(c.from);
        // Cleared for each case, so that the id left by the case before cannot pass for this one's
        // when no map start or load ran.
        Game().stateAtLevelStart = GAMESTATE_NONE;
        if (c.load) {
            Game().LoadGame(2);
        } else {
            Game().ChangeMap("levels/a.map");
        }
        Game().Tick();
        EXPECT_EQ(Game().stateAtLevelStart, c.expected) << "from loop " << int(c.from) << (c.load ? ", load" : ", map");
        EXPECT_EQ(Game().m_gameState, c.expected);
    }
}

TEST_F(LoopTest, AStartGameWhoseMapStartRequestsThePlayLoopTicksItTwoTicksLater) {
    Game().mapStartRequest = GS_LEVEL;
    Game().ChangeMap("levels/a.map");
    Game().Tick();  // loop 3: the map start requests loop 2
    EXPECT_EQ(Game().m_pendingGameState, GS_LEVEL);
    Game().Tick();  // loop 2 is created and started
    EXPECT_FALSE(Contains(TheLog(), "2:Tick"));
    Game().Tick();
    const int start = IndexOf(TheLog(), "2:Start");
    ASSERT_GE(start, 0);
    // The entry right behind 2:Start already belongs to the next tick, so the switching tick did
    // nothing more after starting the loop.
    EXPECT_EQ(IndexOf(TheLog(), "jobs:Wait", static_cast<size_t>(start)), start + 1) << "the next tick";
    EXPECT_GT(IndexOf(TheLog(), "2:Tick"), start);
    // Three ticks ran but the counter stands at 1, because the two switching ticks end before it
    // is raised.
    EXPECT_EQ(Game().m_tick, 1);
}

TEST_F(LoopTest, ARequestOfNoneSwitchesNothing) {
    SwitchTo(GAMESTATE_TITLE);
    qelGameLoop* loop = Game().m_pCurrentLoop;
    Game().m_pendingGameState = GAMESTATE_NONE;
    Game().Tick();
    EXPECT_EQ(Game().m_pCurrentLoop, loop);
    EXPECT_FALSE(Contains(TheLog(), "1:Stop"));
    EXPECT_TRUE(Contains(TheLog(), "1:Tick"));
}

TEST_F(LoopTest, TheSwitchReseedsFromThePlatformMilliseconds) {
    {
        // The reading of 1600 leads to the seed 100, a sixteenth of it. The inner scope ends this
        // timer, whose destructor puts the earlier one back before the second half installs its
        // own.
        SteppedTimer timer;
        timer.ticks = 1600;
        SwitchTo(GAMESTATE_TITLE);
        EXPECT_EQ(qelMath::Rand(), FirstDrawAfterSeed(100));
    }
    qelTimer other;  // not the platform timer: its clock reads 0
    qelTimer* saved = std::exchange(g_pTimer, &other);
    SwitchTo(GAMESTATE_WARP);
    // Put back right after the switch, because other is a local and g_pTimer must not point at it
    // once the test returns.
    g_pTimer = saved;
    EXPECT_EQ(qelMath::Rand(), FirstDrawAfterSeed(0));
}

TEST_F(LoopTest, APlainTickRunsItsStepsInOrder) {
    SteppedTimer timer;
    SwitchTo(GS_LEVEL);
    // Read for its effect, with the result dropped: time gathered in earlier ticks must not count
    // in the reading at the end.
    g_gameLoopTime.GetMilliseconds();
    Game().Warning("old");
    Game().m_menuCommands = 0x5;
    Game().m_players[3].m_cmd.buttons = 0x9;
    Game().SetGameSpeed(0.5f, 2.0f);
    TheLog().clear();
    Game().Tick();

    // The values inside the entries place the steps that log nothing themselves. The menu commands
    // are still 5 when the inputs are cleared, and the sounds run before the counter moves from 0.
    // ApplyDeltas sees tick 1 and the newest message at 149, so both the count and the ageing by
    // one from 150 come before it.
    EXPECT_EQ(TheLog(), (Log{"jobs:Wait", "net:ExecuteCommands", "music", "input:Build", "net:SendInput", "2:Tick",
                             "input:Clear menuCommands=5", "announcer", "sounds tick=0",
                             "net:ApplyDeltas tick=1 newest=149", "net:SendTic", "jobs:Submit"}));
    EXPECT_EQ(Game().m_tick, 1);
    EXPECT_EQ(Game().m_menuCommands, 0u);
    EXPECT_EQ(Game().m_players[3].m_prevCmd.buttons, 0x9u);
    EXPECT_FLOAT_EQ(Game().m_gameSpeed, 0.75f) << "1 + (0.5 - 1) / 2";
    // Only the job wait lies inside the timed steps (1000 counts, 1 ms);
    // the submission's 500000 counts come after the end.
    EXPECT_DOUBLE_EQ(g_gameLoopTime.GetMilliseconds(), 1.0);
}

TEST_F(LoopTest, ASwitchingTickEndsAtTheSwitch) {
    SteppedTimer timer;
    Game().Warning("ageing");
    g_gameLoopTime.GetMilliseconds();
    Game().m_pendingGameState = GAMESTATE_TITLE;
    Game().Tick();
    for (const char* step : {"input:Build", "net:SendInput", "net:SendTic", "jobs:Submit", "announcer"}) {
        EXPECT_FALSE(Contains(TheLog(), step)) << step;
    }
    EXPECT_EQ(Game().m_tick, 0);
    // A message starts with 150 ticks, so the full number shows that a switching tick does not age
    // it.
    EXPECT_EQ(Game().m_messages.Top().ticks, 150);
    EXPECT_EQ(g_gameLoopTime.GetMilliseconds(), 0.0);
}

TEST_F(LoopTest, APausedTickSkipsOnlyTheLoop) {
    SwitchTo(GS_LEVEL);
    Game().m_bPaused = 1;
    // The blend goes on during a pause: 1 + (0 - 1) / 4 = 0.75 after one tick.
    Game().SetGameSpeed(0.0f, 4.0f);
    Game().Tick();
    EXPECT_FALSE(Contains(TheLog(), "2:Tick"));
    EXPECT_TRUE(Contains(TheLog(), "input:Build"));
    EXPECT_EQ(Game().m_tick, 1);
    EXPECT_FLOAT_EQ(Game().m_gameSpeed, 0.75f);
}

TEST_F(LoopTest, InputGoesToTheHostOnlyWhileItAnswers) {
    m_network.SetRole(NETROLE_CLIENT);
    m_network.SetHostSilent(true);
    Game().Tick();
    EXPECT_FALSE(Contains(TheLog(), "net:SendInput"));
    m_network.SetHostSilent(false);
    Game().Tick();
    EXPECT_TRUE(Contains(TheLog(), "net:SendInput"));
}

TEST_F(LoopTest, TheGameSpeedSnapsBackToOne) {
    Game().SetGameSpeed(7.0f, 0.25f);  // clamped to 1 and a rate of at least 1
    EXPECT_EQ(Game().m_gameSpeedTarget, 1.0f);
    EXPECT_EQ(Game().m_gameSpeedRate, 1.0f);
    // The call above raised the rate to 1, at which one tick would close the whole gap. With 2 it
    // closes half of it: 0.97 + 0.03 / 2 = 0.985, then 0.985 + 0.015 / 2 = 0.9925.
    Game().m_gameSpeedRate = 2.0f;
    Game().m_gameSpeed = 0.97f;
    Game().Tick();
    EXPECT_FLOAT_EQ(Game().GetGameSpeedScale(), 0.985f) << "below 0.99 it keeps closing in";
    Game().Tick();
    EXPECT_EQ(Game().GetGameSpeedScale(), 1.0f) << "0.9925 snaps to exactly 1";
}

TEST_F(LoopTest, TheGameSpeedBlendsTowardItsTarget) {
    // The rate 0 is raised to 1, so the step is the whole gap: 1 + (0.5 - 1) / 1 = 0.5. This also
    // avoids a division by zero.
    Game().SetGameSpeed(0.5f, 0.0f);
    Game().Tick();
    EXPECT_EQ(Game().GetGameSpeedScale(), 0.5f) << "a rate below 1 jumps at once";

    // The tick on which the blend first passes 0.99, computed step by step.
    float blended = 0.5f;
    int32 expectedTick = 0;
    // Each step leaves 29/30 of the gap to 1, so after n ticks it is 0.5 * (29/30)^n. That falls
    // to 0.01 at n = ln 50 / ln(30/29), about 115.4, hence 116 whole ticks.
    while (blended < 0.99f) {
        blended = blended + (1.0f - blended) / 30.0f;
        expectedTick++;
    }
    ASSERT_EQ(expectedTick, 116);
    Game().SetGameSpeed(1.0f, 30.0f);
    int32 tick = 0;
    // The bound of 1000 ends the loop should the speed not reach 1, so a failure shows as a wrong
    // count and not as a hang.
    while (Game().GetGameSpeedScale() != 1.0f && tick < 1000) {
        Game().Tick();
        tick++;
        // A speed from 0.99 up to just below 1 must not be seen after a tick, since the snap
        // belongs to the same tick that passes 0.99.
        if (Game().GetGameSpeedScale() != 1.0f) ASSERT_LT(Game().GetGameSpeedScale(), 0.99f) << "tick " << tick;
    }
    EXPECT_EQ(tick, expectedTick);
}

TEST_F(LoopTest, SetGameSpeedClampsAndRefusesNaN) {
    const struct {
        float target, rate, storedTarget, storedRate;
    } cases[] = {{-3.0f, 10.0f, 0.0f, 10.0f},
                 {7.0f, 10.0f, 1.0f, 10.0f},
                 {INFINITY, 10.0f, 1.0f, 10.0f},
                 {0.25f, INFINITY, 0.25f, INFINITY}};
    for (const auto& c : cases) {
        Game().SetGameSpeed(c.target, c.rate);
        EXPECT_EQ(Game().m_gameSpeedTarget, c.storedTarget) << c.target;
        EXPECT_EQ(Game().m_gameSpeedRate, c.storedRate) << c.rate;
    }
    Game().SetGameSpeed(0.5f, 4.0f);
    RecordingSystem system;
    // One NaN refuses the whole call: the 0.25 in the second call is a good target, yet 0.5 and 4
    // from the last accepted call stay. Ordinary comparisons with NaN are false, so clamping by
    // comparison alone need not catch it.
    Game().SetGameSpeed(NAN, 4.0f);
    Game().SetGameSpeed(0.25f, NAN);
    EXPECT_EQ(Game().m_gameSpeedTarget, 0.5f);
    EXPECT_EQ(Game().m_gameSpeedRate, 4.0f);
    EXPECT_EQ(system.Warnings().size(), 2u);
}

TEST_F(LoopTest, ASwitchingTickDoesNotBlendTheSpeed) {
    Game().SetGameSpeed(0.0f, 1.0f);
    // The request makes the first tick a switching one, which ends before the blend and leaves the
    // speed at 1. The second is a plain tick and, at a rate of 1, covers the gap at once: 1 + (0 -
    // 1) / 1 = 0.
    Game().m_pendingGameState = GAMESTATE_NULL;
    Game().Tick();
    EXPECT_EQ(Game().GetGameSpeedScale(), 1.0f);
    Game().Tick();
    EXPECT_EQ(Game().GetGameSpeedScale(), 0.0f);
}

}  // namespace gameLoopTest
