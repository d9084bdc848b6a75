#pragma once
// The on-screen handle with which the editor moves and rotates its selection
// inside a viewport widget. The viewport draws it, asks which axis lies under
// the pointer and feeds it the pointer's motion while the user drags; the
// gizmo snaps the result to the viewport's grid and angle step and leaves
// the change of the last step in its delta fields for the editor to apply.
// Mode 0 moves along X, Y and Z, mode 1 rotates about them; modes 2 and 3
// draw and pick nothing.

#include "core/types.h"
#include "math/bounds.h"
#include "math/vector.h"

class QelViewport;
class qelRenderView;

constexpr int32 QEL_GIZMO_NO_AXIS = -1;
constexpr int32 QEL_GIZMO_TRANSLATE = 0;
constexpr int32 QEL_GIZMO_ROTATE = 1;
constexpr int32 QEL_GIZMO_MODES = 4;

struct qelGizmoSize {
    float handle;  // c: the arrow-head size, a sixth of the size
    float size;    // s: the arms' length
    qelBBox bounds;
};

struct qelTransformGizmo {
    int32 axis = QEL_GIZMO_NO_AXIS;
    int32 mode = QEL_GIZMO_TRANSLATE;
    qelVec3 position;
    qelVec3 angles;  // radians
    qelVec3 snappedPosition;
    qelVec3 snappedAngles;
    qelVec3 positionDelta;
    qelVec3 angleDelta;
    uint8 shown = 0;
    QelViewport* owner = nullptr;

    // No axis, translate, everything 0, hidden.
    void Reset(QelViewport* viewport);
    // Grows with the camera's distance (perspective) or height (orthographic).
    qelGizmoSize ComputeSize(const qelRenderView& view) const;
    void Draw(const qelRenderView& view) const;
    // The handle hit by the ray from the camera along the direction; a hidden
    // gizmo only forgets its last deltas.
    void Pick(const qelRenderView& view, const qelVec3& direction);
    // Pointer motion applied to the highlighted axis.
    void Drag(const qelRenderView& view, float dx, float dy);
    // The orthographic camera's free drag: across the ground, or about Z.
    void DragOrtho(const qelRenderView& view, float dx, float dy);

private:
    bool Orthographic() const;
    void ZeroDeltas();
    // Handle boxes of the mode in test order; how many.
    int32 HandleBoxes(const qelRenderView& view, qelBBox boxes[3]) const;
    void PickOrthographic(const qelRenderView& view, const qelBBox boxes[3]);
    void SnapPosition();
};
