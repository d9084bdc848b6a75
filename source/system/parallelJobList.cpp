#include "system/parallelJobList.h"

#include <cassert>
#include <cstdint>

#include "system/parallelJobManager.h"
#include "system/timer.h"

namespace {

struct qelRegisteredJob {
    jobRun_t function;
    const char* name;
};

// Filled by static initializers before main, so it must need no constructor.
constinit qelRegisteredJob s_registeredJobs[MAX_REGISTERED_JOBS] = {};
constinit int32 s_numRegisteredJobs = 0;

uint64 Now() { return static_cast<uint64>(g_pTimer->GetMS()); }

// Entries a new list makes room for at once: its whole maximum (jobs, two
// markers per wait point and the end marker) up to this many. A list whose
// maximum is larger, or unbounded, doubles its room whenever it is full, so
// adding n jobs copies fewer than 2n entries.
constexpr uint32 MAX_ENTRIES_RESERVED = 4096;

uint32 EntriesReserved(int32 maxJobs, int32 maxSyncs) {
    const int64 entries = int64(maxJobs > 0 ? maxJobs : 0) + 2 * int64(maxSyncs > 0 ? maxSyncs : 0) + 1;
    return static_cast<uint32>(entries < MAX_ENTRIES_RESERVED ? entries : MAX_ENTRIES_RESERVED);
}

}  // namespace

void RegisterJob(jobRun_t function, const char* name) {
    if (IsRegisteredJob(function)) return;
    assert(s_numRegisteredJobs < MAX_REGISTERED_JOBS);
    if (s_numRegisteredJobs >= MAX_REGISTERED_JOBS) return;
    s_registeredJobs[s_numRegisteredJobs++] = {function, name};
}

bool IsRegisteredJob(jobRun_t function) { return GetJobName(function) != nullptr; }

const char* GetJobName(jobRun_t function) {
    for (int32 i = 0; i < s_numRegisteredJobs; i++) {
        if (s_registeredJobs[i].function == function) return s_registeredJobs[i].name;
    }
    return nullptr;
}

qelParallelJobList::qelParallelJobList(qelParallelJobManagerLocal* manager, int32 id, int32 priority,
                                       int32 maxJobs, int32 maxSyncs)
    : m_pManager(manager), m_id(id), m_listPriority(priority), m_maxJobs(maxJobs), m_maxSyncs(maxSyncs) {
    assert(m_listPriority != JOB_PRIORITY_NONE);
    m_jobList.Reserve(EntriesReserved(maxJobs, maxSyncs));
}

void qelParallelJobList::PushEntry(const qelJobEntry& entry) {
    const uint32 room = m_jobList.Length();
    if (m_jobList.Count() == room) m_jobList.Reserve(room > 0 ? room * 2 : MAX_ENTRIES_RESERVED);
    m_jobList.Push(entry);
}

// Markers are entries like jobs; the data pointer carries the kind.
qelParallelJobList::qelJobEntry qelParallelJobList::MakeMarker(markerKind_t kind) {
    return {Job_Marker, reinterpret_cast<void*>(static_cast<intptr_t>(kind))};
}

qelParallelJobList::markerKind_t qelParallelJobList::MarkerOf(const qelJobEntry& entry) {
    if (entry.function != Job_Marker) return MARKER_NONE;
    return static_cast<markerKind_t>(reinterpret_cast<intptr_t>(entry.data));
}

void qelParallelJobList::AddJob(jobRun_t function, void* data) {
    assert(IsRegisteredJob(function));
    assert(m_bDone);
    PushEntry({function, data});
}

void qelParallelJobList::AddSync(jobSyncType_t kind) {
    assert(m_bDone);
    if (kind == SYNC_SIGNAL) {
        assert(!m_bHasSignal);
        int32 numEntries = static_cast<int32>(m_jobList.Count());
        if (numEntries == 0) return;
        m_signalJobCount.Push(qelJobCounter(numEntries - m_lastSignalJob));
        m_lastSignalJob = numEntries;
        PushEntry(MakeMarker(MARKER_SIGNAL));
        m_bHasSignal = true;
    } else if (kind == SYNC_WAIT) {
        if (!m_bHasSignal) return;
        PushEntry(MakeMarker(MARKER_WAIT));
        m_nSyncs++;
        m_bHasSignal = false;
    }
}

