// The GUI driver over the rendering interface, drawn into the test window
// and read back: primitives, the blend and clip stacks, cursors, blits with
// their texture coordinates, shade and shadow, render-to-surface and the
// order in which the frame service draws windows.

#include <gtest/gtest.h>

#include <vector>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "rhi/glDrawUtil.h"
#include "support/scopedCvar.h"
#include "renderer/rendererGL.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"
#include "ui/uiUtils.h"

using namespace gltest;

namespace uiDriverTest {

// Lights all three colour channels, so filled pixels stand out from the black that Frame clears
// to.
constexpr qelTkColor WHITE_TK = {255, 255, 255, 255};

// Runs the real driver at the size of the test window, so that toolkit coordinates and pixels
// match one to one. Most tests draw through Frame and look at single pixels with At or count them
// with Lit.
class UIDriverGL : public DrawGLTest {
protected:
    void SetUp() override {
        DrawGLTest::SetUp();
        // The render resources come up before the UI and go down after it. The driver pointer is
        // fetched once UI_Init has succeeded.
        g_pRenderResources->Init();
        ASSERT_TRUE(UI_Init());
        driver = UI_GetDriver();
        driver->SetDisplaySize(W, H);
        State().SetViewport(0, 0, W, H);
    }
    void TearDown() override {
        UI_Shutdown();
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
    }

    // A frame of the driver's own: the primitive drawn between begin and end
    // rendering over black.
    template <class Draw>
    std::vector<uint8> Frame(Draw&& draw) {
        // Clears before the driver begins and reads after it ends, so the pixels hold this one
        // frame over black.
        Clear(0, 0, 0);
        driver->BeginRendering();
        draw();
        driver->EndRendering();
        return ReadViewport();
    }

    // (x, y) in the toolkit's rows, top first.
    static const uint8* At(const std::vector<uint8>& pixels, int x, int y) {
        // The viewport is read bottom row first, as OpenGL does, so toolkit row 0 is the last one
        // in the buffer. The pointer leads into the vector, which must outlive it.
        return &pixels[static_cast<size_t>(((H - 1 - y) * W + x) * 4)];
    }
    static int Lit(const std::vector<uint8>& pixels) {
        int count = 0;
        // Looks at the colour bytes and leaves out alpha, which may be non-zero on a black
        // background.
        for (size_t i = 0; i < pixels.size(); i += 4) count += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
        return count;
    }

