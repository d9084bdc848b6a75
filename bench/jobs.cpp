// The job system: empty jobs and 10,000 small jobs spread over the workers
// against the same work on one thread, and the delay from Submit to the
// first job's start. The argument is jobs_concurrentThreads (0: the jobs run
// on the submitting thread).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "system/parallelJobManager.h"

namespace {

using benchClock = std::chrono::steady_clock;

// Runs a private job manager with one list under the given cvar values for the length of a
// benchmark, then puts the old values back.
class BenchJobManager {
public:
    // The initialiser list saves both cvars before the body overwrites them, and they are set
    // before Init so that the manager starts under the new values.
    explicit BenchJobManager(int64_t threads, int64_t prioritize = 1)
        : m_saved(jobs_concurrentThreads.GetValue()), m_savedPrioritize(jobs_prioritize.GetValue()) {
        Cvar_Set(jobs_concurrentThreads.name, static_cast<int32>(threads));
        Cvar_Set(jobs_prioritize.name, static_cast<int32>(prioritize));
        m_manager.Init();
        m_pList = m_manager.AllocJobList(1, JOB_PRIORITY_MEDIUM, 1 << 20, 0);
    }
    // The list goes back to the manager before that shuts down; the cvars are restored last, when
    // no job is left to run under them.
    ~BenchJobManager() {
        m_manager.FreeJobList(m_pList);
        m_manager.Shutdown();
        jobs_concurrentThreads.Set(m_saved.c_str());
        jobs_prioritize.Set(m_savedPrioritize.c_str());
    }

    qelParallelJobList* List() { return m_pList; }

private:
    std::string m_saved;
    std::string m_savedPrioritize;
    qelParallelJobManagerLocal m_manager;
    qelParallelJobList* m_pList = nullptr;
};

void Job_Empty(void*) {}
qelJobRegistration s_emptyJob(Job_Empty, "Job_BenchEmpty");

// About three microseconds of arithmetic over a private block of numbers.
struct SmallWork {
    float values[128];
    float result;
};

// Does 16 * 128 = 2048 square roots. It writes only its own block's result, so jobs on different
// blocks need no locking, and the inputs stay the same for the next iteration.
void Job_Small(void* data) {
    auto* work = static_cast<SmallWork*>(data);
    float sum = 0.0f;
    for (int pass = 0; pass < 16; pass++) {
        for (float value : work->values) sum += std::sqrt(value + static_cast<float>(pass));
    }
    work->result = sum;
}
qelJobRegistration s_smallJob(Job_Small, "Job_BenchSmall");

// Values are i + j, so never negative and valid for the square root: work[2].values[3] is 5.
std::vector<SmallWork> MakeSmallWork(int count) {
    std::vector<SmallWork> work(count);
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 128; j++) work[i].values[j] = static_cast<float>(i + j);
    }
    return work;
}

constexpr int EMPTY_JOBS = 1000;
constexpr int SMALL_JOBS = 10000;

void BM_EmptyJobs(benchmark::State& state) {
    BenchJobManager jobs(state.range(0), state.range(1));
    for (auto _ : state) {
        // Adding the jobs is timed along with running them. Wait ends each pass before the list is
        // filled again.
        for (int i = 0; i < EMPTY_JOBS; i++) jobs.List()->AddJob(Job_Empty, nullptr);
        jobs.List()->Submit();
        jobs.List()->Wait();
    }
    state.SetItemsProcessed(state.iterations() * EMPTY_JOBS);
}

void BM_SmallJobs(benchmark::State& state) {
    BenchJobManager jobs(state.range(0), state.range(1));
    std::vector<SmallWork> work = MakeSmallWork(SMALL_JOBS);
    for (auto _ : state) {
        // The jobs hold pointers into the vector, so it must not be resized or destroyed before
        // Wait returns.
        for (SmallWork& item : work) jobs.List()->AddJob(Job_Small, &item);
        jobs.List()->Submit();
        jobs.List()->Wait();
    }
    benchmark::DoNotOptimize(work[0].result);
    state.SetItemsProcessed(state.iterations() * SMALL_JOBS);
}

// The same work called in a loop, without the job system.
void BM_SmallWorkOneThread(benchmark::State& state) {
    std::vector<SmallWork> work = MakeSmallWork(SMALL_JOBS);
    for (auto _ : state) {
        for (SmallWork& item : work) Job_Small(&item);
        // Makes the compiler treat the stored results as read, so the loop's work is kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SMALL_JOBS);
}

// Zero means that no job has recorded a start yet.
struct FirstStart {
    std::atomic<int64_t> ticks{0};
};

void Job_MarkStart(void* data) {
    auto* start = static_cast<FirstStart*>(data);
    int64_t expected = 0;
    // The exchange succeeds only while ticks is 0, so the first start is kept: after 500 is
    // stored, a later job offering 700 changes nothing.
    start->ticks.compare_exchange_strong(expected, benchClock::now().time_since_epoch().count());
}
qelJobRegistration s_markStartJob(Job_MarkStart, "Job_BenchMarkStart");

// Workers are idle (asleep) at each Submit, as they are when a tick ends.
void BM_SubmitToFirstJobStart(benchmark::State& state) {
    BenchJobManager jobs(state.range(0));
    FirstStart start;
    for (auto _ : state) {
        // Without the reset the exchange would fail and the previous iteration's start would be
        // read again.
        start.ticks = 0;
        jobs.List()->AddJob(Job_MarkStart, &start);
        // Taken after AddJob, so the delay leaves out the cost of adding.
        benchClock::time_point submitted = benchClock::now();
        jobs.List()->Submit();
        jobs.List()->Wait();
        // Read after Wait, when the job has stored its time. Both times come from benchClock, so
        // they can be subtracted.
        std::chrono::duration<double> delay(benchClock::time_point(benchClock::duration(start.ticks.load())) -
                                            submitted);
        state.SetIterationTime(delay.count());
    }
}

}  // namespace

// Arguments: jobs_concurrentThreads, jobs_prioritize.
BENCHMARK(BM_EmptyJobs)
    ->ArgsProduct({{0, 1, 2, 4}, {1, 0}})
    ->ArgNames({"threads", "prioritize"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// Four thread counts by two priorities make eight runs. Wall time is used because the caller's CPU
// time would miss work done on the workers.
BENCHMARK(BM_SmallJobs)
    ->ArgsProduct({{0, 1, 2, 4}, {1, 0}})
    ->ArgNames({"threads", "prioritize"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_SmallWorkOneThread)->Unit(benchmark::kMicrosecond);
// UseManualTime makes the benchmark report the delay passed to SetIterationTime instead of the
// whole iteration.
BENCHMARK(BM_SubmitToFirstJobStart)->Arg(0)->Arg(1)->Arg(4)->ArgName("threads")->Unit(benchmark::kMicrosecond)->UseManualTime();
