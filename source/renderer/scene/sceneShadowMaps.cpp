// Sun shadows through shadow maps: the frame's caster lists, their sun
// volumes, one orthographic map a caster (static maps kept in the cache
// until the level is left), each projected into an accumulation target
// where the stencil marks its volume, and the accumulation folded into the
// scene's shadow mask.

#include <cmath>

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/region.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"

namespace {

// Capture, mask and projection each come as a pair, one program for static meshes and one for
// skinned ones. The caller binds the right one before drawing, as the depth drawing helpers below
// never choose a program themselves.
constexpr const char* PROGRAM_CAPTURE = "progs/shadow/shadowCapture";
constexpr const char* PROGRAM_CAPTURE_SKINNED = "progs/shadow/shadowCapture_skinned";
constexpr const char* PROGRAM_MASK = "progs/shadow/shadowMask";
constexpr const char* PROGRAM_MASK_SKINNED = "progs/shadow/shadowMask_skinned";
constexpr const char* PROGRAM_PROJECT = "progs/shadow/shadowProject";
constexpr const char* PROGRAM_PROJECT_SKINNED = "progs/shadow/shadowProject_skinned";
constexpr const char* PROGRAM_PRESENT = "progs/shadow/shadowPresent";
// Each program the step binds by name belongs in this list, since ProgramsPresent checks only what
// is listed here.
constexpr const char* SHADOW_PROGRAMS[] = {PROGRAM_CAPTURE, PROGRAM_CAPTURE_SKINNED, PROGRAM_MASK,
                                           PROGRAM_MASK_SKINNED, PROGRAM_PROJECT, PROGRAM_PROJECT_SKINNED,
                                           PROGRAM_PRESENT};
constexpr uint32 OPAQUE_WHITE = 0xFFFFFFFF;
// The middle of the 8-bit stencil range, so that counting a volume's faces can go up or down from
// it without reaching either end. A pixel that still holds 128 after the counting lies outside the
// volume.
constexpr int32 STENCIL_BASE = 128;
// A cached volume this near the camera is drawn whatever its query says.
constexpr float CACHED_VOLUME_MARGIN = 64.0f;

bool BoundsFinite(const qelBBox& bounds) { return bounds.min.IsFinite() && bounds.max.IsFinite(); }

// Checked before any state is changed, so the step is either drawn whole or not at all. One
// missing program is enough to drop it.
bool ProgramsPresent() {
    for (const char* name : SHADOW_PROGRAMS) {
        if (!qelRenderScene_OwnProgram(name)) return false;
    }
    return true;
}

// Returns null when the program is missing, in which case the previous program stays bound.
// Callers that set uniforms test the result first.
qelRHIShader* BindShadowProgram(const char* name) {
    qelRHIShader* program = qelRenderScene_OwnProgram(name);
    if (program) program->Bind();
    return program;
}

// The matrix stack is shared between the sun views and the camera. Each capture leaves the sun's
// matrices in it, so ProjectShadowMap has to load the camera's again before it draws the volume.
void LoadMatrices(const qelRenderView& view) {
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
}

// Puts the three minimum coordinates first and the three maximum ones after them, the layout
// handed to TestBoundingBox.
void BoxToFloats(const qelBBox& bounds, float box[6]) {
    const float values[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    for (int32 i = 0; i < 6; i++) box[i] = values[i];
}

qelBoxVolume DebugVolume(const qelFrustum& volume) {
    qelBoxVolume box;
    for (int32 i = 0; i < qelFrustum::NUM_CORNERS; i++) box.corners[i] = volume.corners[i];
    return box;
}

}  // namespace

// Sorts an actor into one of two lists. A static mesh goes to the list the level's meshes use, and
// anything else with a render mesh component goes to the actor list. Only candidates are gathered
// here: the volumes are built, and the culling against them is done, later in BuildShadowVolumes.
void qelRenderSceneLocal::AddShadowCaster(qelRenderView& view, qelActor* actor) {
    if (!actor || (actor->Flags & AF_HIDDEN)) return;
    qelBBox bounds;
    if (!GetActorShadowBounds(*actor, bounds)) return;
    // Broken bounds would give a volume and a map of non-numbers.
    if (!BoundsFinite(bounds) || !actor->vOrigin.IsFinite()) return;
    // Measured from the centre of the bounds and compared squared, which saves a root. The limit
    // is 4096 x 4096, so a caster at exactly 4096 units is still taken.
    if (bounds.Center().DistanceSq(view.m_origin) > SHADOW_CASTER_RANGE_SQ) return;
    const auto* staticMesh = static_cast<const qelStaticMeshComponent*>(actor->m_pStaticMeshComponent);
    if (staticMesh && staticMesh->Mesh()) {
        const qelRHIOcclusionQuery* query = staticMesh->OcclusionQuery();
        if (query && query->m_bLastOccluded) return;
        // The null key keeps an actor's static mesh out of the cache, which has no way to notice
        // that the actor has moved. Its map is drawn anew each frame.
        AddStaticShadowCaster(nullptr, staticMesh->Mesh(), bounds, staticMesh->Transform(),
                              staticMesh->SunLightShadowClipPlane());
        // An actor with a static mesh ends here, so it can't also enter the actor list and be
        // shadowed twice.
        return;
    }
    const auto* component = static_cast<const qelRenderMeshComponent*>(actor->m_pRenderMeshComponent);
    if (!component) return;
    if (component->OcclusionQuery() && component->OcclusionQuery()->m_bLastOccluded) return;
    const auto* world = static_cast<const qelWorldComponent*>(actor->m_pWorldComponent);
    const qelRegion* region = world ? world->Region() : nullptr;
    actorShadowCaster_t* caster = m_actorShadowCasters.PushNew();
    *caster = actorShadowCaster_t();
    caster->component = component;
    caster->bFullResolution = (actor->Flags & AF_FULLSHADOWRESOLUTION) != 0;
    caster->origin = actor->vOrigin;
    // Without a region the height and the floor normal are only placeholders, and the first
    // argument says so. The sun's z is taken from the scene's own light direction, not from the
    // reshaped one the shadow volumes are turned by.
    caster->extrusion = qelRenderScene_ActorShadowExtrusion(
        region != nullptr, component->RenderSet().bounds.min.z, world ? world->floorHeight : 0.0f,
        region ? region->m_floorPlane.normal.z : 1.0f, m_lightDirection[2]);
    caster->bounds = bounds;
}

// Shared by actors, which pass a null key, and by callers with a key under which the map may be
// kept. The bounds are tested again here because not each caller comes through AddShadowCaster.
// The volume stays unset until BuildShadowVolumes fills it.
void qelRenderSceneLocal::AddStaticShadowCaster(const void* cacheKey, qelStaticMesh* mesh, const qelBBox& bounds,
                                                const qelMatrix& transform, float extrusion) {
    if (!mesh || !BoundsFinite(bounds)) return;
    shadowCaster_t* caster = m_shadowCasters.PushNew();
    *caster = shadowCaster_t();
    caster->mesh = mesh;
    caster->transform = transform;
    caster->bounds = bounds;
    caster->extrusion = extrusion;
    caster->cacheKey = cacheKey;
}

// Needs m_shadowSunDirection to be set already. One orientation serves all casters, as they share
// the sun. A static caster's volume is built about the centre of its bounds, an actor's about the
// actor's origin.
void qelRenderSceneLocal::BuildShadowVolumes(qelRenderView& view) {
    const qelMatrix orientation = qelRenderScene_SunVolumeOrientation(m_shadowSunDirection);
    for (shadowCaster_t* caster = m_shadowCasters.Begin(); caster != m_shadowCasters.End(); caster++) {
        caster->bFarClipped = qelRenderScene_BuildSunShadowVolume(view, caster->bounds, orientation,
                                                                  caster->bounds.Center(), caster->extrusion,
                                                                  caster->volume);
        // The caster is emptied but stays in the list, because SkipCachedCaster still has to see
        // its key to reset the query of its cache entry. The loops that draw must therefore test
        // for a null mesh.
        if (!view.TestHexahedron(caster->volume.corners)) caster->mesh = nullptr;
    }
    bool anyActor = false;
    for (actorShadowCaster_t* caster = m_actorShadowCasters.Begin(); caster != m_actorShadowCasters.End(); caster++) {
        caster->bFarClipped = qelRenderScene_BuildSunShadowVolume(view, caster->bounds, orientation, caster->origin,
                                                                  caster->extrusion, caster->volume);
        if (!view.TestHexahedron(caster->volume.corners)) caster->component = nullptr;
        anyActor = anyActor || caster->component;
    }
    // Actors have no cache entries to look after, so once all of them are culled the list can go
    // and the later loops have nothing to walk.
    if (!anyActor) m_actorShadowCasters.Clear();
}

// Runs the whole step in a fixed order: sun direction, volumes, caster mask, then a map and a
// projection for each caster, and last the fold into the shadow buffer. The volumes and the map
// views depend on the direction, and the projection reads the caster mask, so neither can move
// later.
void qelRenderSceneLocal::DrawShadowMaps(qelRenderView& view) {
    if (!r_shadowmaps.GetBool()) return;
    if (m_shadowCasters.Count() == 0 && m_actorShadowCasters.Count() == 0) return;
    m_shadowSunDirection = qelRenderScene_ShadowSunDirection(m_lightDirection);
    // Without a sun, or a program of the step, nothing is shadowed: the
    // mask stays as the ambient occlusion left it.
    if (m_shadowSunDirection.UnitSq() == 0.0f || !ProgramsPresent()) return;
    if (!m_gBuffer.IsValid() || !m_shadowBuffer.IsValid()) return;
    // Read before the timer is started again, so that the choice of resolution below rests on a
    // finished measurement and not on the one in progress.
    const double lastMilliseconds = g_shadowTime.GetMilliseconds();
    BeginTimer(g_shadowTime);
    m_shadowSteps++;
    BuildShadowVolumes(view);
    DrawShadowCasterMask(view);
    const bool half = qelRenderScene_ShadowHalfResolution(lastMilliseconds);

    qelRHIState* state = qelRHI::cState;
    // DrawShadowCasterMask leaves depth writes off. They have to be on again before the first map
    // is set up, because a depth clear has no effect while depth writes are masked.
    state->SetDepthMask(1);
    state->SetDepthTest(true);
    state->SetStencil(true);
    state->SetStencilMask(255);
    // At half resolution both sides are shifted by one, so 1920 x 1080 becomes 960 x 540 and an
    // odd side loses its last pixel. The depth texture read by the projection is picked by the
    // same flag further down.
    const int32 shift = half ? 1 : 0;
    qelRefCountPtr<qelRHIRenderTarget> accumulation = qelRenderTargetCache::GetRenderTarget(
        g_sceneRenderSize.width >> shift, g_sceneRenderSize.height >> shift, RBB_COLOR);
    accumulation->AttachColor(
        0, qelRenderTargetCache::GetTexture(accumulation.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR), RTPF_RGBA8, 0);
    state->BindRenderTarget(accumulation.Get());
    // White stands for no shadow. Pixels that no caster's projection touches keep it, and the
    // shadows of all casters gather in this one target.
    state->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    state->Clear(RBB_COLOR);

    qelRHITexture* depthSource = half ? HalfDepthTexture() : GBufferTexture(GBUFFER_DEPTH);
    DrawStaticShadowMaps(view, *accumulation, depthSource);
    DrawActorShadowMaps(view, *accumulation, depthSource);
    PresentShadows(*accumulation);

    // Drops this step's reference to the mask target, which is fetched anew from the cache the
    // next time the step runs.
    m_casterMask = nullptr;
    EndTimer(g_shadowTime);
}

// Folds the accumulation, at full or half size, into the shadow buffer at the scene's size. The
// result is blended with what the buffer already holds, because the ambient occlusion was written
// there earlier and must survive.
void qelRenderSceneLocal::PresentShadows(qelRHIRenderTarget& accumulation) {
    qelRHIState* state = qelRHI::cState;
    // The stencil was switched on in DrawShadowMaps and is switched off by ProjectShadowMap. If
    // each caster was skipped no projection ran, so it has to be switched off here as well.
    state->SetStencil(false);
    qelRenderScene_SetSceneViewport();
    // The last rectangle set may be that of a small shadow map, so it is widened to the scene
    // before the scissor is switched on.
    state->SetScissorRect(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
    state->SetScissor(true);
    state->BindRenderTarget(m_shadowBuffer.Get());
    if (qelRHIShader* present = BindShadowProgram(PROGRAM_PRESENT)) {
        present->SetVec3("uShadowSunLightDirection", &m_shadowSunDirection.x);
    }
    state->SetBlend(true);
    state->SetBlendFunc(RBF_COLOR, RBF_ZERO, RBF_COLOR, RBF_ZERO);
    PostProcess_BindUnit(2, GBufferTexture(GBUFFER_VELOCITY));
    PostProcess_BindUnit(1, m_casterMask.IsValid() ? m_casterMask->m_colorTextures[0].Get() : nullptr);
    PostProcess_BindUnit(0, accumulation.m_colorTextures[0].Get());
    DrawFullScreenQuad(OPAQUE_WHITE);
    state->SetDepthFunc(RCF_LEQUAL);
    state->SetBlend(false);
    state->ResetTextureUnits();
}

// True means the caster needs no drawing this frame. Casters without an entry, or whose entry has
// no query yet, are never skipped here. Nor are culled ones while queries are off, which is why
// the caller tests the mesh as well.
bool qelRenderSceneLocal::SkipCachedCaster(qelRenderView& view, const shadowCaster_t& caster,
                                           const shadowCacheEntry_t* entry) {
    if (!entry || !entry->query.IsValid() || !UseOcclusionQueries()) return false;
    if (!caster.mesh) {
        // The caster's volume is out of view this frame, so its query is reset and not left
        // waiting with an old result.
        entry->query->Reset();
        return true;
    }
    // A copy is grown, so the stored volume keeps its size from frame to frame. The query's result
    // is only asked for when the camera is outside the grown volume, since a test box that
    // surrounds the camera or cuts its near plane says little about visibility.
    qelFrustum grown = entry->volume;
    grown.Expand(CACHED_VOLUME_MARGIN);
    return !grown.ContainsPoint(view.m_origin) && entry->query->GetResult(0);
}

// Takes each static caster through lookup, capture if there is no entry, and projection. A map
// that goes into the cache is captured once and then reused with the light view stored beside it,
// as the projection is only right with the view the map was captured from.
void qelRenderSceneLocal::DrawStaticShadowMaps(qelRenderView& view, qelRHIRenderTarget& accumulation,
                                               qelRHITexture* depthSource) {
    for (shadowCaster_t* caster = m_shadowCasters.Begin(); caster != m_shadowCasters.End(); caster++) {
        sceneShadowCache_t::node_t* node = caster->cacheKey ? m_shadowCache.Find(caster->cacheKey) : nullptr;
        shadowCacheEntry_t* entry = node ? &node->value : nullptr;
        if (SkipCachedCaster(view, *caster, entry) || !caster->mesh) continue;
        qelRenderView lightView;
        qelRefCountPtr<qelRHITexture> map;
        if (entry) {
            map = entry->shadowMap;
            lightView = entry->lightView;
            g_renderSceneCounters.cachedStaticShadows++;
        } else {
            qelRefCountPtr<qelRHIRenderTarget> target;
            SetupShadowMapView(lightView, target, caster->bounds, false);
            SetCaptureState(true);
            LoadMatrices(lightView);
            BindShadowProgram(PROGRAM_CAPTURE);
            DrawStaticMeshDepth(*caster->mesh, caster->transform);
            // The target goes out of scope at the end of this block. This reference keeps its
            // colour texture alive for the projection below.
            map = target->m_colorTextures[0];
            if (caster->cacheKey) CacheShadowMap(*caster, lightView, map.Get());
        }
        g_renderSceneCounters.meshShadowCasters++;
        // The stencil uses this frame's volume even when the map is cached, because the volume's
        // corners are pulled in to the far plane of the current view and so change as the camera
        // moves.
        FinishShadowMap(view, caster->volume, caster->bFarClipped != 0, accumulation, false, lightView, depthSource,
                        map.Get());
    }
}

// Keeps a freshly captured map under the caster's key if it fits the memory budget. When it
// doesn't, the caller still projects the map this frame, and the caster is captured again the next
// time. Nothing is thrown out here to make room.
void qelRenderSceneLocal::CacheShadowMap(const shadowCaster_t& caster, const qelRenderView& lightView,
                                         qelRHITexture* map) {
    const auto* texture = map ? map->Get2DTexture() : nullptr;
    const uint64 side = texture ? static_cast<uint64>(texture->m_width) : 0;
    // Maps are square, so the width stands for both sides. At 2 bytes a pixel a map of 512 x 512
    // takes 524288 bytes, and 512 such maps fill the 256 MiB exactly, which the test below still
    // allows.
    const uint64 bytes = side * side * static_cast<uint64>(qelRenderScene_ShadowMapPixelBytes(map->m_pixelFormat));
    if (m_shadowCacheBytes + bytes > SHADOW_CACHE_BYTES) {
        // The flag limits the message to one, as the same casters would otherwise repeat it each
        // frame.
        if (!m_bShadowCacheFullWarned) {
            g_pSystem->Warning("DrawShadowMaps: the shadow cache holds %llu MiB; further shadows are drawn uncached\n",
                               static_cast<unsigned long long>(SHADOW_CACHE_BYTES >> 20));
            m_bShadowCacheFullWarned = true;
        }
        return;
    }
    // The query is left empty, and until one is made SkipCachedCaster lets the entry be drawn.
    shadowCacheEntry_t entry;
    entry.lightView = lightView;
    entry.shadowMap = map;
    entry.volume = caster.volume;
    entry.bytes = bytes;
    m_shadowCache.Add(caster.cacheKey, entry);
    m_shadowCacheBytes += bytes;
}

// Actor maps are captured anew each frame, since the pose can change between frames. The order
// within the loop matters: SetupShadowMapView binds and clears the map's target, and only then are
// the sun's matrices and the program loaded for drawing into it.
void qelRenderSceneLocal::DrawActorShadowMaps(qelRenderView& view, qelRHIRenderTarget& accumulation,
                                              qelRHITexture* depthSource) {
    for (actorShadowCaster_t* caster = m_actorShadowCasters.Begin(); caster != m_actorShadowCasters.End();
         caster++) {
        if (!caster->component) continue;
        qelRenderView lightView;
        qelRefCountPtr<qelRHIRenderTarget> target;
        SetupShadowMapView(lightView, target, caster->bounds, caster->bFullResolution);
        SetCaptureState(false);
        LoadMatrices(lightView);
        BindShadowProgram(PROGRAM_CAPTURE_SKINNED);
        DrawComponentDepth(*caster->component);
        g_renderSceneCounters.actorShadowCasters++;
        FinishShadowMap(view, caster->volume, caster->bFarClipped != 0, accumulation, true, lightView, depthSource,
                        target->m_colorTextures[0].Get());
    }
}

// The common end of both caster loops. The camera's view block is uploaded again first, because
// SetupShadowMapView replaced it with the sun's and the projection works from the camera. The
// counter goes up for each projected map, static or skinned, cached or new.
void qelRenderSceneLocal::FinishShadowMap(qelRenderView& view, const qelFrustum& volume, bool farClipped,
                                          qelRHIRenderTarget& accumulation, bool skinned,
                                          const qelRenderView& lightView, qelRHITexture* depthSource,
                                          qelRHITexture* map) {
    view.UploadViewBlock();
    if (r_showsunshadowvolumes.GetBool()) m_debugVolumes.Push(DebugVolume(volume));
    ProjectShadowMap(view, volume, farClipped, accumulation, skinned, lightView, depthSource, map);
    g_renderSceneCounters.visibleShadowCells++;
}

// Sets the depth, blend and cull state in full, so that a capture doesn't depend on what the
// previous caster's projection left behind. With culling off both sides of a surface reach the
// map, and thin or open meshes cast from either side.
void qelRenderSceneLocal::SetCaptureState(bool scissor) {
    qelRHIState* state = qelRHI::cState;
    state->SetDepthTest(true);
    state->SetBlend(false);
    state->SetDepthMask(1);
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthFunc(RCF_LEQUAL);
    state->SetCull(false);
    state->SetCullFace(RCM_BACK);
    state->SetScissor(scissor);
}

// Fits the sun view to the bounds, then picks the map's side from the extent that view reports, so
// the view has to come first. On return the target is bound and cleared, and the view block holds
// the sun's view until FinishShadowMap puts the camera's back.
void qelRenderSceneLocal::SetupShadowMapView(qelRenderView& lightView, qelRefCountPtr<qelRHIRenderTarget>& target,
                                             const qelBBox& bounds, bool fullResolution) {
    const float extent = qelRenderScene_SetupShadowMapView(lightView, m_shadowSunDirection, bounds);
    lightView.UploadViewBlock();
    const int32 side = qelRenderScene_ShadowMapSide(extent, fullResolution);
    const int32 format = qelRenderScene_ShadowMapFormat();
    target = qelRenderTargetCache::GetRenderTarget(side, side, RBB_COLOR | RBB_DEPTH);
    target->AttachColor(0, qelRenderTargetCache::GetTexture(target.Get(), format, RTDF_RED, RTF_LINEAR),
                        static_cast<rhiPixelFormat_t>(format), 0);
    qelRHIState* state = qelRHI::cState;
    state->BindRenderTarget(target.Get());
    state->SetScissor(true);
    state->SetScissorRect(0, 0, side, side);
    state->SetViewport(0, 0, side, side);
    // The map has a single red channel, so only the first value counts. Texels that no part of the
    // caster covers keep 1.
    state->SetClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    state->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
}

// Draws with whatever program is bound. A mesh whose materials all have the default sort goes out
// in one call, and a single section with another sort sends the whole mesh through the loop below,
// where sections are judged one by one.
void qelRenderSceneLocal::DrawStaticMeshDepth(qelStaticMesh& mesh, const qelMatrix& transform) {
    if (!mesh.m_pVertexBuffer.IsValid() || !mesh.m_pIndexBuffer.IsValid()) return;
    sceneSurface_t surf;
    surf.worldTransform = transform;
    UploadStaticParams(surf);
    bool sorted = false;
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        const qelMaterial* material = section.material.Get();
        sorted = sorted || (material && material->m_sort != MSO_DEFAULT);
    }
    qelRHIState* state = qelRHI::cState;
    if (!sorted) {
        Draw_BindWhite();
        state->DrawVertexLayout(RPT_TRIANGLES, mesh.m_pVertexBuffer.Get(), mesh.m_pIndexBuffer.Get(),
                                g_staticSurfaceLayout.elements, static_cast<int32>(g_staticSurfaceLayout.elementCount),
                                0, 0);
        return;
    }
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        qelMaterial* material = section.material.Get();
        if (!material || (material->m_flags & MTF_NODRAW)) continue;
        // Translucent and water sections cast no shadow. Either sort is enough to set the flag
        // above, so such a section can't slip through the single call.
        if (material->m_sort == MSO_TRANSLUCENT || material->m_sort == MSO_WATER) continue;
        state->SetActiveTextureUnit(0);
        // A masked section needs its own material, whose texture holds the holes. For the others
        // plain white is enough, as only their shape matters.
        if (material->m_sort == MSO_MASKED) {
            material->Bind();
        } else {
            Draw_BindWhite();
        }
        state->DrawVertexLayout(RPT_TRIANGLES, mesh.m_pVertexBuffer.Get(), mesh.m_pIndexBuffer.Get(),
                                g_staticSurfaceLayout.elements, static_cast<int32>(g_staticSurfaceLayout.elementCount),
                                section.indexCount, section.firstIndex);
    }
}

