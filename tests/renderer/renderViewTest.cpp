// The render view: defaults, field of view, projection of points, the
// volume tests against its planes, frustum corners, screen rectangles and
// the view block it writes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cvar.h"
#include "renderer/renderView.h"
#include "renderer/rendererGL.h"

using namespace gltest;
using namespace rendertest;

namespace renderViewTest {

constexpr float DEG = 3.14159265f / 180.0f;

class RenderViewTest : public GLContextTest {};

// A view whose clip matrix is the identity: its planes are x, y and z
// between -1 and 1 (w = 1).
qelRenderView UnitClipView() {
    qelRenderView view;
    view.m_current.modelView = qelMatrix();
    view.m_current.projection = qelMatrix();
    view.BuildFrustum();
    return view;
}

// The eye at the origin with no rotation looks along -y in the world.
qelRenderView EyeView() {
    qelRenderView view;
    view.Setup();
    view.BuildFrustum();
    return view;
}

TEST_F(RenderViewTest, DefaultsAndFieldOfView) {
    qelRenderView view;
    EXPECT_EQ(view.m_width, static_cast<float>(W));
    EXPECT_EQ(view.m_height, static_cast<float>(H));
    EXPECT_EQ(view.m_fov, 74.0f);
    EXPECT_EQ(view.m_zNear, 0.1f);
    EXPECT_EQ(view.m_zFar, 10000.0f);
    EXPECT_NEAR(view.m_tangentY, std::tan(37.0f * DEG), 1e-6f);
    EXPECT_NEAR(view.m_tangentX, std::tan(37.0f * DEG) * W / H, 1e-6f);
    EXPECT_EQ(view.m_orientation, qelQuat(0, 0, 0, 1));

    view.SetFov(90.0f);
    EXPECT_NEAR(view.m_tangentY, 1.0f, 1e-6f);
    EXPECT_NEAR(view.m_tangentX, static_cast<float>(W) / H, 1e-6f);

    view.SetupProjection();
    const qelMatrix& p = view.m_current.projection;
    EXPECT_NEAR(p.m[0], 1.0f * H / W, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[15], 0.0f);

    qelCvar* fov = qelCvar::Find("r_fov");
    ASSERT_NE(fov, nullptr);
    EXPECT_STREQ(fov->defaultValue, "74.0");
    EXPECT_EQ(fov->flags, 0x14u);
    EXPECT_EQ(fov->min, 45.0f);
    EXPECT_EQ(fov->max, 179.0f);
    qelCvar* extent = qelCvar::Find("r_zfarextent");
    ASSERT_NE(extent, nullptr);
    EXPECT_EQ(extent->flags, 0x4u);
    EXPECT_STREQ(extent->description, "Extends z-far clipping in render view");
}

TEST_F(RenderViewTest, ProjectedPointsStayOnTheView) {
    const qelRenderView view = EyeView();
    struct Case {
        const char* name;
        qelVec3 world;
        float x, y;
    } cases[] = {
        {"ahead", {0, -10, 0}, W / 2.0f, H / 2.0f},
        // Without the w floor a point behind the eye would flip to the
        // other side; divided by 0.1 it is pushed off the edge and clamped.
        {"behind, left", {3, 10, 0}, 0.0f, H / 2.0f},
        {"behind, above", {0, 10, 2}, W / 2.0f, 0.0f},
        // Right of the eye at depth 10, a quarter of the half-width in.
        {"right", {-std::tan(37.0f * DEG) * W / H * 2.5f, -10, 0}, W * 0.625f, H / 2.0f},
    };
    for (const Case& c : cases) {
        qelVec3 screen;
        view.ProjectPoint(screen, c.world);
        EXPECT_NEAR(screen.x, c.x, 1e-3f) << c.name;
        EXPECT_NEAR(screen.y, c.y, 1e-3f) << c.name;
        EXPECT_GE(screen.z, 0.0f) << c.name;
        EXPECT_LE(screen.z, 1.0f) << c.name;
    }
}

// Unprojecting undoes the projection for points in view, at every depth and
// for a moved, turned eye. Depth 0..1 in float limits how far away a point
// comes back exactly, so the tolerance grows with the distance.
TEST_F(RenderViewTest, UnprojectingAProjectedPointGivesItBack) {
    qelRenderView turned;
    turned.m_origin = qelVec3(100, -50, 30);
    turned.m_orientation = qelQuat(0.2f, -0.1f, 0.3f, 0.9f);
    turned.m_orientation.NormalizeExact();
    turned.Setup();
    turned.BuildFrustum();
    // Points given in the eye's frame: to its right, up and ahead.
    const struct {
        const char* name;
        qelRenderView view;
        float right, up, ahead;
    } cases[] = {
        {"near", EyeView(), -0.2f, -0.1f, 1.0f},
        {"off the axis", EyeView(), -1.0f, 2.0f, 10.0f},  // the world point (1, -10, 2)
        {"far", EyeView(), 12.0f, 8.0f, 50.0f},
        {"turned eye", turned, 2.0f, 1.5f, 10.0f},
    };
    for (const auto& c : cases) {
        // The model-view's columns are the eye's axes in the world.
        const float* mv = c.view.m_current.modelView.m;
        const qelVec3 right(mv[0], mv[4], mv[8]), up(mv[1], mv[5], mv[9]), back(mv[2], mv[6], mv[10]);
        const qelVec3 world = c.view.m_origin + right * c.right + up * c.up - back * c.ahead;
        ASSERT_TRUE(c.view.TestSphere(world, 0.0f)) << c.name;
        qelVec3 screen, returned;
        c.view.ProjectPoint(screen, world);
        c.view.UnprojectPoint(returned, screen);
        const float tolerance = 1e-3f * c.ahead;
        EXPECT_NEAR(returned.x, world.x, tolerance) << c.name;
        EXPECT_NEAR(returned.y, world.y, tolerance) << c.name;
        EXPECT_NEAR(returned.z, world.z, tolerance) << c.name;
    }
}

TEST_F(RenderViewTest, PlanesComeInTheirFixedOrder) {
    const qelRenderView view = UnitClipView();
    const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int plane = 0; plane < 6; plane++) {
        for (int i = 0; i < 4; i++) EXPECT_EQ(view.m_planes[plane][i], expected[plane][i]) << plane << "," << i;
    }
    struct Case {
        qelVec3 centre;
        uint8 mask;
    } cases[] = {{{0, 0, 0}, 0x3F}, {{2, 0, 0}, 0x3E}, {{-2, 0, 0}, 0x3D}, {{0, 2, 0}, 0x3B},
                 {{0, -2, 0}, 0x37}, {{0, 0, 2}, 0x2F}, {{0, 0, -2}, 0x1F}, {{2, 2, 0}, 0x3A}};
    for (const Case& c : cases) {
        EXPECT_EQ(view.SphereClipMask(c.centre, 0.5f), c.mask) << c.centre.x << c.centre.y << c.centre.z;
        EXPECT_EQ(view.TestSphere(c.centre, 0.5f), c.mask == 0x3F);
    }
    EXPECT_TRUE(view.PointInFrontOfNear({0, 0, -1}));
    EXPECT_FALSE(view.PointInFrontOfNear({0, 0, -1.01f}));
}

