// Render targets of the OpenGL back end and the state operations that create,
// bind and blit them.

#include "rhi/opengl/rhiRenderTargetGL.h"

#include "core/assert.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/pixelAlignmentGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/opengl/rhiTextureGL.h"
#include "system/system.h"

namespace {

// The framebuffer name of the state's bound target (0 stands for the window).
uint32 BoundFramebufferName() {
    // The window need not be framebuffer 0: its real name is in m_defaultFramebuffer, while 0 in
    // m_boundFramebuffer is only a marker. Restoring a binding with the bare marker could
    // therefore select the wrong framebuffer.
    return g_rhiStateGL.m_boundFramebuffer != 0 ? g_rhiStateGL.m_boundFramebuffer : g_rhiStateGL.m_defaultFramebuffer;
}

// Expects the renderbuffer to be bound already, and sizes whichever one is.
void StoreRenderbuffer(uint32 internalFormat, int32 width, int32 height, int32 samples) {
    if (samples != 1) {
        qglRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    } else {
        qglRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    }
}

bool ValidAttachment(int32 attachment) { return attachment >= 0 && attachment < RBM_MAXCOLORATTACHMENTS; }

}  // namespace

qelRHIRenderTargetGL::qelRHIRenderTargetGL(qelRefResourceList& list, int32 width, int32 height, uint32 bufferBits,
                                           int32 samples)
    : qelRHIRenderTarget(list, width, height, bufferBits, samples) {
    qglGenFramebuffers(1, &m_frameBufferID);
    g_rhiStateGL.SetDrawBuffer(RTB_NONE);
    g_rhiStateGL.SetReadBuffer(RTB_NONE);
    if (m_samples != 1) {
        GLint maxSamples = 0;
        qglGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // Lowers the request to what the driver offers: 16 samples with a limit of 8 become 8. The
        // member is changed, so later colour renderbuffers and the multisample switch in
        // BindRenderTarget use the lowered count.
        if (m_samples > maxSamples) m_samples = maxSamples;
    }
    // Must follow the sample limit above, because the storage is allocated with m_samples and GL
    // refuses a count over its maximum.
    if (m_bufferFlags & (RBB_DEPTH | RBB_STENCIL)) CreateDepthBuffer();
    // CreateDepthBuffer leaves this framebuffer bound, so the binding is reset here. A target that
    // was bound before the construction has to be bound again by the caller.
    g_rhiStateGL.BindFramebuffer();
}

// Makes one renderbuffer that serves depth, stencil or both, and attaches it to this framebuffer.
// The flags choose the attachment point; the storage format is the same global one in each case.
void qelRHIRenderTargetGL::CreateDepthBuffer() {
    g_rhiStateGL.SetDepthMask(1);
    qglGenRenderbuffers(1, &m_depthBuffer);
    qglBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    StoreRenderbuffer(g_glDepthBufferFormat, m_width, m_height, m_samples);

    GLenum attachmentPoint = GL_DEPTH_ATTACHMENT;
    if ((m_bufferFlags & RBB_DEPTH) && (m_bufferFlags & RBB_STENCIL)) {
        attachmentPoint = GL_DEPTH_STENCIL_ATTACHMENT;
    } else if (m_bufferFlags & RBB_STENCIL) {
        attachmentPoint = GL_STENCIL_ATTACHMENT;
    }
    // Binds behind the state's back: m_boundFramebuffer is not updated, and the constructor puts
    // the binding right afterwards.
    qglBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    qglFramebufferRenderbuffer(GL_FRAMEBUFFER, attachmentPoint, GL_RENDERBUFFER, m_depthBuffer);
    qglBindRenderbuffer(GL_RENDERBUFFER, 0);
}

