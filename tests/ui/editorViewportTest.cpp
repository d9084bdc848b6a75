// The editor's viewport widget on the real GUI driver: grid and angle
// snapping, the orthographic zoom and camera, the pop-up click, the
// selection box, the flight keys, the events it posts with their formats,
// and a camera that cannot be drawn.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "editorWidgetsFixture.h"

using namespace gltest;

namespace editorViewportTest {

// Sends keys, mouse buttons, motion and drawn frames to a viewport widget and checks its camera,
// its flags, its gizmo and the events it posts. The tests set the widget's fields directly, then
// act through the fixture's helpers or call a viewport function such as QelViewportSetupView.
// Where events matter, a Recorder watches the viewport and keeps them as lines in the order they
// came. Flight keys and the pop-up's counter advance with drawn frames, so Draw takes the place of
// time here.
class Viewport : public ViewportGLTest {};
INSTANTIATE_TEST_SUITE_P(Emulated, Viewport, testing::Values(false), ModeName);

TEST_P(Viewport, StartsWithTheEditorsCameraAndSnapping) {
    EXPECT_FLOAT_EQ(viewport->m_view.m_origin.z, 512.0f);
    EXPECT_FLOAT_EQ(viewport->m_view.m_zFar, 20000.0f);
    EXPECT_FLOAT_EQ(viewport->m_fov, 90.0f);
    EXPECT_FLOAT_EQ(viewport->m_gridSize, 10.24f);
    EXPECT_FLOAT_EQ(viewport->m_angleSnap, 3.0f);
    EXPECT_EQ(viewport->m_snap, 1);
    EXPECT_EQ(viewport->m_modeFlags, 0u);
    EXPECT_EQ(viewport->m_gizmo.axis, -1);
    EXPECT_EQ(viewport->m_gizmo.shown, 0);
    EXPECT_EQ(viewport->m_gizmo.owner, viewport);
    EXPECT_EQ(viewport->Width(), W) << "the viewport fills its window";
}

TEST_P(Viewport, SnapsToTheGridAndTurnsSnappingOffForAStepThatCannotDivide) {
    struct Case {
        const char* name;
        float grid;
        qelVec3 in, out;
    };
    // A NaN compares false with any number, so a guard that merely asks for a step of zero or less
    // would let it through.
    const float nan = std::nanf("");
    // The inputs lie halfway between grid lines and go to the upper one: -5.12 / 10.24 = -0.5
    // becomes 0, 0.5 becomes 1 and 1.5 becomes 2. Rounding away from zero would send -5.12 to
    // -10.24 instead.
    const Case cases[] = {
        {"grid 10.24", 10.24f, {-5.12f, 5.12f, 15.36f}, {0.0f, 10.24f, 20.48f}},
        {"grid 0", 0.0f, {-5.12f, 5.12f, 15.36f}, {-5.12f, 5.12f, 15.36f}},
        {"negative grid", -10.24f, {-5.12f, 5.12f, 15.36f}, {-5.12f, 5.12f, 15.36f}},
        {"grid not a number", nan, {-5.12f, 5.12f, 15.36f}, {-5.12f, 5.12f, 15.36f}},
    };
    for (const Case& c : cases) {
        viewport->m_gridSize = c.grid;
        qelVec3 v = c.in;
        QelViewportSnapToGrid(v, viewport);
        EXPECT_NEAR(v.x, c.out.x, 1e-4f) << c.name;
        EXPECT_NEAR(v.y, c.out.y, 1e-4f) << c.name;
        EXPECT_NEAR(v.z, c.out.z, 1e-4f) << c.name;
    }

    const float degree = 3.14159265f / 180.0f;
    struct AngleCase {
        const char* name;
        float step;
        uint8 snap;
        float in, out;  // degrees
    };
    // Angles go to the nearest multiple: 4 / 3 = 1.33 gives 1, so 3 degrees; 4.6 / 3 = 1.53 gives
    // 2, so 6, and the negative angle mirrors it. With snapping off or a step that is not positive
    // the angle comes back as it was.
    const AngleCase angles[] = {
        {"4 to 3", 3.0f, 1, 4.0f, 3.0f},     {"4.6 to 6", 3.0f, 1, 4.6f, 6.0f},   {"-4.6 to -6", 3.0f, 1, -4.6f, -6.0f},
        {"snapping off", 3.0f, 0, 4.0f, 4.0f}, {"step 0", 0.0f, 1, 4.0f, 4.0f},  {"step -3", -3.0f, 1, 4.0f, 4.0f},
        {"step not a number", nan, 1, 4.0f, 4.0f},
    };
    for (const AngleCase& c : angles) {
        viewport->m_angleSnap = c.step;
        viewport->m_snap = c.snap;
        EXPECT_NEAR(QelViewportSnapAngle(viewport, c.in * degree), c.out * degree, 1e-5f) << c.name;
    }
}

TEST_P(Viewport, TheOrthographicWheelStepsByHeightAndStopsAtTheGround) {
    struct Case {
        bool orthographic;
        float z;
        int32 button;
        float after;
    };
    // Button 4 goes down and 5 goes up, by 102.4 from a height of 1024 and by 51.2 just below it.
    // So 1023 becomes 971.8, while 30 - 51.2 would be negative and stops at 0. The perspective
    // camera does not move.
    const Case cases[] = {
        {true, 1024.0f, 4, 921.6f}, {true, 1023.0f, 4, 971.8f}, {true, 1024.0f, 5, 1126.4f},
        {true, 1023.0f, 5, 1074.2f}, {true, 30.0f, 4, 0.0f},     {true, 0.0f, 4, 0.0f},
        {false, 1024.0f, 4, 1024.0f},
    };
    for (const Case& c : cases) {
        viewport->m_modeFlags = c.orthographic ? QEL_VIEWPORT_ORTHOGRAPHIC : 0;
        viewport->m_view.m_origin.z = c.z;
        Press(c.button);
        EXPECT_NEAR(viewport->m_view.m_origin.z, c.after, 1e-3f) << c.z << " button " << c.button;
    }
}

TEST_P(Viewport, ARightClickOpensThePopUpOnlyAfterTenFreeFramesWithoutModifiersOrMotion) {
    Recorder recorder;
    recorder.Watch(viewport);
    struct Case {
        const char* name;
        int32 freeFrames;
        int32 modifier;  // a key held through the click, 0 none
        bool moves;
        bool opens;
    };
    const Case cases[] = {
        {"ten free frames", 10, 0, false, true},  {"nine free frames", 9, 0, false, false},
        {"with Ctrl", 10, QEL_TK_KEY_LCTRL, false, false}, {"with Shift", 10, QEL_TK_KEY_RSHIFT, false, false},
        {"with motion", 10, 0, true, false},
    };
    for (const Case& c : cases) {
        Release(3);  // the counter starts again from 0
        MoveTo(100, 100);
        // The second move to the same point has no distance, so no motion is left over from the
        // previous case when the button goes down.
        MoveTo(100, 100);
        Draw(c.freeFrames);
        if (c.modifier) Hold(c.modifier, true);
        recorder.lines.clear();
        Press(3);
        if (c.moves) {
            MoveTo(104, 101);
            MoveTo(104, 101);  // still at the release: only the hold's motion counts
        }
        Release(3);
        if (c.modifier) Hold(c.modifier, false);
        bool opened = false;
        // The click posts other events as well, so the list is searched for this one instead of
        // being compared whole.
        for (const std::string& line : recorder.lines) opened = opened || line == "qel-viewport-onPopupMenu";
        EXPECT_EQ(opened, c.opens) << c.name;
    }
}

TEST_P(Viewport, TheSelectionBoxReportsStartAndEndAsTheyCame) {
    Recorder recorder;
    recorder.Watch(viewport);
    MoveTo(200, 150);
    Hold(QEL_TK_KEY_LSHIFT, true);
    Press(1);
    // The first motion after the press sets the start, which is why the report says 201 151 and
    // not the press point 200 150. The end lies up and left of it, and the corners are not sorted.
    MoveTo(201, 151);
    EXPECT_TRUE(viewport->m_modeFlags & QEL_VIEWPORT_SELECTING);
    const qelVec3 origin = viewport->m_view.m_origin;
    MoveTo(40, 30);
    EXPECT_EQ(viewport->m_view.m_origin, origin) << "a selection does not move the camera";
    const std::vector<uint8> pixels = Frame();
    // The red outline runs along the box's top edge (y 30, on a pixel
    // border, so either row may take it).
    bool red = false;
    for (int32 y = 29; y <= 31; y++) red = red || (At(pixels, 120, y)[0] == 255 && At(pixels, 120, y)[1] == 0);
    EXPECT_TRUE(red);
    recorder.lines.clear();
    Release(1);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "qel-viewport-onSelectionBox 201 151 40 30");
    EXPECT_FALSE(viewport->m_modeFlags & (QEL_VIEWPORT_SELECTING | QEL_VIEWPORT_LEFT_HELD));
}

