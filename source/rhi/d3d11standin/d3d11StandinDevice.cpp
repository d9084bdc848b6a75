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

// Stores the new object without AddRef, so its first reference passes to the caller. Callers name
// T explicitly, because the concrete pointer and the interface out pointer would otherwise deduce
// two different types.
template <typename T>
HRESULT Hand(T* object, T** ppOut) {
    *ppOut = object;
    return S_OK;
}

class Device final : public Counted<ID3D11Device> {
public:
    explicit Device(D3D_FEATURE_LEVEL level) : m_level(level) {}

    // Answers the DXGI device id itself and leaves other ids to the base class. The DXGI device is
    // a separate object made anew for each such query, so two queries give two pointers.
    HRESULT QueryInterface(REFIID riid, void** ppObject) override {
        HRESULT result = S_OK;
        if (Refused("QueryInterface", result)) return result;
        LogCall("QueryInterface(%s)", riid.name);
        if (&riid != &IID_IDXGIDevice) return Counted<ID3D11Device>::QueryInterface(riid, ppObject);
        *ppObject = NewDXGIDevice();
        return S_OK;
    }

    // The descriptor's values are logged but not checked, so a wrong setting shows in the log and
    // not in the result. The other state creation methods work the same way.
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
        // The four numbers of a face are its stencil fail, depth fail and pass operations,
        // followed by its comparison function.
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
        // The log describes render target 0; blend settings of further targets do not appear in
        // it.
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
        // Written before validation, so a rejected texture is in the log too. The data field is 1
        // when initial data was passed and 0 otherwise.
        LogCall("CreateTexture2D(%s %ux%u samples=%u bind=0x%X data=%d)", FormatName(d->Format), d->Width, d->Height,
                d->SampleDesc.Count, d->BindFlags, pData != nullptr);
        // BytesPerTexel gives 0 for UNKNOWN and for formats it does not list, so both end here
        // before anything is allocated.
        if (d->Width == 0 || d->Height == 0 || d->SampleDesc.Count == 0 || BytesPerTexel(d->Format) == 0) {
            return E_INVALIDARG;
        }
        // Made before the initial data is checked, because the check needs the texture's own
        // pitch. The failure path below must therefore release it.
        Texture2D* texture = new Texture2D(*d);
        if (pData) {
            // A source pitch below the texture's pitch would make the row copies overlap in the
            // source and could read past its end.
            if (!pData->pSysMem || pData->SysMemPitch < texture->Pitch()) {
                texture->Release();
                return E_INVALIDARG;
            }
            const uint8* source = static_cast<const uint8*>(pData->pSysMem);
            // Copied row by row because the source may have padding. With a texture pitch of 12
            // and a source pitch of 16, row 1 is read from byte 16 and stored at byte 12.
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

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* d, const D3D11_SUBRESOURCE_DATA* pData,
                         ID3D11Buffer** ppBuffer) override {
        HRESULT result = S_OK;
        if (Refused("CreateBuffer", result)) return result;
        LogCall("CreateBuffer(%u bytes usage=%u bind=0x%X cpu=0x%X data=%d)", d->ByteWidth, d->Usage, d->BindFlags,
                d->CPUAccessFlags, pData != nullptr);
        // Checked before the buffer exists, so there is nothing to release on failure. No initial
        // data is fine, but a data structure without a pointer is not.
        if (d->ByteWidth == 0 || (pData && !pData->pSysMem)) return E_INVALIDARG;
        Buffer* buffer = new Buffer(*d);
        // Reads ByteWidth bytes, so the caller's memory must be at least that long. The pitch
        // fields play no part.
        if (pData) std::memcpy(buffer->m_bytes.data(), pData->pSysMem, d->ByteWidth);
        return Hand<ID3D11Buffer>(buffer, ppBuffer);
    }

    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* d, const D3D11_SUBRESOURCE_DATA* pData,
                            ID3D11Texture1D** ppTexture) override {
        HRESULT result = S_OK;
        if (Refused("CreateTexture1D", result)) return result;
        LogCall("CreateTexture1D(%s %u bind=0x%X data=%d)", FormatName(d->Format), d->Width, d->BindFlags,
                pData != nullptr);
        if (d->Width == 0 || BytesPerTexel(d->Format) == 0 || (pData && !pData->pSysMem)) return E_INVALIDARG;
        Texture1D* texture = new Texture1D(*d);
        // The texels form a single row and are copied in one piece; the source must hold as many
        // bytes as the texture does.
        if (pData) std::memcpy(texture->m_bytes.data(), pData->pSysMem, texture->m_bytes.size());
        return Hand<ID3D11Texture1D>(texture, ppTexture);
    }

    // The bytecode must decode to a program of the vertex stage. ReadShader handles the requested
    // failure and the log line, and the class linkage is ignored.
    HRESULT CreateVertexShader(const void* pBytecode, SIZE_T length, ID3D11ClassLinkage*,
                               ID3D11VertexShader** ppShader) override {
        program_t program;
        const HRESULT result = ReadShader("CreateVertexShader", STAGE_VERTEX, pBytecode, length, program);
        if (FAILED(result)) return result;
        // The decoded program is moved into the shader, so the local one must not be read
        // afterwards.
        return Hand<ID3D11VertexShader>(new VertexShader(std::move(program)), ppShader);
    }

    // Same path as for vertex shaders, but a vertex program is rejected here by its stage.
    HRESULT CreatePixelShader(const void* pBytecode, SIZE_T length, ID3D11ClassLinkage*,
                              ID3D11PixelShader** ppShader) override {
        program_t program;
        const HRESULT result = ReadShader("CreatePixelShader", STAGE_PIXEL, pBytecode, length, program);
        if (FAILED(result)) return result;
        return Hand<ID3D11PixelShader>(new PixelShader(std::move(program)), ppShader);
    }

    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pDescs, UINT count, const void* pBytecode,
                              SIZE_T length, ID3D11InputLayout** ppLayout) override {
        HRESULT result = S_OK;
        if (Refused("CreateInputLayout", result)) return result;
        // Collects text such as "ATTRIB0 R32G32B32_FLOAT +0, ATTRIB1 R8G8B8A8_UNORM +12". It
        // serves both the log line and the layout's description.
        std::string elements;
        for (UINT i = 0; i < count; i++) {
            char element[96];
            std::snprintf(element, sizeof(element), "%s%s%u %s +%u", i ? ", " : "", pDescs[i].SemanticName,
                          pDescs[i].SemanticIndex, FormatName(pDescs[i].Format), pDescs[i].AlignedByteOffset);
            elements += element;
        }
        LogCall("CreateInputLayout(%s)", elements.c_str());
        program_t program;
        // The layout is checked against the inputs of a vertex program, so the bytes passed here
        // must be those of a vertex shader.
        if (!ReadProgram(pBytecode, length, program) || program.stage != STAGE_VERTEX) return E_INVALIDARG;
        // The check runs one way: every program input needs an element, but an element the program
        // does not read is accepted. Formats are not compared with the program.
        for (const programInput_t& input : program.inputs) {
            if (!HasElement(pDescs, count, input)) return E_INVALIDARG;
        }
        InputLayout* layout = new InputLayout();
        // Keeps the whole text, even where LogCall had to cut its line.
        layout->m_description = elements;
        return Hand<ID3D11InputLayout>(layout, ppLayout);
    }

    HRESULT CreateQuery(const D3D11_QUERY_DESC* pDesc, ID3D11Query** ppQuery) override {
        HRESULT result = S_OK;
        if (Refused("CreateQuery", result)) return result;
        LogCall("CreateQuery(%u)", pDesc->Query);
        // Timestamps are the one kind of query offered; other kinds are logged and then rejected.
        if (pDesc->Query != D3D11_QUERY_TIMESTAMP) return E_INVALIDARG;
        return Hand<ID3D11Query>(new Query(*pDesc), ppQuery);
    }

