// The model picker with its preview, and inserting the picked model or the
// chosen actor definition where the mouse points.

#include "core/defManager.h"
#include "game/actors/actorFactory.h"
#include "game/components/staticMeshComponent.h"
#include "renderer/debugDraw.h"
#include "renderer/debugText.h"
#include "renderer/renderResources.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorActorProperties.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiWidgetViewport.h"

// Keeps a reference to the mesh last picked; the preview reads it each time it draws and
// InsertMeshAtMouse takes the mesh name from it. It is null until a pick finds a mesh.
qelRefCountPtr<qelStaticMesh> qelEditor::pickedModel;

namespace {

constexpr float PREVIEW_AXIS_LENGTH = 32.0f;
// Divisor that shows the preview's bounds in grid units: an extent of 20.48 reads as 2.0.
constexpr float GRID_UNIT = 10.24f;
// The actor factory's arguments for an editor insert: spawned as during
// play, in no region.
constexpr bool SPAWN_DURING_PLAY = true;
constexpr int16 NO_REGION = -1;
constexpr const char* MSG_NO_ACTOR_CHOSEN = "An actor must be chosen in the Actor Picker";
constexpr const char* MSG_NO_MODEL_CHOSEN = "A model must be chosen in the Model Picker";

}  // namespace

// The old pick is replaced in every case, so without render resources the pick ends up empty and
// an insert asks for a model.
void qelEditor::PickModel(const char* name) {
    pickedModel = g_pRenderResources ? g_pRenderResources->LoadStaticMesh(name, RBU_STATIC, false) : nullptr;
}

void qelEditor::OnModelSelected(const qelTkEvent&) {
    qelTkTlist* list = cLocal ? cLocal->FindList("editor_modellist") : nullptr;
    const qelTkTlistItem* item = list ? list->SelectedItem() : nullptr;
    // With no row selected the earlier pick stays as it was.
    if (!item) return;
    PickModel(item->text);
    list->Focus();
}

void qelEditor::DrawModelPreview(const qelTkEvent&) {
    Draw_DebugAxes(0.0f, 0.0f, 0.0f, PREVIEW_AXIS_LENGTH);
    qelStaticMesh* mesh = pickedModel.Get();
    if (mesh && mesh->m_pVertexBuffer.IsValid() && mesh->m_pIndexBuffer.IsValid()) {
        for (qelStaticMesh::section_t& section : mesh->m_sections) {
            if (!section.material.IsValid()) continue;
            // The white goes into the section's own material and is not put back after the draw.
            float* colour = section.material->m_diffuseColor;
            colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
        }
        mesh->Draw();
        Draw_DebugText("Surfaces", "%i", static_cast<int32>(mesh->m_sections.Length()));
        // Three indices make a triangle, so 36 indices show as 12.
        Draw_DebugText("Triangle Count", "%i", mesh->m_indexCount / 3);
        Draw_DebugText("Vertex Count", "%i", mesh->m_vertexCount);
        Draw_DebugText("Bound Scale(XYZ)", "%f %f %f",
                       static_cast<double>((mesh->m_maxs[0] - mesh->m_mins[0]) / GRID_UNIT),
                       static_cast<double>((mesh->m_maxs[1] - mesh->m_mins[1]) / GRID_UNIT),
                       static_cast<double>((mesh->m_maxs[2] - mesh->m_mins[2]) / GRID_UNIT));
    }
    // Runs whether or not a mesh was drawn, so what follows the preview finds the same depth test
    // and scissor state either way.
    if (qelRHI::cState) {
        qelRHI::cState->SetDepthTest(false);
        qelRHI::cState->SetScissor(true);
    }
}

// Builds the object by hand: origin and scale first, then a static mesh component that is given
// the picked mesh's name before it is spawned. TickChanged comes last, when the component is
// complete.
void qelEditor::InsertMeshAtMouse() {
    QelViewport* viewport = cLocal ? cLocal->MainViewport() : nullptr;
    if (!viewport) return;
    if (!pickedModel.IsValid()) {
        Inform(MSG_NO_MODEL_CHOSEN);
        return;
    }
    const qelVec3 point = InsertPoint(viewport);
    qelStaticMeshObject* object = EditorObject_Construct<qelStaticMeshObject>();
    object->vOrigin = point;
    object->vScale = qelVec3(MESH_SCALE, MESH_SCALE, MESH_SCALE);
    auto* component =
        static_cast<qelStaticMeshComponent*>(object->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
    if (!component) return;
    component->SetMeshName(pickedModel->GetName());
    component->Spawn();
    TickChanged(object);
}

// Does nothing, and says nothing, outside actor mode or while actors are hidden, since the new
// actor could not be seen.
void qelEditor::InsertActorAtMouse() {
    if (editMode != EDITMODE_ACTOR || !cLocal || (cLocal->m_flags & EDF_HIDEACTORS)) return;
    qelTkTlist* list = cLocal->FindList("editor_actorlist");
    const qelTkTlistItem* item = list ? list->SelectedItem() : nullptr;
    const auto* group = item ? static_cast<const editorActorDefFile_t*>(item->p1) : nullptr;
    QelViewport* viewport = cLocal->MainViewport();
    if (!viewport) return;
    // A group's title is listed but is no actor.
    const int32 number = group && group->definitions.IsValid() ? group->definitions->NumberOf(item->text) : -1;
    // No selected row, a row without a group and a group without definitions all arrive here as
    // -1, so one message covers them.
    if (number < 0) {
        Inform(MSG_NO_ACTOR_CHOSEN);
        return;
    }
    const qelVec3 point = InsertPoint(viewport);
    qelActor* actor = g_pActorFactory->Spawn(number, point, 0.0f, 0.0f, 0.0f, SPAWN_DURING_PLAY, NO_REGION);
    if (!actor) return;
    actor->Flags |= AF_EDITORSELECTED;
    // The new actor takes the gizmo and the Transform fields, as a click
    // selecting it would: a drag then moves it from where the fields say.
    PlaceGizmo(viewport, *actor);
    FillTransformFields(*actor);
    // The null entry says that no actor block stands behind this actor. The recording comes after
    // the spawn, so the values the spawn set count as the starting point and only later changes
    // are saved.
    if (auto* placed = dynamic_cast<qelActorObject*>(actor)) MapFile_RecordComponents(*placed, nullptr);
}
