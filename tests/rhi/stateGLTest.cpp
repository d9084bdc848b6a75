// The OpenGL state against a real context: start-up, clears and read-back,
// the scissor and stencil rules, and the cache that counts state changes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"
#include "support/glContext.h"

namespace stateGLTest {

// The context's window is W by H, and both the read-back helper and the expected viewport boxes
// rely on that size.
constexpr int W = TestGLWindow::WIDTH;
constexpr int H = TestGLWindow::HEIGHT;

// The value starts at zero because glGetIntegerv leaves its output untouched when it raises an
// error, so the result is never an uninitialised number.
GLint Integer(GLenum name) {
    GLint value = 0;
    qglGetIntegerv(name, &value);
    return value;
}

// The count must be at least the number of values GL writes for that name, such as 4 for
// GL_VIEWPORT or 2 for GL_POLYGON_MODE. A smaller count would let the driver write past the end of
// the vector.
std::vector<GLint> Integers(GLenum name, int count) {
    std::vector<GLint> values(static_cast<size_t>(count));
    qglGetIntegerv(name, values.data());
    return values;
}

class StateGLTest : public GLContextTest {
protected:
    // This is the global state object, not one made per test, so a test that changes it in a
    // lasting way has to put it back. Tests also read its recorded members directly, to compare
    // them with what the driver reports.
    qelRHIStateGL& State() { return g_rhiStateGL; }

    // The whole viewport as RGBA bytes.
    std::vector<uint8> ReadRGBA() {
        // The buffer is sized from the current viewport, so a test that shrinks the viewport gets
        // fewer pixels back. ReadPixels takes the address of a pointer, and here that pointer
        // already refers to the caller's storage, which it must fill in place.
        const qelRHIViewport* viewport = State().GetViewport();
        std::vector<uint8> pixels(static_cast<size_t>(viewport->width * viewport->height * 4));
        void* data = pixels.data();
        State().ReadPixels(&data, true);
        return pixels;
    }

