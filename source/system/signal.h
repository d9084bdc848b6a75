#pragma once
// An event that threads wait on. A manual-reset signal stays raised, letting
// every waiter through, until it is cleared; an automatic-reset signal lets
// exactly one waiter through per raise.

#include "system/thread.h"

class qelSignal {
public:
    static constexpr int32 WAIT_INFINITE = -1;

    explicit qelSignal(bool bManualReset = true);
    ~qelSignal();

    qelSignal(const qelSignal&) = delete;
    qelSignal& operator=(const qelSignal&) = delete;

    void Raise();
    void Clear();
    // Milliseconds, or WAIT_INFINITE. A limited wait that runs out is a
    // misuse: it fails the assertion and reports false.
    bool Wait(int32 milliseconds = WAIT_INFINITE);

private:
    SDL_mutex* m_pMutex = nullptr;
    SDL_cond* m_pCond = nullptr;
    int32 m_waiting = 0;
    bool m_bManualReset;
    bool m_bSignaled = false;
};
