// Direct3D 11 drawing: client-memory draws through the streaming buffers,
// the one indexed draw path, and the cache of input layouts.

#include <cassert>
#include <cstring>

#include "core/assert.h"
#include "framework/hashMap.h"
#include "rhi/d3d11/rhiBuffersD3D11.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiShaderManagerD3D11.h"
#include "rhi/d3d11/rhiShadersD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"
#include "rhi/d3d11/rhiTextureD3D11.h"
#include "system/system.h"

namespace {

// The most elements an input-layout key holds.
constexpr int32 MAX_LAYOUT_ELEMENTS = 14;
// The semantic name all vertex inputs share; the attribute number becomes the semantic index, so
// attribute 3 matches a shader input declared as ATTRIB3.
constexpr const char* ATTRIBUTE_SEMANTIC = "ATTRIB";

// The input layout itself uses only the format. The other fields take part in the key comparison,
// and as they all follow from the element type, equal types have equal forms.
struct attributeForm_t {
    DXGI_FORMAT format;
    int32 components;
    bool isFloat;
    bool normalized;
};

// Valid types run from 1 to 13. UNORM and SNORM formats reach the shader as scaled floats and UINT
// and SINT as integers: a byte of 255 reads as 1.0 under type 6 and as 255 under type 5.
attributeForm_t AttributeForm(int32 type) {
    switch (type) {
        case 1: return {DXGI_FORMAT_R32_FLOAT, 1, true, false};
        case 2: return {DXGI_FORMAT_R32G32_FLOAT, 2, true, false};
        case 3: return {DXGI_FORMAT_R32G32B32_FLOAT, 3, true, false};
        case 4: return {DXGI_FORMAT_R32G32B32A32_FLOAT, 4, true, false};
        case 5: return {DXGI_FORMAT_R8G8B8A8_UINT, 4, false, false};
        case 6: return {DXGI_FORMAT_R8G8B8A8_UNORM, 4, false, true};
        case 7: return {DXGI_FORMAT_R16G16_SINT, 2, false, false};
        case 8: return {DXGI_FORMAT_R16G16B16A16_SINT, 4, false, false};
        case 9: return {DXGI_FORMAT_R16G16_UINT, 2, false, false};
        // Four components here, where the OpenGL back end reads two.
        case 10: return {DXGI_FORMAT_R16G16B16A16_UINT, 4, false, false};
        case 11: return {DXGI_FORMAT_R16G16_SNORM, 2, false, true};
        case 12: return {DXGI_FORMAT_R16G16_UNORM, 2, false, true};
        case 13: return {DXGI_FORMAT_R32_UINT, 1, false, false};
    }
    assert(0);
    return {DXGI_FORMAT_UNKNOWN, 0, false, false};
}

struct layoutKeyElement_t {
    qelRHIVertexLayoutElement element;
    attributeForm_t form;
};

// Found by the array's address, matched by its contents.
struct layoutKey_t {
    const qelRHIVertexLayoutElement* address;
    int32 count;
    layoutKeyElement_t elements[MAX_LAYOUT_ELEMENTS];
};

// The count must be 0 to MAX_LAYOUT_ELEMENTS, as the array is filled without a check;
// DrawVertexLayout tests it before it gets here. The elements are copied, so a cached key stays
// valid if the caller's array changes or goes away.
layoutKey_t LayoutKey(const qelRHIVertexLayoutElement* elements, int32 count) {
    layoutKey_t key = {};
    key.address = elements;
    key.count = count;
    for (int32 i = 0; i < count; i++) key.elements[i] = {elements[i], AttributeForm(elements[i].type)};
    return key;
}

}  // namespace

// The specialization must stand outside the unnamed namespace, in the namespace of the primary
// template, and before the map below that uses it. This is why the unnamed namespace is closed and
// opened again.
template <>
struct qelHashKeyTraits<layoutKey_t> {
    // Mixes the address alone, with unsigned wrap-around. The shift drops the low four bits, so
    // arrays at 0x1000 and 0x1008 both start from 0x100 and share a hash; Equal then tells them
    // apart.
    static uint32 Hash(const layoutKey_t& key) {
        uint64 a = reinterpret_cast<uint64>(key.address) >> 4;
        uint64 b = (0x9E3779B9ull - a) ^ (a << 8);
        uint64 c = (0 - a - b) ^ (b >> 13);
        a = (a - b - c) ^ (c >> 12);
        b = (b - c - a) ^ (a << 16);
        c = (c - a - b) ^ (b >> 5);
        a = (a - b - c) ^ (c >> 3);
        b = (b - c - a) ^ (a << 10);
        c = (c - a - b) ^ (b >> 15);
        return static_cast<uint32>(c);
    }
    // The address is left out on purpose of the comparison: an array refilled at the same address
    // with other elements does not match its old entry and gets a layout of its own. Elements past
    // the count are not looked at.
    static bool Equal(const layoutKey_t& a, const layoutKey_t& b) {
        if (a.count != b.count) return false;
        for (int32 i = 0; i < a.count; i++) {
            const layoutKeyElement_t& x = a.elements[i];
            const layoutKeyElement_t& y = b.elements[i];
            if (x.element.attribute != y.element.attribute || x.element.type != y.element.type ||
                x.element.offset != y.element.offset || x.form.format != y.form.format ||
                x.form.components != y.form.components || x.form.isFloat != y.form.isFloat ||
                x.form.normalized != y.form.normalized) {
                return false;
            }
        }
        return true;
    }
};

