#pragma once
// A map builder's progress window driven as the game's frames drive it: each
// frame runs the toolkit's timers at a later tick and its queued window
// changes, and gives the worker thread a millisecond.

#include <chrono>
#include <thread>

#include "tools/progress/buildProgress.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkTimer.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"

class ProgressFrames {
public:
    void Run() {
        m_step += 10;
        qelTkProcessTimeouts(qelTkGetTicks() + 100000 + m_step);
        qelTkProcessQueues();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames while the build runs, at most limit of them.
    template <typename Runs>
    void RunWhile(Runs runs, int32 limit) {
        for (int32 i = 0; i < limit && runs(); i++) Run();
    }

private:
    uint32 m_step = 0;
};

// The builder's window while it shows, else null.
inline qelTkWindow* ProgressWindowOf(const qelBuildProgress& progress) {
    return qelUIControlMap::FindTyped<ag_window, qelTkWindow>(progress.ControlMap(), qelBuildProgress::WINDOW_NAME);
}