qelRHIRenderTargetGL::~qelRHIRenderTargetGL() {
    // Deleting the bound framebuffer sends the driver back to the window.
    if (g_rhiStateGL.m_boundFramebuffer == m_frameBufferID && m_frameBufferID != 0) g_rhiStateGL.BindFramebuffer();
    if (m_frameBufferID) qglDeleteFramebuffers(1, &m_frameBufferID);
    if (m_depthBuffer) qglDeleteRenderbuffers(1, &m_depthBuffer);
    // Names are zeroed once deleted, as 0 means "no renderbuffer" throughout this class.
    for (uint32& buffer : m_colorBuffers) {
        if (buffer) qglDeleteRenderbuffers(1, &buffer);
        buffer = 0;
    }
    m_frameBufferID = 0;
    m_depthBuffer = 0;
    // Textures are only referenced, not owned outright: releasing drops this target's reference,
    // and the texture lives on while others hold one.
    for (qelRefCountPtr<qelRHITexture>& texture : m_colorTextures) texture.Release();
    m_bComplete = false;
}

// Opens a change to one attachment and returns the framebuffer to restore, which the caller must
// pass to EndAttachmentChange. The state's record stays untouched in between, so it is right again
// after the restore. The draw buffer belongs to the framebuffer object and stays narrowed to this
// attachment; SetDrawBuffers or a fresh BindRenderTarget sets the full list again.
uint32 qelRHIRenderTargetGL::BeginAttachmentChange(int32 attachment) {
    const uint32 previous = BoundFramebufferName();
    qglBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    qglDrawBuffer(GL_COLOR_ATTACHMENT0 + attachment);
    return previous;
}

void qelRHIRenderTargetGL::EndAttachmentChange(uint32 previous) { qglBindFramebuffer(GL_FRAMEBUFFER, previous); }

// Attaches a texture level, or with a null texture a renderbuffer that this target creates and
// owns. The renderbuffer has the target's size and sample count, and mipLevel plays no part for
// it. The texture path ignores pixelFormat.
void qelRHIRenderTargetGL::AttachColor(int32 attachment, qelRHITexture* texture, rhiPixelFormat_t pixelFormat,
                                       int32 mipLevel) {
    qelAssert(m_frameBufferID != 0);
    qelAssert(ValidAttachment(attachment));
    if (m_frameBufferID == 0 || !ValidAttachment(attachment)) return;

    bool madeRenderbuffer = false;
    // The renderbuffer is made once per attachment. A second call with a null texture finds it in
    // place, allocates nothing and only checks the framebuffer again.
    if (!texture && m_colorBuffers[attachment] == 0) {
        qglGenRenderbuffers(1, &m_colorBuffers[attachment]);
        qglBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffers[attachment]);
        StoreRenderbuffer(qelGLTranslate::InternalFormat(pixelFormat), m_width, m_height, m_samples);
        qglBindRenderbuffer(GL_RENDERBUFFER, 0);
        madeRenderbuffer = true;
    }

    const uint32 previous = BeginAttachmentChange(attachment);
    const GLenum attachmentPoint = GL_COLOR_ATTACHMENT0 + attachment;
    if (texture) {
        // GL creates a texture object when its name is first bound, and a name without an object
        // cannot be attached.
        g_rhiStateGL.BindTexture(texture);
        qglFramebufferTexture2D(GL_FRAMEBUFFER, attachmentPoint, qelGLTranslate::TextureTarget(texture),
                                texture->m_texid, mipLevel);
        // Holding a reference keeps the texture alive while it is attached. This array is also
        // what BindRenderTarget and the blits look at to find usable attachments.
        m_colorTextures[attachment] = texture;
    } else if (madeRenderbuffer) {
        qglFramebufferRenderbuffer(GL_FRAMEBUFFER, attachmentPoint, GL_RENDERBUFFER, m_colorBuffers[attachment]);
    }
    // Has to run before the previous framebuffer is restored, since the check examines whichever
    // one is bound.
    CheckStatus();
    EndAttachmentChange(previous);
}

