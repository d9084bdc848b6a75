#pragma once
// A long-lived worker: the thread sleeps until it is given work, calls Run,
// reports itself idle again and goes back to sleep. Work requests made while
// Run is busy merge into one more call of Run.

#include <atomic>

#include "framework/kstring.h"
#include "system/signal.h"

class qelWorkThread {
public:
    qelWorkThread() = default;
    virtual ~qelWorkThread();

    qelWorkThread(const qelWorkThread&) = delete;
    qelWorkThread& operator=(const qelWorkThread&) = delete;

    // Returns once the thread is up and idle.
    bool StartWorkThread(const char* name);
    void SignalWork();
    // Blocks until the thread is idle.
    void WaitForThread();
    // Makes a running thread finish and waits for it; does nothing otherwise.
    void StopThread();

    bool IsRunning();
    bool IsTerminating() const { return m_bIsTerminating.load(); }
    const char* GetName() const { return m_name.c_str(); }

protected:
    virtual int32 Run();

private:
    static int ThreadProc(void* data);
    int32 ServeWork();
    void JoinThread();

    qelStr m_name;
    SDL_Thread* m_pThread = nullptr;
    SDL_mutex* m_pMutex = nullptr;
    qelSignal m_signalWorkerDone{true};
    qelSignal m_signalMoreWork{false};
    bool m_bIsRunning = false;
    bool m_bMoreWorkToDo = false;
    // Written under the mutex; Run implementations poll it without taking it.
    std::atomic<bool> m_bIsTerminating{false};
};
