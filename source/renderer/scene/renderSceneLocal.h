#pragma once
// The scene renderer: the frame's visible lists (surfaces by family and
// material sort order, actors, lights, lightmap surfaces, debug volumes),
// the G-buffer with its depth pre-pass, the surface passes, the fog and
// global light state and the "WorldParams" copy. Every list is emptied, not
// freed, at the start of each view.

#include "framework/array.h"
#include "framework/stack.h"
#include "math/quaternion.h"
#include "renderer/material.h"
#include "renderer/meshFormat.h"
#include "renderer/renderView.h"
#include "renderer/sprite.h"
#include "renderer/texture.h"
#include "renderer/scene/lightmapSurface.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/sceneLight.h"
#include "renderer/scene/sceneShadowCache.h"
#include "renderer/scene/sceneSurface.h"
#include "renderer/uniformBlocks.h"

// The material sort orders, as the "sort" keyword sets them.
class qelGameObjectNode;
class qelTrail;
class qelTrailEdge;
class qelLightComponent;
class qelRenderMeshComponent;
class qelSkinnedMesh;
class qelStaticMeshComponent;
struct sceneActorEffect_t;
class qelProfileItem;

// What the light volume test answers for a light-space point.
struct sceneLightSample_t {
    qelVec3 direction;
    float attenuation = 0.0f;
};

enum materialSort_t : uint32 {
    MSO_DEFAULT = 0,
    MSO_MASKED = 1,
    MSO_TRANSLUCENT = 2,
    MSO_WATER = 3,
};

// A box given by its eight corners.
struct qelBoxVolume {
    qelVec3 corners[8];
};

// The volume of the box: the product of the three edges leaving corner 0
// (corners 1, 3 and 4 are its neighbours along x, y and z).
float qelBoxVolume_Volume(const qelBoxVolume& volume);

// A decal's projection: a view with its direction, volume and world bounds.
struct sceneDecalView_t {
    qelRenderView view;
    qelVec3 direction;
    qelBoxVolume volume;
    float bounds[6];
};

// A texture projected onto whatever lies in its box (sceneDecals.cpp).
struct qelDeferredDecal {
    sceneDecalView_t projector;
    qelRefCountPtr<qelTexture> texture;
    float rotation = 0.0f;
    uint32 unseen = 0;  // passes in a row it was not drawn
    bool expireUnseen = false;
    qelScreenRect rect;
    float fadeDelay = 0.0f;  // seconds of passes before it fades
    float alpha = 1.0f;
    float age = 0.0f;
    bool fading = false;
    bool greenBlood = false;
};

class qelRenderSceneLocal : public qelRenderScene {
public:
    // Two families of four lists, by the material's sort order.
    enum surfaceList_t : int32 {
        SL_WORLD_DEFAULT,
        SL_WORLD_MASKED,
        SL_WORLD_TRANSLUCENT,
        SL_WORLD_WATER,
        SL_ACTOR_DEFAULT,
        SL_ACTOR_MASKED,
        SL_ACTOR_TRANSLUCENT,
        SL_ACTOR_WATER,
        SL_COUNT
    };
    enum actorList_t : int32 { AL_VISIBLE, AL_WEAPONS, AL_CLOAKED, AL_SHOCK, AL_OUTLINED, AL_COUNT };

    static constexpr uint32 LIST_GROWTH = 128;
    static constexpr uint32 LIGHTMAP_SURFACE_GROWTH = 64;
    static constexpr uint32 LIGHTMAP_PAGE_GROWTH = 16;

    qelRenderSceneLocal();

