#pragma once
// What the renderer front end needs of the scene renderer before that
// renderer exists: the size of the scene's render targets and the few
// drawing helpers the post-processing passes share.

#include "core/types.h"
#include "framework/refCount.h"
#include "rhi/rhiResources.h"

struct qelSceneSize {
    int32 width;
    int32 height;
};

// Set from the back buffer's size when the scene renderer starts.
extern qelSceneSize g_sceneRenderSize;
// Reference size of scissor rectangles; 0 or less means none.
extern qelSceneSize g_sceneSizeOverride;

class qelRenderScene {
public:
    // One quad over the window with the current program; depth test, depth
    // writes and culling off.
    static void DrawFullScreenQuad(uint32 rgba);
    // Takes a scene-size target from the render-target cache into the
    // reference, attaches a pooled RGBA8 colour texture, binds and clears it.
    static void BindSceneRenderTarget(qelRefCountPtr<qelRHIRenderTarget>& target);
};

// Viewport and scissor (on) over the whole scene render size.
void qelRenderScene_SetSceneViewport();
