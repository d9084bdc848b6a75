// The HUD's timed state: flashes, bars, obituaries and log lines, the
// slides and the weapon wheel's turn.

#include <cmath>
#include <vector>

#include "core/console.h"
#include "framework/assertDumps.h"
#include "hud/hudTestSupport.h"

namespace hudTimingTest {

// Drives the HUD one tick at a time and compares its fields with exact values worked out
// beforehand. The HudTest cases call the HUD's own methods, let it run some ticks and read the
// view, bar and ring fields; the slide and wheel cases tick one object alone, without a HUD. Where
// a phase grows by a fraction that single precision can't hold, the tick on which it ends is
// counted by a helper that adds in the same way, since it can be one later than the plain division
// gives. Most checks sit on both sides of a change: one tick before it and on it.
constexpr qelColor4b RED{255, 0, 0, 240};

struct flashStep_t {
    int32 state;
    int32 alpha;
};

// Each step is recorded after its tick, so steps[0] is what the first tick left. The opacity that
// Flash itself sets has to be read before calling this.
std::vector<flashStep_t> RunFlash(qelSorvanHud& hud, hudViewState_t& view, int32 ticks) {
    std::vector<flashStep_t> steps;
    for (int32 i = 0; i < ticks; i++) {
        hud.Tick();
        steps.push_back({view.flashState, view.flashColor.a});
    }
    return steps;
}

TEST_F(HudTest, AFlashOutOfTwoFadesForEightTicksToFiveTwelfths) {
    m_hud.Flash(Player(0), RED, 0, 0, 2);
    EXPECT_EQ(View(0).flashColor.a, 240);
    // Eight ticks of fading and a ninth that must switch the flash off.
    const std::vector<flashStep_t> steps = RunFlash(m_hud, View(0), 9);
    // Tick k shows 240 x (1 - (k - 1) / 12): 0.25 of time a tick over out + 1.
    for (int32 k = 1; k <= 8; k++) {
        EXPECT_EQ(steps[k - 1].state, hudViewState_t::FLASH_OUT) << k;
        EXPECT_EQ(steps[k - 1].alpha, 240 - 20 * (k - 1)) << k;
    }
    // The fade stops short of zero: the eighth tick works with time 1.75 over a divisor of 3,
    // which leaves 240 x (1 - 1.75 / 3) = 100, and the flash then goes off from there.
    EXPECT_EQ(steps[7].alpha, 100);  // 5/12 of 240
    EXPECT_EQ(steps[8].state, hudViewState_t::FLASH_OFF);
}

TEST_F(HudTest, AFlashRunsInHoldAndOutOverQuartersOfItsLengths) {
    m_hud.Flash(Player(0), qelColor4b{0, 255, 0, 120}, 1, 1, 1);
    // With a fade-in the opacity starts at 0, while a flash without one shows its full opacity at
    // once or after the first tick.
    EXPECT_EQ(View(0).flashColor.a, 0);
    // Three phases of four ticks each, and one more to see the flash off. The tick that enters a
    // phase still shows the last opacity of the phase before: tick 5 already holds but shows 45,
    // and tick 13 is off but keeps 75.
    const std::vector<flashStep_t> steps = RunFlash(m_hud, View(0), 13);
    using F = hudViewState_t;
    // In: time / 2 x 120 at times 0, 0.25, 0.5, 0.75; hold from time 1; out:
    // 120 - time / 2 x 120.
    const flashStep_t expected[] = {{F::FLASH_IN, 0},     {F::FLASH_IN, 15},    {F::FLASH_IN, 30},   {F::FLASH_IN, 45},
                                    {F::FLASH_HOLD, 45},  {F::FLASH_HOLD, 120}, {F::FLASH_HOLD, 120}, {F::FLASH_HOLD, 120},
                                    {F::FLASH_OUT, 120},  {F::FLASH_OUT, 105},  {F::FLASH_OUT, 90},  {F::FLASH_OUT, 75},
                                    {F::FLASH_OFF, 75}};
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].state, expected[i].state) << "tick " << i + 1;
        EXPECT_EQ(steps[i].alpha, expected[i].alpha) << "tick " << i + 1;
    }
    // Without a fade-in the flash holds at once; the opacity waits for the tick.
    m_hud.Flash(Player(0), RED, 0, 3, 1);
    EXPECT_EQ(View(0).flashState, hudViewState_t::FLASH_HOLD);
    m_hud.Flash(Player(5), RED, 0, 3, 1);  // no view: nothing
    EXPECT_EQ(View(0).flashTarget, 240);
}

