// Direct3D 11 render targets: up to four colour textures and an own
// depth-stencil buffer; the swap chain's back buffer is the colour texture of
// the back-buffer target.

#include "core/assert.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"
#include "rhi/d3d11/rhiTextureD3D11.h"

namespace {

// Single-sample whatever the requested count, which the target only records.
void CreateDepthStencil(qelRHIRenderTargetD3D11& target) {
    // Depth and stencil share one texture, 24 bits for depth and 8 for stencil. The target holds
    // references to both the texture and its view.
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(target.m_width);
    desc.Height = static_cast<UINT>(target.m_height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    HRESULT result =
        qelRHIContextD3D11::Device()->CreateTexture2D(&desc, nullptr, target.m_pDepthStencilTexture.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateTexture2D", result, __FILE__, __LINE__);

    D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    view.Texture2D = {0};
    result = qelRHIContextD3D11::Device()->CreateDepthStencilView(target.m_pDepthStencilTexture.RefType(), &view,
                                                                  target.m_pDepthStencilView.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateDepthStencilView", result, __FILE__, __LINE__);
}

}  // namespace

qelRHIRenderTargetD3D11::qelRHIRenderTargetD3D11(qelRefResourceList& list, int32 width, int32 height,
                                                 uint32 bufferBits, int32 samples)
    : qelRHIRenderTarget(list, width, height, bufferBits, samples) {
    // Either bit alone creates the combined buffer, so a target asked for depth only has stencil
    // bits as well. With neither bit the view stays null, and Clear skips it.
    if (bufferBits & (RBB_DEPTH | RBB_STENCIL)) CreateDepthStencil(*this);
}

void qelRHIRenderTargetD3D11::AttachColor(int32 attachment, qelRHITexture* pTexture, rhiPixelFormat_t, int32) {
    qelAssert(attachment >= 0 && attachment < RBM_MAXCOLORATTACHMENTS);
    if (attachment < 0 || attachment >= RBM_MAXCOLORATTACHMENTS) return;
    qelAssert(pTexture);
    if (!pTexture) return;
    qelAssert(pTexture->Get2DTexture());
    if (!pTexture->Get2DTexture()) return;

    // The slot keeps the texture and its view together, each with a reference of its own, and
    // replaces what was there. The format and the last argument are ignored. A texture whose
    // render target view is null leaves the slot empty for BindRenderTarget and Clear.
    m_colorTextures[attachment] = pTexture;
    m_pRenderTargetViews[attachment].Set(
        static_cast<qelRHI2DTextureD3D11*>(pTexture->Get2DTexture())->m_pRenderTargetView.RefType());
}

void qelRHIRenderTargetD3D11::Detach(int32 attachment) {
    qelAssert(attachment >= 0 && attachment < RBM_MAXCOLORATTACHMENTS);
    if (attachment < 0 || attachment >= RBM_MAXCOLORATTACHMENTS) return;
    // Both halves of the slot are dropped, so the texture is not kept alive by a view left behind.
    // The device bindings are not touched here.
    m_colorTextures[attachment].Release();
    m_pRenderTargetViews[attachment].Release();
}

qelRHIRenderTarget* qelRHIStateD3D11::CreateRenderTarget(int32 width, int32 height, uint32 bufferBits,
                                                         int32 samples) {
    return new qelRHIRenderTargetD3D11(m_renderTargets, width, height, bufferBits, samples);
}

// The existing colour views go to the first output slots, in attachment order.
void qelRHIStateD3D11::BindRenderTarget(qelRHIRenderTarget* target) {
    // Binding the current target again does nothing, so attachments must be in place before the
    // target is bound: a change made while it is current is not sent to the device by a second
    // bind.
    if (target == m_pCurrentRenderTarget.Get()) return;
    auto* d3dTarget = static_cast<qelRHIRenderTargetD3D11*>(target);
    ID3D11RenderTargetView* views[RBM_MAXCOLORATTACHMENTS] = {};
    UINT nAttachments = 0;
    // Empty attachments are closed up: with textures on 0 and 2, their views go to output slots 0
    // and 1, and a pixel shader writes to those slots.
    for (const qelD3D11Ref<ID3D11RenderTargetView>& view : d3dTarget->m_pRenderTargetViews) {
        if (view.RefType()) views[nAttachments++] = view.RefType();
    }
    qelAssert(nAttachments != 0);
    // At least one colour view is required, so a target with only a depth buffer is refused and
    // the previous one stays bound and current.
    if (nAttachments == 0) return;
    qelRHIContextD3D11::Context()->OMSetRenderTargets(nAttachments, views, d3dTarget->m_pDepthStencilView.RefType());
    // Recorded only after the device call, so that the early return above and Clear agree with
    // what is really bound.
    m_pCurrentRenderTarget = target;
}

// There is no state without a target: unbinding goes back to the back buffer, so
// CreateBackBufferTarget must have run first.
void qelRHIStateD3D11::UnbindRenderTarget() { BindRenderTarget(m_pBackBufferRenderTarget.Get()); }

void qelRHIStateD3D11::CreateBackBufferTarget() {
    int32 width = 0;
    int32 height = 0;
    // The window size is read once, and the same numbers serve the depth buffer and the colour
    // texture, as Direct3D needs views of equal size when they are bound together.
    GetWindowSize(width, height);
    m_pBackBufferRenderTarget = CreateRenderTarget(width, height, RBB_COLOR | RBB_DEPTH | RBB_STENCIL, 1);
    qelAssert(m_pBackBufferRenderTarget.RefType());
    qelRefCountPtr<qelRHI2DTexture> backBuffer = Create2DTexture(
        nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA, RTPF_RGBA8, RTA_RENDERTARGET | RTA_BACKBUFFERTARGET, width, height, 1);
    // Attaching comes before binding because BindRenderTarget refuses a target without colour
    // views. The attachment keeps the texture alive once the local reference is gone.
    m_pBackBufferRenderTarget->AttachColor(0, backBuffer.Get(), RTPF_RGBA8, 0);
    BindRenderTarget(m_pBackBufferRenderTarget.Get());
}

// The whole target, whatever the viewport and scissor.
void qelRHIStateD3D11::Clear(uint32 bufferBits) {
    auto* target = static_cast<qelRHIRenderTargetD3D11*>(m_pCurrentRenderTarget.Get());
    if (!target) {
        qelAssert(0);
        return;
    }
    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();
    // Every attached colour texture gets the same clear colour.
    if (bufferBits & RBB_COLOR) {
        for (const qelD3D11Ref<ID3D11RenderTargetView>& view : target->m_pRenderTargetViews) {
            if (view.RefType()) context->ClearRenderTargetView(view.RefType(), m_clearColor);
        }
    }
    // The flags let depth and stencil be cleared separately although they share one buffer: with
    // RBB_DEPTH alone the stencil values survive.
    UINT flags = 0;
    if (bufferBits & RBB_DEPTH) flags |= D3D11_CLEAR_DEPTH;
    if (bufferBits & RBB_STENCIL) flags |= D3D11_CLEAR_STENCIL;
    if (flags && target->m_pDepthStencilView.RefType()) {
        // The stencil part is 8 bits wide, so only the low byte of the clear value counts: 0x1FF
        // clears to 0xFF.
        context->ClearDepthStencilView(target->m_pDepthStencilView.RefType(), flags, m_fClearDepth,
                                       static_cast<UINT8>(m_clearStencil & 0xFF));
    }
}
