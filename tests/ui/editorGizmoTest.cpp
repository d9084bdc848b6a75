// The transform gizmo inside a viewport: its size from the engine's vector
// length, the handles a ray or (from above) the pointer picks, a hidden
// gizmo, snapped rotation steps, the drag speed near and far, and drag
// values that are not numbers.

#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "editorWidgetsFixture.h"

using namespace gltest;

namespace editorGizmoTest {

// The engine's length, written out: x times the inverse square root from
// 0x5F375A86 with one Newton step (the exact root would give 50 at 100).
float EngineLength(float squared) {
    // Shifting the bits right by one halves the exponent, and subtracting from the constant
    // negates it, which gives a first guess at 1 / sqrt(squared).
    const float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32>(squared) >> 1));
    // Takes a squared length: 10000 gives about 99.836 rather than 100, and 0 gives 0. The tests
    // compare against this because an exact root would miss their tolerances.
    return squared * (y * (1.5f - 0.5f * squared * y * y));
}

class Gizmo : public ViewportGLTest {
protected:
    void SetUp() override {
        ViewportGLTest::SetUp();
        // A hidden gizmo ignores picking, so the tests start with it shown.
        gizmo().shown = 1;
        // With the camera at the origin, a gizmo's position is also its offset from the camera.
        view().m_origin = qelVec3(0, 0, 0);
    }
    qelTransformGizmo& gizmo() { return viewport->m_gizmo; }
    qelRenderView& view() { return viewport->m_view; }
    // Moves the raw and the snapped position together. Drags report the change of the snapped one,
    // so a stale value there would turn up as movement in the next delta.
    void Place(const qelVec3& at) { gizmo().position = gizmo().snappedPosition = at; }
};
INSTANTIATE_TEST_SUITE_P(Emulated, Gizmo, testing::Values(false), ModeName);

TEST_P(Gizmo, GrowsWithTheEngineLengthToTheCameraOrItsHeightFromAbove) {
    Place(qelVec3(100, 0, 0));
    qelGizmoSize size = gizmo().ComputeSize(view());
    // Size is half the camera distance, and a handle is 0.1667 of the size: 49.918 * 0.1667 =
    // 8.3213. The bounds reach a quarter of a handle to either side.
    EXPECT_FLOAT_EQ(size.size, EngineLength(10000.0f) * 0.5f);
    EXPECT_NEAR(size.size, 49.918f, 1e-3f);
    EXPECT_NEAR(size.handle, 8.3213f, 1e-3f);
    EXPECT_FLOAT_EQ(size.bounds.max.x, size.handle / 4.0f);
    EXPECT_FLOAT_EQ(size.bounds.min.z, -size.handle / 4.0f);

    viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    view().m_origin = qelVec3(300, 400, -700);
    size = gizmo().ComputeSize(view());
    // From above only the camera's height counts, without its sign and without halving: -700 gives
    // 700, however far off x and y are.
    EXPECT_FLOAT_EQ(size.size, 700.0f);
    EXPECT_FLOAT_EQ(size.handle, 700.0f * 0.1667f);
}

TEST_P(Gizmo, ARayPicksTheTranslateHandleNineTenthsAlongItsAxis) {
    Place(qelVec3(0, 100, 0));
    const float s = EngineLength(10000.0f) * 0.5f;
    struct Case {
        const char* name;
        qelVec3 towards;
        // The axis expected after the pick: 0, 1 or 2 for X, Y or Z, and -1 for no handle.
        int32 axis;
    };
    const Case cases[] = {
        {"X handle", qelVec3(0.9f * s, 100, 0), 0},
        {"Y handle", qelVec3(0, 100 + 0.9f * s, 0), 1},
        {"Z handle", qelVec3(0, 100, 0.9f * s), 2},
        {"the gizmo's middle, between the handles", qelVec3(0, 100, 0) + qelVec3(-1, 0, -1) * (0.3f * s), -1},
        {"beside the X handle", qelVec3(0.9f * s, 100, 0.5f * s), -1},
        {"away from the gizmo", qelVec3(0, -100, 0), -1},
    };
    for (const Case& c : cases) {
        // The camera is at the origin, so the target point itself gives the direction. Scaling by
        // 1/100 makes it roughly unit length, not exactly: towards the X handle it is about 1.1
        // long, and the pick has to work all the same.
        gizmo().Pick(view(), c.towards * (1.0f / 100.0f));
        EXPECT_EQ(gizmo().axis, c.axis) << c.name;
    }
}