void qelRHIRenderTargetGL::Detach(int32 attachment) {
    qelAssert(m_frameBufferID != 0);
    qelAssert(ValidAttachment(attachment));
    if (m_frameBufferID == 0 || !ValidAttachment(attachment)) return;

    const uint32 previous = BeginAttachmentChange(attachment);
    if (qelRHITexture* texture = m_colorTextures[attachment].Get()) {
        // Attaching texture name 0 clears the attachment point; the target argument still has to
        // be a valid one, so it is taken from the old texture.
        qglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + attachment,
                                qelGLTranslate::TextureTarget(texture), 0, 0);
        m_colorTextures[attachment].Release();
    } else if (m_colorBuffers[attachment]) {
        // Deleting a renderbuffer detaches it only from the framebuffer bound at that moment,
        // which is why BeginAttachmentChange comes first.
        qglDeleteRenderbuffers(1, &m_colorBuffers[attachment]);
        m_colorBuffers[attachment] = 0;
    }
    EndAttachmentChange(previous);
}

// A null result means complete; CheckStatus relies on that to set m_bComplete.
const char* qelRHIRenderTargetGL::StatusMessage(uint32 status) {
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE: return nullptr;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "qelRHIRenderTargetGL::CheckStatus: bad attachment\n";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            return "qelRHIRenderTargetGL::CheckStatus: attachment is missing\n";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
            return "qelRHIRenderTargetGL::CheckStatus: error with draw buffer\n";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
            return "qelRHIRenderTargetGL::CheckStatus: error with read buffer\n";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
            return "qelRHIRenderTargetGL::CheckStatus: GL_RENDERBUFFER_SAMPLES is not the same for all attached "
                   "renderbuffers\n";
    }
    // Catches the remaining codes, such as an unsupported format combination or 0 after a failed
    // check.
    return "qelRHIRenderTargetGL::CheckStatus: frame buffer creation didn't complete\n";
}

// An incomplete framebuffer only produces a warning. The attachments stay as they are, and
// m_bComplete tells callers the outcome.
void qelRHIRenderTargetGL::CheckStatus() {
    const char* message = StatusMessage(qglCheckFramebufferStatus(GL_FRAMEBUFFER));
    m_bComplete = message == nullptr;
    if (message) g_pSystem->Warning("%s", message);
}

// Reads a whole colour attachment into memory the caller provides. Only attachments backed by a 2D
// texture can be read; for others the call returns without writing. Components are read as bytes,
// so a four-channel 256 x 256 texture needs 262144 bytes.
void qelRHIRenderTargetGL::ReadPixels(int32 attachment, void** ppData) {
    if (!ValidAttachment(attachment)) return;
    const qelRHITexture* texture = m_colorTextures[attachment].Get();
    const qelRHI2DTexture* texture2D = texture ? texture->Get2DTexture() : nullptr;
    if (!texture2D) return;

    qglBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    g_rhiStateGL.SetReadBuffer(static_cast<rhiRenderBuffer_t>(RTB_COLOR0 + attachment));
    {
        qelPixelAlignmentScope alignment(GL_PACK_ALIGNMENT);
        qglFlush();
        // With ppData null the pointer passed is null, which GL takes as offset 0 when a pixel
        // pack buffer is bound.
        qglReadPixels(0, 0, texture2D->m_width, texture2D->m_height,
                      qelGLTranslate::DataFormat(texture2D->m_dataFormat), GL_UNSIGNED_BYTE,
                      ppData ? *ppData : nullptr);
    }
    g_rhiStateGL.BindFramebuffer();
}

// Picks the single buffer to select for a blit. Colour wins over the other flags: colour plus
// depth with attachment 2 gives RTB_COLOR2. Without a colour or stencil flag the answer is depth.
rhiRenderBuffer_t qelRHIRenderTargetGL::BlitBuffer(uint32 bufferBits, int32 attachment) {
    if (bufferBits & RBB_COLOR) return static_cast<rhiRenderBuffer_t>(RTB_COLOR0 + attachment);
    if ((bufferBits & RBB_DEPTH) && (bufferBits & RBB_STENCIL)) return RTB_DEPTHSTENCIL;
    if (bufferBits & RBB_STENCIL) return RTB_STENCIL;
    return RTB_DEPTH;
}