    void Shutdown() override;
    void Init(qelRenderView& view) override;
    void SetupView(qelRenderView& view, const qelQuat* extraRotation) override;
    float GetFlicker(const qelVec3& position) override;
    void BuildVertexLighting(qelStaticMesh* mesh, qelRefCountPtr<qelRHIBuffer>& colorBuffer, const qelBBox& bounds,
                             const qelMatrix& transform) override;
    void AddStaticMesh(qelRenderView& view, qelStaticMesh* mesh, qelStaticMeshPlacement* placement,
                       const qelMatrix& transform, const qelBBox& bounds) override;
    void SortVisibleLists() override;
    void BeginFrame(qelRenderView& view) override;
    void DrawStaticSurfaces(qelRenderView& view) override;
    void DrawSurfacesAndDecals(qelRenderView& view) override;
    void DrawSurfacesForPass(qelRenderView& view) override;
    void UpdateUniforms() override;
    void EndFrameDebug(qelRenderView& view) override;
    void FullscreenPass(qelRefCountPtr<qelRHIRenderTarget>& target, int32 a, int32 b) override;
    void AddDeferredDecal(const qelVec3& origin, float yaw, float pitch, float rotation, float width, float height,
                          float depth, const char* textureName, bool expireUnseen, bool limitOverlap, float fadeDelay,
                          bool greenBlood) override;
    // Water to mirror, or a drawn surface whose material reflects.
    bool HasReflectionSurfaces() const override {
        return m_surfaces[SL_WORLD_WATER].Count() > 0 || m_bReflective != 0;
    }

    // The frame after the G-buffer: lighting, the forward passes and the
    // post-processing chain, at the scene render size (renderSceneFrame.cpp).
    void RenderFrame(qelRenderView& view) override;
    // The scene's stage timers start and stop through these.
    virtual void BeginTimer(qelProfileItem& item);
    virtual void EndTimer(qelProfileItem& item);

    // The lit scene from the G-buffer: the shadow and occlusion mask, the
    // base light, then the lightmaps and the lights (sceneDeferredLighting.cpp).
    virtual void DrawDeferredLighting(qelRenderView& view);
    // Draws the bound program over the lit scene (unit 1 the scene colour,
    // unit 0 the G-buffer's depth) and copies the result back.
    virtual void ApplySceneProgram();
    void DrawDeferredFog();

    // Passes whose drawing comes with their own subsystems; each runs at its
    // place in the frame, drawn by its subsystem's own file.
    virtual void DrawShadowMaps(qelRenderView& view);
    // The baked lighting over the lit scene (sceneLightmap.cpp).
    virtual void DrawLightmaps(qelRenderView& view);
    // One additive pass per light of the light stack, each limited to the
    // light's rectangle (sceneDeferredLights.cpp).
    virtual void DrawLights(qelRenderView& view);
    virtual void DrawFlatShadows(qelRenderView& view);
    // The water seen through: into a scene-size target, then blended over
    // the scene colour (sceneWaterRefraction.cpp).
    virtual void DrawWaterRefraction(qelRenderView& view);
    void DrawRefractedWater(qelStack<sceneSurface_t>& water);
    // The refraction map, or plain white where it did not load.
    static qelRHITexture* RefractionMap();
    // Water records the refraction pass has drawn, for tests and statistics.
    uint32 m_refractedWaterDraws = 0;
    // The cloud layers, 15 down to 0, and the sun spot (sceneSky.cpp).
    virtual void DrawSky(qelRenderView& view);
    // The sun spot of regions open to the sky; the light scatter's pre-pass
    // draws it too.
    void DrawSunSpot(qelRenderView& view);
    // The camera's turn without its place; a level camera is tipped by a
    // hundredth of a degree so the planes are never seen edge on.
    static qelMatrix SkyModelView(const qelRenderView& view);
    static bool SkyLayerDrawn(const sceneSkyLayer_t& layer);
    virtual void DrawSkyLayer(const qelRenderView& view, int32 index, qelRHIShader& program);
    virtual void DrawParticles(qelRenderView& view);
    virtual void DrawTrails(qelRenderView& view);
    virtual void DrawShockedActors(qelRenderView& view);
    virtual void DrawLensFlares(qelRenderView& view);
    virtual void DrawCloakedActors(qelRenderView& view);
    virtual void DrawViewWeapons(qelRenderView& view);
    virtual void DrawWeaponScope(qelRenderView& view);
    // The sun mask the light-scatter pass reads (sceneLightScatter.cpp).
    virtual void DrawLightScatterMask(qelRenderView& view);
    // The exposures the saturation and the bloom passes damp themselves by:
    // the lit scene's brightest channel mean, a frame late
    // (sceneAutoExposure.cpp).
    virtual void UpdateAutoExposure(float& saturationExposure, float& bloomExposure);
    virtual void DrawEdgeOutlines(qelRenderView& view);