    qelUIDriverRHI* driver = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, UIDriverGL, testing::Values(false), ModeName);

TEST_P(UIDriverGL, RectanglesSpanOneLessThanTheirSizeAndCirclesOfNoRadiusDrawNothing) {
    // 30 x 40 lights 29 x 39, or 1131 pixels; by the same rule 1 x 1 leaves nothing.
    EXPECT_EQ(Lit(Frame([&] { driver->FillRect({10, 20, 30, 40}, WHITE_TK); })), 29 * 39);
    EXPECT_EQ(Lit(Frame([&] { driver->FillRect({10, 20, 1, 1}, WHITE_TK); })), 0);
    EXPECT_EQ(Lit(Frame([&] { driver->DrawCircle(100, 100, 0, WHITE_TK); })), 0);
    EXPECT_EQ(Lit(Frame([&] { driver->DrawCircle2(100, 100, 0, WHITE_TK); })), 0);
    // The disc of radius 20: about pi r^2 pixels.
    const int disc = Lit(Frame([&] { driver->DrawCircle2(100, 100, 20, WHITE_TK); }));
    // pi times 400 is about 1257; the margin of 60 allows for how the edge is rasterised.
    EXPECT_NEAR(disc, 3.14159 * 20 * 20, 60);
    EXPECT_GT(Lit(Frame([&] { driver->DrawCircle(100, 100, 20, WHITE_TK); })), 0);
}

TEST_P(UIDriverGL, ArrowsAreSizedByHalfTheirHeightInWholePixels) {
    // The second colour is black and cannot be told from the background, so only what is drawn in
    // the first is counted.
    const qelTkColor colors[2] = {WHITE_TK, {0, 0, 0, 255}};
    const auto up = [&](int32 h) { return Frame([&] { driver->DrawArrowUp(100, 100, h, colors); }); };
    const std::vector<uint8> arrow = up(21);
    // Halving drops the remainder, so heights 20 and 21 give the same arrow, while 22 gives
    // half-size 11 and a larger one.
    EXPECT_EQ(Lit(arrow), Lit(up(20))) << "21 / 2 is 10, as 20 / 2";
    EXPECT_LT(Lit(arrow), Lit(up(22)));
    // f = 10: apex (100, 90), base from (90, 110) to (110, 110).
    EXPECT_NE(At(arrow, 100, 92)[0], 0);
    // The half-width grows from 0 at row 90 to 10 at row 110. At row 108 it is 9, so x 92 is
    // inside; at row 92 it is 1, so x 92 is outside.
    EXPECT_NE(At(arrow, 92, 108)[0], 0);
    EXPECT_EQ(At(arrow, 100, 88)[0], 0);
    EXPECT_EQ(At(arrow, 92, 92)[0], 0) << "outside the slope";
    // Upside down: the wide end is now at row 90, so the two probes at x 92 swap their results.
    const std::vector<uint8> down = Frame([&] { driver->DrawArrowDown(100, 100, 21, colors); });
    EXPECT_NE(At(down, 92, 92)[0], 0);
    EXPECT_EQ(At(down, 92, 108)[0], 0);
    // The tip is at x 90 and the wide end at x 110, so at row 92 the shape has column 108 but not
    // column 92. The right arrow is the mirror image.
    const std::vector<uint8> left = Frame([&] { driver->DrawArrowLeft(100, 100, 21, colors); });
    EXPECT_NE(At(left, 108, 92)[0], 0);
    EXPECT_EQ(At(left, 92, 92)[0], 0);
    const std::vector<uint8> right = Frame([&] { driver->DrawArrowRight(100, 100, 21, colors); });
    EXPECT_NE(At(right, 92, 92)[0], 0);
    EXPECT_EQ(At(right, 108, 92)[0], 0);
}

// A pop puts the top entry's factors into the render state and then removes it, so they stay in
// force after their own pop. Two pushes therefore take a third pop to turn blending off.
TEST_P(UIDriverGL, TheBlendStackAppliesTheTopBeforePoppingIt) {
    // A reference, so each check below sees the state as the last pop left it.
    const qelRHIState& state = State();
    driver->PushBlendingMode(qelTkBlendFn::ONE, qelTkBlendFn::ZERO);                         // A
    driver->PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);   // B
    driver->PopBlendingMode();
    EXPECT_TRUE(state.m_bBlend);
    EXPECT_EQ(state.m_blendSrcColor, RBF_SRC_ALPHA) << "B stays in force";
    EXPECT_EQ(state.m_blendDstColor, RBF_ONE_MINUS_SRC_ALPHA);
    driver->PopBlendingMode();
    EXPECT_TRUE(state.m_bBlend);
    EXPECT_EQ(state.m_blendSrcColor, RBF_ONE) << "then A";
    EXPECT_EQ(state.m_blendDstColor, RBF_ZERO);
    driver->PopBlendingMode();
    EXPECT_FALSE(state.m_bBlend) << "a pop on the empty stack turns blending off";
    // OVERLAY is mapped to the factor ONE, while ONE_MINUS_DST_ALPHA has a direct counterpart.
    EXPECT_EQ(UI_BlendFactor(qelTkBlendFn::OVERLAY), RBF_ONE);
    EXPECT_EQ(UI_BlendFactor(qelTkBlendFn::ONE_MINUS_DST_ALPHA), RBF_ONE_MINUS_DST_ALPHA);
}

TEST_P(UIDriverGL, PoppingAClipReappliesTheOneBelowOrTheWholeWindow) {
    const qelTkRect whole = {0, 0, W, H};
    const std::vector<uint8> two = Frame([&] {
        driver->PushClipRect({10, 10, 20, 20});
        driver->PushClipRect({100, 100, 20, 20});
        driver->PopClipRect();
        // The fill covers the whole window, so what is lit shows the clip in force: x and y from
        // 10 to 29.
        driver->FillRect(whole, WHITE_TK);
        // Popped after the fill to leave the stack empty at the end of the frame.
        driver->PopClipRect();
    });
    EXPECT_NE(At(two, 20, 20)[0], 0) << "inside the first rectangle";
    EXPECT_EQ(At(two, 110, 110)[0], 0) << "the popped one no longer clips";
    EXPECT_EQ(At(two, 200, 200)[0], 0);
    const std::vector<uint8> one = Frame([&] {
        driver->PushClipRect({10, 10, 20, 20});
        // With the stack empty the clip must go back to the full window; (200, 200) and (1, 1)
        // both lie outside the popped rectangle.
        driver->PopClipRect();
        driver->FillRect(whole, WHITE_TK);
    });
    EXPECT_NE(At(one, 200, 200)[0], 0) << "the whole window again";
    EXPECT_NE(At(one, 1, 1)[0], 0);
}

