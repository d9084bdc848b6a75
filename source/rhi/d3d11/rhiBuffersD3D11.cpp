// Direct3D 11 buffers, uniform blocks and draws: not built yet; creation
// answers no object and draws draw nothing.

#include "rhi/d3d11/rhiStateD3D11.h"

qelRHIBuffer* qelRHIStateD3D11::CreateVertexBuffer(const void*, uint32, uint32, rhiBufferUsage_t) { return nullptr; }

qelRHIBuffer* qelRHIStateD3D11::CreateIndexBuffer(const void*, uint32, uint32, rhiBufferUsage_t) { return nullptr; }

qelSharedPtr<qelRHIUniformBuffer> qelRHIStateD3D11::CreateUniformBuffer(const char*, uint32, rhiBufferUsage_t,
                                                                        qelRHIUniformBuffer::getMemberFunc_t) {
    return qelSharedPtr<qelRHIUniformBuffer>();
}

void qelRHIStateD3D11::DrawElements(rhiPrimitive_t, const void*, const void*, int32, int32,
                                    const qelRHIVertexLayoutElement*, int32, int32, int32) {}

void qelRHIStateD3D11::DrawVertexLayout(rhiPrimitive_t, qelRHIBuffer*, qelRHIBuffer*, const qelRHIVertexLayoutElement*,
                                        int32, int32, int32) {}

qelRHI1DTexture* qelRHIStateD3D11::Create1DTexture(const void*, rhiTextureWrap_t, rhiTextureFilter_t, rhiDataFormat_t,
                                                   rhiPixelFormat_t, uint32, int32) {
    return nullptr;
}

qelRHITimerQuery* qelRHIStateD3D11::CreateTimerQuery() { return nullptr; }
