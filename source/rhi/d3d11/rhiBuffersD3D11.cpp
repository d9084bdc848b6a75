// Direct3D 11 buffers and uniform blocks, and the registry through which
// shaders find the blocks by name.

#include "rhi/d3d11/rhiBuffersD3D11.h"

#include <cassert>
#include <cstring>

#include "core/memHeap.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"

namespace {

struct usageForm_t {
    D3D11_USAGE usage;
    uint32 cpuAccess;
};

// On an unknown usage it returns false and leaves form untouched, so the caller must test the
// result first. Static buffers get no CPU access, which means their contents come from the
// creation data; the other two can be mapped.
bool UsageForm(rhiBufferUsage_t usage, usageForm_t& form) {
    switch (usage) {
        case RBU_STATIC: form = {D3D11_USAGE_DEFAULT, 0}; return true;
        case RBU_DYNAMIC: form = {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE}; return true;
        case RBU_STREAM: form = {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE}; return true;
    }
    return false;
}

// The orphan flag counts for RBA_WRITE alone. Direct3D accepts WRITE_DISCARD on dynamic buffers
// and refuses plain WRITE there, while staging buffers take READ, WRITE and READ_WRITE but no
// discard, so access, orphan and the usage given at creation have to match or Map fails.
D3D11_MAP MapType(rhiBufferAccess_t access, bool orphan) {
    if (access == RBA_READ) return D3D11_MAP_READ;
    if (access == RBA_WRITE) return orphan ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE;
    return D3D11_MAP_READ_WRITE;
}

}  // namespace

qelD3D11Buffer::qelD3D11Buffer(qelRefResourceList& list, uint32 count, uint32 stride, rhiBufferUsage_t usage,
                               uint32 bindFlags, const void* data)
    : qelRHIBuffer(list, count, stride, usage), m_bindFlags(bindFlags) {
    usageForm_t form = {};
    if (!UsageForm(usage, form)) {
        assert(0);
        return;
    }
    const D3D11_BUFFER_DESC desc = {m_dwSize, form.usage, bindFlags, form.cpuAccess, 0, 0};
    // Without data the buffer starts zero-filled.
    void* zeros = data ? nullptr : QEL_CALLOC(m_dwSize, g_tagStatic);
    // CreateBuffer copies the initial data before it returns, so the zero block can be freed right
    // after the call, whether it succeeded or not.
    const D3D11_SUBRESOURCE_DATA initial = {data ? data : zeros, 0, 0};
    const HRESULT result = qelRHIContextD3D11::Device()->CreateBuffer(&desc, &initial, m_pBuffer.Receive());
    if (zeros) QEL_FREE(zeros);
    if (FAILED(result)) D3D11_ReportError("CreateBuffer", result, __FILE__, __LINE__);
}

// Gives null when there is no Direct3D buffer or when Map fails, so callers test the pointer
// before writing. With a discard map the old contents are lost, and everything the next draw reads
// must be written again.
void* qelD3D11Buffer::AllocateAndMap(rhiBufferAccess_t access, bool orphan) {
    if (!HasBuffer()) return nullptr;
    m_mapped = {};
    if (FAILED(qelRHIContextD3D11::Context()->Map(m_pBuffer.RefType(), 0, MapType(access, orphan), 0, &m_mapped))) {
        return nullptr;
    }
    return m_mapped.pData;
}

void qelD3D11Buffer::Unmap() {
    if (HasBuffer()) qelRHIContextD3D11::Context()->Unmap(m_pBuffer.RefType(), 0);
}

// The cast is unchecked, so the buffer must come from this back end. No reference is added: the
// result lives only as long as the buffer holds it.
ID3D11Buffer* D3D11_BufferOf(qelRHIBuffer* buffer) {
    return buffer ? static_cast<qelD3D11Buffer*>(buffer)->m_pBuffer.RefType() : nullptr;
}

