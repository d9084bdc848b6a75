#pragma once
// Threads, mutexes and condition variables behind one interface, plus plain
// functions over SDL's atomic integers. The base class does nothing and
// reports failure; qelThreadSDL is the implementation the engine runs on.

#include <SDL2/SDL_atomic.h>
#include <SDL2/SDL_mutex.h>
#include <SDL2/SDL_thread.h>

#include "core/types.h"

// Values of qelThread::SetThreadPriority.
enum qelThreadPriority : int32 {
    THREAD_PRIORITY_LOW = 0,
    THREAD_PRIORITY_NORMAL = 1,
    THREAD_PRIORITY_HIGH = 2,
};

class qelThread {
public:
    constexpr qelThread() = default;
    virtual ~qelThread() = default;

    virtual SDL_Thread* CreateThread(const char* name, void* data, SDL_ThreadFunction function) { return nullptr; }
    virtual const char* GetThreadName(SDL_Thread* thread) { return nullptr; }
    // Applies to the calling thread; the thread argument is not used.
    virtual int32 SetThreadPriority(SDL_Thread* thread, int32 priority) { return -1; }
    virtual void WaitThread(SDL_Thread* thread, int* pStatus) {}

    virtual SDL_mutex* CreateMutex() { return nullptr; }
    // With bTry set the lock is only attempted: 0 when taken, SDL_MUTEX_TIMEDOUT when held elsewhere.
    virtual int32 Lock(SDL_mutex* mutex, bool bTry) { return -1; }
    virtual int32 Unlock(SDL_mutex* mutex) { return -1; }
    virtual void DestroyMutex(SDL_mutex* mutex) {}

    virtual SDL_cond* CreateCond() { return nullptr; }
    virtual void DestroyCond(SDL_cond* cond) {}
    virtual int32 CondSignal(SDL_cond* cond) { return -1; }
    virtual int32 CondBroadcast(SDL_cond* cond) { return -1; }
    // 0 when signalled, SDL_MUTEX_TIMEDOUT when the milliseconds ran out first
    // (never with bNoLimit set).
    virtual int32 CondWait(SDL_cond* cond, SDL_mutex* mutex, uint32 milliseconds, bool bNoLimit) { return -1; }
};

extern qelThread* g_pThread;

void qelThread_AtomicSet(SDL_atomic_t* atomic, int32 value);
int32 qelThread_AtomicGet(SDL_atomic_t* atomic);
// Both return the value that this very change produced, so exactly one of
// several threads counting a shared value down sees it reach 0.
int32 qelThread_AtomicIncrement(SDL_atomic_t* atomic);
int32 qelThread_AtomicDecrement(SDL_atomic_t* atomic);
