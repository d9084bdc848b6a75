/*
 * Shows a 3D scene inside a toolkit widget and steers its camera, either in perspective or looking
 * straight down. The input handlers record held buttons and keys in m_modeFlags, and Motion()
 * picks from them what a mouse move does: select, drag the gizmo, pan or look around. Each Draw()
 * first flies the camera by the held keys, then sets up viewport and matrices, and posts
 * "qel-viewport-draw" so that listeners can draw the scene with them. Draw() must end by giving
 * the whole window back to the toolkit. Selections, drags and the pop-up menu are reported as
 * events too.
 */
#include "ui/uiWidgetViewport.h"

#include <algorithm>
#include <cmath>

#include "math/angle.h"
#include "math/quaternion.h"
#include "renderer/batchedVertices.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetLabel.h"

qelTkClass g_qelViewportClass = {"Agar(Widget:QelViewport)", sizeof(QelViewport), nullptr, nullptr,
                                 QelViewport::Draw, QelViewport::Request, UI_AllocateNonEmpty, {}, {}, nullptr};

namespace {

constexpr uint32 VIEWPORT_WIDGET_FLAGS = 0x1;
constexpr float DEGREE = 0.017453292f;
// Applied once per drawn frame for each held key, so ten frames of W move the camera 640 units.
constexpr float FLIGHT_STEP = 64.0f;
constexpr float ORTHO_HEIGHT_UNIT = 30.72f;
// -2^-21: the orthographic depth barely changes with height, so nothing
// below the camera is clipped.
constexpr float ORTHO_DEPTH_SCALE = -4.76837e-7f;
constexpr float ORTHO_DEPTH_OFFSET = -0.5f;
constexpr float ZOOM_FINE = 51.2f;
constexpr float ZOOM_COARSE = 102.4f;
constexpr float ZOOM_COARSE_FROM = 1024.0f;
constexpr float PAN_SPEED = 4.0f;
constexpr float ORTHO_LIFT_SPEED = 0.0025f;
constexpr float ORTHO_PAN_SPEED = 0.25f;
constexpr float LOOK_SPEED = 0.25f;
constexpr float UNPROJECT_DEPTH = 0.9f;
constexpr int32 GRID_STEP = 30;
constexpr int32 GRID_EXTENT = 1400;
constexpr float GRID_UNITS = 10.24f;
// The right button must have been free this many drawn frames before a
// press that opens the pop-up menu: a quick double click does not.
constexpr int32 POPUP_FREE_FRAMES = 9;
constexpr qelColor4b SELECTION_COLOR = {255, 0, 0, 255};
const qelQuat LOOKING_DOWN(0.0f, 0.70710677f, 0.70710677f, 0.0f);

constexpr int32 BUTTON_LEFT = 1;
constexpr int32 BUTTON_RIGHT = 3;
constexpr int32 BUTTON_WHEEL_UP = 4;
constexpr int32 BUTTON_WHEEL_DOWN = 5;

// Other keys give 0, which changes nothing when OnKeyDown() sets it or OnKeyUp() clears it.
uint32 KeyFlag(int32 key) {
    switch (key) {
        case 'w': return QEL_VIEWPORT_KEY_W;
        case 's': return QEL_VIEWPORT_KEY_S;
        case 'a': return QEL_VIEWPORT_KEY_A;
        case 'd': return QEL_VIEWPORT_KEY_D;
        default: return 0;
    }
}

void WindowSize(int32& width, int32& height) {
    width = height = 0;
    g_pSystem->GetWindowSize(width, height);
}

// Draw() narrowed the RHI viewport to this widget, and whatever the toolkit draws next would be
// squeezed into that rectangle. A driver of another type only gets the viewport reset.
void FullWindowAgain(QelViewport* viewport) {
    int32 width = 0;
    int32 height = 0;
    WindowSize(width, height);
    qelRHI::cState->SetViewport(0, 0, width, height);
    if (auto* driver = dynamic_cast<qelUIDriverRHI*>(viewport->GetDriver())) driver->ReenterRendering();
}

qelQuat YawRotation(float yaw) { return qelQuat(yaw, qelVec3(0.0f, 0.0f, 1.0f)); }

// Overwrites the view's yaw, pitch and roll with a fixed downward view, so angles turned in
// perspective are not kept. At height 3072 with a left edge of 200, s is 100 / 200 = 0.5, and a
// width of 800 gives m[0] = 1 / 400.
void SetupOrthographic(qelRenderView& view, float left, float width, float height) {
    view.m_yaw = qelMath::PI;
    view.m_pitch = view.m_roll = 0.0f;
    view.m_orientation = LOOKING_DOWN;
    // The scale is measured against the widget's left edge; an edge at the
    // window's border counts as one pixel, not a division by zero.
    const float s = (view.m_origin.z / ORTHO_HEIGHT_UNIT) / std::max(left, 1.0f);
    qelMatrix& p = view.m_current.projection;
    for (float& element : p.m) element = 0.0f;
    p.m[0] = 1.0f / (width * s);
    p.m[5] = 1.0f / (height * s);
    p.m[10] = ORTHO_DEPTH_SCALE;
    p.m[14] = ORTHO_DEPTH_OFFSET;
    p.m[15] = 1.0f;
}

// Multiplies out two half-angle rotations, e from the yaw and f from the pitch. With e = 0 only
// (s2, 0, 0, c2) remains, a turn about x alone. Roll plays no part.
void SetupPerspective(qelRenderView& view) {
    const float e = qelAngle::Wrap(view.m_yaw + qelMath::PI);
    const float f = qelAngle::Wrap(-view.m_pitch);
    const float s1 = std::sin(e * 0.5f);
    const float c1 = std::cos(e * 0.5f);
    const float s2 = std::sin(f * 0.5f);
    const float c2 = std::cos(f * 0.5f);
    qelQuat q(c1 * s2, -s1 * s2, s1 * c2, c1 * c2);
    q.NormalizeExact();
    view.m_orientation = q;
    view.SetupProjection();
}

}  // namespace