TEST_P(Gizmo, ARayThroughSeveralRingsPicksTheLastBox) {
    Place(qelVec3(0, 100, 0));
    gizmo().mode = QEL_GIZMO_ROTATE;
    // Straight at the middle every ring's box is hit: Z, the last, wins.
    gizmo().Pick(view(), qelVec3(0, 1, 0));
    EXPECT_EQ(gizmo().axis, 2);
    // Tilted up, the ray passes over the thin Z ring but through X's and Y's.
    gizmo().Pick(view(), qelVec3(0, 1, 0.08f));
    // A slope of 0.08 puts the ray 8 units above the middle at a distance of 100. The X and Y
    // boxes are both hit there, and Y is tested later.
    EXPECT_EQ(gizmo().axis, 1);
    gizmo().mode = 2;
    gizmo().Pick(view(), qelVec3(0, 1, 0));
    EXPECT_EQ(gizmo().axis, -1) << "mode 2 picks nothing";
}

TEST_P(Gizmo, AHiddenGizmoOnlyForgetsItsDeltas) {
    Place(qelVec3(0, 100, 0));
    gizmo().axis = 1;
    gizmo().positionDelta = qelVec3(1, 2, 3);
    gizmo().angleDelta = qelVec3(4, 5, 6);
    gizmo().shown = 0;
    gizmo().Pick(view(), qelVec3(0, 1, 0));
    // The axis keeps its old value while both deltas are cleared, so a caller that reads them sees
    // no movement.
    EXPECT_EQ(gizmo().axis, 1);
    EXPECT_EQ(gizmo().positionDelta, qelVec3(0, 0, 0));
    EXPECT_EQ(gizmo().angleDelta, qelVec3(0, 0, 0));
}

// Seen from above, every pixel of the widget is tried as the pointer.
TEST_P(Gizmo, FromAboveTranslateNeverPicksZAndRotatePicksOnlyZ) {
    viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    view().m_origin = qelVec3(0, 0, 512);
    Place(qelVec3(0, 0, 0));
    // Done after the camera and mode flag are set, so that the pointer is measured against the
    // view from above.
    QelViewportSetupView(viewport);
    struct Case {
        int32 mode;
        std::set<int32> picked;
    };
    for (const Case& c : {Case{QEL_GIZMO_TRANSLATE, {-1, 0, 1}}, Case{QEL_GIZMO_ROTATE, {-1, 2}}}) {
        gizmo().mode = c.mode;
        std::set<int32> picked;
        for (int32 y = 0; y < H; y++) {
            for (int32 x = 0; x < W; x++) {
                driver->Mouse().MotionUpdate(x, y);
                // The ray is the same for every pixel, so only the pointer's position can change
                // the result.
                gizmo().Pick(view(), qelVec3(0, 0, -1));
                picked.insert(gizmo().axis);
            }
        }
        // Comparing whole sets also demands that each listed axis, and a miss, turns up somewhere
        // on the widget.
        EXPECT_EQ(picked, c.picked) << "mode " << c.mode;
    }
}

TEST_P(Gizmo, SnappedRotationMovesInWholeStepsAndReportsOnlyTheStepsTaken) {
    viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    gizmo().mode = QEL_GIZMO_ROTATE;
    const float degree = 3.14159265f / 180.0f;
    // One degree a pixel against a 3-degree step.
    struct Step {
        float snapped, delta;  // degrees
    };
    // Each pixel turns the raw angle by -1 degree, and the snapped angle is the nearest multiple
    // of 3: -1 gives 0, -2 gives -3, -4 stays at -3 and -5 gives -6. The deltas add up to the -6
    // finally reached.
    const Step steps[] = {{0, 0}, {-3, -3}, {-3, 0}, {-3, 0}, {-6, -3}, {-6, 0}};
    for (const Step& step : steps) {
        gizmo().DragOrtho(view(), 1.0f, 0.0f);
        EXPECT_NEAR(gizmo().snappedAngles.z, step.snapped * degree, 1e-5f);
        EXPECT_NEAR(gizmo().angleDelta.z, step.delta * degree, 1e-5f);
    }
    EXPECT_NEAR(gizmo().angles.z, -6.0f * degree, 1e-5f) << "the unsnapped angle keeps every pixel";
}

