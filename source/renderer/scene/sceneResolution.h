#pragma once
// The scene render size: the scene's targets may be smaller than the
// player's viewport, either by a fixed fraction or by one that follows the
// GPU time of the previous frames. The final composite stretches the result
// over the viewport.

#include "core/types.h"

struct qelResolutionScale {
    uint64 targetDrawTime = 20;  // milliseconds
    uint64 goodDrawTime = 16;
    uint64 lastDrawTime = 0;
    float scale = 1.0f;
    int32 goodFrames = 0;
    // The viewport the scene is drawn for; 0 takes the window's size.
    int32 baseWidth = 0;
    int32 baseHeight = 0;
};

extern qelResolutionScale g_resolutionScale;

// Back to the viewport's size at scale 1 (scene start, editor, scaling off).
void qelRenderScene_ResetResolution();
// The scaling step for a frame whose scene took drawTime milliseconds on the GPU.
void qelRenderWorld_UpdateResolution(uint64 drawTime);
// While r_resolutionscale_showstats is on: the scale's statistics lines.
void qelRenderWorld_PrintResolutionScaleStats();
// The sum of the scene's GPU stage timers of the last completed frame plus
// the given deferred-decal time, in whole milliseconds (held in range).
uint64 qelRenderScene_MeasureDrawTime(double deferredDecalMilliseconds);
