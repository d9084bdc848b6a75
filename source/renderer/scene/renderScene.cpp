#include "renderer/renderScene.h"

#include "renderer/draw2D.h"
#include "renderer/renderTargetCache.h"
#include "rhi/rhi.h"

qelSceneSize g_sceneRenderSize = {0, 0};
qelSceneSize g_sceneSizeOverride = {0, 0};

void qelRenderScene::DrawFullScreenQuad(uint32 rgba) {
    const qelColor4b color{static_cast<uint8>(rgba >> 24), static_cast<uint8>(rgba >> 16),
                           static_cast<uint8>(rgba >> 8), static_cast<uint8>(rgba)};
    Draw_FullScreenQuad(color);
}

void qelRenderScene::BindSceneRenderTarget(qelRefCountPtr<qelRHIRenderTarget>& target) {
    target = qelRenderTargetCache::GetSceneRenderTarget(RBB_COLOR);
    target->AttachColor(0, qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR),
                        RTPF_RGBA8, 0);
    qelRHI::cState->BindRenderTarget(target.Get());
    qelRHI::cState->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    qelRHI::cState->Clear(RBB_COLOR);
    qelRenderScene_SetSceneViewport();
}

void qelRenderScene_SetSceneViewport() {
    qelRHI::cState->SetViewport(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
    qelRHI::cState->SetScissor(true);
    qelRHI::cState->SetScissorRect(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
}
