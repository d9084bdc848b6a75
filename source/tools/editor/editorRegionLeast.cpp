// The least forms of what the level drawing needs of region editing, until
// region editing replaces them: the shape mode's polygon, which nothing
// fills yet, and the point under the mouse as a trace that never hits (no
// picking exists yet): in the perspective view 256 units along the mouse
// ray, in the orthographic view on the ground (z 0) under the pointer.

#include "tools/editor/editor.h"
#include "ui/uiWidgetViewport.h"

namespace {

constexpr uint32 SHAPE_GROWTH = 128;
constexpr float MISSED_RAY_LENGTH = 256.0f;

}  // namespace

qelStack<qelVertexObject*> qelEditor::shapeVertices(SHAPE_GROWTH);

bool qelEditor::GetMouseWorldPoint(qelVec3& point) {
    QelViewport* viewport = MainViewport();
    if (!viewport) {
        point = qelVec3(0.0f, 0.0f, 0.0f);
        return false;
    }
    const qelVec3& eye = viewport->m_view.m_origin;
    qelVec3 offset = QelViewportUnprojectMouse(viewport);
    if (viewport->Orthographic()) {
        point = qelVec3(eye.x + offset.x, eye.y + offset.y, 0.0f);
    } else {
        point = eye + offset.Normalize() * MISSED_RAY_LENGTH;
    }
    return false;
}
