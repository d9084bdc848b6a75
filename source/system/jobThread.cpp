#include "system/jobThread.h"

#include <cassert>
#include <cstdio>

#include "system/timer.h"

std::atomic<int32> qelJobThread::s_prioritize{1};

qelJobThread::~qelJobThread() {
    // Stopped here, while Run still belongs to this class.
    StopThread();
    g_pThread->DestroyMutex(m_pJobMutex);
}

void qelJobThread::Start(int32 threadNum) {
    m_threadNum = threadNum;
    if (!m_pJobMutex) m_pJobMutex = g_pThread->CreateMutex();
    assert(m_pJobMutex);
    char name[16];
    std::snprintf(name, sizeof(name), "qthread_job_%d", threadNum);
    if (!IsRunning()) StartWorkThread(name);
}

void qelJobThread::AddJobList(qelParallelJobList* list) {
    g_pThread->Lock(m_pJobMutex, false);
    while (m_dwLastJobList.load() - m_dwFirstJobList.load() >= NUMJOBLISTTYPES) g_pTimer->Sleep(1);
    assert(m_dwLastJobList - m_dwFirstJobList < NUMJOBLISTTYPES);
    uint32 last = m_dwLastJobList.load();
    m_jobLists[last % NUMJOBLISTTYPES] = {list, list->GetVersion()};
    m_dwLastJobList.store(last + 1);
    g_pThread->Unlock(m_pJobMutex);
}

void qelJobThread::qelActiveJobLists::Remove(int32 index) {
    for (int32 i = index; i + 1 < count; i++) states[i] = states[i + 1];
    count--;
}

// At most one list per call, and only while fewer than four are active.
bool qelJobThread::TakeQueuedList(qelActiveJobLists& active) {
    uint32 first = m_dwFirstJobList.load();
    if (active.count >= NUMJOBLISTTYPES || first == m_dwLastJobList.load()) return false;
    const qelQueuedJobList& queued = m_jobLists[first % NUMJOBLISTTYPES];
    active.states[active.count++] = qelJobListState(queued.list, queued.version);
    m_dwFirstJobList.store(first + 1);
    return true;
}

// Without a last choice the first list of the highest priority wins; with
// one, any other list of at least its priority wins over it, the later the
// better, so that a stalled list does not keep the thread.
int32 qelJobThread::ChooseList(const qelActiveJobLists& active, int32 lastChoice) {
    int32 chosen = 0;
    int32 bestPriority = JOB_PRIORITY_NONE;
    if (lastChoice >= 0) {
        chosen = lastChoice;
        bestPriority = active.states[lastChoice].jobList->GetPriority();
    }
    for (int32 i = 0; i < active.count; i++) {
        const qelParallelJobList* list = active.states[i].jobList;
        if (i == lastChoice || !list->IsWaitForClear()) continue;
        int32 priority = list->GetPriority();
        bool bBetter = lastChoice >= 0 ? priority >= bestPriority : priority > bestPriority;
        if (bBetter) {
            chosen = i;
            bestPriority = priority;
        }
    }
    return chosen;
}

int32 qelJobThread::Run() {
    qelActiveJobLists active;
    int32 lastChoice = -1;
    for (;;) {
        TakeQueuedList(active);
        if (active.count == 0) return 0;

        int32 chosen = ChooseList(active, lastChoice);
        qelJobListState& state = active.states[chosen];
        bool bOneJob = state.jobList->GetPriority() == JOB_PRIORITY_HIGH ? false : GetPrioritize() > 0;
        int32 result = state.jobList->RunJobs(m_threadNum, state, bOneJob);

        if (result & qelParallelJobList::RUN_DONE) {
            active.Remove(chosen);
            lastChoice = -1;
        } else if (result & qelParallelJobList::RUN_STALLED) {
            if (chosen == lastChoice && (result & qelParallelJobList::RUN_PROGRESS)) g_pTimer->Sleep(1);
            lastChoice = chosen;
        } else {
            lastChoice = -1;
        }
        if (IsTerminating()) return 0;
    }
}
