#pragma once
// Job tasks: small pieces of per-tick game work run on the job threads. Game
// code queues task objects during a tick; at the end of the tick they become
// the jobs of one list, which runs while the frame is drawn, and the start of
// the next tick waits for it and returns the tasks to their pool.

#include <new>

#include "core/types.h"

class qelCvar;
class qelParallelJobList;
class qelMemoryPool;

extern qelCvar jobs_useTasks;

class qelJobTask {
public:
    explicit qelJobTask(void* object = nullptr) : m_pObject(object) {}
    virtual ~qelJobTask() = default;

    virtual void Execute() {}

    void* GetObject() const { return m_pObject; }

protected:
    void* m_pObject;  // what the task works on
};

// Called by the game object's Start.
void JobTask_Init();
// Called at the end of every game tick: the queued tasks become one run.
void JobTask_Submit();
// Called at the start of every game tick and whenever running tasks must not
// overlap the caller: waits for the run and frees its tasks.
void JobTask_WaitAndFree();
void JobTask_Shutdown();
void JobTask_DrawStats();

// The copy of jobs_useTasks taken at Init and at every wait: when it is clear,
// clients do their work at once instead of queueing it.
bool JobTask_UseTasks();
// Changes whenever the queued tasks are let go, after their run or unrun at a
// shutdown: an object that keeps the round it queued in can tell whether its
// task is still queued.
uint64 JobTask_QueueRound();
bool JobTask_StatsEnabled();
void JobTask_Stat_f();

qelParallelJobList* JobTask_GetJobList();
qelMemoryPool& JobTask_GetPool();
int32 JobTask_NumPending();

// The lines JobTask_DrawStats shows, formatted.
struct qelJobTaskStatsLine {
    const char* label;
    char value[64];
};
constexpr int32 JOBTASK_NUM_STATS_LINES = 4;
void JobTask_FormatStats(qelJobTaskStatsLine (&lines)[JOBTASK_NUM_STATS_LINES]);

// Queueing: memory for one task from the task pool, and the task itself,
// which must not happen while the run of the last tick is still going.
void* JobTask_AllocTask(uint64 size);
void JobTask_Queue(qelJobTask* task);

// Builds a task of class T in the task pool and queues it.
template <class T, class... Args>
T* JobTask_Add(Args&&... args) {
    T* task = new (JobTask_AllocTask(sizeof(T))) T(static_cast<Args&&>(args)...);
    JobTask_Queue(task);
    return task;
}
