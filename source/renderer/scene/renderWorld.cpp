// The render world: the grid walk, the cells' contents, the lights, the fog
// and the order of one view's draw.

#include "renderer/scene/renderWorld.h"

#include <algorithm>
#include <cmath>

#include "game/actors/actor.h"
#include "game/ai/enemyAIDebug.h"
#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/lightComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "math/color.h"
#include "network/network.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorldLights.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "renderer/scene/sceneStats.h"
#include "rhi/rhi.h"
#include "core/cvar.h"

// Draws one player's view of a world that is split into grid cells. The constructor pairs each
// grid section with a cell that carries an occlusion query, and takes the starting fog from the
// first local puppet's region. Draw then fixes the camera's cell and region, moves the fog,
// gathers lights and objects, draws the surfaces, issues the cell queries and finishes with
// developer overlays. The order matters: the fog step also finds the camera region and floor
// height that mesh selection reads, and the query pass needs the depth of surfaces already drawn.
// Fog values persist in the scene between views, so each blend continues from the last.
qelPlayer* g_pRenderWorldPlayer = nullptr;
uint8 g_renderWorldCheatColors = 0;

namespace {

// Above this height over its region's floor the camera sees every mesh of
// the cells in view, whatever the visibility rows say.
constexpr float HIGH_CAMERA = 245.76f;
// Far distance for a view whose camera has no region set; with a set, the blended fog distance
// takes its place.
constexpr float DEFAULT_Z_FAR = 10000.0f;
// Blend length 1 moves the fog this share of the way each view.
constexpr float FOG_BLEND_RATE = 0.06666667f;
// Gap between fog start and fog end when a cinema gives the draw distance: 1000 gives a start of
// 744, and 200 gives 0 because the start is held at zero or above.
constexpr float CINEMA_FOG_MARGIN = 256.0f;
constexpr float DARK_FOG_SCALE = 0.125f;
constexpr uint32 RSF1_DRAW_SUN = 0x40000000;
constexpr qelColor4b DEBUG_VOLUME_FILL = {128, 128, 128, 64};
constexpr qelColor4b DEBUG_VOLUME_WIRE = {255, 255, 255, 255};

// Gives null for a missing actor, a missing world component or a component of another class. The
// class check has to come before the cast, since the component pointer is of a more general type.
qelRegion* RegionOf(const qelActor* actor) {
    if (!actor || !actor->m_pWorldComponent) return nullptr;
    if (!actor->m_pWorldComponent->IsKindOf(qelWorldComponent::s_runtimeClass)) return nullptr;
    return static_cast<qelWorldComponent*>(actor->m_pWorldComponent)->Region();
}

// Order is the three minimums, then the three maximums, which is the layout handed to the view's
// box test and to the debug box drawing.
void BoxArray(const qelBBox& box, float out[6]) {
    out[0] = box.min.x;
    out[1] = box.min.y;
    out[2] = box.min.z;
    out[3] = box.max.x;
    out[4] = box.max.y;
    out[5] = box.max.z;
}

qelBBox PlacementBounds(const qelStaticMeshPlacement& placement) {
    return qelBBox(placement.map.boundsMin, placement.map.boundsMax);
}

// Sets the scissor together with the viewport, so a later draw over the whole window must turn the
// scissor off, as Draw does.
void SetViewportRect(const playerViewport_t& viewport) {
    qelRHI::cState->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    qelRHI::cState->SetScissorRect(viewport.x, viewport.y, viewport.width, viewport.height);
}

}  // namespace

qelPuppet* qelRenderWorld_PuppetOf(const qelPlayer* player) {
    if (!player || !player->m_puppet) return nullptr;
    qelGameObject* object = player->m_puppet.Get();
    return object->IsKindOf(qelPuppet::s_runtimeClass) ? static_cast<qelPuppet*>(object) : nullptr;
}

// Stops at the first active slot. If that player has no puppet the result is null, even when a
// later slot has one.
qelPuppet* qelRenderWorld_FirstLocalPuppet() {
    if (!qelGame::cLocal) return nullptr;
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!qelGame::cLocal->IsLocalPlayerActive(slot)) continue;
        return qelRenderWorld_PuppetOf(qelGame::cLocal->GetPlayer(qelGame::cLocal->GetLocalPlayerID(slot)));
    }
    return nullptr;
}

bool qelRenderWorld_BoxInView(const qelRenderView& view, const qelBBox& box) {
    float array[6];
    BoxArray(box, array);
    return view.TestBoundingBox(array);
}