qelRHIUniformBufferD3D11::qelRHIUniformBufferD3D11(qelRefResourceList& list, const char* name, uint32 size,
                                                   rhiBufferUsage_t usage, getMemberFunc_t pGetMemberFunc)
    : qelRHIUniformBuffer(name, size, pGetMemberFunc) {
    // Count is the size in bytes because the stride is 1. With no data the buffer starts zeroed,
    // which agrees with the zeroed shadow copy made below.
    m_pBuffer = new qelD3D11Buffer(list, size, 1, usage, D3D11_BIND_CONSTANT_BUFFER, nullptr);
    assert(m_szStructName.Length() > 0);
    assert(m_dwSize > 0);
    m_pD3DBuffer = D3D11_BufferOf(m_pBuffer.Get());
    m_pShadow = new uint8[m_dwSize]();
}

qelRHIUniformBufferD3D11::~qelRHIUniformBufferD3D11() {
    delete[] m_pShadow;
    m_pBuffer.Release();
}

// Discarding needs a block created with RBU_DYNAMIC; on a static one the map fails and null comes
// back. The mapped memory has undefined contents, so a caller writes the whole block, as Update
// does.
void* qelRHIUniformBufferD3D11::Map() {
    assert(m_pBuffer.RefType());
    assert(m_pD3DBuffer);
    if (!m_pD3DBuffer) return nullptr;
    m_mapped = {};
    if (FAILED(qelRHIContextD3D11::Context()->Map(m_pD3DBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &m_mapped))) {
        return nullptr;
    }
    return m_mapped.pData;
}

void qelRHIUniformBufferD3D11::Unmap() {
    if (m_pD3DBuffer) qelRHIContextD3D11::Context()->Unmap(m_pD3DBuffer, 0);
}

// A range past the end of the block is refused whole: nothing is written.
void qelRHIUniformBufferD3D11::Update(const void* data, uint32 offset, uint32 length) {
    if (length == 0) length = m_dwSize;
    // Subtracting from the size avoids the overflow that offset + length could have. In a 64-byte
    // block, offset 48 with length 16 passes since 16 <= 16, and length 20 is refused. Length 0
    // stands for the full size, so it fits at offset 0 only.
    const bool inside = offset <= m_dwSize && length <= m_dwSize - offset;
    qelAssert(inside);
    if (!inside) return;
    std::memcpy(m_pShadow + offset, data, length);
    // If mapping fails the new bytes stay in the shadow copy, and the next update that maps
    // successfully uploads them too.
    void* mapped = Map();
    if (!mapped) return;
    std::memcpy(mapped, m_pShadow, m_dwSize);
    Unmap();
}

qelRHIBuffer* qelRHIStateD3D11::CreateVertexBuffer(const void* data, uint32 count, uint32 stride,
                                                   rhiBufferUsage_t usage) {
    return new qelD3D11Buffer(m_vertexBuffers, count, stride, usage, D3D11_BIND_VERTEX_BUFFER, data);
}

qelRHIBuffer* qelRHIStateD3D11::CreateIndexBuffer(const void* data, uint32 count, uint32 stride,
                                                  rhiBufferUsage_t usage) {
    return new qelD3D11Buffer(m_indexBuffers, count, stride, usage, D3D11_BIND_INDEX_BUFFER, data);
}

// A name registered before keeps its first block; the new one is dropped.
qelSharedPtr<qelRHIUniformBuffer> qelRHIStateD3D11::CreateUniformBuffer(
    const char* name, uint32 size, rhiBufferUsage_t usage, qelRHIUniformBuffer::getMemberFunc_t getMembers) {
    // The block is built before the look-up, so a repeated name still creates a Direct3D buffer
    // and then drops it. The caller gets the first block with its own size: asking for 128 bytes
    // under a name registered with 64 returns the 64-byte one.
    qelSharedPtr<qelRHIUniformBuffer> created(
        new qelRHIUniformBufferD3D11(m_uniformBlockBuffers, name, size, usage, getMembers));
    auto* entry = m_uniformBuffers.Find(name);
    if (!entry) entry = m_uniformBuffers.Add(name, created);
    return entry->value;
}

// An unknown name gives an empty pointer, and nothing is created.
qelSharedPtr<qelRHIUniformBuffer> qelRHIStateD3D11::FindUniformBuffer(const qelStr& name) const {
    const auto* entry = m_uniformBuffers.Find(name.c_str());
    return entry ? entry->value : qelSharedPtr<qelRHIUniformBuffer>();
}
