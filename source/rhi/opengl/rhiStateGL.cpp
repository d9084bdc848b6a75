// The OpenGL state object: start-up, frame end, clears, framebuffer selection
// and pixel read-back.

#include "rhi/opengl/rhiStateGL.h"

#include <SDL2/SDL.h>

#include "core/cvar.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/pixelAlignmentGL.h"
#include "rhi/rhi.h"
#include "system/system.h"

constinit qelRHIStateGL g_rhiStateGL;

qelRHIStateGL::~qelRHIStateGL() {
    static auto* s_pAbandoned = new qelArray<qelSharedPtr<qelRHIUniformBuffer>>();
    *s_pAbandoned = std::move(m_uniformBlocks);
}

void qelRHIStateGL::GetWindowSize(int32& width, int32& height) { g_pSystem->GetWindowSize(width, height); }

void qelRHIStateGL::Init() {
    ResetRecord();
    qglClearDepth(1.0);
    qglClearStencil(0);
    SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    SetViewport2();
    SetScissorHelper();
    DisableVertexAttribs();
    for (qelGLVertexAttrib& attrib : m_vertexAttribs) attrib = qelGLVertexAttrib();
    m_uniformBlocks.Empty();

    Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    ApplyDriverDefaults();

    GLint framebuffer = 0;
    qglGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    m_defaultFramebuffer = static_cast<uint32>(framebuffer);
    ResetTextureUnits();
}

// The record as the driver defaults of ApplyDriverDefaults leave it. Depth
// function, polygon mode and stencil write mask keep their remembered values.
void qelRHIStateGL::ResetRecord() {
    m_bBlend = false;
    m_bDepthTest = false;
    m_bStencil = false;
    m_bScissor = false;
    m_bCull = true;
    m_blendSrcColor = RBF_SRC_ALPHA;
    m_blendDstColor = RBF_ONE_MINUS_SRC_ALPHA;
    m_blendSrcAlpha = RBF_ZERO;
    m_blendDstAlpha = RBF_ZERO;
    m_cullFace = RCM_BACK;
    m_depthMask = 1;
    m_colorMask = 1;
    m_fClearDepth = 1.0f;
    m_stencilFuncBack = RCF_ALWAYS;
    m_stencilFuncFront = RCF_ALWAYS;
    m_stencilRef = -1;
    for (int32 i = 0; i < 3; i++) {
        m_stencilOpBack[i] = RSO_KEEP;
        m_stencilOpFront[i] = RSO_KEEP;
    }
    m_stencilRefBack = m_stencilMaskBack = m_stencilRefFront = m_stencilMaskFront = 0xFFFFFFFFu;
    m_currentUnit = -1;
    m_boundFramebuffer = 0;
    m_drawBuffer = RTB_BACK;
    m_readBuffer = RTB_BACK;
    m_stateChanges = 0;
    m_textureBinds = 0;
    m_bufferBinds = 0;
    m_drawCalls = 0;
    for (bool& plane : m_clipPlanes) plane = false;
    for (bool& enabled : m_vertexAttribEnabled) enabled = false;
    m_lastVertexBuffer = 0;
    m_lastIndexBuffer = 0;
    GetWindowSize(m_backBufferWidth, m_backBufferHeight);
}

// Driver state to match the record; set directly, so none of it is counted.
void qelRHIStateGL::ApplyDriverDefaults() {
    qglDisable(GL_BLEND);
    qglDisable(GL_DEPTH_TEST);
    qglDisable(GL_STENCIL_TEST);
    qglEnable(GL_CULL_FACE);
    qglDisable(GL_SCISSOR_TEST);
    qglActiveTexture(GL_TEXTURE0);
    qglCullFace(GL_BACK);
    qglDepthFunc(GL_LEQUAL);
    qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    qglDepthMask(GL_TRUE);
    qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qglDepthRange(0.0, 1.0);
    qglDisable(GL_DITHER);
    qglDisable(GL_MULTISAMPLE);
    qglDrawBuffer(GL_BACK);
    qglReadBuffer(GL_BACK);
    for (int32 i = 0; i < MAX_CLIP_PLANES; i++) qglDisable(GL_CLIP_DISTANCE0 + i);
    // The context may be older than this record (the interface brought up
    // again on it): arrays a former draw left on would otherwise stay on
    // behind flags that say off, and feed stale vertices to every attribute
    // a later draw leaves to its constant.
    for (int32 i = 0; i < MAX_VERTEX_ATTRIBS; i++) qglDisableVertexAttribArray(static_cast<GLuint>(i));
}

