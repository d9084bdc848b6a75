#pragma once
// The render world's developer overlays: switches toggled at the console,
// one set for every view. The render world draws each overlay that is on
// after the view's scene.

#include "core/types.h"
#include "network/network.h"

struct qelRenderWorldOverlays {
    bool bShowCollision = false;
    bool bShowRegionInfo = false;
    bool bShowBounds = false;
    bool bShowStaticBounds = false;
    bool bShowOrigins = false;
    bool bShowGridBounds = false;
    bool bShowObjectRadius = false;
    bool bShowLinkedAreaNodes = false;
    bool bDebugRejectTable = false;
    // The actor whose tag id gets an arrow while the bounds are shown; below
    // 0 marks none.
    int32 markedActorTID = -1;
};

extern qelRenderWorldOverlays g_renderWorldOverlays;

// Run before each view: the overlays show only outside network play, so a
// host or a client has every switch turned off again. The marked id stays.
void qelRenderWorld_ResetOverlaysForNetwork(netRole_t role);
