#pragma once
// The OpenGL state: applies render state to the driver at once and remembers
// what it applied, so repeated settings cost no driver call. It also knows
// which framebuffer is bound, how large the current target is, and the
// viewport and scissor rectangles.

#include "core/types.h"
#include "framework/array.h"
#include "framework/sharedPtr.h"
#include "rhi/rhiState.h"

// The last pointer set-up of one vertex attribute.
struct qelGLVertexAttrib {
    uint64 pointer;  // pointer or buffer offset last given to GL
    int32 type;
    uint32 glType;
    int32 stride;
    uint32 buffer;  // GL name of the vertex buffer, 0 for client memory
    bool normalized;
};

class qelRHIStateGL final : public qelRHIState {
public:
    constexpr qelRHIStateGL() = default;
    // Runs at process exit, after the GL context and the heap's system
    // object are gone: the uniform blocks are left to the process.
    ~qelRHIStateGL() override;

    void Init() override;
    int32 SwapBuffers() override;
    void Clear(uint32 bufferBits) override;
    void PipelineSync() override;
    void SetClearColor(float red, float green, float blue, float alpha) override;
    void ResetTextureUnits() override;
    void SetBlend(bool enable) override;
    void SetDepthTest(bool enable) override;
    void SetDepthFunc(rhiCompareFunc_t func) override;
    void SetBlendFunc(rhiBlendFactor_t srcColor, rhiBlendFactor_t dstColor, rhiBlendFactor_t srcAlpha,
                      rhiBlendFactor_t dstAlpha) override;
    void SetCull(bool enable) override;
    void SetCullFace(rhiCullFace_t face) override;
    void SetPolygonMode(rhiPolygonMode_t mode) override;
    void SetDepthMask(int32 mask) override;
    void SetColorMask(int32 mask) override;
    void SetStencilMask(uint32 mask) override;
    void SetClipPlane(int32 clipNum, bool enable) override;
    void SetLineWidth(float width) override;
    void SetDepthRange(float zNear, float zFar) override;
    void SetClearDepth(float depth) override;
    void SetActiveTextureUnit(int32 unit) override;
    void SetViewport(int32 x, int32 y, int32 width, int32 height) override;
    void SetScissor(bool enable) override;
    void SetScissorRect(int32 x, int32 y, int32 width, int32 height) override;
    void SetScissorHelper() override;
    void SetStencil(bool enable) override;
    void SetClearStencil(int32 value) override;
    void SetStencilFuncOp(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask,
                          rhiStencilOp_t backFail, rhiStencilOp_t backDepthFail, rhiStencilOp_t backPass,
                          rhiStencilOp_t frontFail, rhiStencilOp_t frontDepthFail, rhiStencilOp_t frontPass) override;
    void SetViewport2() override;
    void BindFramebuffer() override;
    void SetDrawBuffers(qelRHIRenderTarget* target) override;
    void SetDrawBuffer(rhiRenderBuffer_t buffer) override;
    void SetReadBuffer(rhiRenderBuffer_t buffer) override;
    void DisableVertexAttribs() override;
    void SetConstantAttribute(int32 attribute, const float* xyzw) override;
    qelRHI1DTexture* Create1DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                     rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes,
                                     int32 width) override;
    qelRHI2DTexture* Create2DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                     rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes,
                                     int32 width, int32 height, int32 samples) override;
    qelRHI3DTexture* Create3DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                     rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes,
                                     int32 width, int32 height, int32 depth) override;
    qelRHICubeMapTexture* CreateCubeMapTexture(const void* const* faces, rhiTextureWrap_t wrap,
                                               rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                               rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                                               int32 height) override;
    void BindTexture(qelRHITexture* texture) override;
    void BindTextureBuffer(qelRHIBuffer* buffer) override;
    void UnbindTexture(qelRHITexture* texture) override;
    void UnbindTextureBuffer(qelRHIBuffer* buffer) override;
    qelRHIBuffer* CreateVertexBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage) override;
    qelRHIBuffer* CreateIndexBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage) override;
    qelRHIBuffer* CreatePixelBuffer(const void* data, uint32 size, rhiBufferUsage_t usage, bool unpack) override;
    qelRHIBuffer* CreateTextureBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage,
                                      rhiPixelFormat_t pixelFormat) override;
    qelSharedPtr<qelRHIUniformBuffer> CreateUniformBuffer(const char* name, uint32 size, rhiBufferUsage_t usage,
                                                          qelRHIUniformBuffer::getMemberFunc_t getMembers) override;
    void DrawElements(rhiPrimitive_t primitive, const void* pVertices, const void* pIndices, int32 nVertices,
                      int32 nIndices, const qelRHIVertexLayoutElement* elements, int32 elementCount, int32 stride,
                      int32 indexSize) override;
    void DrawVertexLayoutSet(rhiPrimitive_t primitive, const qelRHIVertexLayoutSet* sets, int32 setCount,
                             qelRHIBuffer* indexBuffer, int32 indexCount, int32 firstIndex) override;
    void DrawVertexLayout(rhiPrimitive_t primitive, qelRHIBuffer* vertexBuffer, qelRHIBuffer* indexBuffer,
                          const qelRHIVertexLayoutElement* elements, int32 elementCount, int32 indexCount,
                          int32 firstIndex) override;
    qelRHIRenderTarget* CreateRenderTarget(int32 width, int32 height, uint32 bufferBits, int32 samples) override;
    void BindRenderTarget(qelRHIRenderTarget* target) override;
    void UnbindRenderTarget() override;
    void Flush() override;
    void BlitToBackBuffer(qelRHIRenderTarget* target, int32 attachment, uint32 bufferBits, int32 x0, int32 y0,
                          int32 x1, int32 y1, int32 x2, int32 y2, int32 x3, int32 y3) override;
    void ReadPixels(void** ppData, bool withAlpha) override;
    qelRHIOcclusionQuery* CreateOcclusionQuery() override;
    qelRHITimerQuery* CreateTimerQuery() override;
    const qelRHIViewport* GetViewport() override { return &m_viewport; }

    // The window's size in pixels (0 x 0 without a window).
    static void GetWindowSize(int32& width, int32& height);

    // Pushes every registered uniform block into the current shader by
    // member name; only when uniform blocks are emulated.
    void UploadEmulatedUniforms();
    // Points an enabled attribute at client memory (base + offset) or at an
    // offset into the vertex buffer; skipped when nothing changed.
    void SetVertexAttribPointer(int32 index, int32 type, uint64 offset, int32 stride, const void* base,
                                uint32 buffer);
    // Keeps the last vertex and index buffer names true when a buffer is
    // bound or unbound outside the draws.
    void NoteBufferBinding(uint32 target, uint32 buffer);
    // A deleted buffer's name may come back for a new buffer: nothing may
    // still claim to have it bound.
    void ForgetBuffer(uint32 buffer);
    // The unit cache forgets the active unit's texture (bound around it).
    void ForgetActiveUnit();
    // The unit cache forgets a deleted texture on every unit.
    void ForgetTexture(uint32 texture);
    // Draw and read buffers are state of each framebuffer: binding another
    // one, or setting a target's whole list of draw buffers, leaves the
    // cached single buffer untrue, and the next request must reach GL.
    void ForgetDrawBuffer() { m_drawBuffer = UNKNOWN_BUFFER; }
    void ForgetReadBuffer() { m_readBuffer = UNKNOWN_BUFFER; }
    static constexpr rhiRenderBuffer_t UNKNOWN_BUFFER = static_cast<rhiRenderBuffer_t>(-1);

    uint32 m_defaultFramebuffer = 0;  // rebound whenever the window becomes the target
    qelRHIViewport m_viewport = {};
    qelRHIViewport m_scissor = {};
    int32 m_backBufferWidth = 0;  // the current target: the window or the bound render target
    int32 m_backBufferHeight = 0;
    // What SetStencilFuncOp last gave the driver for each face.
    uint32 m_stencilRefBack = 0;
    uint32 m_stencilMaskBack = 0;
    uint32 m_stencilRefFront = 0;
    uint32 m_stencilMaskFront = 0;
    qelGLVertexAttrib m_vertexAttribs[MAX_VERTEX_ATTRIBS] = {};
    uint32 m_lastVertexBuffer = 0;
    uint32 m_lastIndexBuffer = 0;
    qelArray<qelSharedPtr<qelRHIUniformBuffer>> m_uniformBlocks;