TEST_F(RenderViewTest, VolumeTestsAgainstOnePlane) {
    qelRenderView view;
    // Only plane 0 matters (x >= 0 inside); the others hold everything.
    for (auto& plane : view.m_planes) plane[0] = plane[1] = plane[2] = 0.0f, plane[3] = 1.0f;
    view.m_planes[0][0] = 1.0f;
    view.m_planes[0][3] = 0.0f;

    struct SphereCase {
        float x, radius;
        bool visible;
    } spheres[] = {{-2.0f, 2.0f, false}, {-2.0f, 2.5f, true}, {-2.0f, 1.0f, false}, {0.5f, 0.0f, true}, {0.0f, 0.0f, false}};
    for (const SphereCase& c : spheres) {
        EXPECT_EQ(view.TestSphere({c.x, 0, 0}, c.radius), c.visible) << c.x << " r " << c.radius;
    }

    struct BoxCase {
        float box[6];
        bool visible;
    } boxes[] = {{{-3, -1, -1, -1, 1, 1}, false}, {{-3, -1, -1, 0, 1, 1}, true}, {{-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f}, true}};
    for (const BoxCase& c : boxes) EXPECT_EQ(view.TestBoundingBox(c.box), c.visible) << c.box[3];

    const qelVec3 left[3] = {{-1, 0, 0}, {-2, 5, 0}, {-0.5f, 0, 9}};
    EXPECT_FALSE(view.TestTriangle(left[0], left[1], left[2]));
    EXPECT_TRUE(view.TestTriangle(left[0], left[1], {0, 0, 0}));

    // A hexahedron shows when any face does.
    qelVec3 corners[8];
    for (int i = 0; i < 8; i++) corners[i] = {(i & 1) ? -1.0f : -2.0f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f};
    EXPECT_FALSE(view.TestHexahedron(corners));
    corners[6].x = 0.5f;
    EXPECT_TRUE(view.TestHexahedron(corners));

    const float box[6] = {-4, 0, 0, -2, 2, 2};  // centre x -3
    EXPECT_TRUE(view.BoxCentreBeyondNear(box, 0.5f));  // plane 5 holds everything (1)
    EXPECT_FALSE(view.BoxCentreBeyondNear(box, 1.0f));
}

