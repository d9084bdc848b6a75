#include "math/clock.h"

#include <chrono>

#include "system/timer.h"

namespace qelMath {

namespace {

// The platform's high-resolution counter through the engine's timer; a timer
// without one (frequency 0) falls back to the standard library's monotonic clock.
void ReadPerformanceCounter(uint64& counter, uint64& frequency) {
    frequency = g_pTimer ? g_pTimer->GetPerformanceFrequency() : 0;
    if (frequency != 0) {
        counter = g_pTimer->GetPerformanceCounter();
        return;
    }
    using Clock = std::chrono::steady_clock;
    counter = static_cast<uint64>(Clock::now().time_since_epoch().count());
    frequency = static_cast<uint64>(Clock::period::den / Clock::period::num);
}

uint64 ClockBase() {
    // Thread-safe one-time initialisation.
    static const uint64 base = ClockNow();
    return base;
}

}  // namespace

uint64 CounterToNanoseconds(uint64 counter, uint64 frequency) {
    constexpr uint64 NANOSECONDS = 1000000000u;
    return (counter / frequency) * NANOSECONDS + (counter % frequency) * NANOSECONDS / frequency;
}

uint64 ClockNow() {
    uint64 counter, frequency;
    ReadPerformanceCounter(counter, frequency);
    return CounterToNanoseconds(counter, frequency);
}

uint64 ClockElapsed() {
    const uint64 base = ClockBase();
    return ClockNow() - base;
}

int64 ClockDiff(uint64 start, uint64 end) { return static_cast<int64>(end - start); }

}  // namespace qelMath