    // Occlusion queries (sceneOcclusion.cpp).
    bool UseOcclusionQueries() override;
    bool BeginOcclusionQueries(qelRenderView& view) override;
    bool QueryVolumeOcclusion(qelRenderView& view, qelRHIOcclusionQuery* query, const qelFrustum& volume) override;
    bool QueryBoxOcclusion(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box) override;
    void QueryActorOcclusion(qelRenderView& view) override;
    bool IsOcclusionVisible(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box,
                            float margin) override;
    void FinishOcclusionQueries(qelRenderView& view) override;
    void QueryShadowOcclusion(qelRenderView& view);
    void ResetShadowQueriesAtView(qelRenderView& view);

    // Sun shadows through shadow maps (sceneShadowMaps.cpp).
    void AddShadowCaster(qelRenderView& view, qelActor* actor) override;
    void AddStaticShadowCaster(const void* cacheKey, qelStaticMesh* mesh, const qelBBox& bounds,
                               const qelMatrix& transform, float extrusion) override;
    void BuildShadowVolumes(qelRenderView& view);
    void DrawShadowCasterMask(qelRenderView& view);
    void DrawStaticShadowMaps(qelRenderView& view, qelRHIRenderTarget& accumulation, qelRHITexture* depthSource);
    void DrawActorShadowMaps(qelRenderView& view, qelRHIRenderTarget& accumulation, qelRHITexture* depthSource);
    // A cached caster culled this frame, or hidden behind the level from
    // afar, is passed over.
    bool SkipCachedCaster(qelRenderView& view, const shadowCaster_t& caster, const shadowCacheEntry_t* entry);
    void CacheShadowMap(const shadowCaster_t& caster, const qelRenderView& lightView, qelRHITexture* map);
    // The sun view fitted to the bounds and a cleared map of its size.
    void SetupShadowMapView(qelRenderView& lightView, qelRefCountPtr<qelRHIRenderTarget>& target,
                            const qelBBox& bounds, bool fullResolution);
    void SetCaptureState(bool scissor);
    void DrawStaticMeshDepth(qelStaticMesh& mesh, const qelMatrix& transform);
    void DrawComponentDepth(const qelRenderMeshComponent& component);
    void FinishShadowMap(qelRenderView& view, const qelFrustum& volume, bool farClipped,
                         qelRHIRenderTarget& accumulation, bool skinned, const qelRenderView& lightView,
                         qelRHITexture* depthSource, qelRHITexture* map);
    void ProjectShadowMap(qelRenderView& view, const qelFrustum& volume, bool farClipped,
                          qelRHIRenderTarget& accumulation, bool skinned, const qelRenderView& lightView,
                          qelRHITexture* depthSource, qelRHITexture* map);
    // Marks the volume's pixels in the stencil buffer (the count leaves 128).
    virtual void StencilShadowVolume(qelRenderView& view, const qelFrustum& volume, bool farClipped);
    virtual void DrawShadowVolume(const qelFrustum& volume);
    void PresentShadows(qelRHIRenderTarget& accumulation);

    // Actors (sceneActor.cpp): the list each enters and its surface records.
    void AddActors(qelRenderView& view, qelActor* actor) override;
    void AddActorMesh(qelRenderView& view, qelActor& actor, qelSkinnedMesh& mesh);
    void AddActorStaticMesh(qelRenderView& view, qelActor& actor, qelStaticMeshComponent* component);
    // The margin an actor's box is granted by the occlusion test: a
    // sixteenth of its radius, within 8..512.
    static float ActorOcclusionMargin(const qelBBox& bounds);
    bool WithinDrawDistance(const qelRenderView& view, const qelActor& actor) const;
    // The flat shadows' and shadow maps' box of an actor; false for one that
    // casts none.
    static bool GetActorShadowBounds(const qelActor& actor, qelBBox& bounds);
    // The matrix that lays an actor's model flat on the floor under it,
    // sheared along the sun; false when it casts no flat shadow.
    bool FlatShadowMatrix(const qelActor& actor, qelMatrix& out) const;
    void DrawActorFlatShadow(qelActor& actor);
    // A skinned model for a depth-only pass: the transform and up to 128 skin
    // matrices, each opaque section drawn.
    void DrawSkinnedMeshDepth(qelSkinnedMesh& mesh, const qelMatrix& transform, const sceneSkinMatrices_t& skin);

