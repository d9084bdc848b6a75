#pragma once
// A job list: registered functions with their data, optionally cut into
// groups by signal and wait points, handed to the job threads on Submit and
// collected by Wait. Every state that the threads share lives in atomics;
// entries are handed out one at a time under a fetch lock held only for the
// claim.

#include <atomic>

#include "core/types.h"
#include "framework/stack.h"

using jobRun_t = void (*)(void* data);

constexpr int32 MAX_THREADS = 32;         // threads with statistics per list
constexpr int32 NUMJOBLISTTYPES = 4;      // lists queued per thread
constexpr int32 MAX_REGISTERED_JOBS = 128;

enum jobSyncType_t : int32 { SYNC_NONE = 0, SYNC_SIGNAL = 1, SYNC_WAIT = 2 };

enum jobListPriority_t : int32 {
    JOB_PRIORITY_NONE = 0,
    JOB_PRIORITY_LOW = 1,
    JOB_PRIORITY_MEDIUM = 2,
    // Lists of this priority run to the end without returning to the
    // threads' scheduling rule.
    JOB_PRIORITY_HIGH = 3
};

// Only registered functions may be put in a job list. Registering one that
// is already present does nothing.
void RegisterJob(jobRun_t function, const char* name);
bool IsRegisteredJob(jobRun_t function);
// The registered name, or null.
const char* GetJobName(jobRun_t function);

// Registers a job function from a static initializer.
class qelJobRegistration {
public:
    qelJobRegistration(jobRun_t function, const char* name) { RegisterJob(function, name); }
};

// Times in milliseconds of the timer's millisecond clock.
struct qelJobListStats {
    int32 numExecutedJobs = 0;
    int32 numSyncs = 0;
    uint64 submitTime = 0;
    uint64 startTime = 0;   // the first thread entering the run
    uint64 finishTime = 0;  // the last group completed
    uint64 waitTime = 0;    // 0 when the finishing Wait did not have to wait
    uint64 threadExecTime[MAX_THREADS] = {};   // inside job functions
    uint64 threadTotalTime[MAX_THREADS] = {};  // inside the list
};

class qelParallelJobList;

// What one thread knows of its progress through one run of a list; valid
// only while the list's version is the one it was made for.
struct qelJobListState {
    qelJobListState() = default;
    qelJobListState(qelParallelJobList* list, int32 listVersion) : jobList(list), version(listVersion) {}

    qelParallelJobList* jobList = nullptr;
    int32 version = -1;
    int32 nextJobIndex = 0;
    int32 signalIndex = 0;
    int32 lastJobIndex = -1;
};

// A group's count of entries still to finish. Copyable so that it can live
// in a stack; copies are only made while no thread runs the list.
class qelJobCounter {
public:
    qelJobCounter() = default;
    explicit qelJobCounter(int32 value) : m_value(value) {}
    qelJobCounter(const qelJobCounter& other) : m_value(other.Get()) {}
    qelJobCounter& operator=(const qelJobCounter& other) {
        m_value.store(other.Get());
        return *this;
    }

    int32 Get() const { return m_value.load(); }
    int32 Decrement() { return m_value.fetch_sub(1) - 1; }

private:
    std::atomic<int32> m_value{0};
};

class qelParallelJobManagerLocal;

class qelParallelJobList {
public:
    enum runResult_t : int32 { RUN_OK = 0, RUN_PROGRESS = 1, RUN_DONE = 2, RUN_STALLED = 4 };

    qelParallelJobList(qelParallelJobManagerLocal* manager, int32 id, int32 priority, int32 maxJobs,
                       int32 maxSyncs);

    qelParallelJobList(const qelParallelJobList&) = delete;
    qelParallelJobList& operator=(const qelParallelJobList&) = delete;