QelViewport* QelViewportNew(qelTkObject* parent) {
    QelViewport* viewport = QEL_TK_NEW(QelViewport)();
    if (!viewport) return nullptr;
    viewport->InitClass(g_qelViewportClass);
    viewport->Init();
    viewport->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(viewport);
    return viewport;
}

void QelViewport::Init() {
    AddFlags(VIEWPORT_WIDGET_FLAGS);
    m_gizmo.Reset(this);
    m_view.m_zFar = FAR_DISTANCE;
    m_view.m_origin = qelVec3(0.0f, 0.0f, ORIGIN_Z);
    // Gives KeepFiniteCamera() a usable origin to return to before the first frame has saved one.
    m_goodOrigin = m_view.m_origin;
    Events().Add("mouse-button-down", OnButtonDown);
    Events().Add("mouse-button-up", OnButtonUp);
    Events().Add("mouse-motion", OnMotion);
    Events().Add("key-down", OnKeyDown);
    Events().Add("key-up", OnKeyUp);
}

void QelViewport::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* viewport = static_cast<QelViewport*>(object);
    request->w = viewport->m_requestedWidth;
    request->h = viewport->m_requestedHeight;
}

// Position relative to the widget: a mouse at 350, 220 over a widget at 100, 50 gives 250, 170. A
// held pointer replaces the mouse, and another driver type gives zeros.
qelVec3 QelViewport::Pointer() const {
    auto* driver = dynamic_cast<qelTkDriverSw*>(GetDriver());
    if (!driver) return qelVec3(0, 0, 0);
    const qelTkRect r = DisplayRect();
    const int32 x = m_pointerHeld ? m_heldX : driver->Mouse().GetX();
    const int32 y = m_pointerHeld ? m_heldY : driver->Mouse().GetY();
    return qelVec3(static_cast<float>(x - r.x), static_cast<float>(y - r.y), 0.0f);
}