TEST_P(Gizmo, DragsAtLeastOneUnitAPixelAndFasterFarAway) {
    // No snapping, so the delta equals the raw movement.
    viewport->m_snap = 0;
    gizmo().axis = 2;
    struct Case {
        const char* name;
        float distance;
        float speed;
    };
    // Speed is the handle size over 40.96. At 10 units that would be about 0.02 a pixel, which is
    // raised to 1; at 10000 it is about 20.
    const float far = EngineLength(10000.0f * 10000.0f) * 0.5f * 0.1667f / 40.96f;
    const Case cases[] = {{"near", 10.0f, 1.0f}, {"far", 10000.0f, far}};
    for (const Case& c : cases) {
        Place(qelVec3(0, c.distance, 0));
        gizmo().Drag(view(), 0.0f, -1.0f);
        EXPECT_NEAR(gizmo().position.z, c.speed, c.speed * 1e-5f) << c.name;
        EXPECT_NEAR(gizmo().positionDelta.z, c.speed, c.speed * 1e-5f) << c.name;
        gizmo().position.z = 0.0f;
    }
    // Makes sure the far case really lies above the minimum and tests the scaling.
    EXPECT_GT(far, 20.0f);
}

TEST_P(Gizmo, ATranslateDragSnapsToTheGridAndReportsTheSnappedChange) {
    gizmo().axis = 0;
    Place(qelVec3(0, 100, 0));
    // Yaw 0: the pointer's x moves along X, one unit a pixel this near.
    gizmo().Drag(view(), 4.0f, 0.0f);
    EXPECT_FLOAT_EQ(gizmo().position.x, 4.0f);
    EXPECT_FLOAT_EQ(gizmo().snappedPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(gizmo().positionDelta.x, 0.0f);
    // The raw position adds up across drags: 4 is nearer to 0 than to 10.24, while 4 + 2 = 6 is
    // past the halfway point of 5.12 and snaps to 10.24. Snapping the raw value itself would lose
    // the first 4 units.
    gizmo().Drag(view(), 2.0f, 0.0f);
    EXPECT_NEAR(gizmo().snappedPosition.x, 10.24f, 1e-5f);
    EXPECT_NEAR(gizmo().positionDelta.x, 10.24f, 1e-5f);
}

TEST_P(Gizmo, DragValuesThatAreNoNumbersLeaveItWhereItWas) {
    const float nan = std::nanf("");
    const float infinity = std::numeric_limits<float>::infinity();
    // 10.24 is already on the grid, so snapping alone would not move it.
    Place(qelVec3(10.24f, 100, 0));
    for (int32 mode : {QEL_GIZMO_TRANSLATE, QEL_GIZMO_ROTATE}) {
        gizmo().mode = mode;
        // Nothing is reset between the 18 calls, so the checks at the end cover them all.
        // Positions and angles accumulate, and a single NaN let through would stay in every later
        // sum.
        for (int32 axis = 0; axis < 3; axis++) {
            gizmo().axis = axis;
            gizmo().Drag(view(), nan, 1.0f);
            gizmo().Drag(view(), 1.0f, infinity);
            gizmo().DragOrtho(view(), nan, 0.0f);
        }
    }
    EXPECT_EQ(gizmo().position, qelVec3(10.24f, 100, 0));
    EXPECT_EQ(gizmo().snappedPosition, qelVec3(10.24f, 100, 0));
    EXPECT_EQ(gizmo().angles, qelVec3(0, 0, 0));
    EXPECT_EQ(gizmo().snappedAngles, qelVec3(0, 0, 0));
    EXPECT_EQ(gizmo().positionDelta, qelVec3(0, 0, 0));
}

}  // namespace editorGizmoTest