// A list's rows push their own rectangles inside the list's: a row scrolled
// above the list draws nothing over what lies above it.
TEST_P(UIDriverGL, ANestedClipStaysInsideTheOneBelow) {
    // The list covers 100 to 199 both ways, the row x 80 to 139 and y 60 to 119. What may be drawn
    // is their common part, x 100 to 139 and y 100 to 119; each dark probe lies in just one of the
    // two.
    const qelTkRect whole = {0, 0, W, H};
    const std::vector<uint8> partly = Frame([&] {
        driver->PushClipRect({100, 100, 100, 100});  // the list
        driver->PushClipRect({80, 60, 60, 60});      // a row reaching above and left of it
        driver->FillRect(whole, WHITE_TK);
        driver->PopClipRect();
        driver->PopClipRect();
    });
    EXPECT_NE(At(partly, 110, 110)[0], 0) << "inside both";
    EXPECT_EQ(At(partly, 110, 80)[0], 0) << "the row above the list";
    EXPECT_EQ(At(partly, 90, 110)[0], 0) << "the row left of the list";
    EXPECT_EQ(At(partly, 150, 110)[0], 0) << "the list beyond the row";
    const std::vector<uint8> outside = Frame([&] {
        driver->PushClipRect({100, 100, 100, 100});
        // The row ends at y 59 and the list begins at y 100, so they share nothing. An empty
        // overlap has to draw nothing; taken for no clip at all, it would light the whole window.
        driver->PushClipRect({100, 20, 100, 40});  // a row scrolled wholly out
        driver->FillRect(whole, WHITE_TK);
        driver->PopClipRect();
        // Reaches from the top of the window into the list's first rows. Only the part inside the
        // list shows, so (150, 105) is lit and (150, 50) stays dark.
        driver->FillRect({0, 0, W, 110}, WHITE_TK);
        driver->PopClipRect();
    });
    EXPECT_EQ(At(outside, 150, 40)[0], 0) << "the row draws nothing";
    EXPECT_EQ(At(outside, 150, 59)[0], 0) << "not even at its own edge";
    EXPECT_NE(At(outside, 150, 105)[0], 0) << "popped, the list's clip holds again";
    EXPECT_EQ(At(outside, 150, 50)[0], 0);
}

TEST_P(UIDriverGL, ACursorWithAnEmptyMaskIsTransparent) {
    // One bit per pixel: 16 x 16 takes 32 bytes, two for each row.
    std::vector<uint8> data(16 * 16 / 8, 0xFF);
    std::vector<uint8> mask(16 * 16 / 8, 0x00);
    qelTkCursor* cursor = driver->CreateCursor(16, 16, data.data(), mask.data(), 3, 4);
    ASSERT_NE(cursor, nullptr);
    qelTexture* texture = driver->FindTexture(*cursor->texture);
    ASSERT_NE(texture, nullptr);
    // Filled with 0xAB so that a read-back that wrote nothing could not pass for zero alpha.
    std::vector<uint8> pixels(16 * 16 * 4, 0xAB);
    void* target = pixels.data();
    texture->m_pTexture->ReadBack(&target);
    // Starts at byte 3 and steps by 4, which visits the alpha of each texel.
    for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 0) << "texel " << i / 4;

    // One row of mask with data in its first half: black then white.
    mask[0] = mask[1] = 0xFF;
    // Under a set mask bit, a data bit of 1 gives black and 0 gives white. The first eight pixels
    // of the row are therefore black and the next eight white, all opaque.
    data[0] = 0xFF;
    data[1] = 0x00;
    qelTkCursor* drawn = driver->CreateCursor(16, 16, data.data(), mask.data(), 0, 0);
    target = pixels.data();
    driver->FindTexture(*drawn->texture)->m_pTexture->ReadBack(&target);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255);
    // Texel 8 is the first of the white half.
    EXPECT_EQ(pixels[8 * 4], 255);
    EXPECT_EQ(pixels[16 * 4 + 3], 0) << "the second row has no mask";
    const int32 before = driver->TextureCount();
    driver->FreeCursor(drawn);
    driver->FreeCursor(cursor);
    // Each of the two cursors had one texture of its own, and freeing the cursor frees it.
    EXPECT_EQ(driver->TextureCount(), before - 2);
}