void qelRenderWorld_DrawBox(const qelBBox& box, const qelColor4b& color) {
    float array[6];
    BoxArray(box, array);
    Draw_DebugBox(array, color);
}

uint32 qelRenderWorld_CheatFlags() { return qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0; }

// Without a world this leaves the cell list empty, and Draw returns at once on an empty list.
// Without a region set the scene's fog members are left as they were.
qelRenderWorld::qelRenderWorld(qelRenderSceneLocal& scene) : m_scene(scene) {
    g_renderWorldCheatColors = 0;
    if (!g_pWorld) return;
    if (qelRegion* region = RegionOf(qelRenderWorld_FirstLocalPuppet()); region && region->m_pRegionSet) {
        const qelRegionSet& set = *region->m_pRegionSet;
        // Region colours are stored on a 0 to 255 scale and the scene wants 0 to 1, so 51 becomes
        // 0.2. Starting at the region's own fog spares the first views a visible blend from
        // unrelated values.
        for (int32 i = 0; i < 3; i++) m_scene.m_fogColor[i] = set.fogColor[i] / 255.0f;
        m_scene.m_fogFar = set.fogFar;
        m_scene.m_fogNear = set.fogStart;
    }
    const uint32 count = g_pWorld->m_gridBounds.Length();
    for (uint32 i = 0; i < count; i++) {
        // Cells are pushed in the order of the world's grid sections, so a cell and its section
        // share one index; CellAt depends on that.
        renderCell_t* cell = m_cells.PushNew();
        // The cell keeps a pointer into the world's array, so the sections must stay in place for
        // as long as this object is used.
        cell->section = &g_pWorld->m_gridBounds[i];
        // Without a render state the query stays empty, which is why the visitors test it before a
        // reset.
        if (qelRHI::cState) cell->query = qelRHI::cState->CreateOcclusionQuery();
        qelArray<qelStaticMeshPlacement>& placements = cell->section->placements;
        for (uint32 p = 0; p < placements.Length(); p++) {
            qelStaticMeshPlacement& placement = placements[p];
            m_scene.BuildVertexLighting(placement.mesh.Get(), placement.colorBuffer, PlacementBounds(placement),
                                                   placement.modelMatrix);
        }
    }
}

// Draw leaves the global player pointer set when it returns, so it is cleared here and does not
// outlast the render world.
qelRenderWorld::~qelRenderWorld() {
    if (g_pRenderWorldPlayer) g_pRenderWorldPlayer = nullptr;
}

// Cells lie row by row: with 10 columns, column 3 of row 2 is index 23. Outside the grid the
// result is null.
renderCell_t* qelRenderWorld::CellAt(int32 column, int32 row) {
    if (!g_pWorld) return nullptr;
    const int32 columns = g_pWorld->m_gridInfo.blockSize[0];
    // The product is taken in 64 bits so that a large row cannot overflow before the range test.
    const int64 index = static_cast<int64>(row) * columns + column;
    // The column needs its own upper limit: with 10 columns, column 10 of row 0 would otherwise
    // land on index 10, the first cell of row 1. Too large a row is caught by the cell count.
    if (column < 0 || row < 0 || column >= columns || index >= m_cells.Length()) return nullptr;
    return &m_cells[static_cast<uint32>(index)];
}

// Picks the dominant axis of a direction: 1 or -1 for x, 2 or -2 for y, with the sign of that
// component. For example (0.5, -0.7) gives -2. Ties go to x, so (0, 0) gives 1.
int32 qelRenderWorld::WalkCode(float x, float y) {
    if (std::fabs(x) >= std::fabs(y)) return x >= 0.0f ? 1 : -1;
    return y >= 0.0f ? 2 : -2;
}

// Takes the walk direction from the near plane's horizontal components and starts at the camera's
// cell, so Draw must have set that cell for this view. The visitor's result is dropped, so
// returning false does not end the walk.
void qelRenderWorld::WalkGrid(qelRenderView& view, cellVisitor_t callback) {
    if (!g_pWorld) return;
    const int32 code = WalkCode(view.m_planes[VP_NEAR][0], view.m_planes[VP_NEAR][1]);
    WalkCells(code, m_cameraColumn, m_cameraRow, g_pWorld->m_gridInfo.blockSize[0],
              g_pWorld->m_gridInfo.blockSize[1],
              [&](int32 column, int32 row) { callback(*this, view, column, row); });
}

