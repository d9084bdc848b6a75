/*
 * Draws, picks and drags a three-axis handle that moves or turns a selection. One size, taken from
 * the camera's distance or height, scales the drawing, the hit boxes and the speed of a move. Pick
 * leaves the axis it hit in the gizmo's state; Draw whitens that axis and Drag acts on it, so Pick
 * has to run before Drag, while DragOrtho ignores the axis. Drags add up in the unsnapped position
 * and angles and derive the snapped values and deltas from them, so motion smaller than a snap
 * step is not lost.
 */
#include "ui/uiTransformGizmo.h"

#include <algorithm>
#include <cmath>

#include "math/angle.h"
#include "math/matrix.h"
#include "renderer/debugDraw.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "ui/uiWidgetViewport.h"

namespace {

constexpr float HANDLE_SCALE = 0.1667f;
constexpr float UNITS = 10.24f;  // the engine's unit of length
constexpr float PICK_LENGTH = 20000.0f;
constexpr float HANDLE_ALONG = 0.9f;
// Used as a half size, so a ring's hit box is 4 units thick.
constexpr float RING_THICKNESS = 2.0f;
constexpr float RING_RADIUS = 32.0f;
constexpr float RING_HEIGHT = 0.1f;
constexpr float QUARTER_TURN = 1.5707964f;
constexpr float SPEED_DIVISOR = 40.96f;
constexpr float ROTATE_STEP = 0.08726646f;  // five degrees a unit of motion
constexpr float ONE_DEGREE = 0.017453292f;

const qelVec3 AXES[3] = {qelVec3(1, 0, 0), qelVec3(0, 1, 0), qelVec3(0, 0, 1)};
constexpr qelColor4b AXIS_COLORS[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

// An index other than 0 or 1 yields z, so callers check the axis range first.
float& Component(qelVec3& v, int32 i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

qelBBox BoxAround(const qelVec3& centre, const qelVec3& halfSize) {
    return qelBBox(centre - halfSize, centre + halfSize);
}

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// The ring of axis i lies in the plane across that axis.
qelMatrix RingMatrix(int32 axis, float handle, const qelVec3& at) {
    qelMatrix m;
    if (axis == 0) m.RotateY(QUARTER_TURN);
    if (axis == 1) m.RotateX(QUARTER_TURN);
    m.RotateZ(QUARTER_TURN);
    // With RING_RADIUS 32 the drawn radius comes to four times the handle: a handle of 50 scales
    // by 6.25 to a radius of 200. The position is written after the scaling, so it is not scaled
    // itself.
    const float scale = handle / 8.0f;
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) m.m[row * 4 + column] *= scale;
    }
    m.m[12] = at.x;
    m.m[13] = at.y;
    m.m[14] = at.z;
    return m;
}

}  // namespace

void qelTransformGizmo::Reset(QelViewport* viewport) {
    *this = qelTransformGizmo();
    // The assignment above has just cleared the owner, so it must be set afterwards.
    owner = viewport;
}

bool qelTransformGizmo::Orthographic() const { return owner && owner->Orthographic(); }

void qelTransformGizmo::ZeroDeltas() { positionDelta = angleDelta = qelVec3(0, 0, 0); }

qelGizmoSize qelTransformGizmo::ComputeSize(const qelRenderView& view) const {
    qelGizmoSize size;
    // Half the distance keeps the gizmo about equally large on screen in perspective. From 600
    // units away the size is 300, the handle about 50 and the bounds reach about 12.5 to each
    // side.
    size.size = Orthographic() ? std::fabs(view.m_origin.z) : (position - view.m_origin).Unit() * 0.5f;
    size.handle = size.size * HANDLE_SCALE;
    const float quarter = size.handle / 4.0f;
    size.bounds = qelBBox(qelVec3(-quarter, -quarter, -quarter), qelVec3(quarter, quarter, quarter));
    return size;
}