uint32 QelViewport::Modifiers() const {
    auto* driver = dynamic_cast<qelTkDriverSw*>(GetDriver());
    return driver ? driver->Keyboard().GetModifiers() : 0;
}

// Origin, yaw and pitch are saved and restored as one set, so one NaN or infinity brings back all
// three from the last good frame instead of spreading into the matrices.
void QelViewport::KeepFiniteCamera() {
    if (m_view.m_origin.IsFinite() && std::isfinite(m_view.m_yaw) && std::isfinite(m_view.m_pitch)) {
        m_goodOrigin = m_view.m_origin;
        m_goodYaw = m_view.m_yaw;
        m_goodPitch = m_view.m_pitch;
        return;
    }
    m_view.m_origin = m_goodOrigin;
    m_view.m_yaw = m_goodYaw;
    m_view.m_pitch = m_goodPitch;
}

void QelViewportSetupView(QelViewport* viewport) {
    const qelTkRect r = viewport->DisplayRect();
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    WindowSize(windowWidth, windowHeight);
    // The toolkit counts y from the top, the RHI viewport from the bottom: in a window 768 high, a
    // widget at y 100 with height 500 starts at 168.
    if (qelRHI::cState) qelRHI::cState->SetViewport(r.x, windowHeight - (r.y + r.h), r.w, r.h);
    QelViewportSetupCamera(viewport);
}

// Fills the view without touching the RHI state. The camera is checked before anything is computed
// from it, and the orientation and projection are set before the model view and frustum are built.
void QelViewportSetupCamera(QelViewport* viewport) {
    viewport->KeepFiniteCamera();
    const qelTkRect r = viewport->DisplayRect();
    qelRenderView& view = viewport->m_view;
    view.m_current.projection.Identity();
    view.m_current.modelView.Identity();
    view.m_width = static_cast<float>(r.w);
    view.m_height = static_cast<float>(r.h);
    view.m_aspect = r.h > 0 ? view.m_width / view.m_height : 1.0f;
    view.m_fov = viewport->m_fov;
    // Half the angle of view: 90 degrees gives a tangent of 1, and an 800 by 600 widget then gets
    // 1.333 across.
    view.m_tangent = std::tan(viewport->m_fov * DEGREE * 0.5f);
    view.m_tangentY = view.m_tangent;
    view.m_tangentX = view.m_tangent * view.m_aspect;
    if (viewport->Orthographic()) {
        SetupOrthographic(view, static_cast<float>(r.x), view.m_width, view.m_height);
    } else {
        SetupPerspective(view);
    }
    view.SetupModelView();
    view.BuildFrustum();
}

void QelViewportDrawGrid(QelViewport* viewport, int32 step, int32 extent) {
    if (!viewport->m_snap || !qelRHI::cState) return;
    Draw_BindWhite();
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetDepthMask(1);
    qelRHI::cState->SetDepthTest(true);
    const float d = static_cast<float>(step) * GRID_UNITS;
    const float e = static_cast<float>(extent) * GRID_UNITS;
    const qelColor4b& c = viewport->m_gridColor;
    for (int32 i = 0; static_cast<float>(i) * d <= e; i++) {
        const float at = static_cast<float>(i) * d;
        g_batchedVertices.AddLineColor(-e, at, 0.0f, e, at, 0.0f, c);
        g_batchedVertices.AddLineColor(-e, -at, 0.0f, e, -at, 0.0f, c);
        g_batchedVertices.AddLineColor(at, -e, 0.0f, at, e, 0.0f, c);
        g_batchedVertices.AddLineColor(-at, -e, 0.0f, -at, e, 0.0f, c);
    }
    g_batchedVertices.DrawLines();
}

// Clearing the translation makes the result an offset from the camera instead of a point in the
// world. The matrix belongs to the live view, so the saved values must be back before the function
// returns.
qelVec3 QelViewportUnprojectMouse(QelViewport* viewport) {
    qelMatrix& modelView = viewport->m_view.m_current.modelView;
    const float saved[3] = {modelView.m[12], modelView.m[13], modelView.m[14]};
    modelView.m[12] = modelView.m[13] = modelView.m[14] = 0.0f;
    qelVec3 screen = viewport->Pointer();
    screen.z = UNPROJECT_DEPTH;
    qelVec3 offset;
    viewport->m_view.UnprojectPoint(offset, screen);
    modelView.m[12] = saved[0];
    modelView.m[13] = saved[1];
    modelView.m[14] = saved[2];
    return offset;
}