TEST_P(Viewport, SpaceCyclesTheShownGizmoThroughItsFourModesAndLeavesAHiddenOneAlone) {
    viewport->m_gizmo.mode = 1;
    Key(viewport, true, ' ');
    EXPECT_EQ(viewport->m_gizmo.mode, 1) << "hidden";
    viewport->m_gizmo.shown = 1;
    const int32 expected[] = {2, 3, 0, 1};
    for (int32 mode : expected) {
        Key(viewport, true, ' ');
        EXPECT_EQ(viewport->m_gizmo.mode, mode);
    }
}

TEST_P(Viewport, HeldFlightKeysMoveSixtyFourUnitsADrawnFrame) {
    // Yaw and pitch 0: forward is (0, 1, 0) and the side lies across it.
    viewport->m_view.m_origin = qelVec3(0, 0, 512);
    viewport->Focus();  // as a click gives it the keys
    Key(viewport, true, 'w');
    // The speed goes by drawn frames, not by time: two frames of 64 units make 128, and one frame
    // backwards later leaves 64.
    Draw(2);
    EXPECT_NEAR(viewport->m_view.m_origin.y, 128.0f, 1e-3f);
    Key(viewport, false, 'w');
    Draw(1);
    EXPECT_NEAR(viewport->m_view.m_origin.y, 128.0f, 1e-3f) << "released";
    Key(viewport, true, 's');
    Draw(1);
    Key(viewport, false, 's');
    EXPECT_NEAR(viewport->m_view.m_origin.y, 64.0f, 1e-3f);
    // Which way a and d go is left open; the checks ask for 64 units with no part along y, and for
    // two opposite steps that end at x 0.
    for (int32 key : {'a', 'd'}) {
        const qelVec3 before = viewport->m_view.m_origin;
        Key(viewport, true, key);
        Draw(1);
        Key(viewport, false, key);
        const qelVec3 moved = viewport->m_view.m_origin - before;
        EXPECT_NEAR(std::sqrt(moved.Dot(moved)), 64.0f, 1e-2f) << char(key);
        EXPECT_NEAR(moved.y, 0.0f, 1e-3f) << char(key) << " moves across the view";
    }
    EXPECT_NEAR(viewport->m_view.m_origin.x, 0.0f, 1e-3f) << "a and d undo each other";
}

