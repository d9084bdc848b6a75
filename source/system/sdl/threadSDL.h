/*
 * Redirects every virtual call of the qelThread interface to SDL2, so callers holding a qelThread
 * pointer reach these overrides without naming this class.
 */
#pragma once
// Threads, mutexes and condition variables over SDL2.

#include "system/thread.h"

class qelThreadSDL : public qelThread {
public:
    // Constexpr lets a global instance be constant-initialised, so it can be ready before the
    // constructors of other static objects ask for a mutex.
    constexpr qelThreadSDL() = default;

    SDL_Thread* CreateThread(const char* name, void* data, SDL_ThreadFunction function) override;
    const char* GetThreadName(SDL_Thread* thread) override;
    int32 SetThreadPriority(SDL_Thread* thread, int32 priority) override;
    void WaitThread(SDL_Thread* thread, int* pStatus) override;

    SDL_mutex* CreateMutex() override;
    int32 Lock(SDL_mutex* mutex, bool bTry) override;
    int32 Unlock(SDL_mutex* mutex) override;
    void DestroyMutex(SDL_mutex* mutex) override;

    SDL_cond* CreateCond() override;
    void DestroyCond(SDL_cond* cond) override;
    int32 CondSignal(SDL_cond* cond) override;
    int32 CondBroadcast(SDL_cond* cond) override;
    int32 CondWait(SDL_cond* cond, SDL_mutex* mutex, uint32 milliseconds, bool bNoLimit) override;
};
