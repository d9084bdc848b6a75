// Draw utilities and the virtual canvas: scissor rectangles, full-screen
// passes, quads that need an empty batch, the boxing margins and the
// mapping between window and canvas.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "framework/assertDumps.h"
#include "renderer/batchedVertices.h"
#include "renderer/canvas.h"
#include "renderer/debugDraw.h"
#include "renderer/debugText.h"
#include "renderer/statsLine.h"
#include "renderer/draw2D.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "support/recordingSystem.h"

using namespace gltest;
using namespace rendertest;

namespace drawUtilsTest {

class DrawUtilsGL : public RendererGLTest {
protected:
    void TearDown() override {
        m_system.windowWidth = m_system.windowHeight = -1;
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
    }
    void SetWindow(int32 width, int32 height) {
        m_system.windowWidth = width;
        m_system.windowHeight = height;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, DrawUtilsGL, testing::Values(false), ModeName);

TEST_P(DrawUtilsGL, ScissorRectanglesGrowByAPixelAndFlipToBottomUpRows) {
    SetWindow(1280, 720);
    State().SetScissor(true);
    State().SetViewport(0, 0, W, H);
    struct Case {
        int32 x0, y0, x1, y1;
        GLint expected[4];
    } cases[] = {{10, 20, 110, 220, {9, 499, 102, 202}},
                 {0, 0, 1280, 720, {0, 0, 1282, 722}},
                 {0, 700, 5, 730, {0, 0, 7, 32}}};
    for (const Case& c : cases) {
        Draw_SetScissorRect(c.x0, c.y0, c.x1, c.y1);
        GLint box[4] = {};
        qglGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], c.expected[i]) << c.x0 << "," << c.y0 << " [" << i << "]";
    }
    State().SetScissor(false);
}

// Rectangles measured against the window (or the override, per axis) land
// on the scene's render size; the expected boxes are worked out by hand.
TEST_P(DrawUtilsGL, SceneScissorsScaleToTheSceneRenderSize) {
    SetWindow(1280, 720);
    State().SetScissor(true);
    State().SetViewport(0, 0, W, H);
    qelScreenRect empty;
    empty.Clear();
    struct Case {
        const char* name;
        qelSceneSize scene, override;
        qelScreenRect rect;
        GLint expected[4];
    } cases[] = {
        // Half size: (50, 25)-(150, 125) in scene pixels, rows counted from the scene's bottom.
        {"half the window", {640, 360}, {0, 0}, {100, 50, 300, 250}, {49, 234, 102, 102}},
        // A third across (the override's width), the window's height down.
        {"override of the width", {640, 720}, {1920, 0}, {300, 100, 600, 200}, {99, 519, 102, 102}},
        // Two local players share the window: each one's viewport is 1280 x 360
        // and its scene target 360 rows high, whichever half it lands on. Rows
        // 50..250 counted from the target's top are 109..309 from its bottom.
        {"split screen, full scale", {1280, 360}, {1280, 360}, {100, 50, 300, 250}, {99, 109, 202, 202}},
        // At half scale the target is 180 rows high: 25..125 become 54..154.
        {"split screen, half scale", {640, 180}, {1280, 360}, {100, 50, 300, 250}, {49, 54, 102, 102}},
    };
    for (const Case& c : cases) {
        g_sceneRenderSize = c.scene;
        g_sceneSizeOverride = c.override;
        Draw_SetSceneScissor(c.rect);
        GLint box[4] = {};
        qglGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], c.expected[i]) << c.name << " [" << i << "]";
    }
    // A rectangle nothing was added to scissors everything away.
    Draw_SetSceneScissor(empty);
    GLint box[4] = {};
    qglGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 0);
    g_sceneRenderSize = {0, 0};
    g_sceneSizeOverride = {0, 0};
    State().SetScissor(false);
}

