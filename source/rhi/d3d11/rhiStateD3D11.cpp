// The Direct3D 11 state: start-up defaults, presentation, the recording
// setters, viewport and scissor.

#include "rhi/d3d11/rhiStateD3D11.h"

#include <SDL2/SDL_video.h>

#include <cassert>

#include "core/assert.h"
#include "core/cvar.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/rhi.h"
#include "system/system.h"

extern qelCvar v_vsync;

qelRHIStateD3D11 g_rhiStateD3D11;

namespace {

constexpr uint32 TEXTURE_ID_GRANULARITY = 64;

}  // namespace

qelRHIStateD3D11::qelRHIStateD3D11() : m_textureIds(TEXTURE_ID_GRANULARITY) {}

qelRHIStateD3D11::~qelRHIStateD3D11() {
    m_pCurrentRenderTarget.Release();
    m_pBackBufferRenderTarget.Release();
    m_pStreamVertexBuffer.Release();
    m_pStreamIndexBuffer.Release();
    for (qelRefCountPtr<qelRHITexture>& texture : m_boundTextures) texture.Release();
    m_uniformBuffers.Free();
    m_textureIds.Empty();
}

void qelRHIStateD3D11::GetWindowSize(int32& width, int32& height) {
    width = 0;
    height = 0;
    if (SDL_Window* window = g_pSystem->GetWindow()) SDL_GetWindowSize(window, &width, &height);
}

void qelRHIStateD3D11::Init() {
    // The old targets go first: their textures give back their names before
    // the table is emptied, so none can free a name handed out below.
    m_pCurrentRenderTarget.Release();
    m_pBackBufferRenderTarget.Release();
    SetDefaults();

    int32 width = 0;
    int32 height = 0;
    GetWindowSize(width, height);
    SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    SetViewport(0, 0, width, height);
    SetScissorRect(0, 0, width, height);
    ResetTextureUnits();
    CreateBackBufferTarget();
}

// Depth function and polygon mode keep whatever they were.
void qelRHIStateD3D11::SetDefaults() {
    m_bBlend = false;
    m_blendSrcColor = RBF_SRC_ALPHA;
    m_blendDstColor = RBF_ONE_MINUS_SRC_ALPHA;
    m_blendSrcAlpha = RBF_ZERO;
    m_blendDstAlpha = RBF_ZERO;
    m_bDepthTest = false;
    m_depthMask = 1;
    m_bStencil = false;
    m_stencilMask = 255;
    m_stencilReadMask = 255;
    m_stencilFuncBack = RCF_ALWAYS;
    m_stencilFuncFront = RCF_ALWAYS;
    for (int32 i = 0; i < 3; i++) {
        m_stencilOpBack[i] = RSO_KEEP;
        m_stencilOpFront[i] = RSO_KEEP;
    }
    m_stencilRef = -1;
    m_bCull = true;
    m_cullFace = RCM_BACK;
    m_bScissor = false;
    m_colorMask = 1;
    for (bool& plane : m_clipPlanes) plane = false;
    m_drawCalls = 0;
    m_currentUnit = -1;
    m_fClearDepth = 1.0f;
    m_clearStencil = 0;
    m_fDepthNear = 0.0f;
    m_fDepthFar = 1.0f;
    m_textureIds.Empty();
    m_uniformBuffers.Clear();
    for (bool& enabled : m_vertexAttribEnabled) enabled = false;
    m_boundFramebuffer = 0;
    m_drawBuffer = RTB_BACK;
    m_readBuffer = RTB_BACK;
}

int32 qelRHIStateD3D11::SwapBuffers() {
    qelAssert(QELCTXDX11(qelRHI::cCtx)->SwapChain());
    IDXGISwapChain* swapChain = QELCTXDX11(qelRHI::cCtx)->SwapChain();
    if (!swapChain) return 0;

    // -1 (adaptive) presents without waiting here.
    const HRESULT result = swapChain->Present(v_vsync.GetInt() > 0 ? 1 : 0, 0);
    if (FAILED(result)) D3D11_ReportError("Error", result, __FILE__, __LINE__);
    // Swaps the window's OpenGL buffers when the system holds a context.
    g_pSystem->SwapBuffers();

    m_stateChanges = 0;
    m_textureBinds = 0;
    m_bufferBinds = 0;
    m_drawCalls = 0;
    return 0;
}

