// The stand-in immediate context: remembers what is set on it and clears the
// bytes of the views it is given.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "rhi/d3d11standin/d3d11StandinObjects.h"

namespace d3d11Standin {

namespace {

// Matches the eight entries of D3D11_BLEND_DESC::RenderTarget and sizes m_renderTargets.
constexpr UINT MAX_RENDER_TARGETS = 8;

// Clamping comes first, so the rounded result stays within 0..255 and the cast cannot wrap. Halves
// round away from zero: 0.5 gives 127.5 and then 128.
uint8 UnormByte(float value) { return static_cast<uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// IEEE half precision, rounding toward zero; enough for clear colours.
uint16 HalfBits(float value) {
    uint32 bits = 0;
    // Copies the bits, since reading a float through an integer pointer is undefined behaviour.
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32 sign = (bits >> 16) & 0x8000u;
    // Takes off the float's exponent bias of 127 and adds the half's 15. For 1.0 the stored 127
    // becomes 15.
    const int32 exponent = static_cast<int32>((bits >> 23) & 0xFF) - 127 + 15;
    const uint32 mantissa = bits & 0x7FFFFFu;
    // Magnitudes below 2^-14 would need a subnormal half; they become zero with the sign kept.
    if (exponent <= 0) return static_cast<uint16>(sign);
    // 65536 and above become infinity: for 65536 the exponent is 16 + 15 = 31. NaN has the largest
    // exponent as well and also ends up as infinity.
    if (exponent >= 31) return static_cast<uint16>(sign | 0x7C00u);
    // Dropping the low 13 of 23 mantissa bits is what rounds toward zero. For 1.5 the exponent is
    // 15 and the mantissa 0x400000, giving 0x3C00 | 0x200 = 0x3E00.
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
            // Low byte first, the order in which a little-endian machine stores a 16-bit value.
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
        // Any format not listed gets four UNORM bytes. ClearRenderTargetView compares the length
        // with the format's texel size and leaves the texture alone when they differ.
        default: bytes(4); break;
    }
    return texel;
}

class ImmediateContext final : public Counted<ID3D11DeviceContext> {
public:
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* pViewports) override {
        // Keeps the first viewport only, whatever the count; the log still shows the count passed.
        // With count 0 the array is not read, and the old viewport stays in m_viewport but
        // RSGetViewports no longer reports it.
        m_viewportCount = std::min<UINT>(count, 1);
        if (m_viewportCount) m_viewport = pViewports[0];
        const D3D11_VIEWPORT& v = m_viewport;
        LogCall("RSSetViewports(%u: %g %g %g %g %g %g)", count, v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth,
                v.MaxDepth);
    }

    void RSGetViewports(UINT* pCount, D3D11_VIEWPORT* pViewports) override {
        // Must run before *pCount is overwritten, since that still holds the caller's capacity. A
        // null array asks for the number alone.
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
        // Stays zeroed for a null state, so unbinding is logged as fill=0 cull=0, values that no
        // valid state has.
        D3D11_RASTERIZER_DESC d = {};
        if (pState) pState->GetDesc(&d);
        LogCall("RSSetState(fill=%u cull=%u scissor=%d)", d.FillMode, d.CullMode, d.ScissorEnable);
    }

    void OMSetDepthStencilState(ID3D11DepthStencilState* pState, UINT stencilRef) override {
        m_depthStencil.Set(pState);
        m_stencilRef = stencilRef;
        D3D11_DEPTH_STENCIL_DESC d = {};
        if (pState) pState->GetDesc(&d);
        LogCall("OMSetDepthStencilState(depth=%d write=%u func=%u stencil=%d, ref=0x%X)", d.DepthEnable,
                d.DepthWriteMask, d.DepthFunc, d.StencilEnable, stencilRef);
    }

