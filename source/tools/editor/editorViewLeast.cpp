// The main viewport's level drawing in its least form: the widget has drawn
// its grid; every editor object that the hide switches and the view let
// through draws itself on top.

#include "game/components/staticMeshComponent.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiWidgetViewport.h"

namespace {

// The hide switch that keeps the object out of the frame, 0 for none.
uint32 HideFlagOf(const qelEditorObject& object) {
    if (const auto* mesh = dynamic_cast<const qelStaticMeshObject*>(&object)) {
        return mesh->StaticMeshComponent() ? EDF_HIDEMESHES : 0;
    }
    if (dynamic_cast<const qelVertexObject*>(&object) || dynamic_cast<const qelRegionObject*>(&object)) {
        return EDF_HIDEREGIONS;
    }
    return dynamic_cast<const qelActorObject*>(&object) ? EDF_HIDEACTORS : 0;
}

}  // namespace

void EditorView_DrawLevelLeast(const qelTkEvent& event) {
    auto* viewport = dynamic_cast<QelViewport*>(static_cast<qelTkObject*>(event.GetSelf()));
    const qelEditor* editor = qelEditor::cLocal;
    if (!viewport || !editor) return;
    qelRenderView& view = viewport->m_view;
    if (viewport->Orthographic() && view.m_zFar != qelEditor::ORTHO_FAR_CLIP) {
        view.m_zFar = qelEditor::ORTHO_FAR_CLIP;
        QelViewportSetupView(viewport);
    }
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* editorObject = dynamic_cast<qelEditorObject*>(object);
        if (!editorObject || editorObject->IsStale() || (editorObject->Flags & AF_HIDDEN)) continue;
        if (editor->m_flags & HideFlagOf(*editorObject)) continue;
        if (!editorObject->IsInView(view)) continue;
        editorObject->Draw(&view);
    }
}
