#include "renderer/postprocess/ambientOcclusion.h"

#include "game/gameLoop.h"
#include "renderer/postprocess/bilateralBlur.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

bool AmbientOcclusion_StandsDown() {
    return qelGame::cLocal && qelGame::cLocal->CountActiveLocalPlayers() > 1;
}

qelRHIRenderTarget* AmbientOcclusion_Target(int32 width, int32 height) {
    qelRHIRenderTarget* target = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
    target->AttachColor(0, qelRenderTargetCache::GetTexture(target, RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST),
                        RTPF_RGBA8, 0);
    return target;
}

void AmbientOcclusion_Resolve(qelRefCountPtr<qelRHIRenderTarget>& drawn, int32 blurLevel, float blurStrides) {
    qelRHIState* state = qelRHI::cState;
    qelRefCountPtr<qelRHIRenderTarget> scaled(
        AmbientOcclusion_Target(g_sceneRenderSize.width, g_sceneRenderSize.height));
    scaled->Blit(drawn.Get(), 0, 0, RBB_COLOR);
    if (!r_aoDisableBlur.GetBool()) g_postProcessBilateralBlur.Apply(scaled, blurLevel, blurStrides);

    drawn->Detach(0);
    drawn = nullptr;

    state->BindRenderTarget(g_pRenderScene->m_shadowBuffer.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetActiveTextureUnit(0);
    state->BindTexture(scaled->m_colorTextures[0].Get());
    state->SetBlend(false);
    qelRenderScene::DrawFullScreenQuad(0xFFFFFFFF);
    scaled->Detach(0);
}