    void OMSetBlendState(ID3D11BlendState* pState, const FLOAT blendFactor[4], UINT sampleMask) override {
        m_blend.Set(pState);
        D3D11_BLEND_DESC d = {};
        if (pState) pState->GetDesc(&d);
        // Only the first target's blend settings go to the log.
        const D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
        LogCall("OMSetBlendState(blend=%d src=%u dst=%u srcA=%u dstA=%u mask=%u, factor=%s, mask=0x%X)",
                t.BlendEnable, t.SrcBlend, t.DestBlend, t.SrcBlendAlpha, t.DestBlendAlpha, t.RenderTargetWriteMask,
                blendFactor ? "given" : "-", sampleMask);
    }

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* ppViews,
                            ID3D11DepthStencilView* pDepthStencilView) override {
        std::string views;
        // Runs over all eight slots and not just count, so that targets left from an earlier call
        // are released from the slots. With count 1, slot 0 takes the view and slots 1 to 7 become
        // empty.
        for (UINT i = 0; i < MAX_RENDER_TARGETS; i++) {
            // A null array is treated as count null views.
            ID3D11RenderTargetView* view = i < count && ppViews ? ppViews[i] : nullptr;
            m_renderTargets[i].Set(view);
            if (i < count) views += (i ? ", " : "") + DescribeView(view);
        }
        m_depthStencilView.Set(pDepthStencilView);
        LogCall("OMSetRenderTargets(%u: [%s] %s)", count, views.c_str(), DescribeView(pDepthStencilView).c_str());
    }

    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** ppViews,
                            ID3D11DepthStencilView** ppDepthStencilView) override {
        // Entries past the eighth are not written, so a caller asking for more must initialise its
        // array.
        for (UINT i = 0; ppViews && i < count && i < MAX_RENDER_TARGETS; i++) {
            ppViews[i] = m_renderTargets[i].Get();
            // The caller gets its own reference and must release it, even if it only saves the
            // targets to restore them later.
            if (ppViews[i]) ppViews[i]->AddRef();
        }
        if (ppDepthStencilView) {
            *ppDepthStencilView = m_depthStencilView.Get();
            if (*ppDepthStencilView) (*ppDepthStencilView)->AddRef();
        }
    }

    void ClearRenderTargetView(ID3D11RenderTargetView* pView, const FLOAT color[4]) override {
        // Reads all four components before the view is checked, so the colour must be valid even
        // with a null view.
        LogCall("ClearRenderTargetView(%s, %g %g %g %g)", DescribeView(pView).c_str(), color[0], color[1], color[2],
                color[3]);
        Texture2D* texture = pView ? static_cast<RenderTargetView*>(pView)->Texture() : nullptr;
        if (!texture) return;
        const std::vector<uint8> texel = ColorTexel(texture->m_desc.Format, color);
        // Without this check a texel of the wrong length would be written across texel borders and
        // smear the pattern through the texture.
        if (texel.size() != BytesPerTexel(texture->m_desc.Format)) return;
        // Repeats the texel through the whole byte array; the bound keeps the last copy from
        // running past the end.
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
        // The largest 24-bit value is 16777215, so depth 1.0 becomes 0xFFFFFF and never reaches
        // the stencil byte. A depth of 0.5 gives 8388607.5, rounded to 0x800000.
        const uint32 depthBits = static_cast<uint32>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 16777215.0f));
        for (size_t at = 0; at + 4 <= texture->m_bytes.size(); at += 4) {
            uint32 texel = 0;
            // Reads the old texel first so that the part without a clear flag survives. Clearing
            // only stencil to 0x80 turns 0x12FFFFFF into 0x80FFFFFF.
            std::memcpy(&texel, &texture->m_bytes[at], 4);
            if (clearFlags & D3D11_CLEAR_DEPTH) texel = (texel & 0xFF000000u) | depthBits;
            if (clearFlags & D3D11_CLEAR_STENCIL) texel = (texel & 0x00FFFFFFu) | (static_cast<uint32>(stencil) << 24);
            std::memcpy(&texture->m_bytes[at], &texel, 4);
        }
    }

    void IASetInputLayout(ID3D11InputLayout* pLayout) override {
        m_inputLayout.Set(pLayout);
        LogCall("IASetInputLayout(%s)", pLayout ? static_cast<InputLayout*>(pLayout)->m_description.c_str() : "-");
    }

    void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* ppBuffers, const UINT* pStrides,
                            const UINT* pOffsets) override {
        std::string buffers;
        for (UINT i = 0; i < count; i++) {
            // All three arrays are read for count entries, so none of them may be null unless
            // count is 0.
            buffers += (i ? ", " : "") + DescribeResource(ppBuffers[i]) + " stride=" + std::to_string(pStrides[i]) +
                       " offset=" + std::to_string(pOffsets[i]);
            // Only the buffer of slot 0 is kept. A call with startSlot 1 and count 2 touches slots
            // 1 and 2, is logged, and leaves m_vertexBuffer as it was.
            if (startSlot + i == 0) m_vertexBuffer.Set(ppBuffers[i]);
        }
        LogCall("IASetVertexBuffers(%u, %u: [%s])", startSlot, count, buffers.c_str());
    }

    void IASetIndexBuffer(ID3D11Buffer* pBuffer, DXGI_FORMAT format, UINT offset) override {
        m_indexBuffer.Set(pBuffer);
        LogCall("IASetIndexBuffer(%s, %s, %u)", DescribeResource(pBuffer).c_str(), FormatName(format), offset);
    }

    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override {
        LogCall("IASetPrimitiveTopology(%s)", topology == D3D11_PRIMITIVE_TOPOLOGY_LINELIST        ? "LINELIST"
                                              : topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? "TRIANGLELIST"
                                                                                                   : "?");
    }

    void VSSetShader(ID3D11VertexShader* pShader, ID3D11ClassInstance* const*, UINT count) override {
        m_vertexShader.Set(pShader);
        // The address of m_program is formed only for a non-null shader; DescribeProgram turns the
        // null pointer into "-". The temporary string lives until LogCall returns.
        LogCall("VSSetShader(%s, %u)", DescribeProgram(pShader ? &static_cast<VertexShader*>(pShader)->m_program
                                                               : nullptr).c_str(), count);
    }

    void PSSetShader(ID3D11PixelShader* pShader, ID3D11ClassInstance* const*, UINT count) override {
        m_pixelShader.Set(pShader);
        LogCall("PSSetShader(%s, %u)", DescribeProgram(pShader ? &static_cast<PixelShader*>(pShader)->m_program
                                                               : nullptr).c_str(), count);
    }

    void GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const*, UINT count) override {
        LogCall("GSSetShader(%s, %u)", pShader ? "set" : "-", count);
    }

    void DSSetShader(ID3D11DomainShader* pShader, ID3D11ClassInstance* const*, UINT count) override {
        LogCall("DSSetShader(%s, %u)", pShader ? "set" : "-", count);
    }

    void CSSetShader(ID3D11ComputeShader* pShader, ID3D11ClassInstance* const*, UINT count) override {
        LogCall("CSSetShader(%s, %u)", pShader ? "set" : "-", count);
    }

    void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* ppBuffers) override {
        SetBuffers("VSSetConstantBuffers", m_vertexConstants, startSlot, count, ppBuffers);
    }

    void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* ppBuffers) override {
        SetBuffers("PSSetConstantBuffers", m_pixelConstants, startSlot, count, ppBuffers);
    }

    void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* ppViews) override {
        std::string views;
        for (UINT i = 0; i < count; i++) {
            views += (i ? ", " : "") + DescribeView(ppViews[i]);
            // Slots from 16 up appear in the log but are not stored, which keeps the write inside
            // m_views.
            if (startSlot + i < MAX_SLOTS) m_views[startSlot + i].Set(ppViews[i]);
        }
        LogCall("PSSetShaderResources(%u, %u: [%s])", startSlot, count, views.c_str());
    }

    void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* ppSamplers) override {
        std::string samplers;
        for (UINT i = 0; i < count; i++) {
            D3D11_SAMPLER_DESC desc = {};
            if (ppSamplers[i]) ppSamplers[i]->GetDesc(&desc);
            // Large enough for the longest text: separator 2, "filter=0x" 9, eight hex digits, "
            // address=" 9, ten decimal digits and the final 0 make 39.
            char text[48];
            std::snprintf(text, sizeof(text), "%sfilter=0x%X address=%u", i ? ", " : "", desc.Filter, desc.AddressU);
            samplers += ppSamplers[i] ? text : "-";
            if (startSlot + i < MAX_SLOTS) m_samplers[startSlot + i].Set(ppSamplers[i]);
        }
        LogCall("PSSetSamplers(%u, %u: [%s])", startSlot, count, samplers.c_str());
    }

    void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override {
        // Leaves a log line and nothing else; no target changes, and the indexes are not checked
        // against the bound buffer.
        LogCall("DrawIndexed(%u, %u, %d)", indexCount, startIndex, baseVertex);
    }

    HRESULT Map(ID3D11Resource* pResource, UINT subresource, D3D11_MAP mapType, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* pMapped) override {
        HRESULT result = S_OK;
        // Lets a test make the call fail with a chosen code. It returns before the log line below
        // and leaves *pMapped untouched.
        if (Refused("Map", result)) return result;
        // The map type and flags matter only for this line. All types receive a pointer to the
        // resource's own bytes with their contents intact, WRITE_DISCARD included, so writes take
        // effect at once and Unmap has nothing to copy.
        LogCall("Map(%s, %u, %s, %u)", DescribeResource(pResource).c_str(), subresource, MapName(mapType), flags);
        std::vector<uint8>* bytes = BytesOf(pResource);
        if (!bytes || subresource != 0) return E_INVALIDARG;
        *pMapped = {bytes->data(), PitchOf(pResource), static_cast<UINT>(bytes->size())};
        return S_OK;
    }

    void Unmap(ID3D11Resource* pResource, UINT subresource) override {
        LogCall("Unmap(%s, %u)", DescribeResource(pResource).c_str(), subresource);
    }

    // A box outside the resource drops the call.
    void UpdateSubresource(ID3D11Resource* pResource, UINT subresource, const D3D11_BOX* pBox, const void* pData,
                           UINT rowPitch, UINT depthPitch) override {
        const D3D11_BOX box = pBox ? *pBox : WholeBox(pResource);
        // Logged before the checks, so a dropped call is still visible in the log.
        LogCall("UpdateSubresource(%s, %u, %u %u %u %u %u %u, %u, %u)", DescribeResource(pResource).c_str(),
                subresource, box.left, box.top, box.front, box.right, box.bottom, box.back, rowPitch, depthPitch);
        std::vector<uint8>* bytes = BytesOf(pResource);
        if (!bytes || !pData || subresource != 0 || !InsideBox(pResource, box)) return;
        const UINT texel = TexelSize(pResource);
        // Cannot wrap, because InsideBox has already refused boxes whose right edge is not beyond
        // the left.
        const UINT rowBytes = (box.right - box.left) * texel;
        for (UINT row = box.top; row < box.bottom; row++) {
            // The box moves the destination only; the source is read from its start. For a buffer
            // and the box {16, 0, 0, 48, 1, 1}, the first 32 bytes of pData land at bytes 16 to
            // 47. With box.top 2, the first row written still comes from source offset 0.
            std::memcpy(bytes->data() + row * PitchOf(pResource) + box.left * texel,
                        static_cast<const uint8*>(pData) + (row - box.top) * rowPitch, rowBytes);
        }
    }

    // Resources of another size or format drop the call.
    void CopyResource(ID3D11Resource* pDestination, ID3D11Resource* pSource) override {
        LogCall("CopyResource(%s, %s)", DescribeResource(pDestination).c_str(), DescribeResource(pSource).c_str());
        std::vector<uint8>* destination = BytesOf(pDestination);
        std::vector<uint8>* source = BytesOf(pSource);
        // Size means total bytes and format means bytes per texel, which is all that is compared.
        // Equal sizes also mean that the assignment replaces the contents without changing the
        // length.
        if (!destination || !source || destination->size() != source->size() ||
            TexelSize(pDestination) != TexelSize(pSource)) {
            return;
        }
        *destination = *source;
    }

    // A region that does not lie inside both textures drops the call.
    void CopySubresourceRegion(ID3D11Resource* pDestination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                               ID3D11Resource* pSource, UINT sourceSubresource, const D3D11_BOX* pSourceBox) override {
        const D3D11_BOX box = pSourceBox ? *pSourceBox : WholeBox(pSource);
        LogCall("CopySubresourceRegion(%s, %u, %u %u %u, %s, %u, %u %u %u %u %u %u)",
                DescribeResource(pDestination).c_str(), destinationSubresource, x, y, z,
                DescribeResource(pSource).c_str(), sourceSubresource, box.left, box.top, box.front, box.right,
                box.bottom, box.back);
        // Both sides must be two-dimensional textures; buffers and 1D textures leave here. The
        // subresource numbers and z are used only in the log.
        Texture2D* destination = AsTexture2D(pDestination);
        Texture2D* source = AsTexture2D(pSource);
        if (!destination || !source || TexelSize(pDestination) != TexelSize(pSource) || !InsideBox(pSource, box)) {
            return;
        }
        // The source box moved to x, y. A box {4, 4, 0, 8, 6, 1} copied to 10, 1 becomes {10, 1,
        // 0, 14, 3, 1}. The source was checked first, so its width and height are positive here.
        const D3D11_BOX target = {x, y, 0, x + box.right - box.left, y + box.bottom - box.top, 1};
        if (!InsideBox(pDestination, target)) return;
        const UINT texel = TexelSize(pSource);
        for (UINT row = 0; row < box.bottom - box.top; row++) {
            // Goes row by row because the two textures can have different pitches.
            std::memcpy(&destination->m_bytes[(y + row) * destination->Pitch() + x * texel],
                        &source->m_bytes[(box.top + row) * source->Pitch() + box.left * texel],
                        (box.right - box.left) * texel);
        }
    }

    void Begin(ID3D11Asynchronous* pAsync) override { LogCall("Begin(%s)", pAsync ? "query" : "-"); }

    // A timestamp query takes its value when it ends.
    void End(ID3D11Asynchronous* pAsync) override {
        // Gives null both for a null pointer and for an object that is not a Query; neither has a
        // timestamp to set.
        auto* query = dynamic_cast<Query*>(pAsync);
        if (query) {
            // Ending the same query again replaces its earlier value.
            query->m_timestamp = NextTimestamp();
            query->m_bEnded = true;
        }
        LogCall("End(%s)", query ? std::to_string(query->m_timestamp).c_str() : "-");
    }

    HRESULT GetData(ID3D11Asynchronous* pAsync, void* pData, UINT size, UINT flags) override {
        auto* query = dynamic_cast<Query*>(pAsync);
        // The order matters: QueryDataReady is asked only for a query that has ended, so polling
        // before End never reaches it.
        const bool ready = query && query->m_bEnded && QueryDataReady();
        LogCall("GetData(%u, %u) -> %s", size, flags, ready ? "S_OK" : "S_FALSE");
        if (!query) return E_INVALIDARG;
        // S_FALSE passes SUCCEEDED, so callers have to poll until they see S_OK itself.
        if (!ready) return S_FALSE;
        // A null pointer polls for readiness alone. A buffer under eight bytes is left unwritten,
        // though the answer is still S_OK.
        if (pData && size >= sizeof(uint64)) std::memcpy(pData, &query->m_timestamp, sizeof(uint64));
        return S_OK;
    }