// Rounds each axis to the nearest multiple, halves upward: with a grid of 16, 25 becomes 32 and -8
// becomes 0. Unlike QelViewportSnapAngle() it does not look at m_snap, so callers decide.
void QelViewportSnapToGrid(qelVec3& vector, const QelViewport* viewport) {
    const float grid = viewport->m_gridSize;
    if (!std::isfinite(grid) || grid <= 0.0f) return;
    vector.x = std::floor(vector.x / grid + 0.5f) * grid;
    vector.y = std::floor(vector.y / grid + 0.5f) * grid;
    vector.z = std::floor(vector.z / grid + 0.5f) * grid;
}

// The angle is in radians, the step in degrees: with a step of 15, an angle equal to 50 degrees
// comes back as 45.
float QelViewportSnapAngle(const QelViewport* viewport, float angle) {
    if (!viewport || !viewport->m_snap) return angle;
    const float step = viewport->m_angleSnap * DEGREE;
    if (!std::isfinite(step) || step <= 0.0f) return angle;
    return std::floor(angle / step + 0.5f) * step;
}

// Focus inside a window is not enough; that window must be the focused one as well.
bool QelViewport::HasKeyboard() const { return IsFocused() && GetWindow() == qelTkFocusedWindow(); }

// A key's release goes where the keyboard is: one let go after the keyboard
// left the viewport (a dialog opened by Ctrl+S takes the release of S)
// never comes back to it. So a viewport without the keyboard holds no key,
// or the camera would fly on by itself.
void QelViewport::Fly() {
    if (!HasKeyboard()) m_modeFlags &= ~QEL_VIEWPORT_HELD_KEYS;
    const uint32 keys = m_modeFlags & QEL_VIEWPORT_HELD_KEYS;
    if (keys == 0) return;
    qelVec3 forward;
    qelVec3 side;
    qelMath::AnglesToVectors(&forward, &side, m_view.m_yaw, m_view.m_pitch, 0.0f);
    // The steps add up, so W and S held together cancel out.
    if (keys & QEL_VIEWPORT_KEY_W) m_view.m_origin += forward * FLIGHT_STEP;
    if (keys & QEL_VIEWPORT_KEY_S) m_view.m_origin -= forward * FLIGHT_STEP;
    if (keys & QEL_VIEWPORT_KEY_A) m_view.m_origin -= side * FLIGHT_STEP;
    if (keys & QEL_VIEWPORT_KEY_D) m_view.m_origin += side * FLIGHT_STEP;
}

void QelViewport::DrawSelection() {
    Draw_BindWhite();
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetDepthMask(0);
    qelRHI::cState->SetDepthTest(false);
    // One unit per widget pixel, the same space Pointer() reports, so the stored corner and the
    // current one can be used directly.
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(Width()), static_cast<float>(Height()));
    const qelVec3 end = Pointer();
    const float box[6] = {m_selectionX, m_selectionY, 0.0f, end.x, end.y, 0.0f};
    Draw_DebugBox(box, SELECTION_COLOR);
    qelRHI::cState->SetDepthMask(1);
}