// A key's release goes where the keyboard is: one held while the keyboard
// leaves the viewport is let go, and the camera stays where it was, also
// once the viewport has the keyboard again.
TEST_P(Viewport, AFlightKeyHeldWhileTheKeyboardLeavesTheViewportIsLetGo) {
    qelTkTextbox* field = qelTkTextbox::New(window, 0, "Field");
    ASSERT_NE(field, nullptr);
    window->Update();
    struct Case {
        const char* what;
        bool otherWindow;  // else a widget of its own window
    };
    for (const Case& c : {Case{"a widget of its window takes the focus", false},
                          Case{"another window takes the keyboard", true}}) {
        SCOPED_TRACE(c.what);
        viewport->Focus();
        ASSERT_EQ(qelTkFocusedWindow(), window);
        viewport->m_view.m_origin = qelVec3(0, 0, 512);
        // No release is sent for this key. If it still counted as held, the two frames without the
        // keyboard would bring y from 64 to 192 and the two after its return to 320.
        Key(viewport, true, 'w');
        Draw(1);
        ASSERT_NEAR(viewport->m_view.m_origin.y, 64.0f, 1e-3f) << "it flies while it has the keyboard";
        qelTkWindow* other = c.otherWindow ? OpenWindow() : nullptr;
        if (!c.otherWindow) field->Focus();
        Draw(2);
        if (other) other->Close();
        qelTkProcessQueues();
        viewport->Focus();
        window->FocusNow();
        Draw(2);
        EXPECT_NEAR(viewport->m_view.m_origin.y, 64.0f, 1e-3f);
    }
}

