#pragma once
// Render state, resource creation and drawing. The state object remembers in
// its render-state record what the back end last applied (or will apply at the
// next draw), so a setter called with the value in force costs nothing. It
// also owns one list per resource kind and the frame's statistics counters,
// which SwapBuffers zeroes; the statistics overlay reads both directly.

#include "core/types.h"
#include "framework/sharedPtr.h"
#include "rhi/rhiEnums.h"
#include "rhi/rhiResources.h"

// One vertex attribute as a draw sees it.
struct qelRHIVertexLayoutElement {
    int32 attribute;  // 0 to 15
    int32 type;       // 1 to 13, see the back end's attribute types
    uint64 offset;    // byte offset within the vertex
};

// One vertex stream of DrawVertexLayoutSet.
struct qelRHIVertexLayoutSet {
    const qelRHIVertexLayoutElement* pLayoutInfo;
    qelRHIBuffer** ppVertexBuffer;  // the variable that holds the stream's buffer
    uint32 elementCount;
    uint64 reserved;  // callers set 0
};

struct qelRHIViewport {
    int32 x;
    int32 y;
    int32 width;
    int32 height;
};

class qelRHIState {
public:
    constexpr qelRHIState() = default;
    virtual ~qelRHIState() = default;

    qelRHIState(const qelRHIState&) = delete;
    qelRHIState& operator=(const qelRHIState&) = delete;

