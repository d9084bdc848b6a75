#pragma once
// The Direct3D 11 state. Direct3D keeps blend, depth-stencil, rasterizer and
// sampler settings in immutable objects while the interface sets one value
// at a time: the setters only record, and each draw turns the record into
// descriptions that are looked up in program-wide caches of created objects.
// Viewport and scissor rectangle are applied at once.

#include "core/types.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"
#include "rhi/rhiState.h"

class qelRHIStateD3D11 final : public qelRHIState {
public:
    qelRHIStateD3D11();
    ~qelRHIStateD3D11() override;

    void Init() override;
    int32 SwapBuffers() override;
    void Clear(uint32 bufferBits) override;
    void PipelineSync() override {}
    void SetClearColor(float red, float green, float blue, float alpha) override;
    void ResetTextureUnits() override;
    void SetBlend(bool enable) override { m_bBlend = enable; }
    void SetDepthTest(bool enable) override { m_bDepthTest = enable; }
    void SetDepthFunc(rhiCompareFunc_t func) override { m_depthFunc = func; }
    void SetBlendFunc(rhiBlendFactor_t srcColor, rhiBlendFactor_t dstColor, rhiBlendFactor_t srcAlpha,
                      rhiBlendFactor_t dstAlpha) override;
    void SetCull(bool enable) override { m_bCull = enable; }
    void SetCullFace(rhiCullFace_t face) override { m_cullFace = face; }
    void SetPolygonMode(rhiPolygonMode_t mode) override { m_polygonMode = mode; }
    void SetDepthMask(int32 mask) override { m_depthMask = mask; }
    void SetColorMask(int32 mask) override { m_colorMask = mask; }
    void SetStencilMask(uint32 mask) override { m_stencilMask = mask; }
    void SetClipPlane(int32 clipNum, bool enable) override;
    void SetLineWidth(float) override {}
    void SetDepthRange(float zNear, float zFar) override;
    void SetClearDepth(float depth) override { m_fClearDepth = depth; }
    void SetActiveTextureUnit(int32 unit) override;
    void SetViewport(int32 x, int32 y, int32 width, int32 height) override;
    void SetScissor(bool enable) override;
    void SetScissorRect(int32 x, int32 y, int32 width, int32 height) override;
    void SetScissorHelper() override;
    void SetStencil(bool enable) override { m_bStencil = enable; }
    void SetClearStencil(int32 value) override { m_clearStencil = value; }
    void SetStencilFuncOp(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask,
                          rhiStencilOp_t backFail, rhiStencilOp_t backDepthFail, rhiStencilOp_t backPass,
                          rhiStencilOp_t frontFail, rhiStencilOp_t frontDepthFail, rhiStencilOp_t frontPass) override;
    void SetViewport2() override;
    void BindFramebuffer() override {}
    void SetDrawBuffers(qelRHIRenderTarget*) override {}
    void SetDrawBuffer(rhiRenderBuffer_t) override {}
    void SetReadBuffer(rhiRenderBuffer_t) override {}
    void DisableVertexAttribs() override {}
    qelRHI1DTexture* Create1DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                     rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes,
                                     int32 width) override;
    qelRHI2DTexture* Create2DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                     rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes,
                                     int32 width, int32 height, int32 samples) override;
    void BindTexture(qelRHITexture* pTexture) override;
    void UnbindTexture(qelRHITexture* texture) override;
    qelRHIBuffer* CreateVertexBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage) override;
    qelRHIBuffer* CreateIndexBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage) override;
    qelRHIBuffer* CreatePixelBuffer(const void*, uint32, rhiBufferUsage_t, bool) override { return nullptr; }
    qelSharedPtr<qelRHIUniformBuffer> CreateUniformBuffer(const char* name, uint32 size, rhiBufferUsage_t usage,
                                                          qelRHIUniformBuffer::getMemberFunc_t getMembers) override;
    void DrawElements(rhiPrimitive_t primitive, const void* pVertices, const void* pIndices, int32 nVertices,
                      int32 nIndices, const qelRHIVertexLayoutElement* elements, int32 elementCount, int32 stride,
                      int32 indexSize) override;
    void DrawVertexLayoutSet(rhiPrimitive_t, const qelRHIVertexLayoutSet*, int32, qelRHIBuffer*, int32,
                             int32) override {}
    void DrawVertexLayout(rhiPrimitive_t primitive, qelRHIBuffer* vertexBuffer, qelRHIBuffer* indexBuffer,
                          const qelRHIVertexLayoutElement* elements, int32 elementCount, int32 indexCount,
                          int32 firstIndex) override;
    qelRHIRenderTarget* CreateRenderTarget(int32 width, int32 height, uint32 bufferBits, int32 samples) override;
    void BindRenderTarget(qelRHIRenderTarget* target) override;
    void UnbindRenderTarget() override;
    void Flush() override {}
    void BlitToBackBuffer(qelRHIRenderTarget*, int32, uint32, int32, int32, int32, int32, int32, int32, int32,
                          int32) override {}
    // A screenshot's pixel buffer is left as the caller prepared it.
    void ReadPixels(void**, bool) override {}
    qelRHIOcclusionQuery* CreateOcclusionQuery() override { return nullptr; }
    qelRHITimerQuery* CreateTimerQuery() override;
    const qelRHIViewport* GetViewport() override { return &m_viewport; }

    // The cached state objects for the recorded state.
    ID3D11RasterizerState* GetRasterizerState();
    ID3D11DepthStencilState* GetDepthStencilState();
    ID3D11BlendState* GetBlendState();

    // Texture names: the first free slot of the table, counted from 1.
    uint32 AllocTextureID();
    void FreeTextureID(uint32 name);

    qelRHIRenderTarget* BackBufferTarget() const { return m_pBackBufferRenderTarget.Get(); }
    qelRHIRenderTarget* CurrentTarget() const { return m_pCurrentRenderTarget.Get(); }
    qelRHITexture* BoundTexture(int32 unit) const { return m_boundTextures[unit].Get(); }
    const qelRHIViewport& ScissorRect() const { return m_scissor; }

    // Window size in pixels (0 x 0 without a window).
    static void GetWindowSize(int32& width, int32& height);

    // The registered uniform block of that name, or an empty pointer.
    qelSharedPtr<qelRHIUniformBuffer> FindUniformBuffer(const qelStr& name) const;

    qelRHIViewport m_viewport = {};
    qelRHIViewport m_scissor = {};
    qelArray<uint8> m_textureIds;
    int32 m_stencilReadMask = 0;
    float m_clearColor[4] = {};
    int32 m_clearStencil = 0;
    float m_fDepthNear = 0.0f;
    float m_fDepthFar = 1.0f;
    // Uniform blocks by the creator's own name text, which must outlive the entry.
    qelHashMap<const char*, qelSharedPtr<qelRHIUniformBuffer>> m_uniformBuffers;
    // Reused by every client-memory draw while large enough.
    qelRefCountPtr<qelRHIBuffer> m_pStreamVertexBuffer;
    qelRefCountPtr<qelRHIBuffer> m_pStreamIndexBuffer;