    // The row stride is W, so the index is right only for pixels read back with the full-width
    // viewport. Pixel (0, 1), for example, starts at byte W * 4.
    static std::vector<uint8> PixelAt(const std::vector<uint8>& pixels, int x, int y) {
        const size_t at = static_cast<size_t>((y * W + x) * 4);
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

TEST_F(StateGLTest, StartUpOnMesaPrintsTheDriverAndEmulatesUniformBlocks) {
    const std::string all = m_system.All();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text is a prefix and not merely present.
    EXPECT_EQ(all.rfind("Initializing Rendering Hardware Interface\n", 0), 0u) << all;
    for (const char* line : {"GL_RENDERER: ", "GL_VERSION: ", "GL_MAX_TEXTURE_SIZE: ", "GL_MAX_SAMPLES: ",
                             "GL_ARB_occlusion_query = 1\n", "OpenGL Initialized\n"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(g_rhiContextGL.IsMesa()) << g_rhiContextGL.Vendor();
    // First run on Mesa: the safe-mode configuration and emulated uniform blocks.
    const std::vector<std::string> warnings = {"Warning: gpu_safemode.cfg not found\n"};
    // The whole list is compared, so one extra warning during start-up fails the test as surely as
    // a missing one.
    EXPECT_EQ(m_system.Warnings(), warnings);
    EXPECT_FALSE(g_rhiContextGL.SupportsUniformBuffers());
    EXPECT_STREQ(r_gl_useUniformBuffers.GetValue(), "0");
    EXPECT_GT(g_rhiContextGL.MaxTextureSize(), 0);
    EXPECT_EQ(qelRHI::cState, &g_rhiStateGL);
    EXPECT_EQ(qelRHI::cCtx, &g_rhiContextGL);
}

TEST_F(StateGLTest, ListsTheDriversExtensions) {
    // Start-up messages are dropped first. Otherwise the prefix check below would look at them
    // instead of the command's output.
    m_system.Forget();
    Cmd_ExecuteString("listopenglextensions", 0);
    const std::string all = m_system.All();
    EXPECT_EQ(all.rfind("Supported OpenGL extensions:\n", 0), 0u);
    // The newlines on both sides make this match a complete line, not part of a longer extension
    // name.
    EXPECT_NE(all.find("\nGL_ARB_occlusion_query\n"), std::string::npos) << all;
    EXPECT_GT(m_system.messages.size(), 20u);
}

// The cached setters skip a call when the record already holds the value. A record that disagreed
// with the driver at the start would therefore suppress a change that is really needed, which is
// why both sides are checked.
TEST_F(StateGLTest, InitLeavesRecordAndDriverInTheDefaultState) {
    qelRHIStateGL& s = State();
    EXPECT_FALSE(s.m_bBlend);
    EXPECT_FALSE(s.m_bDepthTest);
    EXPECT_FALSE(s.m_bStencil);
    EXPECT_FALSE(s.m_bScissor);
    EXPECT_TRUE(s.m_bCull);
    EXPECT_EQ(s.m_blendSrcColor, RBF_SRC_ALPHA);
    EXPECT_EQ(s.m_blendDstColor, RBF_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(s.m_cullFace, RCM_BACK);
    EXPECT_EQ(s.m_stencilFuncBack, RCF_ALWAYS);
    // No reference has been set yet. Because -1 differs from the reference 5 used in the stencil
    // test, the first call there counts as a change even though its functions and operations are
    // the defaults.
    EXPECT_EQ(s.m_stencilRef, -1);
    EXPECT_EQ(s.m_stencilOpFront[2], RSO_KEEP);
    EXPECT_EQ(s.m_currentUnit, 0);
    EXPECT_EQ(s.m_drawBuffer, RTB_BACK);
    EXPECT_EQ(s.m_boundFramebuffer, 0u);
    EXPECT_EQ(s.m_backBufferWidth, W);
    EXPECT_EQ(s.m_backBufferHeight, H);
    const qelRHIViewport* viewport = s.GetViewport();
    EXPECT_EQ(viewport->width, W);
    EXPECT_EQ(viewport->height, H);

    // From here on the driver itself is asked, since the checks above only prove what the record
    // says.
    EXPECT_TRUE(qglIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(qglIsEnabled(GL_BLEND));
    EXPECT_FALSE(qglIsEnabled(GL_SCISSOR_TEST));
    // Dithering may alter stored colours, which would disturb tests that compare exact bytes.
    EXPECT_FALSE(qglIsEnabled(GL_DITHER));
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integers(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, W, H}));
}

TEST_F(StateGLTest, ClearAndReadBack) {
    State().SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    State().Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    const std::vector<uint8> pixels = ReadRGBA();
    // Each channel is scaled by 255 and rounded: 0.25 gives 63.75 and so 64, 0.5 gives 127.5 and
    // so 128, 0.75 gives 191.25 and so 191.
    const std::vector<uint8> expected = {64, 128, 191, 255};
    EXPECT_EQ(PixelAt(pixels, 0, 0), expected);
    EXPECT_EQ(PixelAt(pixels, W - 1, H - 1), expected);
    EXPECT_EQ(PixelAt(pixels, W / 2, H / 3), expected);

    // Without alpha: three bytes a pixel, rows packed without padding (the
    // buffer is exactly that large, so an overrun would be caught).
    State().SetViewport(0, 0, 3, 2);
    // Two rows of three pixels take 18 bytes. With GL's default pack alignment of 4, the first
    // 9-byte row would be padded to 12 and the read would reach byte 21.
    std::vector<uint8> rgb(3 * 2 * 3);
    void* data = rgb.data();
    State().ReadPixels(&data, false);
    EXPECT_EQ(rgb, std::vector<uint8>({64, 128, 191, 64, 128, 191, 64, 128, 191, 64, 128, 191, 64, 128, 191, 64,
                                       128, 191}));
}

TEST_F(StateGLTest, ClearCoversTheWholeTargetAndKeepsTheScissor) {
    // The target is made red first, so any pixel the later green clear fails to reach stays
    // visibly red.
    State().SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);
    State().SetScissor(true);
    // The rectangle spans 10 to 29 on both axes and so leaves out pixel (0, 0). A clear that
    // obeyed the scissor would leave that corner red.
    State().SetScissorRect(10, 10, 20, 20);
    State().SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);

    const std::vector<uint8> pixels = ReadRGBA();
    EXPECT_EQ(PixelAt(pixels, 0, 0), (std::vector<uint8>{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, W - 1, H - 1), (std::vector<uint8>{0, 255, 0, 255}));
    // The clear has to leave the test enabled and its box unchanged, both in the record and in the
    // driver.
    EXPECT_TRUE(State().m_bScissor);
    EXPECT_TRUE(qglIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(Integers(GL_SCISSOR_BOX, 4), (std::vector<GLint>{10, 10, 20, 20}));
}

TEST_F(StateGLTest, ScissorRectangleIsIgnoredWhileTheTestIsOff) {
    State().SetScissor(true);
    State().SetScissorRect(1, 2, 30, 40);
    State().SetScissor(false);
    State().SetScissorRect(5, 6, 7, 8);
    // The rectangle given while the test was off was not recorded, so x is still 1 rather than 5.
    // Turning the test on again therefore finds the earlier box in force.
    EXPECT_EQ(State().m_scissor.x, 1);
    State().SetScissor(true);
    EXPECT_EQ(Integers(GL_SCISSOR_BOX, 4), (std::vector<GLint>{1, 2, 30, 40}));

    // The helper replaces the box with one that covers the whole viewport.
    State().SetScissorHelper();
    EXPECT_EQ(Integers(GL_SCISSOR_BOX, 4), (std::vector<GLint>{0, 0, W, H}));
}

TEST_F(StateGLTest, StencilReferenceReachesBothFaces) {
    qelRHIStateGL& s = State();
    // Swapping zeroes the change counter, so the counts below are totals from this point.
    s.SwapBuffers();
    s.SetStencilFuncOp(RCF_ALWAYS, RCF_ALWAYS, 5, 0xFF, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP);
    // Only the reference differs from the recorded state, and it is sent once for each face, which
    // makes two changes.
    EXPECT_EQ(s.m_stateChanges, 2);
    EXPECT_EQ(Integer(GL_STENCIL_REF), 5);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_REF), 5);
    EXPECT_EQ(s.m_stencilRef, 5);

    // Only the back function changes: the back face alone is updated.
    s.SetStencilFuncOp(RCF_EQUAL, RCF_ALWAYS, 5, 0xFF, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP);
    // The first function argument belongs to the back face and the second to the front, so one
    // face changes and the count goes from 2 to 3.
    EXPECT_EQ(s.m_stateChanges, 3);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GL_EQUAL);
    EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_ALWAYS);

