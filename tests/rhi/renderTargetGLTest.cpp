// Render targets of the OpenGL back end against a real context: attachments
// and completeness, depth and stencil buffers, binding, read-back and blits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rhi/glDrawUtil.h"
#include "rhi/opengl/rhiRenderTargetGL.h"

using namespace gltest;

namespace renderTargetGLTest {

// Width and height differ so that swapping them shows, and both halve evenly for the 16 x 8 blit
// target.
constexpr int RW = 32;
constexpr int RH = 16;

class RenderTargetGLTest : public GLContextTest {
protected:
    static qelRHIStateGL& State() { return g_rhiStateGL; }

    // A null pixel pointer creates the texture without initial contents. Callers keep the result
    // in a qelRefCountPtr, which holds the one reference the tests count from.
    static qelRHITexture* ColorTexture(int width = RW, int height = RH) {
        return State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, RTA_RENDERTARGET, width,
                                       height, 1);
    }

    static qelRHIRenderTargetGL* GL(const qelRefCountPtr<qelRHIRenderTarget>& target) {
        return static_cast<qelRHIRenderTargetGL*>(target.Get());
    }

    // Clears the target's colour attachments to the colour.
    static void Fill(qelRHIRenderTarget* target, float r, float g, float b) {
        // Binding goes through the state object so that its record and GL agree. The target is
        // unbound again at the end, but the clear colour stays changed, so a test that clears
        // afterwards sets its own.
        State().BindRenderTarget(target);
        State().SetViewport(0, 0, target->m_width, target->m_height);
        State().SetClearColor(r, g, b, 1.0f);
        State().Clear(RBB_COLOR);
        State().UnbindRenderTarget();
        State().SetViewport2();
    }

    // Asks GL what kind of object sits at an attachment point: GL_NONE, GL_TEXTURE or
    // GL_RENDERBUFFER. It binds past the state object and ends on framebuffer 0, so call it only
    // while no target is bound; otherwise m_boundFramebuffer would no longer match GL.
    static GLint AttachmentType(uint32 framebuffer, GLenum attachment) {
        qglBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLint type = 0;
        qglGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                               &type);
        qglBindFramebuffer(GL_FRAMEBUFFER, 0);
        return type;
    }

    static std::vector<uint8> ReadTarget(qelRHIRenderTarget* target, int attachment) {
        // The 0xCD filling marks bytes that nothing has written, which lets a test tell a read
        // that did nothing from one that returned black.
        std::vector<uint8> pixels(static_cast<size_t>(target->m_width * target->m_height * 4), 0xCD);
        void* data = pixels.data();
        target->ReadPixels(attachment, &data);
        return pixels;
    }
};

TEST_F(RenderTargetGLTest, StatusMessages) {
    struct Case {
        GLenum status;
        const char* message;
    } cases[] = {
        {GL_FRAMEBUFFER_COMPLETE, nullptr},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "qelRHIRenderTargetGL::CheckStatus: bad attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "qelRHIRenderTargetGL::CheckStatus: attachment is missing\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "qelRHIRenderTargetGL::CheckStatus: error with draw buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "qelRHIRenderTargetGL::CheckStatus: error with read buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE,
         "qelRHIRenderTargetGL::CheckStatus: GL_RENDERBUFFER_SAMPLES is not the same for all attached "
         "renderbuffers\n"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "qelRHIRenderTargetGL::CheckStatus: frame buffer creation didn't complete\n"},
    };
    // A complete framebuffer has no message, so its null entry is compared as a pointer and the
    // others as text.
    for (const Case& c : cases) {
        const char* message = qelRHIRenderTargetGL::StatusMessage(c.status);
        if (!c.message) {
            EXPECT_EQ(message, nullptr);
        } else {
            EXPECT_STREQ(message, c.message) << c.status;
        }
    }
}