// Adds one cell's shadow casters, then its lightmap surfaces and meshes if the cell passes the
// view and occlusion tests. The result is false for a missing, out of view or occluded cell.
bool qelRenderWorld::AddCell(qelRenderWorld& world, qelRenderView& view, int32 column, int32 row) {
    renderCell_t* cell = world.CellAt(column, row);
    if (!cell || !cell->section) return false;
    qelGridSection& section = *cell->section;
    qelArray<qelStaticMeshPlacement>& placements = section.placements;
    // Casters are added before the view test because a mesh outside the picture can still throw
    // its shadow into it.
    for (uint32 p = 0; p < placements.Length(); p++) {
        qelStaticMeshPlacement& placement = placements[p];
        if (!(placement.map.flags & 0x8)) continue;
        world.m_scene.AddStaticShadowCaster(&placement, placement.mesh.Get(), PlacementBounds(placement),
                                                 placement.modelMatrix, placement.map.shadowClipPlane);
    }
    if (!qelRenderWorld_BoxInView(view, section.bounds)) {
        // A cell out of view gets no new test, and an old answer would say nothing about the view
        // in which it comes back.
        if (cell->query.Get()) cell->query->Reset();
        return false;
    }
    const int32 c0 = world.m_cameraColumn;
    const int32 r0 = world.m_cameraRow;
    const qelGridSection* neighbours[4] = {g_pWorld->GetGridCellAt(c0 - 1, r0), g_pWorld->GetGridCellAt(c0 + 1, r0),
                                           g_pWorld->GetGridCellAt(c0, r0 - 1), g_pWorld->GetGridCellAt(c0, r0 + 1)};
    // The four side neighbours of the camera's cell skip the occlusion test. The match is by
    // address, and the camera's own cell and the diagonal ones are still tested.
    const bool nextToCamera = std::find(neighbours, neighbours + 4, &section) != neighbours + 4;
    uint8* mark = reinterpret_cast<uint8*>(&section.renderMark);
    if (!nextToCamera && !world.m_scene.IsOcclusionVisible(view, cell->query.Get(), section.bounds, 32.0f)) {
        *mark = 1;
        return false;
    }
    const bool wasOccluded = *mark != 0;
    *mark = 0;
    // The first visit that finds a cell visible after an occluded one only clears the mark and
    // adds no surfaces or meshes. For visits that find it hidden, visible, visible, the mark goes
    // 1, 0, 0 and the contents are added on the third.
    if (wasOccluded) return true;

    for (uint32 s = 0; s < section.lightmapSurfaces.Length(); s++) {
        const lightmapSurface_t& surface = section.lightmapSurfaces[s];
        world.m_scene.AddLightmapSurface(surface.page, surface.vertexBuffer.Get(), surface.indexBuffer.Get());
    }
    for (uint32 p = 0; p < placements.Length(); p++) {
        qelStaticMeshPlacement& placement = placements[p];
        // Without a camera region there are no visibility rows to ask, so each mesh counts as
        // seen. With the eye at 300 over a floor at 40 the height is 260, above the limit, and the
        // rows are skipped as well. The mesh must still pass its own box test.
        const bool seen = !world.m_pCameraRegion || world.m_heightAboveFloor >= HIGH_CAMERA ||
                          g_pWorld->CheckVisibility(&placement, world.m_pCameraRegion);
        if (!seen || !qelRenderWorld_BoxInView(view, PlacementBounds(placement))) continue;
        world.m_scene.AddStaticMesh(view, placement.mesh.Get(), &placement, placement.modelMatrix,
                                         PlacementBounds(placement));
    }
    return true;
}

// Issues the query whose answer AddCell reads through the scene. Since Draw runs this after the
// objects were gathered, the answer serves a later view.
bool qelRenderWorld::TestCellOcclusion(qelRenderWorld& world, qelRenderView& view, int32 column, int32 row) {
    renderCell_t* cell = world.CellAt(column, row);
    if (!cell || !cell->section) return false;
    if (!qelRenderWorld_BoxInView(view, cell->section->bounds)) {
        if (cell->query.Get()) cell->query->Reset();
        return false;
    }
    qelBBox box = cell->section->bounds;
    // The copy of the bounds grows by 8 units on each side, so 0 to 1024 is tested as -8 to 1032.
    // This keeps the proxy box clear of surfaces lying right on the cell's bounds, which could
    // otherwise hide it.
    box.min -= qelVec3(8.0f, 8.0f, 8.0f);
    box.max += qelVec3(8.0f, 8.0f, 8.0f);
    world.m_scene.QueryBoxOcclusion(view, cell->query.Get(), box);
    return true;
}