    // The first three operations are the back face's, the last three the front's.
    s.SetStencilFuncOp(RCF_EQUAL, RCF_ALWAYS, 5, 0xFF, RSO_INCR, RSO_DECR, RSO_REPLACE, RSO_ZERO, RSO_KEEP,
                       static_cast<rhiStencilOp_t>(42));
    // Both faces get new operations, which adds two changes to the three so far.
    EXPECT_EQ(s.m_stateChanges, 5);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FAIL), GL_INCR);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_DECR);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_REPLACE);
    EXPECT_EQ(Integer(GL_STENCIL_FAIL), GL_ZERO);
    // The value 42 is no known operation and reaches the driver as GL_KEEP.
    EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_PASS), GL_KEEP);

    s.SetStencilFuncOp(RCF_EQUAL, RCF_ALWAYS, 5, 0xFF, RSO_INCR, RSO_DECR, RSO_REPLACE, RSO_ZERO, RSO_KEEP,
                       static_cast<rhiStencilOp_t>(42));
    // Repeating the same arguments changes nothing, even with the unknown operation among them,
    // because the comparison is made against what was passed before.
    EXPECT_EQ(s.m_stateChanges, 5);
}

TEST_F(StateGLTest, CachedSettersCountOneChangeUntilTheFrameEnds) {
    qelRHIStateGL& s = State();
    // Lambdas without captures convert to plain function pointers, so each row can carry its own
    // call and its own driver query.
    struct Setter {
        const char* name;
        void (*apply)(qelRHIStateGL&);
        bool (*applied)();
    };
    // Each row must ask for a value other than the one in force, or the first call would be
    // skipped and the count would be 0. Culling is switched off here for that reason, as it is on
    // after Init.
    const Setter setters[] = {
        {"blend", [](qelRHIStateGL& st) { st.SetBlend(true); }, [] { return qglIsEnabled(GL_BLEND) == GL_TRUE; }},
        {"depth test", [](qelRHIStateGL& st) { st.SetDepthTest(true); },
         [] { return qglIsEnabled(GL_DEPTH_TEST) == GL_TRUE; }},
        {"cull off", [](qelRHIStateGL& st) { st.SetCull(false); }, [] { return qglIsEnabled(GL_CULL_FACE) == 0; }},
        {"stencil", [](qelRHIStateGL& st) { st.SetStencil(true); },
         [] { return qglIsEnabled(GL_STENCIL_TEST) == GL_TRUE; }},
        {"depth func", [](qelRHIStateGL& st) { st.SetDepthFunc(RCF_GREATER); },
         [] { return Integer(GL_DEPTH_FUNC) == GL_GREATER; }},
        {"cull face", [](qelRHIStateGL& st) { st.SetCullFace(RCM_FRONT_AND_BACK); },
         [] { return Integer(GL_CULL_FACE_MODE) == GL_FRONT_AND_BACK; }},
        {"polygon mode", [](qelRHIStateGL& st) { st.SetPolygonMode(RPM_LINE); },
         [] { return Integers(GL_POLYGON_MODE, 2) == std::vector<GLint>{GL_LINE, GL_LINE}; }},
        {"depth mask", [](qelRHIStateGL& st) { st.SetDepthMask(0); },
         [] { return Integer(GL_DEPTH_WRITEMASK) == GL_FALSE; }},
        {"colour mask", [](qelRHIStateGL& st) { st.SetColorMask(0); },
         [] { return Integers(GL_COLOR_WRITEMASK, 4) == std::vector<GLint>{0, 0, 0, 0}; }},
        {"stencil mask", [](qelRHIStateGL& st) { st.SetStencilMask(0x0F); },
         [] { return Integer(GL_STENCIL_WRITEMASK) == 0x0F; }},
        {"clip plane", [](qelRHIStateGL& st) { st.SetClipPlane(2, true); },
         [] { return qglIsEnabled(GL_CLIP_DISTANCE2) == GL_TRUE; }},
        {"clear depth", [](qelRHIStateGL& st) { st.SetClearDepth(0.5f); },
         [] {
             // The depth is read as a float because an integer query would rescale it. 0.5 has an
             // exact binary form, so comparing with == is sound.
             GLfloat depth = 0;
             qglGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
             return depth == 0.5f;
         }},
        {"texture unit", [](qelRHIStateGL& st) { st.SetActiveTextureUnit(3); },
         [] { return Integer(GL_ACTIVE_TEXTURE) == GL_TEXTURE3; }},
        {"draw buffer", [](qelRHIStateGL& st) { st.SetDrawBuffer(RTB_FRONT); },
         [] { return Integer(GL_DRAW_BUFFER) == GL_FRONT; }},
        {"read buffer", [](qelRHIStateGL& st) { st.SetReadBuffer(RTB_FRONT); },
         [] { return Integer(GL_READ_BUFFER) == GL_FRONT; }},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        // The counter restarts for each row, while the states set by earlier rows stay in force.
        // That is harmless because each row uses a different setter.
        s.SwapBuffers();
        setter.apply(s);
        // The second identical call must be dropped by the cache, so the count stays at 1 instead
        // of reaching 2.
        setter.apply(s);
        EXPECT_EQ(s.m_stateChanges, 1);
        EXPECT_TRUE(setter.applied());
    }
    s.SwapBuffers();
    EXPECT_EQ(s.m_stateChanges, 0);

    // Init keeps these as they are: put them back for the tests that draw.
    s.SetPolygonMode(RPM_FILL);
    s.SetDepthFunc(RCF_LEQUAL);
    s.SetStencilMask(0);
    s.SetClipPlane(2, false);
}

