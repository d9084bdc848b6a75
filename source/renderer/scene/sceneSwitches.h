#pragma once
// The scene renderer's developer switches, toggled at the console. Unlike
// the render world's overlays they stay as set in network play.

struct qelRenderSceneSwitches {
    // The scene statistics and pass timings are printed over each view.
    bool bStatScene = false;
    // Kept for the console; no drawing step reads it.
    bool bHideDrawMeshes = false;
    // Actors are neither added to the scene nor tested for occlusion.
    bool bHideDrawActors = false;
    // The particle pass draws nothing.
    bool bHideDrawFx = false;
    // Kept for the console; no drawing step reads it.
    bool bDisableAnimation = false;
    // The screen rectangles of the deferred lights are outlined.
    bool bShowDeferredLightRects = false;
};

extern qelRenderSceneSwitches g_renderSceneSwitches;
