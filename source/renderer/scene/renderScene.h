#pragma once
// The scene renderer's interface and the state the renderer front end reads
// of it: the scene's targets that the post-processing passes read and
// write, the inputs it prepares for them each frame, and the drawing
// helpers they share. qelRenderSceneLocal (renderSceneLocal.h) is the
// scene itself.

#include "core/blockArchive.h"
#include "core/types.h"
#include "framework/refCount.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "renderer/scene/sceneSky.h"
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

// The G-buffer's colour attachments (progs/gbuffer.inc writes them).
enum sceneGBufferAttachment_t : int32 {
    // Distance from the eye along the view direction in world units, one
    // float channel.
    GBUFFER_DEPTH = 0,
    // Screen motion since the last frame in texture units (x right, y up)
    // in rg; the view-space normal's x and y, scaled to 0..1, in ba.
    GBUFFER_VELOCITY = 1,
    // The surface colour; the reflective power in alpha.
    GBUFFER_COLOR = 2,
    // The light / 4.
    GBUFFER_LIGHT = 3,
};

class qelActor;
class qelBBox;
class qelPostProcessPass;
class qelFrustum;
class qelParticle;
class qelQuat;
class qelRHIOcclusionQuery;
class qelStaticMesh;
struct lightmapSurface_t;
struct mapSky_t;
struct qelStaticMeshPlacement;

// The scene renderer's interface, in the order of its operations. The base
// answers as a scene with nothing gathered; qelRenderSceneLocal is the one
// implementation.
class qelRenderScene {
public:
    virtual ~qelRenderScene() = default;

    virtual void Shutdown() {}
    virtual void Init(qelRenderView& view) {}
    virtual void SetupView(qelRenderView& view, const qelQuat* extraRotation) {}
    // One quad over the window with the current program (28-byte vertices
    // from client memory); leaves depth test and culling off, depth writes on.
    virtual void DrawFullScreenQuad(uint32 rgba);
    virtual void SortVisibleLists() {}
    virtual void BeginFrame(qelRenderView& view) {}
    virtual void DrawStaticSurfaces(qelRenderView& view) {}
    virtual void DrawSurfacesAndDecals(qelRenderView& view) {}
    virtual void RenderFrame(qelRenderView& view) {}
    // Until the queries run, everything counts as visible.
    virtual bool UseOcclusionQueries() { return false; }
    virtual bool BeginOcclusionQueries(qelRenderView& view) { return false; }
    virtual bool QueryVolumeOcclusion(qelRenderView& view, qelRHIOcclusionQuery* query, const qelFrustum& volume) {
        return true;
    }
    virtual bool QueryBoxOcclusion(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box) {
        return true;
    }
    virtual void QueryActorOcclusion(qelRenderView& view) {}
    virtual bool IsOcclusionVisible(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box,
                                    float margin) {
        return true;
    }
    virtual void FinishOcclusionQueries(qelRenderView& view) {}
    // Draws the frame's reflection surfaces with the current program and the
    // view's matrices.
    virtual void DrawSurfacesForPass(qelRenderView& view) {}
    virtual void AddDeferredDecal(const qelVec3& origin, float yaw, float pitch, float rotation, float width,
                                  float height, float depth, const char* textureName, bool expireUnseen,
                                  bool limitOverlap, float fadeDelay, bool greenBlood) {}
    virtual float GetFlicker(const qelVec3& position) { return 1.0f; }
    virtual void AddParticleLight(qelRenderView& view, qelParticle* particle) {}
    virtual void BuildVertexLighting(qelStaticMesh* mesh, qelRefCountPtr<qelRHIBuffer>& colorBuffer,
                                     const qelBBox& bounds, const qelMatrix& transform) {}
    virtual void AddStaticMesh(qelRenderView& view, qelStaticMesh* mesh, qelStaticMeshPlacement* placement,
                               const qelMatrix& transform, const qelBBox& bounds) {}
    virtual void AddActors(qelRenderView& view, qelActor* actor) {}
    virtual void UpdateUniforms() {}
    virtual void EndFrameDebug(qelRenderView& view) {}
    // A level's sky and lightmap pages, handed over while the level loads.
    // The sky is block 1 of the level archive; an empty one, or one that is
    // damaged (with a warning naming the level), keeps the layers as they
    // were. Loading always succeeds.
    virtual bool LoadSky(qelBlockArchive level, const char* levelName = "");
    // Appends the sky block to the level archive being written.
    virtual void SaveSky(qelBlockArchive& level);
    // The layers as the level file keeps them, and back (materials loaded
    // by name, the empty name for none).
    void GetSky(mapSky_t& out);
    void SetSky(const mapSky_t& sky);
    sceneSkyLayer_t& SkyLayer(int32 idx);
    virtual lightmapSurface_t* AddLightmapSurface(int32 page, qelRHIBuffer* vertexBuffer, qelRHIBuffer* indexBuffer) {
        return nullptr;
    }
    virtual void LoadLightmaps(qelBlockArchive pages) {}
    virtual void AddShadowCaster(qelRenderView& view, qelActor* actor) {}
    virtual void AddStaticShadowCaster(const void* cacheKey, qelStaticMesh* mesh, const qelBBox& bounds,
                                       const qelMatrix& transform, float extrusion) {}
    // Takes a scene-size target from the render-target cache into the
    // reference, attaches a pooled RGBA8 colour texture, binds and clears it.
    virtual void BindSceneRenderTarget(qelRefCountPtr<qelRHIRenderTarget>& target);
    virtual void FullscreenPass(qelRefCountPtr<qelRHIRenderTarget>& target, int32 a, int32 b) {}

    // Whether this frame has surfaces to reflect on.
    virtual bool HasReflectionSurfaces() const { return false; }

    // Makes fixed scene targets at the given size, their float attachments
    // 32-bit so that whole floats can be written into them (the frame's own
    // G-buffer comes from the render-target cache each view).
    void CreateTargets(int32 width, int32 height);
    void FreeTargets();

    // The post-processing passes of one view, each at its stage of the
    // frame and under the condition the frame sets for it.
    void ApplyAmbientOcclusion(qelRenderView& view);
    void ApplyReflections(qelRenderView& view);
    void ApplyPostProcessChain(qelRenderView& view);
    // Bloom and saturation (unless the shadow buffer is shown), light
    // scatter, the screen motion blur of a lone view and the anti-aliasing.
    void ApplyFinishingPasses(qelRenderView& view);
    // Makes the white shadow buffer when shadows or ambient occlusion need
    // one (else leaves none); true when made.
    bool PrepareShadowBuffer();
    // The ambient occlusion technique the mode asks for, into the buffer.
    void ApplyAmbientOcclusionPass(qelRenderView& view);
    // Every post-processing pass of the frame runs through here.
    virtual void RunPass(qelPostProcessPass& pass, qelRenderView& view);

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
    // The window's picture when the warp screen started, RGBA8 at the window
    // size: what it tints blue. Only the warp screen fills and empties it.
    qelRefCountPtr<qelRHIRenderTarget> m_lastFrame;

    float m_clearColor[3] = {0.0f, 0.0f, 0.0f};
    bool m_bWireframe = false;

    sceneSkyLayer_t m_skyLayers[MAX_SKY_LAYERS];
};

extern qelRenderScene* g_pRenderScene;

// Viewport and scissor (on) over the whole scene render size.
void qelRenderScene_SetSceneViewport();