void qelTransformGizmo::Draw(const qelRenderView& view) const {
    if (!qelRHI::cState) return;
    // A position that is NaN or infinite would otherwise reach the vertices.
    if (!snappedPosition.IsFinite()) return;
    qelColor4b colors[3] = {AXIS_COLORS[0], AXIS_COLORS[1], AXIS_COLORS[2]};
    if (axis >= 0 && axis < 3) colors[axis] = {255, 255, 255, colors[axis].a};
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    // With depth testing and depth writes off, the handle shows through the geometry in front of
    // it.
    qelRHI::cState->SetDepthMask(0);
    qelRHI::cState->SetDepthTest(false);

    const qelGizmoSize size = ComputeSize(view);
    const qelVec3& p = snappedPosition;
    if (mode == QEL_GIZMO_TRANSLATE) {
        Draw_DebugAxes(p.x, p.y, p.z, size.size);
        for (int32 i = 0; i < 3; i++) {
            Draw_DebugArrow(p, p + AXES[i] * size.size, static_cast<int32>(size.handle), colors[i]);
        }
    } else if (mode == QEL_GIZMO_ROTATE) {
        for (int32 i = 0; i < 3; i++) {
            // Each ring gets its own matrix level, so its rotation and scale do not carry over
            // into the next ring.
            g_pMatrixStack->PushIdentity(MM_MODELVIEW);
            g_pMatrixStack->LoadRelative(RingMatrix(i, size.handle, p));
            Draw_DebugCylinder(0.0f, 0.0f, 0.0f, RING_RADIUS, RING_HEIGHT, colors[i]);
            g_pMatrixStack->Pop();
        }
    }
}

int32 qelTransformGizmo::HandleBoxes(const qelRenderView& view, qelBBox boxes[3]) const {
    const qelGizmoSize size = ComputeSize(view);
    // The padding makes thin handles easier to hit. It grows until the handle reaches 16 and then
    // stays at 12.8: a handle of 8 gives 6.4, one of 50 gives 12.8.
    const float pad = std::min(size.handle / 12.8f, 1.25f) * UNITS;
    if (mode == QEL_GIZMO_TRANSLATE) {
        const float half = size.bounds.max.x + pad;
        for (int32 i = 0; i < 3; i++) {
            // The box sits at nine tenths of the arm, around the arrow head. With size 300 that is
            // 270 units along the axis.
            boxes[i] = BoxAround(position + AXES[i] * (HANDLE_ALONG * size.size), qelVec3(half, half, half));
        }
        return 3;
    }
    if (mode == QEL_GIZMO_ROTATE) {
        const float r = size.bounds.max.x + pad + size.handle * 0.25f * UNITS;
        const float t = RING_THICKNESS;
        boxes[0] = BoxAround(position, qelVec3(r, t, r));
        boxes[1] = BoxAround(position, qelVec3(t, r, r));
        boxes[2] = BoxAround(position, qelVec3(r, r, t));
        return 3;
    }
    // Modes without handles leave the boxes unfilled, so callers must look at the count before
    // reading them.
    return 0;
}

void qelTransformGizmo::Pick(const qelRenderView& view, const qelVec3& direction) {
    if (!shown) {
        ZeroDeltas();
        return;
    }
    const qelVec3 start = view.m_origin;
    const qelVec3 end = start + direction * PICK_LENGTH;
    // Cleared before the tests, so a ray that misses leaves no axis highlighted. A hidden gizmo
    // has returned by now and keeps its axis.
    axis = QEL_GIZMO_NO_AXIS;
    qelBBox boxes[3];
    const int32 count = HandleBoxes(view, boxes);
    if (count == 0) return;
    if (Orthographic()) {
        PickOrthographic(view, boxes);
        return;
    }
    // Every hit overrides the one before: the last box hit wins. Only the
    // segment in front of the camera counts: a handle behind it is not seen.
    for (int32 i = 0; i < count; i++) {
        float fraction = 1.0f;
        if (boxes[i].SegmentEntry(start, end, fraction)) axis = i;
    }
}

