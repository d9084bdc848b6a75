// The stand-in device: creation of state objects, textures and views, each
// checked as the platform checks what the back end relies on.

#include <cstdio>
#include <cstring>
#include <string>

#include "rhi/d3d11standin/d3d11StandinObjects.h"

const IID IID_IDXGIDevice = {"IDXGIDevice"};
const IID IID_IDXGIAdapter = {"IDXGIAdapter"};
const IID IID_IDXGIFactory = {"IDXGIFactory"};
const IID IID_ID3D11Texture2D = {"ID3D11Texture2D"};

namespace d3d11Standin {

namespace {

bool Refused(const char* call, HRESULT& result) {
    if (!Failing(call, result)) return false;
    LogCall("%s() -> 0x%08X", call, static_cast<uint32>(result));
    return true;
}

template <typename T>
HRESULT Hand(T* object, T** ppOut) {
    *ppOut = object;
    return S_OK;
}

class Device final : public Counted<ID3D11Device> {
public:
    explicit Device(D3D_FEATURE_LEVEL level) : m_level(level) {}

    HRESULT QueryInterface(REFIID riid, void** ppObject) override {
        HRESULT result = S_OK;
        if (Refused("QueryInterface", result)) return result;
        LogCall("QueryInterface(%s)", riid.name);
        if (&riid != &IID_IDXGIDevice) return Counted<ID3D11Device>::QueryInterface(riid, ppObject);
        *ppObject = NewDXGIDevice();
        return S_OK;
    }

    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* d, ID3D11RasterizerState** ppState) override {
        HRESULT result = S_OK;
        if (Refused("CreateRasterizerState", result)) return result;
        LogCall("CreateRasterizerState(fill=%u cull=%u ccw=%d bias=%d clamp=%g slope=%g clip=%d scissor=%d ms=%d "
                "aa=%d)",
                d->FillMode, d->CullMode, d->FrontCounterClockwise, d->DepthBias, d->DepthBiasClamp,
                d->SlopeScaledDepthBias, d->DepthClipEnable, d->ScissorEnable, d->MultisampleEnable,
                d->AntialiasedLineEnable);
        return Hand<ID3D11RasterizerState>(
            new StateObject<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>(*d), ppState);
    }

    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** ppState) override {
        HRESULT result = S_OK;
        if (Refused("CreateDepthStencilState", result)) return result;
        LogCall("CreateDepthStencilState(depth=%d write=%u func=%u stencil=%d read=0x%02X write=0x%02X front=%u %u %u "
                "%u back=%u %u %u %u)",
                d->DepthEnable, d->DepthWriteMask, d->DepthFunc, d->StencilEnable, d->StencilReadMask,
                d->StencilWriteMask, d->FrontFace.StencilFailOp, d->FrontFace.StencilDepthFailOp,
                d->FrontFace.StencilPassOp, d->FrontFace.StencilFunc, d->BackFace.StencilFailOp,
                d->BackFace.StencilDepthFailOp, d->BackFace.StencilPassOp, d->BackFace.StencilFunc);
        return Hand<ID3D11DepthStencilState>(
            new StateObject<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>(*d), ppState);
    }

    HRESULT CreateBlendState(const D3D11_BLEND_DESC* d, ID3D11BlendState** ppState) override {
        HRESULT result = S_OK;
        if (Refused("CreateBlendState", result)) return result;
        const D3D11_RENDER_TARGET_BLEND_DESC& t = d->RenderTarget[0];
        LogCall("CreateBlendState(a2c=%d independent=%d blend=%d src=%u dst=%u op=%u srcA=%u dstA=%u opA=%u mask=%u)",
                d->AlphaToCoverageEnable, d->IndependentBlendEnable, t.BlendEnable, t.SrcBlend, t.DestBlend,
                t.BlendOp, t.SrcBlendAlpha, t.DestBlendAlpha, t.BlendOpAlpha, t.RenderTargetWriteMask);
        return Hand<ID3D11BlendState>(new StateObject<ID3D11BlendState, D3D11_BLEND_DESC>(*d), ppState);
    }

    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** ppState) override {
        HRESULT result = S_OK;
        if (Refused("CreateSamplerState", result)) return result;
        LogCall("CreateSamplerState(filter=0x%X address=%u %u %u aniso=%u)", d->Filter, d->AddressU, d->AddressV,
                d->AddressW, d->MaxAnisotropy);
        return Hand<ID3D11SamplerState>(new StateObject<ID3D11SamplerState, D3D11_SAMPLER_DESC>(*d), ppState);
    }

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA* pData,
                            ID3D11Texture2D** ppTexture) override {
        HRESULT result = S_OK;
        if (Refused("CreateTexture2D", result)) return result;
        LogCall("CreateTexture2D(%s %ux%u samples=%u bind=0x%X data=%d)", FormatName(d->Format), d->Width, d->Height,
                d->SampleDesc.Count, d->BindFlags, pData != nullptr);
        if (d->Width == 0 || d->Height == 0 || d->SampleDesc.Count == 0 || BytesPerTexel(d->Format) == 0) {
            return E_INVALIDARG;
        }
        Texture2D* texture = new Texture2D(*d);
        if (pData) {
            if (!pData->pSysMem || pData->SysMemPitch < texture->Pitch()) {
                texture->Release();
                return E_INVALIDARG;
            }
            const uint8* source = static_cast<const uint8*>(pData->pSysMem);
            for (UINT row = 0; row < d->Height; row++) {
                std::memcpy(&texture->m_bytes[row * texture->Pitch()], source + row * pData->SysMemPitch,
                            texture->Pitch());
            }
        }
        return Hand<ID3D11Texture2D>(texture, ppTexture);
    }

    HRESULT CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                     ID3D11ShaderResourceView** ppView) override {
        return CreateView<ShaderResourceView>("CreateShaderResourceView", D3D11_BIND_SHADER_RESOURCE, pResource,
                                              pDesc, ppView);
    }

    HRESULT CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                   ID3D11RenderTargetView** ppView) override {
        return CreateView<RenderTargetView>("CreateRenderTargetView", D3D11_BIND_RENDER_TARGET, pResource, pDesc,
                                            ppView);
    }

    HRESULT CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                   ID3D11DepthStencilView** ppView) override {
        return CreateView<DepthStencilView>("CreateDepthStencilView", D3D11_BIND_DEPTH_STENCIL, pResource, pDesc,
                                            ppView);
    }

    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_level; }

