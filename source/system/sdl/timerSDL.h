#pragma once
// The timer over SDL2.

#include "system/timer.h"

class qelTimerSDL : public qelTimer {
public:
    constexpr qelTimerSDL() = default;

    // Starts SDL's timer subsystem, which AddTimer needs.
    void Init() override;
    void Sleep(uint32 milliseconds) override;
    uint64 GetPerformanceCounter() override;
    uint64 GetPerformanceFrequency() override;
    double CounterToTime(uint64 counter) override;
    uint32 GetTicks() override;
    int32 AddTimer(uint32 milliseconds, SDL_TimerCallback callback, void* data) override;
    bool RemoveTimer(int32 id) override;
};