TEST_P(UIDriverGL, ASourceRectangleGivesCoordinatesOverPowersOfTwo) {
    qelTkWindow* window = qelTkWindow::New(driver, 0);
    qelTkWidget* widget = qelTkWidget::New(window, g_tkWidgetClass, 0);
    qelTkSurface* surface = qelTkSurface::NewStandard(8, 8);
    for (int32 y = 0; y < 8; y++) {
        // Each texel carries its own place, column times 32 in red and row times 32 in green, so a
        // drawn pixel tells which texel it came from. The largest value is 224, which fits a byte.
        for (int32 x = 0; x < 8; x++) surface->PutPixel(x, y, {static_cast<uint8>(x * 32), static_cast<uint8>(y * 32), 0, 255});
    }
    const int32 index = widget->Surfaces().Map(surface);
    // Each number is divided by the nearest power of two not below it: 3 by 4, 5 by 8, 6 by 8 and
    // 16 by 16. The first two give where the coordinates start, the last two where they end.
    const qelTkRect source = {3, 5, 6, 16};
    const std::vector<uint8> pixels = Frame([&] { driver->BlitSurfaceFrom(widget, widget, index, &source, 40, 40); });
    // s runs from 3/4 to 6/8: texel column 6 everywhere; t from 5/8 to 16/16:
    // rows 5 at the top to 7 at the bottom.
    for (int32 x = 40; x < 48; x++) EXPECT_EQ(At(pixels, x, 44)[0], 6 * 32) << x;
    EXPECT_EQ(At(pixels, 44, 40)[1], 5 * 32);
    EXPECT_EQ(At(pixels, 44, 47)[1], 7 * 32);
    // Updating a texture the driver does not know reports -1.
    EXPECT_EQ(driver->UpdateTexture(0xFFFFFF, surface, nullptr), -1) << "an unknown handle";
    window->Destroy();
}

// The image covers pixels 20 to 27 both ways and its shadow 22 to 29. (24, 24) lies in both and
// shows the red tint, so the shadow is underneath; (29, 29) is shadow alone; (21, 29) is below the
// image and left of the shadow.
TEST_P(UIDriverGL, AShadedShadowedBlitHasBlackTwoPixelsDownAndRightUnderTheTint) {
    qelTkWindow* window = qelTkWindow::New(driver, 0);
    qelTkWidget* widget = qelTkWidget::New(window, g_tkWidgetClass, 0);
    qelTkSurface* surface = qelTkSurface::NewStandard(8, 8);
    surface->Fill(WHITE_TK);
    const int32 index = widget->Surfaces().Map(surface);
    UI_SetSurfaceShade(widget, 0xFF0000FFu);  // red in the low byte
    UI_SetSurfaceShadowed(widget);
    // Grey instead of the black that Frame uses, or the shadow could not be seen.
    Clear(0.5f, 0.5f, 0.5f);
    driver->BeginRendering();
    driver->BlitSurfaceFrom(widget, widget, index, nullptr, 20, 20);
    driver->EndRendering();
    const std::vector<uint8> pixels = ReadViewport();
    const uint8* image = At(pixels, 24, 24);
    EXPECT_EQ(image[0], 255);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], 0);
    const uint8* shadow = At(pixels, 29, 29);
    EXPECT_EQ(shadow[0] | shadow[1] | shadow[2], 0);
    EXPECT_EQ(At(pixels, 19, 19)[0], At(pixels, 200, 200)[0]) << "background";
    EXPECT_EQ(At(pixels, 21, 29)[0], At(pixels, 200, 200)[0]) << "the shadow starts two pixels right";
    window->Destroy();
}

