/*
 * Smooths jagged edges in the scene colour with three full-screen draws, each feeding the next.
 * Apply finds edges in the scene colour, turns them into blend weights with the help of two lookup
 * images, and mixes neighbouring pixels by those weights into a temporary target that is copied
 * back to the scene. The edge and weight targets are taken from the pool for one call, while the
 * lookup images stay loaded across Shutdown. Nothing is drawn unless the mode is selected and all
 * three programs are usable.
 */
#include "renderer/postprocess/smaa.h"

#include <cstdlib>

#include "renderer/draw2D.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelPostProcessSMAA g_postProcessSMAA;

namespace {

constexpr int32 ANTIALIAS_SMAA = 2;
constexpr const char* AREA_TEXTURE = "progs/SMAA/smaa_area.png";
constexpr const char* SEARCH_TEXTURE = "progs/SMAA/smaa_search.png";

// The lookup images outlive Shutdown; they go at exit, before the static
// objects they refer to (the texture lists, the GL state) are destroyed.
void ReleaseLookupTexturesAtExit() { g_postProcessSMAA.ReleaseLookupTextures(); }

// An empty reference gives null here instead of being dereferenced.
qelRHITexture* GPUTexture(const qelRefCountPtr<qelTexture>& texture) {
    return texture.IsValid() ? texture->m_pTexture.Get() : nullptr;
}

// A scene-size target with a pooled RGBA8 linear texture, bound and cleared.
qelRHIRenderTarget* BeginSceneSizeTarget(qelRefCountPtr<qelRHIRenderTarget>& target) {
    // The caller's reference keeps the target alive; the raw pointer returned below is good only
    // as long as that reference is held.
    target = PostProcess_PooledTarget(g_sceneRenderSize.width, g_sceneRenderSize.height);
    Draw_BeginRenderTarget(target.Get(), 0.0f, 0.0f, 0.0f, 0.0f);
    return target.Get();
}

}  // namespace

void qelPostProcessSMAA::Init() {
    m_pEdgeDetectionProgram = qelRHI::cShaderManager->FindShader("progs/SMAA/SMAA_edgeDetection");
    m_pBlendWeightsProgram = qelRHI::cShaderManager->FindShader("progs/SMAA/SMAA_blendWeights");
    m_pNeighborhoodBlendingProgram = qelRHI::cShaderManager->FindShader("progs/SMAA/SMAA_neighborhoodBlending");
    static bool s_bExitHandler = false;
    // atexit answers 0 on success, so the flag is set only once the handler is registered. Later
    // calls of Init then skip it, while a failed registration is tried again.
    if (!s_bExitHandler) s_bExitHandler = std::atexit(ReleaseLookupTexturesAtExit) == 0;
    m_areaTexture = g_pRenderResources->LoadTextureFromFile(AREA_TEXTURE, RTW_CLAMP, RTF_LINEAR);
    m_searchTexture = g_pRenderResources->LoadTextureFromFile(SEARCH_TEXTURE, RTW_CLAMP, RTF_LINEAR);
}

void qelPostProcessSMAA::Shutdown() {
    DestroyProgram(m_pBlendWeightsProgram);
    DestroyProgram(m_pEdgeDetectionProgram);
    DestroyProgram(m_pNeighborhoodBlendingProgram);
    DestroyProgram(m_pProgram);
}

void qelPostProcessSMAA::ReleaseLookupTextures() {
    m_areaTexture.Release();
    m_searchTexture.Release();
}

bool qelPostProcessSMAA::ProgramsUsable() const {
    // Checked together before the first draw, because each stage needs the output of the one
    // before it.
    return PostProcess_ProgramUsable(m_pEdgeDetectionProgram) && PostProcess_ProgramUsable(m_pBlendWeightsProgram) &&
           PostProcess_ProgramUsable(m_pNeighborhoodBlendingProgram);
}

void qelPostProcessSMAA::Apply(qelRenderView& view) {
    if (r_antialiasmode.GetInt() != ANTIALIAS_SMAA || !ProgramsUsable()) return;
    const float width = static_cast<float>(g_sceneRenderSize.width);
    const float height = static_cast<float>(g_sceneRenderSize.height);
    // Texel size first, then the size in pixels: a 1920x1080 scene gives about (0.00052, 0.00093,
    // 1920, 1080). A resized scene is picked up on the next call, as nothing is cached.
    const float rtSize[4] = {1.0f / width, 1.0f / height, width, height};
    // The edge and weight targets hold data in their channels, alpha included; blending would
    // scale those values by their own alpha.
    qelRHI::cState->SetBlend(false);

    qelRefCountPtr<qelRHIRenderTarget> edges;
    // The argument is evaluated before the call, so the target is already bound and cleared when
    // DetectEdges draws. The weights stage below relies on the same order.
    DetectEdges(BeginSceneSizeTarget(edges), rtSize);
    qelRefCountPtr<qelRHIRenderTarget> weights;
    ComputeBlendWeights(BeginSceneSizeTarget(weights), edges.Get(), rtSize);
    // Only the weights stage reads the edges, so the target is given up before the last stage asks
    // for one of its own.
    edges.Release();
    BlendNeighborhood(weights.Get(), rtSize);
}

void qelPostProcessSMAA::DetectEdges(qelRHIRenderTarget* edges, const float* rtSize) {
    m_pEdgeDetectionProgram->Bind();
    m_pEdgeDetectionProgram->SetVec4("uRTSize", rtSize);
    PostProcess_BindUnit(0, g_pRenderScene->SceneColorTexture());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

void qelPostProcessSMAA::ComputeBlendWeights(qelRHIRenderTarget* weights, qelRHIRenderTarget* edges,
                                             const float* rtSize) {
    m_pBlendWeightsProgram->Bind();
    m_pBlendWeightsProgram->SetVec4("uRTSize", rtSize);
    // The unit numbers are an agreement with the blend weights program: search image on 2, area
    // image on 1, edges on 0.
    PostProcess_BindUnit(2, GPUTexture(m_searchTexture));
    PostProcess_BindUnit(1, GPUTexture(m_areaTexture));
    PostProcess_BindUnit(0, edges->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

void qelPostProcessSMAA::BlendNeighborhood(qelRHIRenderTarget* weights, const float* rtSize) {
    qelRHIState* state = qelRHI::cState;
    m_pNeighborhoodBlendingProgram->Bind();
    m_pNeighborhoodBlendingProgram->SetVec4("uRTSize", rtSize);
    qelRefCountPtr<qelRHIRenderTarget> temporary;
    // This stage samples the scene colour and so cannot draw into it at the same time. The call
    // fills in the temporary reference, which is read again for the copy below.
    g_pRenderScene->BindSceneRenderTarget(temporary);
    PostProcess_BindUnit(1, weights->m_colorTextures[0].Get());
    PostProcess_BindUnit(0, g_pRenderScene->SceneColorTexture());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);

    // The copy has to replace the scene's texels; blended, the jagged image would show through
    // wherever alpha is below 1.
    state->SetBlend(false);
    state->BindRenderTarget(g_pRenderScene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    PostProcess_BindUnit(0, temporary->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}
