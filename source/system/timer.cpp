#include "system/timer.h"

#include <time.h>

namespace {

// Process-wide; its first use happens on the main thread during start-up,
// before any worker thread runs.
constinit qelMillisecondClock s_msClock;

}  // namespace

int64 qelMillisecondClock::Elapsed(int64 reading) {
    if (m_bFirstCall) {
        m_bFirstCall = false;
        m_base = reading;
        return 0;
    }
    return (reading - m_base) / 10000;
}

// Monotonic, so that setting the wall clock never sends the engine's
// millisecond clock backwards or leaps it forwards.
int64 qelMillisecondClock::Read100ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

int64 qelTimer::GetMS() { return s_msClock.Elapsed(qelMillisecondClock::Read100ns()); }
