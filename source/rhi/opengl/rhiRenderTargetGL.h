#pragma once
// Render targets of the OpenGL back end: one framebuffer object with up to
// four colour attachments (textures, or renderbuffers the target makes) and
// an optional depth, stencil or depth-stencil renderbuffer.

#include "core/types.h"
#include "rhi/rhiResources.h"

class qelRHIRenderTargetGL final : public qelRHIRenderTarget {
public:
    qelRHIRenderTargetGL(qelRefResourceList& list, int32 width, int32 height, uint32 bufferBits, int32 samples);
    ~qelRHIRenderTargetGL() override;

    void AttachColor(int32 attachment, qelRHITexture* texture, rhiPixelFormat_t pixelFormat, int32 mipLevel) override;
    void Detach(int32 attachment) override;
    void ReadPixels(int32 attachment, void** ppData) override;
    void Blit(qelRHIRenderTarget* source, int32 sourceAttachment, int32 attachment, uint32 bufferBits) override;

    // Sets the complete flag from the driver's framebuffer status; an
    // incomplete framebuffer is reported with a warning.
    void CheckStatus();
    // The warning for an incomplete status; null for a complete one.
    static const char* StatusMessage(uint32 status);
    // The read or draw buffer a blit of these bits uses: the colour
    // attachment with RBB_COLOR, else the depth and/or stencil buffer.
    static rhiRenderBuffer_t BlitBuffer(uint32 bufferBits, int32 attachment);

    uint32 m_depthBuffer = 0;  // renderbuffer; 0 = none
    uint32 m_frameBufferID = 0;
    uint32 m_colorBuffers[RBM_MAXCOLORATTACHMENTS] = {};  // renderbuffers made for attachments without a texture

private:
    void CreateDepthBuffer();
    // Binds this framebuffer for an attachment change and selects the
    // attachment as the driver's draw buffer; returns what was bound.
    uint32 BeginAttachmentChange(int32 attachment);
    void EndAttachmentChange(uint32 previous);
};