// The tick on which a fade rising by 1/60 in single precision reaches 1.
int32 FadeFullTick() {
    // Volatile makes each sum go through a stored float, so no extra precision is carried from one
    // addition to the next and the count doesn't depend on how the loop is compiled.
    volatile float fade = 0.0f;
    int32 tick = 0;
    while (fade < 1.0f) {
        fade = fade + 1.0f / 60.0f;
        tick++;
    }
    return tick;
}

TEST_F(HudTest, BarsFillAfterTheirFadeBySteps) {
    const int32 full = FadeFullTick();
    struct row_t {
        int32 value;
        int32 step;
    };
    // Both rows use bar 1, so the second also shows that ShowBar starts a used bar again from
    // nothing. The first step falls on the very tick that completes the fade, hence ten steps
    // after nine more ticks.
    for (const row_t& row : {row_t{150, 1}, row_t{1000, 10}}) {
        m_hud.ShowBar(1, RED, row.value);
        const hudBar_t& bar = m_hud.m_bars[1];
        Ticks(full - 1);
        EXPECT_EQ(bar.shown, 0) << row.value;
        EXPECT_LT(bar.fade, 1.0f);
        m_hud.Tick();
        EXPECT_EQ(bar.shown, row.step) << row.value;
        Ticks(9);
        EXPECT_EQ(bar.shown, 10 * row.step) << row.value;
    }
    // Never past the target, downwards too.
    m_hud.SetBarValue(1, 95);
    Ticks(1);
    EXPECT_EQ(m_hud.m_bars[1].shown, 95);
    m_hud.HideBar(1);
    m_hud.SetBarValue(1, 500);  // a hiding bar keeps its target
    EXPECT_EQ(m_hud.m_bars[1].target, 95);
    // A hiding bar is still visible after full - 1 ticks and gone after full + 1. Which of the
    // last two ticks ends it is left open.
    Ticks(full - 1);
    EXPECT_TRUE(m_hud.m_bars[1].visible);
    Ticks(2);
    EXPECT_FALSE(m_hud.m_bars[1].visible);
    EXPECT_FALSE(m_hud.m_bars[1].hiding);
}

TEST_F(HudTest, ABarIndexPastTheTwoAssertsAndChangesNothing) {
    AssertDumps dumps;
    m_hud.ShowBar(2, RED, 100);
    m_hud.SetBarValue(200, 100);
    m_hud.HideBar(2);
    EXPECT_EQ(dumps.Conditions().size(), 3u);
    EXPECT_EQ(dumps.Conditions()[0], "index >= 0 && index < qelSorvanHud::MAXBARS");
    // No tick has run, so the count could differ from 0 only if one of the refused calls had
    // written to it.
    EXPECT_EQ(m_hud.m_tickCount, 0);
    for (const hudBar_t& bar : m_hud.m_bars) EXPECT_FALSE(bar.visible);
}

TEST_F(HudTest, ObituariesLiveThreeHundredTicksAndLogLinesFourHundred) {
    m_hud.Notify(qelStr("killer"), qelStr("victim"), 0, RED);
    m_hud.AddMessage(qelStr("logged"), RED);
    // Both entries are made before the first tick, so one running count serves both: 299 + 1 ends
    // the obituary, and 99 + 1 more end the log line at 400.
    Ticks(299);
    EXPECT_EQ(m_hud.m_obituaries[0].state, 1);
    Ticks(1);
    EXPECT_EQ(m_hud.m_obituaries[0].state, 0);
    Ticks(99);
    EXPECT_EQ(m_hud.m_log[0].state, 1);
    Ticks(1);
    EXPECT_EQ(m_hud.m_log[0].state, 0);
    // The rings wrap: a ninth obituary and a seventeenth line take slot 0 again.
    for (int32 i = 0; i < 8; i++) m_hud.Notify(qelStr("k"), qelStr("v"), -1, RED);
    for (int32 i = 0; i < 16; i++) m_hud.AddMessage(qelStr("l"), RED);
    // Each ring had used slot 0 already and stood at 1. Eight more obituaries make 9, which wraps
    // to 1 in a ring of eight; sixteen more lines make 17, which wraps to 1 in a ring of sixteen.
    EXPECT_EQ(m_hud.m_nextObituary, 1);
    EXPECT_EQ(m_hud.m_nextLogLine, 1);
}

