/*
 * Holds the one shared set of overlay switches and the console commands that change it. The
 * commands are static objects that each tie a name to a handler; most handlers are instances of
 * one template, picked by a pointer to the switch they flip. The network reset clears those same
 * switches through a list of such pointers.
 */
#include "renderer/scene/renderWorldOverlays.h"

#include <cstdlib>

#include "core/cmd.h"

qelRenderWorldOverlays g_renderWorldOverlays;

namespace {

// Arguments after a toggle are ignored: each use flips the switch.
template <bool qelRenderWorldOverlays::*Switch>
void Toggle_f() {
    g_renderWorldOverlays.*Switch = !(g_renderWorldOverlays.*Switch);
}

void ShowActorTID_f() {
    // Without an argument the mark stays as it was. Text that is not a number reads as 0, which
    // marks id 0; a negative number removes the mark.
    if (Cmd_Argc() < 2) return;
    g_renderWorldOverlays.markedActorTID = std::atoi(Cmd_Argv(1));
}

qelCommand s_showActorTID("showActorTID", ShowActorTID_f);
qelCommand s_showCollision("showcollision", Toggle_f<&qelRenderWorldOverlays::bShowCollision>);
qelCommand s_showRegionInfo("showregioninfo", Toggle_f<&qelRenderWorldOverlays::bShowRegionInfo>);
qelCommand s_showBounds("showbounds", Toggle_f<&qelRenderWorldOverlays::bShowBounds>);
qelCommand s_showStaticBounds("showstaticbounds", Toggle_f<&qelRenderWorldOverlays::bShowStaticBounds>);
qelCommand s_showOrigins("showorigins", Toggle_f<&qelRenderWorldOverlays::bShowOrigins>);
qelCommand s_showGridBounds("showgridbounds", Toggle_f<&qelRenderWorldOverlays::bShowGridBounds>);
qelCommand s_showObjectRadius("showobjectradius", Toggle_f<&qelRenderWorldOverlays::bShowObjectRadius>);
qelCommand s_showLinkedAreaNodes("showlinkedareanodes", Toggle_f<&qelRenderWorldOverlays::bShowLinkedAreaNodes>);
qelCommand s_debugRejectTable("debugrejecttable", Toggle_f<&qelRenderWorldOverlays::bDebugRejectTable>);

}  // namespace

void qelRenderWorld_ResetOverlaysForNetwork(netRole_t role) {
    // Any other role leaves the switches alone. A new switch must be added to the list below, or
    // it would survive into network play.
    if (role != NETROLE_HOST && role != NETROLE_CLIENT) return;
    // The mark and the bone colours stay.
    for (bool qelRenderWorldOverlays::*on :
         {&qelRenderWorldOverlays::bShowCollision, &qelRenderWorldOverlays::bShowRegionInfo,
          &qelRenderWorldOverlays::bShowBounds, &qelRenderWorldOverlays::bShowStaticBounds,
          &qelRenderWorldOverlays::bShowOrigins, &qelRenderWorldOverlays::bShowGridBounds,
          &qelRenderWorldOverlays::bShowObjectRadius, &qelRenderWorldOverlays::bShowLinkedAreaNodes,
          &qelRenderWorldOverlays::bDebugRejectTable}) {
        g_renderWorldOverlays.*on = false;
    }
}