// Copies the whole source, or the window when source is null, onto this target and scales it to
// fit. The destination size comes from the 2D texture at the given attachment, so one must be
// attached there even when only depth or stencil is copied.
void qelRHIRenderTargetGL::Blit(qelRHIRenderTarget* source, int32 sourceAttachment, int32 attachment,
                                uint32 bufferBits) {
    if (!ValidAttachment(attachment)) return;
    const qelRHITexture* texture = m_colorTextures[attachment].Get();
    const qelRHI2DTexture* texture2D = texture ? texture->Get2DTexture() : nullptr;
    if (!texture2D) return;

    const auto* sourceGL = static_cast<qelRHIRenderTargetGL*>(source);
    int32 sourceWidth = 0;
    int32 sourceHeight = 0;
    if (sourceGL) {
        sourceWidth = sourceGL->m_width;
        sourceHeight = sourceGL->m_height;
    } else {
        qelRHIStateGL::GetWindowSize(sourceWidth, sourceHeight);
    }

    qglBindFramebuffer(GL_READ_FRAMEBUFFER, sourceGL ? sourceGL->m_frameBufferID : g_rhiStateGL.m_defaultFramebuffer);
    // The read buffer is part of each framebuffer, so the value remembered for the previous one
    // says nothing about this one. Without forgetting it, SetReadBuffer could skip a call that is
    // needed.
    g_rhiStateGL.ForgetReadBuffer();
    g_rhiStateGL.SetReadBuffer(sourceGL ? BlitBuffer(bufferBits, sourceAttachment) : RTB_BACK);
    {
        qelPixelAlignmentScope alignment(GL_PACK_ALIGNMENT);
        qglBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBufferID);
        g_rhiStateGL.ForgetDrawBuffer();
        g_rhiStateGL.SetDrawBuffer(BlitBuffer(bufferBits, attachment));
        // GL allows only nearest filtering when a blit includes depth or stencil, so this filter
        // suits each combination of flags.
        qglBlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, texture2D->m_width, texture2D->m_height,
                           qelGLTranslate::BufferBits(bufferBits), GL_NEAREST);
    }
    g_rhiStateGL.BindFramebuffer();
}

// ---------------------------------------------------------------------------
// State operations

qelRHIRenderTarget* qelRHIStateGL::CreateRenderTarget(int32 width, int32 height, uint32 bufferBits, int32 samples) {
    return new qelRHIRenderTargetGL(m_renderTargets, width, height, bufferBits, samples);
}

void qelRHIStateGL::BindRenderTarget(qelRHIRenderTarget* target) {
    auto* targetGL = static_cast<qelRHIRenderTargetGL*>(target);
    // Null does not unbind; UnbindRenderTarget does that. A target that is already bound is
    // skipped, even if its attachments have changed since.
    if (!targetGL || targetGL->m_frameBufferID == m_boundFramebuffer) return;

    GLenum drawBuffers[RBM_MAXCOLORATTACHMENTS];
    GLsizei count = 0;
    for (int32 i = 0; i < RBM_MAXCOLORATTACHMENTS; i++) {
        // Empty slots are left out, so outputs are packed: with textures at 0 and 2, shader output
        // 0 goes to attachment 0 and output 1 to attachment 2.
        if (targetGL->m_colorTextures[i].IsValid()) drawBuffers[count++] = GL_COLOR_ATTACHMENT0 + i;
    }
    // Only textures count here. A target with nothing but renderbuffers or depth is not bound, and
    // the former binding stays.
    if (count == 0) return;

    qglBindFramebuffer(GL_FRAMEBUFFER, targetGL->m_frameBufferID);
    qglDrawBuffers(count, drawBuffers);
    // glDrawBuffers bypassed the cached setter and the framebuffer is a new one, so neither
    // remembered buffer can be trusted now.
    ForgetDrawBuffer();
    ForgetReadBuffer();
    if (targetGL->m_samples != 1) {
        qglEnable(GL_MULTISAMPLE);
    } else {
        qglDisable(GL_MULTISAMPLE);
    }
    m_boundFramebuffer = targetGL->m_frameBufferID;
    // From here on these fields describe the target, and SetScissorHelper uses them for its
    // rectangle.
    m_backBufferWidth = targetGL->m_width;
    m_backBufferHeight = targetGL->m_height;
    m_stateChanges++;
}