void qelRenderScene_AddSceneLights(qelRenderSceneLocal& scene, qelRenderView& view) {
    qelArray<qelLightComponent*>& lights = scene.m_lightComponents;
    for (uint32 i = 0; i < lights.Length(); i++) {
        const qelLightComponent& light = *lights[i];
        // Only lights flagged as deferred whose bounds touch the view are taken. The owner is
        // needed too, as it supplies position, scale and angles.
        if (!(light.flags & LCF_DEFERRED) || !qelRenderWorld_BoxInView(view, light.bounds)) continue;
        const qelActor* owner = light.GetOwner();
        if (!owner) continue;
        sceneLight_t entry = {};
        entry.vOrigin = owner->vOrigin;
        entry.vExtents = owner->vScale * qelLightComponent::VOLUME_SCALE;
        // The angles go in as pitch, roll, yaw, not in the more common pitch, yaw, roll order.
        entry.angles = qelVec3(owner->pitch, owner->roll, owner->yaw);
        entry.vColor = light.color * light.brightness;
        // Built from the plain colour, so brightness and flicker do not change how the light looks
        // in debug drawing.
        entry.debugColor = qelColor(light.color.x, light.color.y, light.color.z, 1.0f).ToBytes();
        entry.falloff = light.falloff;
        entry.ambience = light.ambience;
        entry.inverse = (light.flags & LCF_INVERSE) ? 1 : 0;
        entry.bounds = light.bounds;
        entry.extra = static_cast<uint32>(light.shape);
        // Flicker scales the colour after brightness has been applied, and is looked up by the
        // owner's position.
        if (light.flags & LCF_FLICKER) entry.vColor = entry.vColor * scene.GetFlicker(owner->vOrigin);
        scene.m_lights.Push(entry);
    }
}

void qelRenderWorld::AddLights(qelRenderView& view) {
    qelRenderScene_AddSceneLights(m_scene, view);
    // Reads the global that Draw sets before calling this. A puppet can only come from a player
    // that exists, so the pointer needs no second check below.
    qelPuppet* puppet = qelRenderWorld_PuppetOf(g_pRenderWorldPlayer);
    if (!puppet) return;
    const bool cinema = g_pCinemaPlayer && g_pCinemaPlayer->Playing();
    const float lightTime = g_pRenderWorldPlayer->m_lightTime;
    if (const sceneLight_t* light = qelRenderWorld_SelectPlayerLight(qelRenderWorld_CheatFlags(), lightTime, cinema)) {
        m_scene.m_lights.Push(
            qelRenderWorld_PlacePlayerLight(*light, puppet->vOrigin, puppet->pitch, puppet->roll, puppet->yaw));
    }
}

// Prefers the region of the player's puppet and falls back to a lookup at the eye. The height is
// measured from the eye even when the region is the puppet's, and it stays 0 when no region is
// found.
void qelRenderWorld::FindCameraRegion(qelRenderView& view) {
    m_heightAboveFloor = 0.0f;
    m_pCameraRegion = RegionOf(qelRenderWorld_PuppetOf(g_pRenderWorldPlayer));
    if (!m_pCameraRegion && g_pWorld) m_pCameraRegion = g_pWorld->FindRegionAtPoint(nullptr, view.m_origin);
    if (m_pCameraRegion) m_heightAboveFloor = view.m_origin.z - m_pCameraRegion->GetFloorHeight(view.m_origin);
}

// Collects the cheat, console and cinema values into one struct, so BlendFog does the arithmetic
// without asking the game's globals for them.
void qelRenderWorld::SetupFog(qelRenderView& view) {
    FindCameraRegion(view);
    renderFogInputs_t inputs;
    inputs.cheatFlags = qelRenderWorld_CheatFlags();
    inputs.extendedDrawDistance = qelGame::cLocal ? qelGame::cLocal->GetExtendedDrawDistance() : 0.0f;
    inputs.zFarExtent = r_zfarextent.GetFloat();
    if (g_pCinemaPlayer && g_pCinemaPlayer->PathTrackPlaying()) {
        inputs.bPathTrackPlaying = true;
        inputs.cinemaDrawDistance = g_pCinemaPlayer->GetDrawDistance();
        const qelVec3 color = g_pCinemaPlayer->GetFogColor();
        inputs.cinemaFogColor[0] = color.x;
        inputs.cinemaFogColor[1] = color.y;
        inputs.cinemaFogColor[2] = color.z;
    }
    BlendFog(view, m_pCameraRegion ? m_pCameraRegion->m_pRegionSet : nullptr, inputs);
}