    void DrawSurfaceList(qelStack<sceneSurface_t>& list, bool deferred);
    void DrawSurfaceListDepth(qelStack<sceneSurface_t>& list);
    void DrawDepthPrepass();
    // Whether the frame draws the depth pre-pass: every view but the plain
    // wireframe one (pen and ink keeps it, its wires outline only what is in
    // front). What blends into the scene by depth needs it.
    bool HasDepthPrepass() const;
    virtual void DrawTransparentSurfaces(qelRenderView& view);
    virtual void DrawActorDebug(qelRenderView& view);
    // measure: sum the last frame's GPU times and step the scale; else only
    // upload the scene size.
    void UpdateResolutionScale(bool measure);

    // Deferred decals (sceneDecals.cpp). The pass: removals, ages and fades,
    // then the visible ones projected into the G-buffer's colour.
    void DrawDeferredDecals(qelRenderView& view);
    // The pass's bookkeeping: removes the faded and the long unseen, ages
    // the rest and gathers the visible into m_visibleDecals; answers the
    // oldest visible decal that is not fading (null for none).
    qelDeferredDecal* UpdateDecals(const qelRenderView& view);
    // Whether the decal is masked by its volume in the stencil buffer
    // rather than drawn in its scissor rectangle alone.
    static bool DecalUsesStencil(const qelRenderView& view, const qelDeferredDecal& decal);
    void SetupDecalStencil(qelRenderView& view, const qelDeferredDecal& decal);
    void DrawDecalDebug(qelRenderView& view);
    void FreeDecals();
    // Particles (sceneParticles.cpp). The alpha faded by the distance from
    // the view against the far distance D, by the definition's visibility
    // type; clamped to 0..1.
    static float ParticleDistanceAlpha(int32 visibilityType, float alpha, float farDistance, float distance);
    // The program's softening distance for a particle of that scale.
    static float ParticleSoftness(float scale, float softness);
    // How far a started particle has come, -(delay / life); 1 without life left.
    static float ParticleProgress(const qelParticle& particle);
    // The sprite frame's quad (or four mirrored quarters) into the batch,
    // in the particle's x-z plane.
    static void AddParticleQuad(const qelSprite::frame_t& frame, bool mirrored, const qelColor4b& color);
    // One particle of the pass; false when it was not drawn.
    bool DrawParticle(qelRenderView& view, qelParticle& particle);
    void AddParticleLight(qelRenderView& view, qelParticle* particle) override;
    // Trails (sceneTrails.cpp). Whether the trail's times let it be drawn
    // (the cross-sections divide by them).
    static bool TrailIsDrawable(const qelTrail& trail);
    // The cross-section of one edge into the batch.
    static void AddTrailCrossSection(const qelTrail& trail, const qelTrailEdge& edge);
    // The bands from the newest edge back while both ends live; each drawn
    // when asked, else left in the batch.
    static void AddTrailBands(const qelTrail& trail, bool draw);
    static void BuildTrailBases(const qelRenderView& view, qelTrail& trail);
    void DrawTrail(qelRenderView& view, qelTrail& trail);
    // Gathered by the particle pass, emptied by BeginFrame.
    qelStack<qelGameObjectNode*> m_trailLists{LIST_GROWTH};
    qelStack<qelParticle*> m_lensFlareSources{LIST_GROWTH};
    static constexpr uint32 MAX_DECALS = 1024;
    static constexpr uint32 DECAL_UNSEEN_LIMIT = 500;
    qelArray<qelDeferredDecal*> m_decals{64};
    qelStack<qelDeferredDecal*> m_visibleDecals{LIST_GROWTH};

    static void InitDecalView(sceneDecalView_t& decal);
    // An orthographic projector at the origin looking along yaw and pitch,
    // width x height across and depth deep.
    static void SetupDecalView(sceneDecalView_t& decal, const qelVec3& origin, float yaw, float pitch, float width,
                               float height, float depth);

