// The level in the editor's main viewport. Unlike the play view, which walks
// the level's grid and draws what its visibility data allows, the editor
// draws every lightmapped surface and every editor object its hide switches
// let through, takes the fog from the region under the camera, and then puts
// its own overlays on top: the grid and, while regions are plotted or
// shaped, the cursor and the outline being drawn.

#include <cmath>

#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/levelData/mapBuild.h"
#include "game/levelData/regionFlags.h"
#include "renderer/batchedVertices.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_object.h"
#include "ui/uiWidgetViewport.h"

namespace {

// Far enough that nothing in a level is fogged.
constexpr float NO_FOG_DISTANCE = 1e30f;
constexpr int32 GRID_STEP = 30;
constexpr int32 GRID_EXTENT = 1400;
constexpr float CURSOR_HALF_SIZE = 2.0f;
constexpr uint32 OPAQUE_WHITE = 0xFFFFFFFF;
constexpr qelColor4b WHITE = {255, 255, 255, 255};

// The hide switch that keeps the object out of the frame, 0 for none.
uint32 HideFlagOf(const qelEditorObject& object) {
    if (const auto* mesh = dynamic_cast<const qelStaticMeshObject*>(&object)) {
        return mesh->StaticMeshComponent() ? uint32{EDF_HIDEMESHES} : 0u;
    }
    if (dynamic_cast<const qelVertexObject*>(&object) || dynamic_cast<const qelRegionObject*>(&object)) {
        return EDF_HIDEREGIONS;
    }
    return dynamic_cast<const qelActorObject*>(&object) ? uint32{EDF_HIDEACTORS} : 0u;
}

// Whether the scene has a mesh to draw for the actor.
bool HasDrawnMesh(const qelActor& actor) {
    qelComponent* staticMesh = actor.m_pStaticMeshComponent;
    if (staticMesh && staticMesh->IsKindOf(qelStaticMeshComponent::s_runtimeClass) &&
        static_cast<qelStaticMeshComponent*>(staticMesh)->Mesh()) {
        return true;
    }
    qelComponent* renderMesh = actor.m_pRenderMeshComponent;
    return renderMesh && renderMesh->IsKindOf(qelRenderMeshComponent::s_runtimeClass);
}

// Whether the camera stands over (or under) the region's floor triangle.
bool RegionHoldsCamera(const qelRegionObject& region, const qelVec3& eye) {
    if (!region.HasVertices()) return false;
    qelVec3 corners[3];
    region.Corners(corners);
    return qelTrianglePlane_ContainsXY(corners, eye.x, eye.y);
}

void TakeRegionFog(qelRenderSceneLocal& scene, const mapRegionSet_t& record) {
    for (int32 i = 0; i < 3; i++) scene.m_fogColor[i] = static_cast<float>(record.landColor[i]) / 255.0f;
    scene.m_fogFar = record.zFar;
    scene.m_fogNear = record.zNear;
    scene.m_bSunVisible = (record.flags & RSF_DRAWSUN) ? 1 : 0;
    // The scene draws its sky only while this is set.
    scene.m_bFogValid = (record.flags & RSF_DRAWSKY) ? 1 : 0;
}

}  // namespace

void qelEditor::SetNoFog(qelRenderSceneLocal& scene) {
    for (float& channel : scene.m_fogColor) channel = 0.0f;
    scene.m_fogFar = NO_FOG_DISTANCE;
    scene.m_fogNear = NO_FOG_DISTANCE;
}

void qelEditor::DrawLevel(const qelTkEvent& event) {
    auto* viewport = dynamic_cast<QelViewport*>(static_cast<qelTkObject*>(event.GetSelf()));
    if (viewport && cLocal) cLocal->DrawLevelInto(viewport);
}

