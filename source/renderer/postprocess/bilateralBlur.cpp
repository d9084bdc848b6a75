/*
 * Blurs a target in two full-screen stages, sideways into a temporary one and then vertically into
 * a new one that replaces the caller's. Both stages bind a depth texture beside the image. Init
 * finds the program and must run before Apply can do anything; with no usable program or no
 * target, Apply returns without drawing.
 */
#include "renderer/postprocess/bilateralBlur.h"

#include <algorithm>

#include "renderer/draw2D.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelPostProcessBilateralBlur g_postProcessBilateralBlur;

namespace {

constexpr int32 STAGE_HORIZONTAL = 0;
constexpr int32 STAGE_VERTICAL = 1;
// Deeper levels are not worth blurring at a smaller size than an eighth.
constexpr int32 DEEPEST_SHIFT = 3;

void DrawStage(qelRHIShader* program, qelRHIRenderTarget* into, qelRHITexture* depth, qelRHITexture* source,
               int32 stage) {
    qelRHIState* state = qelRHI::cState;
    Draw_BeginRenderTarget(into, 0.0f, 0.0f, 0.0f, 0.0f);
    state->SetActiveTextureUnit(1);
    state->BindTexture(depth);
    state->SetActiveTextureUnit(0);
    state->BindTexture(source);
    program->SetInt("uStage", stage);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

}  // namespace

void qelPostProcessBilateralBlur::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/bilateralBlur");
}

void qelPostProcessBilateralBlur::BlurredSize(int32 level, int32& width, int32& height) {
    const int32 m = std::max(level, 0);
    // Level 1 halves, 2 quarters, and 3 or more gives an eighth: at level 5, 1920x1080 becomes
    // 240x135. Negative levels keep the full size.
    const int32 shift = m > 2 ? DEEPEST_SHIFT : m;
    width >>= shift;
    height >>= shift;
}

void qelPostProcessBilateralBlur::Apply(qelRefCountPtr<qelRHIRenderTarget>& target, int32 level, float strides) {
    if (!PostProcess_ProgramUsable(m_pProgram) || !target.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    m_pProgram->Bind();
    m_pProgram->SetFloat("uStrides", strides);

    int32 width = target->m_width;
    int32 height = target->m_height;
    BlurredSize(level, width, height);

    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetBlend(true);

    // The depth must match the size drawn: the half-size copy serves every
    // downsized level.
    const qelRefCountPtr<qelRHITexture> depth(level != 0 ? g_pRenderScene->HalfDepthTexture()
                                                         : g_pRenderScene->GBufferTexture(GBUFFER_DEPTH));
    if (!depth.IsValid()) return;

    qelRefCountPtr<qelRHIRenderTarget> horizontal(PostProcess_PooledTarget(width, height));
    DrawStage(m_pProgram, horizontal.Get(), depth.Get(), target->m_colorTextures[0].Get(), STAGE_HORIZONTAL);

    // The first stage has already read the old target, so it is given up before one of the blurred
    // size is taken.
    target->Detach(0);
    target = nullptr;
    target = PostProcess_PooledTarget(width, height);
    // The caller's reference now holds this target, which is smaller than the one passed in when
    // level is above 0.
    DrawStage(m_pProgram, target.Get(), depth.Get(), horizontal->m_colorTextures[0].Get(), STAGE_VERTICAL);

    horizontal->Detach(0);
    horizontal = nullptr;
    qelRenderScene_SetSceneViewport();
}
