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
    // The colours of the actors' bone boxes by node: the next entries of the
    // shared debug colour sequence, at alpha 63, taken the first time bones
    // are drawn so that each node keeps its colour from then on. Nodes past
    // the last share it.
    static constexpr uint32 BONE_COLORS = 128;
    qelColor4b boneColors[BONE_COLORS] = {};
    bool bBoneColorsTaken = false;
};

extern qelRenderWorldOverlays g_renderWorldOverlays;

// Run before each view: the overlays show only outside network play, so a
// host or a client has every switch turned off again. The marked id stays.
void qelRenderWorld_ResetOverlaysForNetwork(netRole_t role);
