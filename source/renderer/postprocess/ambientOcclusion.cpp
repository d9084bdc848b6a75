/*
 * Finishes an occlusion pass: the occlusion is copied to a scene-sized target, optionally blurred,
 * and drawn over the shadow buffer.
 */
#include "renderer/postprocess/ambientOcclusion.h"

#include "renderer/postprocess/bilateralBlur.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"


void AmbientOcclusion_Resolve(qelRefCountPtr<qelRHIRenderTarget>& drawn, int32 blurLevel, float blurStrides) {
    qelRHIState* state = qelRHI::cState;
    qelRefCountPtr<qelRHIRenderTarget> scaled(
        PostProcess_PooledTarget(g_sceneRenderSize.width, g_sceneRenderSize.height, RTF_NEAREST));
    scaled->Blit(drawn.Get(), 0, 0, RBB_COLOR);
    if (!r_aoDisableBlur.GetBool()) g_postProcessBilateralBlur.Apply(scaled, blurLevel, blurStrides);

    drawn->Detach(0);
    drawn = nullptr;

    state->BindRenderTarget(g_pRenderScene->m_shadowBuffer.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetActiveTextureUnit(0);
    // Read after the blur, which can swap scaled for a smaller target; the full-screen quad
    // stretches it back to the scene size.
    state->BindTexture(scaled->m_colorTextures[0].Get());
    // The blur leaves blending on.
    state->SetBlend(false);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    scaled->Detach(0);
}
