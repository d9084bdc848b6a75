/*
 * Computes ambient occlusion from a chain of depth levels. Apply first builds the chain, one
 * target per level but all of them writing into a single mipmapped texture, then draws the
 * occlusion from it into a scene-size target and hands that to AmbientOcclusion_Resolve. The chain
 * must be complete, and built from level 0 downwards, before the main program samples it.
 */
#include "renderer/postprocess/sao.h"

#include "renderer/draw2D.h"
#include "renderer/postprocess/ambientOcclusion.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelPostProcessSAO g_postProcessSAO;

namespace {

// Found at every use rather than kept: the pass owns only its main program.
qelRHIShader* CopyDepthMipProgram() { return qelRHI::cShaderManager->FindShader("progs/copyDepthMip"); }

// Level 0 copies the G-buffer depth; each further level reduces the one
// before it, which the program reads from the same texture.
void DrawDepthLevel(int32 level, qelRHIRenderTarget* target, qelRHITexture* chain) {
    qelRHIState* state = qelRHI::cState;
    // Only this one mip is attached for writing, while the program reads the level above it, so
    // the draw does not sample what it writes.
    target->AttachColor(0, chain, RTPF_R32F, level);
    Draw_BeginRenderTarget(target, 1.0f, 1.0f, 1.0f, 1.0f);
    state->SetBlend(false);
    state->SetActiveTextureUnit(0);

    qelRHIShader* program = CopyDepthMipProgram();
    program->Bind();
    const float imageSize[2] = {static_cast<float>(target->m_width), static_cast<float>(target->m_height)};
    program->SetVec2("uImageSize", imageSize);
    // -1 stands for the G-buffer depth as the source; otherwise it is the mip to read, so level 3
    // reads mip 2.
    program->SetInt("uMipIndex", level == 0 ? -1 : level - 1);
    state->BindTexture(level == 0 ? g_pRenderScene->GBufferTexture(GBUFFER_DEPTH) : chain);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

}  // namespace

void qelPostProcessSAO::Init() { m_pProgram = qelRHI::cShaderManager->FindShader("progs/sao"); }

void qelPostProcessSAO::MipLevelSize(int32 level, int32 sceneWidth, int32 sceneHeight, int32& width,
                                     int32& height) {
    // Halves the scene size per level and rounds down: at level 3, 1920x1080 becomes 240x135, and
    // at level 4 it becomes 120x67.
    width = sceneWidth / (1 << level);
    height = sceneHeight / (1 << level);
}

void qelPostProcessSAO::Apply(qelRenderView& view) {
    if (PostProcess_SplitScreen() || r_ambientOcclusionMode.GetInt() != 3) return;
    // The copy program is checked here because DrawDepthLevel binds it without a check.
    if (!PostProcess_ProgramUsable(m_pProgram) || !PostProcess_ProgramUsable(CopyDepthMipProgram())) return;
    if (!g_pRenderScene->m_shadowBuffer.IsValid() || !g_pRenderScene->m_gBuffer.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    state->ResetTextureUnits();

    qelRefCountPtr<qelRHIRenderTarget> levels[DEPTH_MIP_LEVELS];
    qelRefCountPtr<qelRHITexture> chain;
    for (int32 i = 0; i < DEPTH_MIP_LEVELS; i++) {
        int32 width = 0;
        int32 height = 0;
        MipLevelSize(i, g_sceneRenderSize.width, g_sceneRenderSize.height, width, height);
        levels[i] = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
        // Taken once, for the scene-size target of level 0; the smaller targets attach further
        // mips of this same texture.
        if (i == 0) chain = qelRenderTargetCache::GetTexture(levels[0].Get(), RTPF_R32F, RTDF_RED, RTF_NEAREST_MIPMAP);
        DrawDepthLevel(i, levels[i].Get(), chain.Get());
    }

    qelRefCountPtr<qelRHIRenderTarget> drawn(
        PostProcess_PooledTarget(g_sceneRenderSize.width, g_sceneRenderSize.height, RTF_NEAREST));
    Draw_BeginRenderTarget(drawn.Get(), 1.0f, 1.0f, 1.0f, 1.0f);
    m_pProgram->Bind();
    state->SetActiveTextureUnit(0);
    // Reading the whole chain is possible now that every level has been drawn.
    state->BindTexture(chain.Get());
    state->SetBlend(false);
    state->SetStencil(false);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    qelRenderScene_SetSceneViewport();

    AmbientOcclusion_Resolve(drawn, 0, 1.0f);
    // The chain's targets go back with the chain still attached.
    for (qelRefCountPtr<qelRHIRenderTarget>& level : levels) level = nullptr;
    chain = nullptr;
}