void qelParallelJobList::Submit(qelParallelJobList* waitFor) {
    assert(m_bDone);
    assert(m_nSyncs <= m_maxSyncs);
    assert((uint64)m_jobList.Count() <= (uint64)m_maxJobs + (uint64)m_nSyncs * 2);
    assert(m_fetchLock.load() == 0);

    int32 numEntries = static_cast<int32>(m_jobList.Count());
    m_bDone = false;
    m_currentJob = 0;
    m_stats = qelJobListStats();
    m_bStarted = false;
    m_stats.numExecutedJobs = numEntries - m_nSyncs * 2;
    m_stats.numSyncs = m_nSyncs;
    m_stats.submitTime = Now();
    if (numEntries == 0) return;

    m_pWaitFor = waitFor ? waitFor->CurrentRunFlag() : nullptr;
    m_currentRunFlag = (m_currentRunFlag + 1) % NUMJOBLISTTYPES;
    m_runFlags[m_currentRunFlag] = 1;
    m_signalJobCount.Push(qelJobCounter(numEntries - m_lastSignalJob));
    PushEntry(MakeMarker(MARKER_END));
    m_pManager->SubmitToThreads(this);
}

void qelParallelJobList::Wait() {
    if (m_jobList.Count() > 0) {
        if (m_bDone || m_signalJobCount.Count() == 0) return;
        uint64 begin = Now();
        bool bSlept = false;
        while (LastGroupCount() > 0) {
            g_pTimer->Sleep(1);
            bSlept = true;
        }
        // Threads still holding a record of this run now drop it.
        m_version.fetch_add(1);
        while (m_numThreadsExecuting.load() > 0) {
            g_pTimer->Sleep(1);
            bSlept = true;
        }
        ClearForNextRun();
        m_stats.waitTime = bSlept ? Now() - begin : 0;
    }
    m_lastStats = m_stats;
    m_bDone = true;
}

void qelParallelJobList::ClearForNextRun() {
    m_jobList.Clear();
    m_signalJobCount.Clear();
    m_nSyncs = 0;
    m_lastSignalJob = 0;
}

bool qelParallelJobList::TryWait() {
    if (!m_bDone && m_signalJobCount.Count() > 0 && LastGroupCount() > 0) return false;
    Wait();
    return true;
}

bool qelParallelJobList::IsWaitForClear() const {
    std::atomic<int32>* flag = m_pWaitFor.load();
    return flag == nullptr || flag->load() <= 0;
}

uint64 qelParallelJobList::GetTotalProcessingTime() const {
    uint64 total = 0;
    for (int32 i = 0; i < MAX_THREADS; i++) total += m_lastStats.threadExecTime[i];
    return total;
}

uint64 qelParallelJobList::GetTotalWastedTime() const {
    uint64 total = 0;
    for (int32 i = 0; i < MAX_THREADS; i++) total += m_lastStats.threadTotalTime[i] - m_lastStats.threadExecTime[i];
    return total;
}

uint64 qelParallelJobList::GetThreadProcessingTime(int32 thread) const {
    if (thread < 0 || thread >= MAX_THREADS) return 0;
    return m_lastStats.threadExecTime[thread];
}

uint64 qelParallelJobList::GetThreadWastedTime(int32 thread) const {
    if (thread < 0 || thread >= MAX_THREADS) return 0;
    return m_lastStats.threadTotalTime[thread] - m_lastStats.threadExecTime[thread];
}

