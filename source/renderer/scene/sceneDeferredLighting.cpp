// The deferred lighting of one view: the shadow and occlusion mask, the
// base light from the G-buffer, then the lightmaps and the lights; and the
// full-screen programs applied over the lit scene, the fog among them.

#include "game/cheats/cheatFlags.h"
#include "game/gameLoop.h"
#include "renderer/draw2D.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneProfile.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr const char* PROGRAM_SUPERSOR = "progs/superSor";
constexpr const char* PROGRAM_BLEND_VERTEX_LIGHTING = "progs/blendVertexLighting";
constexpr const char* PROGRAM_DEFERRED_FOG = "progs/deferred_fog";
constexpr uint32 OPAQUE_WHITE = 0xFFFFFFFF;

bool SuperSorView() { return qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_SUPERSOR_RED); }

// Without a mask nothing is shadowed: the white texture stands in.
void BindMask(int32 unit, qelRHITexture* mask) {
    qelRHI::cState->SetActiveTextureUnit(unit);
    if (mask) {
        qelRHI::cState->BindTexture(mask);
    } else {
        Draw_BindWhite();
    }
}

}  // namespace

void qelRenderSceneLocal::DrawDeferredLighting(qelRenderView& view) {
    qelRHI::cShaderManager->BindDefaultShader();
    DrawLightingMask(view);
    qelRHI::cState->BindRenderTarget(m_sceneColor.Get());
    DrawBaseLight();
    BeginTimer(g_lightingTime);
    DrawLightmaps(view);
    DrawLights(view);
    EndLighting();
}

void qelRenderSceneLocal::DrawLightingMask(qelRenderView& view) {
    if (!PrepareShadowBuffer()) return;
    qelRHIState* state = qelRHI::cState;
    state->UnbindRenderTarget();
    BeginTimer(g_ambientOcclusionTime);
    ApplyAmbientOcclusionPass(view);
    EndTimer(g_ambientOcclusionTime);
    DrawShadowMaps(view);
    state->UnbindRenderTarget();
    qelRenderScene_SetSceneViewport();
    UpdateResolutionScale(false);
}

// The first rule that applies picks the base pass; a look whose program did
// not come with the game gives way to the next rule.
void qelRenderSceneLocal::DrawBaseLight() {
    qelRHIState* state = qelRHI::cState;
    qelRHITexture* mask = m_shadowBuffer.IsValid() ? m_shadowBuffer->m_colorTextures[0].Get() : nullptr;
    qelRHIShader* superSor = SuperSorView() ? qelRenderScene_OwnProgram(PROGRAM_SUPERSOR) : nullptr;
    qelRHIShader* vertexLighting =
        r_vertexlighting.GetBool() ? qelRenderScene_OwnProgram(PROGRAM_BLEND_VERTEX_LIGHTING) : nullptr;
    state->SetBlend(false);
    if (superSor) {
        superSor->Bind();
        PostProcess_BindUnit(3, GBufferTexture(GBUFFER_DEPTH));
        BindMask(2, mask);
        PostProcess_BindUnit(1, GBufferTexture(GBUFFER_COLOR));
        PostProcess_BindUnit(0, GBufferTexture(GBUFFER_LIGHT));
    } else if (r_visualizeShadowBuffer.GetBool()) {
        qelRHI::cShaderManager->BindDefaultShader();
        state->SetBlendFunc(RBF_COLOR, RBF_ZERO, RBF_ZERO, RBF_ZERO);
        BindMask(0, mask);
    } else if (vertexLighting) {
        vertexLighting->Bind();
        BindMask(2, mask);
        PostProcess_BindUnit(1, GBufferTexture(GBUFFER_COLOR));
        PostProcess_BindUnit(0, GBufferTexture(GBUFFER_LIGHT));
    } else {
        qelRHI::cShaderManager->BindDefaultShader();
        PostProcess_BindUnit(0, GBufferTexture(GBUFFER_COLOR));
    }
    DrawFullScreenQuad(OPAQUE_WHITE);
    m_shadowBuffer = nullptr;
}

void qelRenderSceneLocal::EndLighting() {
    qelRHIState* state = qelRHI::cState;
    state->SetScissorRect(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
    state->ResetTextureUnits();
    state->SetScissor(false);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    EndTimer(g_lightingTime);
}

void qelRenderSceneLocal::ApplySceneProgram() {
    qelRHIState* state = qelRHI::cState;
    qelRefCountPtr<qelRHIRenderTarget> result;
    BindSceneRenderTarget(result);
    PostProcess_BindUnit(1, SceneColorTexture());
    PostProcess_BindUnit(0, GBufferTexture(GBUFFER_DEPTH));
    state->SetBlend(false);
    DrawFullScreenQuad(OPAQUE_WHITE);

    state->BindRenderTarget(m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    PostProcess_BindUnit(0, result->m_colorTextures[0].Get());
    DrawFullScreenQuad(OPAQUE_WHITE);
}

// The default program in its place would paint the depth over the scene.
void qelRenderSceneLocal::DrawDeferredFog() {
    qelRHIShader* program = qelRenderScene_OwnProgram(PROGRAM_DEFERRED_FOG);
    if (!program) return;
    program->Bind();
    ApplySceneProgram();
}
