/*
 * Chooses the pixel size the scene is drawn at and keeps it in g_sceneRenderSize, which other
 * stages read to size their targets. The GPU stage timers add up to one drawing time, the measure
 * the per-frame update works from. That update either steps a dynamic scale, whose value and count
 * of good frames persist in g_resolutionScale, or applies a fixed fraction. A reset returns to
 * scale 1 and the viewport's size.
 */
#include "renderer/scene/sceneResolution.h"

#include <algorithm>
#include <cmath>

#include "renderer/debugText.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/statsLine.h"
#include "rhi/rhi.h"
#include "system/system.h"

qelResolutionScale g_resolutionScale;

namespace {

// The scale is spent on the width first: down to 0.75 only the width
// shrinks (to half), below it the height follows (to half at 0.5). The
// arithmetic stays in float, as the thresholds were tuned with it.
void ScaleFactors(float scale, float& widthFactor, float& heightFactor) {
    if (scale >= 0.75f) {
        // The two branches meet without a jump: 0.875 gives width 0.75 at full height, 0.75 gives
        // half width, and 0.6 gives half width with height 0.7.
        widthFactor = (scale - 0.75f) * 2.0f + 0.5f;
        heightFactor = 1.0f;
    } else {
        widthFactor = 0.5f;
        heightFactor = (scale - 0.5f) * 2.0f + 0.5f;
    }
}

// A scene of no pixels would make targets the back end refuses.
int32 ScaledSize(int32 size, float factor) { return std::max(1, static_cast<int32>(static_cast<float>(size) * factor)); }

// A slow frame lowers the scale at once, while raising it takes a number of fast frames, so the
// size does not swing back and forth. Lowering stops at 0.5 and raising at 1. A time from
// goodDrawTime to targetDrawTime, both included, keeps the scale and restarts the count.
void StepDynamicScale(qelResolutionScale& r, uint64 drawTime) {
    r.targetDrawTime = static_cast<uint64>(r_resolutionscale_targetdrawtime.GetInt());
    r.goodDrawTime = static_cast<uint64>(r_resolutionscale_gooddrawtime.GetInt());
    if (drawTime > r.targetDrawTime) {
        const float lowered = r.scale - r_resolutionscale_lowerspeed.GetFloat();
        r.scale = lowered > 0.5f ? lowered : 0.5f;
    } else if (drawTime < r.goodDrawTime) {
        if (++r.goodFrames >= r_resolutionscale_numframesbeforeraising.GetInt()) {
            r.goodFrames = 0;
            const float raised = r.scale + r_resolutionscale_increasespeed.GetFloat();
            r.scale = raised < 1.0f ? raised : 1.0f;
        }
    } else {
        r.goodFrames = 0;
    }
}

}  // namespace

void qelRenderScene_ResetResolution() {
    // With no back end state or no viewport the old size stays, but the scale still returns to 1.
    const qelRHIViewport* viewport = qelRHI::cState ? qelRHI::cState->GetViewport() : nullptr;
    if (viewport) g_sceneRenderSize = {std::max(1, viewport->width), std::max(1, viewport->height)};
    g_resolutionScale.scale = 1.0f;
    g_resolutionScale.goodFrames = 0;
}

void qelRenderWorld_UpdateResolution(uint64 drawTime) {
    qelResolutionScale& r = g_resolutionScale;
    int32 width = r.baseWidth;
    int32 height = r.baseHeight;
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    g_pSystem->GetWindowSize(windowWidth, windowHeight);
    if (width <= 0) width = windowWidth;
    if (height <= 0) height = windowHeight;
    r.lastDrawTime = drawTime;

    if (r_resolutionscale_dynamicscale.GetBool()) {
        StepDynamicScale(r, drawTime);
        float widthFactor = 1.0f;
        float heightFactor = 1.0f;
        ScaleFactors(r.scale, widthFactor, heightFactor);
        g_sceneRenderSize = {ScaledSize(width, widthFactor), ScaledSize(height, heightFactor)};
        return;
    }
    const float fixed = r_resolutionscale_fixedscale.GetFloat();
    // Written as a negation so that a NaN also ends here, leaving the size as it was.
    if (!(fixed > 0.0f)) return;
    g_sceneRenderSize = {ScaledSize(width, fixed), ScaledSize(height, fixed)};
}

uint64 qelRenderScene_MeasureDrawTime(double deferredDecalMilliseconds) {
    // The CPU timers are left out, and so is the decal timer, because its time arrives as the
    // argument.
    qelProfileGPUItem* items[] = {
        &g_drawMeshTime,    &g_drawActorTime,     &g_lightingTime,          &g_ambientOcclusionTime,
        &g_shadowTime,      &g_postProcessTime,   &g_drawTransparentTime,   &g_fogDrawTime,
        &g_miscDrawTime,    &g_reflectionDrawTime, &g_skyDrawTime,          &g_specialEffectsDrawTime,
        &g_transparentEffectsDrawTime,
    };
    double sum = deferredDecalMilliseconds;
    for (qelProfileGPUItem* item : items) sum += item->GetMilliseconds();
    // A negative or NaN sum has no unsigned value; one beyond 2^63 none in range.
    if (!(sum > 0.0)) return 0;
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    if (sum >= LIMIT) return static_cast<uint64>(LIMIT) - 1;
    // The fraction is dropped: 16.9 becomes 16, which does not count as below a goodDrawTime of
    // 16.
    return static_cast<uint64>(sum);
}

void qelRenderWorld_PrintResolutionScaleStats() {
    if (!r_resolutionscale_showstats.GetBool()) return;
    const qelResolutionScale& r = g_resolutionScale;
    Draw_DebugText("Screen Width", "%i", g_sceneRenderSize.width);
    Draw_DebugText("Screen Height", "%i", g_sceneRenderSize.height);
    Draw_DebugText("Current Scale", "%f", r.scale);
    Draw_DebugText("Good Frames", "%i", r.goodFrames);
    Draw_DebugText("Current time", "%ims", static_cast<int32>(r.lastDrawTime));
    g_statsLineY += STATS_LINE_STEP;
}
