#pragma once
// The OBJ import's progress line: it runs on the main thread for as long as
// a large model takes, so it redraws the screen with one line of text and
// presents the frame, keeping the window alive. Asked for before every word
// and every corner, it draws at most every FRAME_MS so that presenting does
// not cost more than the work (with vertical sync a present waits a frame).

#include <chrono>

#include "core/types.h"

class qelObjProgress {
public:
    static constexpr int32 FRAME_MS = 33;

    // Draws the formatted text now when `always`, else when a frame's time
    // has passed (the text is formatted only then).
    void Show(bool always, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    std::chrono::steady_clock::time_point m_lastShown{};
    bool m_bShown = false;
};
