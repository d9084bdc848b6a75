#pragma once
// The nanosecond clock. Its base is the reading taken the first time the
// random generators are seeded (or the elapsed time is first asked for).

#include "core/types.h"

namespace qelMath {

// Nanoseconds of the monotonic performance counter.
uint64 ClockNow();
// Nanoseconds since the clock base.
uint64 ClockElapsed();
// end - start of two readings.
int64 ClockDiff(uint64 start, uint64 end);

// Nanoseconds of a counter reading at the given frequency, without
// overflowing counter * 10^9.
uint64 CounterToNanoseconds(uint64 counter, uint64 frequency);

}  // namespace qelMath