private:
    // Shared by both shader creation methods. The call name passed in serves as the key for
    // requested failures and as the start of the log line. The stage must match, so bytecode for
    // the other stage gives E_INVALIDARG.
    static HRESULT ReadShader(const char* call, programStage_t stage, const void* pBytecode, SIZE_T length,
                              program_t& program) {
        HRESULT result = S_OK;
        if (Refused(call, result)) return result;
        LogCall("%s(%llu bytes)", call, static_cast<unsigned long long>(length));
        if (!ReadProgram(pBytecode, length, program) || program.stage != stage) return E_INVALIDARG;
        return S_OK;
    }

    // Name and index must both match in the same element, and the name comparison is
    // case-sensitive.
    static bool HasElement(const D3D11_INPUT_ELEMENT_DESC* pDescs, UINT count, const programInput_t& input) {
        for (UINT i = 0; i < count; i++) {
            if (pDescs[i].SemanticName && input.semantic == pDescs[i].SemanticName &&
                pDescs[i].SemanticIndex == input.index) {
                return true;
            }
        }
        return false;
    }

    // A view needs a resource made with the matching bind flag.
    template <typename ViewType, typename Desc, typename Interface>
    HRESULT CreateView(const char* call, UINT bindFlag, ID3D11Resource* pResource, const Desc* pDesc,
                       Interface** ppView) {
        HRESULT result = S_OK;
        if (Refused(call, result)) return result;
        // A null resource can be logged here, since DescribeResource turns it into "-".
        LogCall("%s(%s)", call, DescribeResource(pResource).c_str());
        // A null resource has no bind flags and fails this test as well. A texture made with just
        // the render target flag gives 0 against the shader resource flag, so that view is
        // refused.
        if (!pDesc || !(BindFlagsOf(pResource) & bindFlag)) return E_INVALIDARG;
        return Hand<Interface>(new ViewType(pResource, *pDesc), ppView);
    }

    // Covers 2D and 1D textures. Other resources, buffers among them, give 0, and CreateView then
    // refuses them.
    static UINT BindFlagsOf(ID3D11Resource* resource) {
        if (Texture2D* texture = AsTexture2D(resource)) return texture->m_desc.BindFlags;
        if (auto* texture = dynamic_cast<Texture1D*>(resource)) return texture->m_desc.BindFlags;
        return 0;
    }

    D3D_FEATURE_LEVEL m_level;
};

