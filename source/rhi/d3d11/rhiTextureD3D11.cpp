// Direct3D 11 2D textures, texture names and the texture units.

#include "rhi/d3d11/rhiTextureD3D11.h"

#include <cassert>

#include "core/assert.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"
#include "rhi/rhi.h"

qelD3D11PixelFormat D3D11_PixelFormat(int32 pixelFormat) {
    switch (pixelFormat) {
        case RTPF_RGB8:
            assert(0);
            return {DXGI_FORMAT_R8G8B8A8_UNORM, 4, DXGI_FORMAT_R8G8B8A8_UNORM};
        case RTPF_RGBA8: return {DXGI_FORMAT_R8G8B8A8_UNORM, 4, DXGI_FORMAT_R8G8B8A8_UNORM};
        case RTPF_R8: return {DXGI_FORMAT_R8_UNORM, 1, DXGI_FORMAT_R8_UNORM};
        case RTPF_RG8: return {DXGI_FORMAT_R8G8_UNORM, 2, DXGI_FORMAT_R8G8_UNORM};
        case RTPF_RGBA16F: return {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, DXGI_FORMAT_R16G16B16A16_FLOAT};
        case RTPF_R16F: return {DXGI_FORMAT_R16_FLOAT, 2, DXGI_FORMAT_R16_FLOAT};
        case RTPF_RG16F: return {DXGI_FORMAT_R16G16_FLOAT, 4, DXGI_FORMAT_R16G16_FLOAT};
        case RTPF_RGBA32F: return {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, DXGI_FORMAT_R32G32B32A32_FLOAT};
        case RTPF_R32F: return {DXGI_FORMAT_R32_FLOAT, 4, DXGI_FORMAT_R32_FLOAT};
        case RTPF_RG32F: return {DXGI_FORMAT_R32G32_FLOAT, 8, DXGI_FORMAT_R32G32_FLOAT};
        // A copy destination for depth, read by shaders as depth.
        case RTPF_DEPTH: return {DXGI_FORMAT_R24G8_TYPELESS, 4, DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
    }
    return {DXGI_FORMAT_R8G8B8A8_UNORM, 4, DXGI_FORMAT_R8G8B8A8_UNORM};
}

qelRHI2DTextureD3D11::qelRHI2DTextureD3D11(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap,
                                           rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                           rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                                           int32 height, int32 samples)
    : qelRHI2DTexture(list, wrap, filter, dataFormat, pixelFormat, attributes, width, height, samples) {
    uint32 bindFlags = D3D11_BIND_SHADER_RESOURCE;
    if ((attributes & RTA_RENDERTARGET) && pixelFormat != RTPF_DEPTH) bindFlags |= D3D11_BIND_RENDER_TARGET;

    if (attributes & RTA_BACKBUFFERTARGET) {
        TakeBackBuffer();
    } else {
        CreateResource(data, bindFlags);
    }
    CreateViews(bindFlags);
    m_texid = g_rhiStateD3D11.AllocTextureID();
}

qelRHI2DTextureD3D11::~qelRHI2DTextureD3D11() { g_rhiStateD3D11.FreeTextureID(m_texid); }

// The swap chain's buffer 0 is the texture.
void qelRHI2DTextureD3D11::TakeBackBuffer() {
    const uint32 dwAttributes = m_dwAttributes;
    qelAssert((dwAttributes & RTA_RENDERTARGET) != 0);
    IDXGISwapChain* swapChain = QELCTXDX11(qelRHI::cCtx)->SwapChain();
    if (!swapChain) {
        qelAssert(0);
        return;
    }
    const HRESULT result = swapChain->GetBuffer(0, IID_ID3D11Texture2D, m_pResource.ReceiveVoid());
    if (FAILED(result)) D3D11_ReportError("Error", result, __FILE__, __LINE__);
}

void qelRHI2DTextureD3D11::CreateResource(const void* data, uint32 bindFlags) {
    const qelD3D11PixelFormat format = D3D11_PixelFormat(m_pixelFormat);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(m_width);
    desc.Height = static_cast<UINT>(m_height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format.texture;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;

    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = data;
    initial.SysMemPitch = static_cast<UINT>(m_width) * format.bytesPerTexel;
    initial.SysMemSlicePitch = initial.SysMemPitch * static_cast<UINT>(m_height);
    const HRESULT result =
        qelRHIContextD3D11::Device()->CreateTexture2D(&desc, data ? &initial : nullptr, m_pResource.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateTexture2D", result, __FILE__, __LINE__);
}

// Without a texture (a back buffer that could not be taken) there is nothing to view.
void qelRHI2DTextureD3D11::CreateViews(uint32 bindFlags) {
    if (!m_pResource.RefType()) return;
    const qelD3D11PixelFormat format = D3D11_PixelFormat(m_pixelFormat);
    if (m_dwAttributes & RTA_SHADERRESOURCE) {
        D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
        desc.Format = format.view;
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        desc.Texture2D = {0, 1};
        const HRESULT result = qelRHIContextD3D11::Device()->CreateShaderResourceView(
            m_pResource.RefType(), &desc, m_pShaderResourceView.Receive());
        if (FAILED(result)) D3D11_ReportError("CreateShaderResourceView", result, __FILE__, __LINE__);
    }
    if (bindFlags & D3D11_BIND_RENDER_TARGET) {
        D3D11_TEXTURE2D_DESC texture = {};
        m_pResource->GetDesc(&texture);
        D3D11_RENDER_TARGET_VIEW_DESC desc = {};
        desc.Format = texture.Format;
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        desc.Texture2D = {0};
        const HRESULT result = qelRHIContextD3D11::Device()->CreateRenderTargetView(m_pResource.RefType(), &desc,
                                                                                   m_pRenderTargetView.Receive());
        if (FAILED(result)) D3D11_ReportError("CreateRenderTargetView", result, __FILE__, __LINE__);
    }
}

void qelRHI2DTextureD3D11::SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) {
    m_wrap = wrap;
    m_filter = filter;
}

qelRHI2DTexture* qelRHIStateD3D11::Create2DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                                   rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                   uint32 attributes, int32 width, int32 height, int32 samples) {
    return new qelRHI2DTextureD3D11(m_textures, data, wrap, filter, dataFormat, pixelFormat, attributes, width,
                                    height, samples);
}

uint32 qelRHIStateD3D11::AllocTextureID() {
    for (uint32 slot = 0; slot < m_textureIds.Length(); slot++) {
        if (m_textureIds[slot] == 0) {
            m_textureIds[slot] = 1;
            return slot + 1;
        }
    }
    m_textureIds.Push(1);
    return m_textureIds.Length();
}

void qelRHIStateD3D11::FreeTextureID(uint32 name) {
    if (name >= 1 && name - 1 < m_textureIds.Length()) m_textureIds[name - 1] = 0;
}

void qelRHIStateD3D11::SetActiveTextureUnit(int32 unit) {
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || unit == m_currentUnit) return;
    m_currentUnit = unit;
}

// Recorded only: the next draw binds the unit's view and sampler.
void qelRHIStateD3D11::BindTexture(qelRHITexture* pTexture) {
    assert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    assert(pTexture);
    if (m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS || !pTexture) return;
    m_textureUnits[m_currentUnit].texture = pTexture->m_texid;
    m_boundTextures[m_currentUnit] = pTexture;
}

// Whatever texture is named, the active unit is emptied.
void qelRHIStateD3D11::UnbindTexture(qelRHITexture*) {
    assert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    if (m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS) return;
    m_textureUnits[m_currentUnit].texture = 0;
    m_boundTextures[m_currentUnit].Release();
}

void qelRHIStateD3D11::ResetTextureUnits() {
    m_currentUnit = 0;
    for (int32 unit = 0; unit < MAX_TEXTURE_UNITS; unit++) {
        m_textureUnits[unit].texture = 0;
        m_boundTextures[unit].Release();
    }
}