    virtual void Init() = 0;
    // Presents the frame and zeroes the four counters; answers 0.
    virtual int32 SwapBuffers() = 0;
    // Always clears the whole target, whatever the scissor rectangle.
    virtual void Clear(uint32 bufferBits) = 0;
    // Waits for the GPU when r_gl_forcePipelineSync is set.
    virtual void PipelineSync() = 0;
    virtual void SetClearColor(float red, float green, float blue, float alpha) = 0;
    // Unit 0 becomes active, every unit's binding is forgotten.
    virtual void ResetTextureUnits() = 0;
    virtual void SetBlend(bool enable) = 0;
    virtual void SetDepthTest(bool enable) = 0;
    virtual void SetDepthFunc(rhiCompareFunc_t func) = 0;
    virtual void SetBlendFunc(rhiBlendFactor_t srcColor, rhiBlendFactor_t dstColor, rhiBlendFactor_t srcAlpha,
                              rhiBlendFactor_t dstAlpha) = 0;
    virtual void SetCull(bool enable) = 0;
    virtual void SetCullFace(rhiCullFace_t face) = 0;
    virtual void SetPolygonMode(rhiPolygonMode_t mode) = 0;
    // 1 = depth writes on.
    virtual void SetDepthMask(int32 mask) = 0;
    // 1 = all four channels on, anything else all off.
    virtual void SetColorMask(int32 mask) = 0;
    virtual void SetStencilMask(uint32 mask) = 0;
    virtual void SetClipPlane(int32 clipNum, bool enable) = 0;
    virtual void SetLineWidth(float width) = 0;
    virtual void SetDepthRange(float zNear, float zFar) = 0;
    virtual void SetClearDepth(float depth) = 0;
    // Units 0 to 3; other values are ignored.
    virtual void SetActiveTextureUnit(int32 unit) = 0;
    virtual void SetViewport(int32 x, int32 y, int32 width, int32 height) = 0;
    virtual void SetScissor(bool enable) = 0;
    // Ignored while the scissor test is off.
    virtual void SetScissorRect(int32 x, int32 y, int32 width, int32 height) = 0;
    // Scissor rectangle = the whole current target.
    virtual void SetScissorHelper() = 0;
    virtual void SetStencil(bool enable) = 0;
    virtual void SetClearStencil(int32 value) = 0;
    // The first function and three operations apply to back faces, the
    // second function and last three to front faces.
    virtual void SetStencilFuncOp(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask,
                                  rhiStencilOp_t backFail, rhiStencilOp_t backDepthFail, rhiStencilOp_t backPass,
                                  rhiStencilOp_t frontFail, rhiStencilOp_t frontDepthFail,
                                  rhiStencilOp_t frontPass) = 0;
    // Viewport = (0, 0, window width, window height).
    virtual void SetViewport2() = 0;
    // The window's framebuffer, drawing to and reading from its back buffer.
    virtual void BindFramebuffer() = 0;
    virtual void SetDrawBuffers(qelRHIRenderTarget* target) = 0;
    virtual void SetDrawBuffer(rhiRenderBuffer_t buffer) = 0;
    virtual void SetReadBuffer(rhiRenderBuffer_t buffer) = 0;
    virtual void DisableVertexAttribs() = 0;
    // The value a vertex attribute without an array gives every vertex.
    virtual void SetConstantAttribute(int32 attribute, const float* xyzw) {}
    virtual qelRHI1DTexture* Create1DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                             rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                             uint32 attributes, int32 width) = 0;
    // Data may be null.
    virtual qelRHI2DTexture* Create2DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                             rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                             uint32 attributes, int32 width, int32 height, int32 samples) = 0;
    virtual qelRHI3DTexture* Create3DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                             rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                             uint32 attributes, int32 width, int32 height, int32 depth) {
        return nullptr;
    }
    // Six face pointers, +X, -X, +Y, -Y, +Z, -Z.
    virtual qelRHICubeMapTexture* CreateCubeMapTexture(const void* const* faces, rhiTextureWrap_t wrap,
                                                       rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                                       rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                                                       int32 height) {
        return nullptr;
    }
    virtual void BindTexture(qelRHITexture* texture) = 0;
    virtual void BindTextureBuffer(qelRHIBuffer* buffer) {}
    virtual void UnbindTexture(qelRHITexture* texture) = 0;
    virtual void UnbindTextureBuffer(qelRHIBuffer* buffer) {}
    virtual qelRHIBuffer* CreateVertexBuffer(const void* data, uint32 count, uint32 stride,
                                             rhiBufferUsage_t usage) = 0;
    // Stride 2 means 16-bit indices, any other 32-bit.
    virtual qelRHIBuffer* CreateIndexBuffer(const void* data, uint32 count, uint32 stride,
                                            rhiBufferUsage_t usage) = 0;
    // Unpack: a buffer for uploads to textures; otherwise one for framebuffer reads.
    virtual qelRHIBuffer* CreatePixelBuffer(const void* data, uint32 size, rhiBufferUsage_t usage, bool unpack) = 0;
    virtual qelRHIBuffer* CreateTextureBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage,
                                              rhiPixelFormat_t pixelFormat) {
        return nullptr;
    }
    virtual qelSharedPtr<qelRHIUniformBuffer> CreateUniformBuffer(const char* name, uint32 size,
                                                                  rhiBufferUsage_t usage,
                                                                  qelRHIUniformBuffer::getMemberFunc_t getMembers) = 0;
    // From client memory.
    virtual void DrawElements(rhiPrimitive_t primitive, const void* pVertices, const void* pIndices, int32 nVertices,
                              int32 nIndices, const qelRHIVertexLayoutElement* elements, int32 elementCount,
                              int32 stride, int32 indexSize) = 0;
    // An index count of 0 draws the whole index buffer.
    virtual void DrawVertexLayoutSet(rhiPrimitive_t primitive, const qelRHIVertexLayoutSet* sets, int32 setCount,
                                     qelRHIBuffer* indexBuffer, int32 indexCount, int32 firstIndex) {}
    virtual void DrawVertexLayout(rhiPrimitive_t primitive, qelRHIBuffer* vertexBuffer, qelRHIBuffer* indexBuffer,
                                  const qelRHIVertexLayoutElement* elements, int32 elementCount, int32 indexCount,
                                  int32 firstIndex) = 0;
    virtual qelRHIRenderTarget* CreateRenderTarget(int32 width, int32 height, uint32 bufferBits, int32 samples) = 0;
    virtual void BindRenderTarget(qelRHIRenderTarget* target) = 0;
    // Back to the window's framebuffer.
    virtual void UnbindRenderTarget() = 0;
    virtual void Flush() {}
    virtual void BlitToBackBuffer(qelRHIRenderTarget* target, int32 attachment, uint32 bufferBits, int32 x0,
                                  int32 y0, int32 x1, int32 y1, int32 x2, int32 y2, int32 x3, int32 y3) = 0;
    // Reads the current viewport as 8-bit RGB or RGBA into the memory *ppData
    // points to.
    virtual void ReadPixels(void** ppData, bool withAlpha) = 0;
    virtual qelRHIOcclusionQuery* CreateOcclusionQuery() = 0;
    virtual qelRHITimerQuery* CreateTimerQuery() { return nullptr; }
    virtual const qelRHIViewport* GetViewport() = 0;

    // The render-state record (values set by the back end's Init).
    bool m_bBlend = false;
    rhiBlendFactor_t m_blendSrcColor = RBF_ZERO;
    rhiBlendFactor_t m_blendDstColor = RBF_ZERO;
    rhiBlendFactor_t m_blendSrcAlpha = RBF_ZERO;
    rhiBlendFactor_t m_blendDstAlpha = RBF_ZERO;

    bool m_bDepthTest = false;
    float m_fClearDepth = 0.0f;
    rhiCompareFunc_t m_depthFunc = RCF_LEQUAL;
    rhiPolygonMode_t m_polygonMode = RPM_FILL;
    int32 m_depthMask = 0;
    bool m_bStencil = false;
    uint32 m_stencilMask = 0;

    rhiCompareFunc_t m_stencilFuncBack = RCF_LEQUAL;
    rhiCompareFunc_t m_stencilFuncFront = RCF_LEQUAL;
    int32 m_stencilRef = 0;
    rhiStencilOp_t m_stencilOpBack[3] = {};   // stencil fail, depth fail, pass
    rhiStencilOp_t m_stencilOpFront[3] = {};

    struct textureUnit_t {
        uint32 texture;  // name bound on the unit, 0 = none
        uint32 spare;
    };
    textureUnit_t m_textureUnits[MAX_TEXTURE_UNITS] = {};

    qelRefResourceList m_textures;
    int32 m_currentUnit = 0;  // -1 = none chosen
    int32 m_textureBinds = 0;

    bool m_bCull = false;
    bool m_bScissor = false;
    int32 m_colorMask = 0;
    rhiCullFace_t m_cullFace = static_cast<rhiCullFace_t>(0);
    int32 m_stateChanges = 0;
    bool m_vertexAttribEnabled[MAX_VERTEX_ATTRIBS] = {};
    int32 m_drawCalls = 0;
    bool m_clipPlanes[MAX_CLIP_PLANES] = {};

    qelRefResourceList m_occlusionQueries;
    qelRefResourceList m_timerQueries;
    uint32 m_boundFramebuffer = 0;  // 0 = the window
    rhiRenderBuffer_t m_drawBuffer = RTB_NONE;
    rhiRenderBuffer_t m_readBuffer = RTB_NONE;

    qelRefResourceList m_renderTargets;
    qelRefResourceList m_vertexBuffers;
    qelRefResourceList m_indexBuffers;
    qelRefResourceList m_pixelBuffers;
    qelRefResourceList m_textureBuffers;
    qelRefResourceList m_uniformBlockBuffers;
    int32 m_bufferBinds = 0;
};