// Applies the draw buffer list again to a target that is already bound, which BindRenderTarget
// would skip. This is needed after AttachColor or Detach on the bound target, because they leave a
// single attachment selected for drawing.
void qelRHIStateGL::SetDrawBuffers(qelRHIRenderTarget* target) {
    auto* targetGL = static_cast<qelRHIRenderTargetGL*>(target);
    if (!targetGL || targetGL->m_frameBufferID != m_boundFramebuffer) return;
    GLenum drawBuffers[RBM_MAXCOLORATTACHMENTS];
    GLsizei count = 0;
    for (int32 i = 0; i < RBM_MAXCOLORATTACHMENTS; i++) {
        if (targetGL->m_colorTextures[i].IsValid()) drawBuffers[count++] = GL_COLOR_ATTACHMENT0 + i;
    }
    if (count == 0) return;
    qglDrawBuffers(count, drawBuffers);
    ForgetDrawBuffer();
}

void qelRHIStateGL::UnbindRenderTarget() {
    if (m_boundFramebuffer == 0) return;
    qglBindRenderbuffer(GL_RENDERBUFFER, 0);
    qglDisable(GL_MULTISAMPLE);
    BindFramebuffer();
    m_stateChanges++;
}

// Copies a rectangle of the target to the window. The source runs from (x0, y0) to (x2, y2), the
// destination from (x1, y1) to (x3, y3), so the corner pairs are interleaved in the argument list.
// With a 1280 x 720 target, a 1920 x 1080 window and eight zeros, the whole target is stretched
// over the whole window.
void qelRHIStateGL::BlitToBackBuffer(qelRHIRenderTarget* target, int32 attachment, uint32 bufferBits, int32 x0,
                                     int32 y0, int32 x1, int32 y1, int32 x2, int32 y2, int32 x3, int32 y3) {
    auto* targetGL = static_cast<qelRHIRenderTargetGL*>(target);
    if (!targetGL) return;
    // A far corner of zero or less stands for the full size of its surface.
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    GetWindowSize(windowWidth, windowHeight);
    if (x2 <= 0) x2 = targetGL->m_width;
    if (y2 <= 0) y2 = targetGL->m_height;
    if (x3 <= 0) x3 = windowWidth;
    if (y3 <= 0) y3 = windowHeight;

    qglBindFramebuffer(GL_READ_FRAMEBUFFER, targetGL->m_frameBufferID);
    ForgetReadBuffer();
    SetReadBuffer(qelRHIRenderTargetGL::BlitBuffer(bufferBits, attachment));
    {
        qelPixelAlignmentScope alignment(GL_PACK_ALIGNMENT);
        qglBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_defaultFramebuffer);
        // As with the read side, the remembered draw buffer belongs to another framebuffer and
        // must be dropped before RTB_BACK is selected.
        ForgetDrawBuffer();
        SetDrawBuffer(RTB_BACK);
        qglBlitFramebuffer(x0, y0, x2, y2, x1, y1, x3, y3, qelGLTranslate::BufferBits(bufferBits), GL_NEAREST);
    }
    // The blit leaves different framebuffers bound for reading and drawing; this ends that split.
    // A target that was bound before must be bound again by the caller.
    BindFramebuffer();
    m_stateChanges++;
}