TEST_P(UIDriverGL, RenderToSurfaceGivesTheWindowTopRowFirst) {
    qelTkWindow* window = qelTkWindow::New(driver, 0);
    window->SetGeometry(30, 40, 100, 80);
    // Both states get the same colours, so the result does not depend on whether the window has
    // the focus.
    for (qelTkWidgetState state : {qelTkWidgetState::NORMAL, qelTkWidgetState::FOCUSED}) {
        window->SetColor(state, qelTkStyleColor::BACKGROUND, {255, 0, 0, 255});
        window->SetColor(state, qelTkStyleColor::BORDER, {0, 0, 255, 255});
    }
    Clear(0, 0, 0);
    qelTkSurface* surface = nullptr;
    // Returns 0 on success and hands over a new surface, which the caller has to free.
    ASSERT_EQ(driver->RenderToSurface(window, &surface), 0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 100);
    EXPECT_EQ(surface->h, 80);
    // Red is in the lowest byte, and there is no alpha mask; GetPixel still reports such pixels as
    // opaque.
    EXPECT_EQ(surface->format.rMask, 0x000000FFu);
    EXPECT_EQ(surface->format.gMask, 0x0000FF00u);
    EXPECT_EQ(surface->format.bMask, 0x00FF0000u);
    EXPECT_EQ(surface->format.aMask, 0u);
    // Row 5 falls in the title bar, drawn in the blue border colour, and row 70 in the red
    // background. A picture with its rows upside down would swap them.
    EXPECT_EQ(surface->GetPixel(50, 5), (qelTkColor{0, 0, 255, 255})) << "the title bar is at the top";
    EXPECT_EQ(surface->GetPixel(50, 70), (qelTkColor{255, 0, 0, 255}));
    // The window was never shown, yet its contents were drawn; afterwards it must be hidden as
    // before.
    EXPECT_FALSE(window->IsVisible()) << "its visibility is restored";
    qelTkSurface::Free(surface);
    window->Destroy();
}

TEST_P(UIDriverGL, ModalWindowsAreDrawnOverTheOthers) {
    qelTkWindow* modal = qelTkWindow::New(driver, QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_TITLE);
    qelTkWindow* plain = qelTkWindow::New(driver, QEL_TK_WINDOW_NO_TITLE);
    // The windows cover 50 to 149 and 80 to 179. (120, 120) is in both, (170, 170) only in the
    // plain one.
    modal->SetGeometry(50, 50, 100, 100);
    plain->SetGeometry(80, 80, 100, 100);
    for (qelTkWidgetState state : {qelTkWidgetState::NORMAL, qelTkWidgetState::FOCUSED}) {
        modal->SetColor(state, qelTkStyleColor::BACKGROUND, {0, 255, 0, 255});
        plain->SetColor(state, qelTkStyleColor::BACKGROUND, {255, 0, 0, 255});
    }
    modal->ShowWindow();
    // Shown second, so it is above the modal window in the stack. Drawing in plain stack order
    // would leave the overlap red.
    plain->ShowWindow();
    ASSERT_EQ(driver->LastWindow(), plain) << "the plain window is on top of the stack";
    Clear(0, 0, 0);
    UI_Draw();
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, 120, 120)[1], 255) << "the modal one covers the overlap";
    EXPECT_EQ(At(pixels, 120, 120)[0], 0);
    EXPECT_EQ(At(pixels, 170, 170)[0], 255);
}

TEST_P(UIDriverGL, AFrameLeftUnbalancedIsEmptiedAtTheNextBeginWithOneWarning) {
    ScopedCvar developerOn(developer, "1");
    // Taken beforehand and compared as a difference, so earlier warnings do not matter.
    const size_t warningsBefore = m_system.Warnings().size();
    for (int frame = 0; frame < 3; frame++) {
        driver->BeginRendering();
        // From the second frame on, the frame before has left one clip and one blend entry behind;
        // both stacks must be empty again as soon as rendering begins.
        EXPECT_EQ(driver->ClipDepth(), 0u) << "frame " << frame;
        EXPECT_EQ(driver->BlendDepth(), 0u) << "frame " << frame;
        driver->PushClipRect({0, 0, 10, 10});
        driver->PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
        driver->EndRendering();
    }
    // The first begin finds empty stacks, and the second and third each find leftovers, which
    // makes two. What the third frame leaves is not counted, as no begin follows it. The warning
    // is given once, not once per frame.
    EXPECT_EQ(driver->UnbalancedFrames(), 2);
    EXPECT_EQ(m_system.Warnings().size(), warningsBefore + 1);
}

}  // namespace uiDriverTest