    // The list a surface of the given family (actor or world) and material
    // sort order goes to.
    static surfaceList_t ListFor(bool actor, uint32 sort);
    // The light's volume at the light-space point q: false outside it. A box
    // light leaves q with its absolute values.
    static bool TestLightVolume(const qelLightComponent& light, qelVec3& q, sceneLightSample_t& out);
    // The vertex colours (RGBA8, R in the low byte) of vertices placed by
    // transform: the scene's ambience, then every vertex light near bounds.
    void LightVertices(const qelMeshFormat::staticVertex_t* vertices, int32 count, const qelBBox& bounds,
                       const qelMatrix& transform, uint32* colors) const;
    void SampleLighting(const qelVec3& point, const qelBBox& bounds, sceneLighting_t& out);
    // The light the surface programs take for a sampled record (see
    // renderSceneLighting.cpp).
    sceneLighting_t ShadingLight(const sceneLighting_t& sampled) const;
    static bool MeshHasBlendedSections(const qelStaticMesh* mesh);
    void UploadGlobalLight(const float direction[3], const float directionColor[4], const float ambience[4]);

    // Baked lighting (sceneLightmap.cpp).
    void LoadLightmaps(qelBlockArchive pages) override;
    lightmapSurface_t* AddLightmapSurface(int32 page, qelRHIBuffer* vertexBuffer, qelRHIBuffer* indexBuffer) override;

    // Dynamic lights (sceneDeferredLights.cpp).
    // False when the view origin lies within the light's bounds grown by 64
    // (the light may cover the whole screen).
    bool GetLightScreenRect(qelRenderView& view, const sceneLight_t& light, qelScreenRect& rect);
    void DrawLightRects(qelRenderView& view);
    // Light space to world: the extents, then turns about z, y and x, then
    // the origin.
    static qelMatrix LightToWorld(const sceneLight_t& light);
    // A light whose volume cannot be inverted lights nothing.
    static bool LightIsDrawable(const sceneLight_t& light);

    qelStack<sceneSurface_t> m_surfaces[SL_COUNT];
    qelStack<qelActor*> m_actors[AL_COUNT];
    qelStack<sceneLight_t> m_lights;
    qelStack<lightmapSurface_t> m_lightmapSurfaces;
    qelStack<qelBoxVolume> m_debugVolumes;
    // The level's light components, in the order they spawned.
    qelArray<qelLightComponent*> m_lightComponents{64};

    // Set when a drawn surface's material reflects.
    uint8 m_bReflective = 0;

    float m_fogColor[3] = {0, 0, 0};
    float m_fogFar = 0.0f;
    float m_fogNear = 0.0f;
    uint8 m_bSunVisible = 0;
    uint8 m_bFogValid = 0;

    // The level's sun: written by its light component (the direction through
    // the pending copy, taken at each frame's start) and read by the passes.
    float m_lightDirection[3] = {0, 0, -1};
    float m_pendingLightDirection[3] = {0, 0, -1};
    float m_lightDirectionColor[4] = {0, 0, 0, 0};
    float m_lightAmbience[4] = {1, 1, 1, 1};
    float m_lightmapBrightness = 2.0f;
    // A further sun vector the sun light keeps at zero.
    float m_sunFurther[3] = {0, 0, 0};
    // The level's lightmap pages, by page number.
    qelArray<qelRefCountPtr<qelRHITexture>> m_lightmapPages{LIGHTMAP_PAGE_GROWTH};
    // Set while a pre-pass (the light scatter's sky) draws the scene for
    // another purpose: no lightmaps, no occlusion pass.
    uint32 m_bSubRender = 0;
    // Raises the sun point of the sky and of the scatter pre-pass; no sky
    // sets it yet.
    float m_skyHeight = 0.0f;

    // The camera of the last SetupView: the pitch and roll turned as the
    // scene looks (negated), the tangents of half the field of view.
    float m_viewWidth = 0.0f;
    float m_viewHeight = 0.0f;
    float m_viewAspect = 0.0f;
    float m_zNear = 0.0f;
    float m_zFar = 0.0f;
    float m_viewYaw = 0.0f;
    float m_viewPitch = 0.0f;
    float m_viewRoll = 0.0f;
    qelVec3 m_viewOrigin;
    float m_fov = 0.0f;
    float m_tangent = 0.0f;
    float m_tangentY = 0.0f;
    float m_tangentX = 0.0f;
    qelQuat m_cameraRotation;

