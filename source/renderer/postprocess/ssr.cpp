/*
 * Draws reflections into a half-size target, softens them and lays them over the scene colour.
 * Apply shrinks the view to half size, draws the water surfaces and then the full-screen
 * reflections into the same target, blurs the result, restores the view and composites. Either
 * kind of reflection can be switched on alone. With r_showssr on, both the blur and the blending
 * are left out, so the raw reflections replace the scene.
 */
#include "renderer/postprocess/ssr.h"

#include "framework/refCount.h"
#include "renderer/draw2D.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelPostProcessSSR g_postProcessSSR;

qelCvar r_ssr("r_ssr", "0", "Enables screen space reflections", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_water_reflection("r_water_reflection", "0", "Enables screen space reflections from water surfaces",
                           CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_showssr("r_showssr", "0",
                  "Shows screen space reflections without blending to the presentation scene for debugging purposes",
                  CVF_BOOL, 0.0f, 1.0f);

namespace {

// The blur target is a square of this size at any resolution; the final full-screen quad stretches
// it back over the scene.
constexpr int32 BLUR_SIZE = 512;
constexpr float BLUR_RADIUS = 1.25f;

// The view's size drives the uniform block that the reflection programs read
// to turn window positions into view rays.
void ResizeView(qelRenderView& view, int32 width, int32 height) {
    view.m_width = static_cast<float>(width);
    view.m_height = static_cast<float>(height);
    // Setup has to see the new size and the upload has to follow it, or the programs would go on
    // reading the old block.
    view.Setup();
    view.UploadViewBlock();
}

}  // namespace

void qelPostProcessSSR::Init() {
    m_pBlurProgram = qelRHI::cShaderManager->FindShader("progs/blur");
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/reflection");
    m_pWaterReflectionProgram = qelRHI::cShaderManager->FindShader("progs/water_reflection");
}

void qelPostProcessSSR::Shutdown() {
    // The blur program is the bloom pass's to destroy: the shader manager
    // keeps one object per name and the bloom pass shuts down first.
    m_pBlurProgram = nullptr;
    DestroyProgram(m_pWaterReflectionProgram);
    DestroyProgram(m_pProgram);
}

void qelPostProcessSSR::Apply(qelRenderView& view) {
    if (PostProcess_SplitScreen()) return;
    const bool screenSpace = r_ssr.GetBool();
    const bool water = r_water_reflection.GetBool();
    if (!screenSpace && !water) return;
    // The water program is not tested here but in DrawWaterReflections, so that its failure costs
    // only the water and not the screen-space reflections.
    if (!PostProcess_ProgramUsable(m_pProgram) || !PostProcess_ProgramUsable(m_pBlurProgram)) return;

    qelRHIState* state = qelRHI::cState;
    const bool show = r_showssr.GetBool();
    const int32 width = g_sceneRenderSize.width;
    const int32 height = g_sceneRenderSize.height;

    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    // This setting holds for the draws into the half-size target, for the blur and for the final
    // quad, which with blending off overwrites the scene.
    state->SetBlend(!show);
    state->SetScissor(true);
    // The size must match the target taken below; both round down, so a width of 1921 gives 960.
    // All early returns lie above this line, because leaving before the second ResizeView would
    // hand later passes a half-size view.
    ResizeView(view, width / 2, height / 2);

    qelRefCountPtr<qelRHIRenderTarget> reflection = PostProcess_PooledTarget(width / 2, height / 2, RTF_NEAREST);
    Draw_BeginRenderTarget(reflection.Get(), 0.0f, 0.0f, 0.0f, 0.0f);
    // Water goes first, so the screen-space reflections are blended over it when both are on.
    if (water) DrawWaterReflections(view);
    if (screenSpace) DrawScreenSpaceReflections();
    qelRenderScene_SetSceneViewport();

    // The debugging view shows the half-size image as it was drawn.
    qelRefCountPtr<qelRHIRenderTarget> blurred;
    if (show) {
        // Now two references share the target, so the release below does not take it away from the
        // final quad.
        blurred = reflection;
    } else {
        Blur(reflection.Get(), blurred);
    }
    reflection.Release();
    ResizeView(view, width, height);

    state->BindRenderTarget(g_pRenderScene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    // The final quad must cover the scene whatever depth is stored there; the test is switched on
    // again after the draw.
    state->SetDepthTest(false);
    PostProcess_BindUnit(0, blurred->m_colorTextures[0].Get());
    qelRHI::cShaderManager->BindDefaultShader();
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    state->SetDepthMask(1);
    state->SetDepthTest(true);
}

void qelPostProcessSSR::DrawWaterReflections(qelRenderView& view) {
    // A program that failed to build would draw nothing useful over the
    // screen-space reflections.
    if (!PostProcess_ProgramUsable(m_pWaterReflectionProgram)) return;
    m_pWaterReflectionProgram->Bind();
    m_pWaterReflectionProgram->SetVec3("uClearColor", g_pRenderScene->m_clearColor);
    PostProcess_BindUnit(2, g_pRenderScene->GBufferTexture(GBUFFER_COLOR));
    PostProcess_BindUnit(0, g_pRenderScene->GBufferTexture(GBUFFER_DEPTH));
    // Unlike the full-screen reflections this draws scene geometry, which is why it needs the
    // view, at this point still set to half size.
    g_pRenderScene->DrawSurfacesForPass(view);
}

void qelPostProcessSSR::DrawScreenSpaceReflections() {
    m_pProgram->Bind();
    m_pProgram->SetVec3("uClearColor", g_pRenderScene->m_clearColor);
    PostProcess_BindUnit(2, g_pRenderScene->GBufferTexture(GBUFFER_COLOR));
    PostProcess_BindUnit(1, g_pRenderScene->GBufferTexture(GBUFFER_VELOCITY));
    // The half-size depth fits the half-size target, while the water draw reads the full G-buffer
    // depth.
    PostProcess_BindUnit(0, g_pRenderScene->HalfDepthTexture());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

// Two passes from the same source, across then along, the second blended
// over the first.
void qelPostProcessSSR::Blur(qelRHIRenderTarget* source, qelRefCountPtr<qelRHIRenderTarget>& blurred) {
    // The caller's reference owns the result and keeps it alive for the final quad.
    blurred = PostProcess_PooledTarget(BLUR_SIZE, BLUR_SIZE);
    m_pBlurProgram->Bind();
    m_pBlurProgram->SetInt("uBlurType", 0);
    m_pBlurProgram->SetFloat("uBlurRadius", BLUR_RADIUS);
    // The size sent is the height for direction 0 and the width for direction 1. They are equal
    // while the target is square, but the pairing matters if it ever is not.
    m_pBlurProgram->SetFloat("uSize", static_cast<float>(blurred->m_height));
    m_pBlurProgram->SetInt("uDirection", 0);
    Draw_BeginRenderTarget(blurred.Get(), 0.0f, 0.0f, 0.0f, 0.0f);
    PostProcess_BindUnit(0, source->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    m_pBlurProgram->SetFloat("uSize", static_cast<float>(blurred->m_width));
    m_pBlurProgram->SetInt("uDirection", 1);
    // Nothing is cleared or bound again between the two draws: unit 0 still holds the source, and
    // the first result stays underneath. This needs blending on, which holds because Apply calls
    // Blur only when r_showssr is off.
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    qelRenderScene_SetSceneViewport();
}