void qelRHIStateD3D11::SetClearColor(float red, float green, float blue, float alpha) {
    m_clearColor[0] = red;
    m_clearColor[1] = green;
    m_clearColor[2] = blue;
    m_clearColor[3] = alpha;
}

void qelRHIStateD3D11::SetBlendFunc(rhiBlendFactor_t srcColor, rhiBlendFactor_t dstColor, rhiBlendFactor_t srcAlpha,
                                    rhiBlendFactor_t dstAlpha) {
    m_blendSrcColor = srcColor;
    m_blendDstColor = dstColor;
    m_blendSrcAlpha = srcAlpha;
    m_blendDstAlpha = dstAlpha;
}

// The flags reach no Direct3D state.
void qelRHIStateD3D11::SetClipPlane(int32 clipNum, bool enable) {
    assert(clipNum >= 0 && clipNum < MAX_CLIP_PLANES);
    if (clipNum < 0 || clipNum >= MAX_CLIP_PLANES) return;
    m_clipPlanes[clipNum] = enable;
}

void qelRHIStateD3D11::SetDepthRange(float zNear, float zFar) {
    m_fDepthNear = zNear;
    m_fDepthFar = zFar;
}

void qelRHIStateD3D11::SetStencilFuncOp(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask,
                                        rhiStencilOp_t backFail, rhiStencilOp_t backDepthFail,
                                        rhiStencilOp_t backPass, rhiStencilOp_t frontFail,
                                        rhiStencilOp_t frontDepthFail, rhiStencilOp_t frontPass) {
    m_stencilFuncBack = backFunc;
    m_stencilFuncFront = frontFunc;
    m_stencilRef = ref;
    m_stencilReadMask = static_cast<int32>(mask & 0xFF);
    m_stencilOpBack[0] = backFail;
    m_stencilOpBack[1] = backDepthFail;
    m_stencilOpBack[2] = backPass;
    m_stencilOpFront[0] = frontFail;
    m_stencilOpFront[1] = frontDepthFail;
    m_stencilOpFront[2] = frontPass;
}

// The interface counts y from the bottom, Direct3D from the top.
void qelRHIStateD3D11::SetViewport(int32 x, int32 y, int32 width, int32 height) {
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    GetWindowSize(windowWidth, windowHeight);
    const D3D11_VIEWPORT viewport = {static_cast<float>(x),     static_cast<float>(windowHeight - y - height),
                                     static_cast<float>(width), static_cast<float>(height),
                                     m_fDepthNear,              m_fDepthFar};
    qelRHIContextD3D11::Context()->RSSetViewports(1, &viewport);
    m_viewport = {x, y, width, height};
}

void qelRHIStateD3D11::SetViewport2() {
    int32 width = 0;
    int32 height = 0;
    GetWindowSize(width, height);
    SetViewport(0, 0, width, height);
}

// Flipped within the current viewport's height; ignored while the scissor is off.
void qelRHIStateD3D11::SetScissorRect(int32 x, int32 y, int32 width, int32 height) {
    if (!m_bScissor) return;
    const int32 viewportHeight = m_viewport.height;
    const D3D11_RECT rect = {x, viewportHeight - y - height, x + width, viewportHeight - y};
    qelRHIContextD3D11::Context()->RSSetScissorRects(1, &rect);
    m_scissor = {x, y, width, height};
}

void qelRHIStateD3D11::SetScissorHelper() {
    int32 width = 0;
    int32 height = 0;
    GetWindowSize(width, height);
    SetScissorRect(0, 0, width, height);
}

// Turning the scissor off applies the whole-window rectangle while the test
// is still on; turning it on again keeps that rectangle until a new one is set.
void qelRHIStateD3D11::SetScissor(bool enable) {
    if (enable == m_bScissor) return;
    if (!enable) SetScissorHelper();
    m_bScissor = enable;
}
