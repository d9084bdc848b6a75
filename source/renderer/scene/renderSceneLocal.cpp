// The scene object: its lists and state, the per-view set-up, the sorting
// and the small operations around the frame.

#include "renderer/scene/renderSceneLocal.h"

#include <algorithm>
#include <cmath>

#include "game/actors/actor.h"
#include "game/cheats/cheatFlags.h"
#include "game/gameLoop.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneResolution.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/timer.h"

namespace {

constexpr qelRHIVertexLayoutElement STATIC_ELEMENTS[] = {{0, 3, 0}, {1, 2, 12}, {3, 3, 20}};
// The node is the first of two 16-bit integers (the second is padding).
constexpr qelRHIVertexLayoutElement SKINNED_ELEMENTS[] = {{0, 3, 0}, {1, 2, 12}, {3, 3, 20}, {4, 9, 32}};
constexpr qelRHIVertexLayoutElement COLOR_ELEMENTS[] = {{SCENE_VERTEX_COLOR_ATTRIBUTE, 6, 0}};

constexpr const char* SHOCK_MESH = "models/special/Shock_Map.staticmesh";
constexpr uint32 READ_BACK_BYTES = 48;

// bounds holds the three minima, then the three maxima. The result stays squared because the sort
// only compares it. For a box from (0, 0, 0) to (4, 2, 0) and an origin at zero, the centre is (2,
// 1, 0) and the result 4 + 1 + 0 = 5.
float SquaredDistanceToCentre(const qelVec3& origin, const float* bounds) {
    const float dx = (bounds[0] + bounds[3]) * 0.5f - origin.x;
    const float dy = (bounds[1] + bounds[4]) * 0.5f - origin.y;
    const float dz = (bounds[2] + bounds[5]) * 0.5f - origin.z;
    return dx * dx + dy * dy + dz * dz;
}

// A surface without a material hashes to 0, which the descending sort puts at the end of its list.
uint32 StateHash(const sceneSurface_t& surf) { return surf.material ? surf.material->m_pseudoColor : 0; }

// Brings surfaces with equal hashes next to each other. The sort is stable, so equal ones keep the
// order in which they were gathered.
void SortByStateHash(qelStack<sceneSurface_t>& list) {
    std::stable_sort(list.Begin(), list.End(), [](const sceneSurface_t& a, const sceneSurface_t& b) {
        return StateHash(a) > StateHash(b);
    });
}

void SortFarthestFirst(qelStack<sceneSurface_t>& list, const qelVec3& origin) {
    std::stable_sort(list.Begin(), list.End(), [&origin](const sceneSurface_t& a, const sceneSurface_t& b) {
        return SquaredDistanceToCentre(origin, a.bounds) > SquaredDistanceToCentre(origin, b.bounds);
    });
}

}  // namespace

// Also answers false while there is no local game.
bool qelRenderScene_InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

// The second value is the element count of the array above and must be changed along with it.
const sceneVertexLayout_t g_staticSurfaceLayout = {STATIC_ELEMENTS, 3};
const sceneVertexLayout_t g_skinnedSurfaceLayout = {SKINNED_ELEMENTS, 4};
const sceneVertexLayout_t g_vertexColorLayout = {COLOR_ELEMENTS, 1};

qelRenderSceneLocal g_renderSceneLocal;
qelRenderScene* g_pRenderScene = &g_renderSceneLocal;

// Multiplies edge lengths, so the result is the true volume only while the three edges are at
// right angles. Edges of 2, 3 and 4 give 24.
float qelBoxVolume_Volume(const qelBoxVolume& volume) {
    const qelVec3& o = volume.corners[0];
    float product = 1.0f;
    for (int32 neighbour : {1, 3, 4}) {
        const qelVec3& c = volume.corners[neighbour];
        product *= std::sqrt((c.x - o.x) * (c.x - o.x) + (c.y - o.y) * (c.y - o.y) + (c.z - o.z) * (c.z - o.z));
    }
    return product;
}

// The initialisers match SL_COUNT (eight) and AL_COUNT (five). A list added to either enum needs
// its entry here too.
qelRenderSceneLocal::qelRenderSceneLocal()
    : m_surfaces{qelStack<sceneSurface_t>(LIST_GROWTH), qelStack<sceneSurface_t>(LIST_GROWTH),
                 qelStack<sceneSurface_t>(LIST_GROWTH), qelStack<sceneSurface_t>(LIST_GROWTH),
                 qelStack<sceneSurface_t>(LIST_GROWTH), qelStack<sceneSurface_t>(LIST_GROWTH),
                 qelStack<sceneSurface_t>(LIST_GROWTH), qelStack<sceneSurface_t>(LIST_GROWTH)},
      m_actors{qelStack<qelActor*>(LIST_GROWTH), qelStack<qelActor*>(LIST_GROWTH), qelStack<qelActor*>(LIST_GROWTH),
               qelStack<qelActor*>(LIST_GROWTH), qelStack<qelActor*>(LIST_GROWTH)},
      m_lights(LIST_GROWTH),
      m_lightmapSurfaces(LIGHTMAP_SURFACE_GROWTH),
      m_debugVolumes(LIST_GROWTH) {}