int32 qelRHIStateGL::SwapBuffers() {
    SDL_Window* window = g_pSystem->GetWindow();
    if (window && SDL_GL_GetCurrentContext()) SDL_GL_SwapWindow(window);
    m_stateChanges = 0;
    m_textureBinds = 0;
    m_bufferBinds = 0;
    m_drawCalls = 0;
    return 0;
}

void qelRHIStateGL::Clear(uint32 bufferBits) {
    const qelRHIViewport scissor = m_scissor;
    const bool scissorWasOn = m_bScissor;
    // The clear covers the whole target: open the scissor to it, then put
    // test and rectangle back as they were.
    if (!scissorWasOn) SetScissor(true);
    SetScissorRect(0, 0, m_backBufferWidth, m_backBufferHeight);
    qglClear(qelGLTranslate::BufferBits(bufferBits));
    if (!scissorWasOn) SetScissor(false);
    SetScissorRect(scissor.x, scissor.y, scissor.width, scissor.height);
}

void qelRHIStateGL::PipelineSync() {
    if (r_gl_forcePipelineSync.GetBool()) qglFinish();
}

void qelRHIStateGL::SetClearColor(float red, float green, float blue, float alpha) {
    qglClearColor(red, green, blue, alpha);
}

void qelRHIStateGL::ResetTextureUnits() {
    static constexpr GLenum TARGETS[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_2D_MULTISAMPLE,
                                         GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BUFFER};
    // A texture left on another unit would still be sampled by a later
    // program reading that unit, even when it is that pass's render target.
    for (int32 unit = 1; unit < MAX_TEXTURE_UNITS; unit++) {
        if (m_textureUnits[unit].texture == 0) continue;
        SetActiveTextureUnit(unit);
        for (GLenum target : TARGETS) qglBindTexture(target, 0);
        m_textureUnits[unit].texture = 0;
    }
    SetActiveTextureUnit(0);
    m_textureUnits[0].texture = 0;
    for (GLenum target : TARGETS) qglBindTexture(target, 0);
}

void qelRHIStateGL::SetActiveTextureUnit(int32 unit) {
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || unit == m_currentUnit) return;
    qglActiveTexture(GL_TEXTURE0 + unit);
    m_stateChanges++;
    m_currentUnit = unit;
}

void qelRHIStateGL::SetViewport2() {
    int32 width = 0;
    int32 height = 0;
    GetWindowSize(width, height);
    SetViewport(0, 0, width, height);
}

void qelRHIStateGL::BindFramebuffer() {
    qglBindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    ForgetDrawBuffer();
    ForgetReadBuffer();
    SetDrawBuffer(RTB_BACK);
    SetReadBuffer(RTB_BACK);
    m_boundFramebuffer = 0;
    GetWindowSize(m_backBufferWidth, m_backBufferHeight);
}

void qelRHIStateGL::SetDrawBuffer(rhiRenderBuffer_t buffer) {
    if (buffer == m_drawBuffer) return;
    qglDrawBuffer(qelGLTranslate::RenderBuffer(buffer));
    m_drawBuffer = buffer;
    m_stateChanges++;
}

void qelRHIStateGL::SetReadBuffer(rhiRenderBuffer_t buffer) {
    if (buffer == m_readBuffer) return;
    qglReadBuffer(qelGLTranslate::RenderBuffer(buffer));
    m_readBuffer = buffer;
    m_stateChanges++;
}

void qelRHIStateGL::Flush() { qglFlush(); }

void qelRHIStateGL::ReadPixels(void** ppData, bool withAlpha) {
    qelPixelAlignmentScope alignment(GL_PACK_ALIGNMENT);
    qglFlush();
    // A null destination reads into the bound pixel-pack buffer.
    qglReadPixels(m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height, withAlpha ? GL_RGBA : GL_RGB,
                  GL_UNSIGNED_BYTE, ppData ? *ppData : nullptr);
}
