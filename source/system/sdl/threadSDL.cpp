/*
 * Puts the engine's thread interface on top of SDL threads, mutexes, conditions and atomics. Most
 * calls pass straight through and return SDL's result. Thread creation does more: it hands a small
 * heap record to a wrapper, which sets up crash handling around the caller's function.
 */
#include "system/sdl/threadSDL.h"

#include "win32/crashHandler.h"

// Initialized at compile time, so static constructors elsewhere can already create threads or
// locks.
constinit qelThreadSDL g_threadSDL;
constinit qelThread* g_pThread = &g_threadSDL;

namespace {

// SDL passes a single pointer to a new thread, so the function and its data travel together in
// this record.
struct qelThreadStart {
    SDL_ThreadFunction function;
    void* data;
};

// Every engine thread runs with the crash handler's alternate stack, so that
// a fault there, a stack overflow included, is logged too.
int RunEngineThread(void* startData) {
    // The record is copied and freed before the function runs, so it does not stay allocated for
    // the life of the thread.
    qelThreadStart start = *static_cast<qelThreadStart*>(startData);
    delete static_cast<qelThreadStart*>(startData);
    Sys_PrepareThreadForCrash();
    int result = start.function(start.data);
    Sys_ReleaseThreadCrashStack();
    return result;
}

}  // namespace

SDL_Thread* qelThreadSDL::CreateThread(const char* name, void* data, SDL_ThreadFunction function) {
    qelThreadStart* start = new qelThreadStart{function, data};
    SDL_Thread* thread = SDL_CreateThread(RunEngineThread, name, start);
    // Without a thread nobody else will free the record. Once one has started, the record is the
    // thread's and must not be touched here.
    if (!thread) delete start;
    return thread;
}

const char* qelThreadSDL::GetThreadName(SDL_Thread* thread) { return SDL_GetThreadName(thread); }

int32 qelThreadSDL::SetThreadPriority(SDL_Thread* thread, int32 priority) {
    switch (priority) {
        case THREAD_PRIORITY_LOW:
            return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
        case THREAD_PRIORITY_NORMAL:
            return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_NORMAL);
        case THREAD_PRIORITY_HIGH:
            return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
        default:
            return -1;
    }
}

// The handle is no longer valid afterwards. The status pointer may be null if the result is not
// wanted.
void qelThreadSDL::WaitThread(SDL_Thread* thread, int* pStatus) { SDL_WaitThread(thread, pStatus); }

SDL_mutex* qelThreadSDL::CreateMutex() { return SDL_CreateMutex(); }

// 0 means that the lock was taken. With bTry, a mutex held by another thread gives
// SDL_MUTEX_TIMEDOUT at once instead of waiting.
int32 qelThreadSDL::Lock(SDL_mutex* mutex, bool bTry) {
    return bTry ? SDL_TryLockMutex(mutex) : SDL_LockMutex(mutex);
}

int32 qelThreadSDL::Unlock(SDL_mutex* mutex) { return SDL_UnlockMutex(mutex); }

void qelThreadSDL::DestroyMutex(SDL_mutex* mutex) { SDL_DestroyMutex(mutex); }

SDL_cond* qelThreadSDL::CreateCond() { return SDL_CreateCond(); }

void qelThreadSDL::DestroyCond(SDL_cond* cond) { SDL_DestroyCond(cond); }

int32 qelThreadSDL::CondSignal(SDL_cond* cond) { return SDL_CondSignal(cond); }

int32 qelThreadSDL::CondBroadcast(SDL_cond* cond) { return SDL_CondBroadcast(cond); }

// The caller must hold the mutex. It is released during the wait and taken again before the
// return, so the awaited state should be tested again afterwards. A timed wait that runs out gives
// SDL_MUTEX_TIMEDOUT.
int32 qelThreadSDL::CondWait(SDL_cond* cond, SDL_mutex* mutex, uint32 milliseconds, bool bNoLimit) {
    if (bNoLimit) return SDL_CondWait(cond, mutex);
    return SDL_CondWaitTimeout(cond, mutex, milliseconds);
}

void qelThread_AtomicSet(SDL_atomic_t* atomic, int32 value) { SDL_AtomicSet(atomic, value); }

int32 qelThread_AtomicGet(SDL_atomic_t* atomic) { return SDL_AtomicGet(atomic); }

// SDL_AtomicAdd returns the value before the addition, so 1 is added to give the new one: from 4
// the result is 5.
int32 qelThread_AtomicIncrement(SDL_atomic_t* atomic) { return SDL_AtomicAdd(atomic, 1) + 1; }

// Returns the new value as well: of several threads counting down to 0, exactly one receives the
// 0.
int32 qelThread_AtomicDecrement(SDL_atomic_t* atomic) { return SDL_AtomicAdd(atomic, -1) - 1; }