TEST_F(RenderViewTest, FrustumCornersWidenTheFieldAndReachFarWithoutAFarDistance) {
    qelRenderView view;
    const float t = std::tan((90.0f * DEG + 0.2f) * 0.5f);
    qelRenderView::ComputeFrustumCorners(view, {0, 0, 0}, {0, 1, 0}, 90.0f, 2.0f, 1.0f, 0.0f);
    // Forward +y, right = forward x up = +x, up' = +z; the axes are made unit
    // with the fast inverse square root (within 0.2%).
    constexpr float FAST = 2e-3f;
    EXPECT_NEAR(view.m_corners[0].x, -2.0f * t, 2.0f * t * FAST);
    EXPECT_NEAR(view.m_corners[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(view.m_corners[0].z, -t, t * FAST);
    EXPECT_NEAR(view.m_corners[2].x, 2.0f * t, 2.0f * t * FAST);
    EXPECT_NEAR(view.m_corners[2].z, t, t * FAST);
    for (int i = 4; i < 8; i++) EXPECT_FLOAT_EQ(view.m_corners[i].y, 1e30f) << i;
    EXPECT_NEAR(view.m_corners[5].z, t * 1e30f, t * 1e30f * FAST);
}

TEST_F(RenderViewTest, ScreenRectangles) {
    const qelRenderView view = EyeView();
    const float t = std::tan(37.0f * DEG);
    const float aspect = static_cast<float>(W) / H;
    struct Case {
        const char* name;
        float box[6];
        float minX, minY, maxX, maxY;
    } cases[] = {
        // Its near face at depth 9 is the widest: half sizes 1 / (9 t a), 1 / (9 t).
        {"ahead", {-1, -11, -1, 1, -9, 1}, W / 2.0f * (1 - 1 / (9 * t * aspect)), H / 2.0f * (1 - 1 / (9 * t)),
         W / 2.0f * (1 + 1 / (9 * t * aspect)), H / 2.0f * (1 + 1 / (9 * t))},
        {"behind the eye", {-1, 5, -1, 1, 7, 1}, 1e30f, 1e30f, -1e30f, -1e30f},
        {"beside the view", {500, -11, -1, 502, -9, 1}, 1e30f, 1e30f, -1e30f, -1e30f},
    };
    for (const Case& c : cases) {
        qelScreenRect rect;
        qelRenderView::BoxScreenRect(rect, view, c.box);
        EXPECT_NEAR(rect.minX, c.minX, std::fabs(c.minX) * 1e-4f) << c.name;
        EXPECT_NEAR(rect.minY, c.minY, std::fabs(c.minY) * 1e-4f) << c.name;
        EXPECT_NEAR(rect.maxX, c.maxX, std::fabs(c.maxX) * 1e-4f) << c.name;
        EXPECT_NEAR(rect.maxY, c.maxY, std::fabs(c.maxY) * 1e-4f) << c.name;
    }

    // A box around the eye covers the whole window.
    const float around[6] = {-1, -1, -1, 1, 1, 1};
    qelScreenRect rect;
    qelRenderView::BoxScreenRect(rect, view, around);
    EXPECT_EQ(rect.minX, 0.0f);
    EXPECT_EQ(rect.minY, 0.0f);
    EXPECT_EQ(rect.maxX, static_cast<float>(W));
    EXPECT_EQ(rect.maxY, static_cast<float>(H));

    qelScreenRect a{10, 20, 30, 40};
    a.Intersect({15, 5, 50, 35});
    EXPECT_EQ((std::vector<float>{a.minX, a.minY, a.maxX, a.maxY}), (std::vector<float>{15, 20, 30, 35}));
    a.AddRect({-5, 25, 18, 60});
    a.ClampToWindow();
    EXPECT_EQ((std::vector<float>{a.minX, a.minY, a.maxX, a.maxY}), (std::vector<float>{0, 20, 30, 60}));
}

using ViewBlockGL = RendererGLTest;
INSTANTIATE_TEST_SUITE_P(Emulated, ViewBlockGL, testing::Values(false), ModeName);

TEST_P(ViewBlockGL, UploadWritesTheViewsValues) {
    qelRenderView view;
    view.m_origin = qelVec3(1, 2, 3);
    view.m_zFar = 500.0f;
    view.SetFov(90.0f);
    view.Setup();
    view.BuildFrustum();
    view.UploadViewBlock();

    const std::vector<uint8> bytes = BlockBytes(g_renderViewBlock);
    auto at = [&](uint32 offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(MatrixAt(bytes, 0), view.m_current.projection);
    EXPECT_EQ(MatrixAt(bytes, 64), view.m_current.modelView);
    EXPECT_EQ(MatrixAt(bytes, 576), view.m_current.clip);
    EXPECT_EQ(MatrixAt(bytes, 192), qelMatrix());  // the previous group is still identity
    EXPECT_EQ((std::vector<float>{at(832), at(836), at(840)}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(at(844), static_cast<float>(W));
    EXPECT_EQ(at(848), static_cast<float>(H));
    EXPECT_EQ(at(852), 0.1f);
    EXPECT_EQ(at(856), 500.0f);
    EXPECT_NEAR(at(864), static_cast<float>(W) / H, 1e-6f);
    EXPECT_NEAR(at(868), 1.0f, 1e-6f);
    for (int corner = 0; corner < 4; corner++) EXPECT_EQ(at(880 + corner * 16 + 12), 1.0f) << corner;
    // The eye's own position lands on the origin of eye space.
    const qelVec3 eye = view.m_current.modelView.TransformPoint(view.m_origin);
    EXPECT_NEAR(eye.UnitSq(), 0.0f, 1e-10f);
}

}  // namespace renderViewTest