// Relies on both families listing their sorts in materialSort_t order. An actor with sort 2 gives
// 4 + 2 = SL_ACTOR_TRANSLUCENT; a sort above 3 is clamped and lands in the family's water list.
qelRenderSceneLocal::surfaceList_t qelRenderSceneLocal::ListFor(bool actor, uint32 sort) {
    const int32 first = actor ? SL_ACTOR_DEFAULT : SL_WORLD_DEFAULT;
    return static_cast<surfaceList_t>(first + static_cast<int32>(std::min<uint32>(sort, MSO_WATER)));
}

// The RHI state must exist before this call, as the read-back buffer is created through it.
void qelRenderSceneLocal::Init(qelRenderView& view) {
    m_bWireframe = false;
    m_bSunVisible = 0;
    m_bFogValid = 0;
    qelRenderScene_ResetResolution();
    m_readBackBuffer = qelRHI::cState->CreatePixelBuffer(nullptr, READ_BACK_BYTES, RBU_STREAM, false);
    // The fog fields are not reset here, so the values they already hold are what gets uploaded.
    UpdateUniforms();
    // Cleared first, so that a mesh that fails to load or has no sections leaves the material null
    // rather than stale.
    m_shockMaterial = nullptr;
    qelStaticMesh* shock = g_pRenderResources ? g_pRenderResources->LoadStaticMesh(SHOCK_MESH, RBU_STATIC, false)
                                              : nullptr;
    if (shock && shock->m_sections.Length() > 0) m_shockMaterial = shock->m_sections[0].material;
}

void qelRenderSceneLocal::Shutdown() {
    for (qelStack<sceneSurface_t>& list : m_surfaces) list.Free();
    for (qelStack<qelActor*>& list : m_actors) list.Free();
    m_lights.Free();
    m_lightmapSurfaces.Free();
    m_lightmapPages.Empty();
    m_debugVolumes.Free();
    FreeDecals();
    m_shadowCasters.Free();
    m_actorShadowCasters.Free();
    m_casterMask = nullptr;
    m_shadowCache.Clear();
    m_shadowCacheBytes = 0;
    m_bShadowCacheFullWarned = false;
    m_gBuffer = nullptr;
    m_halfDepth = nullptr;
    for (qelRefCountPtr<qelRHIRenderTarget>& target : m_lightingTargets) target = nullptr;
    m_readBackBuffer = nullptr;
    m_shockMaterial = nullptr;
    // The layers' materials hold textures, which must go while the device
    // lives. The level's load has filled the layers before the play loop
    // begins the scene, so they are not reset there.
    for (sceneSkyLayer_t& layer : m_skyLayers) layer = sceneSkyLayer_t();
    // The releases above also run without a device state; only the unbinding below needs one.
    if (!qelRHI::cState) return;
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->ResetTextureUnits();
}

// The trail lists and lens flare sources are not among these; BeginFrame clears them itself.
void qelRenderSceneLocal::EmptyLists() {
    for (qelStack<sceneSurface_t>& list : m_surfaces) list.Clear();
    for (qelStack<qelActor*>& list : m_actors) list.Clear();
    m_lights.Clear();
    m_lightmapSurfaces.Clear();
    m_debugVolumes.Clear();
    m_shadowCasters.Clear();
    m_actorShadowCasters.Clear();
}

void qelRenderSceneLocal::BeginFrame(qelRenderView& view) {
    // In the editor m_bWireframe is left as it was, so the cvar and the cheat have no effect
    // there.
    if (!qelRenderScene_InEditor()) {
        // Pen and ink: black materials in white fog, outlined by the wires.
        const bool penAndInk = (qelRenderWorld_CheatFlags() & CHEAT_SUPERSOR_BLACK) != 0;
        m_bWireframe = r_wireframe.GetBool() || penAndInk;
    }
    view.UploadViewBlock();
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    // Must be read before UpdateResolutionScale below, which passes it on to the draw time
    // measurement.
    m_deferredDecalTime = g_deferredDecalTime.GetMilliseconds();
    m_trailLists.Clear();
    m_lensFlareSources.Clear();
    UpdateResolutionScale(true);

    // Comes after UpdateResolutionScale, which may change g_sceneRenderSize; the target and the
    // scissor rectangle must both use the new size.
    m_sceneColor = PostProcess_PooledTarget(g_sceneRenderSize.width, g_sceneRenderSize.height);
    g_renderSceneCounters = qelRenderSceneCounters();
    m_bReflective = 0;
    qelRHIState* state = qelRHI::cState;
    state->SetDepthTest(true);
    state->SetDepthMask(1);
    state->SetScissor(true);
    state->SetScissorRect(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);

    // Latched before UploadGlobalLight below, so the uniform block and the passes that read the
    // member agree on one direction for the frame.
    std::copy(m_pendingLightDirection, m_pendingLightDirection + 3, m_lightDirection);
    EmptyLists();
    // Only stored here; it reaches the uniform block with the next UpdateUniforms, which sends the
    // whole struct.
    m_worldParams.time = g_pTimer ? static_cast<int32>(g_pTimer->GetMS()) : 0;
    UploadGlobalLight(m_lightDirection, m_lightDirectionColor, m_lightAmbience);
    ResetShadowQueriesAtView(view);
}