namespace {

// Each entry holds a reference to its layout. Entries are added at the first draw with a key and
// nothing removes them, so they last until static destruction.
qelHashMap<layoutKey_t, qelD3D11Ref<ID3D11InputLayout>> s_inputLayouts;

// Built against the vertex program of the shader current at the first draw.
ID3D11InputLayout* CreateInputLayout(const layoutKey_t& key) {
    // A shader with a valid vertex program must be current, since Direct3D checks the elements
    // against the input signature in its bytecode. Without one the result is null and nothing is
    // cached, so a later draw tries again.
    qelRHIShaderD3D11* pShader = g_rhiShaderManagerD3D11.CurrentShader();
    assert(pShader);
    if (!pShader) return nullptr;
    qelAssert(pShader->VertexProgram().IsValid());
    if (!pShader->VertexProgram().IsValid()) return nullptr;

    D3D11_INPUT_ELEMENT_DESC descs[MAX_LAYOUT_ELEMENTS] = {};
    // All elements read from vertex buffer slot 0 and advance per vertex, which fits the single
    // interleaved buffer that DrawVertexLayout binds.
    for (int32 i = 0; i < key.count; i++) {
        descs[i] = {ATTRIBUTE_SEMANTIC,
                    static_cast<UINT>(key.elements[i].element.attribute),
                    key.elements[i].form.format,
                    0,
                    static_cast<UINT>(key.elements[i].element.offset),
                    D3D11_INPUT_PER_VERTEX_DATA,
                    0};
    }
    const qelD3D11ShaderProgram& program = *pShader->VertexProgram();
    qelD3D11Ref<ID3D11InputLayout> layout;
    const HRESULT result = qelRHIContextD3D11::Device()->CreateInputLayout(
        descs, static_cast<UINT>(key.count), program.Bytecode(), program.BytecodeLength(), layout.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateInputLayout", result, __FILE__, __LINE__);
    // The map entry keeps the layout alive after the local reference is released at the end of the
    // function. The pointer returned is borrowed from that entry.
    auto* pHashKey = s_inputLayouts.Add(key, layout);
    assert(pHashKey);
    return pHashKey ? pHashKey->value.RefType() : nullptr;
}

// A texture that is neither 2D nor 1D gives null. BindTextures passes that on, and a null view
// empties the slot.
ID3D11ShaderResourceView* ShaderResourceView(qelRHITexture* texture) {
    if (qelRHI2DTexture* texture2D = texture->Get2DTexture()) {
        return static_cast<qelRHI2DTextureD3D11*>(texture2D)->m_pShaderResourceView.RefType();
    }
    if (qelRHI1DTexture* texture1D = texture->Get1DTexture()) {
        return static_cast<qelRHI1DTextureD3D11*>(texture1D)->m_pShaderResourceView.RefType();
    }
    return nullptr;
}

}  // namespace

// On a cache miss this depends on the current shader, so the shader has to be selected before the
// draw call. When no layout can be had, the one set earlier stays bound.
void qelRHIStateD3D11::SetInputLayout(const qelRHIVertexLayoutElement* elements, int32 count) {
    const layoutKey_t key = LayoutKey(elements, count);
    auto* found = s_inputLayouts.Find(key);
    ID3D11InputLayout* pLayout = found ? found->value.RefType() : CreateInputLayout(key);
    assert(pLayout);
    if (pLayout) qelRHIContextD3D11::Context()->IASetInputLayout(pLayout);
}

// Units without a texture keep whatever was bound there.
void qelRHIStateD3D11::BindTextures() {
    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();
    for (int32 unit = 0; unit < MAX_TEXTURE_UNITS; unit++) {
        qelRHITexture* texture = m_boundTextures[unit].Get();
        if (!texture) continue;
        ID3D11ShaderResourceView* view = ShaderResourceView(texture);
        ID3D11SamplerState* sampler = D3D11_GetSamplerState(texture);
        // Only the pixel shader stage gets the view and sampler, both at the slot numbered like
        // the texture unit.
        context->PSSetShaderResources(static_cast<UINT>(unit), 1, &view);
        context->PSSetSamplers(static_cast<UINT>(unit), 1, &sampler);
    }
}

void qelRHIStateD3D11::Stream(qelRefCountPtr<qelRHIBuffer>& stream, bool indices, const void* data, int32 count,
                              int32 size) {
    const uint32 bytes = static_cast<uint32>(count) * static_cast<uint32>(size);
    // A stream buffer is reused while it is large enough and replaced by a new one when it is not.
    // If 6000 bytes are held, 100 vertices of 32 bytes need 3200 and reuse it; 300 vertices need
    // 9600 and get a new buffer.
    if (stream.Get() && stream->m_dwSize >= bytes) {
        // Orphaning gives fresh memory, so earlier draws still being processed keep reading the
        // old contents.
        if (void* mapped = stream->AllocateAndMap(RBA_WRITE, true)) std::memcpy(mapped, data, bytes);
        stream->Unmap();
        // The draw reads the buffer with this draw's sizes, whatever made it.
        stream->m_dwStride = static_cast<uint32>(size);
        return;
    }
    const auto count32 = static_cast<uint32>(count);
    const auto size32 = static_cast<uint32>(size);
    stream = indices ? CreateIndexBuffer(data, count32, size32, RBU_DYNAMIC)
                     : CreateVertexBuffer(data, count32, size32, RBU_DYNAMIC);
}

void qelRHIStateD3D11::DrawElements(rhiPrimitive_t primitive, const void* pVertices, const void* pIndices,
                                    int32 nVertices, int32 nIndices, const qelRHIVertexLayoutElement* elements,
                                    int32 elementCount, int32 stride, int32 indexSize) {
    assert(pVertices);
    assert(pIndices);
    assert(nVertices > 0);
    assert(nIndices > 0);
    assert(stride > 0);
    // Asserts may be compiled out, so the same conditions are tested again. Stream relies on it:
    // the signed counts and sizes are turned into unsigned ones there.
    if (!pVertices || !pIndices || nVertices <= 0 || nIndices <= 0 || stride <= 0 || indexSize <= 0) return;
    Stream(m_pStreamVertexBuffer, false, pVertices, nVertices, stride);
    Stream(m_pStreamIndexBuffer, true, pIndices, nIndices, indexSize);
    // The index count is passed explicitly because the stream buffer may be larger than this
    // draw's data; a count of 0 would draw everything in it.
    DrawVertexLayout(primitive, m_pStreamVertexBuffer.Get(), m_pStreamIndexBuffer.Get(), elements, elementCount,
                     nIndices, 0);
}

void qelRHIStateD3D11::DrawVertexLayout(rhiPrimitive_t primitive, qelRHIBuffer* pVertexBuffer,
                                        qelRHIBuffer* pIndexBuffer, const qelRHIVertexLayoutElement* elements,
                                        int32 elementCount, int32 indexCount, int32 firstIndex) {
    assert(pVertexBuffer);
    assert(pIndexBuffer);
    if (!pVertexBuffer || !pIndexBuffer) return;
    // More elements than a layout key holds: refused, where the cache would fail.
    if (elementCount > MAX_LAYOUT_ELEMENTS || elementCount < 0) {
        g_pSystem->Warning("qelRHIStateD3D11::DrawVertexLayout: a layout of %i elements is more than %i, not drawn\n",
                           elementCount, MAX_LAYOUT_ELEMENTS);
        return;
    }
    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();

    SetInputLayout(elements, elementCount);
    BindTextures();
    // The constants are uploaded with each draw, after the shader has been settled, so that the
    // draw sees the values held at this point.
    if (qelRHIShaderD3D11* shader = g_rhiShaderManagerD3D11.CurrentShader()) shader->UploadConstants();

    ID3D11Buffer* vertexBuffer = D3D11_BufferOf(pVertexBuffer);
    const UINT stride = pVertexBuffer->m_dwStride;
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    // A stride of 2 selects 16-bit indices and anything else 32-bit ones, so Stream must store the
    // index size of the current draw in the buffer it reuses.
    context->IASetIndexBuffer(D3D11_BufferOf(pIndexBuffer),
                              pIndexBuffer->m_dwStride == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT, 0);
    // Only RPT_LINES draws lines; every other primitive value is drawn as a triangle list.
    context->IASetPrimitiveTopology(primitive == RPT_LINES ? D3D11_PRIMITIVE_TOPOLOGY_LINELIST
                                                           : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    context->RSSetState(GetRasterizerState());
    context->OMSetDepthStencilState(GetDepthStencilState(), static_cast<UINT>(m_stencilRef));
    // A null blend factor means 1 in all four channels, and the full mask lets every sample be
    // written.
    context->OMSetBlendState(GetBlendState(), nullptr, 0xFFFFFFFFu);

    // A count of 0 means the whole buffer: 600 bytes with a stride of 2 give 300 indices. A stride
    // of 0 is taken as 1 to avoid dividing by zero.
    const uint32 count = indexCount != 0 ? static_cast<uint32>(indexCount)
                                         : pIndexBuffer->m_dwSize / (pIndexBuffer->m_dwStride ? pIndexBuffer->m_dwStride : 1);
    context->DrawIndexed(count, static_cast<UINT>(firstIndex), 0);
    m_drawCalls++;
}