TEST_F(StateGLTest, BlendFunctionSharedOrSeparate) {
    qelRHIStateGL& s = State();
    // With RBF_ZERO for both alpha factors, alpha takes the colour factors. RBF_COLOR stands for
    // the other side's colour: as the destination factor it becomes GL_SRC_COLOR, and as the
    // source factor GL_DST_COLOR.
    s.SetBlendFunc(RBF_ONE, RBF_COLOR, RBF_ZERO, RBF_ZERO);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_SRC_COLOR);
    EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GL_SRC_COLOR);

    // An alpha pair that is not zero on both sides is used as given, so alpha gets GL_ONE and
    // GL_ZERO apart from the colour factors.
    s.SetBlendFunc(RBF_COLOR, RBF_ZERO, RBF_ONE, RBF_ZERO);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GL_ZERO);
}

TEST_F(StateGLTest, UncountedSettersAndIgnoredValues) {
    qelRHIStateGL& s = State();
    s.SwapBuffers();
    // Moving to unit 4 first makes the next call visible: a negative unit selects unit 0, which
    // could not be told apart from doing nothing if unit 0 were still active.
    s.SetActiveTextureUnit(4);
    s.SetActiveTextureUnit(-1);
    EXPECT_EQ(s.m_currentUnit, 0);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    s.SetViewport(1, 2, 3, 4);
    // The scissor test must be on, since a rectangle set while it is off is ignored. The swap that
    // follows discards what this set-up counted.
    s.SetScissor(true);
    s.SwapBuffers();
    s.SetScissorRect(4, 3, 2, 1);
    s.SetLineWidth(1.0f);
    s.SetDepthRange(0.0f, 1.0f);
    s.SetClearStencil(3);
    EXPECT_EQ(s.m_stateChanges, 0);
    EXPECT_EQ(Integer(GL_STENCIL_CLEAR_VALUE), 3);

    // A NaN never equals the remembered clear depth.
    s.SetClearDepth(std::nanf(""));
    s.SetClearDepth(std::nanf(""));
    // Both calls count, because comparing a NaN with the stored NaN still reports a difference.
    EXPECT_EQ(s.m_stateChanges, 2);
}

