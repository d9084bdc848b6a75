// The OpenGL state's fixed-function setters. A cached setter skips the driver
// call when the record already holds the value; a counted one adds one state
// change for every call it makes.

#include <cassert>

#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiStateGL.h"

namespace qelGLTranslate {

// The enum value is the table index, so the table must stay in the order of rhiCompareFunc_t. A
// value outside 0 to 7 becomes GL_ALWAYS, a test that rejects nothing.
uint32 CompareFunc(rhiCompareFunc_t func) {
    static constexpr GLenum FUNCS[] = {GL_LEQUAL, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL,
                                       GL_GREATER, GL_LESS, GL_ALWAYS, GL_NEVER};
    return func >= 0 && func < 8 ? FUNCS[func] : GL_ALWAYS;
}

// Indexed by the enum value like CompareFunc; unknown operations become GL_KEEP, which leaves the
// stencil contents alone.
uint32 StencilOp(rhiStencilOp_t op) {
    static constexpr GLenum OPS[] = {GL_REPLACE, GL_KEEP, GL_INCR, GL_DECR, GL_ZERO};
    return op >= 0 && op < 5 ? OPS[op] : GL_KEEP;
}

// Differs from DestBlend only in entries 2 and 3. The same enum value there means the colour of
// the opposite side: the destination colour for a source factor, the source colour for a
// destination factor.
uint32 SourceBlend(rhiBlendFactor_t factor) {
    static constexpr GLenum FACTORS[] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                         GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    return factor >= 0 && factor < 8 ? FACTORS[factor] : GL_ZERO;
}

uint32 DestBlend(rhiBlendFactor_t factor) {
    static constexpr GLenum FACTORS[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                         GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    return factor >= 0 && factor < 8 ? FACTORS[factor] : GL_ZERO;
}

// Returns 0, which is no GL face, for a value outside the three cases.
uint32 CullFace(rhiCullFace_t face) {
    switch (face) {
        case RCM_FRONT: return GL_FRONT;
        case RCM_BACK: return GL_BACK;
        case RCM_FRONT_AND_BACK: return GL_FRONT_AND_BACK;
    }
    return 0;
}

// Modes other than line and point are drawn filled.
uint32 PolygonMode(rhiPolygonMode_t mode) {
    if (mode == RPM_LINE) return GL_LINE;
    if (mode == RPM_POINT) return GL_POINT;
    return GL_FILL;
}

uint32 RenderBuffer(rhiRenderBuffer_t buffer) {
    switch (buffer) {
        case RTB_FRONT: return GL_FRONT;
        case RTB_BACK: return GL_BACK;
        case RTB_COLOR0:
        case RTB_COLOR1:
        case RTB_COLOR2:
        // Relies on the four colour values being consecutive in both enums: RTB_COLOR2 is 2 above
        // RTB_COLOR0 and gives GL_COLOR_ATTACHMENT0 + 2.
        case RTB_COLOR3: return GL_COLOR_ATTACHMENT0 + (buffer - RTB_COLOR0);
        case RTB_DEPTH: return GL_DEPTH_ATTACHMENT;
        case RTB_STENCIL: return GL_STENCIL_ATTACHMENT;
        case RTB_DEPTHSTENCIL: return GL_DEPTH_STENCIL_ATTACHMENT;
        case RTB_NONE: break;
    }
    return GL_NONE;
}

// Translates flag by flag, so flags can be combined and unknown ones are dropped. The framebuffer
// blits use the result as their mask.
uint32 BufferBits(uint32 bufferBits) {
    uint32 bits = 0;
    if (bufferBits & RBB_COLOR) bits |= GL_COLOR_BUFFER_BIT;
    if (bufferBits & RBB_DEPTH) bits |= GL_DEPTH_BUFFER_BIT;
    if (bufferBits & RBB_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
    return bits;
}

}  // namespace qelGLTranslate

// Shared path for the on/off switches. The caller passes the record by reference together with the
// GL capability it mirrors, and the two must belong together. Code that calls glEnable or
// glDisable directly for one of these capabilities leaves the record stale, and a later request
// may then be skipped.
void qelRHIStateGL::SetCapability(bool& current, bool enable, uint32 capability) {
    if (current == enable) return;
    if (enable) {
        qglEnable(capability);
    } else {
        qglDisable(capability);
    }
    current = enable;
    m_stateChanges++;
}

void qelRHIStateGL::SetBlend(bool enable) { SetCapability(m_bBlend, enable, GL_BLEND); }

void qelRHIStateGL::SetDepthTest(bool enable) { SetCapability(m_bDepthTest, enable, GL_DEPTH_TEST); }

void qelRHIStateGL::SetCull(bool enable) { SetCapability(m_bCull, enable, GL_CULL_FACE); }

void qelRHIStateGL::SetScissor(bool enable) { SetCapability(m_bScissor, enable, GL_SCISSOR_TEST); }

void qelRHIStateGL::SetStencil(bool enable) { SetCapability(m_bStencil, enable, GL_STENCIL_TEST); }

// The record keeps the interface value, not the GL constant, so the comparison costs no
// translation.
void qelRHIStateGL::SetDepthFunc(rhiCompareFunc_t func) {
    if (func == m_depthFunc) return;
    qglDepthFunc(qelGLTranslate::CompareFunc(func));
    m_depthFunc = func;
    m_stateChanges++;
}

void qelRHIStateGL::SetBlendFunc(rhiBlendFactor_t srcColor, rhiBlendFactor_t dstColor, rhiBlendFactor_t srcAlpha,
                                 rhiBlendFactor_t dstAlpha) {
    // All four factors must match before the call is skipped, because either GL call below
    // replaces the colour and alpha factors together.
    if (srcColor == m_blendSrcColor && dstColor == m_blendDstColor && srcAlpha == m_blendSrcAlpha &&
        dstAlpha == m_blendDstAlpha) {
        return;
    }
    // Both alpha factors zero: the colour factors also apply to alpha.
    if (srcAlpha == RBF_ZERO && dstAlpha == RBF_ZERO) {
        qglBlendFunc(qelGLTranslate::SourceBlend(srcColor), qelGLTranslate::DestBlend(dstColor));
    } else {
        qglBlendFuncSeparate(qelGLTranslate::SourceBlend(srcColor), qelGLTranslate::DestBlend(dstColor),
                             qelGLTranslate::SourceBlend(srcAlpha), qelGLTranslate::DestBlend(dstAlpha));
    }
    // The factors are stored as requested, including a zero alpha pair that GL did not receive as
    // such, so that an identical request matches next time.
    m_blendSrcColor = srcColor;
    m_blendDstColor = dstColor;
    m_blendSrcAlpha = srcAlpha;
    m_blendDstAlpha = dstAlpha;
    m_stateChanges++;
}

void qelRHIStateGL::SetCullFace(rhiCullFace_t face) {
    if (face == m_cullFace) return;
    qglCullFace(qelGLTranslate::CullFace(face));
    m_cullFace = face;
    m_stateChanges++;
}

void qelRHIStateGL::SetPolygonMode(rhiPolygonMode_t mode) {
    if (mode == m_polygonMode) return;
    // Both faces are set at once because core profile contexts accept no other face value here.
    qglPolygonMode(GL_FRONT_AND_BACK, qelGLTranslate::PolygonMode(mode));
    m_polygonMode = mode;
    m_stateChanges++;
}

void qelRHIStateGL::SetDepthMask(int32 mask) {
    if (mask == m_depthMask) return;
    // Only 1 enables depth writes; other values disable them. The mask also governs depth clears,
    // so clearing depth needs it on.
    qglDepthMask(mask == 1 ? GL_TRUE : GL_FALSE);
    m_depthMask = mask;
    m_stateChanges++;
}

void qelRHIStateGL::SetColorMask(int32 mask) {
    if (mask == m_colorMask) return;
    // The four channels switch together; there is no way to mask a single one here. As the record
    // holds the raw value, going from 0 to 2 still makes a call, although both mean off.
    const GLboolean on = mask == 1 ? GL_TRUE : GL_FALSE;
    qglColorMask(on, on, on, on);
    m_colorMask = mask;
    m_stateChanges++;
}

// This is the write mask for both faces. The mask given to SetStencilFaces is a different one,
// applied when the reference and the stored value are compared.
void qelRHIStateGL::SetStencilMask(uint32 mask) {
    if (mask == m_stencilMask) return;
    qglStencilMask(mask);
    m_stencilMask = mask;
    m_stateChanges++;
}

void qelRHIStateGL::SetClipPlane(int32 clipNum, bool enable) {
    assert(clipNum >= 0 && clipNum < MAX_CLIP_PLANES);
    // Repeats the assertion for builds where assert is compiled out, since a bad index would reach
    // beyond m_clipPlanes.
    if (clipNum < 0 || clipNum >= MAX_CLIP_PLANES) return;
    SetCapability(m_clipPlanes[clipNum], enable, GL_CLIP_DISTANCE0 + clipNum);
}

// Neither cached nor counted: each call reaches the driver, as with the depth range and the
// stencil clear value.
void qelRHIStateGL::SetLineWidth(float width) { qglLineWidth(width); }

void qelRHIStateGL::SetDepthRange(float zNear, float zFar) { qglDepthRange(zNear, zFar); }

void qelRHIStateGL::SetClearDepth(float depth) {
    // A NaN never equals, so it always reaches the driver.
    if (depth == m_fClearDepth) return;
    qglClearDepth(depth);
    m_fClearDepth = depth;
    m_stateChanges++;
}

void qelRHIStateGL::SetViewport(int32 x, int32 y, int32 width, int32 height) {
    qglViewport(x, y, width, height);
    // The rectangle is recorded for others to read but not compared, so repeated calls still reach
    // the driver.
    m_viewport = {x, y, width, height};
}

void qelRHIStateGL::SetScissorRect(int32 x, int32 y, int32 width, int32 height) {
    // While the scissor test is off the rectangle is dropped, not kept for later. Callers must
    // enable the test with SetScissor first and set the rectangle afterwards.
    if (!m_bScissor) return;
    if (x == m_scissor.x && y == m_scissor.y && width == m_scissor.width && height == m_scissor.height) return;
    qglScissor(x, y, width, height);
    m_scissor = {x, y, width, height};
}

// Covers the whole current surface. BindRenderTarget stores the target's size in these two fields,
// so with a target bound the rectangle follows the target and not the window. Like SetScissorRect,
// it does nothing while the test is off.
void qelRHIStateGL::SetScissorHelper() { SetScissorRect(0, 0, m_backBufferWidth, m_backBufferHeight); }

void qelRHIStateGL::SetClearStencil(int32 value) { qglClearStencil(value); }

// Arguments name the back face before the front one. Each face has its own records for function
// and operations, so one call adds between 0 and 4 state changes.
void qelRHIStateGL::SetStencilFuncOp(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask,
                                     rhiStencilOp_t backFail, rhiStencilOp_t backDepthFail, rhiStencilOp_t backPass,
                                     rhiStencilOp_t frontFail, rhiStencilOp_t frontDepthFail,
                                     rhiStencilOp_t frontPass) {
    SetStencilFaces(backFunc, frontFunc, ref, mask);
    SetStencilOps(m_stencilOpBack, GL_BACK, backFail, backDepthFail, backPass);
    SetStencilOps(m_stencilOpFront, GL_FRONT, frontFail, frontDepthFail, frontPass);
}

void qelRHIStateGL::SetStencilFaces(rhiCompareFunc_t backFunc, rhiCompareFunc_t frontFunc, int32 ref, uint32 mask) {
    // The records are unsigned, so the reference is converted once for comparing; -1 becomes
    // 0xFFFFFFFF on both sides and still matches. GL receives the signed original.
    const uint32 reference = static_cast<uint32>(ref);
    if (backFunc != m_stencilFuncBack || reference != m_stencilRefBack || mask != m_stencilMaskBack) {
        qglStencilFuncSeparate(GL_BACK, qelGLTranslate::CompareFunc(backFunc), ref, mask);
        m_stencilFuncBack = backFunc;
        m_stencilRefBack = reference;
        m_stencilMaskBack = mask;
        m_stateChanges++;
    }
    // Checked apart from the back face, so a change to one face alone costs one driver call.
    if (frontFunc != m_stencilFuncFront || reference != m_stencilRefFront || mask != m_stencilMaskFront) {
        qglStencilFuncSeparate(GL_FRONT, qelGLTranslate::CompareFunc(frontFunc), ref, mask);
        m_stencilFuncFront = frontFunc;
        m_stencilRefFront = reference;
        m_stencilMaskFront = mask;
        m_stateChanges++;
    }
    m_stencilRef = ref;
}

// The record passed as current must be the one for face. Its three entries are stencil fail, depth
// fail and pass, the order glStencilOpSeparate takes them in. The array reference makes the
// compiler insist on exactly three entries.
void qelRHIStateGL::SetStencilOps(rhiStencilOp_t (&current)[3], uint32 face, rhiStencilOp_t fail,
                                  rhiStencilOp_t depthFail, rhiStencilOp_t pass) {
    if (current[0] == fail && current[1] == depthFail && current[2] == pass) return;
    current[0] = fail;
    current[1] = depthFail;
    current[2] = pass;
    qglStencilOpSeparate(face, qelGLTranslate::StencilOp(fail), qelGLTranslate::StencilOp(depthFail),
                         qelGLTranslate::StencilOp(pass));
    m_stateChanges++;
}