TEST_F(HudTest, ResetClearsTheTransientStateButKeepsTheOpacity) {
    m_hud.Message(Player(0), "m", 60);
    m_hud.Flash(Player(0), RED, 1, 1, 1);
    m_hud.ShowBar(0, RED, 10);
    m_hud.SetHidden(true);
    *m_hud.GetChatActive() = 1;
    m_hud.m_opacity = 17;
    // The ticks give the tick count a value other than 0, so the check after Reset means
    // something.
    Ticks(3);
    m_hud.Reset();
    EXPECT_EQ(View(0).messages[0].state, 0);
    EXPECT_EQ(View(0).flashState, 0);
    EXPECT_EQ(View(0).crosshairOpacity, 128);
    EXPECT_FALSE(m_hud.m_bars[0].visible);
    EXPECT_EQ(m_hud.m_bHidden, 0);
    EXPECT_EQ(*m_hud.GetChatActive(), 0);
    EXPECT_EQ(m_hud.m_tickCount, 0);
    EXPECT_EQ(m_hud.m_opacity, 17);
}

// The tick on which a phase rising by 1 / n in single precision reaches 1.
int32 PhaseFullTick(float n) {
    // The same counting as for the fade, for a phase of n ticks; the result may be n + 1.
    volatile float t = 0.0f;
    int32 tick = 0;
    while (t < 1.0f) {
        t = t + 1.0f / n;
        tick++;
    }
    return tick;
}

TEST(HudSlide, RestartFromEachState) {
    qelHudSlide slide;
    // Moves x from -200 to 32 over 20 ticks and then holds for 120.
    slide.Setup(-200.0f, 32.0f, 32.0f, 32.0f, 20.0f, 120.0f);
    EXPECT_EQ(slide.state, qelHudSlide::IDLE);
    EXPECT_FALSE(slide.active);
    slide.Tick();  // idle: nothing moves
    EXPECT_EQ(slide.x, -200.0f);

    slide.Restart();
    EXPECT_EQ(slide.state, qelHudSlide::SLIDING_IN);
    EXPECT_TRUE(slide.active);
    for (int32 i = 0; i < 10; i++) slide.Tick();
    // Half way in: the eased position is the middle.
    EXPECT_NEAR(slide.x, -84.0f, 1e-3f);
    const float t = slide.t;
    slide.Restart();  // sliding in: unchanged
    EXPECT_EQ(slide.t, t);
    EXPECT_EQ(slide.state, qelHudSlide::SLIDING_IN);

    // Ten ticks of the slide are already spent, so only the rest are run. The tick that completes
    // the phase puts x exactly on its end, which allows the exact comparison.
    for (int32 i = 0; i < PhaseFullTick(20.0f) - 10; i++) slide.Tick();
    ASSERT_EQ(slide.state, qelHudSlide::HOLDING);
    EXPECT_EQ(slide.x, 32.0f);
    const int32 hold = PhaseFullTick(120.0f);
    // One tick short of the end, so without the restart that follows, the very next tick would
    // start the slide out.
    for (int32 i = 0; i < hold - 1; i++) slide.Tick();
    EXPECT_EQ(slide.state, qelHudSlide::HOLDING);
    slide.Restart();  // holding: a whole hold again
    EXPECT_EQ(slide.t, 0.0f);
    for (int32 i = 0; i < hold - 1; i++) slide.Tick();
    EXPECT_EQ(slide.state, qelHudSlide::HOLDING);
    slide.Tick();
    EXPECT_EQ(slide.state, qelHudSlide::SLIDING_OUT);

    for (int32 i = 0; i < 5; i++) slide.Tick();
    const float x = slide.x;
    // Restarting keeps the position, so the slide turns round without a jump; the next tick
    // already moves x to the right again.
    slide.Restart();  // sliding out: back in from where it is
    EXPECT_EQ(slide.state, qelHudSlide::SLIDING_IN);
    EXPECT_EQ(slide.x, x);
    slide.Tick();
    EXPECT_GT(slide.x, x);
}

