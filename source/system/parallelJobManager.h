#pragma once
// The parallel job manager: one job thread per hardware thread, of which
// jobs_concurrentThreads receive work, and every allocated job list. With no
// thread receiving work, submitting a list runs it at once on the caller.

#include "core/cvar.h"
#include "framework/array.h"
#include "system/jobThread.h"
#include "system/parallelJobList.h"

class qelParallelJobManager {
public:
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual qelParallelJobList* AllocJobList(int32 id, int32 priority, int32 maxJobs, int32 maxSyncs) = 0;
    // Nothing for null; waits for the list before it goes.
    virtual void FreeJobList(qelParallelJobList* list) = 0;
    virtual int32 GetNumJobLists() const = 0;
    virtual int32 GetNumFreeJobLists() const = 0;
    virtual qelParallelJobList* GetJobList(int32 index) = 0;
    // Threads that receive work.
    virtual int32 GetNumThreads() const = 0;
    virtual void WaitForAllJobLists() = 0;
    virtual ~qelParallelJobManager() = default;
};

extern qelParallelJobManager* g_pParallelJobManager;

extern qelCvar jobs_concurrentThreads;
extern qelCvar jobs_prioritize;

class qelParallelJobManagerLocal : public qelParallelJobManager {
public:
    // GetNumFreeJobLists counts down from this many.
    static constexpr int32 NUM_JOB_LISTS = 4;

    qelParallelJobManagerLocal() = default;
    ~qelParallelJobManagerLocal() override;

    void Init() override;
    void Shutdown() override;
    qelParallelJobList* AllocJobList(int32 id, int32 priority, int32 maxJobs, int32 maxSyncs) override;
    void FreeJobList(qelParallelJobList* list) override;
    int32 GetNumJobLists() const override { return static_cast<int32>(m_jobLists.Length()); }
    int32 GetNumFreeJobLists() const override;
    qelParallelJobList* GetJobList(int32 index) override;
    int32 GetNumThreads() const override { return m_numThreads; }
    void WaitForAllJobLists() override;

    // Queues the list on every thread that receives work and wakes them, or
    // runs it to the end on the calling thread when there are none.
    void SubmitToThreads(qelParallelJobList* list);

    // Job thread objects, one per hardware thread (at most MAX_THREADS).
    int32 GetNumJobThreads() const { return m_numJobThreads; }
    int32 GetNumHardwareThreads() const { return m_numHardwareThreads; }
    qelJobThread* GetJobThread(int32 index);

protected:
    virtual int32 QueryHardwareThreads() const;

private:
    void DestroyThreads();

    qelJobThread* m_pThreads = nullptr;
    int32 m_numJobThreads = 0;
    int32 m_numThreads = 0;
    int32 m_numHardwareThreads = 0;
    qelArray<qelParallelJobList*> m_jobLists{64};
};