TEST_F(StateGLTest, WindowViewportAndFramebuffer) {
    qelRHIStateGL& s = State();
    // A small viewport comes first, so the full-window box below can only come from SetViewport2.
    s.SetViewport(5, 5, 10, 10);
    s.SetViewport2();
    EXPECT_EQ(Integers(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, W, H}));
    EXPECT_EQ(s.GetViewport()->height, H);

    // Both buffers are moved away from the back buffer, so finding them there again shows that
    // BindFramebuffer reset them.
    s.SetDrawBuffer(RTB_FRONT);
    s.SetReadBuffer(RTB_NONE);
    s.BindFramebuffer();
    EXPECT_EQ(s.m_drawBuffer, RTB_BACK);
    EXPECT_EQ(s.m_readBuffer, RTB_BACK);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(Integer(GL_READ_BUFFER), GL_BACK);
    EXPECT_EQ(static_cast<uint32>(Integer(GL_DRAW_FRAMEBUFFER_BINDING)), s.m_defaultFramebuffer);
}

TEST_F(StateGLTest, SwapBuffersZeroesEveryCounter) {
    qelRHIStateGL& s = State();
    // The four counters are set by hand to non-zero values, so a swap that missed one would leave
    // the sum below above zero.
    s.m_stateChanges = 3;
    s.m_textureBinds = 4;
    s.m_bufferBinds = 5;
    s.m_drawCalls = 6;
    EXPECT_EQ(s.SwapBuffers(), 0);
    EXPECT_EQ(s.m_stateChanges + s.m_textureBinds + s.m_bufferBinds + s.m_drawCalls, 0);
}

// The GL entry point is a plain function pointer, so its replacement cannot capture anything and
// has to count in a global.
int s_finishCalls = 0;
void CountFinish() { s_finishCalls++; }

TEST_F(StateGLTest, PipelineSyncFinishesOnlyWhenForced) {
    auto savedFinish = qglFinish;
    qglFinish = CountFinish;
    s_finishCalls = 0;
    r_gl_forcePipelineSync.Set("0");
    State().PipelineSync();
    r_gl_forcePipelineSync.Set("1");
    State().PipelineSync();
    r_gl_forcePipelineSync.Set("0");
    // The real entry point goes back before the check, so later tests never call the counter by
    // mistake.
    qglFinish = savedFinish;
    EXPECT_EQ(s_finishCalls, 1);
}

// This test uses no fixture and makes its own state object, so the range check has to fire without
// the set-up the other tests get. EXPECT_DEATH runs the call in a child process, which lets the
// test itself carry on.
TEST(StateGLRules, ClipPlaneOutOfRangeFailsTheAssertion) {
    qelRHIStateGL state;
    EXPECT_DEATH(state.SetClipPlane(4, true), "clipNum >= 0 && clipNum < MAX_CLIP_PLANES");
    EXPECT_DEATH(state.SetClipPlane(-1, true), "clipNum >= 0 && clipNum < MAX_CLIP_PLANES");
}

}  // namespace stateGLTest