// Used for both the caster mask and the capture, with the bound program deciding what is written.
// Attached meshes take the same matrices and transform as the body, so their shadows follow its
// pose. With no matrices the pointer is null and the count 0.
void qelRenderSceneLocal::DrawComponentDepth(const qelRenderMeshComponent& component) {
    const qelArray<qelMatrix>& matrices = component.RenderSet().nodeMatrices;
    const sceneSkinMatrices_t skin = {matrices.Length() ? &matrices[0] : nullptr,
                                      static_cast<int32>(matrices.Length())};
    const qelMatrix& transform = component.RenderSet().model;
    if (component.Mesh()) DrawSkinnedMeshDepth(*component.Mesh(), transform, skin);
    for (const attachedMesh_t& attached : component.AttachedMeshes()) {
        if (attached.visible && attached.mesh.IsValid()) DrawSkinnedMeshDepth(*attached.mesh, transform, skin);
    }
}

// Marks the pixels where a caster itself is the visible surface, for the projection and the final
// fold to read. The mask takes the place of the G-buffer's colour texture for a while, so that the
// scene's depth can be tested in place.
void qelRenderSceneLocal::DrawShadowCasterMask(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    state->SetDepthMask(0);
    m_casterMask = qelRenderTargetCache::GetRenderTarget(g_sceneRenderSize.width, g_sceneRenderSize.height, RBB_COLOR);
    m_casterMask->AttachColor(0, qelRenderTargetCache::GetTexture(m_casterMask.Get(), RTPF_R8, RTDF_RED, RTF_NEAREST),
                              RTPF_R8, 0);
    state->BindRenderTarget(m_casterMask.Get());
    state->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    state->Clear(RBB_COLOR);

    // This reference keeps the G-buffer's own colour texture alive while another is attached in
    // its slot. The target is unbound before the attachment changes, both here and on the way
    // back.
    qelRefCountPtr<qelRHITexture> kept = m_gBuffer->m_colorTextures[GBUFFER_COLOR];
    state->UnbindRenderTarget();
    m_gBuffer->AttachColor(GBUFFER_COLOR, m_casterMask->m_colorTextures[0].Get(), RTPF_R8, 0);
    state->BindRenderTarget(m_gBuffer.Get());
    state->SetDrawBuffer(RTB_COLOR2);
    qelRenderScene_SetSceneViewport();
    LoadMatrices(view);
    view.UploadViewBlock();
    BindShadowProgram(PROGRAM_MASK);
    state->SetDepthTest(true);
    // The scene's depth is already in the G-buffer, so only fragments that match it exactly are
    // the visible surface. Parts of a caster hidden behind something else leave no mark.
    state->SetDepthFunc(RCF_EQUAL);
    state->SetBlend(false);
    state->SetCull(false);
    state->SetScissor(false);
    PostProcess_BindUnit(1, GBufferTexture(GBUFFER_DEPTH));
    for (shadowCaster_t* caster = m_shadowCasters.Begin(); caster != m_shadowCasters.End(); caster++) {
        float box[6];
        BoxToFloats(caster->bounds, box);
        // A caster whose mesh is still set has a visible volume, but the mesh itself may be off
        // screen with only its shadow in view. It then needs a map but no mask.
        if (!caster->mesh || !view.TestBoundingBox(box) || !caster->mesh->m_pVertexBuffer.IsValid()) continue;
        sceneSurface_t surf;
        surf.worldTransform = caster->transform;
        UploadStaticParams(surf);
        state->DrawVertexLayout(RPT_TRIANGLES, caster->mesh->m_pVertexBuffer.Get(), caster->mesh->m_pIndexBuffer.Get(),
                                g_staticSurfaceLayout.elements, static_cast<int32>(g_staticSurfaceLayout.elementCount),
                                0, 0);
    }
    BindShadowProgram(PROGRAM_MASK_SKINNED);
    for (actorShadowCaster_t* caster = m_actorShadowCasters.Begin(); caster != m_actorShadowCasters.End();
         caster++) {
        float box[6];
        BoxToFloats(caster->bounds, box);
        if (caster->component && view.TestBoundingBox(box)) DrawComponentDepth(*caster->component);
    }
    state->SetDepthFunc(RCF_LEQUAL);
    state->UnbindRenderTarget();
    m_gBuffer->Detach(GBUFFER_COLOR);
    if (kept.IsValid()) m_gBuffer->AttachColor(GBUFFER_COLOR, kept.Get(), RTPF_RGBA8, 0);
}