    void AddJob(jobRun_t function, void* data);
    void AddSync(jobSyncType_t kind);
    // The list to wait for is only looked at by the threads' choice of list.
    void Submit(qelParallelJobList* waitFor = nullptr);
    void Wait();
    // False while the last group is still running; otherwise waits and is true.
    bool TryWait();
    bool IsSubmitted() const { return !m_bDone; }

    int32 GetId() const { return m_id; }
    int32 GetPriority() const { return m_listPriority; }
    int32 GetVersion() const { return m_version.load(); }
    // Entries the list holds before it has to grow.
    uint32 GetEntryRoom() const { return m_jobList.Length(); }

    // Statistics of the last finished run.
    int32 GetNumExecutedJobs() const { return m_lastStats.numExecutedJobs; }
    int32 GetNumSyncs() const { return m_lastStats.numSyncs; }
    uint64 GetSubmitTime() const { return m_lastStats.submitTime; }
    uint64 GetStartTime() const { return m_lastStats.startTime; }
    uint64 GetFinishTime() const { return m_lastStats.finishTime; }
    uint64 GetWaitTime() const { return m_lastStats.waitTime; }
    uint64 GetTotalProcessingTime() const;
    uint64 GetTotalWastedTime() const;
    uint64 GetThreadProcessingTime(int32 thread) const;
    uint64 GetThreadWastedTime(int32 thread) const;

    // Thread side: runs entries for one thread; a mask of runResult_t.
    int32 RunJobs(int32 threadNum, qelJobListState& state, bool bOneJob);
    // False while the list this one waits for has a run in progress.
    bool IsWaitForClear() const;

private:
    struct qelJobEntry {
        jobRun_t function = nullptr;
        void* data = nullptr;
    };
    enum markerKind_t : int32 { MARKER_NONE = 0, MARKER_SIGNAL = 1, MARKER_WAIT = 2, MARKER_END = 3 };

    static void Job_Marker(void* data) {}
    static qelJobEntry MakeMarker(markerKind_t kind);
    static markerKind_t MarkerOf(const qelJobEntry& entry);

    // Appends an entry, doubling the room when the list is full.
    void PushEntry(const qelJobEntry& entry);
    int32 RunJobsInternal(int32 threadNum, qelJobListState& state, bool bOneJob);
    bool StepOverEntry(qelJobListState& state, bool claiming);
    bool CatchUp(qelJobListState& state);
    bool WalkToClaim(qelJobListState& state, int32 claimed);
    void GiveBackClaim();
    int32 LastGroupCount() { return m_signalJobCount[m_signalJobCount.Count() - 1].Get(); }
    std::atomic<int32>* CurrentRunFlag() { return &m_runFlags[m_currentRunFlag]; }
    void ClearForNextRun();

    qelParallelJobManagerLocal* m_pManager;
    int32 m_id;
    int32 m_listPriority;
    int32 m_maxJobs;
    int32 m_maxSyncs;
    int32 m_nSyncs = 0;
    int32 m_lastSignalJob = 0;  // entries in the list when the last signal point was added
    bool m_bDone = true;
    bool m_bHasSignal = false;
    qelStack<qelJobEntry> m_jobList{128};
    qelStack<qelJobCounter> m_signalJobCount{128};
    std::atomic<int32> m_currentJob{0};
    std::atomic<int32> m_fetchLock{0};
    std::atomic<int32> m_numThreadsExecuting{0};
    std::atomic<int32> m_version{0};
    // Whether a thread has entered the current run. The clock answers 0 in the
    // first millisecond of the process, so a start time of 0 cannot stand for
    // "not yet": a late thread would overwrite it after the run had finished.
    std::atomic<bool> m_bStarted{false};
    // 1 while the run they belong to has not passed its end marker.
    std::atomic<int32> m_runFlags[NUMJOBLISTTYPES] = {};
    int32 m_currentRunFlag = 0;
    std::atomic<std::atomic<int32>*> m_pWaitFor{nullptr};
    qelJobListStats m_stats;
    qelJobListStats m_lastStats;
};
