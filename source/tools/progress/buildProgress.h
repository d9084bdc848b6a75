#pragma once
// The small modal window a map builder shows while its worker thread and the
// job threads do the work and the game goes on running its frames: a
// caption, a centred line of text and one or two progress bars, refreshed by
// a 1 ms timer on the main thread. The timer is also where a build ends:
// once the worker has marked itself done, the timer joins it, closes the
// window and runs the builder's output step, so the builder is touched by the
// main thread again only after its worker is gone.
//
// Each builder keeps one qelBuildProgress in a static of its source file
// (one build of each kind at a time), fills a buildProgressDesc_t and opens
// it; its timer callback returns Poll(), its worker calls MarkDone last.
//
// Quitting while a build runs ends the build before anything it uses goes:
// the shutdown calls StopAll first, which asks each worker to stop, joins
// it and runs the builder's abandon step instead of its output.

#include <SDL2/SDL_thread.h>

#include <atomic>

#include "core/types.h"
#include "ui/toolkit/tkTimer.h"

class qelUIControlMap;

// One bar: its maximum and its value, read by the timer as they are then.
// The worker (or its jobs) writes them; the value is reset to 0 at every open.
struct buildProgressBar_t {
    const std::atomic<int32>* total = nullptr;
    std::atomic<int32>* counter = nullptr;
};

struct buildProgressDesc_t {
    static constexpr int32 MAX_BARS = 2;

    const char* caption = "";
    const char* text = "";  // UTF-8
    int32 barCount = 1;     // 1 or 2: "progressBar1", "progressBar2"
    buildProgressBar_t bars[MAX_BARS];
    // The builder's timer callback; it returns Poll() of the same object.
    qelTkTimerFn timer = nullptr;
    const char* threadName = "";
    // The worker: it does the build and calls MarkDone after its last write.
    SDL_ThreadFunction threadBody = nullptr;
    void* threadData = nullptr;
    // The output step, on the main thread after the worker was joined.
    void (*output)(void* data) = nullptr;
    void* outputData = nullptr;
    // For a quit (both take outputData): stop, on the main thread, asks the
    // worker to end soon, which it does by returning early and calling
    // MarkDone as ever (without it, the quit waits for the whole build);
    // abandon, once the worker was joined, runs in place of the output: it
    // removes what the build left behind and frees what it held.
    void (*stop)(void* data) = nullptr;
    void (*abandon)(void* data) = nullptr;
};

class qelBuildProgress {
public:
    static constexpr int32 WIDTH = 450;
    static constexpr int32 HEIGHT = 120;
    // Modal, not resizable, no title-bar buttons.
    static constexpr uint32 WINDOW_FLAGS = 0x1F01;
    static constexpr uint32 TIMER_MS = 1;
    static constexpr const char* WINDOW_NAME = "progressWindow";
    static constexpr const char* TEXT_NAME = "progressText";
    static constexpr const char* BAR_NAMES[buildProgressDesc_t::MAX_BARS] = {"progressBar1", "progressBar2"};
    static constexpr const char* TEXT_FONT = "fonts/Vera.ttf";
    static constexpr float TEXT_SIZE = 12.0f;

    qelBuildProgress() = default;
    ~qelBuildProgress();
    qelBuildProgress(const qelBuildProgress&) = delete;
    qelBuildProgress& operator=(const qelBuildProgress&) = delete;

    // Resets the done flag and the bars' counters, builds and shows the
    // window centred on the game's window, adds the timer and starts the
    // worker. False, with nothing left running or shown, when there is no
    // GUI to show the window in or the thread cannot be started.
    bool Open(const buildProgressDesc_t& desc);

    // The timer's body: while the worker runs, the bars take their totals
    // and counters and the result is 1 (the next call in a millisecond);
    // once it is done, the worker is joined, the window closed and the
    // output step run, and the result is 0 (the timer ends).
    uint32 Poll();

    // Called by the worker after everything it writes.
    void MarkDone() { m_done.store(1, std::memory_order_release); }

    // For the quit: every build that runs is stopped, its worker joined and
    // its abandon step run, its window closed; builds held until it ended
    // are not started. A build whose worker is the calling thread (a check
    // that failed on it) is left alone.
    static void StopAll();

    // From a successful Open to the Poll that ran the output step.
    bool IsRunning() const { return m_bRunning; }
    // Whether a build of any kind runs: builds of different kinds may
    // rewrite the same map, and each must read what the one before wrote.
    static bool AnyRunning() { return s_runningCount > 0; }

    // The window's named widgets (for the builders' tests and for the
    // checked lookups of the timer).
    qelUIControlMap** ControlMap() const { return m_controlMap; }

private:
    void BuildWindow();
    // Joins the worker, closes the window and leaves the running list.
    void End();
    void Stop();

    qelUIControlMap** m_controlMap = nullptr;
    buildProgressDesc_t m_desc;
    std::atomic<uint8> m_done{0};
    SDL_Thread* m_pThread = nullptr;
    bool m_bRunning = false;
    // The builds that run, linked through m_pNextRunning. Main thread only,
    // as Open, Poll and StopAll are.
    qelBuildProgress* m_pNextRunning = nullptr;
    static qelBuildProgress* s_pFirstRunning;
    static int32 s_runningCount;
};