// Works in two passes with the accumulation in the G-buffer's colour slot, so that the G-buffer's
// depth and stencil serve them. The first draws the volume into the stencil alone, and the second
// draws a full-screen quad that shades only the marked pixels.
void qelRenderSceneLocal::ProjectShadowMap(qelRenderView& view, const qelFrustum& volume, bool farClipped,
                                           qelRHIRenderTarget& accumulation, bool skinned,
                                           const qelRenderView& lightView, qelRHITexture* depthSource,
                                           qelRHITexture* map) {
    qelRHIState* state = qelRHI::cState;
    qelRefCountPtr<qelRHITexture> kept = m_gBuffer->m_colorTextures[GBUFFER_COLOR];
    state->UnbindRenderTarget();
    m_gBuffer->AttachColor(GBUFFER_COLOR, accumulation.m_colorTextures[0].Get(), RTPF_RGBA8, 0);
    state->BindRenderTarget(m_gBuffer.Get());
    state->SetDrawBuffer(RTB_COLOR2);
    state->SetViewport(0, 0, accumulation.m_width, accumulation.m_height);

    state->SetStencil(true);
    state->SetStencilMask(255);
    state->SetClearStencil(STENCIL_BASE);
    state->Clear(RBB_STENCIL);
    state->SetScissor(false);
    // Colour and depth writes are off while the volume is drawn. It must leave the scene's depth
    // untouched, as later casters are tested against it.
    state->SetColorMask(0);
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    state->SetDepthFunc(RCF_LEQUAL);
    qelRHI::cShaderManager->BindDefaultShader();
    LoadMatrices(view);
    StencilShadowVolume(view, volume, farClipped);

    state->SetColorMask(1);
    qelRHIShader* program = BindShadowProgram(skinned ? PROGRAM_PROJECT_SKINNED : PROGRAM_PROJECT);
    if (program) {
        // The sun view's clip matrix takes scene positions into the map. For a cached map it comes
        // from the stored view, not from a newly fitted one.
        program->SetMat4("uVolumeMatrix", lightView.m_current.clip.m, false, 1);
        program->SetVec3("uLightOrigin", &lightView.m_origin.x);
        program->SetFloat("uLightFar", lightView.m_zFar);
        program->SetVec3("uShadowSunLightDirection", &m_shadowSunDirection.x);
    }
    PostProcess_BindUnit(3, GBufferTexture(GBUFFER_VELOCITY));
    PostProcess_BindUnit(2, m_casterMask.IsValid() ? m_casterMask->m_colorTextures[0].Get() : nullptr);
    PostProcess_BindUnit(1, map);
    PostProcess_BindUnit(0, depthSource);
    // A pixel passes when its count has moved away from 128. One where the faces cancelled out, or
    // where none counted, is left alone.
    state->SetStencilFuncOp(RCF_NOTEQUAL, RCF_NOTEQUAL, STENCIL_BASE, 255, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP,
                            RSO_KEEP, RSO_KEEP);
    // The quad only reads the stencil. With writes masked off a driver may
    // test the stencil before the program, whose discard would otherwise
    // make it shade every pixel of the screen and test afterwards.
    state->SetStencilMask(0);
    state->SetBlend(true);
    state->SetBlendFunc(RBF_COLOR, RBF_ZERO, RBF_COLOR, RBF_ZERO);
    DrawFullScreenQuad(OPAQUE_WHITE);

    state->SetStencilMask(255);
    state->SetBlend(false);
    // The next caster's map is cleared before SetCaptureState runs, so depth writes have to be
    // back on by then for its depth to be cleared.
    state->SetDepthMask(1);
    state->SetStencil(false);
    qelRenderScene_SetSceneViewport();
    state->ResetTextureUnits();
    state->UnbindRenderTarget();
    m_gBuffer->Detach(GBUFFER_COLOR);
    if (kept.IsValid()) m_gBuffer->AttachColor(GBUFFER_COLOR, kept.Get(), RTPF_RGBA8, 0);
    state->BindRenderTarget(&accumulation);
}

