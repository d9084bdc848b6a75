// The stand-in immediate context: remembers what is set on it and clears the
// bytes of the views it is given.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "rhi/d3d11standin/d3d11StandinObjects.h"

namespace d3d11Standin {

namespace {

constexpr UINT MAX_RENDER_TARGETS = 8;

uint8 UnormByte(float value) { return static_cast<uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// IEEE half precision, rounding toward zero; enough for clear colours.
uint16 HalfBits(float value) {
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32 sign = (bits >> 16) & 0x8000u;
    const int32 exponent = static_cast<int32>((bits >> 23) & 0xFF) - 127 + 15;
    const uint32 mantissa = bits & 0x7FFFFFu;
    if (exponent <= 0) return static_cast<uint16>(sign);
    if (exponent >= 31) return static_cast<uint16>(sign | 0x7C00u);
    return static_cast<uint16>(sign | (static_cast<uint32>(exponent) << 10) | (mantissa >> 13));
}

// One texel of the colour in the texture's format.
std::vector<uint8> ColorTexel(DXGI_FORMAT format, const FLOAT color[4]) {
    std::vector<uint8> texel;
    auto floats = [&](int32 count) {
        texel.resize(static_cast<size_t>(count) * 4);
        std::memcpy(texel.data(), color, texel.size());
    };
    auto halves = [&](int32 count) {
        for (int32 i = 0; i < count; i++) {
            const uint16 half = HalfBits(color[i]);
            texel.push_back(static_cast<uint8>(half & 0xFF));
            texel.push_back(static_cast<uint8>(half >> 8));
        }
    };
    auto bytes = [&](int32 count) {
        for (int32 i = 0; i < count; i++) texel.push_back(UnormByte(color[i]));
    };
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_FLOAT: floats(4); break;
        case DXGI_FORMAT_R32G32_FLOAT: floats(2); break;
        case DXGI_FORMAT_R32_FLOAT: floats(1); break;
        case DXGI_FORMAT_R16G16B16A16_FLOAT: halves(4); break;
        case DXGI_FORMAT_R16G16_FLOAT: halves(2); break;
        case DXGI_FORMAT_R16_FLOAT: halves(1); break;
        case DXGI_FORMAT_R8G8_UNORM: bytes(2); break;
        case DXGI_FORMAT_R8_UNORM: bytes(1); break;
        default: bytes(4); break;
    }
    return texel;
}

class ImmediateContext final : public Counted<ID3D11DeviceContext> {
public:
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* pViewports) override {
        m_viewportCount = std::min<UINT>(count, 1);
        if (m_viewportCount) m_viewport = pViewports[0];
        const D3D11_VIEWPORT& v = m_viewport;
        LogCall("RSSetViewports(%u: %g %g %g %g %g %g)", count, v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth,
                v.MaxDepth);
    }

    void RSGetViewports(UINT* pCount, D3D11_VIEWPORT* pViewports) override {
        if (pViewports && *pCount >= 1 && m_viewportCount) pViewports[0] = m_viewport;
        *pCount = m_viewportCount;
    }

    void RSSetScissorRects(UINT count, const D3D11_RECT* pRects) override {
        m_scissorCount = std::min<UINT>(count, 1);
        if (m_scissorCount) m_scissor = pRects[0];
        const D3D11_RECT& r = m_scissor;
        LogCall("RSSetScissorRects(%u: %d %d %d %d)", count, r.left, r.top, r.right, r.bottom);
    }

    void RSGetScissorRects(UINT* pCount, D3D11_RECT* pRects) override {
        if (pRects && *pCount >= 1 && m_scissorCount) pRects[0] = m_scissor;
        *pCount = m_scissorCount;
    }

    void RSSetState(ID3D11RasterizerState* pState) override {
        m_rasterizer.Set(pState);
        LogCall("RSSetState(%s)", pState ? "set" : "-");
    }

    void OMSetDepthStencilState(ID3D11DepthStencilState* pState, UINT stencilRef) override {
        m_depthStencil.Set(pState);
        m_stencilRef = stencilRef;
        LogCall("OMSetDepthStencilState(%s, ref=0x%X)", pState ? "set" : "-", stencilRef);
    }