void QelViewport::Draw(qelTkObject* object) {
    auto* viewport = static_cast<QelViewport*>(object);
    // Counted before the early return below, so button rest is measured even when nothing can be
    // rendered.
    if (!(viewport->m_modeFlags & QEL_VIEWPORT_LEFT_HELD)) viewport->m_leftFreeFrames++;
    if (!(viewport->m_modeFlags & QEL_VIEWPORT_RIGHT_HELD)) viewport->m_rightFreeFrames++;
    viewport->Fly();
    if (!qelRHI::cState) return;
    QelViewportSetupView(viewport);
    Draw_BindWhite();
    Draw_FullScreenQuad(viewport->m_background);
    g_pMatrixStack->Load(MM_PROJECTION, viewport->m_view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, viewport->m_view.m_current.modelView);
    QelViewportDrawGrid(viewport, GRID_STEP, GRID_EXTENT);
    // Listeners draw here with the camera matrices loaded. The selection box has to come later,
    // because DrawSelection() switches to a flat projection.
    viewport->Events().Post(viewport, "qel-viewport-draw");
    if (viewport->m_gizmo.shown) viewport->m_gizmo.Draw(viewport->m_view);
    if (viewport->m_modeFlags & QEL_VIEWPORT_SELECTING) viewport->DrawSelection();
    FullWindowAgain(viewport);
}

// Wheel up lowers the camera. The step depends on the height before the move: 1000 rises to
// 1051.2, while 1075.2 drops to 972.8. The height stops at 0.
void QelViewport::Zoom(int32 button) {
    if (!Orthographic()) return;
    float& z = m_view.m_origin.z;
    const float step = z < ZOOM_COARSE_FROM ? ZOOM_FINE : ZOOM_COARSE;
    z += button == BUTTON_WHEEL_UP ? -step : step;
    z = std::max(z, 0.0f);
}

void QelViewport::OnButtonDown(const qelTkEvent& event) {
    auto* viewport = static_cast<QelViewport*>(event.GetSelf());
    if (!viewport->IsFocused()) viewport->Focus();
    const int32 button = event.Int(1);
    switch (button) {
        case BUTTON_LEFT:
            viewport->m_modeFlags |= QEL_VIEWPORT_LEFT_HELD | QEL_VIEWPORT_LEFT_CAPTURED;
            // The axis was picked by earlier motion with the button free, so a press over one
            // starts a gizmo drag.
            if (viewport->m_gizmo.axis != QEL_GIZMO_NO_AXIS) {
                viewport->m_modeFlags |= QEL_VIEWPORT_GIZMO_DRAG;
                viewport->Events().Post(viewport, "qel-viewport-onBeginDrag");
            }
            break;
        case BUTTON_RIGHT:
            viewport->m_modeFlags |= QEL_VIEWPORT_RIGHT_HELD;
            break;
        case BUTTON_WHEEL_UP:
        case BUTTON_WHEEL_DOWN:
            viewport->Zoom(button);
            break;
        default:
            break;
    }
    // Posted after the flags are set, so listeners see the new state; wheel steps are reported as
    // well.
    viewport->Events().Post(viewport, "qel-viewport-onMouseDown", "%i", button);
}

void QelViewport::ReleaseLeft() {
    if (m_modeFlags & QEL_VIEWPORT_SELECTING) {
        const qelVec3 end = Pointer();
        // Sent before the flags are cleared. The corners are not sorted: the end may lie left of
        // or above the start.
        Events().Post(this, "qel-viewport-onSelectionBox", "%f %f %f %f", static_cast<double>(m_selectionX),
                      static_cast<double>(m_selectionY), static_cast<double>(end.x), static_cast<double>(end.y));
    }
    m_modeFlags &= ~(QEL_VIEWPORT_LEFT_HELD | QEL_VIEWPORT_GIZMO_DRAG | QEL_VIEWPORT_MOVED | QEL_VIEWPORT_SELECTING);
    // While the right button is still down the mark stays, so letting go of it later does not open
    // the pop-up menu.
    if (!(m_modeFlags & QEL_VIEWPORT_RIGHT_HELD)) m_modeFlags &= ~QEL_VIEWPORT_LEFT_CAPTURED;
    m_leftFreeFrames = 0;
}