    worldParams_t m_worldParams = {};
    double m_deferredDecalTime = 0.0;
    qelRefCountPtr<qelMaterial> m_shockMaterial;
    // The auto exposure's read-back of the frame's brightness.
    qelRefCountPtr<qelRHIBuffer> m_readBackBuffer;
    // The deferred lighting's and the light scattering's own targets.
    qelRefCountPtr<qelRHIRenderTarget> m_lightingTargets[2];

    // Occlusion: whether this view uses queries (none may begin while
    // m_bSubRender is set); whether a pass is open, and when it began
    // (performance counter).
    uint8 m_bOcclusionActive = 0;
    bool m_bOcclusionPassOpen = false;
    uint64 m_occlusionStart = 0;
    sceneShadowCache_t m_shadowCache;

    // The frame's shadow casters, the sun direction the shadows use, the
    // casters' own pixels while the shadow step runs, the cached maps' GPU
    // memory, and the shadow steps run (for tests).
    qelStack<shadowCaster_t> m_shadowCasters{LIST_GROWTH};
    qelStack<actorShadowCaster_t> m_actorShadowCasters{LIST_GROWTH};
    qelVec3 m_shadowSunDirection;
    qelRefCountPtr<qelRHIRenderTarget> m_casterMask;
    uint64 m_shadowCacheBytes = 0;
    bool m_bShadowCacheFullWarned = false;
    uint32 m_shadowSteps = 0;

private:
    // Steps of RenderFrame, in the order they run.
    void DownsampleDepth();
    void DrawLitScene(qelRenderView& view);
    void DrawReflections(qelRenderView& view);
    void DrawIntoGBufferColor();
    void DrawSkyPass(qelRenderView& view);
    void DrawEffects(qelRenderView& view);
    void DrawNormals();
    void DrawWeapons(qelRenderView& view);
    void FinishFrame(qelRenderView& view);
    // Steps of DrawDeferredLighting.
    void DrawLightingMask(qelRenderView& view);
    void DrawBaseLight();
    void EndLighting();

    bool PrepareSurfaceDraw(const sceneSurface_t& surf);
    void DrawSurface(const sceneSurface_t& surf, bool withColorStream);
    void BindListProgram(const sceneSurface_t& surf, bool deferred);
    void UploadSurfaceLight(const sceneSurface_t& surf);
    void UploadObjectParams(const sceneSurface_t& surf, const sceneSkinMatrices_t& skin, bool withPrevious);
    void UploadStaticParams(const sceneSurface_t& surf);
    void EmptyLists();
    qelMaterial* ActorMaterial(const qelActor& actor, qelMaterial* own, bool staticMesh) const;
    static surfaceList_t EffectList(bool actor, const qelMaterial& material, bool applies,
                                    const sceneActorEffect_t& effect, bool& colorOverride);
    static const qelRenderMeshComponent* ListedRenderMesh(const qelActor& actor);
    void DrawActorSections(const qelRenderMeshComponent& component, bool effectOnly,
                           const sceneActorEffect_t& effect);
    static void DrawSkinnedSection(const sceneSurface_t& surf);
    bool DrawOutlineMask(qelRenderView& view, const qelActor& actor, qelRHIRenderTarget* target,
                         qelRHIShader* skinnedDepth, qelRHIShader* staticDepth);
    void DrawOutlineEdges(const qelActor& actor, qelRHIRenderTarget* target, qelRHIShader* edges);
    void DrawViewWeapon(qelRenderView& view, qelActor& actor);
};

extern qelRenderSceneLocal g_renderSceneLocal;

// Whether the record's buffers exist and hold its counts; the first that
// does not fails its assertion.
bool SceneSurface_CheckBuffers(const sceneSurface_t& surf);
// The first count the record's buffers do not hold, as a condition text;
// null when they hold them all.
const char* SceneSurface_BufferFault(const sceneSurface_t& surf);
// Outlines a rectangle given in window pixels (y down) with four lines in
// the colour, over the whole window.
void qelRenderScene_DrawScreenRect(const qelScreenRect& rect, const qelColor4b& color);
// The level editor draws the scene without the game's effects and weapons.
bool qelRenderScene_InEditor();
// One of the renderer's built-in override materials ("_wireframe" ...).
qelMaterial* qelRenderScene_BuiltInMaterial(const char* name);
// The named program when it was built from a source of its own and linked;
// null otherwise.
qelRHIShader* qelRenderScene_OwnProgram(const char* name);