TEST_F(RenderTargetGLTest, CompletenessIsCheckedAtEveryAttachment) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    // Creating the target makes the framebuffer object but does not mark it complete; that waits
    // for an attachment. The window's framebuffer is the bound one afterwards.
    EXPECT_FALSE(target->m_bComplete);
    EXPECT_NE(GL(target)->m_frameBufferID, 0u);
    EXPECT_EQ(State().m_boundFramebuffer, 0u);

    // With nothing attached the driver reports the missing attachment.
    m_system.Forget();
    // CheckStatus is called directly here, without an attachment to trigger it, so the test binds
    // the framebuffer itself. Going back to 0 keeps GL in step with the state object, which saw
    // none of this.
    qglBindFramebuffer(GL_FRAMEBUFFER, GL(target)->m_frameBufferID);
    GL(target)->CheckStatus();
    qglBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"qelRHIRenderTargetGL::CheckStatus: attachment is missing\n"});
    EXPECT_FALSE(target->m_bComplete);

    qelRefCountPtr<qelRHITexture> texture = ColorTexture();
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    EXPECT_TRUE(target->m_bComplete);

    // Four samples in a renderbuffer beside a single-sampled texture.
    qelRefCountPtr<qelRHIRenderTarget> mixed = State().CreateRenderTarget(RW, RH, RBB_COLOR, 4);
    // The driver may lower the four samples asked for. With only one sample left there would be no
    // mismatch to provoke below.
    ASSERT_GT(mixed->m_samples, 1);
    m_system.Forget();
    // A null texture makes the target create a renderbuffer of its own with the target's sample
    // count, so it is complete by itself.
    mixed->AttachColor(1, nullptr, RTPF_RGBA8, 0);
    EXPECT_TRUE(mixed->m_bComplete) << m_system.All();
    qelRefCountPtr<qelRHITexture> single = ColorTexture();
    // The texture has no multisampling while attachment 1 does, and GL requires the same sample
    // count across a framebuffer.
    mixed->AttachColor(0, single.Get(), RTPF_RGBA8, 0);
    EXPECT_FALSE(mixed->m_bComplete);
    EXPECT_EQ(m_system.Warnings().back(),
              "qelRHIRenderTargetGL::CheckStatus: GL_RENDERBUFFER_SAMPLES is not the same for all attached "
              "renderbuffers\n");
    // Taking the texture away completes it again at the next attachment.
    mixed->Detach(0);
    // Attachments 1 and 2 are now both renderbuffers made with the target's own sample count, so
    // the check that runs here passes.
    mixed->AttachColor(2, nullptr, RTPF_RGBA8, 0);
    EXPECT_TRUE(mixed->m_bComplete);
}

TEST_F(RenderTargetGLTest, DepthAndStencilBuffers) {
    struct Case {
        uint32 bits;
        GLenum attachment;
    } cases[] = {{RBB_DEPTH, GL_DEPTH_ATTACHMENT},
                 {RBB_STENCIL, GL_STENCIL_ATTACHMENT},
                 {RBB_DEPTH | RBB_STENCIL, GL_DEPTH_STENCIL_ATTACHMENT},
                 {RBB_COLOR | RBB_DEPTH, GL_DEPTH_ATTACHMENT}};
    // Each case pairs the buffer bits asked for with the attachment point where the renderbuffer
    // must appear. Colour bits beside depth do not change where the depth buffer goes.
    for (const Case& c : cases) {
        qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, c.bits, 1);
        EXPECT_NE(GL(target)->m_depthBuffer, 0u) << c.bits;
        // For depth and stencil together, GL answers this query only if both points hold the same
        // object, so the case also shows that one renderbuffer serves both.
        EXPECT_EQ(AttachmentType(GL(target)->m_frameBufferID, c.attachment), GL_RENDERBUFFER) << c.bits;
        EXPECT_EQ(State().m_boundFramebuffer, 0u);
        // Depth writes must still be on after creation, since a mask of 0 would make later depth
        // clears do nothing.
        EXPECT_EQ(State().m_depthMask, 1);
    }
    qelRefCountPtr<qelRHIRenderTarget> colorOnly = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    EXPECT_EQ(GL(colorOnly)->m_depthBuffer, 0u);
}

TEST_F(RenderTargetGLTest, DepthOnlyTargetCannotBeBound) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_DEPTH, 1);
    // The counter shows that the refused bind changed nothing through the state object, and the
    // last check confirms the same in GL.
    const int32 changes = State().m_stateChanges;
    State().BindRenderTarget(target.Get());
    EXPECT_EQ(State().m_boundFramebuffer, 0u);
    EXPECT_EQ(State().m_stateChanges, changes);
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
}

