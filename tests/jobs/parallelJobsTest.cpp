/*
 * Checks the parallel job manager and its lists: how many workers start, in what order grouped
 * jobs run, what a list reports and which misuse asserts. GroupedRun fills a list with Job_Record
 * jobs that draw start and end tickets from one counter, and after the wait ExpectOrdered compares
 * the tickets to show that groups did not overlap. Job_Gate holds a worker at a known point so a
 * test can look at a list in mid-run. Lists keep pointers to slots and gates owned by the test, so
 * these must stay in place until the jobs have ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/recordingSystem.h"
#include "jobTestSupport.h"
#include "system/sdl/timerSDL.h"
#include "system/signal.h"

namespace parallelJobsTest {

// One slot per job: when it started and ended on a shared ticket counter,
// how often it ran and on which thread.
struct JobSlot {
    // Borrowed counter that must be set before the job runs, since Job_Record follows it
    // unchecked. Slots can be compared only if they share it.
    std::atomic<int>* ticket = nullptr;
    int start = -1;
    int end = -1;
    // A plain int written by a worker: read it only after the list has been waited for, or after a
    // Submit that ran the jobs itself.
    int runs = 0;
    std::thread::id thread;
};

// Draws one ticket on entry and one on exit. The atomic counter puts all starts and ends in a
// single order: two jobs run in turn get 0, 1 and 2, 3, while overlapping ones may get 0, 2 and 1,
// 3.
void Job_Record(void* data) {
    auto* slot = static_cast<JobSlot*>(data);
    slot->start = (*slot->ticket)++;
    slot->runs++;
    slot->thread = std::this_thread::get_id();
    // A little work, so that jobs of one group overlap on several threads.
    volatile int sink = 0;
    for (int i = 0; i < 200; i++) sink = sink + i;
    slot->end = (*slot->ticket)++;
}
// AddJob asserts on a function that was not registered; a static object does this before any test
// runs.
qelJobRegistration s_recordJob(Job_Record, "Job_Record");

// A job that waits at a gate the test opens, after telling it has started.
struct GateJob {
    // Both signals use manual reset, so a raise that comes before the wait is not lost.
    qelSignal entered{true};
    qelSignal gate{true};
};

// Blocks the thread that runs it until the test raises the gate. It needs a manager whose workers
// receive work: with none, Submit would run it on the test's own thread, which could then never
// open the gate.
void Job_Gate(void* data) {
    auto* job = static_cast<GateJob*>(data);
    job->entered.Raise();
    job->gate.Wait();
}
qelJobRegistration s_gateJob(Job_Gate, "Job_Gate");

void Job_Unregistered(void*) {}

// Jobs in groups: a signal and a wait point between neighbouring groups.
class GroupedRun {
public:
    // Sizes the slots once, here; lists are given pointers to the elements, so the vector must not
    // grow later. Sizes {10, 10} make 20 slots.
    GroupedRun(const std::vector<int>& groupSizes) : m_groupSizes(groupSizes) {
        for (int size : groupSizes) m_total += size;
        m_slots.resize(m_total);
    }

    // Clears the results and adds the jobs again, so one object serves many runs. The list must
    // not be running, since its jobs write these slots.
    void Build(qelParallelJobList* list) {
        m_ticket = 0;
        int job = 0;
        for (size_t group = 0; group < m_groupSizes.size(); group++) {
            // Syncs go between groups only: n groups make n - 1 signal and wait pairs, so {1, 6,
            // 2, 9, 1} has 4.
            if (group > 0) {
                list->AddSync(SYNC_SIGNAL);
                list->AddSync(SYNC_WAIT);
            }
            for (int i = 0; i < m_groupSizes[group]; i++, job++) {
                // Puts runs back to 0; without this a second repetition would count 2 runs.
                m_slots[job] = JobSlot();
                m_slots[job].ticket = &m_ticket;
                list->AddJob(Job_Record, &m_slots[job]);
            }
        }
    }

    // Every job ran once, and no job of a group started before every job of
    // the group before it had ended.
    void ExpectOrdered(int repetition) const {
        // Worked through for sizes {2, 1}: slots with tickets (0, 2) and (1, 3) leave a last end
        // of 3, so the third job must start at 4 or later. The first group is held against -1,
        // which every ticket passes. A failed ASSERT leaves only this method, and the calling test
        // goes on.
        int job = 0;
        int lastEndOfPrevious = -1;
        for (int size : m_groupSizes) {
            // Kept apart from lastEndOfPrevious until the group is done, because jobs of one group
            // may overlap and are not compared with each other.
            int lastEnd = -1;
            for (int i = 0; i < size; i++, job++) {
                const JobSlot& slot = m_slots[job];
                ASSERT_EQ(slot.runs, 1) << "job " << job << " repetition " << repetition;
                ASSERT_GT(slot.start, lastEndOfPrevious) << "job " << job << " repetition " << repetition;
                if (slot.end > lastEnd) lastEnd = slot.end;
            }
            lastEndOfPrevious = lastEnd;
        }
    }

    int Total() const { return m_total; }
    const JobSlot& Slot(int index) const { return m_slots[index]; }

private:
    std::vector<int> m_groupSizes;
    std::vector<JobSlot> m_slots;
    // Every slot points here and lists point into m_slots, so the object must outlive the run and
    // stay at its address.
    std::atomic<int> m_ticket{0};
    int m_total = 0;
};

// At -1 the manager chooses for itself: 8 hardware threads start 8 workers, half of them receive
// work, and Init writes the 4 back to the cvar. The manager is started by hand because the test
// also looks at it after Shutdown.
TEST(JobManager, InitStartsAWorkerPerHardwareThreadAndHalfOfThemReceiveWork) {
    RecordingSystem recording;
    ScopedCvar concurrent(jobs_concurrentThreads, "-1");
    TestJobManager manager(8);
    manager.Init();
    EXPECT_EQ(manager.GetNumJobThreads(), 8);
    EXPECT_EQ(manager.GetNumThreads(), 4);
    EXPECT_STREQ(jobs_concurrentThreads.GetValue(), "4");
    EXPECT_NE(jobs_concurrentThreads.flags & CVF_SAVED, 0u);
    for (int32 i = 0; i < 8; i++) {
        EXPECT_TRUE(manager.GetJobThread(i)->IsRunning()) << i;
        EXPECT_EQ(std::string(manager.GetJobThread(i)->GetName()), "qthread_job_" + std::to_string(i));
    }
    EXPECT_EQ(recording.All(), "Parallel Job Manager Initialized\n");

    recording.Forget();
    manager.Shutdown();
    EXPECT_EQ(recording.All(), "Shutting down job manager system\n");
    EXPECT_EQ(manager.GetNumThreads(), 0);
}

struct ThreadCountCase {
    int32 hardware;
    const char* concurrent;
    int32 workers;
    int32 receivingWork;
    const char* cvarAfter;
};

class JobManagerThreadCount : public testing::TestWithParam<ThreadCountCase> {};

TEST_P(JobManagerThreadCount, FollowsTheHardwareAndTheSetting) {
    const ThreadCountCase& c = GetParam();
    RecordingSystem recording;
    ScopedJobManager manager(c.hardware, c.concurrent);
    EXPECT_EQ(manager->GetNumJobThreads(), c.workers);
    EXPECT_EQ(manager->GetNumThreads(), c.receivingWork);
    EXPECT_STREQ(jobs_concurrentThreads.GetValue(), c.cvarAfter);
}

// A negative setting takes half the hardware threads, rounded down, and is overwritten: 1 gives 0,
// 2 gives 1, and 40 gives 20, half of 40 and not of the 32 workers. A setting of 0 or more keeps
// its text while the count is limited, so 9 on 4 threads gives 4 and the cvar still reads 9.
INSTANTIATE_TEST_SUITE_P(Cases, JobManagerThreadCount,
                         testing::Values(ThreadCountCase{1, "-1", 1, 0, "0"},   // one thread: run on the caller
                                         ThreadCountCase{0, "-1", 1, 0, "0"},   // unknown counts as one
                                         ThreadCountCase{2, "-5", 2, 1, "1"},
                                         ThreadCountCase{4, "9", 4, 4, "9"},    // limited to the hardware
                                         ThreadCountCase{4, "0", 4, 0, "0"},
                                         // More hardware threads than the statistics hold: capped.
                                         ThreadCountCase{40, "-1", 32, 20, "20"},
                                         ThreadCountCase{40, "40", 32, 32, "40"}),
                         [](const testing::TestParamInfo<ThreadCountCase>& info) {
                             std::string concurrent = info.param.concurrent;
                             // GoogleTest names take no minus sign, so -1 becomes minus1.
                             if (concurrent[0] == '-') concurrent = "minus" + concurrent.substr(1);
                             return "hardware" + std::to_string(info.param.hardware) + "_setting" + concurrent;
                         });

// The count is 4 less the lists in use, with 0 as its floor, and it is no limit: 6 lists give 0
// and not -2, 4 still give 0, 3 give 1.
TEST(JobManager, FreeListCountNeverGoesNegativeAndListsAreFoundByIndex) {
    RecordingSystem recording;
    ScopedJobManager manager(2, "1");
    EXPECT_EQ(manager->GetNumFreeJobLists(), 4);
    std::vector<qelParallelJobList*> lists;
    for (int32 i = 0; i < 6; i++) lists.push_back(manager->AllocJobList(i, JOB_PRIORITY_LOW, 16, 0));
    EXPECT_EQ(manager->GetNumJobLists(), 6);
    EXPECT_EQ(manager->GetNumFreeJobLists(), 0);
    for (int32 i = 0; i < 6; i++) EXPECT_EQ(manager->GetJobList(i), lists[i]);

    manager->FreeJobList(nullptr);
    manager->FreeJobList(lists[1]);
    manager->FreeJobList(lists[4]);
    EXPECT_EQ(manager->GetNumJobLists(), 4);
    EXPECT_EQ(manager->GetNumFreeJobLists(), 0);
    // The remaining lists keep their order and close the gaps: 0, 2, 3 and 5 now sit at indexes 0
    // to 3.
    EXPECT_EQ(manager->GetJobList(1), lists[2]);
    EXPECT_EQ(manager->GetJobList(3), lists[5]);
    manager->FreeJobList(lists[0]);
    EXPECT_EQ(manager->GetNumFreeJobLists(), 1);
}

// There is no Wait here: FreeJobList has to block until both groups have ended, or the workers
// would still be writing to slots the test reads and then destroys.
TEST(JobManager, FreeingASubmittedListWaitsForItsJobs) {
    RecordingSystem recording;
    ScopedJobManager manager(4, "4");
    GroupedRun run({10, 10});
    qelParallelJobList* list = manager->AllocJobList(7, JOB_PRIORITY_MEDIUM, 32, 1);
    run.Build(list);
    list->Submit();
    manager->FreeJobList(list);
    EXPECT_EQ(manager->GetNumJobLists(), 0);
    run.ExpectOrdered(0);
}

TEST(JobManager, WaitForAllJobListsWaitsForEveryList) {
    RecordingSystem recording;
    ScopedJobManager manager(4, "2");
    GroupedRun first({5, 5}), second({8});
    qelParallelJobList* a = manager->AllocJobList(1, JOB_PRIORITY_LOW, 16, 1);
    qelParallelJobList* b = manager->AllocJobList(2, JOB_PRIORITY_HIGH, 16, 0);
    first.Build(a);
    second.Build(b);
    a->Submit();
    b->Submit();
    manager->WaitForAllJobLists();
    EXPECT_FALSE(a->IsSubmitted());
    EXPECT_FALSE(b->IsSubmitted());
    first.ExpectOrdered(0);
    second.ExpectOrdered(0);
}

// The manager is never started, since the assert comes from AllocJobList. GoogleTest runs suites
// whose names end in DeathTest before the others.
TEST(JobManagerDeathTest, AListWithoutPriorityIsRefused) {
    RecordingSystem recording;
    TestJobManager manager(1);
    EXPECT_DEATH(manager.AllocJobList(1, JOB_PRIORITY_NONE, 4, 0), "priority > JOB_PRIORITY_NONE");
}

// --- ordering over many runs, for several thread counts ---------------------

struct OrderingCase {
    const char* concurrent;
    const char* prioritize;
    std::vector<int> groups;
};

std::string OrderingName(const testing::TestParamInfo<OrderingCase>& info) {
    std::string name = std::string("threads") + info.param.concurrent + "_prioritize" + info.param.prioritize;
    for (int size : info.param.groups) name += "_" + std::to_string(size);
    return name;
}

class JobListOrdering : public testing::TestWithParam<OrderingCase> {};

TEST_P(JobListOrdering, NoJobAfterAWaitStartsBeforeTheGroupBeforeHasEnded) {
    const OrderingCase& c = GetParam();
    RecordingSystem recording;
    ScopedCvar prioritize(jobs_prioritize, c.prioritize);
    ScopedJobManager manager(4, c.concurrent);
    GroupedRun run(c.groups);
    qelParallelJobList* list = manager->AllocJobList(1, JOB_PRIORITY_MEDIUM, run.Total(), 8);
    const int syncs = static_cast<int>(c.groups.size()) - 1;
    // A broken wait shows only under some timings, hence many rounds. The list is built anew in
    // each, since a finished run leaves it empty.
    for (int repetition = 0; repetition < 150; repetition++) {
        run.Build(list);
        list->Submit();
        list->Wait();
        ASSERT_FALSE(list->IsSubmitted());
        run.ExpectOrdered(repetition);
        ASSERT_EQ(list->GetNumExecutedJobs(), run.Total());
        ASSERT_EQ(list->GetNumSyncs(), syncs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JobListOrdering,
                         testing::Values(OrderingCase{"0", "1", {10, 10}}, OrderingCase{"1", "1", {10, 10}},
                                         OrderingCase{"2", "1", {10, 10}}, OrderingCase{"4", "1", {10, 10}},
                                         OrderingCase{"4", "0", {10, 10}}, OrderingCase{"2", "0", {10, 10}},
                                         OrderingCase{"4", "1", {1, 6, 2, 9, 1}},
                                         OrderingCase{"3", "0", {3, 1, 5, 2}}),
                         OrderingName);

// --- one list's life --------------------------------------------------------

class JobList : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the recording outlives the
    // manager's shutdown, and m_list needs a started manager.
    RecordingSystem m_recording;
    ScopedJobManager m_manager{4, "2"};
    qelParallelJobList* m_list = m_manager->AllocJobList(1, JOB_PRIORITY_MEDIUM, 64, 4);
};

// The first run leaves 3 executed jobs behind, so the zeros below prove that an empty run replaces
// the old figures.
TEST_F(JobList, AnEmptyListSubmitsAndWaitsWithEmptyStatistics) {
    GroupedRun earlier({3});
    earlier.Build(m_list);
    m_list->Submit();
    m_list->Wait();
    ASSERT_EQ(m_list->GetNumExecutedJobs(), 3);

    m_list->Submit();
    EXPECT_TRUE(m_list->IsSubmitted());
    m_list->Wait();
    EXPECT_FALSE(m_list->IsSubmitted());
    EXPECT_EQ(m_list->GetNumExecutedJobs(), 0);
    EXPECT_EQ(m_list->GetNumSyncs(), 0);
    EXPECT_EQ(m_list->GetTotalProcessingTime(), 0u);
    EXPECT_EQ(m_list->GetWaitTime(), 0u);
}

TEST_F(JobList, WaitWithoutSubmitChangesNothing) {
    GroupedRun run({4, 4});
    run.Build(m_list);
    m_list->Wait();
    EXPECT_FALSE(m_list->IsSubmitted());
    for (int i = 0; i < run.Total(); i++) EXPECT_EQ(run.Slot(i).runs, 0);

    // The built list is still whole and runs as built.
    m_list->Submit();
    m_list->Wait();
    run.ExpectOrdered(0);
    EXPECT_EQ(m_list->GetNumExecutedJobs(), 8);
    EXPECT_EQ(m_list->GetNumSyncs(), 1);
}

TEST_F(JobList, AWaitWithoutASignalAddsNothing) {
    GroupedRun run({5});
    run.Build(m_list);
    m_list->AddSync(SYNC_WAIT);
    m_list->Submit();
    m_list->Wait();
    EXPECT_EQ(m_list->GetNumSyncs(), 0);
    EXPECT_EQ(m_list->GetNumExecutedJobs(), 5);
}

TEST_F(JobList, ASignalOnAnEmptyListAddsNothing) {
    // With no jobs before it the signal is dropped, which leaves the wait without a signal, so it
    // is dropped too.
    m_list->AddSync(SYNC_SIGNAL);
    m_list->AddSync(SYNC_WAIT);
    GroupedRun run({5});
    run.Build(m_list);
    m_list->Submit();
    m_list->Wait();
    EXPECT_EQ(m_list->GetNumSyncs(), 0);
    run.ExpectOrdered(0);
}

TEST_F(JobList, TryWaitIsFalseWhileTheLastGroupRuns) {
    GateJob gate;
    m_list->AddJob(Job_Gate, &gate);
    m_list->Submit();
    // Makes sure the job is running and held, so that the false from TryWait is no matter of
    // timing.
    gate.entered.Wait();
    EXPECT_FALSE(m_list->TryWait());
    EXPECT_TRUE(m_list->IsSubmitted());
    gate.gate.Raise();
    while (!m_list->TryWait()) std::this_thread::yield();
    EXPECT_FALSE(m_list->IsSubmitted());
    EXPECT_EQ(m_list->GetNumExecutedJobs(), 1);
    EXPECT_TRUE(m_list->TryWait());  // a finished list waits at once
}

TEST_F(JobList, StatisticsDescribeTheLastFinishedRun) {
    GroupedRun run({10, 10});
    run.Build(m_list);
    m_list->Submit();
    m_list->Wait();
    EXPECT_EQ(m_list->GetNumExecutedJobs(), 20);
    EXPECT_EQ(m_list->GetNumSyncs(), 1);
    // Equal stamps are allowed, as a short run may fit in one clock step.
    EXPECT_LE(m_list->GetSubmitTime(), m_list->GetStartTime());
    EXPECT_LE(m_list->GetStartTime(), m_list->GetFinishTime());
    uint64 sum = 0;
    for (int32 i = 0; i < MAX_THREADS; i++) sum += m_list->GetThreadProcessingTime(i);
    EXPECT_EQ(sum, m_list->GetTotalProcessingTime());
    for (int32 outside : {-1, 32, 33, 1000}) {
        EXPECT_EQ(m_list->GetThreadProcessingTime(outside), 0u) << outside;
        EXPECT_EQ(m_list->GetThreadWastedTime(outside), 0u) << outside;
    }
}

TEST_F(JobList, AListIsReusedWithDifferentGroupingsEachRun) {
    const std::vector<std::vector<int>> runs = {{2, 2}, {7}, {1, 1, 1, 1, 1}, {3, 9}};
    for (int repetition = 0; repetition < 20; repetition++) {
        for (const std::vector<int>& groups : runs) {
            GroupedRun run(groups);
            run.Build(m_list);
            m_list->Submit();
            m_list->Wait();
            run.ExpectOrdered(repetition);
            // The expected counts are 1, 0, 4 and 1; a sync left from the grouping before would
            // show here.
            ASSERT_EQ(m_list->GetNumSyncs(), static_cast<int32>(groups.size()) - 1);
        }
    }
}

// A list made for n jobs holds them (and its end marker) from the start; a
// list without a useful maximum doubles its room, so adding a million jobs
// grows it a handful of times rather than once per 128 jobs, each time
// copying all it holds.
TEST(JobListRoom, AListHoldsItsMaximumFromTheStartAndGrowsByDoubling) {
    RecordingSystem recording;
    ScopedJobManager manager(4, "0");
    qelParallelJobList* sized = manager->AllocJobList(1, JOB_PRIORITY_MEDIUM, 3000, 2);
    // Each sync takes a signal and a wait entry and the end marker one more: 3000 + 4 + 1 = 3005.
    EXPECT_GE(sized->GetEntryRoom(), 3000u + 2 * 2 + 1);
    const uint32 room = sized->GetEntryRoom();
    std::vector<JobSlot> slots(3000);
    std::atomic<int> ticket{0};
    for (JobSlot& slot : slots) {
        slot.ticket = &ticket;
        sized->AddJob(Job_Record, &slot);
    }
    EXPECT_EQ(sized->GetEntryRoom(), room) << "no growth within the maximum";
    sized->Submit();
    sized->Wait();
    EXPECT_EQ(sized->GetNumExecutedJobs(), 3000);

    constexpr int32 JOBS = 1000000;
    qelParallelJobList* unbounded = manager->AllocJobList(2, JOB_PRIORITY_MEDIUM, 0x7fffffff, 0);
    int32 growths = 0;
    uint32 seen = unbounded->GetEntryRoom();
    // One slot can serve a million jobs because this list is freed without being submitted, so
    // they never run.
    JobSlot spare;
    spare.ticket = &ticket;
    for (int32 i = 0; i < JOBS; i++) {
        unbounded->AddJob(Job_Record, &spare);
        if (unbounded->GetEntryRoom() != seen) {
            EXPECT_GE(unbounded->GetEntryRoom(), 2 * seen);
            seen = unbounded->GetEntryRoom();
            growths++;
        }
    }
    // From 4,096 entries, doubling reaches a million in 8 steps.
    EXPECT_LE(growths, 9);
    EXPECT_GE(seen, static_cast<uint32>(JOBS));
    manager->FreeJobList(unbounded);
    manager->FreeJobList(sized);
}

TEST(JobListSynchronous, NoThreadsRunsEveryJobOnTheSubmittingThreadBeforeSubmitReturns) {
    RecordingSystem recording;
    ScopedJobManager manager(4, "0");
    ASSERT_EQ(manager->GetNumThreads(), 0);
    qelParallelJobList* list = manager->AllocJobList(1, JOB_PRIORITY_MEDIUM, 64, 4);
    GroupedRun run({10, 10});
    run.Build(list);
    list->Submit();
    // Checked before Wait on purpose: Submit itself must have run everything.
    for (int i = 0; i < run.Total(); i++) {
        EXPECT_EQ(run.Slot(i).runs, 1) << i;
        EXPECT_EQ(run.Slot(i).thread, std::this_thread::get_id()) << i;
    }
    // In submission order, since one thread ran them.
    for (int i = 1; i < run.Total(); i++) EXPECT_GT(run.Slot(i).start, run.Slot(i - 1).end);
    list->Wait();
    EXPECT_EQ(list->GetWaitTime(), 0u);
    EXPECT_EQ(list->GetNumExecutedJobs(), 20);
}

// The real timer with a millisecond clock the test sets.
class SetClockTimer : public qelTimerSDL {
public:
    // Takes the place of the global timer for its lifetime and puts the earlier one back, so such
    // objects must be destroyed in reverse order.
    SetClockTimer() : m_pSaved(g_pTimer) { g_pTimer = this; }
    ~SetClockTimer() override { g_pTimer = m_pSaved; }

    int64 GetMS() override { return m_ms.load(); }

    std::atomic<int64> m_ms{0};

private:
    qelTimer* m_pSaved;
};

// The clock answers 0 in the first millisecond of a process: a thread that took
// the list before the run ended but enters it only afterwards must not move
// the start past the finish.
TEST(JobListSynchronous, AThreadEnteringAfterTheLastGroupLeavesTheStartTime) {
    RecordingSystem recording;
    ScopedJobManager manager(4, "0");
    SetClockTimer clock;
    qelParallelJobList* list = manager->AllocJobList(1, JOB_PRIORITY_MEDIUM, 64, 4);
    GroupedRun run({3, 3});
    run.Build(list);
    list->Submit();

    // The run started and finished at 0 ms. Entering now, with the clock at 5, would move the
    // start to 5 if a start of 0 were taken for unset.
    clock.m_ms = 5;
    // Plays the late thread on the test's own thread, with the list's current version.
    qelJobListState late(list, list->GetVersion());
    EXPECT_NE(list->RunJobs(1, late, false) & qelParallelJobList::RUN_DONE, 0);
    list->Wait();
    run.ExpectOrdered(0);
    EXPECT_EQ(list->GetStartTime(), 0u);
    EXPECT_EQ(list->GetFinishTime(), 0u);
}

// --- misuse -----------------------------------------------------------------

class JobListDeathTest : public JobList {};

TEST_F(JobListDeathTest, ASecondSignalWithoutAWaitAsserts) {
    // Jobs must come first: on an empty list both signals would be dropped and nothing would
    // assert.
    GroupedRun run({2});
    run.Build(m_list);
    m_list->AddSync(SYNC_SIGNAL);
    EXPECT_DEATH(m_list->AddSync(SYNC_SIGNAL), "!m_bHasSignal");
}

TEST_F(JobListDeathTest, OnlyRegisteredFunctionsAreAccepted) {
    EXPECT_DEATH(m_list->AddJob(Job_Unregistered, nullptr), "IsRegisteredJob\\(function\\)");
}

// EXPECT_DEATH runs its statement in a child process, so the list here is untouched and can still
// be finished. The gate must open before Wait, or the test would hang.
TEST_F(JobListDeathTest, NothingIsAddedOrSubmittedWhileTheListRuns) {
    GateJob gate;
    m_list->AddJob(Job_Gate, &gate);
    m_list->Submit();
    gate.entered.Wait();
    EXPECT_DEATH(m_list->AddJob(Job_Gate, &gate), "m_bDone");
    EXPECT_DEATH(m_list->AddSync(SYNC_SIGNAL), "m_bDone");
    EXPECT_DEATH(m_list->Submit(), "m_bDone");
    gate.gate.Raise();
    m_list->Wait();
}

// Groups {1, 1} need one wait point and the list allows 0; it is Submit that checks, so Build
// still passes.
TEST_F(JobListDeathTest, MoreWaitPointsThanAllowedAssertAtSubmit) {
    qelParallelJobList* list = m_manager->AllocJobList(2, JOB_PRIORITY_LOW, 64, 0);
    GroupedRun run({1, 1});
    run.Build(list);
    EXPECT_DEATH(list->Submit(), "m_nSyncs <= m_maxSyncs");
}

// --- scheduling between lists -----------------------------------------------

// One thread receives work. List A's first job holds the thread while list B
// is submitted; the order in which the rest runs shows the scheduling rule.
struct SchedulingCase {
    const char* prioritize;
    int32 priorityA;
    int32 priorityB;
    bool bExpectBFirst;
};

class JobListScheduling : public testing::TestWithParam<SchedulingCase> {};

TEST_P(JobListScheduling, ALaterListOfHigherPriorityIsServedFirstWhenPrioritizing) {
    const SchedulingCase& c = GetParam();
    RecordingSystem recording;
    ScopedCvar prioritize(jobs_prioritize, c.prioritize);
    ScopedJobManager manager(2, "1");
    qelParallelJobList* a = manager->AllocJobList(1, c.priorityA, 16, 0);
    qelParallelJobList* b = manager->AllocJobList(2, c.priorityB, 16, 0);

    std::atomic<int> ticket{0};
    GateJob gate;
    std::vector<JobSlot> slotsA(5), slotsB(5);
    a->AddJob(Job_Gate, &gate);
    for (JobSlot& slot : slotsA) {
        slot.ticket = &ticket;
        a->AddJob(Job_Record, &slot);
    }
    for (JobSlot& slot : slotsB) {
        slot.ticket = &ticket;
        b->AddJob(Job_Record, &slot);
    }
    a->Submit();
    // A must hold the only working thread before B is submitted, and the gate opens only after
    // that, so both lists have work waiting when the thread chooses.
    gate.entered.Wait();
    b->Submit();
    gate.gate.Raise();
    a->Wait();
    b->Wait();

    // The ten recorded jobs draw tickets 0 to 19, so 1 << 30 lies above them all. The gate job
    // draws none; when B goes first it holds 0 to 9 and A 10 to 19.
    int lastA = -1, firstA = 1 << 30, lastB = -1, firstB = 1 << 30;
    for (const JobSlot& slot : slotsA) {
        lastA = std::max(lastA, slot.end);
        firstA = std::min(firstA, slot.start);
    }
    for (const JobSlot& slot : slotsB) {
        lastB = std::max(lastB, slot.end);
        firstB = std::min(firstB, slot.start);
    }
    if (c.bExpectBFirst) {
        EXPECT_LT(lastB, firstA);
    } else {
        EXPECT_LT(lastA, firstB);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JobListScheduling,
                         testing::Values(SchedulingCase{"1", JOB_PRIORITY_LOW, JOB_PRIORITY_MEDIUM, true},
                                         SchedulingCase{"0", JOB_PRIORITY_LOW, JOB_PRIORITY_MEDIUM, false},
                                         // Equal priority: the first list keeps the thread.
                                         SchedulingCase{"1", JOB_PRIORITY_MEDIUM, JOB_PRIORITY_MEDIUM, false},
                                         // The highest priority runs to its end without returning.
                                         SchedulingCase{"1", JOB_PRIORITY_HIGH, JOB_PRIORITY_HIGH, false}),
                         [](const testing::TestParamInfo<SchedulingCase>& info) {
                             return std::string("prioritize") + info.param.prioritize + "_priorities" +
                                    std::to_string(info.param.priorityA) + std::to_string(info.param.priorityB);
                         });

}  // namespace parallelJobsTest
