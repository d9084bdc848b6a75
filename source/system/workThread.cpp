/*
 * Keeps one thread alive between jobs by a handshake under one mutex. A request sets the more-work
 * flag and raises the more-work signal; the loop in ServeWork takes the flag, calls Run and raises
 * the worker-done signal once it finds the flag down. Stopping takes the same path with the
 * terminating flag set.
 */
#include "system/workThread.h"

qelWorkThread::~qelWorkThread() {
    StopThread();
    JoinThread();
    g_pThread->DestroyMutex(m_pMutex);
}

bool qelWorkThread::StartWorkThread(const char* name) {
    // Waiting for a thread that nobody stops would never return, so a
    // running earlier thread is stopped first.
    StopThread();
    JoinThread();
    g_pThread->DestroyMutex(m_pMutex);
    m_pMutex = g_pThread->CreateMutex();
    m_signalWorkerDone.Clear();
    m_signalMoreWork.Clear();
    m_bMoreWorkToDo = false;
    m_bIsTerminating = false;
    m_name = name;
    m_bIsRunning = true;
    m_pThread = g_pThread->CreateThread(name, this, ThreadProc);
    if (!m_pThread) {
        m_bIsRunning = false;
        return false;
    }
    // The more-work flag starts lowered, so the loop's first pass raises this signal without
    // calling Run.
    m_signalWorkerDone.Wait();
    return true;
}

void qelWorkThread::JoinThread() {
    if (!m_pThread) return;
    g_pThread->WaitThread(m_pThread, nullptr);
    m_pThread = nullptr;
}

int qelWorkThread::ThreadProc(void* data) { return static_cast<qelWorkThread*>(data)->ServeWork(); }

int32 qelWorkThread::ServeWork() {
    int32 result = 0;
    for (;;) {
        g_pThread->Lock(m_pMutex, false);
        if (m_bMoreWorkToDo) {
            // Lowered before Run starts, so a request made while Run is busy sets it again and
            // gets a further pass.
            m_bMoreWorkToDo = false;
            m_signalMoreWork.Clear();
            bool bTerminating = m_bIsTerminating;
            g_pThread->Unlock(m_pMutex);
            if (bTerminating) break;
            result = Run();
        } else {
            m_signalWorkerDone.Raise();
            g_pThread->Unlock(m_pMutex);
            m_signalMoreWork.Wait();
        }
    }
    // Lowering the running flag together with the last raise keeps a later
    // StopThread from waiting for a thread that has already gone.
    g_pThread->Lock(m_pMutex, false);
    m_signalWorkerDone.Raise();
    m_bIsRunning = false;
    g_pThread->Unlock(m_pMutex);
    return result;
}

int32 qelWorkThread::Run() { return 0; }

void qelWorkThread::SignalWork() {
    g_pThread->Lock(m_pMutex, false);
    m_bMoreWorkToDo = true;
    m_signalWorkerDone.Clear();
    m_signalMoreWork.Raise();
    g_pThread->Unlock(m_pMutex);
}

void qelWorkThread::WaitForThread() { m_signalWorkerDone.Wait(); }

void qelWorkThread::StopThread() {
    if (!m_pMutex) return;
    g_pThread->Lock(m_pMutex, false);
    if (!m_bIsRunning) {
        g_pThread->Unlock(m_pMutex);
        return;
    }
    m_bMoreWorkToDo = true;
    m_signalWorkerDone.Clear();
    m_bIsTerminating = true;
    m_signalMoreWork.Raise();
    g_pThread->Unlock(m_pMutex);
    // With the more-work flag up the loop cannot report itself idle, so this wait ends at the
    // raise that follows the loop. The thread may still hold the mutex at that moment, so it has
    // to be joined before the mutex is destroyed.
    m_signalWorkerDone.Wait();
}

bool qelWorkThread::IsRunning() {
    if (!m_pMutex) return false;
    g_pThread->Lock(m_pMutex, false);
    bool bRunning = m_bIsRunning;
    g_pThread->Unlock(m_pMutex);
    return bRunning;
}