TEST_P(DrawUtilsGL, AFullScreenQuadCoversTheWindowAndRestoresTheStacks) {
    Clear(0.0f, 0.0f, 1.0f);
    Draw_BindWhite();
    Draw_FullScreenQuad({255, 0, 0, 255});
    const std::vector<uint8> pixels = ReadViewport();
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, H - 1}, {W / 2, H / 2}}) EXPECT_EQ(At(pixels, W, x, y), RED);
    for (int32 mode = 0; mode < 3; mode++) EXPECT_EQ(g_matrixStackLocal.m_stacks[mode].Count(), 1u) << mode;
    EXPECT_EQ(State().m_depthMask, 1);
    EXPECT_FALSE(State().m_bDepthTest);

    // A fade of 0 is fully transparent: with blending the frame stays.
    Clear(0.0f, 0.0f, 1.0f);
    State().SetBlend(true);
    State().SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    Draw_ScreenFade(0.0f);
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), BLUE);
    Draw_ScreenFade(1.0f);
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), BLACK);
    State().SetBlend(false);
}

TEST_P(DrawUtilsGL, QuadsWithAbsoluteIndicesNeedAnEmptyBatch) {
    g_batchedVertices.AddVertex(0, 0, 0, 0, 0, {1, 2, 3, 4});
    const float box[6] = {0, 0, 0, 1, 1, 1};
    Draw_DebugSolidBox(box, {255, 255, 255, 255});
    const qelVec3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    Draw_DebugQuad(quad, {255, 255, 255, 255});
    Draw_VerticalQuad({0, 0}, {1, 1}, 0, 1, {255, 255, 255, 255});
    Draw_DebugHexahedron(quad, {255, 255, 255, 255}, false);  // refused before it reads eight corners
    EXPECT_EQ(g_batchedVertices.m_drawVertices.CurrentLength(), 1u);
    EXPECT_EQ(AssertConditionsIn(m_baseDir), std::vector<std::string>(4, "empty"));

    // Once empty, a solid box draws in one go and leaves the batch empty.
    g_batchedVertices.Reset();
    const int32 draws = State().m_drawCalls;
    Draw_DebugSolidBoxWhite(box, {255, 255, 255, 255});
    EXPECT_EQ(State().m_drawCalls, draws + 1);
    EXPECT_EQ(g_batchedVertices.m_drawVertices.CurrentLength(), 0u);
}