private:
    static constexpr UINT MAX_SLOTS = 16;

    static const char* MapName(D3D11_MAP type) {
        switch (type) {
            case D3D11_MAP_READ: return "READ";
            case D3D11_MAP_WRITE: return "WRITE";
            case D3D11_MAP_READ_WRITE: return "READ_WRITE";
            case D3D11_MAP_WRITE_DISCARD: return "WRITE_DISCARD";
            case D3D11_MAP_WRITE_NO_OVERWRITE: return "WRITE_NO_OVERWRITE";
        }
        return "?";
    }

    static std::string DescribeProgram(const program_t* program) {
        if (!program) return "-";
        return std::string(program->stage == STAGE_VERTEX ? "vertex" : "pixel") +
               " inputs=" + std::to_string(program->inputs.size()) +
               " buffers=" + std::to_string(program->buffers.size());
    }

    // Bytes of one texel; a buffer counts in bytes.
    static UINT TexelSize(ID3D11Resource* resource) {
        // The two texture kinds are tried in turn; whatever is neither, a null pointer included,
        // counts as one byte per texel.
        if (Texture2D* texture = AsTexture2D(resource)) return BytesPerTexel(texture->m_desc.Format);
        if (auto* texture = dynamic_cast<Texture1D*>(resource)) return BytesPerTexel(texture->m_desc.Format);
        return 1;
    }

    static UINT PitchOf(ID3D11Resource* resource) {
        if (Texture2D* texture = AsTexture2D(resource)) return texture->Pitch();
        // Buffers and 1D textures are a single row, so the pitch is their full size in bytes.
        std::vector<uint8>* bytes = BytesOf(resource);
        return bytes ? static_cast<UINT>(bytes->size()) : 0;
    }

    static D3D11_BOX WholeBox(ID3D11Resource* resource) {
        if (Texture2D* texture = AsTexture2D(resource)) return {0, 0, 0, texture->m_desc.Width, texture->m_desc.Height, 1};
        std::vector<uint8>* bytes = BytesOf(resource);
        // A 256-byte buffer has texel size 1 and gives width 256; 1024 bytes of a four-byte 1D
        // format also give 256. A resource without bytes gets width 0, so InsideBox refuses any
        // box for it.
        const UINT width = bytes ? static_cast<UINT>(bytes->size()) / TexelSize(resource) : 0;
        return {0, 0, 0, width, 1, 1};
    }

    static bool InsideBox(ID3D11Resource* resource, const D3D11_BOX& box) {
        const D3D11_BOX whole = WholeBox(resource);
        // Strict comparison refuses empty and reversed boxes, which lets callers subtract unsigned
        // edges without wrapping. With left below right and right within the resource, left needs
        // no check of its own. Front and back must name the single slice.
        return box.left < box.right && box.top < box.bottom && box.right <= whole.right && box.bottom <= whole.bottom &&
               box.front == 0 && box.back == 1;
    }

    // Shared by the vertex and pixel stages. Taking the array by reference fixes its length at
    // MAX_SLOTS, so the bound test below always matches it.
    void SetBuffers(const char* call, Held<ID3D11Buffer> (&slots)[MAX_SLOTS], UINT startSlot, UINT count,
                    ID3D11Buffer* const* ppBuffers) {
        std::string buffers;
        for (UINT i = 0; i < count; i++) {
            buffers += (i ? ", " : "") + DescribeResource(ppBuffers[i]);
            if (startSlot + i < MAX_SLOTS) slots[startSlot + i].Set(ppBuffers[i]);
        }
        LogCall("%s(%u, %u: [%s])", call, startSlot, count, buffers.c_str());
    }

    // Says whether m_viewport is in force (0 or 1); its values alone do not tell, as they outlast
    // a call with count 0.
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
    Held<ID3D11InputLayout> m_inputLayout;
    Held<ID3D11Buffer> m_vertexBuffer;
    Held<ID3D11Buffer> m_indexBuffer;
    Held<ID3D11VertexShader> m_vertexShader;
    Held<ID3D11PixelShader> m_pixelShader;
    // Each stage has its own slots: binding a buffer to vertex slot 0 does not affect pixel slot
    // 0.
    Held<ID3D11Buffer> m_vertexConstants[MAX_SLOTS];
    Held<ID3D11Buffer> m_pixelConstants[MAX_SLOTS];
    Held<ID3D11ShaderResourceView> m_views[MAX_SLOTS];
    Held<ID3D11SamplerState> m_samplers[MAX_SLOTS];
};

}  // namespace

// The class is local to this source file, so other code obtains a context here and sees only the
// interface.
ID3D11DeviceContext* NewImmediateContext() { return new ImmediateContext(); }

}  // namespace d3d11Standin
