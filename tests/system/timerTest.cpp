/*
 * Checks the timer base class, the SDL timer behind g_pTimer and the millisecond clock.
 * Conversions are tested with fixed numbers or a counter set by hand, while tests on real time
 * assert lower bounds, since a busy machine can stretch a sleep. The callback test shares its
 * count with SDL's timer thread through a mutex and a condition.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "system/sdl/threadSDL.h"
#include "system/sdl/timerSDL.h"

namespace timerTest {

// A performance counter the test moves by hand; everything else stays SDL's.
class FakeCounterTimer : public qelTimerSDL {
public:
    uint64 GetPerformanceCounter() override { return m_counter; }
    uint64 GetPerformanceFrequency() override { return m_frequency; }

    uint64 m_counter = 0;
    // A million counts per second, so one count is a microsecond.
    uint64 m_frequency = 1000000;
};

TEST(Timer, BaseClassAnswersZeroButKeepsTheMillisecondClock) {
    qelTimer base;
    EXPECT_EQ(base.GetPerformanceCounter(), 0u);
    EXPECT_EQ(base.GetPerformanceFrequency(), 0u);
    // With a frequency of 0 the conversion has to give 0 and not divide by it.
    EXPECT_EQ(base.CounterToTime(12345), 0.0);
    EXPECT_EQ(base.GetTicks(), 0u);
    EXPECT_EQ(base.AddTimer(1, [](Uint32, void*) -> Uint32 { return 0; }, nullptr), -1);
    EXPECT_FALSE(base.RemoveTimer(1));
    EXPECT_GE(base.GetMS(), 0);

    EXPECT_NE(dynamic_cast<qelTimerSDL*>(g_pTimer), nullptr);
}

TEST(Timer, MillisecondClockStartsAtZeroAndTruncatesTowardsZero) {
    qelMillisecondClock clock;
    const int64 base = 987654321012;
    EXPECT_EQ(clock.Elapsed(base), 0);  // the first reading is the base, whatever it is

    struct Case {
        int64 offset100ns;
        int64 ms;
    } cases[] = {
        {0, 0}, {9999, 0}, {10000, 1}, {19999, 1}, {123456789, 12345}, {-9999, 0}, {-15000, -1},
    };
    // Offsets are in units of 100 ns, so 10000 make a millisecond. -15000 is -1.5 ms and must give
    // -1, where rounding down would give -2.
    for (const Case& c : cases) EXPECT_EQ(clock.Elapsed(base + c.offset100ns), c.ms) << c.offset100ns;
}

TEST(Timer, GetMSCountsRealTimeAcrossASleep) {
    int64 before = g_pTimer->GetMS();
    EXPECT_GE(before, 0);
    g_pTimer->Sleep(25);
    EXPECT_GE(g_pTimer->GetMS() - before, 24);  // the clock truncates, SDL_Delay sleeps at least as long
}

TEST(Timer, PerformanceCounterConvertsToMilliseconds) {
    uint64 frequency = g_pTimer->GetPerformanceFrequency();
    ASSERT_GT(frequency, 0u);
    uint64 first = g_pTimer->GetPerformanceCounter();
    EXPECT_GE(g_pTimer->GetPerformanceCounter(), first);
    EXPECT_DOUBLE_EQ(g_pTimer->CounterToTime(frequency), 1000.0);
    // The integer division may drop a remainder, so the expected time is worked out from the same
    // count instead of being written as 250.
    EXPECT_DOUBLE_EQ(g_pTimer->CounterToTime(frequency / 4), static_cast<double>(frequency / 4) * 1000.0 / frequency);
    EXPECT_EQ(g_pTimer->CounterToTime(0), 0.0);
}

TEST(Timer, ATestCanReplaceTheGlobalTimersCounter) {
    FakeCounterTimer fake;
    qelTimer* saved = g_pTimer;
    g_pTimer = &fake;

    fake.m_counter = 5000;
    uint64 start = g_pTimer->GetPerformanceCounter();
    fake.m_counter += 16667;
    EXPECT_NEAR(g_pTimer->CounterToTime(g_pTimer->GetPerformanceCounter() - start), 16.667, 1e-9);
    // The new frequency must count from the next conversion on: 2 counts at 60 per second are 33.3
    // ms.
    fake.m_frequency = 60;
    EXPECT_DOUBLE_EQ(g_pTimer->CounterToTime(2), 2000.0 / 60.0);

    // The fake lives on the stack, so the global must not point to it after the test. The checks
    // above are EXPECTs, which do not return early and skip this.
    g_pTimer = saved;
}

TEST(Timer, CallbackTimerFiresUntilRemoved) {
    g_pTimer->Init();
    struct Shared {
        SDL_mutex* mutex = g_pThread->CreateMutex();
        SDL_cond* cond = g_pThread->CreateCond();
        int calls = 0;
    } shared;

    // SDL calls this on its timer thread, so the count is changed under the mutex.
    auto callback = [](Uint32 interval, void* data) -> Uint32 {
        auto* s = static_cast<Shared*>(data);
        g_pThread->Lock(s->mutex, false);
        s->calls++;
        g_pThread->CondSignal(s->cond);
        g_pThread->Unlock(s->mutex);
        return interval;  // keeps firing
    };
    int32 id = g_pTimer->AddTimer(1, callback, &shared);
    ASSERT_GT(id, 0);

    g_pThread->Lock(shared.mutex, false);
    // Wake-ups can be spurious or cover several calls, so the count decides. A wait that times out
    // leaves the loop, and the check below then fails.
    while (shared.calls < 3) {
        if (g_pThread->CondWait(shared.cond, shared.mutex, 30000, false) != 0) break;
    }
    EXPECT_GE(shared.calls, 3);
    g_pThread->Unlock(shared.mutex);

    EXPECT_TRUE(g_pTimer->RemoveTimer(id));
    EXPECT_FALSE(g_pTimer->RemoveTimer(id));  // already gone

    g_pThread->DestroyCond(shared.cond);
    g_pThread->DestroyMutex(shared.mutex);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

TEST(Timer, TicksCountFromSDLStart) {
    uint32 first = g_pTimer->GetTicks();
    g_pTimer->Sleep(5);
    EXPECT_GE(g_pTimer->GetTicks(), first + 5);
}

}  // namespace timerTest
