/*
 * Holds the editor's shared static state and the parts of its life cycle that create, reset and
 * release it.
 */
#include "tools/editor/editor.h"

#include "ui/uiControlMap.h"
#include "ui/uiWidgetViewport.h"

qelEditor* qelEditor::cLocal = nullptr;
int32 qelEditor::editMode = EDITMODE_MESH;
bool qelEditor::bVertexPlotMode = false;
bool qelEditor::bRegionCreateMode = false;
bool qelEditor::bRegionShapeMode = false;
qelRef qelEditor::highlightedVertex;
qelStr qelEditor::mapPath;
float qelEditor::viewDistance = qelEditor::DEFAULT_VIEW_DISTANCE;

qelEditor::qelEditor() : m_controlMap(qelUIControlMap::NewCell()) {}

qelEditor::~qelEditor() {
    // Another editor may be the running one, so only its own pointer is cleared.
    if (cLocal == this) cLocal = nullptr;
    qelUIControlMap::DeleteCell(m_controlMap);
}

void qelEditor::Start() {
    cLocal = this;
    m_flags = 0;
    // These switches are static and outlive an editor, so each start resets them.
    editMode = EDITMODE_MESH;
    bVertexPlotMode = false;
    bRegionCreateMode = false;
    bRegionShapeMode = false;
    viewDistance = DEFAULT_VIEW_DISTANCE;
}

void qelEditor::Stop() {
    // The static reference would otherwise keep its vertex object alive after the editor stopped.
    highlightedVertex.Release();
    m_lightmapLookups.Empty();
    cLocal = nullptr;
}

QelViewport* qelEditor::MainViewport() const {
    return qelUIControlMap::FindTyped<AG_QelViewPort, QelViewport>(m_controlMap, "editor_mainviewport");
}