void qelEditor::DrawLevelInto(QelViewport* viewport) {
    qelRHIState* state = qelRHI::cState;
    if (!state || !m_pScene) return;
    qelRenderSceneLocal& scene = *m_pScene;
    qelRenderView& view = viewport->m_view;
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    g_pSystem->GetWindowSize(windowWidth, windowHeight);
    const qelTkRect rect = viewport->DisplayRect();
    // A collapsed pane, or a window without area, has no aspect ratio.
    if (windowWidth <= 0 || windowHeight <= 0 || rect.w <= 0 || rect.h <= 0) return;
    const bool ortho = viewport->Orthographic();

    state->SetViewport(0, 0, windowWidth, windowHeight);
    view.m_width = static_cast<float>(windowWidth);
    view.m_height = static_cast<float>(windowHeight);
    view.m_aspect = view.m_width / view.m_height;
    if (ortho) {
        SetNoFog(scene);
        view.m_zFar = ORTHO_FAR_CLIP;
    }

    scene.BeginFrame(view);
    qelRenderScene_AddSceneLights(scene, view);
    for (uint32 i = 0; i < m_lightmapLookups.Length(); i++) {
        const lightmapLookup_t& lookup = m_lightmapLookups[i];
        scene.AddLightmapSurface(lookup.page, lookup.vertexBuffer.Get(), lookup.indexBuffer.Get());
    }
    AddObjectsToFrame(scene, view, ortho);

    scene.UploadGlobalLight(scene.m_lightDirection, scene.m_lightDirectionColor, scene.m_lightAmbience);
    scene.UpdateUniforms();
    scene.SortVisibleLists();
    scene.DrawStaticSurfaces(view);
    scene.DrawSurfacesAndDecals(view);
    // Deciding whether queries are used also marks the scene; a pass that
    // could not begin left colour writes on, so nothing is queried.
    if (scene.UseOcclusionQueries() && scene.BeginOcclusionQueries(view)) scene.FinishOcclusionQueries(view);
    scene.RenderFrame(view);

    if (scene.m_sceneColor.IsValid()) {
        DrawSceneOverlays(scene, viewport);
        state->SetViewport(rect.x, windowHeight - (rect.y + rect.h), rect.w, rect.h);
        qelRHI::cShaderManager->BindDefaultShader();
        state->SetBlend(false);
        state->SetActiveTextureUnit(0);
        state->BindTexture(scene.SceneColorTexture());
        scene.DrawFullScreenQuad(OPAQUE_WHITE);
    }
    state->SetDepthTest(false);
    state->SetScissor(true);
    state->SetScissorRect(rect.x, windowHeight - (rect.y + rect.h), rect.w, rect.h);

    QelViewportSetupView(viewport);
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    if (bVertexPlotMode || bRegionShapeMode) DrawRegionCursor(viewport);
}

// Shadow casters are added before the view test: an object out of view may
// still cast a shadow into it. Of the regions holding the camera the last in
// list order gives the fog.
void qelEditor::AddObjectsToFrame(qelRenderSceneLocal& scene, qelRenderView& view, bool ortho) {
    const bool regionFog = !ortho && !scene.m_bWireframe;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* actor = dynamic_cast<qelActor*>(object);
        if (!actor || actor->IsStale() || (actor->Flags & AF_HIDDEN)) continue;
        auto* editorObject = dynamic_cast<qelEditorObject*>(actor);
        if (!editorObject || (m_flags & HideFlagOf(*editorObject))) continue;
        if (actor->Flags & AF_CASTSHADOW) scene.AddShadowCaster(view, actor);
        if (!editorObject->IsInView(view)) continue;
        auto* region = dynamic_cast<qelRegionObject*>(editorObject);
        if (region && regionFog && RegionHoldsCamera(*region, view.m_origin)) TakeRegionFog(scene, region->m_record);
        if (HasDrawnMesh(*actor)) scene.AddActors(view, actor);
    }
}

// Into the scene's picture, in the camera's space: the debug volumes filled
// grey and outlined in white, then the grid.
void qelEditor::DrawSceneOverlays(qelRenderSceneLocal& scene, QelViewport* viewport) {
    qelRHIState* state = qelRHI::cState;
    const qelRenderView& view = viewport->m_view;
    state->BindRenderTarget(scene.m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    qelRenderScene_DrawDebugVolumes(scene, view);
    state->SetBlend(false);
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    QelViewportDrawGrid(viewport, GRID_STEP, GRID_EXTENT);
    state->UnbindRenderTarget();
}

void qelEditor::DrawRegionCursor(QelViewport* viewport) {
    qelVec3 point;
    GetMouseWorldPoint(point);
    DrawRegionCursorAt(viewport, point);
}

void qelEditor::DrawRegionCursorAt(QelViewport* viewport, qelVec3 point) {
    qelRHIState* state = qelRHI::cState;
    state->SetDepthMask(0);
    state->SetDepthTest(false);
    if (viewport->m_snap) QelViewportSnapToGrid(point, viewport);
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_BindWhite();
    const float box[6] = {point.x - CURSOR_HALF_SIZE, point.y - CURSOR_HALF_SIZE, point.z - CURSOR_HALF_SIZE,
                          point.x + CURSOR_HALF_SIZE, point.y + CURSOR_HALF_SIZE, point.z + CURSOR_HALF_SIZE};
    Draw_DebugSolidBox(box, WHITE);
    const uint32 count = shapeVertices.Count();
    if (!bRegionShapeMode || count == 0) return;
    // Triangulation clears the entries of the vertices it clipped.
    if (const qelVertexObject* last = shapeVertices[count - 1]) Draw_DebugLine(last->vOrigin, point, WHITE);
    for (uint32 i = 0; i + 1 < count; i++) {
        const qelVertexObject* from = shapeVertices[i];
        const qelVertexObject* to = shapeVertices[i + 1];
        if (from && to) Draw_DebugLine(from->vOrigin, to->vOrigin, WHITE);
    }
}