// Takes its values as arguments, so a caller can upload a light other than the level's without
// touching the members. Does nothing until the uniform block exists.
void qelRenderSceneLocal::UploadGlobalLight(const float direction[3], const float directionColor[4],
                                            const float ambience[4]) {
    if (!g_globalLightParamsBlock.Get()) return;
    globalLightParams_t params = {};
    std::copy(direction, direction + 3, params.lightDirection);
    std::copy(directionColor, directionColor + 4, params.lightDirectionColor);
    std::copy(ambience, ambience + 4, params.lightAmbience);
    g_globalLightParamsBlock->Update(&params, 0, sizeof(params));
}

// Runs once the view's lists are filled. The actor translucent and water lists are not sorted and
// stay in gathering order.
void qelRenderSceneLocal::SortVisibleLists() {
    g_sortTime.Begin();
    for (surfaceList_t list : {SL_WORLD_DEFAULT, SL_WORLD_MASKED, SL_WORLD_TRANSLUCENT, SL_WORLD_WATER,
                               SL_ACTOR_DEFAULT, SL_ACTOR_MASKED}) {
        SortByStateHash(m_surfaces[list]);
    }
    // Blended surfaces are drawn back to front; the view they were gathered
    // for gives the eye.
    for (surfaceList_t list : {SL_WORLD_TRANSLUCENT, SL_WORLD_WATER}) {
        qelStack<sceneSurface_t>& surfaces = m_surfaces[list];
        // The first record's view stands for the whole list. Without one the list keeps its hash
        // order.
        if (surfaces.Count() == 0 || !surfaces[0].view) continue;
        // Being stable, this second sort leaves surfaces at equal distance in the hash order of
        // the first.
        SortFarthestFirst(surfaces, surfaces[0].view->m_origin);
    }
    g_sortTime.End();
}

// Refreshes the fog part of m_worldParams and leaves the time from BeginFrame alone. The copy is
// updated even when there is no block to upload to.
void qelRenderSceneLocal::UpdateUniforms() {
    std::copy(m_fogColor, m_fogColor + 3, m_worldParams.fogColor);
    m_worldParams.fogFar = m_fogFar;
    m_worldParams.fogNear = m_fogNear;
    if (g_worldParamsBlock.Get()) g_worldParamsBlock->Update(&m_worldParams, 0, sizeof(m_worldParams));
}

void qelRenderSceneLocal::EndFrameDebug(qelRenderView& view) {
    DrawLightRects(view);
    DrawDecalDebug(view);
}