// A plain right click: no drag, no motion, not part of a left press, the
// button rested a while, no modifier asking for something else.
bool QelViewport::PopupQualifies() const {
    if (m_modeFlags & (QEL_VIEWPORT_LEFT_HELD | QEL_VIEWPORT_MOVED | QEL_VIEWPORT_LEFT_CAPTURED)) return false;
    auto* driver = dynamic_cast<qelTkDriverSw*>(GetDriver());
    if (driver && (driver->Mouse().GetRelativeX() != 0 || driver->Mouse().GetRelativeY() != 0)) return false;
    if (m_rightFreeFrames <= POPUP_FREE_FRAMES) return false;
    return (Modifiers() & (QEL_TK_MOD_CTRL | QEL_TK_MOD_SHIFT)) == 0;
}

void QelViewport::ReleaseRight() {
    // Has to be decided first, since the lines below erase the flags and the frame count it reads.
    if (PopupQualifies()) Events().Post(this, "qel-viewport-onPopupMenu");
    m_modeFlags &= ~(QEL_VIEWPORT_RIGHT_HELD | QEL_VIEWPORT_MOVED);
    if (!(m_modeFlags & QEL_VIEWPORT_LEFT_HELD)) m_modeFlags &= ~QEL_VIEWPORT_LEFT_CAPTURED;
    m_rightFreeFrames = 0;
}

void QelViewport::OnButtonUp(const qelTkEvent& event) {
    auto* viewport = static_cast<QelViewport*>(event.GetSelf());
    const int32 button = event.Int(1);
    if (button == BUTTON_LEFT) viewport->ReleaseLeft();
    if (button == BUTTON_RIGHT) viewport->ReleaseRight();
}

void QelViewport::OnKeyDown(const qelTkEvent& event) {
    auto* viewport = static_cast<QelViewport*>(event.GetSelf());
    const int32 key = event.Int(1);
    viewport->Events().Post(viewport, "qel-viewport-keydown", "%i", key);
    qelTransformGizmo& gizmo = viewport->m_gizmo;
    if (key == QEL_TK_KEY_SPACE && gizmo.shown) gizmo.mode = (gizmo.mode + 1) % QEL_GIZMO_MODES;
    // Set even when a listener above moved the keyboard elsewhere; Fly() then drops it on the next
    // frame.
    viewport->m_modeFlags |= KeyFlag(key);
}

void QelViewport::OnKeyUp(const qelTkEvent& event) {
    auto* viewport = static_cast<QelViewport*>(event.GetSelf());
    viewport->m_modeFlags &= ~KeyFlag(event.Int(1));
}

void QelViewport::OnMotion(const qelTkEvent& event) {
    auto* viewport = static_cast<QelViewport*>(event.GetSelf());
    viewport->Motion(event.Int(3), event.Int(4));
}

// Sideways motion slides the camera across its heading, and vertical motion changes its height.
// Seen from above, the change grows with the height: 10 pixels at 1000 give 25. At height 0 this
// drag has no effect, but the wheel still lifts.
void QelViewport::MoveWithBothButtons(int32 dx, int32 dy) {
    const qelVec3 v = qelVec3(static_cast<float>(dx), 0.0f, 0.0f) * YawRotation(m_view.m_yaw);
    m_view.m_origin.x += PAN_SPEED * v.x;
    m_view.m_origin.y += PAN_SPEED * v.y;
    if (Orthographic()) {
        m_view.m_origin.z += std::max(m_view.m_origin.z, 0.0f) * ORTHO_LIFT_SPEED * static_cast<float>(dy);
    } else {
        m_view.m_origin.z -= PAN_SPEED * static_cast<float>(dy);
    }
}

