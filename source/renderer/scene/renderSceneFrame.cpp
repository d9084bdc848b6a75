// The scene's frame after the G-buffer is filled: the half-size depth, the
// lit scene, fog and reflections, the forward passes drawn into the
// G-buffer's colour slot, the view weapons and the post-processing chain,
// then the view handed back at the window's size.

#include <algorithm>

#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/bloom.h"
#include "renderer/postprocess/perBoneMotionBlur.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/postprocess/saturation.h"
#include "renderer/postprocess/ssr.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneProfile.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr const char* PROGRAM_DOWNSAMPLE_DEPTH = "progs/downSampleDepth";
constexpr const char* PROGRAM_DISPLAY_NORMALS = "progs/displayNormals";
constexpr uint32 OPAQUE_WHITE = 0xFFFFFFFF;
// The sky and what follows it are not lit by the level's sun.
const float UNLIT_AMBIENCE[4] = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

qelRHIShader* qelRenderScene_OwnProgram(const char* name) {
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(name);
    if (!program || program->m_bLinkFailed || !program->HasOwnSource()) return nullptr;
    return program;
}

void qelRenderSceneLocal::BeginTimer(qelProfileItem& item) { item.Begin(); }
void qelRenderSceneLocal::EndTimer(qelProfileItem& item) { item.End(); }

void qelRenderSceneLocal::RenderFrame(qelRenderView& view) {
    // Without the G-buffer of this view there is nothing to light.
    if (!m_gBuffer.IsValid() || !m_sceneColor.IsValid()) return;
    qelRHIState* state = qelRHI::cState;

    DownsampleDepth();
    DrawLitScene(view);
    state->BindRenderTarget(m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();

    BeginTimer(g_fogDrawTime);
    DrawDeferredFog();
    EndTimer(g_fogDrawTime);

    BeginTimer(g_reflectionDrawTime);
    DrawReflections(view);
    EndTimer(g_reflectionDrawTime);

    BeginTimer(g_miscDrawTime);
    DrawFlatShadows(view);
    DrawWaterRefraction(view);
    EndTimer(g_miscDrawTime);

    DrawIntoGBufferColor();
    DrawSkyPass(view);
    DrawEffects(view);
    DrawNormals();
    DrawActorDebug(view);

    state->UnbindRenderTarget();
    m_gBuffer->Detach(GBUFFER_COLOR);
    state->BindRenderTarget(m_sceneColor.Get());
    DrawCloakedActors(view);

    BeginTimer(g_postProcessTime);
    RunPass(g_postProcessPerBoneMotionBlur, view);
    m_gBuffer->Detach(GBUFFER_DEPTH);
    DrawWeapons(view);
    DrawLightScatterMask(view);
    UpdateAutoExposure(g_postProcessSaturation.m_fExposure, g_postProcessBloom.m_fExposure);
    state->UnbindRenderTarget();
    ApplyFinishingPasses(view);
    // The render-target cache keeps the G-buffer for the next view.
    m_gBuffer->Detach(GBUFFER_VELOCITY);
    m_gBuffer = nullptr;
    DrawEdgeOutlines(view);
    EndTimer(g_postProcessTime);

    FinishFrame(view);
}

// Each texel of the half-size target keeps the nearest of the four depths
// it covers.
void qelRenderSceneLocal::DownsampleDepth() {
    const int32 width = std::max(1, g_sceneRenderSize.width >> 1);
    const int32 height = std::max(1, g_sceneRenderSize.height >> 1);
    m_halfDepth = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
    m_halfDepth->AttachColor(0, qelRenderTargetCache::GetTexture(m_halfDepth.Get(), RTPF_R32F, RTDF_RED, RTF_LINEAR),
                             RTPF_R32F, 0);
    Draw_BeginRenderTarget(m_halfDepth.Get(), 1.0f, 1.0f, 1.0f, 1.0f);
    if (qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_DOWNSAMPLE_DEPTH)) program->Bind();
    qelRHI::cState->SetBlend(false);
    PostProcess_BindUnit(0, GBufferTexture(GBUFFER_DEPTH));
    DrawFullScreenQuad(OPAQUE_WHITE);
}

