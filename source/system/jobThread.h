#pragma once
// A worker of the job manager. Lists reach it through a ring of four
// {list, version} slots that the submitting thread fills under the job mutex
// and the worker drains without it; when woken, the worker runs the lists it
// holds by priority until none has anything left for it.

#include <atomic>

#include "system/parallelJobList.h"
#include "system/workThread.h"

class qelJobThread : public qelWorkThread {
public:
    qelJobThread() = default;
    ~qelJobThread() override;

    // Creates the job mutex and starts the thread as "qthread_job_<threadNum>".
    void Start(int32 threadNum);
    // Queues a list for this thread, waiting while the ring is full.
    void AddJobList(qelParallelJobList* list);

    // The jobs_prioritize setting as the workers see it.
    static void SetPrioritize(int32 value) { s_prioritize.store(value); }
    static int32 GetPrioritize() { return s_prioritize.load(); }

protected:
    int32 Run() override;

private:
    struct qelQueuedJobList {
        qelParallelJobList* list = nullptr;
        int32 version = 0;
    };
    struct qelActiveJobLists {
        qelJobListState states[NUMJOBLISTTYPES];
        int32 count = 0;

        void Remove(int32 index);
    };

    bool TakeQueuedList(qelActiveJobLists& active);
    static int32 ChooseList(const qelActiveJobLists& active, int32 lastChoice);

    qelQueuedJobList m_jobLists[NUMJOBLISTTYPES];
    std::atomic<uint32> m_dwFirstJobList{0};
    std::atomic<uint32> m_dwLastJobList{0};
    SDL_mutex* m_pJobMutex = nullptr;
    int32 m_threadNum = 0;

    static std::atomic<int32> s_prioritize;
};
