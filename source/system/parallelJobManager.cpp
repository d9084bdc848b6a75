/*
 * Starts the job threads, allocates the job lists and brings the two together: a list's Submit
 * ends in SubmitToThreads, which queues it on the first m_numThreads threads, or runs it in the
 * caller when that count is 0. Init sets the count from the hardware and jobs_concurrentThreads,
 * and DestroyThreads returns it to 0. The manager owns the lists until FreeJobList or its
 * destructor deletes them.
 */
#include "system/parallelJobManager.h"

#include <SDL2/SDL_cpuinfo.h>

#include <cassert>

#include "system/system.h"

namespace {

// The workers read the setting through an atomic copy, never the cvar itself.
void Jobs_Prioritize_Changed(qelCvar* cvar) { qelJobThread::SetPrioritize(cvar->GetInt()); }

}  // namespace

qelCvar jobs_concurrentThreads("jobs_concurrentThreads", "-1",
                               "Specifies number of concurrent threads to process jobs. if none specified then all "
                               "jobs are executed immediately. (Requires restart)",
                               CVF_INT | CVF_SAVED, -1, MAX_THREADS);
qelCvar jobs_prioritize("jobs_prioritize", "1", "Prioritizes job lists", CVF_BOOL | CVF_SAVED, 0, 1,
                        Jobs_Prioritize_Changed);

static qelParallelJobManagerLocal s_parallelJobManager;
qelParallelJobManager* g_pParallelJobManager = &s_parallelJobManager;

// The threads go first, as they may still hold pointers to the lists deleted after them.
qelParallelJobManagerLocal::~qelParallelJobManagerLocal() {
    DestroyThreads();
    for (qelParallelJobList* list : m_jobLists) delete list;
}

int32 qelParallelJobManagerLocal::QueryHardwareThreads() const { return SDL_GetCPUCount(); }

void qelParallelJobManagerLocal::Init() {
    DestroyThreads();
    m_numHardwareThreads = QueryHardwareThreads();
    if (m_numHardwareThreads < 2) m_numHardwareThreads = 1;

    // The per-list statistics hold MAX_THREADS threads; more would write past them.
    m_numJobThreads = m_numHardwareThreads < MAX_THREADS ? m_numHardwareThreads : MAX_THREADS;
    m_pThreads = new qelJobThread[m_numJobThreads];
    for (int32 i = 0; i < m_numJobThreads; i++) m_pThreads[i].Start(i);

    // A setting of -1 is replaced by half the hardware threads: 8 give 4, while 1 gives 0, so that
    // lists run in the submitting thread. A larger setting is cut to the threads started above: 12
    // becomes 8 when 8 were started.
    if (jobs_concurrentThreads.GetInt() <= -1) Cvar_Set(jobs_concurrentThreads.name, m_numHardwareThreads / 2);
    int32 concurrent = jobs_concurrentThreads.GetInt();
    m_numThreads = concurrent < m_numJobThreads ? concurrent : m_numJobThreads;
    if (m_numThreads < 0) m_numThreads = 0;

    g_pSystem->Printf("Parallel Job Manager Initialized\n");
}

void qelParallelJobManagerLocal::Shutdown() {
    g_pSystem->Printf("Shutting down job manager system\n");
    for (int32 i = 0; i < m_numThreads; i++) {
        if (m_pThreads[i].IsRunning()) m_pThreads[i].StopThread();
    }
    DestroyThreads();
}

// Init, Shutdown and the destructor can call it one after another: the pointer is left null, which
// delete[] ignores.
void qelParallelJobManagerLocal::DestroyThreads() {
    delete[] m_pThreads;
    m_pThreads = nullptr;
    m_numJobThreads = 0;
    m_numThreads = 0;
}

qelJobThread* qelParallelJobManagerLocal::GetJobThread(int32 index) {
    assert(index >= 0 && index < m_numJobThreads);
    return index >= 0 && index < m_numJobThreads ? &m_pThreads[index] : nullptr;
}

qelParallelJobList* qelParallelJobManagerLocal::AllocJobList(int32 id, int32 priority, int32 maxJobs,
                                                           int32 maxSyncs) {
    assert(priority > JOB_PRIORITY_NONE);
    auto* list = new qelParallelJobList(this, id, priority, maxJobs, maxSyncs);
    m_jobLists.Push(list);
    return list;
}

void qelParallelJobManagerLocal::FreeJobList(qelParallelJobList* pJobList) {
    if (!pJobList) return;
    for (int32 i = 0; i < m_numThreads; i++) m_pThreads[i].WaitForThread();
    int32 index = -1;
    for (uint32 i = 0; i < m_jobLists.Length(); i++) {
        if (m_jobLists[i] == pJobList) index = static_cast<int32>(i);
    }
    assert(index >= 0 && m_jobLists[index] == pJobList);
    // With asserts compiled out, a list not found here is left undeleted.
    if (index < 0) return;
    pJobList->Wait();
    delete pJobList;
    m_jobLists.Remove(static_cast<uint32>(index));
}

// Never below 0, however many lists the callers allocate.
int32 qelParallelJobManagerLocal::GetNumFreeJobLists() const {
    int32 free = NUM_JOB_LISTS - GetNumJobLists();
    return free > 0 ? free : 0;
}

qelParallelJobList* qelParallelJobManagerLocal::GetJobList(int32 index) {
    assert(index >= 0 && index < GetNumJobLists());
    if (index < 0 || index >= GetNumJobLists()) return nullptr;
    return m_jobLists[static_cast<uint32>(index)];
}

void qelParallelJobManagerLocal::WaitForAllJobLists() {
    // A list with jobs added but not yet submitted returns from Wait at once and keeps them.
    for (qelParallelJobList* list : m_jobLists) list->Wait();
}

void qelParallelJobManagerLocal::SubmitToThreads(qelParallelJobList* list) {
    if (m_numThreads == 0) {
        // The state needs the list's current version, or RunJobs would take it for a finished run
        // and do nothing. With bOneJob false the jobs are done when Submit returns, but Wait is
        // still needed to empty the list and publish its statistics.
        qelJobListState state(list, list->GetVersion());
        list->RunJobs(0, state, false);
        return;
    }
    for (int32 i = 0; i < m_numThreads; i++) {
        // Queued before the signal, so that a thread woken by it can find the list.
        m_pThreads[i].AddJobList(list);
        m_pThreads[i].SignalWork();
    }
}
