/*
 * Keeps the list of passes and the drawing helpers they share. Passes enter the list as they are
 * constructed, and Init, Reload and Shutdown walk it from head to tail in that order. The helpers
 * take pooled targets, bind textures and run a bound program over the scene colour by way of a
 * temporary target.
 */
#include "renderer/postprocess/postProcess.h"

#include "renderer/renderGame.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "rhi/rhiResources.h"

// Built on first use: the passes register from their own static
// constructors, which may run before this file's.
qelRenderPostProcessLocal& RenderPostProcessLocal() {
    static qelRenderPostProcessLocal local;
    return local;
}

// Static constructors in other files may run before this pointer is set, so the pass constructor
// calls the function instead.
qelRenderPostProcess* g_pRenderPostProcess = &RenderPostProcessLocal();

qelPostProcessPass::qelPostProcessPass() { RenderPostProcessLocal().Register(this); }

void qelPostProcessPass::Shutdown() { DestroyProgram(m_pProgram); }

void qelPostProcessPass::DestroyProgram(qelRHIShader*& program) {
    // Deleting null does nothing, so a pass can be shut down before its first Init or twice in a
    // row.
    delete program;
    program = nullptr;
}

// Passes are not taken off again, so each must outlive the last walk over the list. Registering
// one twice would close the list into a loop.
void qelRenderPostProcessLocal::Register(qelPostProcessPass* pass) {
    if (m_pTail) {
        m_pTail->m_pNext = pass;
    } else {
        m_pHead = pass;
    }
    m_pTail = pass;
}

// Shutting each pass down first lets Init run over live passes without
// leaking their programs.
void qelRenderPostProcessLocal::Init() {
    for (qelPostProcessPass* pass = m_pHead; pass; pass = pass->m_pNext) {
        pass->Shutdown();
        pass->Init();
    }
}

void qelRenderPostProcessLocal::Reload() { Init(); }

void qelRenderPostProcessLocal::Shutdown() {
    for (qelPostProcessPass* pass = m_pHead; pass; pass = pass->m_pNext) pass->Shutdown();
}

bool PostProcess_ProgramUsable(const qelRHIShader* program) { return program && !program->m_bLinkFailed; }

bool PostProcess_SplitScreen() { return g_pRenderGame->SplitScreen(); }

qelRHIRenderTarget* PostProcess_PooledTarget(int32 width, int32 height, rhiTextureFilter_t filter,
                                             rhiPixelFormat_t pixelFormat, rhiDataFormat_t dataFormat) {
    qelRHIRenderTarget* target = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
    target->AttachColor(0, qelRenderTargetCache::GetTexture(target, pixelFormat, dataFormat, filter), pixelFormat, 0);
    return target;
}

void PostProcess_BindUnit(int32 unit, qelRHITexture* texture) {
    qelRHI::cState->SetActiveTextureUnit(unit);
    if (texture) qelRHI::cState->BindTexture(texture);
}

void PostProcess_ApplyToSceneColor() {
    qelRHIState* state = qelRHI::cState;
    qelRefCountPtr<qelRHIRenderTarget> temporary;
    // The temporary is needed because a draw cannot read the scene colour while writing to it.
    g_pRenderScene->BindSceneRenderTarget(temporary);
    state->SetActiveTextureUnit(0);
    state->BindTexture(g_pRenderScene->SceneColorTexture());
    // Uses the program and blending the caller has set, so both must be in place before the call.
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    state->SetBlend(false);
    state->BindRenderTarget(g_pRenderScene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    // The copy back must not run the effect a second time. The caller is left with this shader
    // bound and blending off.
    qelRHI::cShaderManager->BindDefaultShader();
    state->BindTexture(temporary->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}