// Leaves a stencil value other than 128 where the volume encloses a visible surface. Culling is
// off so that front and back faces are counted in a single draw, one facing stepping up and the
// other down.
void qelRenderSceneLocal::StencilShadowVolume(qelRenderView& view, const qelFrustum& volume, bool farClipped) {
    qelRHIState* state = qelRHI::cState;
    state->SetCull(false);
    if (qelRenderScene_ShadowNeedsFootprint(volume, farClipped, view.m_origin)) {
        // Writes 1 wherever the volume covers the screen, at any depth. The counting that follows
        // moves that value by a few steps at most, say from 1 to 0 and back to 1, so it stays away
        // from 128 and the pixel is shaded.
        state->SetStencilFuncOp(RCF_ALWAYS, RCF_ALWAYS, 1, 255, RSO_REPLACE, RSO_REPLACE, RSO_REPLACE, RSO_REPLACE,
                                RSO_REPLACE, RSO_REPLACE);
        DrawShadowVolume(volume);
    }
    if (qelRenderScene_ShadowStencilMode(volume, view.m_origin) == SSM_DEPTH_FAIL) {
        // Counts the faces that lie behind the scene. With the camera inside the volume the near
        // face is not drawn in front of it, and counting visible faces would miss a surface
        // inside. The far face still fails the depth test there and moves the count by one.
        state->SetStencilFuncOp(RCF_ALWAYS, RCF_ALWAYS, STENCIL_BASE, 255, RSO_KEEP, RSO_DECR, RSO_KEEP, RSO_KEEP,
                                RSO_INCR, RSO_KEEP);
    } else {
        // Counts the faces in front of the scene. A surface inside the volume has only the near
        // face before it, so its count is off by one. Behind the volume both faces count and
        // cancel to 128, and in front of it neither does.
        state->SetStencilFuncOp(RCF_ALWAYS, RCF_ALWAYS, STENCIL_BASE, 255, RSO_KEEP, RSO_KEEP, RSO_DECR, RSO_KEEP,
                                RSO_KEEP, RSO_INCR);
    }
    DrawShadowVolume(volume);
}

// Called up to twice for a caster, with the stencil operation set beforehand as the only
// difference. The white colour never shows, as colour writes are masked off by then.
void qelRenderSceneLocal::DrawShadowVolume(const qelFrustum& volume) {
    Draw_BindWhite();
    Draw_DebugHexahedron(volume.corners, qelColor4b(255, 255, 255, 255), false);
}
