#pragma once
// The statistics overlay: draws the rows every overlay hands it (heap, jobs,
// rendering interface, profiler, scene, movie) and keeps the vertical
// position of the next one; the session resets it after each frame.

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
};
