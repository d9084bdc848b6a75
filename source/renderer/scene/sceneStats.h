#pragma once
// The scene statistics that "statscene" shows over each view: the frame's
// counters and the timings of the scene's stages.

#include "core/types.h"

struct qelRenderSceneCounters {
    int32 visibleMeshes = 0;
    int32 visibleDeferredLights = 0;
    int32 visibleShadowCells = 0;
    int32 meshShadowCasters = 0;
    int32 actorShadowCasters = 0;
    int32 cachedStaticShadows = 0;
};

// Counted by the scene renderer while it builds a frame.
extern qelRenderSceneCounters g_renderSceneCounters;

// While "statscene" is on: one statistics line per counter, a gap, then
// every timer of the scene's profile list in list order and a second gap.
// Reading the timers starts their next measurement period.
void qelRenderScene_PrintStats();