private:
    void ResetRecord();
    void ApplyDriverDefaults();
    void SetCapability(bool& current, bool enable, uint32 capability);
    void SetStencilFaces(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask);
    void SetStencilOps(rhiStencilOp_t (&current)[3], uint32 face, rhiStencilOp_t fail, rhiStencilOp_t depthFail,
                       rhiStencilOp_t pass);
    // Makes sure a shader is current for a draw; false when none can be.
    bool EnsureShader();
    // Enables and points the elements' attributes, marking them used.
    void EnableAttributes(const qelRHIVertexLayoutElement* elements, int32 count, int32 stride, const void* base,
                          uint32 buffer, bool (&used)[MAX_VERTEX_ATTRIBS]);
    void DisableUnusedAttributes(const bool (&used)[MAX_VERTEX_ATTRIBS]);
    void DisableAttribute(int32 index);
};

// The state the interface runs on.
extern qelRHIStateGL g_rhiStateGL;

// Translations from the interface's enumerations to OpenGL's.
namespace qelGLTranslate {

uint32 CompareFunc(rhiCompareFunc_t func);
uint32 StencilOp(rhiStencilOp_t op);
uint32 SourceBlend(rhiBlendFactor_t factor);
uint32 DestBlend(rhiBlendFactor_t factor);
uint32 CullFace(rhiCullFace_t face);
uint32 PolygonMode(rhiPolygonMode_t mode);
uint32 RenderBuffer(rhiRenderBuffer_t buffer);
uint32 BufferBits(uint32 bufferBits);
uint32 Primitive(rhiPrimitive_t primitive);

// A vertex attribute type's GL form; GL type 0 and 0 components for types
// outside 1 to 13.
struct vertexAttribType_t {
    uint32 glType;
    int32 components;
    bool integer;     // specified with glVertexAttribIPointer
    bool normalized;
};
vertexAttribType_t VertexAttribType(int32 type);

}  // namespace qelGLTranslate
