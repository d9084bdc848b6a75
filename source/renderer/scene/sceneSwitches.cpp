/*
 * Ties each console command to the switch it flips in the one global set that the scene's drawing
 * steps read. The last command changes no switch and instead asks the render world for its trace.
 */
#include "renderer/scene/sceneSwitches.h"

#include "core/cmd.h"
#include "renderer/scene/renderWorld.h"

qelRenderSceneSwitches g_renderSceneSwitches;

namespace {

// The member pointer is a template argument, so each command gets a plain function of its own.
// Running a command twice restores the earlier value.
template <bool qelRenderSceneSwitches::*Switch>
void Toggle_f() {
    g_renderSceneSwitches.*Switch = !(g_renderSceneSwitches.*Switch);
}

void TraceWorldInfo_f() { qelRenderWorld_TraceWorldInfo(); }

qelCommand s_statScene("statscene", Toggle_f<&qelRenderSceneSwitches::bStatScene>);
qelCommand s_hideDrawMeshes("hidedrawmeshes", Toggle_f<&qelRenderSceneSwitches::bHideDrawMeshes>);
qelCommand s_hideDrawActors("hidedrawactors", Toggle_f<&qelRenderSceneSwitches::bHideDrawActors>);
qelCommand s_hideDrawFx("hidedrawfx", Toggle_f<&qelRenderSceneSwitches::bHideDrawFx>);
qelCommand s_disableAnimation("disableanimation", Toggle_f<&qelRenderSceneSwitches::bDisableAnimation>);
qelCommand s_showDeferredLightRects("showdeferredlightrects",
                                    Toggle_f<&qelRenderSceneSwitches::bShowDeferredLightRects>);
qelCommand s_traceWorldInfo("traceworldinfo", TraceWorldInfo_f);

}  // namespace