TEST_F(RenderTargetGLTest, BindingDrawsIntoTheTexturedAttachmentsInOrder) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> first = ColorTexture();
    qelRefCountPtr<qelRHITexture> third = ColorTexture();
    // Attached in the order 2, 0 on purpose: the draw list follows the attachment index, not the
    // order of the calls.
    target->AttachColor(2, third.Get(), RTPF_RGBA8, 0);
    target->AttachColor(0, first.Get(), RTPF_RGBA8, 0);
    State().BindRenderTarget(target.Get());
    EXPECT_EQ(State().m_boundFramebuffer, GL(target)->m_frameBufferID);
    // The recorded back buffer size follows the bound target, 32 x 16 here, and returns to the
    // window's size on unbinding.
    EXPECT_EQ(State().m_backBufferWidth, RW);
    EXPECT_EQ(State().m_backBufferHeight, RH);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    // The empty attachment 1 is skipped and the list closes up, so fragment output 1 lands in
    // attachment 2, not in attachment 1.
    EXPECT_EQ(Integer(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER2), GL_NONE);

    // Clearing fills both textures.
    State().SetViewport(0, 0, RW, RH);
    State().SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);
    State().UnbindRenderTarget();
    State().SetViewport2();
    EXPECT_EQ(State().m_boundFramebuffer, 0u);
    EXPECT_EQ(State().m_backBufferWidth, W);
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(At(ReadTarget(target.Get(), 0), RW, 5, 5), RED);
    // The last pixel, (31, 15), shows that the clear reached the far corner of the second texture
    // as well.
    EXPECT_EQ(At(ReadTarget(target.Get(), 2), RW, RW - 1, RH - 1), RED);
}

// Draw and read buffers belong to each framebuffer: a single buffer asked
// for after the target's whole list was set, or after another target was
// bound, reaches GL even when it was the last one asked for.
TEST_F(RenderTargetGLTest, ASingleDrawBufferIsSetAgainAfterTheTargetsListOrAnotherTarget) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHIRenderTarget> other = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> first = ColorTexture();
    qelRefCountPtr<qelRHITexture> third = ColorTexture();
    qelRefCountPtr<qelRHITexture> another = ColorTexture();
    target->AttachColor(0, first.Get(), RTPF_RGBA8, 0);
    target->AttachColor(2, third.Get(), RTPF_RGBA8, 0);
    other->AttachColor(2, another.Get(), RTPF_RGBA8, 0);
    State().BindRenderTarget(target.Get());
    // A single draw buffer replaces the whole list, so slot 0 takes attachment 2 and slot 1
    // becomes empty.
    State().SetDrawBuffer(RTB_COLOR2);
    State().SetReadBuffer(RTB_COLOR2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER1), GL_NONE);

    State().SetDrawBuffers(target.Get());
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2);
    // The same buffer as the last single request, but the list set in between has put attachment 0
    // back into slot 0. Skipping this call as a repeat would leave both attachments being drawn
    // to.
    State().SetDrawBuffer(RTB_COLOR2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER1), GL_NONE);

    // The other target starts with its own list and read buffer.
    State().BindRenderTarget(other.Get());
    // Only attachment 2 has a texture here, so this target's list consists of that one entry.
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT2);
    State().SetDrawBuffer(RTB_COLOR2);
    State().SetReadBuffer(RTB_COLOR2);
    EXPECT_EQ(Integer(GL_READ_BUFFER), GL_COLOR_ATTACHMENT2);
    // The same trap with a change of target in between: the first target gets its full list, the
    // other is bound and left again, and then the buffer last asked for is asked for once more. It
    // must still reach GL, because the first target's framebuffer kept its two-entry list.
    State().BindRenderTarget(target.Get());
    State().SetDrawBuffers(target.Get());
    State().BindRenderTarget(other.Get());
    State().BindRenderTarget(target.Get());
    State().SetDrawBuffer(RTB_COLOR2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER1), GL_NONE);
    State().UnbindRenderTarget();
    // The window's framebuffer has a draw buffer of its own, untouched by what was set on the
    // targets.
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_BACK);
}