int32 qelParallelJobList::RunJobs(int32 threadNum, qelJobListState& state, bool bOneJob) {
    m_numThreadsExecuting.fetch_add(1);
    // A record of a run that has been waited for touches nothing: Wait may
    // already be preparing the next run.
    if (state.version != m_version.load()) {
        m_numThreadsExecuting.fetch_sub(1);
        return RUN_DONE;
    }
    uint64 begin = Now();
    int32 result = RunJobsInternal(threadNum, state, bOneJob);
    // Counted before leaving, so that Wait never copies statistics that a
    // thread is still adding to.
    if (threadNum >= 0 && threadNum < MAX_THREADS) m_stats.threadTotalTime[threadNum] += Now() - begin;
    m_numThreadsExecuting.fetch_sub(1);
    return result;
}

int32 qelParallelJobList::RunJobsInternal(int32 threadNum, qelJobListState& state, bool bOneJob) {
    assert(threadNum < MAX_THREADS);
    // Read before claiming the start, so that it cannot come after the finish
    // time of a thread that found the start already claimed.
    const uint64 now = Now();
    if (!m_bStarted.exchange(true)) m_stats.startTime = now;

    const int32 numEntries = static_cast<int32>(m_jobList.Count());
    const int32 lastGroup = static_cast<int32>(m_signalJobCount.Count()) - 1;
    int32 result = RUN_OK;
    for (;;) {
        if (!CatchUp(state)) return result | RUN_STALLED;

        if (m_fetchLock.fetch_add(1) + 1 != 1) {
            m_fetchLock.fetch_sub(1);
            return result | RUN_STALLED;
        }
        const int32 claimed = m_currentJob.fetch_add(1);
        state.lastJobIndex = claimed;
        if (!WalkToClaim(state, claimed)) {
            GiveBackClaim();
            return result | RUN_STALLED;
        }
        m_fetchLock.fetch_sub(1);
        if (claimed >= numEntries) return result | RUN_DONE;

        const qelJobEntry& entry = m_jobList[claimed];
        uint64 begin = Now();
        entry.function(entry.data);
        m_stats.threadExecTime[threadNum] += Now() - begin;

        result |= RUN_PROGRESS;
        if (m_signalJobCount[state.signalIndex].Decrement() == 0 && state.signalIndex == lastGroup) {
            m_stats.finishTime = Now();
            return result | RUN_DONE;
        }
        if (bOneJob) return result;
    }
}

// Moves the thread's view one entry on: past a signal point it enters the next
// group; a wait point or the end blocks until the groups before it are done.
// The thread that claims the end marker also drops the run's flag.
bool qelParallelJobList::StepOverEntry(qelJobListState& state, bool claiming) {
    switch (MarkerOf(m_jobList[state.nextJobIndex])) {
        case MARKER_SIGNAL:
            state.signalIndex++;
            assert(state.signalIndex < (int)m_signalJobCount.Count());
            break;
        case MARKER_WAIT:
            assert(state.signalIndex > 0);
            if (m_signalJobCount[state.signalIndex - 1].Get() > 0) return false;
            break;
        case MARKER_END:
            if (LastGroupCount() > 0) return false;
            if (claiming) m_runFlags[m_currentRunFlag].fetch_sub(1);
            break;
        default:
            break;
    }
    state.nextJobIndex++;
    return true;
}

// Follows the entries other threads have taken since this thread last looked;
// false when a wait point or the end blocks the way.
bool qelParallelJobList::CatchUp(qelJobListState& state) {
    const int32 numEntries = static_cast<int32>(m_jobList.Count());
    while (state.nextJobIndex < m_currentJob.load() && state.nextJobIndex < numEntries) {
        if (!StepOverEntry(state, false)) return false;
    }
    return true;
}

// Called with the fetch lock held; false when the claimed entry may not run
// yet, in which case the caller gives the claim back.
bool qelParallelJobList::WalkToClaim(qelJobListState& state, int32 claimed) {
    const int32 numEntries = static_cast<int32>(m_jobList.Count());
    while (state.nextJobIndex <= claimed && state.nextJobIndex < numEntries) {
        if (!StepOverEntry(state, true)) return false;
    }
    return true;
}

void qelParallelJobList::GiveBackClaim() {
    m_currentJob.fetch_sub(1);
    m_fetchLock.fetch_sub(1);
}