// target is the source: its first colour texture is drawn over the scene colour that BeginFrame
// fetched. It must not be the scene colour itself, since reading a texture while rendering into it
// gives undefined results.
void qelRenderSceneLocal::FullscreenPass(qelRefCountPtr<qelRHIRenderTarget>& target, int32 a, int32 b) {
    qelRHIState* state = qelRHI::cState;
    state->BindRenderTarget(m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    state->SetScissor(true);
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetActiveTextureUnit(0);
    if (target.IsValid()) state->BindTexture(target->m_colorTextures[0].Get());
    DrawFullScreenQuad(0xFFFFFFFF);
}

void qelRenderSceneLocal::DrawActorDebug(qelRenderView& view) {
    if (!qelGame::cLocal) return;
    qelGameObjectNode& head = qelGame::cLocal->m_gameObjects;
    // The list is a ring closed by the head, which is no object itself; an empty list's head
    // points to itself. The next pointer is read after Draw, so Draw must not free its own node.
    for (qelGameObjectNode* node = head.next; node != &head; node = node->next) {
        if (node->owner && node->owner->IsKindOf("qelActor")) static_cast<qelActor*>(node->owner)->Draw(&view);
    }
}

void qelRenderSceneLocal::InitDecalView(sceneDecalView_t& decal) {
    decal.view = qelRenderView();
    decal.direction = qelVec3(0.0f, 0.0f, 0.0f);
    for (qelVec3& corner : decal.volume.corners) corner = qelVec3(0.0f, 0.0f, 0.0f);
    // The bounds start inside out so that the first corner replaces both ends: a corner at x = 5
    // gives min(1e30, 5) = 5 and max(-1e30, 5) = 5.
    for (int32 i = 0; i < 3; i++) {
        decal.bounds[i] = 1e30f;
        decal.bounds[i + 3] = -1e30f;
    }
}

// height must not be zero, as the aspect divides by it, and depth must exceed the near distance of
// 0.1. The view's fields are filled in before SetupModelView and BuildFrustum, which work from
// them.
void qelRenderSceneLocal::SetupDecalView(sceneDecalView_t& decal, const qelVec3& origin, float yaw, float pitch,
                                         float width, float height, float depth) {
    InitDecalView(decal);
    qelRenderView& view = decal.view;
    view.m_origin = origin;
    view.m_yaw = qelAngle::Wrap(yaw);
    view.m_pitch = qelAngle::Wrap(pitch);
    view.m_roll = 0.0f;
    view.m_width = width;
    view.m_height = height;
    view.m_aspect = width / height;
    view.m_fov = 45.0f;
    // The tangent of half the 45 degree field of view, about 0.414. The projection below is
    // orthographic and takes neither this nor the field of view.
    view.m_tangent = view.m_tangentY = std::tan(qelMath::PI / 8.0f);
    view.m_tangentX = view.m_tangent * view.m_aspect;
    view.m_zNear = 0.1f;
    view.m_zFar = depth;
    // The orientation has half a turn added to the yaw, while the direction below uses the yaw as
    // it is. Change the two together.
    view.m_orientation = qelQuat(view.m_pitch, 0.0f, qelAngle::Wrap(view.m_yaw + qelMath::PI));
    // Yaw 0 and pitch 0 look along +y, giving (0, 1, 0); a pitch of 90 degrees gives (0, 0, -1),
    // so positive pitch looks down.
    decal.direction = qelVec3(std::sin(view.m_yaw) * std::cos(view.m_pitch),
                              std::cos(view.m_yaw) * std::cos(view.m_pitch), -std::sin(view.m_pitch));
    decal.direction.NormalizeExact();
    view.m_current.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, 0.1f, depth);
    view.SetupModelView();
    view.BuildFrustum();

    // Corners 1, 3 and 4 are corner 0's neighbours along x, y and z.
    const float mins[3] = {-width, 0.0f, -height};
    // The box reaches a full width and height to each side of the axis, the projection only half:
    // with a width of 64 the box spans -64..64 and the projection -32..32.
    const float maxs[3] = {width, depth, height};
    qelMatrix placement(decal.direction);
    placement.m[12] = origin.x;
    placement.m[13] = origin.y;
    placement.m[14] = origin.z;
    for (int32 i = 0; i < 8; i++) {
        // Bits 0 and 1 are combined so that the corners go round the face instead of zigzagging: 0
        // is (min, min), 1 (max, min), 2 (max, max) and 3 (min, max) in x and y. Corners 4 to 7
        // repeat this at the upper z. qelBoxVolume_Volume depends on this order.
        const bool x = ((i & 1) ^ ((i >> 1) & 1)) != 0;
        const qelVec3 local(x ? maxs[0] : mins[0], (i & 2) ? maxs[1] : mins[1], (i & 4) ? maxs[2] : mins[2]);
        const qelVec3 world = placement.TransformPoint(local);
        decal.volume.corners[i] = world;
        const float p[3] = {world.x, world.y, world.z};
        for (int32 axis = 0; axis < 3; axis++) {
            decal.bounds[axis] = std::min(decal.bounds[axis], p[axis]);
            decal.bounds[axis + 3] = std::max(decal.bounds[axis + 3], p[axis]);
        }
    }
}

void qelRenderSceneLocal::UpdateResolutionScale(bool measure) {
    if (qelRenderScene_InEditor() || !r_resolutionscale.GetBool()) {
        qelRenderScene_ResetResolution();
        return;
    }
    // With measure false the scale stays as it is and only the size upload below runs.
    if (measure) qelRenderWorld_UpdateResolution(qelRenderScene_MeasureDrawTime(m_deferredDecalTime));
    if (!g_renderViewBlock.Get()) return;
    const float size[2] = {static_cast<float>(g_sceneRenderSize.width), static_cast<float>(g_sceneRenderSize.height)};
    // Overwrites just the two floats at RVO_VIEW_WIDTH; the rest of the view block is left as
    // uploaded.
    g_renderViewBlock->Update(size, RVO_VIEW_WIDTH, sizeof(size));
}