TEST_P(Viewport, PostsItsEventsInOrderWithTheirFormats) {
    Recorder recorder;
    recorder.Watch(viewport);
    Key(viewport, true, 'q');
    Draw(1);
    viewport->m_gizmo.shown = 1;
    viewport->m_gizmo.axis = 0;
    Press(1);
    MoveTo(3, 0);
    Release(1);
    viewport->m_gizmo.axis = -1;
    viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    Hold(QEL_TK_KEY_LCTRL, true);
    Press(3);
    MoveTo(8, 6);
    Release(3);
    Hold(QEL_TK_KEY_LCTRL, false);
    // The drags are steps from where the mouse was: from (0, 0) to (3, 0) gives 3 0, then from (3,
    // 0) to (8, 6) gives 5 6. 113 is the code of q. The begin-drag line comes before the button's
    // own, and neither release adds a line, as Ctrl holds back the pop-up.
    const std::vector<std::string> expected = {
        "qel-viewport-keydown 113",     "qel-viewport-draw",          "qel-viewport-onBeginDrag",
        "qel-viewport-onMouseDown 1",   "qel-viewport-gizmodrag 3 0",
        "qel-viewport-onMouseDown 3",   "qel-viewport-freedrag 5 6",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// The orthographic scale is measured against the widget's left edge: one at
// the window's border counts as one pixel.
TEST_P(Viewport, LooksStraightDownInTheOrthographicCameraWhereverTheWidgetStands) {
    qelTkWindow* right = qelTkWindow::New(driver, QEL_TK_WINDOW_NO_TITLE | QEL_TK_WINDOW_NO_BORDERS);
    right->SetGeometry(100, 0, 200, 240);
    right->ShowWindow();
    QelViewport* inset = QelViewportNew(right);
    right->Update();
    struct Case {
        QelViewport* widget;
        float left;
    };
    for (const Case& c : {Case{viewport, 1.0f}, Case{inset, 100.0f}}) {
        ASSERT_EQ(c.widget->DisplayRect().x, c.left == 1.0f ? 0 : 100);
        c.widget->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
        c.widget->m_view.m_origin = qelVec3(0, 0, 1024);
        QelViewportSetupView(c.widget);
        const qelRenderView& view = c.widget->m_view;
        // 1024 / 30.72 is 33.33, divided by the left edge: about 33.33 for the viewport at the
        // border and 0.3333 for the one at 100. With a height of 240, p[5] is then 1 / 8000 and 1
        // / 80.
        const float s = 1024.0f / 30.72f / c.left;
        const float* p = view.m_current.projection.m;
        EXPECT_FLOAT_EQ(p[0], 1.0f / (static_cast<float>(c.widget->Width()) * s)) << c.left;
        EXPECT_FLOAT_EQ(p[5], 1.0f / (240.0f * s)) << c.left;
        EXPECT_FLOAT_EQ(p[10], -4.76837e-7f);
        EXPECT_FLOAT_EQ(p[14], -0.5f);
        EXPECT_FLOAT_EQ(p[15], 1.0f);
        EXPECT_FLOAT_EQ(view.m_orientation.y, 0.70710677f);
        EXPECT_FLOAT_EQ(view.m_orientation.z, 0.70710677f);
        EXPECT_FLOAT_EQ(view.m_yaw, 3.1415927f);
        // A point on the ground below the camera lands in the widget's middle.
        qelVec3 screen;
        view.ProjectPoint(screen, qelVec3(0, 0, 0));
        // Screen positions count from the widget's own left edge, so the inset one, 200 wide and
        // standing at 100, expects 100 and not 200.
        EXPECT_NEAR(screen.x, static_cast<float>(c.widget->Width()) / 2.0f, 0.5f) << c.left;
        EXPECT_NEAR(screen.y, 120.0f, 0.5f) << c.left;
    }
}

TEST_P(Viewport, ACameraThatStopsBeingFiniteGoesBackToTheLastOneDrawn) {
    viewport->m_view.m_origin = qelVec3(10, 20, 30);
    viewport->m_view.m_yaw = 0.5f;
    // This makes the finite camera the last good one. Without the call the frame below would have
    // the starting camera to go back to.
    QelViewportSetupView(viewport);
    const float nan = std::nanf("");
    viewport->m_view.m_origin.x = nan;
    viewport->m_view.m_pitch = std::numeric_limits<float>::infinity();
    Draw(1);
    EXPECT_EQ(viewport->m_view.m_origin, qelVec3(10, 20, 30));
    EXPECT_FLOAT_EQ(viewport->m_view.m_yaw, 0.5f);
    EXPECT_FLOAT_EQ(viewport->m_view.m_pitch, 0.0f);
    // The matrix is built from the camera, so one NaN left in the origin would spread into it.
    for (float element : viewport->m_view.m_current.modelView.m) EXPECT_TRUE(std::isfinite(element));
}

}  // namespace editorViewportTest
