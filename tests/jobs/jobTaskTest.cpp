/*
 * Drives the job system's task layer through game ticks and checks that queued work runs exactly
 * once and gives its memory back. A tick waits for the previous run and frees its tasks, queues
 * new ones, then submits them as one run; the order matters, since queueing into a submitted list
 * asserts. Tasks raise atomic counters owned by the test, which are read after a wait has ended
 * the run. The same cases repeat with different values of the thread count cvar.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/jobTask.h"
#include "core/memPool.h"
#include "support/recordingSystem.h"
#include "jobTestSupport.h"

namespace jobTaskTest {

// A task that counts its runs on the object it works on.
class CountingTask : public qelJobTask {
public:
    // The base class keeps the object as an untyped pointer, so Execute must cast it to the very
    // type given here. The counter is atomic because a task may run on another thread.
    explicit CountingTask(std::atomic<int>* counter) : qelJobTask(counter) {}
    void Execute() override { (*static_cast<std::atomic<int>*>(m_pObject))++; }
};

// What a client does each tick: queue the work when tasks are in use, or do
// it at once.
void AddCountingWork(std::atomic<int>* counter) {
    // Both branches raise the counter by one, so after any number of ticks it equals the tick
    // count whether tasks are in use or not.
    if (JobTask_UseTasks()) {
        JobTask_Add<CountingTask>(counter);
    } else {
        (*counter)++;
    }
}

// True only when no block is in use and the free ones have merged back into a single block, as
// large as the pool less one header. A leaked task or an unmerged neighbour makes it false.
bool PoolIsOneFreeBlock() {
    const qelMemoryPool& pool = JobTask_GetPool();
    const qelMemoryPoolBlock* free = pool.FreeHead();
    return pool.UsedHead() == nullptr && free != nullptr && free->m_pNext == nullptr &&
           free->m_size == pool.Capacity() - qelMemoryPool::HEADER_SIZE;
}

// The global manager started with the thread count, the task layer on it.
class JobTasks : public testing::TestWithParam<const char*> {
protected:
    // The cvars are set as members, before the body starts the manager that uses them, and
    // restored after the destructor has shut both layers down. The task layer stands on the
    // manager, so it starts second and stops first.
    JobTasks() : m_concurrent(jobs_concurrentThreads, GetParam()), m_useTasks(jobs_useTasks, "1") {
        g_pParallelJobManager->Init();
        JobTask_Init();
    }
    ~JobTasks() override {
        JobTask_Shutdown();
        g_pParallelJobManager->Shutdown();
    }

    // One game tick: wait for the last run, queue, submit.
    void Tick(std::vector<std::atomic<int>>& counters) {
        JobTask_WaitAndFree();
        for (std::atomic<int>& counter : counters) AddCountingWork(&counter);
        JobTask_Submit();
    }

    RecordingSystem m_recording;
    ScopedCvar m_concurrent;
    ScopedCvar m_useTasks;
};

TEST_P(JobTasks, TheTaskListIsTheOneTheLayerAllocates) {
    qelParallelJobList* list = JobTask_GetJobList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetId(), 2);
    EXPECT_EQ(list->GetPriority(), JOB_PRIORITY_MEDIUM);
    EXPECT_EQ(JobTask_GetPool().Capacity(), 0x4000000u);
    EXPECT_TRUE(PoolIsOneFreeBlock());
    EXPECT_TRUE(JobTask_UseTasks());
}

TEST_P(JobTasks, EveryQueuedTaskRunsOnceAndThePoolIsWholeAfterEveryWait) {
    std::vector<std::atomic<int>> counters(40);
    for (int tick = 1; tick <= 60; tick++) {
        Tick(counters);
        // Submitting does not lower the pending count; only the wait brings it to 0, even if the
        // tasks have already finished.
        ASSERT_EQ(JobTask_NumPending(), 40);
        ASSERT_TRUE(JobTask_GetJobList()->IsSubmitted());
        JobTask_WaitAndFree();
        ASSERT_TRUE(PoolIsOneFreeBlock()) << "tick " << tick;
        ASSERT_EQ(JobTask_NumPending(), 0);
        ASSERT_FALSE(JobTask_GetJobList()->IsSubmitted());
        for (std::atomic<int>& counter : counters) ASSERT_EQ(counter.load(), tick);
    }
    // Counts the last run alone: 40, and not the 2400 of all 60 ticks.
    EXPECT_EQ(JobTask_GetJobList()->GetNumExecutedJobs(), 40);
}

TEST_P(JobTasks, WithTasksOffNothingIsQueuedOrSubmitted) {
    ScopedCvar off(jobs_useTasks, "0");
    std::vector<std::atomic<int>> counters(10);
    for (int tick = 1; tick <= 5; tick++) {
        Tick(counters);
        EXPECT_FALSE(JobTask_UseTasks());
        EXPECT_EQ(JobTask_NumPending(), 0);
        EXPECT_FALSE(JobTask_GetJobList()->IsSubmitted());
        // No wait is needed before reading, because the work was done at once while the tick went
        // on.
        for (std::atomic<int>& counter : counters) EXPECT_EQ(counter.load(), tick);
    }
    qelJobTaskStatsLine lines[JOBTASK_NUM_STATS_LINES];
    JobTask_FormatStats(lines);
    EXPECT_STREQ(lines[1].label, "Jobs executed");
    EXPECT_STREQ(lines[1].value, "0");
}

TEST_P(JobTasks, SwitchingTasksOffTakesEffectAtTheNextWaitAfterThePendingRun) {
    std::vector<std::atomic<int>> counters(10);
    Tick(counters);
    {
        ScopedCvar off(jobs_useTasks, "0");
        // The cvar is read at the wait and not when it changes, so a tick cannot be half queued
        // and half direct. The ten pending tasks still run; only then does the layer switch over.
        EXPECT_TRUE(JobTask_UseTasks());
        JobTask_WaitAndFree();
        EXPECT_FALSE(JobTask_UseTasks());
        EXPECT_TRUE(PoolIsOneFreeBlock());
        for (std::atomic<int>& counter : counters) EXPECT_EQ(counter.load(), 1);
        Tick(counters);
        EXPECT_EQ(JobTask_NumPending(), 0);
        for (std::atomic<int>& counter : counters) EXPECT_EQ(counter.load(), 2);
    }
    JobTask_WaitAndFree();
    EXPECT_TRUE(JobTask_UseTasks());
}

TEST_P(JobTasks, ATickThatQueuesNothingSubmitsNothing) {
    JobTask_Submit();
    EXPECT_FALSE(JobTask_GetJobList()->IsSubmitted());
    JobTask_WaitAndFree();
    EXPECT_TRUE(PoolIsOneFreeBlock());
}

TEST_P(JobTasks, StatisticsLinesShowThePoolAndTheLastRun) {
    std::vector<std::atomic<int>> counters(3);
    Tick(counters);
    JobTask_WaitAndFree();
    // Leaves a run pending, so the pool line shows memory in use.
    Tick(counters);

    qelJobTaskStatsLine lines[JOBTASK_NUM_STATS_LINES];
    JobTask_FormatStats(lines);
    const char* labels[] = {"Memory pool usage", "Jobs executed", "Total processing time", "Total wasted time"};
    for (int i = 0; i < JOBTASK_NUM_STATS_LINES; i++) EXPECT_STREQ(lines[i].label, labels[i]);
    char usage[64];
    std::snprintf(usage, sizeof(usage), "%fkb", static_cast<double>(JobTask_GetPool().Usage()) / 1024.0);
    EXPECT_STREQ(lines[0].value, usage);
    EXPECT_GT(JobTask_GetPool().Usage(), 0u);  // three tasks still pending
    EXPECT_STREQ(lines[1].value, "3");
    EXPECT_EQ(std::string(lines[2].value),
              std::to_string(JobTask_GetJobList()->GetTotalProcessingTime()) + "ms");
    EXPECT_EQ(std::string(lines[3].value), std::to_string(JobTask_GetJobList()->GetTotalWastedTime()) + "ms");

    JobTask_WaitAndFree();
    JobTask_FormatStats(lines);
    EXPECT_STREQ(lines[0].value, "0.000000kb");
}

TEST_P(JobTasks, StatJobTasksTogglesTheOverlay) {
    bool before = JobTask_StatsEnabled();
    Cmd_ExecuteString("statjobtasks", 0);
    EXPECT_NE(JobTask_StatsEnabled(), before);
    Cmd_ExecuteString("statjobtasks", 0);
    EXPECT_EQ(JobTask_StatsEnabled(), before);
}

INSTANTIATE_TEST_SUITE_P(Threads, JobTasks, testing::Values("0", "1", "3"));

// The suffix makes GoogleTest run this suite before the others, ahead of tests that start threads.
class JobTasksDeathTest : public JobTasks {};

TEST_P(JobTasksDeathTest, QueueingWhileTheRunGoesAsserts) {
    std::vector<std::atomic<int>> counters(2);
    Tick(counters);
    std::atomic<int> late{0};
    // The list counts as submitted until the wait, so the assertion fires even if both tasks have
    // finished. The statement runs in a child process, so nothing is queued here.
    EXPECT_DEATH(JobTask_Add<CountingTask>(&late), "IsSubmitted");
    JobTask_WaitAndFree();  // the tasks count into the counters above
}

INSTANTIATE_TEST_SUITE_P(Threads, JobTasksDeathTest, testing::Values("2"));

}  // namespace jobTaskTest