// Moves the scene's stored fog toward the region set by a fixed share per view, so the pace
// follows the number of views and not elapsed time. Without a set the stored fog stays where it
// was and the far distance is the default.
void qelRenderWorld::BlendFog(qelRenderView& view, const qelRegionSet* set, const renderFogInputs_t& inputs) {
    qelRenderSceneLocal& scene = m_scene;
    view.m_zFar = DEFAULT_Z_FAR;
    if (set) {
        const float length = set->fogBlendLength;
        // Length 1 gives a share of about 0.067 and length 2 half of that; zero or less jumps
        // straight to the target. With length 1, a fog end of 1000 heading for 4000 reaches 1200
        // after one view and about 1387 after two.
        const float m = length > 0.0f ? std::clamp((1.0f / length) * FOG_BLEND_RATE, 0.0f, 1.0f) : 1.0f;
        for (int32 i = 0; i < 3; i++) {
            float& channel = scene.m_fogColor[i];
            // This cheat sets the channel to full at once, and the continue skips both the blend
            // and the dark scale.
            if (inputs.cheatFlags & CHEAT_SUPERSOR_BLACK) {
                channel = 1.0f;
                continue;
            }
            channel += (set->fogColor[i] / 255.0f - channel) * m;
            if (inputs.cheatFlags & CHEAT_DARKCITY) channel *= DARK_FOG_SCALE;
        }
        // The fog colour is also what a reflection shows where it meets nothing.
        std::copy(scene.m_fogColor, scene.m_fogColor + 3, scene.m_clearColor);
        // The clear colour is taken before the cinema override below, so it keeps the region's
        // blended colour while a cinema recolours the fog.
        if (qelRHI::cState) qelRHI::cState->SetClearColor(scene.m_fogColor[0], scene.m_fogColor[1], scene.m_fogColor[2], 1.0f);
        const float far = set->fogFar + inputs.extendedDrawDistance + inputs.zFarExtent;
        scene.m_fogFar += (far - scene.m_fogFar) * m;
        scene.m_fogNear += (set->fogStart - scene.m_fogNear) * m;
        // The override is written into the stored fog, so when the track ends the region blend
        // starts from the cinema's values and eases back.
        if (inputs.bPathTrackPlaying) {
            if (inputs.cinemaDrawDistance > 0.0f) {
                scene.m_fogFar = inputs.cinemaDrawDistance;
                scene.m_fogNear = std::max(inputs.cinemaDrawDistance - CINEMA_FOG_MARGIN, 0.0f);
            }
            const float* c = inputs.cinemaFogColor;
            // Black stands for no colour given and leaves the region's blend in place.
            if (c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f) std::copy(c, c + 3, scene.m_fogColor);
        }
        view.m_zFar = scene.m_fogFar;
    }
    // Written as a negated test so that a fog end that is not a number is caught along with zero
    // and negative ones.
    if (!(scene.m_fogFar > 0.0f)) scene.m_fogNear = view.m_zNear;
    scene.UpdateUniforms();
    scene.m_bSunVisible = (set && (set->flags1 & RSF1_DRAW_SUN)) ? 1 : 0;
    scene.m_bFogValid = 1;
}

