#pragma once
// Sleep, millisecond clocks, the high-resolution performance counter and
// callback timers behind one interface. The base class answers 0 (or -1) for
// everything except the millisecond clock, which it provides itself;
// qelTimerSDL is the implementation the engine runs on.
//
// Every caller reaches the timer through g_pTimer, the session loop and the
// profiling included, so a test can point g_pTimer at a timer of its own
// (typically one derived from qelTimerSDL that overrides
// GetPerformanceCounter and GetPerformanceFrequency) and restore it after.

#include <SDL2/SDL_timer.h>

#include "core/types.h"

class qelTimer {
public:
    constexpr qelTimer() = default;
    virtual ~qelTimer() = default;

    virtual void Init() {}
    virtual void Sleep(uint32 milliseconds) {}
    // Milliseconds since the first call in this process, which answers 0.
    virtual int64 GetMS();
    virtual uint64 GetPerformanceCounter() { return 0; }
    virtual uint64 GetPerformanceFrequency() { return 0; }
    // A performance-counter span in milliseconds.
    virtual double CounterToTime(uint64 counter) { return 0.0; }
    // Milliseconds since SDL started.
    virtual uint32 GetTicks() { return 0; }
    virtual int32 AddTimer(uint32 milliseconds, SDL_TimerCallback callback, void* data) { return -1; }
    virtual bool RemoveTimer(int32 id) { return false; }
};

extern qelTimer* g_pTimer;

// The platform's own timer, the one g_pTimer points at unless a test has
// put another in its place.
qelTimer* Sys_PlatformTimer();

// The state behind qelTimer::GetMS: readings are in 100-nanosecond units; the
// first one becomes the base and answers 0, later ones the whole milliseconds
// since the base (truncated towards zero).
class qelMillisecondClock {
public:
    constexpr qelMillisecondClock() = default;

    int64 Elapsed(int64 reading);

    // The system's clock in 100-nanosecond units.
    static int64 Read100ns();

private:
    int64 m_base = 0;
    bool m_bFirstCall = true;
};