void QelViewport::MoveWithLeftButton(int32 dx, int32 dy) {
    if (m_gizmo.axis != QEL_GIZMO_NO_AXIS) {
        int32 gx = dx;
        int32 gy = dy;
        if (Orthographic()) {
            // The scaled amounts go both to the gizmo and into the event, so listeners get the
            // same numbers.
            const int32 factor = m_gizmo.mode == QEL_GIZMO_ROTATE ? -1 : -2;
            gx *= factor;
            gy *= factor;
        }
        m_gizmo.Drag(m_view, static_cast<float>(gx), static_cast<float>(gy));
        Events().Post(this, "qel-viewport-gizmodrag", "%i %i", gx, gy);
        return;
    }
    // A drag that began on the gizmo does not turn into a camera pan when no axis is picked any
    // more.
    if (m_modeFlags & QEL_VIEWPORT_GIZMO_DRAG) return;
    if (Orthographic()) {
        // Panning grows with the height: at 3072 s is 100, so 4 pixels move the camera 100 units.
        const float s = std::max(m_view.m_origin.z / ORTHO_HEIGHT_UNIT, 0.0f);
        m_view.m_origin.x -= static_cast<float>(dx) * s * ORTHO_PAN_SPEED;
        m_view.m_origin.y += static_cast<float>(dy) * s * ORTHO_PAN_SPEED;
    } else {
        const qelQuat yaw = YawRotation(m_view.m_yaw);
        const qelVec3 v = qelVec3(0.0f, static_cast<float>(-dy), 0.0f) * yaw +
                          qelVec3(static_cast<float>(dx), 0.0f, 0.0f) * yaw;
        m_view.m_origin.x += PAN_SPEED * v.x;
        m_view.m_origin.y += PAN_SPEED * v.y;
    }
}

// A quarter of a degree per pixel, so 360 pixels turn the view by 90 degrees. Pitch is wrapped
// like yaw, with no stop at the vertical.
void QelViewport::Look(int32 dx, int32 dy) {
    const float yawStep = qelAngle::Wrap(static_cast<float>(dx) * DEGREE * LOOK_SPEED);
    const float pitchStep = qelAngle::Wrap(static_cast<float>(dy) * DEGREE * LOOK_SPEED);
    m_view.m_yaw = qelAngle::Wrap(m_view.m_yaw + yawStep);
    m_view.m_pitch = qelAngle::Wrap(m_view.m_pitch + pitchStep);
}

void QelViewport::Motion(int32 dx, int32 dy) {
    const uint32 modifiers = Modifiers();
    const bool left = (m_modeFlags & QEL_VIEWPORT_LEFT_HELD) != 0;
    const bool right = (m_modeFlags & QEL_VIEWPORT_RIGHT_HELD) != 0;
    if (m_gizmo.axis == QEL_GIZMO_NO_AXIS && !(m_modeFlags & QEL_VIEWPORT_SELECTING) &&
        (modifiers & QEL_TK_MOD_SHIFT) && left) {
        // The box starts where the pointer is at the first motion with Shift, not at the press. It
        // then lasts until the left button is released, whether or not Shift stays down.
        const qelVec3 start = Pointer();
        m_selectionX = start.x;
        m_selectionY = start.y;
        m_modeFlags |= QEL_VIEWPORT_SELECTING;
        return;
    }
    if (m_modeFlags & QEL_VIEWPORT_SELECTING) return;
    // Ctrl keeps the camera still. Only a right drag seen from above acts, and the gizmo receives
    // dy negated while the event carries it unchanged.
    if (modifiers & QEL_TK_MOD_CTRL) {
        if (Orthographic() && right) {
            m_gizmo.DragOrtho(m_view, static_cast<float>(dx), static_cast<float>(-dy));
            Events().Post(this, "qel-viewport-freedrag", "%i %i", dx, dy);
        }
        return;
    }
    // Picking pauses while the left button is held, so the axis cannot switch in the middle of a
    // drag.
    if (!left && !(m_modeFlags & QEL_VIEWPORT_GIZMO_DRAG)) m_gizmo.Pick(m_view, QelViewportUnprojectMouse(this));
    if (left && right) {
        MoveWithBothButtons(dx, dy);
    } else if (left) {
        MoveWithLeftButton(dx, dy);
        // Leaves without marking motion; the left press has already ruled out the pop-up menu
        // through LEFT_CAPTURED.
        if (m_gizmo.axis != QEL_GIZMO_NO_AXIS) return;
    } else if (right && !Orthographic()) {
        Look(dx, dy);
    }
    // Only motion with a button held counts: it turns the click into a drag.
    if ((left || right) && (dx != 0 || dy != 0)) m_modeFlags |= QEL_VIEWPORT_MOVED;
}