TEST_F(RenderTargetGLTest, AttachingTheSameTextureTwiceKeepsOneReference) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> texture = ColorTexture();
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    // One reference is the test's and one the target's. Attaching the texture again must not add a
    // third, which Detach would never give back.
    EXPECT_EQ(texture->RefCount(), 2);
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    EXPECT_EQ(texture->RefCount(), 2);
    target->Detach(0);
    EXPECT_EQ(texture->RefCount(), 1);
    // Detach also clears the attachment point in GL, not just the target's reference.
    EXPECT_EQ(AttachmentType(GL(target)->m_frameBufferID, GL_COLOR_ATTACHMENT0), GL_NONE);

    // A released target releases its textures.
    target->AttachColor(1, texture.Get(), RTPF_RGBA8, 0);
    // This drops the target's last reference while a texture is still attached, so destruction has
    // to release it without a Detach.
    target.Release();
    EXPECT_EQ(texture->RefCount(), 1);
}

TEST_F(RenderTargetGLTest, OwnRenderbuffersAreMadeAndDeleted) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    target->AttachColor(1, nullptr, RTPF_RGBA8, 0);
    // The name is kept aside because Detach sets the slot to 0, and the last check still has to
    // ask GL about it.
    const uint32 renderbuffer = GL(target)->m_colorBuffers[1];
    ASSERT_NE(renderbuffer, 0u);
    EXPECT_TRUE(target->m_bComplete);
    EXPECT_EQ(AttachmentType(GL(target)->m_frameBufferID, GL_COLOR_ATTACHMENT1), GL_RENDERBUFFER);
    // Attaching again keeps the one it has.
    target->AttachColor(1, nullptr, RTPF_RGBA8, 0);
    // A new name here would mean the renderbuffer was made twice, with the first one left over.
    EXPECT_EQ(GL(target)->m_colorBuffers[1], renderbuffer);
    target->Detach(1);
    EXPECT_EQ(GL(target)->m_colorBuffers[1], 0u);
    EXPECT_FALSE(qglIsRenderbuffer(renderbuffer));
}

TEST_F(RenderTargetGLTest, SampleCountsAreLimitedByTheDriver) {
    const GLint maxSamples = Integer(GL_MAX_SAMPLES);
    // At least two samples are needed so that the request for 2 below is not itself reduced.
    ASSERT_GE(maxSamples, 2);
    qelRefCountPtr<qelRHIRenderTarget> asked = State().CreateRenderTarget(RW, RH, RBB_COLOR | RBB_DEPTH, 2);
    EXPECT_EQ(asked->m_samples, 2);
    // Twice the maximum is asked for, so m_samples must come back as exactly the maximum.
    qelRefCountPtr<qelRHIRenderTarget> tooMany =
        State().CreateRenderTarget(RW, RH, RBB_COLOR | RBB_DEPTH, maxSamples * 2);
    EXPECT_EQ(tooMany->m_samples, maxSamples);
    tooMany->AttachColor(0, nullptr, RTPF_RGBA8, 0);
    EXPECT_TRUE(tooMany->m_bComplete) << m_system.All();
    // The sample counts are read from GL rather than from the target's own field. Depth and colour
    // storage are allocated separately and must agree, or the target would be incomplete.
    qglBindRenderbuffer(GL_RENDERBUFFER, GL(tooMany)->m_depthBuffer);
    GLint depthSamples = 0;
    qglGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &depthSamples);
    qglBindRenderbuffer(GL_RENDERBUFFER, GL(tooMany)->m_colorBuffers[0]);
    GLint colorSamples = 0;
    qglGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &colorSamples);
    qglBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(depthSamples, maxSamples);
    EXPECT_EQ(colorSamples, maxSamples);
    // Zero samples is raised to 1, the value for a target without multisampling.
    qelRefCountPtr<qelRHIRenderTarget> none = State().CreateRenderTarget(RW, RH, RBB_COLOR, 0);
    EXPECT_EQ(none->m_samples, 1);
}

TEST_F(RenderTargetGLTest, ReadPixelsWithoutATextureReadsNothing) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> texture = ColorTexture();
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    State().BindRenderTarget(target.Get());
    // The target has a texture at attachment 0 but none at 3, so every byte must keep its 0xCD
    // filling.
    const std::vector<uint8> untouched = ReadTarget(target.Get(), 3);
    EXPECT_EQ(untouched, std::vector<uint8>(untouched.size(), 0xCD));
    // Reading an attachment without a texture left the bound target alone.
    EXPECT_EQ(State().m_boundFramebuffer, GL(target)->m_frameBufferID);
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(GL(target)->m_frameBufferID));
    State().UnbindRenderTarget();
}

