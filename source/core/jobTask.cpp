/*
 * Runs queued task objects as one batch on a parallel job list. A caller takes memory from
 * JobTask_AllocTask, builds its task there and queues it; JobTask_Submit turns the pending tasks
 * into jobs, and JobTask_WaitAndFree waits for them before destroying them. The pending stack
 * keeps the pointers throughout, because it is also the record of what to free. JobTask_Init has
 * to come first, as it creates the list and the pool.
 */
#include "core/jobTask.h"

#include <cassert>
#include <cstdio>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memPool.h"
#include "core/statsOverlay.h"
#include "framework/stack.h"
#include "system/parallelJobManager.h"

qelCvar jobs_useTasks("jobs_useTasks", "1", "Allow multithreading of certain game tasks to improve performance",
                      CVF_BOOL | CVF_SAVED, 0, 1);

namespace {

constexpr int32 TASK_LIST_ID = 2;
constexpr int32 TASK_LIST_MAX_JOBS = 0x7fffffff;

qelMemoryPool s_taskPool;
qelStack<qelJobTask*> s_pendingTasks(128);
qelParallelJobList* s_pJobList = nullptr;
// A copy of jobs_useTasks, refreshed in JobTask_Init and JobTask_WaitAndFree, so a change of the
// cvar between those calls does not switch modes in the middle of a batch.
bool s_bUseTasks = false;
// Goes up whenever the pending stack is emptied; a task pointer noted under an older round must
// not be used any more.
uint64 s_queueRound = 0;
bool s_bShowStats = false;

void Job_ProcessTasks(void* data) { static_cast<qelJobTask*>(data)->Execute(); }
qelJobRegistration s_processTasksJob(Job_ProcessTasks, "Job_ProcessTasks");

qelCommand s_statJobTasksCommand("statjobtasks", JobTask_Stat_f);

// Goes from the last task to the first. The destructor is called by hand because the memory
// belongs to the pool and not to new. The test before the decrement keeps the unsigned index from
// wrapping: a count of 3 visits 2, 1, 0, and a count of 0 visits nothing.
void FreePendingTasks() {
    for (uint32 i = s_pendingTasks.Count(); i-- > 0;) {
        qelJobTask*& task = s_pendingTasks[i];
        task->~qelJobTask();
        s_taskPool.Free(task, __FILE__, __LINE__);
        task = nullptr;
    }
    s_pendingTasks.Clear();
    s_queueRound++;
}

}  // namespace

void JobTask_Init() {
    s_pJobList = g_pParallelJobManager->AllocJobList(TASK_LIST_ID, JOB_PRIORITY_MEDIUM, TASK_LIST_MAX_JOBS, 0);
    s_taskPool.Init(qelMemoryPool::DEFAULT_CAPACITY);
    s_pendingTasks.Clear();
    s_queueRound++;
    s_bUseTasks = jobs_useTasks.GetBool();
}

void* JobTask_AllocTask(uint64 size) {
    // New tasks belong before the submit or after the wait; the assertion is gone in builds that
    // define NDEBUG.
    assert(!s_pJobList->IsSubmitted());
    return s_taskPool.Malloc(size);
}

void JobTask_Queue(qelJobTask* task) { s_pendingTasks.Push(task); }

void JobTask_Submit() {
    // With nothing queued the list is not submitted, and the next JobTask_WaitAndFree returns
    // without waiting.
    if (s_pendingTasks.Count() == 0) return;
    for (uint32 i = 0; i < s_pendingTasks.Count(); i++) s_pJobList->AddJob(Job_ProcessTasks, s_pendingTasks[i]);
    s_pJobList->Submit(nullptr);
}

void JobTask_WaitAndFree() {
    s_bUseTasks = jobs_useTasks.GetBool();
    // Tasks queued for a list not yet submitted stay queued.
    if (!s_pJobList || !s_pJobList->IsSubmitted() || s_pendingTasks.Count() == 0) return;
    // The jobs hold raw pointers to the tasks, so freeing has to follow the wait.
    s_pJobList->Wait();
    FreePendingTasks();
}

void JobTask_Shutdown() {
    JobTask_WaitAndFree();
    // Destroys tasks that were queued but never submitted, without running them, while their pool
    // memory still exists.
    FreePendingTasks();
    s_taskPool.FreeAll();
    g_pParallelJobManager->FreeJobList(s_pJobList);
    s_pJobList = nullptr;
}

bool JobTask_UseTasks() { return s_bUseTasks; }

uint64 JobTask_QueueRound() { return s_queueRound; }

bool JobTask_StatsEnabled() { return s_bShowStats; }

void JobTask_Stat_f() { s_bShowStats = !s_bShowStats; }

qelParallelJobList* JobTask_GetJobList() { return s_pJobList; }

qelMemoryPool& JobTask_GetPool() { return s_taskPool; }

int32 JobTask_NumPending() { return static_cast<int32>(s_pendingTasks.Count()); }

void JobTask_FormatStats(qelJobTaskStatsLine (&lines)[JOBTASK_NUM_STATS_LINES]) {
    // The list is null after shutdown; the three job figures then read 0.
    const qelParallelJobList* list = s_pJobList;
    lines[0].label = "Memory pool usage";
    std::snprintf(lines[0].value, sizeof(lines[0].value), "%fkb", static_cast<double>(s_taskPool.Usage()) / 1024.0);
    lines[1].label = "Jobs executed";
    std::snprintf(lines[1].value, sizeof(lines[1].value), "%i", list ? list->GetNumExecutedJobs() : 0);
    lines[2].label = "Total processing time";
    std::snprintf(lines[2].value, sizeof(lines[2].value), "%ims",
                  list ? static_cast<int32>(list->GetTotalProcessingTime()) : 0);
    lines[3].label = "Total wasted time";
    std::snprintf(lines[3].value, sizeof(lines[3].value), "%ims",
                  list ? static_cast<int32>(list->GetTotalWastedTime()) : 0);
}

// The values in white, all in one column whatever the label's length.
void JobTask_DrawStats() {
    constexpr qelColor4b valueColor = {255, 255, 255, 255};
    qelJobTaskStatsLine lines[JOBTASK_NUM_STATS_LINES];
    JobTask_FormatStats(lines);
    for (const qelJobTaskStatsLine& line : lines) {
        g_pStatsOverlay->DrawLine(qelStatsLine{line.label, line.value, valueColor, {192.0f}});
    }
    g_pStatsOverlay->Skip();
}