void qelRenderSceneLocal::DrawLitScene(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    state->BindRenderTarget(m_sceneColor.Get());
    state->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    state->Clear(RBB_COLOR);
    // The depth downsample left the half-size viewport behind.
    qelRenderScene_SetSceneViewport();
    state->SetDepthMask(1);
    state->ResetTextureUnits();
    DrawDeferredLighting(view);
}

void qelRenderSceneLocal::DrawReflections(qelRenderView& view) {
    if (!HasReflectionSurfaces()) return;
    RunPass(g_postProcessSSR, view);
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
}

// The forward passes write the lit image through the G-buffer, so that they
// test against its depth and stencil.
void qelRenderSceneLocal::DrawIntoGBufferColor() {
    qelRHIState* state = qelRHI::cState;
    state->UnbindRenderTarget();
    m_gBuffer->AttachColor(GBUFFER_COLOR, SceneColorTexture(), RTPF_RGBA8, 0);
    state->BindRenderTarget(m_gBuffer.Get());
    state->SetDrawBuffer(RTB_COLOR2);
}

void qelRenderSceneLocal::DrawSkyPass(qelRenderView& view) {
    BeginTimer(g_skyDrawTime);
    // Only the uploaded block: the level's own ambience stays for the
    // vertex lighting and the next frame's surfaces.
    UploadGlobalLight(m_lightDirection, m_lightDirectionColor, UNLIT_AMBIENCE);
    DrawSky(view);
    EndTimer(g_skyDrawTime);
}

void qelRenderSceneLocal::DrawEffects(qelRenderView& view) {
    if (qelRenderScene_InEditor()) {
        BeginTimer(g_transparentEffectsDrawTime);
        DrawTransparentSurfaces(view);
        EndTimer(g_transparentEffectsDrawTime);
        return;
    }
    BeginTimer(g_specialEffectsDrawTime);
    DrawParticles(view);
    DrawTrails(view);
    EndTimer(g_specialEffectsDrawTime);

    BeginTimer(g_transparentEffectsDrawTime);
    DrawTransparentSurfaces(view);
    DrawShockedActors(view);
    DrawLensFlares(view);
    EndTimer(g_transparentEffectsDrawTime);
}

void qelRenderSceneLocal::DrawNormals() {
    if (!r_showNormals.GetBool()) return;
    qelRHIShader* program = qelRenderScene_OwnProgram(PROGRAM_DISPLAY_NORMALS);
    if (!program) return;
    program->Bind();
    PostProcess_BindUnit(0, GBufferTexture(GBUFFER_VELOCITY));
    DrawFullScreenQuad(OPAQUE_WHITE);
}

void qelRenderSceneLocal::DrawWeapons(qelRenderView& view) {
    if (qelRenderScene_InEditor()) return;
    qelRHIState* state = qelRHI::cState;
    const bool wireframe = m_bWireframe;
    if (wireframe) {
        state->SetPolygonMode(RPM_LINE);
        state->SetDepthTest(false);
    }
    DrawIntoGBufferColor();
    DrawViewWeapons(view);
    DrawWeaponScope(view);
    state->UnbindRenderTarget();
    m_gBuffer->Detach(GBUFFER_COLOR);
    if (wireframe) {
        state->SetDepthTest(true);
        state->SetPolygonMode(RPM_FILL);
    }
}

// The passes before read and wrote the scene colour in place; one last
// round trip through a fresh target leaves it whole for the composite.
void qelRenderSceneLocal::FinishFrame(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    state->SetScissor(false);
    state->SetBlend(false);
    qelRHI::cShaderManager->BindDefaultShader();
    PostProcess_ApplyToSceneColor();

    state->UnbindRenderTarget();
    state->SetViewport2();
    // The motion blur of the next frame measures against these.
    view.m_previous = view.m_current;
    // The HUD and the 2D drawing after the scene work at the window's size.
    Draw_WindowSize(view.m_width, view.m_height);
    view.UploadViewBlock();
}