private:
    // A view needs a resource made with the matching bind flag.
    template <typename ViewType, typename Desc, typename Interface>
    HRESULT CreateView(const char* call, UINT bindFlag, ID3D11Resource* pResource, const Desc* pDesc,
                       Interface** ppView) {
        HRESULT result = S_OK;
        if (Refused(call, result)) return result;
        Texture2D* texture = AsTexture2D(pResource);
        LogCall("%s(%s)", call, texture ? texture->Describe().c_str() : "?");
        if (!texture || !pDesc || !(texture->m_desc.BindFlags & bindFlag)) return E_INVALIDARG;
        return Hand<Interface>(new ViewType(pResource, *pDesc), ppView);
    }

    D3D_FEATURE_LEVEL m_level;
};

bool Supports(D3D_FEATURE_LEVEL level) {
    for (D3D_FEATURE_LEVEL offered : Adapter().featureLevels) {
        if (offered == level) return true;
    }
    return false;
}

}  // namespace

Texture2D::Texture2D(const D3D11_TEXTURE2D_DESC& desc)
    : m_desc(desc), m_bytes(static_cast<size_t>(desc.Height) * desc.Width * BytesPerTexel(desc.Format)) {}

std::string Texture2D::Describe() const {
    return std::string(FormatName(m_desc.Format)) + " " + std::to_string(m_desc.Width) + "x" +
           std::to_string(m_desc.Height);
}

Texture2D* AsTexture2D(ID3D11Resource* resource) { return dynamic_cast<Texture2D*>(resource); }

std::string DescribeView(ID3D11View* view) {
    if (!view) return "-";
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    Texture2D* texture = AsTexture2D(resource);
    std::string text = texture ? texture->Describe() : "?";
    resource->Release();
    return text;
}

ID3D11Device* NewDevice(D3D_FEATURE_LEVEL level) { return new Device(level); }

}  // namespace d3d11Standin

using namespace d3d11Standin;

HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT featureLevels, UINT sdkVersion,
                          ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                          ID3D11DeviceContext** ppImmediateContext) {
    std::string levels;
    char level[16];
    for (UINT i = 0; i < featureLevels; i++) {
        std::snprintf(level, sizeof(level), "%s0x%X", i ? " " : "", pFeatureLevels[i]);
        levels += level;
    }
    HRESULT result = S_OK;
    if (Failing("D3D11CreateDevice", result)) {
        LogCall("D3D11CreateDevice() -> 0x%08X", static_cast<uint32>(result));
        return result;
    }
    LogCall("D3D11CreateDevice(adapter=%s driver=%u software=%d flags=0x%X levels=%s sdk=%u)",
            pAdapter ? "given" : "default", driverType, software != nullptr, flags, levels.c_str(), sdkVersion);
    if (driverType != D3D_DRIVER_TYPE_HARDWARE || sdkVersion != D3D11_SDK_VERSION || !pFeatureLevels) {
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < featureLevels; i++) {
        if (!Supports(pFeatureLevels[i])) continue;
        if (pFeatureLevel) *pFeatureLevel = pFeatureLevels[i];
        if (ppDevice) *ppDevice = NewDevice(pFeatureLevels[i]);
        if (ppImmediateContext) *ppImmediateContext = NewImmediateContext();
        return S_OK;
    }
    return DXGI_ERROR_UNSUPPORTED;
}