TEST_P(DrawUtilsGL, CanvasMarginsKeepAFourByThreePicture) {
    struct Case {
        int32 width, height;
        float mx, my;
    } cases[] = {{1920, 1080, 80.0f, 0.0f}, {1280, 1024, 0.0f, 48.0f}, {1024, 768, 0.0f, 0.0f},
                 {1280, 720, 80.0f, 0.0f},  {800, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SetWindow(c.width, c.height);
        float mx = -1.0f;
        float my = -1.0f;
        Draw_CanvasMargins(640.0f, 480.0f, mx, my);
        EXPECT_NEAR(mx, c.mx, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR(my, c.my, 0.01f) << c.width << "x" << c.height;
    }

    // At 1280 x 720 the picture spans window x 128 to 1152.
    SetWindow(1280, 720);
    for (auto [windowX, canvasX] : {std::pair{128.0f, 0.0f}, {1152.0f, 640.0f}, {0.0f, -80.0f}, {1280.0f, 720.0f}}) {
        float x = windowX;
        float y = 0.0f;
        Draw_WindowToCanvas(640.0f, 480.0f, x, y, true);
        EXPECT_NEAR(x, canvasX, 0.01f) << windowX;
    }
    float x = 1280.0f;
    float y = 720.0f;
    Draw_WindowToCanvas(640.0f, 480.0f, x, y, false);
    EXPECT_NEAR(x, 640.0f, 0.01f);
    EXPECT_NEAR(y, 480.0f, 0.01f);

    // Fitting a rectangle into the picture on a taller window.
    SetWindow(1280, 1024);
    float rx = 0.0f, ry = 0.0f, rw = 640.0f, rh = 480.0f;
    Draw_FitRectToPicture(640.0f, 480.0f, rx, ry, rw, rh);
    EXPECT_NEAR(ry, 48.0f, 0.01f);
    EXPECT_NEAR(rh, 384.0f, 0.01f);
    EXPECT_EQ(rw, 640.0f);
}

TEST_P(DrawUtilsGL, PointInPictureIsInclusive) {
    qelResourceNode list;
    qelTexture picture(10, 20, RTDF_RGBA, RTPF_RGBA8, RTW_CLAMP, RTF_NEAREST, list, "picture");
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{5, 5, true}, {15, 25, true}, {10, 10, true}, {15.01f, 25, false}, {4.99f, 5, false}, {5, 25.5f, false}};
    for (const Case& c : cases) EXPECT_EQ(Draw_PointInPicture(&picture, 5, 5, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_P(DrawUtilsGL, AVirtualCanvasPictureFillsItsPartOfTheWindow) {
    // The test window is 320 x 240 (4:3): a 640 x 480 canvas maps 2:1.
    Clear(0.0f, 0.0f, 0.0f);
    Draw_SetVirtualCanvas(false, 640.0f, 480.0f);
    Draw_BindWhite();
    Draw_RectColor(100.0f, 200.0f, 40.0f, 100.0f, {0, 255, 0, 255});
    const std::vector<uint8> pixels = ReadViewport();
    auto pixel = [&](int px, int yDown) { return At(pixels, W, px, H - 1 - yDown); };
    EXPECT_EQ(pixel(50, 20), GREEN);
    EXPECT_EQ(pixel(149, 69), GREEN);
    EXPECT_EQ(pixel(49, 20), BLACK);
    EXPECT_EQ(pixel(150, 20), BLACK);
    EXPECT_EQ(pixel(50, 70), BLACK);
}

TEST_P(DrawUtilsGL, DebugTextLinesAdvanceAndLeaveTheStacks) {
    struct Case {
        const char* title;
        float valueX;
    } cases[] = {{nullptr, 192.0f}, {"abc", 192.0f}, {"sixteen chars ok", 192.0f}, {"twenty characters!!!", 352.0f},
                 {"a title that is thirty-six long ....", 512.0f}};
    for (const Case& c : cases) EXPECT_EQ(DebugText_ValueX(c.title), c.valueX) << (c.title ? c.title : "null");

    const float top = g_statsLineY;
    Draw_DebugText("abc", "%d", 7);
    Draw_DebugText(nullptr, nullptr);
    Draw_DebugText("%s%s%n", nullptr);  // a title is text, never a format
    EXPECT_FLOAT_EQ(g_statsLineY, top + 3 * 16.0f);
    g_statsLineY = top;
    for (int32 mode = 0; mode < 3; mode++) EXPECT_EQ(g_matrixStackLocal.m_stacks[mode].Count(), 1u) << mode;
}

// The rows reach the console from the frame after the one in which
// "statprint" was typed, that whole frame and no other.
TEST_P(DrawUtilsGL, StatPrintPrintsTheRowsOfTheNextWholeFrameOnce) {
    RecordingSystem log;
    g_pStatsOverlay->Reset();
    Draw_DebugText("typed in:", "%d", 1);
    Cmd_ExecuteString("statprint", 0);
    Draw_DebugText("still typed in:", "%d", 2);
    g_pStatsOverlay->Reset();
    Draw_DebugText("Trail Pool Size:", "%i", 128);
    Draw_DebugText(nullptr, "a\tb");
    g_pStatsOverlay->Reset();
    Draw_DebugText("next frame:", "%d", 3);
    g_pStatsOverlay->Reset();
    // Only the rows: a first use of the console font may also say it is
    // missing from this test's files.
    std::string rows;
    std::istringstream lines(log.All());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("stat: ", 0) == 0) rows += line + "\n";
    }
    EXPECT_EQ(rows, "stat: Trail Pool Size: 128\nstat: a b\nstat: end of frame\n");
}

}  // namespace drawUtilsTest
