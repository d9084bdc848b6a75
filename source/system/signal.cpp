/*
 * Builds a raisable event from a mutex, a condition variable and a flag, with the mutex guarding
 * both the flag and the count of waiting threads.
 */
#include "system/signal.h"

#include <cassert>

qelSignal::qelSignal(bool bManualReset) : m_bManualReset(bManualReset) {
    m_pCond = g_pThread->CreateCond();
    m_pMutex = g_pThread->CreateMutex();
}

qelSignal::~qelSignal() {
    g_pThread->DestroyCond(m_pCond);
    g_pThread->DestroyMutex(m_pMutex);
}

void qelSignal::Raise() {
    g_pThread->Lock(m_pMutex, false);
    if (m_bManualReset) {
        m_bSignaled = true;
        g_pThread->CondBroadcast(m_pCond);
    } else if (m_waiting == 0) {
        // With nobody waiting, the raise is kept for the next Wait. The flag doesn't count: two
        // raises in a row still let one Wait through.
        m_bSignaled = true;
    } else {
        // The woken waiter consumes this raise, so the signal stays lowered.
        g_pThread->CondSignal(m_pCond);
    }
    g_pThread->Unlock(m_pMutex);
}

void qelSignal::Clear() {
    g_pThread->Lock(m_pMutex, false);
    m_bSignaled = false;
    g_pThread->Unlock(m_pMutex);
}

bool qelSignal::Wait(int32 milliseconds) {
    int32 status = 0;
    g_pThread->Lock(m_pMutex, false);
    if (m_bSignaled) {
        if (!m_bManualReset) m_bSignaled = false;
    } else {
        // Raise reads this count under the same mutex, which CondWait gives up while sleeping and
        // holds again on return.
        m_waiting++;
        bool bNoLimit = milliseconds == WAIT_INFINITE;
        status = g_pThread->CondWait(m_pCond, m_pMutex, bNoLimit ? 0 : static_cast<uint32>(milliseconds), bNoLimit);
        m_waiting--;
    }
    g_pThread->Unlock(m_pMutex);
    assert(status == 0);
    return status == 0;
}
