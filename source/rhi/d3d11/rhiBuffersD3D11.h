#pragma once
// Direct3D 11 vertex, index and constant buffers, and uniform blocks on a
// constant buffer with a CPU shadow copy that every update uploads whole.

#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"
#include "rhi/rhiResources.h"

class qelD3D11Buffer final : public qelRHIBuffer {
public:
    // A usage outside the three interface usages fails its assertion and
    // leaves the buffer without a Direct3D buffer.
    qelD3D11Buffer(qelRefResourceList& list, uint32 count, uint32 stride, rhiBufferUsage_t usage, uint32 bindFlags,
                   const void* data);

    void* AllocateAndMap(rhiBufferAccess_t access, bool orphan) override;
    void Unmap() override;
    bool IsMapped() const override { return false; }

    bool HasBuffer() const { return m_pBuffer.RefType() != nullptr; }

    qelD3D11Ref<ID3D11Buffer> m_pBuffer;
    uint32 m_bindFlags;
    D3D11_MAPPED_SUBRESOURCE m_mapped = {};
};

// The Direct3D buffer of a buffer of this back end, or null.
ID3D11Buffer* D3D11_BufferOf(qelRHIBuffer* buffer);

class qelRHIUniformBufferD3D11 final : public qelRHIUniformBuffer {
public:
    qelRHIUniformBufferD3D11(qelRefResourceList& list, const char* name, uint32 size, rhiBufferUsage_t usage,
                             getMemberFunc_t pGetMemberFunc);
    ~qelRHIUniformBufferD3D11() override;

    void* Map() override;
    void Unmap() override;
    // The bytes land in the shadow copy, then the whole copy is uploaded.
    void Update(const void* data, uint32 offset, uint32 length) override;

    const uint8* ShadowCopy() const { return m_pShadow; }

private:
    D3D11_MAPPED_SUBRESOURCE m_mapped = {};
    ID3D11Buffer* m_pD3DBuffer = nullptr;  // of m_pBuffer, which holds the reference
    uint8* m_pShadow = nullptr;
};