// Returns silently without a world or cells; an unusable view is reported through
// ReportViewMissing instead.
void qelRenderWorld::Draw(qelPlayer& player) {
    if (!g_pWorld || m_cells.Length() == 0) return;
    if (g_pNetwork) qelRenderWorld_ResetOverlaysForNetwork(g_pNetwork->GetRole());
    UpdateCheatVertexColors();
    qelRenderView* pView = player.m_pView;
    if (!pView) {
        ReportViewMissing("the player has no view");
        return;
    }
    qelRenderView& view = *pView;
    const playerViewport_t& viewport = player.m_viewport;
    // A view without area or with a broken eye has nothing to show.
    if (viewport.width <= 0 || viewport.height <= 0 || !(view.m_width > 0.0f) || !(view.m_height > 0.0f)) {
        ReportViewMissing("the view has no area");
        return;
    }
    if (!std::isfinite(view.m_origin.x) || !std::isfinite(view.m_origin.y) || !std::isfinite(view.m_origin.z)) {
        ReportViewMissing("the view's eye is not a number");
        return;
    }
    // A usable view rearms the report, so the next failure is printed again.
    m_bViewMissing = false;
    g_sceneSizeOverride = {viewport.width, viewport.height};
    // Must be set before the fog and light steps, which find the puppet through it.
    g_pRenderWorldPlayer = &player;
    g_pWorld->PointToGridCell(view.m_origin, m_cameraColumn, m_cameraRow);
    SetupFog(view);
    qelRenderScene& scene = m_scene;
    scene.BeginFrame(view);
    qelRHIState* state = qelRHI::cState;
    // The collision view replaces the scene passes, so nothing else here has set the viewport for
    // the overlays that follow.
    if (g_renderWorldOverlays.bShowCollision) {
        SetViewportRect(viewport);
    } else {
        AddLights(view);
        AddObjects(view);
        scene.SortVisibleLists();
        scene.DrawStaticSurfaces(view);
        scene.DrawSurfacesAndDecals(view);
        // A pass that could not begin left colour writes on: its proxies
        // would be drawn into the picture.
        if (scene.UseOcclusionQueries() && scene.BeginOcclusionQueries(view)) {
            WalkGrid(view, TestCellOcclusion);
            scene.FinishOcclusionQueries(view);
        }
        scene.RenderFrame(view);
        SetViewportRect(viewport);
        view.m_width = static_cast<float>(viewport.width);
        view.m_height = static_cast<float>(viewport.height);
        // The height is the viewport's, which the early return has already shown to be above zero,
        // so the division holds.
        view.m_aspect = view.m_width / view.m_height;
        if (qelRHITexture* result = scene.SceneColorTexture()) {
            state->BindTexture(result);
            scene.DrawFullScreenQuad(0xffffffff);
        }
    }
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetScissor(false);
    // The developer overlays, over the player's viewport.
    DrawOverlays(view);
    DrawDebugVolumes(view);
    DrawSelectedEnemy(view);
    float windowWidth = 0.0f;
    float windowHeight = 0.0f;
    Draw_WindowSize(windowWidth, windowHeight);
    state->SetViewport(0, 0, static_cast<int32>(windowWidth), static_cast<int32>(windowHeight));
    // The light rectangles are measured in window pixels.
    m_scene.EndFrameDebug(view);
    qelRenderScene_PrintStats();
}

void qelRenderWorld::DrawOverlays(qelRenderView& view) {
    const qelRenderWorldOverlays& on = g_renderWorldOverlays;
    if (on.bShowCollision) DrawCollision(view);
    if (on.bShowStaticBounds) DrawStaticBounds(view);
    if (on.bShowGridBounds) DrawGridBounds(view);
    if (on.bShowBounds) qelRenderWorld_DrawActorBounds(view);
    if (on.bShowObjectRadius) DrawObjectRadius(view);
    if (on.bShowOrigins) qelRenderWorld_DrawOrigins(view);
    if (on.bShowLinkedAreaNodes) qelRenderWorld_DrawAreaNodes(view);
}

// The enemy the developer picked with "debugai", in the view's space.
void qelRenderWorld::DrawSelectedEnemy(qelRenderView& view) {
    if (!qelEnemyAIDebug::Selection()) return;
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    Draw_BindWhite();
    qelEnemyAIDebug::DrawSelected(&view);
}

// Prints once per unbroken run of unusable views, so a lasting fault does not fill the log. A
// different reason within the same run is not printed.
void qelRenderWorld::ReportViewMissing(const char* reason) {
    if (m_bViewMissing) return;
    m_bViewMissing = true;
    g_pSystem->DPrintf("qelRenderWorld::Draw: nothing drawn: %s\n", reason);
}

void qelRenderScene_DrawDebugVolumes(qelRenderSceneLocal& scene, const qelRenderView& view) {
    qelStack<qelBoxVolume>& volumes = scene.m_debugVolumes;
    if (volumes.Count() == 0) return;
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    Draw_BindWhite();
    qelRHI::cState->SetBlend(true);
    for (uint32 i = 0; i < volumes.Count(); i++) {
        // The fill's alpha is 64 of 255, about a quarter, which is why blending is turned on
        // first. The outline follows its own fill so that it is not tinted by it.
        Draw_DebugHexahedron(volumes[i].corners, DEBUG_VOLUME_FILL, false);
        Draw_DebugHexahedron(volumes[i].corners, DEBUG_VOLUME_WIRE, true);
    }
}

void qelRenderWorld::DrawDebugVolumes(qelRenderView& view) { qelRenderScene_DrawDebugVolumes(m_scene, view); }
