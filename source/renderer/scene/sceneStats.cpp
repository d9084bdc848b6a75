/*
 * Prints the frame's scene counters and then the GPU timer list as debug text, reading the one
 * global counter object.
 */
#include "renderer/scene/sceneStats.h"

#include "core/profiler.h"
#include "renderer/debugText.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/statsLine.h"

qelRenderSceneCounters g_renderSceneCounters;

void qelRenderScene_PrintStats() {
    // Returning here leaves the timers unread as well, so while the switch is off this function
    // does not restart their measurement period.
    if (!g_renderSceneSwitches.bStatScene) return;
    const qelRenderSceneCounters& counters = g_renderSceneCounters;
    Draw_DebugText("Visible Meshes", "%i", counters.visibleMeshes);
    Draw_DebugText("Visible Deferred Lights", "%i", counters.visibleDeferredLights);
    Draw_DebugText("Visible Shadow Cells", "%i", counters.visibleShadowCells);
    Draw_DebugText("Mesh Shadow Casters", "%i", counters.meshShadowCasters);
    Draw_DebugText("Actor Shadow Casters", "%i", counters.actorShadowCasters);
    Draw_DebugText("Cached Static Shadows", "%i", counters.cachedStaticShadows);
    g_pStatsOverlay->Skip();
    qelProfile_DrawItems(g_profileGPUItems);
}
