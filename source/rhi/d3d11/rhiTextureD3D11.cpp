// Direct3D 11 2D textures, texture names and the texture units.

#include "rhi/d3d11/rhiTextureD3D11.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"
#include "rhi/rhi.h"

// Creates the Direct3D 11 1D and 2D textures, fills and copies into the 2D ones, and keeps the
// table of texture names and the record of what each unit holds. A pixel format is first turned
// into a Direct3D format, a texel size and a view format, and those three drive resource creation,
// row pitches and views alike. Construction runs in a fixed order: the resource, the views that
// need it, then a name from g_rhiStateD3D11, which the destructor gives back. Binding only changes
// the record in that shared state and makes no Direct3D call.
qelD3D11PixelFormat D3D11_PixelFormat(int32 pixelFormat) {
    switch (pixelFormat) {
        // Three-byte data is widened to four bytes a texel on its way in.
        case RTPF_RGB8:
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
    // An unlisted format is handled as four-byte RGBA. Its data is not widened, so it must already
    // hold four bytes a texel.
    return {DXGI_FORMAT_R8G8B8A8_UNORM, 4, DXGI_FORMAT_R8G8B8A8_UNORM};
}

namespace {

constexpr uint8 OPAQUE_ALPHA = 255;

// Rows of width RGB texels, pitch texels apart, as RGBA rows the same pitch
// apart (opaque alpha). The caller frees the block.
uint8* WidenRGB(const void* data, int32 width, int32 height, int32 pitch) {
    // The size is computed in 64 bits so that a large pitch times height cannot overflow int32.
    // Texels between width and pitch are never written and stay zero from the cleared allocation.
    auto* rgba = static_cast<uint8*>(QEL_CALLOC(static_cast<uint64>(pitch) * height * 4, g_tagStatic));
    const auto* rgb = static_cast<const uint8*>(data);
    for (int32 row = 0; row < height; row++) {
        for (int32 texel = 0; texel < width; texel++) {
            // Source and destination share the pitch in texels but not in bytes. With a pitch of
            // 4, row 1 is read from byte 12 and written from byte 16.
            const uint8* from = rgb + (static_cast<int64>(row) * pitch + texel) * 3;
            uint8* to = rgba + (static_cast<int64>(row) * pitch + texel) * 4;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = OPAQUE_ALPHA;
        }
    }
    return rgba;
}

}  // namespace

qelRHI1DTextureD3D11::qelRHI1DTextureD3D11(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                           rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                           uint32 dwAttributes, int32 width)
    : qelRHI1DTexture(list, wrap, filter, dataFormat, pixelFormat, dwAttributes, width) {
    // A 1D texture gets no render-target view and cannot stand for the back buffer, so both
    // attributes are refused.
    qelAssert(!(dwAttributes & RTA_RENDERTARGET));
    qelAssert(!(dwAttributes & RTA_BACKBUFFERTARGET));
    const qelD3D11PixelFormat format = D3D11_PixelFormat(pixelFormat);
    D3D11_TEXTURE1D_DESC desc = {};
    desc.Width = static_cast<UINT>(width);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format.texture;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    HRESULT result = qelRHIContextD3D11::Device()->CreateTexture1D(&desc, nullptr, m_pResource.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateTexture1D", result, __FILE__, __LINE__);
    // The bind flag above only permits a view; the view itself is made just for textures that ask
    // for it.
    if (dwAttributes & RTA_SHADERRESOURCE) {
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = format.view;
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
        // Most detailed mip 0 and one level, matching the single mip the texture was created with.
        view.Texture1D = {0, 1};
        result = qelRHIContextD3D11::Device()->CreateShaderResourceView(m_pResource.RefType(), &view,
                                                                        m_pShaderResourceView.Receive());
        if (FAILED(result)) D3D11_ReportError("CreateShaderResourceView", result, __FILE__, __LINE__);
    }
    m_texid = g_rhiStateD3D11.AllocTextureID();
}

qelRHI1DTextureD3D11::~qelRHI1DTextureD3D11() { g_rhiStateD3D11.FreeTextureID(m_texid); }

// Only the record changes. No Direct3D object of the texture depends on wrap or filter, so nothing
// has to be rebuilt.
void qelRHI1DTextureD3D11::SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) {
    m_wrap = wrap;
    m_filter = filter;
}

qelRHI1DTexture* qelRHIStateD3D11::Create1DTexture(const void*, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                                   rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                   uint32 attributes, int32 width) {
    return new qelRHI1DTextureD3D11(m_textures, wrap, filter, dataFormat, pixelFormat, attributes, width);
}

qelRHI2DTextureD3D11::qelRHI2DTextureD3D11(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap,
                                           rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                           rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                                           int32 height, int32 samples)
    : qelRHI2DTexture(list, wrap, filter, dataFormat, pixelFormat, attributes, width, height, samples) {
    uint32 bindFlags = D3D11_BIND_SHADER_RESOURCE;
    // Depth textures are left out because their typeless format cannot be bound as a colour
    // target; they are filled by copying from a target's depth texture instead.
    if ((attributes & RTA_RENDERTARGET) && pixelFormat != RTPF_DEPTH) bindFlags |= D3D11_BIND_RENDER_TARGET;

    // For a back buffer the swap chain owns the storage, so data is ignored and bindFlags only
    // decides which views CreateViews makes.
    if (attributes & RTA_BACKBUFFERTARGET) {
        TakeBackBuffer();
    } else {
        CreateResource(data, bindFlags);
    }
    CreateViews(bindFlags);
    // The name is taken whether or not the resource could be created, so the destructor can always
    // return it.
    m_texid = g_rhiStateD3D11.AllocTextureID();
}

qelRHI2DTextureD3D11::~qelRHI2DTextureD3D11() { g_rhiStateD3D11.FreeTextureID(m_texid); }

// The swap chain's buffer 0 is the texture.
void qelRHI2DTextureD3D11::TakeBackBuffer() {
    const uint32 dwAttributes = m_dwAttributes;
    qelAssert((dwAttributes & RTA_RENDERTARGET) != 0);
    IDXGISwapChain* swapChain = QELCTXDX11(qelRHI::cCtx)->SwapChain();
    // Leaving m_pResource empty is enough to stop here: CreateViews then makes no views, and
    // Upload and CopyFromFramebuffer return early.
    if (!swapChain) {
        qelAssert(0);
        return;
    }
    // GetBuffer hands out a counted reference, so this texture keeps the swap chain's buffer in
    // use until m_pResource is released.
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

    // Initial data is tightly packed, so the pitch is the width itself. Only RGB8 needs the
    // temporary block; other formats are read straight from the caller's memory.
    uint8* widened = data && m_pixelFormat == RTPF_RGB8 ? WidenRGB(data, m_width, m_height, m_width) : nullptr;
    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = widened ? widened : data;
    // The pitch follows the Direct3D format, not the caller's. An RGB8 texture 100 texels wide has
    // 300-byte rows at the caller but 400-byte rows here, after widening.
    initial.SysMemPitch = static_cast<UINT>(m_width) * format.bytesPerTexel;
    initial.SysMemSlicePitch = initial.SysMemPitch * static_cast<UINT>(m_height);
    const HRESULT result =
        qelRHIContextD3D11::Device()->CreateTexture2D(&desc, data ? &initial : nullptr, m_pResource.Receive());
    // CreateTexture2D has copied the initial data by the time it returns, so the block can go at
    // once, on failure too.
    if (widened) QEL_FREE(widened);
    if (FAILED(result)) D3D11_ReportError("CreateTexture2D", result, __FILE__, __LINE__);
}

// Without a texture (a back buffer that could not be taken) there is nothing to view.
void qelRHI2DTextureD3D11::CreateViews(uint32 bindFlags) {
    if (!m_pResource.RefType()) return;
    const qelD3D11PixelFormat format = D3D11_PixelFormat(m_pixelFormat);
    if (m_dwAttributes & RTA_SHADERRESOURCE) {
        D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
        // For depth the view format differs from the texture's: a typeless resource needs a typed
        // view, here one that reads the 24 depth bits.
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
        // The format is asked of the resource rather than the table, since a back buffer's format
        // was set by its swap chain and not by m_pixelFormat.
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

void qelRHI2DTextureD3D11::Upload(const void* data, int32 x, int32 y, int32 width, int32 height) {
    // Empty regions are dropped here, but x, y and the far edges are not compared with the
    // texture's size: the caller must keep the region inside it.
    if (!m_pResource.RefType() || !data || width <= 0 || height <= 0) return;
    const qelD3D11PixelFormat format = D3D11_PixelFormat(m_pixelFormat);
    // The widened copy keeps m_width as its pitch, so the row pitch passed below fits both widened
    // and untouched data.
    uint8* widened = m_pixelFormat == RTPF_RGB8 ? WidenRGB(data, width, height, m_width) : nullptr;
    // Right and bottom are exclusive: x 10 with width 16 covers columns 10 to 25. The box places
    // the destination only; reading starts at data itself, and in a 256-wide RGBA8 texture each
    // next row begins 1024 bytes on.
    const D3D11_BOX box = {static_cast<UINT>(x),         static_cast<UINT>(y),          0,
                           static_cast<UINT>(x + width), static_cast<UINT>(y + height), 1};
    qelRHIContextD3D11::Context()->UpdateSubresource(m_pResource.RefType(), 0, &box, widened ? widened : data,
                                                     static_cast<UINT>(m_width) * format.bytesPerTexel, 0);
    if (widened) QEL_FREE(widened);
}

// Both assertions precede any use of the target: without one nothing happens.
void qelRHI2DTextureD3D11::CopyFromFramebuffer(qelRHIRenderTarget* target, int32 attachment, int32 x, int32 y) {
    qelAssert(m_pResource.RefType());
    qelAssert(m_samples == 1);
    qelAssert(target);
    if (!m_pResource.RefType() || m_samples != 1 || !target) return;

    auto* source = static_cast<qelRHIRenderTargetD3D11*>(target);
    ID3D11Texture2D* pSourceTexture = nullptr;
    // A depth texture takes the target's depth-stencil texture, and attachment plays no part.
    if (m_pixelFormat == RTPF_DEPTH) {
        ID3D11Texture2D* pSourceTexture2D = source->m_pDepthStencilTexture.RefType();
        qelAssert(pSourceTexture2D);
        pSourceTexture = pSourceTexture2D;
    } else {
        // The range is checked before the array is indexed. A bad index, an empty slot and an
        // attachment that is not 2D all end as a null source and no copy.
        const bool inRange = attachment >= 0 && attachment < RBM_MAXCOLORATTACHMENTS;
        qelRHITexture* attached = inRange ? source->m_colorTextures[attachment].Get() : nullptr;
        pSourceTexture = attached && attached->Get2DTexture()
                             ? static_cast<qelRHI2DTextureD3D11*>(attached->Get2DTexture())->m_pResource.RefType()
                             : nullptr;
        qelAssert(pSourceTexture);
    }
    if (!pSourceTexture) return;

    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();
    if (x == 0 && y == 0) {
        // CopyResource takes no region: Direct3D requires both textures to have the same size and
        // compatible formats.
        context->CopyResource(m_pResource.RefType(), pSourceTexture);
        return;
    }
    // The region of this texture's size at x, y, cut to what both textures hold.
    D3D11_TEXTURE2D_DESC sourceDesc = {};
    pSourceTexture->GetDesc(&sourceDesc);
    // For x 100, a width of 256 here and a source 200 wide, right is the least of 356, 256 and
    // 200, so columns 100 to 199 are copied. The sum is made in 64 bits so it cannot overflow.
    const int64 right = std::min<int64>({static_cast<int64>(x) + m_width, m_width, sourceDesc.Width});
    const int64 bottom = std::min<int64>({static_cast<int64>(y) + m_height, m_height, sourceDesc.Height});
    // Negative offsets must be turned away before the casts to UINT below, where they would become
    // huge; an offset past either texture leaves nothing to copy.
    if (x < 0 || y < 0 || right <= x || bottom <= y) return;
    const D3D11_BOX box = {static_cast<UINT>(x), static_cast<UINT>(y), 0, static_cast<UINT>(right),
                           static_cast<UINT>(bottom), 1};
    // The region lands at the same x, y it was read from, not at the corner of this texture.
    context->CopySubresourceRegion(m_pResource.RefType(), 0, static_cast<UINT>(x), static_cast<UINT>(y), 0,
                                   pSourceTexture, 0, &box);
}

qelRHI2DTexture* qelRHIStateD3D11::Create2DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                                   rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                   uint32 attributes, int32 width, int32 height, int32 samples) {
    return new qelRHI2DTextureD3D11(m_textures, data, wrap, filter, dataFormat, pixelFormat, attributes, width,
                                    height, samples);
}

// Names are slot numbers plus one, which leaves 0 to mean no texture in the unit record. With
// slots 1, 0, 1 the middle one is taken and 2 is returned; with all three in use a fourth is
// pushed and 4 is returned. Freed names are therefore reused, lowest first.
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
    // Testing for 0 first keeps name - 1 from wrapping. A name beyond the table, as after the
    // table was emptied, is ignored.
    if (name >= 1 && name - 1 < m_textureIds.Length()) m_textureIds[name - 1] = 0;
}

void qelRHIStateD3D11::SetActiveTextureUnit(int32 unit) {
    // An invalid unit leaves the previous one active, so later binds still go there.
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || unit == m_currentUnit) return;
    m_currentUnit = unit;
}

// Recorded only: the next draw binds the unit's view and sampler.
void qelRHIStateD3D11::BindTexture(qelRHITexture* pTexture) {
    assert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    assert(pTexture);
    // Repeats the assertions because those vanish when NDEBUG is defined. The unit is -1 between
    // SetDefaults and ResetTextureUnits.
    if (m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS || !pTexture) return;
    // The name and the counted pointer describe the same binding and must change together. The
    // pointer keeps the texture alive while it is bound, even if its other holders let go.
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
    // Makes unit 0 active, so textures can be bound without a call to SetActiveTextureUnit first.
    m_currentUnit = 0;
    for (int32 unit = 0; unit < MAX_TEXTURE_UNITS; unit++) {
        m_textureUnits[unit].texture = 0;
        // This may drop a texture's last reference, and its destructor then frees its name. Init
        // calls this after emptying the name table and before creating the back-buffer target, so
        // such a late name cannot clear a slot that was just handed out.
        m_boundTextures[unit].Release();
    }
}