TEST(HudSlide, AHundredTwentyTickHoldEndsOnTheComputedTick) {
    qelHudSlide slide;
    // Slides of a single tick put the hold's length alone under test: one tick in, the hold, one
    // tick out.
    slide.Setup(0.0f, 0.0f, 10.0f, 0.0f, 1.0f, 120.0f);
    slide.Restart();
    slide.Tick();
    ASSERT_EQ(slide.state, qelHudSlide::HOLDING);
    const int32 hold = PhaseFullTick(120.0f);
    EXPECT_EQ(hold, 121);  // 120 steps of 1/120 stay just below 1 in single precision
    for (int32 i = 0; i < hold - 1; i++) slide.Tick();
    EXPECT_EQ(slide.state, qelHudSlide::HOLDING);
    slide.Tick();
    EXPECT_EQ(slide.state, qelHudSlide::SLIDING_OUT);
    slide.Tick();
    EXPECT_EQ(slide.state, qelHudSlide::IDLE);
    EXPECT_FALSE(slide.active);
    EXPECT_EQ(slide.x, 0.0f);
}

TEST(HudWeaponWheel, ShowsAtMostTwelvePositions) {
    struct row_t {
        int32 definitions;
        int32 visible;
    };
    // Only the number shown is capped. With 13 definitions the wheel shows 12 positions, yet both
    // arrays keep 13 entries, and each map entry starts at -1.
    for (const row_t& row : {row_t{0, 0}, row_t{3, 3}, row_t{12, 12}, row_t{13, 12}}) {
        qelHudWeaponWheel wheel;
        wheel.Init(row.definitions);
        EXPECT_EQ(wheel.visible, row.visible) << row.definitions;
        EXPECT_EQ(wheel.images.Length(), static_cast<uint32>(row.definitions));
        EXPECT_EQ(wheel.positionMap.Length(), static_cast<uint32>(row.definitions));
        for (int32 position : wheel.positionMap) EXPECT_EQ(position, -1);
    }
}

TEST(HudWeaponWheel, WithoutWeaponsItNeverTurns) {
    qelHudWeaponWheel wheel;
    wheel.Init(0);
    // The count and the selection ask for a turn although there are no positions. A share of the
    // circle worked out as 0 / 0 would be NaN and would stay in the angle through every later
    // addition.
    wheel.count = 3;
    wheel.selectedPosition = 2;
    for (int32 i = 0; i < 10; i++) wheel.Tick();
    EXPECT_FALSE(std::isnan(wheel.angle));
    EXPECT_EQ(wheel.currentPosition, 0);
}

TEST(HudWeaponWheel, TurnsEitherWayToTheSelectedPosition) {
    struct row_t {
        int32 direction;
        // Positions passed on the way from 0 to 2 of 6.
        std::vector<int32> passed;
    };
    // Direction 1 counts up to position 2; direction 0 counts down and wraps from 0 to 5, taking
    // the longer way.
    const row_t rows[] = {{1, {1, 2}}, {0, {5, 4, 3, 2}}};
    for (const row_t& row : rows) {
        qelHudWeaponWheel wheel;
        wheel.Init(6);
        wheel.count = 6;
        wheel.direction = row.direction;
        wheel.selectedPosition = 2;
        std::vector<int32> passed;
        // Far more ticks than the turn takes, so a wheel that ran on past its goal would add
        // positions to the list and fail.
        for (int32 i = 0; i < 200; i++) {
            const int32 before = wheel.currentPosition;
            wheel.Tick();
            if (wheel.currentPosition != before) passed.push_back(wheel.currentPosition);
        }
        EXPECT_EQ(passed, row.passed) << row.direction;
        EXPECT_EQ(wheel.currentPosition, 2);
        // Two sixths of a full turn, about 2.094, whichever way the wheel went: the angle ends as
        // that of the position, not as the sum of the turning, and nothing is left over in
        // accumulated.
        EXPECT_NEAR(wheel.angle, 2.0f * 2.0f * 3.14159265f / 6.0f, 1e-5f);
        EXPECT_EQ(wheel.accumulated, 0.0f);
    }
}

}  // namespace hudTimingTest
