#pragma once
// The scene renderer as the renderer front end sees it: the scene's targets
// that the post-processing passes read and write, the inputs it prepares for
// them each frame, and the drawing helpers they share. The scene renderer
// proper (the world, lights and surfaces) builds on this state; until it
// does, only the targets and the post-processing chain run.

#include "core/blockArchive.h"
#include "core/types.h"
#include "framework/refCount.h"
#include "math/vector.h"
#include "rhi/rhiResources.h"

class qelRenderView;

struct qelSceneSize {
    int32 width;
    int32 height;
};

// Set from the back buffer's size when the scene renderer starts.
extern qelSceneSize g_sceneRenderSize;
// Reference size of scissor rectangles; 0 or less means none.
extern qelSceneSize g_sceneSizeOverride;

// G-buffer colour attachments the post-processing passes read.
enum sceneGBufferAttachment_t : int32 {
    // Distance from the eye along the view direction in world units, one
    // float channel.
    GBUFFER_DEPTH = 0,
    // Screen motion since the last frame in texture units (x right, y up),
    // two float channels.
    GBUFFER_VELOCITY = 1,
    GBUFFER_SURFACE_A = 2,
    GBUFFER_SURFACE_B = 3,
};

class qelRenderScene {
public:
    virtual ~qelRenderScene() = default;

    // The play loop's start readies the scene for the first local view; its
    // stop frees the scene's arrays.
    virtual void Init(qelRenderView& view) {}
    virtual void Shutdown() {}

    // One quad over the window with the current program; depth test, depth
    // writes and culling off.
    static void DrawFullScreenQuad(uint32 rgba);
    // Takes a scene-size target from the render-target cache into the
    // reference, attaches a pooled RGBA8 colour texture, binds and clears it.
    static void BindSceneRenderTarget(qelRefCountPtr<qelRHIRenderTarget>& target);

    // Draws the frame's reflection surfaces with the current program and the
    // view's matrices. The front end has no surfaces of its own.
    virtual void DrawSurfacesForPass(qelRenderView& view) {}
    // Whether this frame has surfaces to reflect on.
    virtual bool HasReflectionSurfaces() const { return false; }

    // A level's sky and lightmap pages, handed over while the level loads.
    // Until the sky layers and the lightmap pass exist, the scene keeps the
    // archives it is given: the sky's is the whole level file, the
    // lightmaps' the page archive. Loading always succeeds.
    virtual bool LoadSky(qelBlockArchive level);
    virtual void LoadLightmaps(qelBlockArchive pages);

    // Makes the scene targets at the given size (the back buffer's at start).
    void CreateTargets(int32 width, int32 height);
    void FreeTargets();

    // The post-processing passes of one view, each at its stage of the
    // frame and under the condition the frame sets for it.
    void ApplyAmbientOcclusion(qelRenderView& view);
    void ApplyReflections(qelRenderView& view);
    void ApplyPostProcessChain(qelRenderView& view);

    qelRHITexture* SceneColorTexture() const;
    qelRHITexture* GBufferTexture(int32 attachment) const;
    qelRHITexture* HalfDepthTexture() const;

    // The lit scene, RGBA8 at the scene render size.
    qelRefCountPtr<qelRHIRenderTarget> m_sceneColor;
    // Four colour attachments (see sceneGBufferAttachment_t) and a depth buffer.
    qelRefCountPtr<qelRHIRenderTarget> m_gBuffer;
    // Half the scene size, one 32-bit float channel of depth.
    qelRefCountPtr<qelRHIRenderTarget> m_halfDepth;
    // Scene size, RGBA8, cleared to white before the ambient occlusion and
    // the shadow maps write into it; null while neither runs.
    qelRefCountPtr<qelRHIRenderTarget> m_shadowBuffer;

    // Light-scattering inputs: the sun's window position (0..1, and depth),
    // its eased visibility and the half-size target the sun was drawn into
    // (null when not prepared this frame; the pass releases it).
    qelVec3 m_sunScreenPosition = {0.0f, 0.0f, 0.0f};
    float m_sunVisibility = 0.0f;
    qelRefCountPtr<qelRHIRenderTarget> m_lightScatterSource;

    // The frame's brightness (0..1), measured before the post-processing
    // chain; bloom and saturation damp themselves by it.
    float m_fFrameBrightness = 0.0f;

    float m_clearColor[3] = {0.0f, 0.0f, 0.0f};
    bool m_bWireframe = false;

    // The last archives LoadSky and LoadLightmaps were given, and how many
    // each has been given.
    qelBlockArchive m_skyArchive;
    qelBlockArchive m_lightmapArchive;
    int32 m_skyLoads = 0;
    int32 m_lightmapLoads = 0;
};

extern qelRenderScene* g_pRenderScene;

// Viewport and scissor (on) over the whole scene render size.
void qelRenderScene_SetSceneViewport();