private:
    void SetDefaults();
    void CreateBackBufferTarget();
    // Writes the data into the streaming buffer, or makes a new one when it
    // does not fit; the buffer takes the draw's element size.
    void Stream(qelRefCountPtr<qelRHIBuffer>& stream, bool indices, const void* data, int32 count, int32 size);
    void SetInputLayout(const qelRHIVertexLayoutElement* elements, int32 count);
    void BindTextures();

    qelRefCountPtr<qelRHITexture> m_boundTextures[MAX_TEXTURE_UNITS];
    qelRefCountPtr<qelRHIRenderTarget> m_pBackBufferRenderTarget;
    qelRefCountPtr<qelRHIRenderTarget> m_pCurrentRenderTarget;
};

extern qelRHIStateD3D11 g_rhiStateD3D11;

// The sampler for a texture's filter and wrap.
ID3D11SamplerState* D3D11_GetSamplerState(const qelRHITexture* texture);

// From the interface's enumerations to Direct3D 11's; values outside an
// enumeration become ALWAYS, KEEP and ZERO.
namespace qelD3D11Translate {

D3D11_COMPARISON_FUNC CompareFunc(int32 func);
D3D11_STENCIL_OP StencilOp(int32 op);
D3D11_BLEND SourceBlend(int32 factor);
D3D11_BLEND DestBlend(int32 factor);
D3D11_FILTER Filter(int32 filter);
D3D11_TEXTURE_ADDRESS_MODE Address(int32 wrap);

D3D11_RASTERIZER_DESC RasterizerDesc(const qelRHIStateD3D11& state);
D3D11_DEPTH_STENCIL_DESC DepthStencilDesc(const qelRHIStateD3D11& state);
D3D11_BLEND_DESC BlendDesc(const qelRHIStateD3D11& state);
D3D11_SAMPLER_DESC SamplerDesc(const qelRHITexture& texture);

}  // namespace qelD3D11Translate
