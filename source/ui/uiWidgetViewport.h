#pragma once
// QelViewport: a 3D view of the world inside an editor window. It owns a
// render view, flies that camera from mouse and keyboard input (a free
// perspective camera or a top-down orthographic one), draws a ground grid
// and the transform gizmo, lets the user draw a selection rectangle, and
// reports what the user does through the "qel-viewport-*" events the editor
// handles.

#include "core/types.h"
#include "renderer/renderView.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiTransformGizmo.h"

constexpr uint32 QEL_VIEWPORT_LEFT_HELD = 0x1;
constexpr uint32 QEL_VIEWPORT_RIGHT_HELD = 0x2;
constexpr uint32 QEL_VIEWPORT_KEY_W = 0x4;
constexpr uint32 QEL_VIEWPORT_KEY_S = 0x8;
constexpr uint32 QEL_VIEWPORT_KEY_A = 0x10;
constexpr uint32 QEL_VIEWPORT_KEY_D = 0x20;
constexpr uint32 QEL_VIEWPORT_GIZMO_DRAG = 0x40;
constexpr uint32 QEL_VIEWPORT_MOVED = 0x80;
constexpr uint32 QEL_VIEWPORT_ORTHOGRAPHIC = 0x100;
constexpr uint32 QEL_VIEWPORT_LEFT_CAPTURED = 0x200;
constexpr uint32 QEL_VIEWPORT_SELECTING = 0x400;
constexpr uint32 QEL_VIEWPORT_HELD_KEYS = QEL_VIEWPORT_KEY_W | QEL_VIEWPORT_KEY_S | QEL_VIEWPORT_KEY_A | QEL_VIEWPORT_KEY_D;

class QelViewport : public qelTkWidget {
public:
    static constexpr float ORIGIN_Z = 512.0f;
    static constexpr float FAR_DISTANCE = 20000.0f;
    static constexpr float GRID_SIZE = 10.24f;
    static constexpr float ANGLE_SNAP = 3.0f;
    static constexpr float FIELD_OF_VIEW = 90.0f;

    int32 m_requestedWidth = 100;
    int32 m_requestedHeight = 100;
    uint32 m_modeFlags = 0;
    qelRenderView m_view;
    qelColor4b m_background = {0, 0, 0, 255};
    qelColor4b m_gridColor = {64, 64, 160, 255};
    qelTransformGizmo m_gizmo;
    float m_gridSize = GRID_SIZE;
    float m_angleSnap = ANGLE_SNAP;  // degrees
    float m_fov = FIELD_OF_VIEW;
    uint8 m_snap = 1;  // grid drawing and snapping are switched together
    int32 m_leftFreeFrames = 0;
    int32 m_rightFreeFrames = 0;
    float m_selectionX = 0.0f;
    float m_selectionY = 0.0f;

    bool Orthographic() const { return (m_modeFlags & QEL_VIEWPORT_ORTHOGRAPHIC) != 0; }
    // The pointer relative to the widget's top-left corner, z 0.
    qelVec3 Pointer() const;
    // While a point is held, Pointer() answers it (display pixels) instead
    // of the mouse: what a context menu's entry does happens where the right
    // click opened the menu, not where the entry was chosen.
    void HoldPointer(int32 x, int32 y) {
        m_pointerHeld = true;
        m_heldX = x;
        m_heldY = y;
    }
    void ReleasePointer() { m_pointerHeld = false; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

private:
    friend QelViewport* QelViewportNew(qelTkObject*);
    friend void QelViewportSetupCamera(QelViewport*);
    static void OnButtonDown(const qelTkEvent& event);
    static void OnButtonUp(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);
    static void OnKeyUp(const qelTkEvent& event);
    void Init();
    void Fly();
    // The viewport holds the keyboard while it is the focused widget of the
    // focused window.
    bool HasKeyboard() const;
    void DrawSelection();
    void Zoom(int32 button);
    void ReleaseLeft();
    void ReleaseRight();
    bool PopupQualifies() const;
    uint32 Modifiers() const;
    void Motion(int32 dx, int32 dy);
    void MoveWithBothButtons(int32 dx, int32 dy);
    void MoveWithLeftButton(int32 dx, int32 dy);
    void Look(int32 dx, int32 dy);
    // Keeps the last camera that could be drawn; a camera whose origin or
    // angles stopped being finite goes back to it.
    void KeepFiniteCamera();

    bool m_pointerHeld = false;
    int32 m_heldX = 0;
    int32 m_heldY = 0;
    qelVec3 m_goodOrigin;
    float m_goodYaw = 0.0f;
    float m_goodPitch = 0.0f;
};

QelViewport* QelViewportNew(qelTkObject* parent);
// The camera for drawing: the RHI viewport over the widget, then the
// camera's matrices and frustum.
void QelViewportSetupView(QelViewport* viewport);
// The camera alone, for projecting and unprojecting between draws: it
// leaves the RHI viewport to whatever is drawing.
void QelViewportSetupCamera(QelViewport* viewport);
void QelViewportDrawGrid(QelViewport* viewport, int32 step, int32 extent);
// The offset from the camera to the world point under the pointer at depth
// 0.9: a ray direction.
qelVec3 QelViewportUnprojectMouse(QelViewport* viewport);
// To the nearest multiple of the grid; unchanged when the grid size is not a
// positive finite number.
void QelViewportSnapToGrid(qelVec3& vector, const QelViewport* viewport);
// To the nearest multiple of the angle step while snapping is on; unchanged
// when the step is not a positive finite number.
float QelViewportSnapAngle(const QelViewport* viewport, float angle);

// "Agar(Widget:QelViewport)".
extern qelTkClass g_qelViewportClass;