    void OMSetBlendState(ID3D11BlendState* pState, const FLOAT blendFactor[4], UINT sampleMask) override {
        m_blend.Set(pState);
        LogCall("OMSetBlendState(%s, factor=%s, mask=0x%X)", pState ? "set" : "-", blendFactor ? "given" : "-",
                sampleMask);
    }

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* ppViews,
                            ID3D11DepthStencilView* pDepthStencilView) override {
        std::string views;
        for (UINT i = 0; i < MAX_RENDER_TARGETS; i++) {
            ID3D11RenderTargetView* view = i < count && ppViews ? ppViews[i] : nullptr;
            m_renderTargets[i].Set(view);
            if (i < count) views += (i ? ", " : "") + DescribeView(view);
        }
        m_depthStencilView.Set(pDepthStencilView);
        LogCall("OMSetRenderTargets(%u: [%s] %s)", count, views.c_str(), DescribeView(pDepthStencilView).c_str());
    }

    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** ppViews,
                            ID3D11DepthStencilView** ppDepthStencilView) override {
        for (UINT i = 0; ppViews && i < count && i < MAX_RENDER_TARGETS; i++) {
            ppViews[i] = m_renderTargets[i].Get();
            if (ppViews[i]) ppViews[i]->AddRef();
        }
        if (ppDepthStencilView) {
            *ppDepthStencilView = m_depthStencilView.Get();
            if (*ppDepthStencilView) (*ppDepthStencilView)->AddRef();
        }
    }

    void ClearRenderTargetView(ID3D11RenderTargetView* pView, const FLOAT color[4]) override {
        LogCall("ClearRenderTargetView(%s, %g %g %g %g)", DescribeView(pView).c_str(), color[0], color[1], color[2],
                color[3]);
        Texture2D* texture = pView ? static_cast<RenderTargetView*>(pView)->Texture() : nullptr;
        if (!texture) return;
        const std::vector<uint8> texel = ColorTexel(texture->m_desc.Format, color);
        if (texel.size() != BytesPerTexel(texture->m_desc.Format)) return;
        for (size_t at = 0; at + texel.size() <= texture->m_bytes.size(); at += texel.size()) {
            std::memcpy(&texture->m_bytes[at], texel.data(), texel.size());
        }
    }

    // Texels of D24_UNORM_S8_UINT: depth in the low 24 bits, stencil above.
    void ClearDepthStencilView(ID3D11DepthStencilView* pView, UINT clearFlags, FLOAT depth, UINT8 stencil) override {
        LogCall("ClearDepthStencilView(%s, flags=%u, %g, %u)", DescribeView(pView).c_str(), clearFlags, depth,
                stencil);
        Texture2D* texture = pView ? static_cast<DepthStencilView*>(pView)->Texture() : nullptr;
        if (!texture || texture->m_desc.Format != DXGI_FORMAT_D24_UNORM_S8_UINT) return;
        const uint32 depthBits = static_cast<uint32>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 16777215.0f));
        for (size_t at = 0; at + 4 <= texture->m_bytes.size(); at += 4) {
            uint32 texel = 0;
            std::memcpy(&texel, &texture->m_bytes[at], 4);
            if (clearFlags & D3D11_CLEAR_DEPTH) texel = (texel & 0xFF000000u) | depthBits;
            if (clearFlags & D3D11_CLEAR_STENCIL) texel = (texel & 0x00FFFFFFu) | (static_cast<uint32>(stencil) << 24);
            std::memcpy(&texture->m_bytes[at], &texel, 4);
        }
    }

private:
    UINT m_viewportCount = 0;
    D3D11_VIEWPORT m_viewport = {};
    UINT m_scissorCount = 0;
    D3D11_RECT m_scissor = {};
    Held<ID3D11RasterizerState> m_rasterizer;
    Held<ID3D11DepthStencilState> m_depthStencil;
    UINT m_stencilRef = 0;
    Held<ID3D11BlendState> m_blend;
    Held<ID3D11RenderTargetView> m_renderTargets[MAX_RENDER_TARGETS];
    Held<ID3D11DepthStencilView> m_depthStencilView;
};

}  // namespace

ID3D11DeviceContext* NewImmediateContext() { return new ImmediateContext(); }

}  // namespace d3d11Standin