// Seen from above the boxes are screen rectangles; Z has no extent there to
// move along, and only the ring about Z can be turned.
void qelTransformGizmo::PickOrthographic(const qelRenderView& view, const qelBBox boxes[3]) {
    // The owner is set here, since Orthographic is true only with one.
    const qelVec3 pointer = owner->Pointer();
    const int32 first = mode == QEL_GIZMO_TRANSLATE ? 0 : 2;
    const int32 last = mode == QEL_GIZMO_TRANSLATE ? 1 : 2;
    for (int32 i = first; i <= last; i++) {
        qelVec3 a;
        qelVec3 b;
        view.ProjectPoint(a, boxes[i].min);
        view.ProjectPoint(b, boxes[i].max);
        // Projection can swap the order of the corners, as when screen Y runs downwards, hence min
        // and max on both coordinates. Where two rectangles overlap, the later axis wins.
        if (pointer.x >= std::min(a.x, b.x) && pointer.x <= std::max(a.x, b.x) && pointer.y >= std::min(a.y, b.y) &&
            pointer.y <= std::max(a.y, b.y)) {
            axis = i;
        }
    }
}

void qelTransformGizmo::SnapPosition() {
    // Without an owner, or with its snapping off, both positions are equal.
    snappedPosition = position;
    if (owner && owner->m_snap) QelViewportSnapToGrid(snappedPosition, owner);
}

void qelTransformGizmo::Drag(const qelRenderView& view, float dx, float dy) {
    // Cleared before any early return, so a refused step reports no change instead of repeating
    // the last one.
    ZeroDeltas();
    if (axis < 0 || axis > 2) return;
    if (!Finite(dx, dy) || !position.IsFinite() || !angles.IsFinite() || !std::isfinite(view.m_yaw)) return;
    const qelVec3 before = snappedPosition;
    // Handles up to 40.96 move one unit per unit of motion, which in perspective means within
    // about 490 units of the camera; farther out the speed grows, to about 1.22 at 600.
    const float speed = std::max(ComputeSize(view).handle / SPEED_DIVISOR, 1.0f);
    const float yaw = view.m_yaw;
    const float a = qelAngle::Wrap(-yaw);
    // The motion turned by the camera's yaw, so an axis follows the pointer
    // whichever way the camera faces.
    const float motion[3] = {std::cos(yaw) * dx - std::sin(yaw) * dy, -(std::cos(a) * dy - std::sin(a) * dx), -dy};
    if (mode == QEL_GIZMO_TRANSLATE) {
        // The sum is tested before it is stored, because an overflow kept in the position would
        // make the checks above refuse every later drag.
        const float moved = Component(position, axis) + motion[axis] * speed;
        if (!std::isfinite(moved)) return;
        Component(position, axis) = moved;
        SnapPosition();
        positionDelta = snappedPosition - before;
    } else if (mode == QEL_GIZMO_ROTATE) {
        // A motion of 3 turns by 15 degrees. The unsnapped angle is kept, so small turns add up
        // until the snapped angle changes.
        const float turned = Component(angles, axis) + motion[axis] * ROTATE_STEP;
        if (!std::isfinite(turned)) return;
        const float earlier = qelAngle::Wrap(Component(snappedAngles, axis));
        Component(angles, axis) = turned;
        Component(snappedAngles, axis) = QelViewportSnapAngle(owner, turned);
        Component(angleDelta, axis) = Component(snappedAngles, axis) - earlier;
    }
}

void qelTransformGizmo::DragOrtho(const qelRenderView& view, float dx, float dy) {
    ZeroDeltas();
    if (!Finite(dx, dy) || !position.IsFinite() || !angles.IsFinite()) return;
    const qelVec3 before = snappedPosition;
    const float speed = std::max(ComputeSize(view).handle / SPEED_DIVISOR, 1.0f);
    if (mode == QEL_GIZMO_TRANSLATE) {
        // Both ground axes move at once and Z keeps its height. Unlike in Drag, dy is added with
        // its own sign and no yaw is applied.
        const qelVec3 moved(position.x + speed * dx, position.y + speed * dy, position.z);
        if (!moved.IsFinite()) return;
        position = moved;
        SnapPosition();
        positionDelta = snappedPosition - before;
    } else if (mode == QEL_GIZMO_ROTATE) {
        // One degree per unit and against the motion: dx 10 turns by -10 degrees about Z.
        const float turned = angles.z - dx * ONE_DEGREE;
        if (!std::isfinite(turned)) return;
        const float earlier = qelAngle::Wrap(snappedAngles.z);
        angles.z = turned;
        snappedAngles.z = QelViewportSnapAngle(owner, turned);
        angleDelta.z = snappedAngles.z - earlier;
    }
}
