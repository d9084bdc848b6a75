#include "system/sdl/timerSDL.h"

#include <SDL2/SDL.h>

constinit qelTimerSDL g_timerSDL;
constinit qelTimer* g_pTimer = &g_timerSDL;

qelTimer* Sys_PlatformTimer() { return &g_timerSDL; }

void qelTimerSDL::Init() { SDL_InitSubSystem(SDL_INIT_TIMER); }

void qelTimerSDL::Sleep(uint32 milliseconds) { SDL_Delay(milliseconds); }

uint64 qelTimerSDL::GetPerformanceCounter() { return SDL_GetPerformanceCounter(); }

uint64 qelTimerSDL::GetPerformanceFrequency() { return SDL_GetPerformanceFrequency(); }

// Goes through the virtual frequency so that a timer derived for tests only
// has to replace the counter and its frequency.
double qelTimerSDL::CounterToTime(uint64 counter) {
    return static_cast<double>(counter) * 1000.0 / static_cast<double>(GetPerformanceFrequency());
}

uint32 qelTimerSDL::GetTicks() { return SDL_GetTicks(); }

int32 qelTimerSDL::AddTimer(uint32 milliseconds, SDL_TimerCallback callback, void* data) {
    return SDL_AddTimer(milliseconds, callback, data);
}

bool qelTimerSDL::RemoveTimer(int32 id) { return SDL_RemoveTimer(id) == SDL_TRUE; }