// Looks for the exact level in the current adapter settings. A higher level in the list does not
// imply the lower ones.
bool Supports(D3D_FEATURE_LEVEL level) {
    for (D3D_FEATURE_LEVEL offered : Adapter().featureLevels) {
        if (offered == level) return true;
    }
    return false;
}

}  // namespace

// Room for the first subresource, with rows unpadded and the bytes starting as zero: 4x2 texels of
// 4 bytes take 32. The cast comes first so the product is computed as size_t; in 32 bits,
// 16384x16384 texels of 16 bytes would wrap to 0.
Texture2D::Texture2D(const D3D11_TEXTURE2D_DESC& desc)
    : m_desc(desc), m_bytes(static_cast<size_t>(desc.Height) * desc.Width * BytesPerTexel(desc.Format)) {}

std::string Texture2D::Describe() const {
    return std::string(FormatName(m_desc.Format)) + " " + std::to_string(m_desc.Width) + "x" +
           std::to_string(m_desc.Height);
}

// Null for a null pointer and for resources of another kind, so callers can test the result alone.
Texture2D* AsTexture2D(ID3D11Resource* resource) { return dynamic_cast<Texture2D*>(resource); }

// The pointer refers to the object's own storage and takes no reference, so the caller must keep
// the resource alive while using it.
std::vector<uint8>* BytesOf(ID3D11Resource* resource) {
    if (Texture2D* texture = AsTexture2D(resource)) return &texture->m_bytes;
    if (auto* buffer = dynamic_cast<Buffer*>(resource)) return &buffer->m_bytes;
    if (auto* texture = dynamic_cast<Texture1D*>(resource)) return &texture->m_bytes;
    return nullptr;
}

// Gives the short form used in log lines, such as "R8G8B8A8_UNORM 64x32", "Buffer 256" or
// "R8_UNORM 256" for a 1D texture. Null is "-" and an unknown kind is "?".
std::string DescribeResource(ID3D11Resource* resource) {
    if (!resource) return "-";
    if (Texture2D* texture = AsTexture2D(resource)) return texture->Describe();
    if (auto* buffer = dynamic_cast<Buffer*>(resource)) return "Buffer " + std::to_string(buffer->m_desc.ByteWidth);
    if (auto* texture = dynamic_cast<Texture1D*>(resource)) {
        return std::string(FormatName(texture->m_desc.Format)) + " " + std::to_string(texture->m_desc.Width);
    }
    return "?";
}

std::string DescribeView(ID3D11View* view) {
    if (!view) return "-";
    ID3D11Resource* resource = nullptr;
    // GetResource adds a reference for its caller, which the Release below gives back. Without
    // that, each description would keep the resource alive.
    view->GetResource(&resource);
    std::string text = DescribeResource(resource);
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
    // Enough for a space, "0x", eight hex digits and the terminator, 12 characters in all.
    char level[16];
    for (UINT i = 0; i < featureLevels; i++) {
        std::snprintf(level, sizeof(level), "%s0x%X", i ? " " : "", pFeatureLevels[i]);
        levels += level;
    }
    HRESULT result = S_OK;
    if (Refused("D3D11CreateDevice", result)) return result;
    // The adapter is noted as given or default and is not used otherwise; the levels on offer come
    // from the shared settings either way.
    LogCall("D3D11CreateDevice(adapter=%s driver=%u software=%d flags=0x%X levels=%s sdk=%u)",
            pAdapter ? "given" : "default", driverType, software != nullptr, flags, levels.c_str(), sdkVersion);
    if (driverType != D3D_DRIVER_TYPE_HARDWARE || sdkVersion != D3D11_SDK_VERSION || !pFeatureLevels) {
        return E_INVALIDARG;
    }
    // The caller's order decides, not the adapter's: the first requested level on offer wins. A
    // request for 11_0, 10_1 and 10_0 on an adapter set to offer just 10_0 ends with 10_0.
    for (UINT i = 0; i < featureLevels; i++) {
        if (!Supports(pFeatureLevels[i])) continue;
        // Each output is optional and is filled just when its pointer is given. If no level
        // matches, none of them is written.
        if (pFeatureLevel) *pFeatureLevel = pFeatureLevels[i];
        if (ppDevice) *ppDevice = NewDevice(pFeatureLevels[i]);
        if (ppImmediateContext) *ppImmediateContext = NewImmediateContext();
        return S_OK;
    }
    // Reached when no requested level is on offer, and also when the list has a count of 0.
    return DXGI_ERROR_UNSUPPORTED;
}
