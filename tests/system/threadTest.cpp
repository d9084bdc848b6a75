/*
 * Exercises threads, mutexes, conditions and atomics through g_pThread with real SDL threads.
 * Thread functions do not assert; they leave results in a struct on the test's stack or in their
 * exit status. The test waits for the threads before it reads those results, which also keeps the
 * struct alive for as long as a thread uses it. The condition tests that wake waiters go through a
 * fixture that returns with the mutex held once the waiters are waiting, so a signal cannot come
 * too early.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "system/sdl/threadSDL.h"
#include "system/timer.h"

namespace threadTest {

// Linux keeps the nice value per thread, so passing a thread id reads that thread's value and not
// one for the whole process.
int NiceOfCallingThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Runs `body` on a fresh SDL thread and returns its status.
template <typename Body>
int RunOnThread(const char* name, Body& body) {
    // The body is passed by address, so the caller can read its fields once the wait has returned.
    // The lambda captures nothing because it has to convert to a plain function pointer.
    SDL_Thread* thread = g_pThread->CreateThread(name, &body, [](void* data) -> int {
        return (*static_cast<Body*>(data))();
    });
    EXPECT_NE(thread, nullptr);
    // Differs from both 0 and SDL_MUTEX_TIMEDOUT, so a thread that never started cannot look like
    // an expected result.
    int status = -12345;
    if (thread) g_pThread->WaitThread(thread, &status);
    return status;
}

TEST(Thread, BaseClassReportsFailureAndTheGlobalIsSDL) {
    qelThread base;
    EXPECT_EQ(base.CreateThread("x", nullptr, [](void*) { return 0; }), nullptr);
    EXPECT_EQ(base.GetThreadName(nullptr), nullptr);
    EXPECT_EQ(base.SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL), -1);
    EXPECT_EQ(base.CreateMutex(), nullptr);
    EXPECT_EQ(base.Lock(nullptr, false), -1);
    EXPECT_EQ(base.Unlock(nullptr), -1);
    EXPECT_EQ(base.CreateCond(), nullptr);
    EXPECT_EQ(base.CondSignal(nullptr), -1);
    EXPECT_EQ(base.CondBroadcast(nullptr), -1);
    // Even a wait without a limit must come back at once here, as nothing could ever wake it.
    EXPECT_EQ(base.CondWait(nullptr, nullptr, 0, true), -1);

    EXPECT_NE(dynamic_cast<qelThreadSDL*>(g_pThread), nullptr);
}

TEST(Thread, CreatedThreadRunsItsFunctionUnderItsName) {
    struct Run {
        void* seenData = nullptr;
        // Linux limits a thread name to 16 bytes with its NUL, and pthread_getname_np needs a
        // buffer of at least that size.
        char seenName[16] = {};
    } run;
    SDL_Thread* thread = g_pThread->CreateThread("qthread_test", &run, [](void* data) -> int {
        auto* self = static_cast<Run*>(data);
        self->seenData = data;
        pthread_getname_np(pthread_self(), self->seenName, sizeof(self->seenName));
        return 42;
    });
    ASSERT_NE(thread, nullptr);
    // Ask for the name before waiting: SDL frees the thread handle when the thread is joined.
    EXPECT_STREQ(g_pThread->GetThreadName(thread), "qthread_test");

    int status = 0;
    g_pThread->WaitThread(thread, &status);
    EXPECT_EQ(status, 42);
    EXPECT_EQ(run.seenData, &run);
    EXPECT_STREQ(run.seenName, "qthread_test");
}

TEST(Thread, PriorityAppliesToTheCallingThreadOnlyAndRejectsUnknownValues) {
    int mainNice = NiceOfCallingThread();
    struct Body {
        int niceBefore = 0, niceAfterRejected = 0, niceAfterLow = 0;
        int32 rejected = 0, low = 0;
        // Samples the nice value around both calls from inside the worker, since the calls act on
        // the thread that makes them. Lowering the priority is used because raising a nice value
        // needs no privilege.
        int operator()() {
            niceBefore = NiceOfCallingThread();
            rejected = g_pThread->SetThreadPriority(nullptr, 3);
            niceAfterRejected = NiceOfCallingThread();
            low = g_pThread->SetThreadPriority(nullptr, THREAD_PRIORITY_LOW);
            niceAfterLow = NiceOfCallingThread();
            return 0;
        }
    } body;
    RunOnThread("qthread_prio", body);

    EXPECT_EQ(body.rejected, -1);
    EXPECT_EQ(body.niceAfterRejected, body.niceBefore);
    EXPECT_EQ(body.low, 0);
    // A lower priority is a higher nice value.
    EXPECT_GT(body.niceAfterLow, body.niceBefore);
    EXPECT_EQ(NiceOfCallingThread(), mainNice);
}

TEST(Thread, MutexSerialisesIncrementsFromManyThreads) {
    constexpr int THREADS = 4, ROUNDS = 20000;
    struct Shared {
        SDL_mutex* mutex;
        int value = 0;
    } shared{g_pThread->CreateMutex()};
    ASSERT_NE(shared.mutex, nullptr);

    std::vector<SDL_Thread*> threads;
    for (int i = 0; i < THREADS; i++) {
        threads.push_back(g_pThread->CreateThread("qthread_lock", &shared, [](void* data) -> int {
            auto* s = static_cast<Shared*>(data);
            for (int r = 0; r < ROUNDS; r++) {
                if (g_pThread->Lock(s->mutex, false) != 0) return 1;
                // Reading and writing in two steps makes a missing lock show: two threads that
                // both see 5 would both write 6, and the total would fall short of 80000.
                int seen = s->value;
                s->value = seen + 1;
                g_pThread->Unlock(s->mutex);
            }
            return 0;
        }));
    }
    for (SDL_Thread* thread : threads) {
        int status = -1;
        g_pThread->WaitThread(thread, &status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(shared.value, THREADS * ROUNDS);
    // The threads have all been joined by now, so none can still be using the mutex.
    g_pThread->DestroyMutex(shared.mutex);
}

TEST(Thread, TryLockFailsWhileAnotherThreadHoldsTheMutex) {
    SDL_mutex* mutex = g_pThread->CreateMutex();
    ASSERT_NE(mutex, nullptr);
    struct Body {
        SDL_mutex* mutex;
        int operator()() {
            int result = g_pThread->Lock(mutex, true);
            // Gives the mutex back, so that it is not left locked by a thread that has ended.
            if (result == 0) g_pThread->Unlock(mutex);
            return result;
        }
    } body{mutex};

    ASSERT_EQ(g_pThread->Lock(mutex, false), 0);
    // The attempt has to come from another thread. SDL mutexes are recursive, so the thread that
    // holds this one would get it again.
    EXPECT_EQ(RunOnThread("qthread_try", body), SDL_MUTEX_TIMEDOUT);
    EXPECT_EQ(g_pThread->Unlock(mutex), 0);
    EXPECT_EQ(RunOnThread("qthread_try", body), 0);
    g_pThread->DestroyMutex(mutex);
}

TEST(Thread, CondWaitWithALimitTimesOutWhenNobodySignals) {
    SDL_mutex* mutex = g_pThread->CreateMutex();
    SDL_cond* cond = g_pThread->CreateCond();
    ASSERT_NE(cond, nullptr);
    // A condition wait needs the mutex held. It releases it while waiting and takes it again
    // before returning, after a timeout too, so the unlock below is still needed.
    g_pThread->Lock(mutex, false);
    EXPECT_EQ(g_pThread->CondWait(cond, mutex, 1, false), SDL_MUTEX_TIMEDOUT);
    g_pThread->Unlock(mutex);
    g_pThread->DestroyCond(cond);
    g_pThread->DestroyMutex(mutex);
}

// Waiters register under the mutex and then wait, so once the main thread
// holds the mutex and sees them all registered, every one is inside CondWait.
struct CondFixture {
    SDL_mutex* mutex = g_pThread->CreateMutex();
    SDL_cond* cond = g_pThread->CreateCond();
    // Set this and bNoLimit before StartWaiters, because the waiters read both without further
    // coordination.
    uint32 limitMs = 0;
    bool bNoLimit = false;
    // Guarded by mutex.
    int waiting = 0;
    std::vector<SDL_Thread*> threads;

    // Call Results before the fixture goes out of scope, so that no waiter still uses the
    // condition or the mutex.
    ~CondFixture() {
        g_pThread->DestroyCond(cond);
        g_pThread->DestroyMutex(mutex);
    }

    // The result of CondWait becomes the exit status: 0 for a waiter that was woken,
    // SDL_MUTEX_TIMEDOUT for one that ran out of time.
    static int Waiter(void* data) {
        auto* f = static_cast<CondFixture*>(data);
        g_pThread->Lock(f->mutex, false);
        f->waiting++;
        int result = g_pThread->CondWait(f->cond, f->mutex, f->limitMs, f->bNoLimit);
        g_pThread->Unlock(f->mutex);
        return result;
    }

    // The caller signals and then has to unlock the mutex. Until it does, a woken waiter cannot
    // return from CondWait, and Results would block.
    void StartWaiters(int count) {
        for (int i = 0; i < count; i++) threads.push_back(g_pThread->CreateThread("qthread_cond", this, Waiter));
        for (;;) {
            g_pThread->Lock(mutex, false);
            if (waiting == count) return;  // still holding the mutex
            // The waiters need the mutex to register, so it is released before the short sleep
            // between two looks.
            g_pThread->Unlock(mutex);
            g_pTimer->Sleep(1);
        }
    }

    std::vector<int> Results() {
        std::vector<int> results;
        for (SDL_Thread* thread : threads) {
            int status = -1;
            g_pThread->WaitThread(thread, &status);
            results.push_back(status);
        }
        return results;
    }
};

TEST(Thread, CondBroadcastWakesEveryWaiter) {
    CondFixture f;
    // Long enough not to matter when the broadcast works, yet a lost wake-up ends in a failed
    // comparison and not in a hang.
    f.limitMs = 30000;
    f.StartWaiters(3);
    EXPECT_EQ(g_pThread->CondBroadcast(f.cond), 0);
    g_pThread->Unlock(f.mutex);
    EXPECT_EQ(f.Results(), (std::vector<int>{0, 0, 0}));
}

TEST(Thread, CondWaitWithoutLimitIgnoresTheMillisecondsAndWakesOnSignal) {
    CondFixture f;
    f.limitMs = 1;
    f.bNoLimit = true;
    f.StartWaiters(1);
    g_pTimer->Sleep(20);  // well past the 1 ms that must not apply
    EXPECT_EQ(g_pThread->CondSignal(f.cond), 0);
    g_pThread->Unlock(f.mutex);
    // Had the 1 ms limit applied, the status would be SDL_MUTEX_TIMEDOUT, even though the waiter
    // could not finish before the unlock above.
    EXPECT_EQ(f.Results(), (std::vector<int>{0}));
}

TEST(Thread, AtomicIncrementAndDecrementReturnTheValueTheirOwnChangeMade) {
    constexpr int THREADS = 4, ROUNDS = 10000;
    struct Shared {
        SDL_atomic_t counter{};
        // One list per thread, so recording a value needs no lock that would also order the atomic
        // operations.
        std::vector<int32> seen[THREADS];
        bool bDown = false;
    } shared;

    // Runs one round in the given direction and returns the values all threads saw, sorted. It
    // joins its threads before returning, so bDown and the lists never change under a running
    // worker, and args outlives its users.
    auto run = [&shared](bool bDown) {
        shared.bDown = bDown;
        struct Arg {
            Shared* shared;
            int index;
        } args[THREADS];
        std::vector<SDL_Thread*> threads;
        for (int i = 0; i < THREADS; i++) {
            shared.seen[i].clear();
            args[i] = {&shared, i};
            threads.push_back(g_pThread->CreateThread("qthread_atomic", &args[i], [](void* data) -> int {
                auto* arg = static_cast<Arg*>(data);
                for (int r = 0; r < ROUNDS; r++) {
                    SDL_atomic_t* counter = &arg->shared->counter;
                    arg->shared->seen[arg->index].push_back(
                        arg->shared->bDown ? qelThread_AtomicDecrement(counter) : qelThread_AtomicIncrement(counter));
                }
                return 0;
            }));
        }
        for (SDL_Thread* thread : threads) g_pThread->WaitThread(thread, nullptr);
        std::vector<int32> all;
        for (auto& values : shared.seen) all.insert(all.end(), values.begin(), values.end());
        // Which thread gets which value varies from run to run. Sorting removes that, while a
        // duplicate or a gap still breaks the comparison.
        std::sort(all.begin(), all.end());
        return all;
    };

    std::vector<int32> expected(THREADS * ROUNDS);
    qelThread_AtomicSet(&shared.counter, 0);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(run(false), expected);  // every value from 1 to the total, each seen once
    EXPECT_EQ(qelThread_AtomicGet(&shared.counter), THREADS * ROUNDS);

    // The counter starts at 40000, so the first decrement returns 39999 and the last returns 0.
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(run(true), expected);  // counting down, exactly one thread sees 0
    EXPECT_EQ(qelThread_AtomicGet(&shared.counter), 0);
}

}  // namespace threadTest
