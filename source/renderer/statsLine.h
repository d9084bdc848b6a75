#pragma once
// The statistics overlay: draws the rows every overlay hands it (heap, jobs,
// rendering interface, profiler, scene, movie) and keeps the vertical
// position of the next one; the session resets it after each frame.
// "statprint" also prints the rows of the next whole frame to the console,
// so that the figures can be read from a log as well as from the screen.

#include "core/statsOverlay.h"

constexpr float STATS_LINE_TOP = 32.0f;
constexpr float STATS_LINE_STEP = 16.0f;

extern float g_statsLineY;

class qelStatsOverlayLocal : public qelStatsOverlay {
public:
    qelStatsOverlayLocal();

    void DrawLine(const qelStatsLine& line) override;
    void Skip() override;
    void Reset() override;

    // Asks for the rows of the next whole frame to be printed.
    static void RequestPrint();
};