TEST_F(RenderTargetGLTest, BlitBetweenTargetsAndToTheBackBuffer) {
    qelRefCountPtr<qelRHIRenderTarget> source = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> sourceTexture = ColorTexture();
    source->AttachColor(0, sourceTexture.Get(), RTPF_RGBA8, 0);
    Fill(source.Get(), 0.0f, 0.0f, 1.0f);

    // Into a smaller target: scaled to its texture.
    qelRefCountPtr<qelRHIRenderTarget> copy = State().CreateRenderTarget(RW / 2, RH / 2, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> copyTexture = ColorTexture(RW / 2, RH / 2);
    copy->AttachColor(0, copyTexture.Get(), RTPF_RGBA8, 0);
    // The receiving target is the one Blit is called on; the source is the argument. The 32 x 16
    // source shrinks to 16 x 8, and the pixel checked next, (15, 7), is the last one written.
    copy->Blit(source.Get(), 0, 0, RBB_COLOR);
    EXPECT_EQ(At(ReadTarget(copy.Get(), 0), RW / 2, RW / 2 - 1, RH / 2 - 1), BLUE);
    EXPECT_EQ(State().m_boundFramebuffer, 0u);

    // From the window.
    State().SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);
    // A null source stands for the window. It was cleared to green first so that its pixels cannot
    // be confused with the blue left by the previous blit.
    copy->Blit(nullptr, 0, 0, RBB_COLOR);
    EXPECT_EQ(At(ReadTarget(copy.Get(), 0), RW / 2, 0, 0), GREEN);

    // To the back buffer: the source's lower left quarter into a corner.
    State().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);
    const int32 changes = State().m_stateChanges;
    // The coordinates come as near corners, then far corners, source before window each time: (0,
    // 0) to (32, 16) goes to (10, 20) to (42, 36).
    State().BlitToBackBuffer(source.Get(), 0, RBB_COLOR, 0, 0, 10, 20, RW, RH, 10 + RW, 20 + RH);
    EXPECT_EQ(State().m_stateChanges - changes >= 1, true);
    EXPECT_EQ(State().m_boundFramebuffer, 0u);
    // The buffer below has room for W x H pixels, so the viewport has to be the whole window
    // before the read.
    State().SetViewport2();
    std::vector<uint8> window(W * H * 4);
    void* data = window.data();
    State().ReadPixels(&data, true);
    EXPECT_EQ(At(window, W, 10, 20), BLUE);
    // Far corners are exclusive: (41, 35) is the last blue pixel, while x = 42 and x = 9 keep the
    // black of the clear.
    EXPECT_EQ(At(window, W, 10 + RW - 1, 20 + RH - 1), BLUE);
    EXPECT_EQ(At(window, W, 9, 20), BLACK);
    EXPECT_EQ(At(window, W, 10 + RW, 20), BLACK);

    // Far corners of 0: the whole target onto the whole window.
    State().BlitToBackBuffer(source.Get(), 0, RBB_COLOR, 0, 0, 0, 0, 0, 0, 0, 0);
    State().ReadPixels(&data, true);
    EXPECT_EQ(At(window, W, W - 1, H - 1), BLUE);
}

TEST_F(RenderTargetGLTest, DestroyingTheBoundTargetReturnsToTheWindow) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR, 1);
    qelRefCountPtr<qelRHITexture> texture = ColorTexture();
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    State().BindRenderTarget(target.Get());
    const int32 count = State().m_renderTargets.Count();
    // The test held the only reference, so the target is destroyed while bound. GL falls back to
    // framebuffer 0 when the bound one is deleted, and the state object's record and back buffer
    // size have to follow, or later binds would start from a framebuffer that is gone.
    target.Release();
    EXPECT_EQ(State().m_renderTargets.Count(), count - 1);
    EXPECT_EQ(State().m_boundFramebuffer, 0u);
    EXPECT_EQ(State().m_backBufferWidth, W);
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
}

}  // namespace renderTargetGLTest
